// The XML structure commands: tags, reading order, export, import and DTDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/cancel.hpp"
#include "doc/document/assets.hpp"
#include "doc/document/build.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/cmd/interactive/xml.hpp"

namespace engine_cmd_test {
namespace {

using velmora_engine::Document;
namespace xml = velmora_engine::cmd::xml;

// Changes the open document in place, outside the command history (test setup).
template <class F>
void xml_test_setup(Session& s, F&& change) {
    // Working on a copy and then swapping the pointer leaves older snapshots as they were, which
    // tests that compare against an earlier document rely on. An ASSERT inside `change` leaves
    // just that lambda, so the copy is still stored after a failure.
    Document copy = *s.active_doc()->doc;
    change(copy);
    s.active_doc()->doc = base::Shared<Document>(std::move(copy));
}

Session xml_test_session(velmora_doc::build::NewDocument params = {}) {
    Session s = velmora_engine::new_session();
    auto doc = Document::make(params);
    EXPECT_TRUE(doc);
    s.add_document(DocState(std::move(*doc)));
    return s;
}

// The rectangle is pasted into the JSON as it stands, so it must be a valid array such as [36, 36,
// 300, 200]. A refused command is recorded as a failure and gives id 0.
std::uint64_t xml_test_frame(Session& s, std::string_view rect, std::string_view content = "text",
                             std::uint64_t spread = 0) {
    auto made = s.execute("frame.create", json(fmt::format(R"({{"spread": {}, "rect": {}, "content": "{}"}})", spread,
                                                           rect, content)));
    EXPECT_TRUE(made) << error_text(made);
    return made ? made->find("id")->as_u64() : 0;
}

// The frame must exist and hold text; for other content std::get throws.
velmora_doc::ids::StoryId xml_test_story(const Session& s, std::uint64_t frame) {
    const auto* item = s.active_doc()->doc->item(frame);
    return std::get<velmora_doc::item::TextFrame>(item->content).story;
}

// The id is passed explicitly, so the current selection plays no part. ASSERT returns from this
// helper alone: the calling test goes on after a failure.
void xml_test_tag(Session& s, std::uint64_t id, std::string_view tag) {
    auto r = s.execute("xml.tag", json(fmt::format(R"({{"tag": "{}", "ids": [{}]}})", tag, id)));
    ASSERT_TRUE(r) << error_text(r);
}

// Types `text` at the start of the frame's story, as a user would.
void xml_test_type(Session& s, std::uint64_t frame, std::string_view text) {
    // Anchor and focus both at 0 make a caret in front of the existing text, so repeated calls put
    // the newest text first.
    ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": 0, "focus": 0}})",
                                                           xml_test_story(s, frame)))));
    // The parameters are built as values instead of formatted JSON, so quotes, backslashes and
    // tabs in the text need no escaping.
    ASSERT_TRUE(s.execute("text.insert", Value(base::json::Object{{"text", Value(text)}, {"raw", Value(true)}})));
}

// "xml.structure" as the session answers it, checked against a reading with no memo.
Value xml_test_structure_as_first_read(Session& s) {
    auto read = s.execute("xml.structure", json("{}"));
    EXPECT_TRUE(read) << error_text(read);
    if (!read) return Value();
    // An empty memo forces everything to be worked out from the document, whereas the session may
    // answer from what it kept. Equal answers show that nothing kept was out of date.
    xml::StructureMemo fresh;
    EXPECT_EQ(*read, xml::structure(*s.active_doc()->doc, fresh));
    return std::move(*read);
}

std::string xml_test_text(const Session& s, std::uint64_t frame) {
    return s.active_doc()->doc->story(xml_test_story(s, frame))->text.str();
}

// One style name for each paragraph of the story, in order, so a test can compare the whole list
// at once.
std::vector<std::string> xml_test_styles(const Session& s, std::uint64_t frame) {
    std::vector<std::string> out;
    const auto* story = s.active_doc()->doc->story(xml_test_story(s, frame));
    for (std::size_t i = 0; i < story->paras.size(); ++i) out.push_back(story->paras[i]->style);
    return out;
}

// Without a path the command returns the XML in its reply. A failed export gives an empty string,
// so the comparison in the test fails instead of a missing value being read.
std::string xml_test_export(Session& s) {
    auto r = s.execute("file.exportXml", json("{}"));
    EXPECT_TRUE(r) << error_text(r);
    return r ? r->find("text")->as_string() : std::string();
}

// --- tags ----------------------------------------------------------------------------------

