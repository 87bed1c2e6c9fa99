// Our output judged by independent tools: the blend modes against poppler's
// rendering of the same scene as a PDF file, the PNG encoding by pngcheck and
// a reader written in Python. Each test skips when its tool is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fmt/format.h>
#include <unistd.h>

#include "render/log.hpp"
#include "render/tests/helpers.hpp"

namespace velmora_render {
namespace {

namespace fs = std::filesystem;
using testing::Px;

bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of its own for one test, removed afterwards.
struct OracleFolder {
    fs::path path;
    OracleFolder() {
        // The process id keeps two runs at once (two checkouts, or a run beside CI) out of each other's folders.
        path = fs::temp_directory_path() /
               ("velmora-render-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~OracleFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string run_capturing(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A one-page PDF of 40 × 20 points: a rectangle over x 0..25 in `below`,
// then one over x 15..40 in `above` with the blend mode.
std::string two_rectangles_pdf(std::string_view mode, std::array<int, 3> below, std::array<int, 3> above) {
    auto rgb = [](std::array<int, 3> c) {
        return fmt::format("{:.6f} {:.6f} {:.6f} rg", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    };
    const std::string content = fmt::format("{} 0 0 25 20 re f /G gs {} 15 0 25 20 re f", rgb(below), rgb(above));
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Contents 4 0 R "
        "/Resources << /ExtGState << /G 5 0 R >> >> >>",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content),
        fmt::format("<< /Type /ExtGState /BM /{} >>", mode),
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", std::size(objects) + 1);
    for (std::size_t at : offsets) pdf += fmt::format("{:010} 00000 n \n", at);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", std::size(objects) + 1, xref);
    return pdf;
}

// A one-page PDF of `size` × `size` points whose content stream is `content`.
std::string square_page_pdf(int size, const std::string& content) {
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {0} {0}] /Contents 4 0 R >>", size),
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content),
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", std::size(objects) + 1);
    for (std::size_t at : offsets) pdf += fmt::format("{:010} 00000 n \n", at);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", std::size(objects) + 1, xref);
    return pdf;
}

// The pixel at (x, y) of a binary PPM file.
std::optional<std::array<int, 3>> ppm_pixel(const fs::path& path, int x, int y) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || max != 255 || x >= width || y >= height) return std::nullopt;
    in.seekg(static_cast<std::streamoff>(3 * (y * width + x)), std::ios::cur);
    std::array<int, 3> out{};
    for (int& c : out) c = in.get();
    return in ? std::optional(out) : std::nullopt;
}

// The overlap of two rectangles, the upper one blended with `mode`, over paper.
Px blended_overlap(velmora_color::blend::BlendMode mode, std::array<int, 3> below, std::array<int, 3> above) {
    testing::ItemScene scene;
    scene.swatches.push_back(testing::rgb_swatch("Below", below[0] / 255.0f, below[1] / 255.0f, below[2] / 255.0f));
    scene.swatches.push_back(testing::rgb_swatch("Above", above[0] / 255.0f, above[1] / 255.0f, above[2] / 255.0f));
    velmora_doc::item::Item paper = testing::box_item(1, {0, 0, 40, 20}, "[Paper]");
    velmora_doc::item::Item lower = testing::box_item(2, {0, 0, 25, 20}, "Below");
    velmora_doc::item::Item upper = testing::box_item(3, {15, 0, 40, 20}, "Above");
    upper.blend = mode;
    return scene.draw({paper, lower, upper}, 40, 20).at(20, 10);
}

// For each mix mode, two overlapping rectangles match poppler's rendering of
// the same PDF scene at a probe inside the overlap, within 2 per channel.
//
// Poppler truncates a product to 8 bits before dividing in its saturation
// step (used by Hue and Saturation), which gives wrong colours whenever the
// middle channel of the colour whose saturation is set lies far above its
// smallest; each colour here has its middle channel at its smallest.
TEST(BlendModesAgainstPoppler, EveryMixModeMatchesAtTheOverlap) {
    if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    const std::array<int, 3> below{204, 51, 51};
    const std::array<int, 3> above{51, 51, 230};
    OracleFolder folder;
    for (std::size_t m = 0; m < velmora_color::blend::BlendMode::kCount; ++m) {
        const velmora_color::blend::BlendMode mode(static_cast<velmora_color::blend::BlendMode::Value>(m));
        const fs::path pdf = folder.path / fmt::format("{}.pdf", mode.json_name());
        std::ofstream(pdf, std::ios::binary) << two_rectangles_pdf(mode.json_name(), below, above);
        const fs::path stem = folder.path / std::string(mode.json_name());
        ASSERT_EQ(std::system(fmt::format("pdftoppm -r 72 -singlefile {} {}", pdf.string(), stem.string()).c_str()), 0);
        const std::optional<std::array<int, 3>> theirs = ppm_pixel(stem.string() + ".ppm", 20, 10);
        ASSERT_TRUE(theirs.has_value()) << mode.json_name();

        const Px probe = blended_overlap(mode, below, above);
        EXPECT_TRUE(testing::near(probe, {(*theirs)[0], (*theirs)[1], (*theirs)[2], 255}, 2))
            << mode.json_name() << ": ours " << probe << ", poppler's " << (*theirs)[0] << " " << (*theirs)[1] << " "
            << (*theirs)[2];
    }
}

// Hue and Saturation where poppler cannot judge them, against the PDF
// formulas worked by hand: below (0.8, 0.4, 0.2), above (0.2, 0.6, 0.902).
TEST(BlendModesAgainstPoppler, HueAndSaturationFollowThePdfFormulas) {
    EXPECT_TRUE(testing::near(blended_overlap(velmora_color::blend::BlendMode::Hue, {204, 102, 51}, {51, 153, 230}),
                              {59, 146, 212, 255}, 1));
    EXPECT_TRUE(
        testing::near(blended_overlap(velmora_color::blend::BlendMode::Saturation, {204, 102, 51}, {51, 153, 230}),
                      {217, 98, 38, 255}, 1));
}

TEST(PngOutput, PassesPngcheckAndReadsBackUnpremultiplied) {
    Rendered image;
    image.width = 3;
    image.height = 2;
    image.pixels = {128, 0, 0, 128, 0,  0,  0, 0,  10,  20,  30,  255,  //
                    1,   2, 3, 4,   64, 64, 0, 64, 255, 255, 255, 255};
    const std::vector<std::uint8_t> png = image.to_png();
    ASSERT_FALSE(png.empty());
    OracleFolder folder;
    const fs::path file = folder.path / "out.png";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (have_tool("pngcheck")) {
        EXPECT_EQ(std::system(("pngcheck -q " + file.string() + " >/dev/null").c_str()), 0);
    }
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string text = run_capturing("python3 " VELMORA_TEST_DATA "/png_pixels.py " + file.string());
    std::istringstream in(text);
    int width = 0;
    int height = 0;
    in >> width >> height;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    const std::vector<Px> expected = {{255, 0, 0, 128},  {0, 0, 0, 0},      {10, 20, 30, 255},
                                      {64, 128, 191, 4}, {255, 255, 0, 64}, {255, 255, 255, 255}};
    for (const Px& want : expected) {
        Px got;
        in >> got.r >> got.g >> got.b >> got.a;
        EXPECT_EQ(got, want);
    }
}

TEST(PngOutput, ShortPixelListsArePaddedAndImpossibleSizesRefused) {
    const testing::RenderLog log;
    Rendered short_one{{255, 255, 255, 255}, 2, 2};
    EXPECT_FALSE(short_one.to_png().empty());
    Rendered impossible{{}, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_TRUE(impossible.to_png().empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "PNG encode: 4294967295×4294967295 image is too large");
}

// Dashed outlines of a square against poppler's drawing of the same PDF at
// 10 pixels a point: the dashes end, cap and turn corners where its do,
// including the start of the outline, where the last dash ends and the first
// begins (each capped, not joined across the start).
TEST(DashesAgainstPoppler, DashedSquaresEndWherePopplerEndsThem) {
    if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    OracleFolder folder;
    struct Case {
        int cap;  // 0 butt, 1 round, 2 square, as PDF numbers them
        double offset;
    };
    const Case cases[] = {{0, 5}, {1, 5}, {2, 5}, {0, 0}, {0, 8.5}, {1, 2}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string content = fmt::format("0 0 1 RG 4 w {} J 0 j [7 3] {} d 10 10 m 50 10 l 50 50 l 10 50 l h S",
                                                c.cap, c.offset);
        const fs::path pdf = folder.path / fmt::format("dash{}.pdf", n);
        std::ofstream(pdf, std::ios::binary) << square_page_pdf(60, content);
        const fs::path stem = folder.path / fmt::format("dash{}", n++);
        ASSERT_EQ(std::system(fmt::format("pdftoppm -r 720 -singlefile {} {}", pdf.string(), stem.string()).c_str()), 0);

        raster::RenderContext ctx(600, 600, 0);
        ctx.set_transform(velmora_geom::Affine::from_coeffs(10, 0, 0, -10, 0, 600));
        ctx.set_paint(raster::Rgba{0, 0, 1, 1});
        raster::StrokeStyle style;
        style.width = 4;
        style.cap = static_cast<raster::LineCap>(c.cap);
        style.dashes = {7, 3};
        style.dash_offset = c.offset;
        ctx.stroke_path(velmora_geom::BezierPath{velmora_geom::PathEl::move_to({10, 10}),
                                                 velmora_geom::PathEl::line_to({50, 10}),
                                                 velmora_geom::PathEl::line_to({50, 50}),
                                                 velmora_geom::PathEl::line_to({10, 50}),
                                                 velmora_geom::PathEl::close_path()},
                        style);
        raster::Resources resources;
        const testing::Bitmap ours = testing::rasterise(ctx, resources);

        std::ifstream in(stem.string() + ".ppm", std::ios::binary);
        std::string magic;
        int width = 0;
        int height = 0;
        int max = 0;
        in >> magic >> width >> height >> max;
        in.get();
        ASSERT_TRUE(magic == "P6" && width == 600 && height == 600 && max == 255);
        std::string theirs(600 * 600 * 3, '\0');
        in.read(theirs.data(), static_cast<std::streamsize>(theirs.size()));
        ASSERT_TRUE(in);
        // Pixels that one draws and the other leaves white (edges aside: anti-aliasing differs a little).
        int differ = 0;
        for (std::uint32_t y = 0; y < 600; ++y) {
            for (std::uint32_t x = 0; x < 600; ++x) {
                const int inked_ours = ours.at(x, y).a;
                const int inked_theirs = 255 - static_cast<unsigned char>(theirs[(y * 600 + x) * 3]);
                differ += std::abs(inked_ours - inked_theirs) > 128;
            }
        }
        EXPECT_EQ(differ, 0) << content;
    }
}

}  // namespace
}  // namespace velmora_render
