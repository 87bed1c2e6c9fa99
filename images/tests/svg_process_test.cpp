#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "images/tests/hostile_svg.hpp"

namespace velmora_images {
namespace {

using namespace velmora_images::testing;

Bytes svg_text_bytes(std::string_view text) { return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

class SvgProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!svg_helper_path()) GTEST_FAIL() << "velmora-svg-helper is not built beside the tests";
    }
};

TEST_F(SvgProcess, WhatMakesTheLibraryAbortEndsOnlyTheHelper) {
    struct Case {
        const char* name;
        std::string_view svg;
        bool rasters;
        bool draws_pdf;
    } const cases[] = {
        {"empty feTile input", kSvgPanicsOnTile, false, false},
        {"font size 4999999999990", kSvgHugeFontSize, false, false},
        {"feMorphology at its own size", kSvgSlowMorphology, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = svg_text_bytes(c.svg);
        const auto size = svg_size(bytes);
        ASSERT_TRUE(size) << size.error();
        EXPECT_GT(size->width, 0.0f);
        const auto raster = render_svg(bytes, 200);
        EXPECT_EQ(raster.has_value(), c.rasters) << (raster ? "" : raster.error());
        if (raster) {
            EXPECT_EQ(raster->pixels.size(), std::size_t{raster->width} * raster->height * 4);
        }
        const auto pdf = svg_pdf(bytes);
        EXPECT_EQ(pdf.has_value(), c.draws_pdf) << (pdf ? "" : pdf.error());
        if (pdf) {
            EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(pdf->pdf.data()), 5), "%PDF-");
        }
        // A failure is remembered with its reason; this process goes on.
        EXPECT_EQ(bad_graphic(bytes).has_value(), !c.rasters || !c.draws_pdf);
        if (!c.rasters) {
            EXPECT_NE(raster.error().find("stopped"), std::string::npos) << raster.error();
        }
    }
    EXPECT_FALSE(bad_graphic(svg_text_bytes("<svg/>")));
}

TEST_F(SvgProcess, AHelperPastItsBudgetIsKilledAndTheReasonGiven) {
    const Bytes bytes = svg_text_bytes(kSvgSlowLargeMorphology);
    const auto start = std::chrono::steady_clock::now();
    const auto late = render_svg(bytes, 3000, SvgBudget{.milliseconds = 1500});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(late);
    EXPECT_NE(late.error().find("ran out of time"), std::string::npos) << late.error();
    // The drawing takes most of a minute; the helper went when its time was up.
    EXPECT_LT(took, std::chrono::seconds(20));

    const auto small = render_svg(bytes, 1000, SvgBudget{.memory = std::uint64_t{16} << 20});
    ASSERT_FALSE(small);

    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto cancelled = render_svg(svg_text_bytes(kSvgSlowLargeMorphology), 2999, SvgBudget{.cancel = &cancel});
    stopper.join();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "cancelled");
}

TEST_F(SvgProcess, NaturalSizeAsksTheHelper) {
    const auto size = natural_size(svg_text_bytes(kSvgPanicsOnTile));
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->width, 75.0);
    EXPECT_FALSE(natural_size(svg_text_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")));
}

}  // namespace
}  // namespace velmora_images