TEST(XmlTags, NamesAndPaletteColours) {
    // A name may not begin with a digit or a hyphen, though both are fine further in, and letters
    // and digits outside ASCII count as such. The colon is refused as well, which is why the
    // prefixed names in the DTD tests below never become tags.
    for (const char* bad_name : {"1st", "my tag", "a:b", "", "-x"})
        EXPECT_FALSE(xml::valid_name(bad_name)) << bad_name;
    for (const char* good : {"_x", "Über-Titel", "h2.sub", "é-1.2", "x٣"}) EXPECT_TRUE(xml::valid_name(good)) << good;

    Session s = xml_test_session();
    // The spaces around the name are dropped before it is checked and stored, and the reply gives
    // the name as stored.
    auto made = s.execute("xml.newTag", json(R"({"name": " Chapter "})"));
    ASSERT_TRUE(made) << error_text(made);
    EXPECT_EQ(*made, json(R"({"name": "Chapter"})"));
    const std::size_t depth = s.active_doc()->history->undo.size();
    // Making a tag that exists succeeds with the same reply and adds no second entry, as the count
    // of seven below confirms. It still takes an undo step.
    auto again = s.execute("xml.newTag", json(R"({"name": "Chapter"})"));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, json(R"({"name": "Chapter"})"));
    EXPECT_EQ(s.active_doc()->history->undo.size(), depth + 1);
    EXPECT_EQ(error_text(s.execute("xml.newTag", json(R"({"name": " my tag "})"))),
              "invalid parameters for `xml.newTag`: `my tag` isn't a valid XML name");
    // Six more tags after Chapter go one past the end of the palette: the sixth tag has its last
    // colour and the seventh starts again with the first, 230, 120, 40.
    for (const char* name : {"b", "c", "d", "e", "f", "g"})
        ASSERT_TRUE(s.execute("xml.newTag", json(fmt::format(R"({{"name": "{}"}})", name))));
    auto tags = s.execute("xml.tags", json("{}"));
    ASSERT_TRUE(tags);
    EXPECT_EQ(*tags->find("root"), Value("Root"));
    EXPECT_EQ(*tags->find("dtd"), Value(false));
    const auto& list = tags->find("tags")->as_array();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0], json(R"({"name": "Chapter", "color": [230, 120, 40]})"));
    EXPECT_EQ(list[1], json(R"({"name": "b", "color": [60, 140, 220]})"));
    EXPECT_EQ(list[5], json(R"({"name": "f", "color": [200, 170, 40]})"));
    EXPECT_EQ(list[6], json(R"({"name": "g", "color": [230, 120, 40]})"));
}

TEST(XmlTags, TaggingFramesAndText) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [22]})")));
    // Of this list just 20 and 24 are used. The string, the negative number, the fraction and the
    // unknown id are passed over without an error. Item 22 is selected yet stays untagged, because
    // a list that was given replaces the selection.
    auto tagged = s.execute("xml.tag", json(R"({"tag": "Story", "ids": [20, "22", -1, 24, 1.5, 999]})"));
    ASSERT_TRUE(tagged) << error_text(tagged);
    const Document& doc = *s.active_doc()->doc;
    EXPECT_EQ(doc.item(20)->xml_tag, "Story");
    EXPECT_EQ(doc.item(22)->xml_tag, "");
    EXPECT_EQ(doc.item(24)->xml_tag, "Story");
    // An empty array is still a list, so it means no objects and is refused rather than falling
    // back to the selection.
    EXPECT_EQ(error_text(s.execute("xml.tag", json(R"({"tag": "Story", "ids": []})"))),
              "invalid parameters for `xml.tag`: select objects to tag");
    // Unlike xml.newTag, this command doesn't trim the name, so a leading space makes it invalid.
    EXPECT_EQ(error_text(s.execute("xml.tag", json(R"({"tag": " a", "ids": [20]})"))),
              "invalid parameters for `xml.tag`: ` a` isn't a valid XML name");
    // "ids" that is no array means the selection.
    ASSERT_TRUE(s.execute("xml.tag", json(R"({"tag": "Side", "ids": 20})")));
    EXPECT_EQ(s.active_doc()->doc->item(22)->xml_tag, "Side");
    // A null tag clears the frames but leaves the document's tag list alone: Story and Side are
    // both still there.
    ASSERT_TRUE(s.execute("xml.tag", json(R"({"tag": null, "ids": [20, 22]})")));
    EXPECT_EQ(s.active_doc()->doc->item(20)->xml_tag, "");
    EXPECT_EQ(s.active_doc()->doc->xml->tags.size(), 2u);

    // Text: a caret is refused, a selection is tagged through "type.char".
    ASSERT_TRUE(s.execute("text.select", json(R"({"story": 21, "anchor": 6, "focus": 6})")));
    EXPECT_EQ(error_text(s.execute("xml.tagText", json(R"({"tag": "em"})"))),
              "invalid parameters for `xml.tagText`: select some text");
    // In "Hello world" the range from 6 to 11 is exactly "world".
    ASSERT_TRUE(s.execute("text.select", json(R"({"story": 21, "anchor": 6, "focus": 11})")));
    auto inline_tag = s.execute("xml.tagText", json(R"({"tag": "em"})"));
    ASSERT_TRUE(inline_tag) << error_text(inline_tag);
    // Tagging text with an unknown name also adds that name to the tag list. Both changes belong
    // to one undo step: after a single undo the text is plain again and Side is the last tag.
    EXPECT_EQ(s.active_doc()->doc->xml->tags.back().name, "em");
    EXPECT_EQ(xml::para_xml(*s.active_doc()->doc->story(21), 0, 11), "Hello <em>world</em>");
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(xml::para_xml(*s.active_doc()->doc->story(21), 0, 11), "Hello world");
    EXPECT_EQ(s.active_doc()->doc->xml->tags.back().name, "Side");
}

