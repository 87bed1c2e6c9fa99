// The exported package held to stored digests, part by part: the sample
// magazine (styles, a table, graphics, notes) and the same magazine with
// hyperlinks, anchors, cross-references, index marks, an inline object, spot
// colours, a tint, a gradient, a colour group, stroke styles, grouped style
// names with CJK, list and drop-cap settings, a numbered list, a condition,
// sections and a table of contents added. A change to what any part writes shows here as
// the part whose digest moved.
//
// The digests live in data/export.digests, one "document/part bytes fnv1a-64"
// a line. A change that is meant to move these bytes rewrites them:
//   VELMORA_UPDATE_DIGESTS=1 build/test/tests/velmora_idml_tests --gtest_filter='IdmlExportBytes.*'
// and the rewritten file is committed with that change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/zip/reader.hpp"
#include "doc/document/document.hpp"
#include "doc/document/links.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/style/styles.hpp"
#include "engine/sample/sample.hpp"
#include "geom/shapes.hpp"
#include "idml/export/exporter.hpp"

namespace {

using velmora_doc::Document;
namespace hl = velmora_doc::hyperlink;

const std::string kBytesDigestFile = std::string(VELMORA_TEST_DATA) + "/export.digests";

// The size stands beside the hash so that a failure says more than "the bytes differ": an equal
// size with a new hash means a change of the same length.
struct PartDigest {
    std::size_t size = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const PartDigest&, const PartDigest&) = default;
    // gtest prints a failed comparison through this operator. The hash goes out in hex as in the
    // digest file, so it can be searched there; `std::dec` then puts the stream back.
    friend std::ostream& operator<<(std::ostream& out, const PartDigest& d) {
        return out << d.size << " bytes, " << std::hex << d.hash << std::dec;
    }
};

// FNV-1a: a byte is xored in before the multiplication, and the unsigned product wraps modulo
// 2^64. Another order or constant would move the stored digests of all parts at once. An empty
// part gives size 0 and the start value.
PartDigest bytes_digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return {bytes.size(), hash};
}

