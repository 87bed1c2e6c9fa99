// Hyperlinks on slides: web, mail and slide links on text in kept lines and
// in reflowed text, a link on a picture, each read back from the PDF that
// LibreOffice Impress makes of the slides; a warning for each link left out.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "doc/document/links.hpp"
#include "pptx/tests/helpers.hpp"

namespace {

using namespace velmora_pptx::testing;
namespace hl = velmora_doc::hyperlink;

TEST(PptxLinks, TextAndPictureLinksReachLibreOffice) {
    velmora_doc::Document doc = single_pages(2);
    const std::string text = "Visit the site or mail us.\nOn to the next page.";
    const auto story = text_frame(doc, {50, 50, 500, 300}, text);
    Item picture = picture_item(doc, {50, 400, 150, 500}, add_asset(doc, "dot.png", "image/png", png_bytes()), {4, 4},
                                velmora_geom::Affine::scale(25, 25));
    const auto picture_id = picture.id;
    ASSERT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(picture), std::nullopt));
    const auto on = [&](std::string_view words) {
        const std::size_t at = text.find(words);
        return hl::TextSource{story, at, at + words.size(), {}};
    };
    auto& links = doc.hyperlinks.make_mut();
    links.push_back({1, "Site", on("the site"), hl::Url{"https://example.org/site?a=1&b=2"}});
    links.push_back({2, "Mail", on("mail us"), hl::Email{"us@example.org"}});
    links.push_back({3, "Next", on("next page"), hl::Page{1}});
    links.push_back({4, "Picture", hl::ItemSource{picture_id}, hl::Url{"https://example.org/picture"}});
    links.push_back({5, "Script", on("Visit"), hl::Url{"javascript:alert(1)"}});
    velmora_engine::Session session = session_with(std::move(doc));

    for (const std::string_view mode : {"keep", "reflow"}) {
        const auto answer =
            session.execute("file.exportPptx", params_of(fmt::format(R"({{"lineBreaks": "{}"}})", mode)));
        ASSERT_TRUE(answer) << error_of(answer);
        EXPECT_EQ(warnings_of(*answer),
                  R"(["hyperlink `Script` leads to an address that runs a script; left out"])");
        const std::vector<std::uint8_t> bytes = decoded(*answer);
        EXPECT_EQ(judged("check", bytes), "") << mode;
        const std::string shapes = shapes_of(bytes);
        const std::string rels = part(bytes, "ppt/slides/_rels/slide1.xml.rels");
        // Kept lines may cut a link's words into runs of their own spacing, each linked.
        EXPECT_GE(count_of(shapes, "<a:hlinkClick"), 4u) << mode << ": " << shapes;
        EXPECT_TRUE(has(shapes, "action=\"ppaction://hlinksldjump\"")) << shapes;
        EXPECT_TRUE(has(rels, "Target=\"https://example.org/site?a=1&amp;b=2\" TargetMode=\"External\"")) << rels;
        EXPECT_TRUE(has(rels, "Target=\"slide2.xml\"")) << rels;
        EXPECT_FALSE(has(rels, "javascript")) << rels;

        const std::string read = judged("links", bytes);
        if (read.empty()) GTEST_SKIP() << "LibreOffice Impress or qpdf is not installed";
        std::set<std::string> found;
        for (std::size_t at = 0; at < read.size();) {
            const std::size_t end = std::min(read.find('\n', at), read.size());
            found.insert(read.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(found, (std::set<std::string>{"page 2", "uri https://example.org/picture",
                                                "uri https://example.org/site?a=1&b=2", "uri mailto:us@example.org"}))
            << mode << ":\n" << read;
    }
}

}  // namespace