TEST(XmlTags, DeletingAndMappingStyles) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Heading"})")));
    ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Body"})")));
    xml_test_tag(s, 20, "note");
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Heading", "tag": "note"})")));
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Body", "tag": "para"})")));
    // The first six characters of story 25, "Second", carry the tag inside the text, so the
    // deletion below meets a tagged frame, a mapped style and tagged text.
    ASSERT_TRUE(s.execute("text.select", json(R"({"story": 25, "anchor": 0, "focus": 6})")));
    ASSERT_TRUE(s.execute("xml.tagText", json(R"({"tag": "note"})")));

    // Remapping moves the pair to the end; a missing style fails even when unmapping.
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Heading", "tag": "head"})")));
    auto tags = s.execute("xml.tags", json("{}"));
    ASSERT_TRUE(tags);
    EXPECT_EQ(*tags->find("styleMap"), json(R"([["Body", "para"], ["Heading", "head"]])"));
    EXPECT_EQ(error_text(s.execute("xml.mapStyle", json(R"({"style": "Nope", "tag": null})"))),
              "invalid parameters for `xml.mapStyle`: no paragraph style `Nope`");

    // Body now maps to the tag about to be deleted, while Heading no longer does. The deletion
    // must drop the first pair and leave the second.
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Body", "tag": "note"})")));
    ASSERT_TRUE(s.execute("xml.deleteTag", json(R"({"name": "note"})")));
    const Document& doc = *s.active_doc()->doc;
    EXPECT_EQ(doc.item(20)->xml_tag, "");
    EXPECT_EQ(doc.xml->style_map, (std::vector<std::pair<std::string, std::string>>{{"Heading", "head"}}));
    for (const auto& tag : doc.xml->tags) EXPECT_NE(tag.name, "note");
    // Tags inside the text outlive the deletion: the characters keep the name and still export as
    // <note>, although the frame's tag, the style mapping and the list entry are gone.
    EXPECT_EQ(xml::para_xml(*doc.story(25), 0, 12), "<note>Second</note> story");

    // A null tag removes the pair instead of storing an empty name.
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Heading", "tag": null})")));
    EXPECT_TRUE(s.active_doc()->doc->xml->style_map.empty());
}

// --- reading order -------------------------------------------------------------------------

TEST(XmlReadingOrder, PagesThenTopThenLeftInSpreadCoordinates) {
    Session s = xml_test_session({.pages = 3});
    ASSERT_EQ(s.active_doc()->doc->spreads.size(), 2u);
    // Spread 1 holds pages 1 and 2, side by side from x = 0.
    const std::uint64_t right_low = xml_test_frame(s, "[700, 100.06, 800, 200]", "text", 1);
    const std::uint64_t right_left = xml_test_frame(s, "[650, 100.04, 690, 200]", "text", 1);
    const std::uint64_t paste_right = xml_test_frame(s, "[1300, 0, 1400, 50]", "unassigned", 1);
    const std::uint64_t paste_left = xml_test_frame(s, "[-300, 500, -200, 550]", "unassigned", 1);
    // The tops 100.0 and 100.1 differ by a tenth of a point, and that is enough to put this frame
    // first although the other lies further left.
    const std::uint64_t upper = xml_test_frame(s, "[400, 100.0, 500, 150]", "text", 0);
    const std::uint64_t lower = xml_test_frame(s, "[10, 100.1, 50, 150]", "text", 0);
    for (std::uint64_t id : {right_low, right_left, paste_right, paste_left, upper, lower}) xml_test_tag(s, id, "a");
    // The frames were created in another order, so neither ids nor creation time can give this
    // result. On the second spread paste_left comes before paste_right although it is 500 points
    // lower, so the place across the spread counts before the top. On the right the tops then
    // decide: 0, 100.04, 100.06.
    EXPECT_EQ(xml::tagged(*s.active_doc()->doc),
              (std::vector<velmora_doc::ids::ItemId>{upper, lower, paste_left, paste_right, right_left, right_low}));
}

TEST(XmlReadingOrder, GroupsBeforeMembersAndMembersWhereTheyShow) {
    Session s = xml_test_session();
    const std::uint64_t a = xml_test_frame(s, "[100, 0, 200, 50]", "unassigned");
    const std::uint64_t b = xml_test_frame(s, "[10, 20, 60, 50]", "unassigned");
    const std::uint64_t loose = xml_test_frame(s, "[0, 100, 50, 150]", "unassigned");
    auto grouped = s.execute("object.group", json(fmt::format(R"({{"ids": [{}, {}]}})", a, b)));
    ASSERT_TRUE(grouped) << error_text(grouped);
    // The new group's id is found by asking for the top-level item that holds a member. Member b
    // stays untagged and so never appears in the lists below.
    const std::uint64_t group = s.active_doc()->doc->top_level_of(a).value();
    for (std::uint64_t id : {a, group, loose}) xml_test_tag(s, id, "x");
    // The group's top is its upper member's: equal keys, the group comes first.
    EXPECT_EQ(xml::tagged(*s.active_doc()->doc), (std::vector<velmora_doc::ids::ItemId>{group, a, loose}));

    // Moved down by its transform, the group's member sorts where it shows.
    xml_test_setup(s, [&](Document& doc) {
        // The member's own record doesn't change, only its group's transform does. Its place has
        // to be measured through the group: it now shows from y = 300 and sorts behind the loose
        // frame at 100.
        ASSERT_TRUE(doc.item_mut(group)->set_xf(velmora_geom::Affine::translate({0, 300})));
    });
    EXPECT_EQ(xml::tagged(*s.active_doc()->doc), (std::vector<velmora_doc::ids::ItemId>{loose, group, a}));

    auto structure = s.execute("xml.structure", json("{}"));
    ASSERT_TRUE(structure) << error_text(structure);
    // An item without text is listed with a null text, not with an empty string.
    EXPECT_EQ(structure->find("elements")->as_array()[1],
              json(fmt::format(R"({{"tag": "x", "id": {}, "kind": "object", "text": null}})", group)));
}

