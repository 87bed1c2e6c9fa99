#include "base/testing/tools.hpp"
#include "geom/qr.hpp"

#include <gtest/gtest.h>

#include <qrcodegen/qrcodegen.hpp>

#include "base/numeric.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using velmora_geom::Rect;
using velmora_geom::path::AnchorKind;
using velmora_geom::path::PathData;
using velmora_geom::qr::qr_path;

// The module grid an independent encoder call gives at level M, unboosted.
std::vector<std::vector<bool>> reference_grid(const std::string& text) {
    const auto code = qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.c_str()),
                                                        qrcodegen::QrCode::Ecc::MEDIUM, 1, 40, -1, false);
    EXPECT_EQ(code.getErrorCorrectionLevel(), qrcodegen::QrCode::Ecc::MEDIUM);
    std::vector<std::vector<bool>> grid(code.getSize(), std::vector<bool>(code.getSize()));
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x) grid[y][x] = code.getModule(x, y);
    return grid;
}

// Reads the module grid back from the path, checking the layout rules on the way.
std::vector<std::vector<bool>> grid_of(const PathData& path, int n, double ox, double oy, double m) {
    std::vector<std::vector<bool>> grid(n, std::vector<bool>(n));
    int last_row = -1;
    double last_right = -1e300;
    for (const auto& sp : path.subpaths) {
        EXPECT_TRUE(sp.closed);
        EXPECT_EQ(sp.anchors.size(), 4u);
        if (sp.anchors.size() != 4) continue;
        for (const auto& a : sp.anchors) {
            EXPECT_EQ(a.kind, AnchorKind::Corner);
            EXPECT_EQ(a.in, a.p);
            EXPECT_EQ(a.out, a.p);
        }
        const auto tl = sp.anchors[0].p, tr = sp.anchors[1].p, br = sp.anchors[2].p, bl = sp.anchors[3].p;
        EXPECT_EQ(tl.y, tr.y);
        EXPECT_EQ(tr.x, br.x);
        EXPECT_EQ(br.y, bl.y);
        EXPECT_EQ(bl.x, tl.x);
        const int row = base::saturating_round<int>((tl.y - oy) / m);
        const int i = base::saturating_round<int>((tl.x - ox) / m);
        const int j = base::saturating_round<int>((tr.x - ox) / m);
        EXPECT_NEAR(br.y - tl.y, m, 1e-9);
        EXPECT_GT(j, i);
        // Rows in order; runs within a row left to right and maximal (never touching).
        EXPECT_GE(row, last_row);
        if (row == last_row) {
            EXPECT_LT(last_right, i);
        }
        last_row = row;
        last_right = j;
        for (int x = i; x < j && row >= 0 && row < n && x < n; ++x) grid[row][x] = true;
    }
    return grid;
}

TEST(Qr, LayoutAndModules) {
    struct Case {
        const char* text;
        Rect rect;
        int n;        // modules per side
        double m;     // module size
        double ox, oy;
    } cases[] = {
        {"HELLO", {0, 0, 100, 100}, 21, 4.0, 8.0, 8.0},
        {"HELLO", {10, 20, 210, 120}, 21, 4.0, 10 + 50 + 8.0, 20 + 8.0},  // centred horizontally
        {"HELLO", {0, 0, 100, 300}, 21, 4.0, 8.0, 100 + 8.0},              // centred vertically
    };
    for (const Case& c : cases) {
        const auto path = qr_path(c.text, c.rect);
        ASSERT_TRUE(path.has_value());
        const auto expected = reference_grid(c.text);
        ASSERT_EQ(static_cast<int>(expected.size()), c.n);
        EXPECT_EQ(path->subpaths.front().anchors[0].p.y, c.oy);  // row 0 always holds the finder pattern
        EXPECT_EQ(path->subpaths.front().anchors[0].p.x, c.ox);
        EXPECT_EQ(grid_of(*path, c.n, c.ox, c.oy, c.m), expected);
    }
}

