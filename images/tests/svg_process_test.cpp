/*
 * Draws SVGs through a separate helper process and checks that a crash, a time or memory limit or
 * a cancel ends the helper while this process carries on with an error to report. The drawing
 * calls return either a result or a reason. A failed drawing is remembered, so bad_graphic is
 * asked after the drawing calls. Further tests look at the folder holding the font faces for the
 * helpers and at the removal of folders left by programs that have ended.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "images/tests/hostile_svg.hpp"

namespace velmora_images {
namespace {

using namespace velmora_images::testing;

Bytes svg_text_bytes(std::string_view text) { return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

class SvgProcess : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a missing helper is not
    // mistaken for a drawing error.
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
        // The size can be had even for the drawings that then stop the helper.
        const auto size = svg_size(bytes);
        ASSERT_TRUE(size) << size.error();
        EXPECT_GT(size->width, 0.0f);
        const auto raster = render_svg(bytes, 200);
        EXPECT_EQ(raster.has_value(), c.rasters) << (raster ? "" : raster.error());
        if (raster) {
            // Four bytes a pixel with no row padding; the width is widened first so that the
            // product is computed in size_t.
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
    // bad_graphic reports remembered failures, and this test has not tried to draw this text.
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

    // 16 << 20 is 16,777,216. Just the failure is checked here, not its reason.
    const auto small = render_svg(bytes, 1000, SvgBudget{.memory = std::uint64_t{16} << 20});
    ASSERT_FALSE(small);

    std::atomic<bool> cancel{false};
    // render_svg keeps this thread busy until it returns, so the flag has to be set from another
    // one.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto cancelled = render_svg(svg_text_bytes(kSvgSlowLargeMorphology), 2999, SvgBudget{.cancel = &cancel});
    // Joined before the assertion: ASSERT_FALSE returns on failure, and destroying a thread that
    // is still joinable terminates the whole test program.
    stopper.join();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "cancelled");
}

TEST_F(SvgProcess, NaturalSizeAsksTheHelper) {
    const auto size = natural_size(svg_text_bytes(kSvgPanicsOnTile));
    ASSERT_TRUE(size);
    // Natural sizes are in points, 3/4 of a CSS pixel, so 75 stands for 100 pixels.
    EXPECT_DOUBLE_EQ(size->width, 75.0);
    EXPECT_FALSE(natural_size(svg_text_bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")));
}

TEST_F(SvgProcess, HelpersReadTheFacesTheProgramWroteOnce) {
    const std::filesystem::path folder = svg_helper_folder();
    ASSERT_FALSE(folder.empty());
    const std::string name = folder.filename().string();
    ASSERT_TRUE(name.starts_with(fmt::format("velmora-svg-run-{}-", ::getpid()))) << name;
    constexpr std::string_view kText = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="20">)"
                                       R"(<text x="2" y="16" font-size="16">Ag</text></svg>)";
    for (const std::uint32_t side : {60u, 90u}) {
        const auto drawn = render_svg(svg_text_bytes(kText), side);
        ASSERT_TRUE(drawn) << drawn.error();
        bool inked = false;
        // Byte 3 of a pixel is its alpha. Black text has colour bytes of 0, so those would not
        // show ink.
        for (std::size_t i = 3; i < drawn->pixels.size(); i += 4) inked = inked || drawn->pixels[i] != 0;
        EXPECT_TRUE(inked);
    }
    // A helper killed while drawing leaves nothing behind either.
    EXPECT_FALSE(render_svg(svg_text_bytes(kSvgSlowLargeMorphology), 3000, SvgBudget{.milliseconds = 1000}));
    // Only the faces: no helper wrote a copy of its own.
    std::size_t faces = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(entry.is_regular_file() && entry.path().filename().string().starts_with("face-"))
            << entry.path();
        ++faces;
    }
    // An empty folder would pass the loop above without a single check.
    EXPECT_GT(faces, 0u);
}

TEST(SvgFolders, OnlyFoldersOfProgramsThatHaveGoneAreRemoved) {
    std::string pattern = (std::filesystem::temp_directory_path() / "svg-folders-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be writable and names the real folder
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path temp = pattern;
    // A process that has ended: its id names no process any more.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream buffers copied from the parent, which exit would
    // run and flush a second time.
    if (child == 0) ::_exit(0);
    // A failed fork gives −1, and waitpid(−1) would wait for any child. The wait itself is needed
    // because an ended child keeps its id until it is reaped.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // This process's start time, from the name of its own folder.
    const std::string own = svg_helper_folder().filename().string();
    const std::string prefix = fmt::format("velmora-svg-run-{}-", ::getpid());
    ASSERT_TRUE(own.starts_with(prefix)) << own;
    // stoull stops at the first character that is not a digit: "9876-a1b2c3" gives 9876.
    const std::uint64_t start = std::stoull(own.substr(prefix.size()));
    // A folder is stale when its process id is unused, or used by a process with another start
    // time. Names that do not fit the pattern stay: 1x is no process id.
    struct Case {
        std::string name;
        bool stays;
    } const cases[] = {
        {fmt::format("velmora-svg-run-{}-7-a1b2c3", child), false},
        {fmt::format("velmora-svg-run-{}-{}-a1b2c3", ::getpid(), start), true},
        // The same id, a later process: the program that made it has gone.
        {fmt::format("velmora-svg-run-{}-{}-a1b2c3", ::getpid(), start + 1), false},
        {"velmora-svg-run-1x-7-a1b2c3", true},
        {"velmora-svg-fonts-a1b2c3", true},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directory(temp / c.name);
        // With a file inside, removing the folder means removing its contents too.
        std::ofstream(temp / c.name / "face-00.ttf") << "x";
    }
    // A link by a stale name is not followed.
    std::filesystem::create_directory_symlink(temp / cases[1].name, temp / fmt::format("velmora-svg-run-{}-7-zz", child));
    // The two are the first and third cases. The link bears the ended child's id but is not
    // counted; had it been followed, the face in the running program's folder would be missing in
    // the next check.
    EXPECT_EQ(remove_stale_svg_folders(temp), 2u);
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(temp / c.name / "face-00.ttf"), c.stays) << c.name;
    std::error_code ignored;
    // This overload reports through the error code instead of throwing, so a failed clean-up does
    // not fail the test.
    std::filesystem::remove_all(temp, ignored);
}

}  // namespace
}  // namespace velmora_images