// Each reading of the structure works out again only the spreads and stories
// that changed since the last one: after every kind of change it answers what
// a first reading of the same document answers.
TEST(XmlReadingOrder, StructureAfterChangesAnswersAsAFirstReading) {
    Session s = xml_test_session({.pages = 4});
    const std::uint64_t first = xml_test_frame(s, "[100, 100, 300, 200]", "text", 0);
    const std::uint64_t second = xml_test_frame(s, "[100, 300, 300, 400]", "text", 1);
    const std::uint64_t third = xml_test_frame(s, "[100, 100, 300, 200]", "text", 2);
    const std::uint64_t picture = xml_test_frame(s, "[100, 500, 300, 600]", "graphic", 1);
    for (std::uint64_t id : {first, second, third, picture}) xml_test_tag(s, id, "Para");
    // This replaces the frame's transform instead of adding to it, so `y` is the full shift from
    // where the frame was created. It adds no undo step either.
    const auto move_to = [&](std::uint64_t frame, double y) {
        xml_test_setup(s, [&](Document& doc) {
            ASSERT_TRUE(doc.item_mut(frame)->set_xf(velmora_geom::Affine::translate({0, y})));
        });
    };
    struct Change {
        std::string_view what;
        std::function<void()> make;
    };
    // The changes run in this order on one session and build on one another. The undo and redo,
    // for instance, act on the tagging of the frame made just before them, since moves made
    // through the setup helper aren't in the history.
    const std::vector<Change> changes = {
        {"first reading", [] {}},
        {"a selection", [&] { ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": []})"))); }},
        {"typing", [&] { xml_test_type(s, second, "Typed \"quoted\" \\ text\t"); }},
        {"more typing into the same story", [&] { xml_test_type(s, second, "x"); }},
        {"typing elsewhere", [&] { xml_test_type(s, first, "Other \u2028 line"); }},
        {"a frame moved above another", [&] { move_to(third, -50); }},
        {"a frame moved to another page's place", [&] { move_to(second, 400); }},
        {"a frame untagged",
         [&] { ASSERT_TRUE(s.execute("xml.tag", json(fmt::format(R"({{"tag": null, "ids": [{}]}})", first)))); }},
        {"a frame tagged again", [&] { xml_test_tag(s, first, "Head"); }},
        {"a new tagged frame", [&] { xml_test_tag(s, xml_test_frame(s, "[10, 10, 50, 50]", "text", 2), "Para"); }},
        {"undo", [&] { ASSERT_TRUE(s.execute("edit.undo", json("{}"))); }},
        {"redo", [&] { ASSERT_TRUE(s.execute("edit.redo", json("{}"))); }},
        {"another document", [&] {
             // A second document becomes the active one and is then left again. Whatever the
             // session kept for one document must not be used in an answer about the other.
             s.add_document(DocState(*Document::make({})));
             xml_test_tag(s, xml_test_frame(s, "[10, 10, 50, 50]"), "Para");
         }},
        {"back to the first document", [&] { s.set_active(0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        const Value read = xml_test_structure_as_first_read(s);
        // A failed ASSERT in a lambda or helper returns from that function alone. This check ends
        // the test there, so later changes aren't tried on a document that isn't as expected.
        ASSERT_FALSE(HasFailure());
        std::vector<Value> ids;
        // The listed ids must also match the reading order worked out on its own. The comparison
        // with a first reading wouldn't notice an order that was wrong in both.
        for (const auto id : xml::tagged(*s.active_doc()->doc)) ids.emplace_back(id);
        std::vector<Value> listed;
        for (const Value& element : read.find("elements")->as_array()) listed.push_back(*element.find("id"));
        EXPECT_EQ(listed, ids);
    }
    // The typed texts came through whole, escapes and all.
    auto read = s.execute("xml.structure", json("{}"));
    ASSERT_TRUE(read);
    // This starts as false, so the test also fails if the frame is missing from the list. The
    // second typing went in front of the first, hence the leading x.
    bool typed = false;
    for (const Value& element : read->find("elements")->as_array())
        if (element.find("id")->as_u64() == second)
            typed = element.find("text")->as_string().starts_with("xTyped \"quoted\" \\ text\t");
    EXPECT_TRUE(typed);
}

// Typing into a long story leaves the texts read before it behind until the
// kept texts are gathered afresh: the frames of one thread show one text, an
// empty story shows "", and every reading answers as a first reading.
TEST(XmlReadingOrder, StructureWhileTypingIntoALongThreadedStory) {
    Session s = xml_test_session({.pages = 4});
    const std::uint64_t head = xml_test_frame(s, "[100, 100, 300, 200]", "text", 0);
    const std::uint64_t empty = xml_test_frame(s, "[100, 300, 300, 400]", "text", 0);
    const std::uint64_t picture = xml_test_frame(s, "[100, 500, 300, 600]", "graphic", 1);
    const std::uint64_t tail = xml_test_frame(s, "[100, 100, 300, 200]", "text", 1);
    // Threading makes head and tail show one story, so a single typed letter has to change the
    // text of two elements on different spreads.
    ASSERT_TRUE(s.execute("text.thread", json(fmt::format(R"({{"from": {}, "to": {}}})", head, tail))));
    for (std::uint64_t id : {head, empty, picture, tail}) xml_test_tag(s, id, "Para");
    // A long text makes each outdated copy large, so repeated typing quickly piles up text that is
    // no longer in use and should make the kept texts be gathered again within the ten rounds.
    const std::string long_text(30000, 'w');
    xml_test_setup(s, [&](Document& doc) { ASSERT_TRUE(doc.set_story_text(xml_test_story(s, head), long_text)); });
    std::string typed;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        xml_test_type(s, head, "x");
        typed += 'x';
        const Value read = xml_test_structure_as_first_read(s);
        ASSERT_FALSE(HasFailure());
        std::vector<Value> texts;
        for (const Value& element : read.find("elements")->as_array()) texts.push_back(*element.find("text"));
        // The order is head, empty, tail, picture: on the second spread the tail's top, 100, comes
        // before the picture's, 500. In round 3 the shared text is three x followed by the 30000
        // w. The picture has no story and gives null, unlike the empty story's "".
        EXPECT_EQ(texts, (std::vector<Value>{Value(typed + long_text), Value(""), Value(typed + long_text), Value()}));
    }
}

