// Item summaries and the link set, which the case tables cannot build or pin
// exactly (an expected object there matches any object holding its members).
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "base/json/writer.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/case_table.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "geom/shapes.hpp"
#include "pdf/bench/novel.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::item::Item;
using velmora_doc::item::Shape;

// A failed make is recorded with EXPECT, not ASSERT, since the function returns a value; the
// caller then gets a default Item instead of an empty result being dereferenced.
base::Shared<Item> shape_item(std::uint64_t id, Shape shape, velmora_geom::Rect rect) {
    auto item = Item::make(id, 1, shape, velmora_geom::shapes::rectangle(rect));
    EXPECT_TRUE(item.has_value());
    return base::Shared<Item>(item ? std::move(*item) : Item());
}

TEST(InspectItems, BoundsThatAreNotFiniteAreNull) {
    auto item = shape_item(9, Shape::Rectangle, {-1e308, 0, 1e308, 10});
    // Scaling by ten takes the x bounds of ±1e308 past the largest double, about 1.8e308, so they
    // become infinite. The y bounds of 0 and 10 stay finite and become 0 and 100.
    ASSERT_TRUE(item.make_mut().set_xf(velmora_geom::Affine::scale(10)).has_value());
    const Value summary = cmd::inspect::item_json(*item);
    const Value* bounds = summary.as_object().find("bounds");
    ASSERT_NE(bounds, nullptr);
    // JSON has no notation for infinity, so those two places must hold null while the finite ones
    // keep their numbers. If writing fails, the empty fallback can't equal the expected text.
    EXPECT_EQ(base::json::to_compact(*bounds).value_or(""), "[null,0.0,null,100.0]");
}

TEST(InspectItems, GroupsListTheirMembersAtEveryDepth) {
    auto inner = shape_item(2, Shape::Group, {0, 0, 1, 1});
    // The inner group gets its members before it is handed to the outer one, so the outer takes a
    // group that is already filled.
    ASSERT_TRUE(inner.make_mut().set_group({shape_item(3, Shape::Oval, {0, 0, 10, 10}),
                                            shape_item(4, Shape::GraphicLine, {0, 0, 5, 0})}, 1).has_value());
    auto outer = shape_item(1, Shape::Group, {0, 0, 1, 1});
    ASSERT_TRUE(outer.make_mut().set_group({inner, shape_item(5, Shape::Path, {0, 0, 2, 2})}).has_value());

    const Value summary = cmd::inspect::item_json(*outer);
    // This names just the ids, kinds and nesting. Other members of the summary, such as the
    // bounds, may be there without causing a mismatch.
    const auto expected = json(R"({"kind": "<group>", "children": [
        {"id": 2, "kind": "<group>", "children": [{"id": 3, "kind": "<ellipse>"}, {"id": 4, "kind": "<line>"}]},
        {"id": 5, "kind": "<path>"}]})");
    // The message dereferences the mismatch, which is sound because gtest evaluates what is
    // streamed in only when the expectation fails, and then there is a mismatch to show.
    EXPECT_FALSE(cases::mismatch(expected, summary).has_value()) << *cases::mismatch(expected, summary);
    // Shapes without content carry neither a story nor children.
    const Value& oval = summary.as_object().find("children")->as_array()[0].as_object().find("children")->as_array()[0];
    // This is item 3, the first child of the first child. The loose match above can't show that a
    // member is absent, so absence is asked for directly.
    EXPECT_EQ(oval.as_object().find("story"), nullptr);
    EXPECT_EQ(oval.as_object().find("children"), nullptr);
}

TEST(InspectLinks, ExactlyTheFiveAddressesInKeyOrder) {
    Session s = velmora_engine::new_session();
    // The session has no document open, so the command has to answer without one.
    auto links = s.execute("app.links", Value(base::json::Object{}));
    ASSERT_TRUE(links.has_value()) << error_text(links);
    std::vector<std::string> keys;
    for (const auto& [key, value] : links->as_object()) {
        keys.push_back(key);
        EXPECT_TRUE(value.is_string() && value.as_string().starts_with("https://")) << key;
    }
    // Comparing the whole sequence catches a missing key, an extra key and a changed order alike.
    EXPECT_EQ(keys, (std::vector<std::string>{"appPage", "discord", "github", "issues", "website"}));
    // Both keys must give the same address, so changing one of them means changing the other.
    EXPECT_EQ(links->as_object().find("github")->as_string(), links->as_object().find("appPage")->as_string());
}

