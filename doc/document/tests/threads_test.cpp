// Text frames, story text and threads.
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/document/tests/helpers.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc {
namespace {

// The marks are char32_t constants, while a story's text is taken as UTF-8 bytes, so each mark is
// encoded before it joins a test string.
std::string mark(char32_t c) {
    std::string out;
    base::utf8::append(out, c);
    return out;
}

// Each test builds its own Frames, so counters and ids start afresh and no test depends on
// another.
struct Frames {
    Document doc = testing::letter(3);
    // Adds a text frame on a spread; returns its id.
    ids::ItemId add(std::string_view text = "", edit::SpreadRef on = edit::SpreadRef::doc(0)) {
        // A failed insertion is reported and gives id 0 instead of stopping, because a helper that
        // returns a value cannot use the ASSERT macros.
        auto made = doc.add_text_frame(on, {0, 0, 50, 50}, 1, text, {});
        EXPECT_TRUE(made.has_value());
        return made ? made->first : 0;
    }
    // The binding is read from the frame at the time of the call. Threading can change it, so
    // tests call this again after a join. The item must exist and be a text frame: std::get throws
    // on other content.
    ids::StoryId story_of(ids::ItemId frame) const {
        return std::get<item::TextFrame>(doc.item(frame)->content).story;
    }
    // The frame has no story yet, unlike one made by add(""), which holds a story with empty text.
    // Threading treats the two differently.
    ids::ItemId add_empty_frame() {
        const ids::ItemId id = doc.take_id();
        EXPECT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), testing::rect_item(id, {0, 0, 9, 9}), {}));
        return id;
    }
};

TEST(TextFrames, IdsComeFromTheCounterAndTheStoryTakesTheBinding) {
    Document doc = testing::letter(1);
    // The counter holds the last id given out, so 9 yields 10 for the frame and 11 for its story,
    // and stays at 11.
    doc.next_id = 9;
    // This must come before the frame is made, since the new story takes its direction from the
    // setting at that moment.
    doc.settings.make_mut().right_to_left_binding = true;
    const auto made = doc.add_text_frame(edit::SpreadRef::doc(0), {10, 20, 110, 220}, 1, "Hi\nthere", {});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*made, (std::pair<ids::ItemId, ids::StoryId>{10, 11}));
    EXPECT_EQ(doc.next_id, 11u);
    const story::Story& s = *doc.story(11);
    EXPECT_EQ(s.direction, attrs::TextDirection::RightToLeft);
    EXPECT_EQ(s.paras.size(), 2u);
    // The binding has two ends: the story lists its frame here, and the frame's content names the
    // story.
    EXPECT_EQ(s.frames, (std::vector<ids::ItemId>{10}));
    const item::Item& frame = *doc.item(10);
    EXPECT_EQ(frame.bounds(), (velmora_geom::Rect{10, 20, 110, 220}));
    EXPECT_EQ(frame.object_style, "[Basic Text Frame]");
    EXPECT_EQ(frame.stroke->swatch, "[None]");
    EXPECT_EQ(doc.spreads[0]->items.back()->id, 10u);
    EXPECT_TRUE(doc.check().has_value());

    EXPECT_EQ(doc.add_text_frame(edit::SpreadRef::doc(4), {}, 1, "", {}).error().text(), "no spread Doc(4)");
}

TEST(TextFrames, ANewStoryNeverReplacesOneInUse) {
    Document doc = testing::letter(1);
    const auto [frame, story] = doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 9, 9}, 1, "keep", {}).value();
    // With the counter at frame - 1 the next call works out the same two ids again, and the story
    // id is found in use before anything is stored.
    doc.next_id = frame - 1;  // a counter behind the story's id, as a careless file could hold
    EXPECT_EQ(doc.add_text_frame(edit::SpreadRef::doc(0), {0, 0, 9, 9}, 1, "", {}).error().text(),
              "story s" + std::to_string(story) + " already exists");
    EXPECT_EQ(doc.story(story)->text.str(), "keep");
}