// --- export ----------------------------------------------------------------------------------

TEST(XmlExport, WritesTaggedContentInReadingOrder) {
    Session s = xml_test_session();
    // With nothing tagged the root is still written, with its opening and closing tags on separate
    // lines.
    EXPECT_EQ(xml_test_export(s), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n</Root>\n");

    const std::uint64_t story = xml_test_frame(s, "[36, 36, 300, 200]");
    const std::uint64_t mapped = xml_test_frame(s, "[36, 300, 300, 400]");
    const std::uint64_t image = xml_test_frame(s, "[36, 500, 300, 600]", "graphic");
    const std::uint64_t shape = xml_test_frame(s, "[36, 700, 300, 750]", "unassigned");
    ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Heading"})")));
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Heading", "tag": "Head"})")));
    xml_test_setup(s, [&](Document& doc) {
        doc.xml.make_mut().root = "Book";
        // Three things are tested in one text: the ampersand and angle brackets need escaping, the
        // line feed must stay a line feed, and the character written as three bytes between the
        // brackets must be left out of the export.
        ASSERT_TRUE(doc.set_story_text(xml_test_story(s, story), "A & B\nsee this <\xEE\x80\x81>"));
        auto& first = doc.stories.find_mut(xml_test_story(s, story))->make_mut();
        // "A & B" and its line feed take positions 0 to 5 and "see " takes 6 to 9, so 10 to 14 is
        // the word "this".
        first.format_chars(10, 14, [](velmora_doc::story::CharFormat& f) { f.over.xml_tag = "em"; });
        ASSERT_TRUE(doc.set_story_text(xml_test_story(s, mapped), "Intro\nText"));
        // Just the first paragraph gets the mapped style. "Intro" is therefore wrapped in <Head>,
        // while "Text" stays bare in the same frame.
        doc.stories.find_mut(xml_test_story(s, mapped))->make_mut().format_paras(
            0, 0, [](velmora_doc::story::ParaFormat& f) { f.style = "Heading"; });
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = "a.png";
        asset.mime = "image/png";
        // The link holds a space, an ampersand, a letter outside ASCII and a hash sign. Each has
        // to be percent-encoded in the href; a bare # would cut the file name short, since a URL
        // takes what follows it as a fragment.
        asset.link = "/tmp/a & b/\xC3\xBC#1.png";
        ASSERT_TRUE(velmora_doc::assets::insert_asset(doc.assets, asset));
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset.id;
        doc.item_mut(image)->content = graphic;
    });
    xml_test_tag(s, story, "Story");
    xml_test_tag(s, mapped, "Section");
    xml_test_tag(s, image, "Image");
    xml_test_tag(s, shape, "Rule");
    // The two text frames are laid out differently. Story has no mapped paragraph, so its text
    // follows the opening tag directly and no white space is added to it. Section has one, so its
    // paragraphs stand on indented lines of their own. The frame without content becomes an empty
    // element.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Book>\n"
        "  <Story>A &amp; B\nsee <em>this</em> &lt;&gt;</Story>\n"
        "  <Section>\n"
        "    <Head>Intro</Head>\n"
        "    Text\n"
        "  </Section>\n"
        "  <Image href=\"file:///tmp/a%20%26%20b/%C3%BC%231.png\"/>\n"
        "  <Rule/>\n"
        "</Book>\n";
    EXPECT_EQ(xml_test_export(s), expected);

    // The process id in the name keeps test runs at the same time from writing to one file.
    const auto path = std::filesystem::temp_directory_path() / fmt::format("xml_export_{}.xml", ::getpid());
    auto written = s.execute("file.exportXml", json(fmt::format(R"({{"path": "{}"}})", path.string())));
    ASSERT_TRUE(written) << error_text(written);
    // When a path is given the reply reports the size in bytes, not characters, and the file must
    // hold the same text that the reply carried before.
    EXPECT_EQ(*written->find("bytes"), Value(static_cast<std::uint64_t>(expected.size())));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    // The check by xmllint is an extra: where the tool isn't installed it is passed over and the
    // exact comparison above has to do.
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(fmt::format("xmllint --noout '{}'", path.string()).c_str()), 0);
    }
    std::filesystem::remove(path);
}