// The report written out from kept parts against the report built afresh,
// byte for byte, after every step of random edits: typing, line breaks,
// deletions, undo and redo, hiding and locking a frame, pages inserted and
// deleted (the spreads after them move), sections and parents that rename
// pages, and a second document reported in between.
TEST(InspectKept, EveryReportWritesAsTheFreshOne) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(12'000), 6)));
    // This reference serves just for the reads up to the loop. The loop adds and closes documents,
    // so it asks active_doc() again for what it needs.
    const DocState& state = *s.active_doc();
    const std::uint64_t story = state.doc->stories.at_index(0).id;
    // The novel's index, kept so that it can be made active again after another document has been
    // opened and closed.
    const std::size_t first = s.active.value_or(0);
    // The ids are copied out once, so picking a frame later doesn't depend on a record that edits
    // may have replaced.
    std::vector<std::uint64_t> frames(state.doc->stories.at_index(0).value->frames.begin(),
                                      state.doc->stories.at_index(0).value->frames.end());
    // A failed ASSERT in here leaves just this lambda, not the test, so the random steps go on
    // after it.
    const auto check = [&](const std::string& step) {
        auto fresh = s.execute("document.inspect", Value(base::json::Object{}));
        auto kept = cmd::inspect::report(s, true);
        ASSERT_TRUE(fresh && kept) << step;
        // The two fallbacks differ on purpose: if neither report could be written, equal fallbacks
        // would pass as equal reports.
        EXPECT_EQ(base::json::to_compact(*kept).value_or("(kept)"), base::json::to_compact(*fresh).value_or("(fresh)"))
            << step;
        // Equality of values is checked besides equality of text, because a part held as written
        // text must also compare equal to the same part held as a tree.
        EXPECT_EQ(*kept, *fresh) << step;
        // Pretty text is the fresh report's too.
        EXPECT_EQ(base::json::to_pretty(*kept).value_or("(kept)"), base::json::to_pretty(*fresh).value_or("(fresh)"))
            << step;
    };
    check("opened");
    // Kept parts are text; the answer itself stays an object.
    auto kept = cmd::inspect::report(s, true);
    ASSERT_TRUE(kept && kept->is_object());
    EXPECT_TRUE(kept->find("stories")->as_array()[0].is_written());

    // The seed is fixed, so a failing step comes back on the next run of the same build.
    std::mt19937 random(11);
    for (int step = 0; step < 60; ++step) {
        const std::size_t length = s.active_doc()->doc->stories.at_index(0).value->text.size();
        // The range includes length itself, so an edit can also land behind the last character.
        const std::size_t at = random() % (length + 1);
        std::string name;
        const std::size_t pages = s.active_doc()->doc->page_count();
        // Typing has two of the eight cases and so comes up about twice as often as any other kind
        // of step.
        switch (random() % 8) {
            case 0:
            case 1:
                name = "type at " + std::to_string(at);
                // Anchor and focus are equal, which makes a caret: the insert that follows adds
                // text and replaces none. The doubled braces are how fmt writes a literal brace.
                ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})",
                                                                      story, at, at))));
                // In the raw string the \n is still a JSON escape, and the parser turns it into a
                // real line break.
                ASSERT_TRUE(s.execute("text.insert", json(random() % 2 ? R"({"text": "x"})" : R"({"text": "\n"})")));
                break;
            case 2:
                name = "delete at " + std::to_string(at);
                // The range covers at most 40 places and is cut off at the end: with length 100
                // and at 80 it is 80 to 100. When at equals length it is empty, and the result of
                // the delete is not checked.
                ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})",
                                                                      story, at, std::min(length, at + 40)))));
                (void)s.execute("text.delete", json("{}"));
                break;
            case 3:
                // The label is the same for undo and redo. Their result is dropped, as there may
                // be nothing to undo or redo at that point.
                name = "undo";
                (void)s.execute(random() % 2 ? "edit.undo" : "edit.redo", json("{}"));
                break;
            case 4:
                name = "flags";
                ASSERT_TRUE(s.execute("object.setFlags",
                                      json(fmt::format(R"({{"ids": [{}], "hidden": {}, "locked": {}}})",
                                                       frames[random() % frames.size()], random() % 2 ? "true" : "false",
                                                       random() % 2 ? "true" : "false"))));
                break;
            case 5:
                // With fewer than three pages this always inserts, so a deletion starts from three
                // or more and leaves at least two.
                if (random() % 2 == 0 || pages < 3) {
                    name = "insert pages";
                    ASSERT_TRUE(s.execute("zavedu.pages.insert",
                                          json(fmt::format(R"({{"count": {}, "after": {}}})", 1 + random() % 2,
                                                           random() % pages))));
                } else {
                    name = "delete a page";
                    ASSERT_TRUE(s.execute("zavedu.pages.delete",
                                          json(fmt::format(R"({{"pages": [{}]}})", random() % pages))));
                }
                break;
            case 6:
                if (random() % 2 == 0) {
                    name = "section";
                    // The page sent here runs from 1 to pages, while the page commands in the
                    // other cases get 0 to pages - 1.
                    ASSERT_TRUE(s.execute("zavedu.section",
                                          json(fmt::format(R"({{"page": {}, "style": "{}", "prefix": "S-", "includePrefix": {}}})",
                                                           1 + random() % pages, random() % 2 ? "lowerRoman" : "arabic",
                                                           random() % 2 ? "true" : "false"))));
                } else {
                    name = "parent";
                    auto made = s.execute("zavedu.parents.new", json(R"({"name": "Chapter"})"));
                    ASSERT_TRUE(made) << error_text(made);
                    // The parent is applied by the prefix taken from the answer, since the name
                    // "Chapter" is the same every time this case runs.
                    const std::string prefix = made->find("prefix")->as_string();
                    ASSERT_TRUE(s.execute("zavedu.pages.applyParent",
                                          json(fmt::format(R"({{"pages": [{}], "parent": "{}"}})", random() % pages,
                                                           prefix))));
                }
                break;
            default: {
                name = "another document";
                s.add_document(DocState(one_page_document()));
                // This reports the second document while it is active, so the check after the
                // switch has to give the novel's report again with another one made in between.
                check(name + " (its own report)");
                // The added document is the last one, so closing it leaves the index in first
                // valid.
                s.close_document(s.docs.size() - 1);
                s.set_active(first);
                break;
            }
        }
        check(name);
    }
}