// The magazine with what it lacks of the designmap's and the styles' kinds.
Document bytes_linked_magazine() {
    Document doc = velmora_engine::sample::magazine();
    const auto layer = doc.layers->front().id;
    const std::string text = "Visit the site or write to us.\nTurn to the last page.\nContents";
    const auto [frame, story] =
        doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(1), {36, 600, 300, 700}, layer, text, {}).value();
    (void)frame;
    auto box = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                             velmora_geom::shapes::rectangle({320, 600, 400, 650}))
                   .value();
    const auto box_id = doc.insert_item(velmora_doc::edit::SpreadRef::doc(1), std::move(box), std::nullopt).value();
    // Offsets are counted in `text`, not in the story, so they are taken before the marks go in at
    // offset 0. "the site" starts at 6 and has 8 bytes, giving 6 to 14. A phrase missing from
    // `text` would give npos, so edit the two together.
    const auto on = [&](std::string_view words) {
        const std::size_t at = text.find(words);
        return hl::TextSource{story, at, at + words.size(), {}};
    };
    // The ids are fixed numbers, the same in each run. The ampersand in the first address has to
    // be escaped in XML, which puts that rule under the digest too.
    auto& links = doc.hyperlinks.make_mut();
    links.push_back({9001, "Site", on("the site"), hl::Url{"https://example.org/site?a=1&b=2"}});
    links.push_back({9002, "Mail", on("write to us"), hl::Email{"us@example.org"}});
    links.push_back({9003, "Last", on("the last page"), hl::Page{2}});
    links.push_back({9004, "Box", hl::ItemSource{box_id}, hl::Url{"https://example.org/box"}});

    // Marks of every kind in the story; the anchor and the index marks open
    // it, inside the first link's paragraph.
    velmora_doc::story::Story& marked = *doc.story_mut(story);
    const auto anchor = marked.insert_anchor(0, "Start").value();
    // The anchor has to exist first, since its id is the target here. The end of the text is read
    // afresh for this insertion and for the inline object, because marks put in before may have
    // lengthened it.
    marked.insert_xref(marked.text.size(), velmora_doc::xref::CrossRef{.target = anchor, .format = ""});
    velmora_doc::index::IndexRef mark;
    mark.topics = {"Travel", "Trains"};
    marked.insert_index_ref(0, mark);
    velmora_doc::index::IndexRef see;
    see.topics = {"Travel"};
    see.range = velmora_doc::index::See{"Journeys"};
    marked.insert_index_ref(0, see);
    auto inline_box = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                    velmora_geom::shapes::rectangle({0, 0, 10, 10}))
                          .value();
    marked.insert_object(marked.text.size(), velmora_doc::anchored::AnchoredObject{.item = inline_box, .position = {}});

    // Swatches of every kind, a colour group and custom stroke styles.
    velmora_color::gradient::Gradient gradient;
    gradient.stops = {{.offset = 0, .color = velmora_color::Color::rgb(1, 0, 0), .midpoint = 0.25f},
                      {.offset = 1, .color = velmora_color::Color::cmyk(0, 1, 0.5f, 0)}};
    auto& swatches = doc.swatches.make_mut();
    swatches.push_back({.name = "Spot A", .value = {velmora_color::swatch::SwatchValue::Color{
                                              velmora_color::Color::cmyk(0.1f, 0.3f, 0, 0),
                                              velmora_color::swatch::ColorType::Spot}}});
    swatches.push_back({.name = "Half A", .value = {velmora_color::swatch::SwatchValue::Tint{"Spot A", 0.5f}}});
    swatches.push_back({.name = "Dusk Blend", .value = {velmora_color::swatch::SwatchValue::Gradient{gradient}}});
    // No swatch added here is called "gone", so the group has such a member between two that do
    // resolve. The assignment replaces the whole list of groups, whereas the swatches above are
    // appended.
    doc.color_groups.make_mut() = {{.name = "Brand", .swatches = {"Spot A", "gone", "Half A"}}};
    doc.stroke_styles.make_mut() = {
        {.name = "Bands", .kind = velmora_doc::item::StrokeType::stripes({{0, 0.3}, {0.7, 0.3}})},
        {.name = "Dash", .kind = velmora_doc::item::StrokeType::dashed({4, 2})},
        {.name = "Dots", .kind = velmora_doc::item::StrokeType::Dotted{}},
    };

    velmora_doc::styles::Styles& set = doc.styles_mut();
    // The slash puts the style in a group. By the rules in names.hpp, a name without a table row
    // gets a colon for it, written "%3a" in identifiers: "Heads/Main" gives "Heads%3aMain".
    velmora_doc::styles::ParagraphStyle heading{.name = "Heads/Main", .based_on = "Body"};
    heading.para.kinsoku = base::json::Nullable<velmora_doc::cjk::Kinsoku>::set(
        velmora_doc::cjk::Kinsoku{.name = "Strict", .no_start = "\u3001", .no_end = "\u300C"});
    heading.para.drop_cap_lines = 3;
    // This character style is added further down, as is the list "Steps" in the settings. Both are
    // tied by name, so a renaming has to reach both places.
    heading.para.drop_cap_style = "Marks/Red";
    heading.para.tabs =
        std::vector<velmora_doc::attrs::TabStop>{{.position = 36, .align = velmora_doc::attrs::TabAlign::Char}};
    heading.para.bullet_char = "\u2022";
    heading.para.list_name = "Steps";
    heading.para.shading_on = true;
    heading.para.shading_color = "Spot A";
    heading.para.span_columns = velmora_doc::attrs::span_columns::Split{0};
    // This stores a copy: settings made on `heading` after this line would not reach the document.
    set.paragraph.push_back(heading);
    set.mojikumi_tables.push_back(velmora_doc::cjk::MojikumiTable{.name = "Tight"});
    set.paragraph.push_back(velmora_doc::styles::ParagraphStyle{.name = "Heads/Deck/Small"});
    set.character.push_back(velmora_doc::styles::CharacterStyle{.name = "Marks/Red"});
    doc.settings.make_mut().lists.push_back(velmora_doc::NumberedList{.name = "Steps", .continue_across_stories = true});
    doc.conditions.make_mut().push_back(velmora_doc::Condition{.name = "Print", .color = {0, 128, 255}});
    doc.sections = base::Shared<std::vector<velmora_doc::page::Section>>(
        std::vector<velmora_doc::page::Section>{{.start = 0}, {.start = 2, .start_number = 7}});
    doc.toc = velmora_doc::Toc{.story = story, .title = "Contents",
                               .entries = {velmora_doc::TocEntry{.style = "Body"}, velmora_doc::TocEntry{.style = "Heads/Main"}}};
    return doc;
}