TEST(XmlExport, InlineTagsFollowRunsWithinEachParagraph) {
    Session s = xml_test_session();
    const std::uint64_t frame = xml_test_frame(s, "[36, 36, 300, 200]");
    xml_test_setup(s, [&](Document& doc) {
        ASSERT_TRUE(doc.set_story_text(xml_test_story(s, frame), "ab\ncd"));
        auto& story = doc.stories.find_mut(xml_test_story(s, frame))->make_mut();
        // The tagged range covers "b", the line feed, "c" and "d". The element must be closed at
        // the end of the first paragraph and opened again in the second, so the line feed ends up
        // outside it.
        story.format_chars(1, 5, [](velmora_doc::story::CharFormat& f) { f.over.xml_tag = "em"; });
        // A different size on "d" splits the text into another run with the same tag. The export
        // must join them as <em>cd</em> and not write two elements.
        story.format_chars(4, 5, [](velmora_doc::story::CharFormat& f) { f.over.size = 20.0; });
    });
    xml_test_tag(s, frame, "Story");
    EXPECT_NE(xml_test_export(s).find("  <Story>a<em>b</em>\n<em>cd</em></Story>\n"), std::string::npos)
        << xml_test_export(s);
}

// --- import ----------------------------------------------------------------------------------

TEST(XmlImport, FillsTaggedFramesInReadingOrder) {
    Session s = xml_test_session();
    const std::uint64_t first = xml_test_frame(s, "[36, 36, 300, 200]");
    const std::uint64_t second = xml_test_frame(s, "[36, 300, 300, 400]");
    const std::uint64_t other = xml_test_frame(s, "[36, 500, 300, 600]");
    for (std::uint64_t id : {first, second}) xml_test_tag(s, id, "Story");
    xml_test_tag(s, other, "Body");
    ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Heading"})")));
    ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Quote"})")));
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Heading", "tag": "Head"})")));
    ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Quote", "tag": "q"})")));

    // Two Story elements fill the two Story frames in order and Body fills the third frame, which
    // makes three placed. The third Story finds no frame left and x:story matches no tag, which
    // makes two unmatched.
    auto r = s.execute("file.importXml",
                       json(R"({"text": "<Root><Story> line 1 \n line 2 </Story><x:story>z</x:story><Story>)"
                            R"(<Head>T\nU</Head><q>x</q><p>Hello <b>bold</b> world</p></Story><Story>Three</Story>)"
                            R"(<Body>&amp;&#65;&#x42;&nbsp;&lt;<![CDATA[<c>]]></Body></Root>"})"));
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, json(R"({"placed": 3, "unmatched": 2})"));
    // Spaces at the ends of each line are trimmed, while the line feed still separates two
    // paragraphs.
    EXPECT_EQ(xml_test_text(s, first), "line 1\nline 2");
    // The children become paragraphs of their own. Text inside the nested <b> is dropped and the
    // spaces on either side of it stay, which explains the double space.
    EXPECT_EQ(xml_test_text(s, second), "T\nU\nx\nHello  world");
    // A child with a line feed gives paragraphs in its style; later children keep theirs.
    EXPECT_EQ(xml_test_styles(s, second),
              (std::vector<std::string>{"Heading", "Heading", "Quote", "[Basic Paragraph]"}));
    // The named, decimal and hexadecimal references are resolved and the CDATA is taken as it is
    // written. The &nbsp; isn't one of XML's predefined entities; it leaves nothing behind and
    // doesn't make the import fail.
    EXPECT_EQ(xml_test_text(s, other), "&AB<<c>");

    // The whole import is one undo step.
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(xml_test_text(s, first), "");
}

TEST(XmlImport, MalformedTextChangesNothing) {
    Session s = xml_test_session();
    const std::uint64_t frame = xml_test_frame(s, "[36, 36, 300, 200]");
    xml_test_tag(s, frame, "Story");
    // The pointer itself is kept, so the check below shows that the failed import never replaced
    // the document, not merely that it left an equal one.
    const auto before = s.active_doc()->doc;
    // In turn: a closing tag that doesn't match, a bare ampersand, a reference to character 0,
    // which XML forbids, and a closing tag with nothing open.
    for (const char* text : {R"(<Root><Story>a</Wrong></Root>)", R"(<Root><Story>a & b</Story></Root>)",
                             R"(<Root><Story>&#0;</Story></Root>)", R"(</Root>)"}) {
        auto r = s.execute("file.importXml", Value(base::json::Object{{"text", Value(text)}}));
        EXPECT_TRUE(error_text(r).starts_with("invalid parameters for `file.importXml`: not well-formed XML: "))
            << text << ": " << error_text(r);
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before)) << text;
    }
    EXPECT_EQ(error_text(s.execute("file.importXml", json("{}"))),
              "invalid parameters for `file.importXml`: `path` or `text` required");
    // The byte FF can't occur in UTF-8. The decoding error is reported in the same form as other
    // malformed input.
    auto bad_bytes = s.execute("file.importXml", Value(base::json::Object{{"text", Value("<R><S>\xFF</S></R>")}}));
    EXPECT_TRUE(error_text(bad_bytes).find("not well-formed XML: cannot decode input using UTF-8: ") != std::string::npos)
        << error_text(bad_bytes);
}

// --- DTDs ------------------------------------------------------------------------------------