TEST(StoryText, ReplacedTextTakesTheFirstFormatsAndDropsOldRecords) {
    Frames f;
    const ids::ItemId frame = f.add("x");
    const ids::StoryId id = f.story_of(frame);
    story::Story& s = *f.doc.story_mut(id);
    story::ParaFormat body;
    body.style = "Body";
    // The first paragraph gets a style that can be recognised later, to show that it is passed on
    // to every new paragraph.
    s.paras.update(0, [&](auto& p) { p = base::Shared<story::ParaFormat>(body); });
    // A note, an object and a table give the story three kinds of record, each with a mark in the
    // old text, which the replacement has to drop.
    ASSERT_TRUE(s.insert_note(1, "note", {}).has_value());
    s.insert_object(0, anchored::AnchoredObject::make_default());
    s.insert_table(s.text.size(), table::Table::create(1, 1, 1, 0, 0, 100).value());
    ASSERT_TRUE(f.doc.check().has_value()) << f.doc.check().error().text();
    // The revision is read after the insertions, so the later comparison counts only the step made
    // by set_story_text.
    const std::uint64_t rev = f.doc.story(id)->rev;

    // Two line feeds give three paragraphs, the last one empty. The carriage return stays in the
    // text as an ordinary byte, so the single run is 5 long: a, LF, b, CR, LF.
    ASSERT_TRUE(f.doc.set_story_text(id, "a\nb\r\n").has_value());
    const story::Story& after = *f.doc.story(id);
    EXPECT_EQ(after.paras.size(), 3u);
    EXPECT_EQ(after.paras[2]->style, "Body");
    ASSERT_EQ(after.chars.size(), 1u);
    EXPECT_EQ(after.chars[0]->len, 5u);
    EXPECT_TRUE(after.tables.empty() && after.notes.empty() && after.objects.empty());
    EXPECT_EQ(after.rev, rev + 1);
    EXPECT_EQ(after.frames, (std::vector<ids::ItemId>{frame}));
    EXPECT_EQ(f.doc.set_story_text(999, "").error().text(), "no such story s999");
}

TEST(StoryText, EveryMarkOfTheNewTextGetsItsRecord) {
    Frames f;
    const ids::StoryId id = f.story_of(f.add("old"));
    std::string text = "A";
    // The endnote mark stands in the list twice, so the test tells a count of marks from a mere
    // check that one is present. The table mark is there to show that it brings no table into
    // being.
    for (char32_t m : {story::marks::kTable, story::marks::kFootnote, story::marks::kAnchor, story::marks::kCrossRef,
                       story::marks::kIndexMark, story::marks::kObject, story::marks::kEndnote,
                       story::marks::kEditorialNote, story::marks::kEndnote}) {
        text += mark(m);
    }
    ASSERT_TRUE(f.doc.set_story_text(id, text).has_value());
    const story::Story& s = *f.doc.story(id);
    EXPECT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.endnotes.size(), 2u);
    EXPECT_EQ(s.anchors.size(), 1u);
    EXPECT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.editorial.size(), 1u);
    // The text asked for a table mark but no table record results, and the document check below
    // still has to pass.
    EXPECT_TRUE(s.tables.empty());
    EXPECT_TRUE(f.doc.check().has_value()) << f.doc.check().error().text();
    // And back to plain text: no record stays without its mark.
    ASSERT_TRUE(f.doc.set_story_text(id, "plain").has_value());
    // The endnote list is cut to the number of marks rather than cleared first, so this covers the
    // shrinking from two records to none.
    EXPECT_TRUE(f.doc.story(id)->endnotes.empty());
    EXPECT_TRUE(f.doc.story(id)->editorial.empty());
    EXPECT_TRUE(f.doc.check().has_value());
}