// Page names and parent labels that change while the spreads showing them stay
// the same records: a section that renames the pages from its start on, a
// parent renamed, and both put back.
TEST(InspectKept, PagesRenamedUnderUnchangedSpreadsAreReportedUnderTheirNewNames) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(12'000), 6)));
    // Returns one "name/parent " entry for each page in spread order, and on the way checks that
    // the kept report writes like the fresh one. It uses EXPECT and an early return because ASSERT
    // can't be used in a function that returns a value.
    const auto names = [&] {
        auto kept = cmd::inspect::report(s, true);
        auto fresh = s.execute("document.inspect", Value(base::json::Object{}));
        EXPECT_TRUE(kept && fresh);
        if (!kept || !fresh) return std::string();
        EXPECT_EQ(base::json::to_compact(*kept).value_or("(kept)"), base::json::to_compact(*fresh).value_or("(fresh)"));
        std::string out;
        for (const Value& spread : fresh->find("spreads")->as_array())
            for (const Value& page : spread.find("pages")->as_array())
                out += page.find("name")->as_string() + "/" +
                       base::json::to_compact(*page.find("parent")).value_or("?") + " ";
        return out;
    };
    using velmora_engine::Document;
    using velmora_engine::Selection;
    using Edited = std::expected<void, velmora_engine::EngineError>;
    const std::string first = names();
    // The edit touches the section list alone. The page names change although no spread does, so a
    // part kept for an unchanged spread would show the old names.
    ASSERT_TRUE(s.edit([](Document& d, Selection&) -> Edited {
        velmora_doc::page::Section section;
        section.start = 2;
        section.style = velmora_doc::attrs::NumberStyle::LowerRoman;
        section.prefix = "S-";
        section.include_prefix = true;
        d.sections.make_mut().push_back(section);
        return {};
    }));
    const std::string sectioned = names();
    // "S-iii" is the prefix followed by three in lower roman, and the slash is the separator that
    // names() puts behind a page's name.
    EXPECT_NE(sectioned.find("S-iii/"), std::string::npos) << sectioned;
    ASSERT_FALSE(s.active_doc()->doc->parents.empty());
    ASSERT_TRUE(s.edit([](Document& d, Selection&) -> Edited {
        // The parent is changed through its own handle and then set back at the same index, which
        // is what brings the new name into the document's list.
        base::Shared<velmora_doc::page::Spread> parent = d.parents[0];
        parent.make_mut().parent->name = "Chapter";
        d.parents.set(0, std::move(parent));
        return {};
    }));
    const std::string renamed = names();
    // The parent's label ends in a dash and its name, and the quote is the one that closes the
    // JSON string.
    EXPECT_NE(renamed.find("-Chapter\""), std::string::npos) << renamed;
    // Back as they were.
    ASSERT_TRUE(s.edit([](Document& d, Selection&) -> Edited {
        base::Shared<velmora_doc::page::Spread> parent = d.parents[0];
        // This has to be the name the parent started with, or the comparison with the earlier text
        // fails.
        parent.make_mut().parent->name = "Parent";
        d.parents.set(0, std::move(parent));
        return {};
    }));
    // The old name came back through a new edit, not through undo, and the report must still match
    // in full.
    EXPECT_EQ(names(), sectioned);
    ASSERT_TRUE(s.edit([](Document& d, Selection&) -> Edited {
        // Nothing was added after the section, so the last entry is the one to take off.
        d.sections.make_mut().pop_back();
        return {};
    }));
    EXPECT_EQ(names(), first);
    // No page had the prefix at the start, so the "S-iii" found above did come from the edit.
    EXPECT_EQ(first.find("S-"), std::string::npos) << first;
}

}  // namespace
}  // namespace engine_cmd_test