TEST(XmlDtd, LoadingMakesTagsAndTheRoot) {
    Session s = xml_test_session();
    EXPECT_EQ(error_text(s.execute("xml.validate", json("{}"))),
              "command `xml.validate` is not available right now: load a DTD first");
    // The first declared element becomes the root, and each of the three names gets a tag, the
    // root's included. The colours follow the palette in that order, so title has the third.
    auto loaded = s.execute("xml.loadDtd", json(R"({"text": "<!ELEMENT book (chapter+)><!ELEMENT chapter (title)>)"
                                                R"(<!ELEMENT title (#PCDATA)>"})"));
    ASSERT_TRUE(loaded) << error_text(loaded);
    EXPECT_EQ(*loaded, json(R"({"elements": 3})"));
    const auto& settings = *s.active_doc()->doc->xml;
    EXPECT_EQ(settings.root, "book");
    ASSERT_EQ(settings.tags.size(), 3u);
    EXPECT_EQ(settings.tags[2].name, "title");
    EXPECT_EQ(settings.tags[2].color, (velmora_doc::Rgb{70, 170, 90}));

    auto problems = s.execute("xml.validate", json("{}"));
    ASSERT_TRUE(problems) << error_text(problems);
    EXPECT_EQ(*problems, json(R"({"valid": false, "problems": [{"path": "book", )"
                              R"j("message": "`book` contains nothing; the DTD asks for (chapter+)"}]})j"));
    // A program asked to end stops validating.
    base::cancel::ENDING = true;
    const auto stopped = s.execute("xml.validate", json("{}"));
    base::cancel::ENDING = false;
    EXPECT_NE(error_text(stopped).find(base::cancel::kStoppedText), std::string::npos) << error_text(stopped);
    // With a chapter present the book's own rule is met and the problem moves one level down: the
    // chapter has no title. The path counts elements of the same name from 1.
    const std::uint64_t chapter = xml_test_frame(s, "[36, 36, 300, 200]", "unassigned");
    xml_test_tag(s, chapter, "chapter");
    problems = s.execute("xml.validate", json("{}"));
    ASSERT_TRUE(problems);
    EXPECT_EQ(*problems->find("problems"),
              json(R"j([{"path": "book/chapter[1]", "message": "`chapter` contains nothing; the DTD asks for (title)"}])j"));

    // A second DTD keeps the root and adds only new tags; "x:book" gets no tag.
    auto second = s.execute("xml.loadDtd", json(R"({"text": "<!ELEMENT x:book ANY><!ELEMENT para ANY><!ELEMENT para EMPTY>"})"));
    ASSERT_TRUE(second) << error_text(second);
    // The count is of declarations, so the repeated para counts twice and gives 3, although only
    // one tag is new and the list grows from 3 to 4. The stored DTD is now the second text, not
    // the two joined.
    EXPECT_EQ(*second, json(R"({"elements": 3})"));
    EXPECT_EQ(s.active_doc()->doc->xml->root, "book");
    EXPECT_EQ(s.active_doc()->doc->xml->tags.size(), 4u);
    EXPECT_TRUE(s.active_doc()->doc->xml->dtd.starts_with("<!ELEMENT x:book"));

    // A DTD that can't be parsed leaves the document pointer as it was, so the DTD loaded before
    // stays in force.
    const auto before = s.active_doc()->doc;
    EXPECT_EQ(error_text(s.execute("xml.loadDtd", json(R"({"text": "<!ELEMENT a (b, c | d)>"})"))),
              "invalid parameters for `xml.loadDtd`: <!ELEMENT a>: mixed `,` and `|` in one group");
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));

    // Deleting the DTD turns validation off again but keeps the root name it brought along.
    // Deleting once more is refused because nothing is loaded.
    ASSERT_TRUE(s.execute("xml.deleteDtd", json("{}")));
    EXPECT_EQ(error_text(s.execute("xml.validate", json("{}"))), "command `xml.validate` is not available right now: load a DTD first");
    EXPECT_EQ(error_text(s.execute("xml.deleteDtd", json("{}"))), "command `xml.deleteDtd` is not available right now: no DTD loaded");
    EXPECT_EQ(s.active_doc()->doc->xml->root, "book");
}

TEST(XmlDtd, FirstDeclaredPrefixedNameBecomesTheRoot) {
    Session s = xml_test_session();
    auto loaded = s.execute("xml.loadDtd", json(R"({"text": "<!ELEMENT x:book ANY><!ELEMENT image EMPTY>)"
                                                R"(<!ATTLIST image src CDATA #REQUIRED>"})"));
    ASSERT_TRUE(loaded) << error_text(loaded);
    // A prefixed name may serve as the root even though it can't be a tag, so the list holds image
    // alone.
    EXPECT_EQ(s.active_doc()->doc->xml->root, "x:book");
    ASSERT_EQ(s.active_doc()->doc->xml->tags.size(), 1u);
    // A frame without content exports no attributes, so the required src is missing.
    xml_test_tag(s, xml_test_frame(s, "[36, 36, 300, 200]", "unassigned"), "image");
    auto problems = s.execute("xml.validate", json("{}"));
    ASSERT_TRUE(problems);
    EXPECT_EQ(*problems->find("problems"),
              json(R"([{"path": "x:book/image[1]", "message": "`image` is missing the required attribute `src`"}])"));
}