TEST(Threads, CheckRefusesWhatCannotFollow) {
    Frames f;
    const ids::ItemId a = f.add("text a");
    const ids::ItemId b = f.add("text b");
    const ids::ItemId c = f.add();
    const ids::ItemId on_parent = f.add("", edit::SpreadRef::parent(0));
    // The second parent spread must exist before a frame can be put at parent index 1, so both
    // steps run in one lambda.
    const ids::ItemId other_parent_frame = [&] {
        f.doc.add_parent("B", "Other", 1, 12, {});
        return f.add("", edit::SpreadRef::parent(1));
    }();
    const ids::ItemId line = f.doc.take_id();
    ASSERT_TRUE(f.doc.insert_item(edit::SpreadRef::doc(0),
                                  item::Item::make(line, 1, item::Shape::GraphicLine,
                                                   velmora_geom::shapes::line({0, 0}, {9, 9}))
                                      .value(),
                                  {}));
    const ids::ItemId locked = f.add();
    // The lock is on the item itself while its layer stays open. The layer's lock is tried
    // separately at the end of the test.
    f.doc.item_mut(locked)->locked = true;
    // Two cases below rest on this join: b and c share a story, and c has a frame before it.
    ASSERT_TRUE(f.doc.thread(b, c).has_value());  // c now follows b

    const std::string sa = std::to_string(a);
    // Each row pairs the two frames with the first rule they break. The rules run in a fixed
    // order, so a row has to pass all earlier ones to reach its own message; the pair a and c
    // fails only at the last one.
    const std::pair<std::pair<ids::ItemId, ids::ItemId>, std::string> cases[] = {
        {{a, a}, "cannot thread a frame to itself"},
        {{999, a}, "no such item i999"},
        {{line, a}, "i" + std::to_string(line) + " is not a text frame or an empty frame"},
        {{a, locked}, "i" + std::to_string(locked) + " is locked or on a locked layer"},
        {{a, on_parent}, "frames on a parent spread thread only to frames on the same parent"},
        {{on_parent, other_parent_frame}, "frames on a parent spread thread only to frames on the same parent"},
        {{b, c}, "the frames are already in the same thread"},
        {{a, c}, "text already flows into i" + std::to_string(c) + " from another frame: break that thread first"},
    };
    for (const auto& [frames, error] : cases) {
        auto checked = f.doc.check_thread(frames.first, frames.second);
        ASSERT_FALSE(checked.has_value()) << error;
        EXPECT_EQ(checked.error().text(), error);
    }
    // Here b already leads to c, which is no obstacle: only a frame flowing into b would be.
    EXPECT_TRUE(f.doc.check_thread(a, b).has_value());
    // Both frames are now locked through their layer. The first argument is examined first, so the
    // error names a.
    f.doc.layers.make_mut()[0].locked = true;
    EXPECT_EQ(f.doc.check_thread(a, b).error().text(), "i" + sa + " is locked or on a locked layer");
}

// Joining renumbers the second story's notes and tables after the first's:
// a link in one of them still covers its words.
TEST(Threads, MergingKeepsLinksInTheSecondStorysNotesAndCells) {
    Frames f;
    const ids::ItemId a = f.add("First");
    const ids::ItemId b = f.add("Second");
    const ids::StoryId sa = f.story_of(a);
    const ids::StoryId sb = f.story_of(b);
    // Both stories get a note and a table, so the second story's records meet others of their kind
    // when the texts are joined.
    for (const ids::StoryId id : {sa, sb}) {
        story::Story& st = *f.doc.story_mut(id);
        ASSERT_TRUE(st.insert_note(2, id == sa ? "first note" : "second note", story::ParaFormat{}).has_value());
        auto table = table::Table::create(1, 1, 2, 0, 0, 100.0);
        ASSERT_TRUE(table.has_value());
        // Cell 1 is the second column of the only row, the one that CellStep names below with row
        // 0 and column 1. Its text is a story with id 0, held by the cell and not listed in the
        // document.
        table->cells[1].text = *story::Story::with_text(0, id == sa ? "first cell" : "second cell", story::ParaFormat{});
        st.insert_table(st.text.size(), std::move(*table));
    }
    const story::Story& second = *f.doc.story(sb);
    // The key is copied out now because the join removes the second story, and the reference to it
    // must not be used after that.
    const std::uint64_t table = second.tables.begin()->key;
    auto& links = f.doc.hyperlinks.make_mut();
    // The range counts inside the note's own text: in "second note" the bytes 7 up to 11 are
    // "note". The same numbers pick "cell" out of "second cell".
    links.push_back(Hyperlink{.id = f.doc.take_id(), .name = "note",
                              .source = hyperlink::TextSource{sb, 7, 11, {hyperlink::NoteStep{second.notes[0]->id}}},
                              .dest = hyperlink::Url{"u"}});
    links.push_back(Hyperlink{.id = f.doc.take_id(), .name = "cell",
                              .source = hyperlink::TextSource{sb, 7, 11, {hyperlink::CellStep{table, 0, 1}}},
                              .dest = hyperlink::Url{"u"}});
    ASSERT_TRUE(f.doc.thread(a, b).has_value());
    for (const Hyperlink& h : *f.doc.hyperlinks) {
        const auto& src = std::get<hyperlink::TextSource>(h.source);
        EXPECT_EQ(src.story, sa);
        // Following the path gives the nested text that the link lies in, and null when a step
        // names nothing that exists.
        const story::Story* in = source_story(f.doc, src);
        ASSERT_NE(in, nullptr) << h.name;
        EXPECT_EQ(in->text.str(), h.name == "note" ? "second note" : "second cell");
        // The range is still 7 to 11: the offset of the joined text applies to links in the main
        // text, not to those inside a note or cell.
        EXPECT_EQ(in->text.str().substr(src.start, src.end - src.start), h.name == "note" ? "note" : "cell");
    }
}

