// Bringing older documents up to date: vertical stories from their first frame
// in the JSON, and the pinned paragraph defaults of files before version 2.
#include <gtest/gtest.h>

#include <set>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "format/tests/helpers.hpp"
#include "format/upgrade.hpp"

namespace velmora_format {
namespace {

using namespace velmora_doc;

// A story of one paragraph in style `style`.
story::Story upgrade_story(ids::StoryId id, std::string_view style, std::optional<bool> keep_all_lines = {}) {
    story::ParaFormat format;
    format.style = std::string(style);
    // An empty optional leaves the paragraph silent on the attribute, which is not the same as
    // false: pinning fills in only what is empty.
    format.para.keep_all_lines = keep_all_lines;
    return story::Story::with_text(id, "text", format).value();
}

// Without `based_on` the style is the root of its own chain. `keep_all_lines` left out stays
// unset, so the style can be pinned; true or false counts as a choice and is kept.
styles::ParagraphStyle para_style(std::string name, std::optional<std::string> based_on,
                                  std::optional<bool> keep_all_lines = {}) {
    styles::ParagraphStyle style;
    style.name = std::move(name);
    style.based_on = std::move(based_on);
    style.para.keep_all_lines = keep_all_lines;
    return style;
}

// The whole paragraph list is replaced, not extended, so the expected maps need to name just the
// styles of the case.
Document with_styles(std::vector<styles::ParagraphStyle> list) {
    Document doc;
    doc.styles_mut().paragraph = base::SharedList<styles::ParagraphStyle>(std::move(list));
    return doc;
}

// Unset styles stay in the map with an empty value, so comparing maps tells "left unset" from "set
// to false" and also notices a style that went missing.
std::map<std::string, std::optional<bool>> keep_all_lines_by_style(const Document& doc) {
    std::map<std::string, std::optional<bool>> out;
    for (const auto& style : doc.styles->paragraph) out[style.name] = style.para.keep_all_lines;
    return out;
}

// A style is pinned when it is the front of a chain in which no link sets the attribute. The
// styles below it inherit the value, so they must stay unset. In the second case Caption's chain
// is settled by Body's false, yet Base's own chain is Base alone and unset, so Base becomes true.
TEST(FormatUpgrade, PinsTheRootsOfChainsThatLeaveTheAttributeUnset) {
    using Map = std::map<std::string, std::optional<bool>>;
    const struct {
        const char* what;
        std::vector<styles::ParagraphStyle> styles;
        // The state of "keepAllLines" after the upgrade, for every style of the case.
        Map expected;
        // Kept apart from `expected` because each attribute is judged by itself: a Base that sets
        // "keepAllLines" to false is left alone there, but still roots a chain without
        // "dropCapAlignLeft".
        std::set<std::string> roots;  // where "dropCapAlignLeft", which no style sets, is pinned
    } cases[] = {
        {"a chain setting nothing: only its root",
         {para_style("Base", {}), para_style("Body", "Base"), para_style("Caption", "Body")},
         {{"Base", true}, {"Body", {}}, {"Caption", {}}},
         {"Base"}},
        {"a link setting false keeps it, the root is pinned for its own chain",
         {para_style("Base", {}), para_style("Body", "Base", false), para_style("Caption", "Body")},
         {{"Base", true}, {"Body", false}, {"Caption", {}}},
         {"Base"}},
        {"a root setting the attribute already",
         {para_style("Base", {}, false), para_style("Body", "Base")},
         {{"Base", false}, {"Body", {}}},
         {"Base"}},
        {"based on a style that does not exist: a root of its own",
         {para_style("Orphan", "Nowhere")},
         {{"Orphan", true}},
         {"Orphan"}},
        {"two styles based on each other: both",
         {para_style("A", "B"), para_style("B", "A")},
         {{"A", true}, {"B", true}},
         {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = with_styles(c.styles);
        // Any version below 2 pins both attributes. The roots are gathered before one is written,
        // so with A and B based on each other, pinning A does not make B look settled.
        upgrade(doc, 1);
        EXPECT_EQ(keep_all_lines_by_style(doc), c.expected);
        for (const auto& style : doc.styles->paragraph) {
            EXPECT_EQ(style.para.drop_cap_align_left,
                      c.roots.contains(style.name) ? std::optional(false) : std::nullopt)
                << style.name;
        }
        // After the first run each chain has a link that sets the attribute, so a second run finds
        // no roots and must change nothing.
        const Document once = doc;
        upgrade(doc, 1);
        EXPECT_TRUE(doc == once);
    }
}

// A paragraph whose style is missing has no chain to inherit from, so the value goes into its own
// overrides. The story built here has such paragraphs at each place the upgrade must reach: body,
// table cell, footnotes of both, endnote, and a footnote inside the endnote.
TEST(FormatUpgrade, PinsParagraphsWhoseStyleDoesNotExist) {
    Document doc = with_styles({para_style("Known", {})});
    story::ParaFormat missing;
    missing.style = "Missing";
    // The three paragraphs start at offsets 0, 4 and 8; the empty ranges 4 to 4 and 8 to 8 below
    // pick the second and the third.
    story::Story story = story::Story::with_text(1, "one\ntwo\nthree", missing).value();
    // The second paragraph sets the attribute itself, the third has a style that exists.
    story.format_paras(4, 4, [](story::ParaFormat& f) { f.para.keep_all_lines = false; });
    story.format_paras(8, 8, [](story::ParaFormat& f) { f.style = "Known"; });
    table::Table table;
    table.id = 1;
    table.rows = {table::Row{}};
    table.columns = {table::Column{}};
    table.cells.resize(1);
    table.cells[0].text = upgrade_story(0, "Missing");
    // A note within a cell is two levels below the story, so a walk that stops at the cell's text
    // would miss it.
    table.cells[0].text.notes.push_back(base::Shared<notes::Footnote>(notes::Footnote{1, upgrade_story(0, "Missing")}));
    story.insert_table(story.text.size(), std::move(table));
    story.notes.push_back(base::Shared<notes::Footnote>(notes::Footnote{1, upgrade_story(0, "Missing")}));
    // Endnotes are walked by a loop of their own in pin_para_default, so the endnote carries a
    // footnote to show that this loop goes down into notes as well.
    story::Story endnote_text = upgrade_story(0, "Missing");
    endnote_text.notes.push_back(base::Shared<notes::Footnote>(notes::Footnote{1, upgrade_story(0, "Missing")}));
    story.endnotes.push_back(base::Shared<notes::Footnote>(notes::Footnote{1, endnote_text}));
    doc.stories.insert_or_assign(1, story);
    // Taken before the upgrade, this copy serves twice: to show that the upgrade does not write
    // through to copies, and as the input for the version 2 check at the end.
    const Document before = doc;

    upgrade(doc, 0);
    const story::Story& after = **doc.stories.find(1);
    // Both attributes must have been pinned, each to its own value: true for `keep_all_lines`,
    // false for `drop_cap_align_left`.
    const auto pinned = [](const story::Story& s, std::size_t para = 0) {
        const auto& p = s.paras[para]->para;
        return p.keep_all_lines == std::optional(true) && p.drop_cap_align_left == std::optional(false);
    };
    EXPECT_TRUE(pinned(after));
    // The paragraph's own false survives, while the other attribute, which it left unset, is still
    // pinned.
    EXPECT_EQ(after.paras[1]->para.keep_all_lines, std::optional(false));
    EXPECT_EQ(after.paras[1]->para.drop_cap_align_left, std::optional(false));
    // "Known" exists and is pinned as a style, so its paragraph gets no override of its own.
    EXPECT_FALSE(after.paras[2]->para.keep_all_lines.has_value());
    const table::Table& cells = **after.tables.find(1);
    EXPECT_TRUE(pinned(cells.cells[0].text));
    EXPECT_TRUE(pinned(cells.cells[0].text.notes[0]->text));
    EXPECT_TRUE(pinned(after.notes[0]->text));
    EXPECT_TRUE(pinned(after.endnotes[0]->text));
    EXPECT_TRUE(pinned(after.endnotes[0]->text.notes[0]->text));
    // The snapshot taken before is untouched.
    EXPECT_FALSE((*before.stories.find(1))->paras[0]->para.keep_all_lines.has_value());

    const Document once = doc;
    upgrade(doc, 1);
    EXPECT_TRUE(doc == once);
    Document current = before;
    // From version 2 on the upgrade returns at once, even though this document still has unset
    // attributes.
    upgrade(current, 2);
    EXPECT_TRUE(current == before);
}

// Whether the story under `key` of the upgraded JSON says "vertical", and what.
std::optional<bool> vertical_after(base::json::Value& value, std::string_view key) {
    // Changes `value` in place, so callers can run the upgrade again on the result. "stories" must
    // be there and contain `key`; an empty result means that the story has no "vertical" member.
    upgrade_json(value);
    const base::json::Value* story = value.find("stories")->find(key);
    const base::json::Value* vertical = story->find("vertical");
    return vertical ? std::optional(vertical->as_bool()) : std::nullopt;
}

// `id` is pasted in as raw JSON, so a caller picks its kind: 5 is a plain integer, "5" in quotes a
// string, 5.0 a fraction.
std::string text_frame(std::string_view id, bool vertical) {
    return fmt::format(R"({{"id": {}, "content": {{"type": "text", "options": {{"vertical": {}}}}}}})", id,
                       vertical ? "true" : "false");
}

// A story changes only if the first id in its "frames" is that of a vertical text frame and it has
// no "vertical" member yet. With [4, 5] frame 5 is collected, but only 4 is looked up, so nothing
// is added.
TEST(FormatUpgrade, StoriesOfVerticalFirstFrames) {
    const struct {
        const char* what;
        std::string frames;   // the story's "frames"
        std::string extra;    // more members of the story
        std::string items;    // the items anywhere in the tree
        std::optional<bool> expected;
    } cases[] = {
        {"first frame vertical", "[5]", "", text_frame("5", true), true},
        {"second frame vertical", "[4, 5]", "", text_frame("5", true) + "," + text_frame("4", false), {}},
        {"says false already", "[5]", R"(, "vertical": false)", text_frame("5", true), false},
        {"not vertical", "[5]", "", text_frame("5", false), {}},
        {"id as a string", "[5]", "", text_frame("\"5\"", true), {}},
        {"id as a fraction", "[5]", "", text_frame("5.0", true), {}},
        {"frames empty", "[]", "", text_frame("5", true), {}},
        {"not a text frame", "[5]", "", R"({"id": 5, "content": {"type": "graphic", "options": {"vertical": true}}})", {}},
        {"deep in a group", "[5]", "",
         R"({"id": 1, "content": {"type": "group", "items": [)" + text_frame("5", true) + "]}}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = fmt::format(R"({{"stories": {{"1": {{"frames": {}{}}}}}, "items": [{}]}})", c.frames,
                                             c.extra, c.items);
        auto value = base::json::parse(text).value();
        EXPECT_EQ(vertical_after(value, "1"), c.expected);
        // The first run added "vertical" where it was due, and a story that has the member is
        // skipped, so the second run must leave the tree equal.
        const base::json::Value once = value;
        upgrade_json(value);
        EXPECT_TRUE(value == once);
    }
}

TEST(FormatUpgrade, VerticalFramesDeeperThanTheLimitAreNotCollected) {
    // The root stands at depth 0, "deep" at 1, and each list one deeper: a frame inside
    // n nested lists stands at depth n + 1.
    for (const std::size_t lists : {std::size_t{255}, std::size_t{256}}) {
        // With 255 lists the frame stands at depth 256, the last level searched; with 256 lists it
        // stands at 257, where the search turns back.
        const std::string text =
            fmt::format(R"({{"stories": {{"1": {{"frames": [5]}}}}, "deep": {}{}{}}})", std::string(lists, '['),
                        text_frame("5", true), std::string(lists, ']'));
        auto value = base::json::parse(text).value();
        EXPECT_EQ(vertical_after(value, "1"), lists + 1 <= kMaxVerticalFrameDepth ? std::optional(true) : std::nullopt)
            << lists;
    }
    // No stories, or a root that is no object: nothing happens.
    for (const std::string& text : {"[" + text_frame("5", true) + "]", R"({"stories": 5, "x": )" + text_frame("5", true) + "}"}) {
        // In the first text the frame is found, but a root array has no "stories"; in the second
        // "stories" is a number, so there is no story to mark.
        auto value = base::json::parse(text).value();
        const auto before = value;
        upgrade_json(value);
        EXPECT_TRUE(value == before);
    }
}

// The object of the item `id` at or below `value`, or null.
base::json::Value* upgrade_item_json(base::json::Value& value, std::uint64_t id) {
    if (value.is_array()) {
        for (base::json::Value& element : value.as_array()) {
            if (auto* found = upgrade_item_json(element, id)) return found;
        }
        return nullptr;
    }
    auto* object = value.if_object();
    if (object == nullptr) return nullptr;
    // The kind is checked before the number is read, and "content" is required so that another
    // object with the same id number is passed over.
    if (const auto* own = object->find("id"); own != nullptr && own->kind() == base::json::Kind::U64 &&
                                                 own->as_u64() == id && object->contains("content")) {
        return &value;
    }
    for (auto& [key, member] : *object) {
        if (auto* found = upgrade_item_json(member, id)) return found;
    }
    return nullptr;
}

TEST(FormatUpgrade, OpeningMakesTheStoriesVerticalThatTheTreeUpgradeDoes) {
    // Spreads enough to be read on threads, each with a text frame of its own story.
    Document doc = testing::one_page(2 * base::json::detail::kFewestThreadedItems + 20);
    // Shorter lists are searched without being split into runs, so below this count the threaded
    // path would go untested.
    ASSERT_GE(doc.spreads.size(), base::json::detail::kFewestThreadedItems);
    std::vector<std::pair<ids::ItemId, ids::StoryId>> frames;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        auto added = doc.add_text_frame(edit::SpreadRef::doc(i), {10, 10, 200, 200}, doc.layers->front().id,
                                        "text", {});
        ASSERT_TRUE(added.has_value());
        frames.push_back(*added);
    }
    auto tree = base::json::parse(testing::document_text(doc)).value();
    // Sets the option in the JSON only; the story's own direction is left for the upgrade to work
    // out.
    const auto make_vertical = [&](base::json::Value& frame) {
        frame.as_object().find("content")->as_object().find("options")->as_object().insert_or_assign("vertical", true);
    };
    // On the first and the last spread; on a spread whose story says it is not
    // vertical; and a copy of a frame outside the spreads (which opening
    // searches after reading them) that stands for its frame.
    const std::size_t last = frames.size() - 1;
    make_vertical(*upgrade_item_json(tree, frames[0].first));
    make_vertical(*upgrade_item_json(tree, frames[last].first));
    make_vertical(*upgrade_item_json(tree, frames[5].first));
    tree.as_object().find("stories")->as_object().find(std::to_string(frames[5].second))->as_object().insert_or_assign(
        "vertical", false);
    // A copy by value: frame 9 in its spread stays horizontal, and only the copy, which has the
    // same id, says vertical.
    base::json::Value copy = *upgrade_item_json(tree, frames[9].first);
    make_vertical(copy);
    tree.as_object().insert_or_assign("elsewhere", base::json::Value(base::json::Array{std::move(copy)}));
    // The text must be written before upgrade_json changes the tree, or the opened file would
    // already hold the upgraded stories.
    const std::string text = *base::json::to_pretty(tree);

    upgrade_json(tree);
    const auto expected = base::json::read<Document>(tree);
    ASSERT_TRUE(expected.has_value()) << expected.error().text();
    const auto opened = load(testing::raw_archive(testing::head_entries(text)));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_TRUE(*opened == *expected);
    // Comparing the two routes would not notice a mistake they share, so the vertical stories are
    // also listed outright. Story 5 is absent because its own false wins over its frame.
    std::set<ids::StoryId> vertical;
    for (const auto& [item, story] : frames) {
        if ((*opened->stories.find(story))->vertical) vertical.insert(story);
    }
    EXPECT_EQ(vertical, (std::set<ids::StoryId>{frames[0].second, frames[last].second, frames[9].second}));
}

TEST(FormatUpgrade, FilesOfVersionOneComeBackUpgraded) {
    // A whole document through the file: saved as version 2, then relabelled version 1.
    velmora_doc::Document doc = testing::one_page();
    // Based on nothing and setting nothing, this style roots its own chain and must come back
    // pinned to true.
    doc.styles_mut().paragraph.push_back(para_style("Unset", {}));
    const auto bytes = testing::raw_archive(testing::head_entries(testing::document_text(doc), R"({"version":1})"));
    auto loaded = load(bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_EQ(keep_all_lines_by_style(*loaded).at("Unset"), std::optional(true));
    // Saved again it is version 2 and opens without further change.
    auto again = load(testing::saved(*loaded));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(*again == *loaded);
}

}  // namespace
}  // namespace velmora_format
