// Hyperlinks through a package and back: web, mail and page links on text
// (one across two character formats) and on a page item come back as the
// same links; one in a footnote is named in a warning on the way in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "doc/document/document.hpp"
#include "doc/document/links.hpp"
#include "geom/shapes.hpp"
#include "idml/export/exporter.hpp"
#include "idml/import/package.hpp"

namespace {

using velmora_doc::Document;
namespace hl = velmora_doc::hyperlink;

// Every XML part of the package through xmllint; its status (0 when all parse, or when xmllint is missing).
int links_xmllint(const std::vector<std::uint8_t>& bytes) {
    // Where xmllint is not installed the check passes without looking at the package, so a 0 from
    // here does not prove that the XML was parsed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return 0;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora_links_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. unzip
    // needs that, because it reads the file right after.
    std::ofstream(dir / "p.idml", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The steps are chained with &&, so a failed cd or unzip also gives a non-zero status instead
    // of letting xmllint run on nothing.
    const std::string run =
        "cd '" + dir.string() + "' && unzip -qo p.idml -d x && xmllint --noout $(find x -name '*.xml') >/dev/null 2>&1";
    const int status = std::system(run.c_str());
    // The status is already held in a variable, so the directory goes away for a good package and
    // a bad one alike.
    std::filesystem::remove_all(dir);
    return status;
}

// The linked words of a hyperlink's text source, or "item W×H" for an item source.
std::string links_source(const Document& doc, const velmora_doc::Hyperlink& link) {
    if (const auto* item = std::get_if<hl::ItemSource>(&link.source)) {
        const auto* found = doc.item(item->id);
        if (found == nullptr) return "no item";
        const auto box = found->bounds();
        return "item " + std::to_string(static_cast<int>(box.width())) + "x" + std::to_string(static_cast<int>(box.height()));
    }
    // A source that is not an item has to be text here; std::get throws on any other alternative,
    // which fails the test.
    const auto& text = std::get<hl::TextSource>(link.source);
    const auto* story = doc.story(text.story);
    // The second argument is an end offset, not a length as in std::string. "the site" is 6 to 14,
    // and a length of 14 would run on into the words after it.
    return story == nullptr ? "no story" : story->text.substr(text.start, text.end);
}

TEST(IdmlLinks, HyperlinksComeBackFromTheirPackage) {
    velmora_doc::build::NewDocument params;
    params.pages = 2;
    Document doc = Document::make(params).value();
    const auto layer = doc.layers->front().id;
    const std::string text = "Visit the site or write to us.\nTurn to the last page.";
    const auto [frame, story] =
        doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 400, 300}, layer, text, {}).value();
    // Offsets 10 to 14 are "site", so the link on "the site" (6 to 14) starts in one character
    // format and ends in another. It must still come back as one link.
    doc.story_mut(story)->format_chars(10, 14, [](velmora_doc::story::CharFormat& f) { f.over.font_style = "Bold"; });
    // The note goes in after the last character, so the offsets that are looked up in `text` below
    // still fit the story.
    const std::uint64_t note = doc.story_mut(story)->insert_note(text.size(), "See the notes online.", {}).value();
    auto box = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                             velmora_geom::shapes::rectangle({36, 400, 136, 450}))
                   .value();
    const auto box_id = doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(box), std::nullopt).value();
    // The words must occur in `text`, since the result of find is used unchecked. The empty last
    // member is the path into nested text; link 5 fills it with a NoteStep to reach inside the
    // footnote.
    const auto on = [&](std::string_view words) {
        const std::size_t at = text.find(words);
        return hl::TextSource{story, at, at + words.size(), {}};
    };
    auto& links = doc.hyperlinks.make_mut();
    // The "&" has to be escaped in the package's XML and unescaped on import. The xmllint check
    // and the comparison of addresses below both depend on it.
    links.push_back({1, "Site", on("the site"), hl::Url{"https://example.org/site?a=1&b=2"}});
    links.push_back({2, "Mail", on("write to us"), hl::Email{"us@example.org"}});
    links.push_back({3, "Last", on("the last page"), hl::Page{1}});
    links.push_back({4, "Box", hl::ItemSource{box_id}, hl::Url{"https://example.org/box"}});
    links.push_back({5, "Note", hl::TextSource{story, 4, 9, {hl::NoteStep{note}}}, hl::Url{"https://example.org/n"}});
    (void)frame;

    const auto bytes = velmora_idml::export_::export_idml_with(doc, {});
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(links_xmllint(*bytes), 0);
    // The callback answers nullopt to each request, so the import has just the package's own bytes
    // to work from.
    auto imported = velmora_idml::import::import_idml_report(
        *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    const Document& back = imported->document;

    // Each link is flattened to one line of text, so a single comparison covers names, sources,
    // destinations and order. Ids are left out of it.
    std::vector<std::string> read;
    for (const auto& link : *back.hyperlinks) {
        std::string dest;
        if (const auto* url = std::get_if<hl::Url>(&link.dest)) dest = "url " + url->value;
        if (const auto* email = std::get_if<hl::Email>(&link.dest)) dest = "email " + email->value;
        if (const auto* page = std::get_if<hl::Page>(&link.dest)) dest = "page " + std::to_string(page->value);
        read.push_back(link.name + ": " + links_source(back, link) + " -> " + dest);
    }
    // Four of the five links are expected, as `Note` is dropped. The box runs from 36 to 136
    // across and from 400 to 450 down, hence 100x50.
    EXPECT_EQ(read, (std::vector<std::string>{"Site: the site -> url https://example.org/site?a=1&b=2",
                                              "Mail: write to us -> email us@example.org",
                                              "Last: the last page -> page 1", "Box: item 100x50 -> url https://example.org/box"}));
    EXPECT_NE(std::ranges::find(imported->warnings, "hyperlink `Note` in a footnote or table cell was not kept"),
              imported->warnings.end())
        << ::testing::PrintToString(imported->warnings);
    // The text itself comes back whole.
    bool found = false;
    // A prefix is compared, not the whole story, because the footnote was inserted right after
    // this text.
    for (const auto& entry : back.stories) found = found || entry.value->text.str().starts_with(text);
    EXPECT_TRUE(found);
}

}  // namespace