TEST(Threads, GeneratedAndLinkedStoriesAreGuarded) {
    Frames f;
    const ids::ItemId a = f.add("body");
    const ids::ItemId toc = f.add("");
    const ids::ItemId fresh = f.add("");
    // Naming the story in the document's toc is what makes it count as generated.
    f.doc.toc = Toc{.story = f.story_of(toc), .title = "Contents"};
    EXPECT_EQ(f.doc.check_thread(toc, a).error().text(), "cannot merge body text into a generated story");
    EXPECT_EQ(f.doc.check_thread(a, toc).error().text(), "a generated story can only take a new empty first frame");
    // The frame fresh is alone in a story without text, so it can go in front and the generated
    // story is the one that survives.
    EXPECT_TRUE(f.doc.check_thread(fresh, toc).has_value());

    const ids::ItemId linked = f.add("copy");
    // A link holds the id of the story that is followed and a revision number.
    f.doc.story_mut(f.story_of(linked))->link = std::pair{f.story_of(a), std::uint64_t{0}};
    EXPECT_EQ(f.doc.check_thread(a, linked).error().text(), "unlink the linked story before merging its text");
    // Joining directly is refused as well, since thread() applies the link rules itself.
    EXPECT_EQ(f.doc.thread(a, linked).error().text(), "unlink the linked story before merging its text");
    // With the last argument true the first frame's story is the one to be dropped, so now the
    // link on that side is the obstacle.
    EXPECT_EQ(f.doc.check_thread_links(linked, a, true).error().text(),
              "unlink the linked story before merging its text");
}

TEST(Threads, MergingMovesTheSecondStoryAndItsReferences) {
    Frames f;
    const ids::ItemId a = f.add("Hello");
    const ids::ItemId b = f.add("World");
    const ids::StoryId sa = f.story_of(a);
    const ids::StoryId sb = f.story_of(b);
    // The link covers all of "World", 0 to 5. After "Hello" and one line feed the word begins at
    // 6, so the range becomes 6 to 11.
    f.doc.hyperlinks.make_mut().push_back(
        Hyperlink{.id = f.doc.take_id(), .name = "h", .source = hyperlink::TextSource{sb, 0, 5}, .dest = hyperlink::Url{"u"}});
    f.doc.settings.make_mut().primary_story = sb;
    ASSERT_TRUE(f.doc.thread(a, b).has_value());
    EXPECT_FALSE(f.doc.stories.contains(sb));
    const story::Story& s = *f.doc.story(sa);
    EXPECT_EQ(s.text.str(), "Hello\nWorld");
    EXPECT_EQ(s.frames, (std::vector<ids::ItemId>{a, b}));
    EXPECT_EQ(f.story_of(b), sa);
    EXPECT_EQ(std::get<hyperlink::TextSource>(f.doc.hyperlinks->front().source),
              (hyperlink::TextSource{sa, 6, 11}));
    EXPECT_EQ(f.doc.settings->primary_story, sa);
    EXPECT_EQ(f.doc.next_frame(a), b);
    EXPECT_EQ(f.doc.prev_frame(b), a);
    EXPECT_FALSE(f.doc.next_frame(b).has_value());
    EXPECT_TRUE(f.doc.check().has_value()) << f.doc.check().error().text();
}