// Our validator and xmllint agree on what export writes, as it is written.
TEST(XmlDtd, ValidationAgreesWithXmllint) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    // Each case pairs a DTD with the frames to export. Several come in twos that differ in a
    // single point, such as the order of a and b or of title and body, so that both verdicts are
    // tried on nearly the same input.
    struct Case {
        const char* dtd;
        std::vector<std::pair<const char*, const char*>> frames;  // (tag, text; null: no text frame)
        bool mapped;                                               // "Heading" paragraphs export as <title>
    };
    const char* const graphic = "<!ATTLIST fig href CDATA #REQUIRED><!ELEMENT fig EMPTY>";
    const std::string sec = std::string("<!ELEMENT sec (title, (para | note)*)><!ELEMENT title (#PCDATA)>"
                                        "<!ELEMENT para (#PCDATA | em)*><!ELEMENT note (#PCDATA)><!ELEMENT em (#PCDATA)>");
    const std::string book = "<!ELEMENT Root (sec | fig)*>" + sec + graphic;
    const Case cases[] = {
        {"<!ELEMENT Root ANY>", {{"anything", "x"}}, false},
        {"<!ELEMENT Root EMPTY>", {}, false},
        {"<!ELEMENT Root EMPTY><!ELEMENT anything ANY>", {{"anything", "x"}}, false},
        {"<!ELEMENT Root (chapter+)><!ELEMENT chapter (#PCDATA)>", {}, false},
        {"<!ELEMENT Root (chapter+)><!ELEMENT chapter (#PCDATA)>", {{"chapter", "One"}, {"chapter", "Two"}}, false},
        {"<!ELEMENT Root (chapter+)><!ELEMENT chapter EMPTY>", {{"chapter", "One"}}, false},
        {"<!ELEMENT Root (a, b?)><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA)>", {{"b", "x"}, {"a", "y"}}, false},
        {"<!ELEMENT Root (a, b?)><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA)>", {{"a", "y"}, {"b", "x"}}, false},
        {book.c_str(), {{"fig", nullptr}}, false},
        {"<!ELEMENT Root (fig)><!ELEMENT fig EMPTY><!ATTLIST fig src CDATA #REQUIRED>", {{"fig", nullptr}}, false},
        {book.c_str(), {{"sec", "Title\nBody"}}, true},
        {book.c_str(), {{"sec", "Body\nTitle"}}, true},
    };
    int index = 0;
    int valid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        Session s = xml_test_session();
        ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Heading"})")));
        ASSERT_TRUE(s.execute("style.paragraph.create", json(R"({"name": "Para"})")));
        if (c.mapped) {
            ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Heading", "tag": "title"})")));
            ASSERT_TRUE(s.execute("xml.mapStyle", json(R"({"style": "Para", "tag": "para"})")));
        }
        double top = 36;
        for (const auto& [tag, text] : c.frames) {
            const std::uint64_t id = xml_test_frame(s, fmt::format("[36, {}, 300, {}]", top, top + 40),
                                                    text ? "text" : "graphic");
            // Each frame is 40 high and starts 60 below the one before, so the reading order, and
            // with it the order of the exported elements, is that of the table.
            top += 60;
            xml_test_tag(s, id, tag);
            if (!text) {
                // The content is replaced by a graphic that names no asset, so the case depends on
                // how such a frame is exported and not on any image data.
                xml_test_setup(s, [&](Document& doc) { doc.item_mut(id)->content = velmora_doc::item::Graphic{}; });
                continue;
            }
            xml_test_setup(s, [&](Document& doc) {
                const auto story_id = xml_test_story(s, id);
                ASSERT_TRUE(doc.set_story_text(story_id, text));
                auto& story = doc.stories.find_mut(story_id)->make_mut();
                const bool title_first = std::string_view(text).starts_with("Title");
                // The first paragraph is styled from position 0 and the last from the end of the
                // text. When there is one paragraph both calls hit it and the second wins; that
                // has no effect on the export, as such cases map no styles.
                story.format_paras(0, 0, [&](auto& f) { f.style = title_first ? "Heading" : "Para"; });
                story.format_paras(story.text.size(), story.text.size(),
                                   [&](auto& f) { f.style = title_first ? "Para" : "Heading"; });
            });
        }
        ASSERT_TRUE(s.execute("xml.loadDtd", Value(base::json::Object{{"text", Value(c.dtd)}})));
        auto ours = s.execute("xml.validate", json("{}"));
        ASSERT_TRUE(ours) << error_text(ours);
        // Validation and export read the same unchanged document, so both tools judge the same
        // content.
        const std::string exported = xml_test_export(s);
        const auto dir = std::filesystem::temp_directory_path();
        const auto xml_path = dir / fmt::format("xmllint_{}_{}.xml", ::getpid(), index);
        const auto dtd_path = dir / fmt::format("xmllint_{}_{}.dtd", ::getpid(), index);
        // The temporary streams close at the end of their statements, so both files are fully
        // written before xmllint reads them.
        std::ofstream(xml_path, std::ios::binary) << exported;
        std::ofstream(dtd_path, std::ios::binary) << c.dtd;
        const int status = std::system(
            fmt::format("xmllint --noout --dtdvalid '{}' '{}' 2>/dev/null", dtd_path.string(), xml_path.string()).c_str());
        valid += ours->find("valid")->as_bool() ? 1 : 0;
        // An exit status of 0 from xmllint means valid. On disagreement the message shows the
        // exported XML and our list of problems.
        EXPECT_EQ(ours->find("valid")->as_bool(), status == 0) << exported << "\n" << base::json::to_compact(*ours).value_or("");
        std::filesystem::remove(xml_path);
        std::filesystem::remove(dtd_path);
    }
    // Agreement alone would also hold if both tools turned down everything. The fixed count of
    // valid cases rules that out, and it has to be updated when a case is added that validates.
    EXPECT_EQ(valid, 5);  // the table holds valid and invalid pairs
}

}  // namespace
}  // namespace engine_cmd_test