TEST(Qr, EveryVersionAndModeMatchesTheReferenceEncoder) {
    // Lengths spread over versions 1–40 in byte, alphanumeric and numeric mode:
    // the symbol (mask choice included) is the reference encoder's.
    const char* alphabets[] = {"velmora zavedu/?=&", "VELMORA 0123:", "0123456789"};
    const int limits[] = {2331, 3391, 5596};
    for (int a = 0; a < 3; ++a) {
        for (int length = 1; length <= limits[a]; length += limits[a] / 23 + (length % 7)) {
            std::string text;
            for (int i = 0; i < length; ++i) text.push_back(alphabets[a][(i * 7 + i / 5) % std::char_traits<char>::length(alphabets[a])]);
            const auto expected = reference_grid(text);
            const int n = static_cast<int>(expected.size());
            const auto path = qr_path(text, {0, 0, double(n + 4), double(n + 4)});
            ASSERT_TRUE(path.has_value()) << length;
            EXPECT_EQ(grid_of(*path, n, 2, 2, 1), expected) << "mode " << a << ", length " << length;
        }
    }
}

TEST(Qr, RowsShareEdges) {
    // The finder pattern's left column is dark in rows 0–6: the bottom of each
    // row's first run is exactly the top of the next one.
    const auto path = qr_path("https://example.com/a?b=c", {0, 0, 90, 90});
    ASSERT_TRUE(path);
    std::vector<const velmora_geom::path::SubPath*> first_in_row;
    double last_top = -1;
    for (const auto& sp : path->subpaths) {
        if (sp.anchors[0].p.y != last_top) first_in_row.push_back(&sp);
        last_top = sp.anchors[0].p.y;
    }
    for (std::size_t r = 0; r + 1 < 7; ++r)
        EXPECT_EQ(first_in_row[r]->anchors[3].p.y, first_in_row[r + 1]->anchors[0].p.y);
}

TEST(Qr, LevelIsNotRaised) {
    // Seven bytes fit version 1 even at level H, so the library's default
    // would raise the level; the modules must be those of level M.
    const std::string text = "velmora";
    const auto path = qr_path(text, {0, 0, 25, 25});
    ASSERT_TRUE(path);
    EXPECT_EQ(grid_of(*path, 21, 2, 2, 1), reference_grid(text));
    const auto boosted = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    ASSERT_NE(boosted.getErrorCorrectionLevel(), qrcodegen::QrCode::Ecc::MEDIUM);  // the library default boosts
}

TEST(Qr, TooLongTextIsAbsent) {
    // Byte mode holds at most 2,331 bytes at level M (version 40).
    EXPECT_TRUE(qr_path(std::string(2331, 'a'), {0, 0, 100, 100}).has_value());
    EXPECT_FALSE(qr_path(std::string(2332, 'a'), {0, 0, 100, 100}).has_value());
    EXPECT_FALSE(qr_path(std::string(10'000'000, '7'), {0, 0, 100, 100}).has_value());
    // A NUL byte is kept as data rather than ending the text.
    EXPECT_TRUE(qr_path(std::string("a\0b", 3), {0, 0, 100, 100}).has_value());
}

// Fills the path's rectangles into a grey-scale image and decodes it with zbarimg.
std::string decode_with_zbar(const PathData& path, int size) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size, 255);
    for (const auto& sp : path.subpaths) {
        const auto tl = sp.anchors[0].p, br = sp.anchors[2].p;
        for (int y = 0; y < size; ++y) {
            if (y + 0.5 < tl.y || y + 0.5 > br.y) continue;
            for (int x = 0; x < size; ++x)
                if (x + 0.5 >= tl.x && x + 0.5 <= br.x) pixels[static_cast<std::size_t>(y) * size + x] = 0;
        }
    }
    const auto dir = std::filesystem::temp_directory_path() / ("velmora_qr_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "code.pgm";
    {
        std::ofstream out(file, std::ios::binary);
        out << "P5\n" << size << " " << size << "\n255\n";
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    std::string text = base::testing::run_tool("zbarimg --raw -q '" + file.string() + "'").value_or("");
    std::filesystem::remove_all(dir);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(Qr, DecodesBackWithZbar) {
    if (!base::testing::have_tool("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
    for (const std::string& text : std::vector<std::string>{"https://www.ambrel.example/products/saldine/?ref=qr&n=42",
                                   "0123456789012345678901234567890", "HELLO WORLD $%*+-./:",
                                   std::string(300, 'x') + "end"}) {
        const auto path = qr_path(text, {40, 40, 560, 560});  // a white margin around the symbol
        ASSERT_TRUE(path);
        EXPECT_EQ(decode_with_zbar(*path, 600), text);
    }
}

}  // namespace
