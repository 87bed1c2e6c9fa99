// The document consistency check: each failure it reports, and the counter
// compared with every id it handed out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "base/json/writer.hpp"

#include "doc/document/tests/helpers.hpp"

namespace velmora_doc {
namespace {

using testing::check_text;
using testing::consistent_document;

TEST(Check, ConsistentDocumentsPass) {
    EXPECT_EQ(check_text(Document{}), "(passes)");
    EXPECT_EQ(check_text(consistent_document()), "(passes)");
    // An item and a story may share an id.
    Document doc = consistent_document();
    // Id 11 belongs to the story of the consistent document. Item ids need to be unique among
    // items only, and the counter at 12 already covers this one.
    ASSERT_TRUE(doc.insert_item(edit::SpreadRef::doc(0), testing::rect_item(11, {}), {}));
    EXPECT_EQ(check_text(doc), "(passes)");
}

TEST(Check, EachInconsistencyIsReportedWithItsText) {
    // Each case spoils a consistent document holding text frame i10, story s11, rectangle i12 and
    // a counter of 12. The whole error text is compared, so a case must not cause another error
    // that is reported first. Setting the counter to 11, for example, fails because i12 is in use.
    struct Case {
        std::string_view what;
        std::function<void(Document&)> spoil;
        std::string error;
    };
    const Case cases[] = {
        {"composite font size 0",
         [](Document& d) {
             d.styles_mut().composite_fonts.push_back({"Mixed", {{.relative_size = 0}}});
         },
         "invalid composite font metrics: Mixed"},
        {"negative vertical scale",
         [](Document& d) {
             d.styles_mut().composite_fonts.push_back({"Tall", {{.vertical_scale = -1, .baseline_shift = -3}}});
         },
         "invalid composite font metrics: Tall"},
        {"infinite baseline shift",
         [](Document& d) {
             d.styles_mut().composite_fonts.push_back(
                 {"Shifted", {{.baseline_shift = std::numeric_limits<double>::infinity()}}});
         },
         "invalid composite font metrics: Shifted"},
        {"mojikumi spacing",
         [](Document& d) {
             // NaN makes every ordered comparison false, so a test for "too small" or "too large"
             // would let it through; the check has to ask whether the value is finite.
             d.styles_mut().mojikumi_tables.push_back({"Tight", "", {{.desired = std::nan("")}}});
         },
         "non-finite mojikumi spacing: Tight"},
        {"two items 7",
         [](Document& d) {
             (void)d.insert_item(edit::SpreadRef::doc(0), testing::rect_item(7, {}), {});
             // The first i7 lies on a document spread and this one on a parent spread: item ids
             // are unique across both lists. It goes straight into the list because putting items
             // in through the document refuses an id in use.
             d.parents.mut(0).make_mut().items.emplace_back(testing::rect_item(7, {}));
         },
         "duplicate item id i7"},
        // The first top-level item holding a repeat tells its last repeat: i30
        // repeats first, i32 last inside the group; i31 repeats in a later item.
        {"repeats inside a group and after it",
         [](Document& d) {
             auto& items = d.spreads.mut(0).make_mut().items;
             items.emplace_back(testing::rect_item(30, {}));
             items.emplace_back(testing::group_item(
                 31, {testing::rect_item(32, {}), testing::rect_item(30, {}), testing::rect_item(32, {})}));
             items.emplace_back(testing::rect_item(31, {}));
             // Keeps the counter ahead of ids 30 to 32, so that the repeats are the only
             // inconsistency.
             d.next_id = 40;
         },
         "duplicate item id i32"},
        {"the story's own check",
         [](Document& d) { d.story_mut(11)->paras.push_back(base::Shared<story::ParaFormat>()); },
         "story 11: 2 paragraph formats for 1 paragraphs"},
        {"story under another key",
         [](Document& d) {
             // The story itself gives its id as 6; only the key it is filed under disagrees.
             story::Story s(6);
             d.stories.insert_or_assign(5, base::Shared<story::Story>(s));
         },
         "story key s5 != id s6"},
        {"a frame that does not exist",
         [](Document& d) { d.story_mut(11)->frames.push_back(77); },
         "no such item i77"},
        {"a frame that is no text frame",
         [](Document& d) { d.story_mut(11)->frames.push_back(12); },
         "frame i12 in story s11 points at None"},
        {"a frame of another story",
         [](Document& d) {
             story::Story other(9);
             // Item 10 still names story 11 as its own. A story's frame list and the story named
             // by the frame must agree in both directions: this case breaks one, and emptying the
             // list of story 11 breaks the other.
             other.frames = {10};
             d.stories.insert_or_assign(9, base::Shared<story::Story>(other));
         },
         "frame i10 in story s9 points at Some(StoryId(11))"},
        {"a text frame outside its thread",
         [](Document& d) { d.story_mut(11)->frames.clear(); },
         "text frame i10 not in its story's thread"},
        {"a text frame of a missing story",
         [](Document& d) { d.stories.erase(11); },
         "text frame i10 not in its story's thread"},
        {"page width 0", [](Document& d) { d.spreads.mut(0).make_mut().pages[0].width = 0; },
         "page size out of range (0 < size \u2264 216 in)"},
        {"negative page height", [](Document& d) { d.spreads.mut(0).make_mut().pages[0].height = -792; },
         "page size out of range (0 < size \u2264 216 in)"},
        {"parent page width 1e308", [](Document& d) { d.parents.mut(0).make_mut().pages[0].width = 1e308; },
         "page size out of range (0 < size \u2264 216 in)"},
        {"settings page width not a number", [](Document& d) { d.settings.make_mut().page_width = std::nan(""); },
         "page size out of range (0 < size \u2264 216 in)"},
        {"counter behind an item", [](Document& d) { d.next_id = 11; }, "next_id behind existing ids"},
        {"counter out of range", [](Document& d) { d.next_id = kMaxNextId + 1; },
         "next_id 9007199254740993 out of range"},
    };
    for (const Case& c : cases) {
        // A new document for each case, so that no change carries over into the next.
        Document doc = consistent_document();
        c.spoil(doc);
        EXPECT_EQ(check_text(doc), c.error) << c.what;
    }
    Document at_limit = consistent_document();
    // The limit is inclusive: 9007199254740992 passes, while one more is refused in the last case
    // above.
    at_limit.next_id = kMaxNextId;
    EXPECT_EQ(check_text(at_limit), "(passes)");
}

// Spreads enough to be walked in runs on threads: the repeat told and the
// stray frame are the ones of the walk in order, wherever the runs fall.
TEST(Check, ALongSpreadListIsCheckedAsWalkedInOrder) {
    // The page count is derived from the threading threshold and the assertion below confirms that
    // the spreads reach it, so the test keeps its purpose if the threshold changes.
    Document doc = testing::letter(2 * base::json::detail::kFewestThreadedItems + 20, false);
    ASSERT_GE(doc.spreads.size(), base::json::detail::kFewestThreadedItems);
    // Set ahead of the ids 500, 600 and 601 placed by hand below; otherwise the cases would also
    // leave the counter behind an item.
    doc.next_id = 1000;
    const auto added = doc.add_text_frame(edit::SpreadRef::doc(200), {0, 0, 50, 50}, 1, "text", {});
    ASSERT_TRUE(added.has_value());
    const auto [frame, story] = *added;
    // The document has to pass before it is spoilt, which ties each error below to its own case.
    ASSERT_EQ(check_text(doc), "(passes)");
    // Writes to the spread's list directly, since inserting through the document would refuse the
    // second use of an id.
    const auto place = [](Document& d, std::size_t spread, ids::ItemId id) {
        d.spreads.mut(spread).make_mut().items.emplace_back(testing::rect_item(id, {}));
    };
    const struct {
        std::string_view what;
        std::function<void(Document&)> spoil;
        std::string error;
    } cases[] = {
        {"one repeat, far apart", [&](Document& d) {
             place(d, 3, 500);
             place(d, 240, 500);
         }, "duplicate item id i500"},
        // i601 repeats in an earlier top-level item than i600 does.
        {"the repeat in the earlier item",
         [&](Document& d) {
             // In walk order the spreads give i600 at 5, i601 at 100, i601 again at 150 and i600
             // again at 250. The first repeat met is at 150, so i601 is told. Going by first
             // appearance would tell i600 instead, and so could a run on a thread that finished
             // early.
             place(d, 5, 600);
             place(d, 250, 600);
             place(d, 100, 601);
             place(d, 150, 601);
         },
         "duplicate item id i601"},
        {"a stray frame late in the list", [&](Document& d) { d.story_mut(story)->frames.clear(); },
         fmt::format("text frame i{} not in its story's thread", frame)},
    };
    for (const auto& c : cases) {
        // The long document is built once, and each case changes only its own copy.
        Document spoilt = doc;
        c.spoil(spoilt);
        EXPECT_EQ(check_text(spoilt), c.error) << c.what;
    }
}

TEST(Check, TheCounterCoversEveryIdItHandedOut) {
    // A counter behind any counted record would let the next new frame or
    // asset take its id.
    const std::pair<std::string_view, std::function<void(Document&)>> cases[] = {
        {"story", [](Document& d) { d.stories.insert_or_assign(40, base::Shared<story::Story>(story::Story(40))); }},
        {"asset",
         [](Document& d) { d.assets.insert_or_assign(40, base::Shared<Asset>(Asset{.id = 40, .name = "a", .mime = "m"})); }},
        {"layer", [](Document& d) { d.layers.make_mut().push_back(Layer{.id = 40, .name = "L", .color = {}}); }},
        {"page", [](Document& d) { d.spreads.mut(0).make_mut().pages[0].id = 40; }},
        {"spread", [](Document& d) { d.parents.mut(0).make_mut().id = 40; }},
        {"hyperlink",
         [](Document& d) {
             // The source is item 10, the text frame that the consistent document holds, so the
             // link does not start from a missing item.
             d.hyperlinks.make_mut().push_back(
                 Hyperlink{.id = 40, .name = "h", .source = hyperlink::ItemSource{10}, .dest = hyperlink::Page{0}});
         }},
        {"data-merge source", [](Document& d) { d.data_merge.make_mut().sources.push_back({.id = 40}); }},
        {"data-merge placeholder",
         [](Document& d) { d.data_merge.make_mut().placeholders.push_back({.id = 40, .source_id = 0}); }},
    };
    for (const auto& [what, add] : cases) {
        Document doc = consistent_document();
        // The added record has id 40 while the counter stands at 12, which puts the counter behind
        // it.
        add(doc);
        EXPECT_EQ(check_text(doc), "next_id behind existing ids") << what;
        // Equal is enough, because the counter holds the last id handed out and the next one drawn
        // would be 41. Passing now also shows that the added record had nothing wrong but an id
        // beyond the counter.
        doc.next_id = 40;
        EXPECT_EQ(check_text(doc), "(passes)") << what;
    }
}

}  // namespace
}  // namespace velmora_doc