TEST(IdmlExportBytes, EveryPartKeepsItsStoredDigest) {
    // The map is ordered, so a rewrite lists the parts in the same order however the archive holds
    // them, and a diff of the digest file shows just the parts that moved.
    std::map<std::string, PartDigest> got;
    const std::pair<std::string, Document> documents[] = {{"magazine", velmora_engine::sample::magazine()},
                                                          {"linked", bytes_linked_magazine()}};
    for (const auto& [name, doc] : documents) {
        const auto bytes = velmora_idml::export_::export_idml_with(doc, {});
        // A failed export ends the test before the digest file is opened, so a rewriting run
        // cannot replace the stored digests with half a set.
        ASSERT_TRUE(bytes.has_value()) << name << ": " << bytes.error();
        auto archive = base::zip::Archive::open(*bytes);
        ASSERT_TRUE(archive.has_value()) << name;
        for (const auto& entry : archive->entries()) {
            auto data = archive->read(entry, 256u << 20);
            ASSERT_TRUE(data.has_value()) << name << "/" << entry.name;
            got[name + "/" + entry.name] = bytes_digest(*data);
        }
    }
    // The variable counts as set whatever it holds, "0" and the empty value included.
    if (std::getenv("VELMORA_UPDATE_DIGESTS") != nullptr) {
        std::ofstream out(kBytesDigestFile, std::ios::trunc);
        for (const auto& [part, d] : got) out << part << ' ' << d.size << ' ' << std::hex << d.hash << std::dec << '\n';
        // The flush brings a write error out before the check. The skip then ends the test, so a
        // rewriting run compares nothing and does not count as a pass.
        ASSERT_TRUE(out.flush().good()) << kBytesDigestFile << " could not be written";
        GTEST_SKIP() << "digests rewritten";
    }
    std::map<std::string, PartDigest> stored;
    std::ifstream in(kBytesDigestFile);
    std::string part;
    // The closing `std::dec` in the loop's condition readies the stream for the next size:
    // "linked/x 16 ff" reads as 16 bytes and hash 255. Names are read up to white space, so the
    // format needs part names without spaces.
    PartDigest d;
    while (in >> part >> d.size >> std::hex >> d.hash >> std::dec) stored[part] = d;
    // A missing file ends here too, since an unopened stream yields no lines.
    ASSERT_FALSE(stored.empty()) << kBytesDigestFile << " holds no digests";
    for (const auto& [name, digest] : got) {
        // Neither failure below stops the loop, so one run lists all moved and new parts together.
        const auto found = stored.find(name);
        if (found == stored.end()) {
            ADD_FAILURE() << name << " has no stored digest";
            continue;
        }
        EXPECT_EQ(digest, found->second) << name;
    }
    // The loop above walks the written parts and cannot notice one that has vanished; this one
    // goes the other way.
    for (const auto& [name, digest] : stored) EXPECT_TRUE(got.contains(name)) << name << " is no longer written";
}

}  // namespace
