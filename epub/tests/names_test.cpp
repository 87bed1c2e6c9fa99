/*
 * Checks how style names, assets and fonts turn into class names, package paths and media types,
 * mostly with awkward input: no usable letters, a leading digit, a folder in the name or a
 * malformed type.
 */
#include <gtest/gtest.h>

#include "epub/names.hpp"

namespace velmora_epub {
namespace {

TEST(EpubNames, SlugsPathsAndTypes) {
    EXPECT_EQ(slug("Heading 1"), "heading-1");
    // Nothing usable remains of the accented letters, so the fallback name appears.
    EXPECT_EQ(slug("\xc3\xa9\xc3\xa8"), "basic");
    EXPECT_EQ(slug("1 Column"), "s-1-column");
    velmora_doc::Asset a;
    a.id = 7;
    a.name = "2024.png";
    EXPECT_EQ(asset_path("images", a, "image/png"), "images/2024-7.png");
    // Here only the id is left to name the file.
    a.id = 9;
    a.name = "???.gif";
    EXPECT_EQ(asset_path("images", a, "image/gif"), "images/9.gif");
    a.id = 12;
    a.name = "Photos/Beach Day.JPG";
    EXPECT_EQ(asset_path("images", a, "image/jpeg"), "images/beach-day-12.jpg");
    EXPECT_EQ(safe_mime("Image/JPEG; q=1"), "Image/JPEG");
    EXPECT_EQ(ext(safe_mime("Image/JPEG; q=1")), "png");
    EXPECT_EQ(safe_mime("image//png"), "image/png");
    EXPECT_EQ(safe_mime("text/ht ml"), "image/png");
    EmbeddedFont f{"Source Serif", "Bold Italic", {0, 1, 0, 0}};
    EXPECT_EQ(font_file(0, f).first, "fonts/0-source-serif-bold-italic.ttf");
    // The leading bytes decide the font's suffix and media type.
    f.data = {'w', 'O', 'F', '2'};
    EXPECT_EQ(font_file(3, f), (std::pair<std::string, std::string>{"fonts/3-source-serif-bold-italic.woff2", "font/woff2"}));
}

}  // namespace
}  // namespace velmora_epub