TEST(Threads, EmptyFramesJoinAndHeadsGetStoriesOfTheirOwn) {
    Frames f;
    const ids::ItemId a = f.add_empty_frame();
    const ids::ItemId b = f.add_empty_frame();
    // Only the leading frame needs a story; the second joins it. The counter therefore moves by
    // one, and that id is the story's.
    const std::uint64_t before = f.doc.next_id;
    ASSERT_TRUE(f.doc.thread(a, b).has_value());
    EXPECT_EQ(f.doc.next_id, before + 1);
    EXPECT_EQ(f.story_of(a), before + 1);
    EXPECT_EQ(f.doc.story(before + 1)->frames, (std::vector<ids::ItemId>{a, b}));

    // Threading into the middle of a thread: the frames before it keep a story of their own.
    const ids::ItemId x = f.add("x");
    const ids::ItemId y = f.add_empty_frame();
    ASSERT_TRUE(f.doc.thread(x, y).has_value());
    const ids::ItemId z = f.add("z");
    // The frame y is the second in x's thread. Its story's text goes along with y into z's story,
    // and x is left with a new empty story.
    ASSERT_TRUE(f.doc.thread(z, y).has_value());
    EXPECT_EQ(f.doc.story(f.story_of(z))->frames, (std::vector<ids::ItemId>{z, y}));
    EXPECT_EQ(f.doc.story(f.story_of(x))->frames, (std::vector<ids::ItemId>{x}));
    EXPECT_TRUE(f.doc.check().has_value()) << f.doc.check().error().text();
}

TEST(Threads, KeepingTheStoryOfTheFrameThatLeads) {
    Frames f;
    const ids::ItemId a = f.add("");
    const ids::ItemId b = f.add("Lead");
    const ids::StoryId sa = f.story_of(a);
    const ids::StoryId sb = f.story_of(b);
    // The first frame is alone and without text and the second leads its story, so the second
    // story survives and the first is dropped.
    ASSERT_TRUE(f.doc.thread_keeping_story(a, b).has_value());
    EXPECT_FALSE(f.doc.stories.contains(sa));
    EXPECT_EQ(f.doc.story(sb)->frames, (std::vector<ids::ItemId>{a, b}));
    // No text is joined on this path, so no line feed is added in front.
    EXPECT_EQ(f.doc.story(sb)->text.str(), "Lead");
    EXPECT_EQ(f.story_of(a), sb);

    // This first frame has no story at all, so none is dropped and the frame becomes a text frame
    // of the kept story.
    const ids::ItemId empty = f.add_empty_frame();
    const ids::ItemId c = f.add("C");
    ASSERT_TRUE(f.doc.thread_keeping_story(empty, c).has_value());
    EXPECT_EQ(f.doc.story(f.story_of(c))->frames, (std::vector<ids::ItemId>{empty, c}));
    EXPECT_TRUE(f.doc.check().has_value()) << f.doc.check().error().text();
}

TEST(Threads, BreakingThreads) {
    Frames f;
    const ids::ItemId a = f.add("abc");
    const ids::ItemId b = f.add_empty_frame();
    const ids::ItemId c = f.add_empty_frame();
    ASSERT_TRUE(f.doc.thread(a, b).has_value());
    ASSERT_TRUE(f.doc.thread(b, c).has_value());
    const ids::StoryId s = f.story_of(a);
    const std::uint64_t rev = f.doc.story(s)->rev;
    // Nothing follows the last frame, so no story is made, yet the call succeeds and the revision
    // still rises.
    ASSERT_TRUE(f.doc.unthread_after(c).has_value());
    EXPECT_EQ(f.doc.story(s)->rev, rev + 1);
    EXPECT_EQ(f.doc.story(s)->frames.size(), 3u);

    // Both later frames leave together for one new story, while the text stays with the frame
    // before the break.
    ASSERT_TRUE(f.doc.unthread_after(a).has_value());
    EXPECT_EQ(f.doc.story(s)->frames, (std::vector<ids::ItemId>{a}));
    EXPECT_EQ(f.story_of(b), f.story_of(c));
    EXPECT_NE(f.story_of(b), s);
    EXPECT_TRUE(f.doc.story(f.story_of(b))->text.empty());

    // Taking out the leading frame works too: c keeps the story they shared and b gets a new one.
    ASSERT_TRUE(f.doc.remove_from_thread(b).has_value());
    EXPECT_EQ(f.doc.story(f.story_of(c))->frames, (std::vector<ids::ItemId>{c}));
    EXPECT_EQ(f.doc.story(f.story_of(b))->frames, (std::vector<ids::ItemId>{b}));
    EXPECT_EQ(f.doc.remove_from_thread(b).error().text(),
              "frame i" + std::to_string(b) + " is not threaded to another frame");
    // A frame without a story is reported as no such item. Only the first 13 characters are
    // compared, which leaves out the id.
    EXPECT_EQ(f.doc.unthread_after(f.add_empty_frame()).error().text().substr(0, 13), "no such item ");
    EXPECT_TRUE(f.doc.check().has_value()) << f.doc.check().error().text();
}

}  // namespace
}  // namespace velmora_doc
