// The session's check of what a command changed: a result that could not be
// drawn is refused, while values that came with the document from its file
// stay the reader's business and never block edits elsewhere.
#include <fmt/format.h>

#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "base/base64.hpp"
#include "base/testing/tools.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "format/format.hpp"
#include "pdf/command.hpp"
#include "engine/reach.hpp"
#include "geom/shapes.hpp"

namespace engine_cmd_test {
namespace {

TEST(Reach, OnlyWhatACommandChangedIsChecked) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [200, 0, 300, 100]})")));
    const auto ids = s.active_doc()->doc->spreads[0]->items;
    ASSERT_EQ(ids.size(), 2U);
    const std::uint64_t far = ids[0]->id, near = ids[1]->id;
    // A frame far beyond reach, as a file might hold it.
    auto placed = s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
        EXPECT_TRUE(doc.item_mut(far)->set_xf(velmora_geom::Affine::translate({1e39, 0})));
        return Value();
    });
    ASSERT_TRUE(placed);
    EXPECT_FALSE(velmora_engine::reach::check_changes(nullptr, *s.active_doc()->doc));

    // Editing the other frame is not held up by it; moving the far one is refused.
    EXPECT_TRUE(s.execute("transform.move", json(fmt::format(R"({{"dx": 5, "dy": 0, "ids": [{}]}})", near))));
    const auto before = s.active_doc()->doc;
    EXPECT_EQ(error_text(s.execute("transform.move", json(fmt::format(R"({{"dx": 5, "dy": 0, "ids": [{}]}})", far)))),
              "invalid parameters for `transform.move`: " + std::string(velmora_engine::reach::kCoordinateOutOfRange));
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    // Restacking moves its record unchanged: taken, both ways round.
    EXPECT_TRUE(s.execute("object.arrange", json(fmt::format(R"({{"to": "front", "ids": [{}]}})", far))));
    EXPECT_TRUE(s.execute("object.arrange", json(fmt::format(R"({{"to": "back", "ids": [{}]}})", far))));

    // Within reach at the edge, beyond it just past.
    EXPECT_TRUE(s.execute("transform.move", json(fmt::format(R"({{"dx": 9999999695, "dy": 0, "ids": [{}]}})", near))));
    EXPECT_FALSE(s.execute("transform.move", json(fmt::format(R"({{"dx": 1, "dy": 0, "ids": [{}]}})", near))));
}

TEST(Reach, EditsThatKeepWhatTheConsistencyCheckReadsAnswerAsTheCheck) {
    // The consistency check runs only when an edit changed what it reads, and
    // not over the whole document when the edit only added items: over random
    // edits, some of them breaking the document (a repeated id, a frame astray
    // from its story, an id counter behind, an added frame whose story does
    // not list it), some of them kept for the edits after them, the answer is
    // always that of the check itself.
    Session s = session_with_document();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(s.execute("frame.create", json(fmt::format(R"({{"rect": [{}, 0, {}, 50]}})", i * 60, i * 60 + 50))));
    }
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 100, 100, 200], "content": "text", "text": "a"})")));
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 300, 100, 400], "content": "text", "text": "b"})")));
    const auto& tops = s.active_doc()->doc->spreads[0]->items;
    ASSERT_TRUE(s.execute("object.group", json(fmt::format(R"({{"ids": [{}, {}]}})", tops[0]->id, tops[1]->id))));
    velmora_engine::Document current = *s.active_doc()->doc;
    ASSERT_TRUE(current.check());
    const auto story_ids = current.stories.keys();
    std::mt19937 rng(135);
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    int skipped_breaks = 0;
    for (int step = 0; step < 400; ++step) {
        const velmora_engine::Document before = current;
        velmora_engine::Document after = before;
        const auto ids = after.all_items();
        const std::uint64_t id = ids[pick(ids.size())];
        switch (pick(8)) {
        case 0:
            ASSERT_TRUE(after.item_mut(id)->set_xf(velmora_geom::Affine::translate({double(pick(300)), 0})));
            break;
        case 1:
            after.item_mut(id)->opacity = 0.5F;
            break;
        case 2:
            after.item_mut(id)->id = ids[pick(ids.size())];
            break;
        case 3:
            if (auto* frame = std::get_if<velmora_doc::item::TextFrame>(&after.item_mut(id)->content)) {
                frame->story = pick(3) == 0 ? 999'999 : story_ids[pick(story_ids.size())];
            }
            break;
        case 4: {
            auto& items = after.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items;
            std::swap(items[pick(items.size())], items[pick(items.size())]);
            break;
        }
        case 6: {
            // A frame added at the front or the back: with an id of its own,
            // with one in use, or with one past the counter.
            const velmora_doc::item::Item* plain = nullptr;
            for (const std::uint64_t each : ids) {
                const auto* it = after.item(each);
                if (it->group() == nullptr && !std::holds_alternative<velmora_doc::item::TextFrame>(it->content)) plain = it;
            }
            ASSERT_NE(plain, nullptr);
            velmora_doc::item::Item added = *plain;
            const std::size_t kind = pick(4);
            added.id = kind == 0 ? id : kind == 1 ? after.next_id + 1 : after.take_id();
            auto& items = after.spread_mut(velmora_doc::edit::SpreadRef::doc(0))->items;
            items.insert(pick(2) == 0 ? items.begin() : items.end(), base::Shared<velmora_doc::item::Item>(std::move(added)));
            break;
        }
        case 7: {
            // A text frame added with a story of its own, which may then lose
            // it, list a frame it lacks, or give way to a story of before.
            const auto made = after.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 500, 50, 550},
                                                   after.layers->front().id, "c", {});
            if (!made) break;  // refused after an edit that set the counter back
            switch (pick(5)) {
            case 0:
                after.story_mut(made->second)->frames.clear();
                break;
            case 1:
                after.story_mut(made->second)->frames.push_back(ids.front());
                break;
            case 2:
                std::get<velmora_doc::item::TextFrame>(after.item_mut(made->first)->content).story = story_ids.front();
                break;
            default:
                break;
            }
            break;
        }
        default:
            after.next_id = pick(4) == 0 ? 2 : before.next_id;
            break;
        }
        const bool before_fails = !before.check();
        const bool expected = after.check() || before_fails;
        EXPECT_EQ(velmora_engine::reach::check_changes(&before, after).has_value(), expected) << "step " << step;
        if (before_fails && !after.check()) ++skipped_breaks;
        if (pick(3) != 0) current = std::move(after);
        if (step % 50 == 49) current = *s.active_doc()->doc;  // back to a sound document now and then
    }
    EXPECT_GT(skipped_breaks, 0);
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// Numbers drawing and export take as they stand: each outside its range is
// refused where it enters, naming itself, and the document stays exportable.
TEST(Reach, NumbersOutsideTheirRangesAreRefusedWhereTheyEnter) {
    struct Case {
        const char* command;
        const char* params;  // {}, where it stands, for the frame's id list
        const char* refusal;  // empty: taken
    };
    const Case cases[] = {
        {"object.stroke", R"({"weight": 1e39, "ids": {}})", "stroke weight out of range (0 to 1000 pt)"},
        {"object.stroke", R"({"weight": 1e308, "ids": {}})", "stroke weight out of range (0 to 1000 pt)"},
        {"object.stroke", R"({"weight": 1000, "ids": {}})", ""},
        {"object.dropShadow", R"({"on": true, "size": -5, "ids": {}})", "effect size out of range (0 to 10000000000 pt)"},
        {"object.dropShadow", R"({"on": true, "size": 5, "ids": {}})", ""},
        {"object.stroke", R"({"type": {"kind": "dashed", "pattern": [4, 1e39]}, "ids": {}})",
         "dash length out of range (0 to 10000 pt)"},
        {"object.stroke", R"({"type": {"kind": "dashed", "pattern": [-2, 2]}, "ids": {}})",
         "dash length out of range (0 to 10000 pt)"},
        {"object.stroke", R"({"type": {"kind": "dashed", "pattern": [10000, 3]}, "ids": {}})", ""},
        {"object.textFrameOptions", R"({"gutter": 1e308, "ids": {}})",
         "text frame gutter or inset out of range (-10000000000 to 10000000000 pt)"},
        {"object.textFrameOptions", R"({"inset": [0, -1e39, 0, 0], "ids": {}})",
         "text frame gutter or inset out of range (-10000000000 to 10000000000 pt)"},
        {"object.textFrameOptions", R"({"gutter": 24, "inset": 6, "ids": {}})", ""},
        {"object.gradient", R"({"from": [0, 0], "to": [1e308, 0], "ids": {}})",
         "coordinate out of range (at most 10000000000 pt from the spread's origin)"},
        {"object.gradient", R"({"from": [0, 0], "to": [100, 50], "ids": {}})", ""},
        {"object.textWrap", R"({"mode": "boundingBox", "offset": [-1e308, 0, 0, 0], "ids": {}})",
         "text wrap offset out of range (-15552 to 15552 pt)"},
        {"object.textWrap", R"({"mode": "boundingBox", "offset": [6, 6, 6, 6], "ids": {}})", ""},
        {"form.set", R"({"kind": "textField", "fontSize": 1e20, "ids": {}})",
         "form field text size out of range (0 to 1296 pt)"},
        {"form.set", R"({"kind": "textField", "fontSize": 12, "ids": {}})", ""},
        {"footnote.options", R"({"spaceBetween": -1e308})", "footnote space out of range (-15552 to 15552 pt)"},
        {"footnote.options", R"({"rule": {"on": true, "weight": 1, "color": "[Black]", "tint": 1, "width": 1e39, "offset": 0, "leftIndent": 0}})",
         "footnote space out of range (-15552 to 15552 pt)"},
        {"footnote.options", R"({"rule": {"on": true, "weight": 1e39, "color": "[Black]", "tint": 1, "width": 72, "offset": 0, "leftIndent": 0}})",
         "stroke weight out of range (0 to 1000 pt)"},
        {"footnote.options", R"({"spaceBefore": 12, "spaceBetween": 6, "firstBaselineMin": 9})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.params);
        Session s = session_with_document();
        auto made = s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100], "content": "text"})"));
        ASSERT_TRUE(made);
        std::string params = c.params;
        if (const auto ids = params.find("{}"); ids != std::string::npos)
            params.replace(ids, 2, fmt::format("[{}]", made->find("id")->as_u64()));
        const auto before = s.active_doc()->doc;
        const auto done = s.execute(c.command, json(params));
        if (std::string_view(c.refusal).empty()) {
            EXPECT_TRUE(done) << error_text(done);
            continue;
        }
        EXPECT_EQ(error_text(done), fmt::format("invalid parameters for `{}`: {}", c.command, c.refusal));
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before)) << "nothing changed";
    }
}

// A text frame (which keeps its scale in its transform) whose outline has
// shrunk to a point, as a file might hold it, scaled about that point keeps
// its bounds where they were while its transform grows past reach: refused all the same; a scale within reach is
// taken.
TEST(Reach, ATransformPastReachIsRefusedThoughTheBoundsStayNear) {
    struct Case {
        const char* params;
        bool taken;
    };
    const Case cases[] = {
        {R"({"scaleX": 1e39, "ref": 4})", false},
        {R"({"scaleX": 1e39, "scaleY": 1e39, "ref": 0})", false},
        {R"({"scaleX": 1e5, "ref": 4})", true},
    };
    for (const Case& c : cases) {
        Session s = session_with_document();
        s.prefs.scale_strokes = false;  // the stroke weight keeps its range out of it
        auto made = s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100], "content": "text"})"));
        ASSERT_TRUE(made) << error_text(made);
        const std::uint64_t id = made->find("id")->as_u64();
        ASSERT_TRUE(s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
            EXPECT_TRUE(doc.item_mut(id)->set_path(velmora_geom::shapes::rectangle({50, 50, 50, 50})));
            return Value();
        }));
        std::string params = c.params;
        params.insert(params.size() - 1, fmt::format(R"(, "ids": [{}])", id));
        const auto before = s.active_doc()->doc;
        const auto done = s.execute("transform.set", json(params));
        if (c.taken) {
            EXPECT_TRUE(done) << c.params << ": " << error_text(done);
            continue;
        }
        EXPECT_EQ(error_text(done), "invalid parameters for `transform.set`: " +
                                        std::string(velmora_engine::reach::kCoordinateOutOfRange)) << c.params;
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before)) << c.params;
    }
}

// A turned outline is held to its own bounds turned, not to its box turned:
// a circle turned a quarter of a right angle whose box's corners would pass
// reach is taken while the circle stays within, and refused once it does not.
TEST(Reach, ATurnedOutlineIsHeldToItsOwnBounds) {
    const double radius = 8e9;
    struct Case {
        double dx;  // moved this far after turning
        bool taken;
    };
    for (const Case c : {Case{0, true}, Case{1.5e9, true}, Case{2.5e9, false}}) {
        Session s = session_with_document();
        auto made = s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100], "content": "unassigned"})"));
        ASSERT_TRUE(made) << error_text(made);
        const std::uint64_t id = made->find("id")->as_u64();
        const auto before = s.active_doc()->doc;
        const auto done = s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
            auto* item = doc.item_mut(id);
            EXPECT_TRUE(item->set_path(velmora_geom::shapes::ellipse({-radius, -radius, radius, radius})));
            EXPECT_TRUE(item->set_xf(velmora_geom::Affine::translate({c.dx, 0}) *
                                     velmora_geom::Affine::rotate(std::numbers::pi / 4)));
            return Value();
        });
        ASSERT_TRUE(done);
        const auto fits = velmora_engine::reach::check_changes(&before.get(), *s.active_doc()->doc);
        EXPECT_EQ(fits.has_value(), c.taken) << c.dx;
    }
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// Character attributes drawing takes as they stand, the texts they carry and
// tab positions, on every road that sets them, are refused past their ranges
// before anything changes (a ruby longer than
// any reading would make outlines the native file cannot hold).
TEST(Reach, CharacterNumbersAndTextsOutsideTheirRangesAreRefused) {
    const std::string long_ruby(70000, 'r');
    struct Case {
        const char* command;
        std::string params;
        const char* refusal;  // empty: taken
        const char* named = nullptr;  // the command the refusal names, when not `command`
    };
    const Case cases[] = {
        {"type.char", R"({"attrs": {"tracking": 1e39}})", "tracking out of range (-1000 to 10000 thousandths of an em)"},
        {"type.char", R"({"attrs": {"baselineShift": -1e300}})", "baseline shift out of range (-5000 to 5000 pt)"},
        {"type.char", R"({"attrs": {"hScale": 0}})", "text scale out of range (0.01 to 10 times)"},
        {"type.char", R"({"attrs": {"tracking": 50, "baselineShift": 3}})", ""},
        {"type.ruby", R"({"text": ")" + long_ruby + R"("})", "ruby text too long (70000 bytes, at most 1024)", "type.char"},
        {"type.ruby", R"({"text": "kana"})", ""},
        {"type.char", R"({"attrs": {"size": 1e39}})", "text size out of range (0.1 to 1296 pt)"},
        {"type.char", R"({"attrs": {"leading": {"kind": "points", "value": 5001}}})", "leading out of range (0 to 5000 pt)"},
        {"type.char", R"({"attrs": {"size": 1296, "leading": {"kind": "points", "value": 5000}}})", ""},
        // Every other road that sets them: styles, find and change.
        {"style.paragraph.create", R"({"name": "Big", "chars": {"size": 1e308}})", "text size out of range (0.1 to 1296 pt)"},
        {"style.character.create", R"({"name": "Tall", "chars": {"leading": {"kind": "points", "value": -1}}})", "leading out of range (0 to 5000 pt)"},
        {"style.character.create", R"({"name": "Wide", "chars": {"tracking": 1e39}})",
         "tracking out of range (-1000 to 10000 thousandths of an em)"},
        {"style.paragraph.create", R"({"name": "Fine", "chars": {"size": 30, "leading": {"kind": "points", "value": 36}}})", ""},
        {"find.change", R"({"find": "Hello", "attrs": {"size": 0}})", "text size out of range (0.1 to 1296 pt)"},
        {"find.change", R"({"find": "Hello", "attrs": {"size": 20}})", ""},
        // Tab stops, set on text or in a style.
        {"type.para", R"({"tabs": [{"position": 36}, {"position": 1e39}]})", "tab position out of range (-15552 to 15552 pt)"},
        {"style.paragraph.create", R"({"name": "Tabbed", "para": {"tabs": [{"position": -2e4}]}})",
         "tab position out of range (-15552 to 15552 pt)"},
        {"type.para", R"({"tabs": [{"position": 540, "align": "right"}]})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.params.substr(0, 60));
        Session s = session_with_document();
        auto made = s.execute("frame.create", json(R"({"rect": [0, 0, 200, 100], "content": "text", "text": "Hello", "caret": true})"));
        ASSERT_TRUE(made) << error_text(made);
        const auto story = s.active_doc()->selection.text->story;
        ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": 0, "focus": 5}})", story))));
        const auto before = s.active_doc()->doc;
        const auto done = s.execute(c.command, json(c.params));
        if (std::string_view(c.refusal).empty()) {
            EXPECT_TRUE(done) << error_text(done);
            continue;
        }
        EXPECT_EQ(error_text(done), fmt::format("invalid parameters for `{}`: {}", c.named ? c.named : c.command, c.refusal));
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before)) << "nothing changed";
    }
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// An export that meets a number it cannot write names the item and its page.
TEST(Reach, TheFirstItemWhoseNumbersDoNotFitIsNamedWithItsPage) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    auto made = s.execute("frame.create", json(R"({"rect": [200, 200, 300, 300]})"));
    ASSERT_TRUE(made);
    EXPECT_EQ(velmora_engine::reach::first_unfit_item(*s.active_doc()->doc), std::nullopt);
    const std::uint64_t id = made->find("id")->as_u64();
    auto set = s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
        doc.item_mut(id)->stroke.make_mut().weight = 1e39;  // as a file might hold it
        return Value();
    });
    ASSERT_TRUE(set);
    EXPECT_EQ(velmora_engine::reach::first_unfit_item(*s.active_doc()->doc),
              fmt::format("item {} on page 1: stroke weight out of range (0 to 1000 pt)", id));
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// One row a field of the paragraph or character attributes: its key as
// "type.para" and "type.char" take it, a value just outside its range (the
// refusal names the field and the range), and the end of the range, which is
// stored as given.
struct AttrCase {
    const char* command;
    const char* key;  // the attribute, or "rule.field" / "sides.index" for a part of one
    const char* outside;
    const char* end;
    const char* refusal;
};

// The attributes object of a row, its value `value` where the row's field is.
std::string attrs_with(const AttrCase& c, std::string_view value) {
    const std::string_view key = c.key;
    if (const auto dot = key.find('.'); dot != std::string_view::npos) {
        const std::string_view whole = key.substr(0, dot), part = key.substr(dot + 1);
        if (whole == "ruleAbove" || whole == "ruleBelow") return fmt::format(R"({{"{}": {{"{}": {}}}}})", whole, part, value);
        // Four sides: the one named by index, the others 0.
        std::string sides;
        for (char i = '0'; i < '4'; ++i) sides += fmt::format("{}{}", i == '0' ? "" : ", ", part[0] == i ? value : "0");
        return fmt::format(R"({{"{}": [{}]}})", whole, sides);
    }
    if (key == "leading") return fmt::format(R"({{"leading": {{"kind": "points", "value": {}}}}})", value);
    if (key == "kerning") return fmt::format(R"({{"kerning": {{"kind": "manual", "value": {}}}}})", value);
    if (key == "spanColumns") return fmt::format(R"({{"spanColumns": {{"kind": "split", "columns": {}}}}})", value);
    return fmt::format(R"({{"{}": {}}})", key, value);
}

TEST(Reach, EveryNumberOfParagraphAndCharacterAttributesIsHeldToItsRange) {
    const AttrCase cases[] = {
        {"type.para", "leftIndent", "15552.5", "15552", "left indent out of range (-15552 to 15552 pt)"},
        {"type.para", "leftIndent", "1e39", "-15552", "left indent out of range (-15552 to 15552 pt)"},
        {"type.para", "rightIndent", "-15553", "-15552", "right indent out of range (-15552 to 15552 pt)"},
        {"type.para", "firstLineIndent", "-1e39", "-15552", "first-line indent out of range (-15552 to 15552 pt)"},
        {"type.para", "lastLineIndent", "15553", "15552", "last-line indent out of range (-15552 to 15552 pt)"},
        {"type.para", "spaceBefore", "15552.01", "15552", "space before out of range (-15552 to 15552 pt)"},
        {"type.para", "spaceAfter", "-1e39", "-15552", "space after out of range (-15552 to 15552 pt)"},
        {"type.para", "dropCapLines", "26", "25", "drop cap lines out of range (0 to 25 lines)"},
        {"type.para", "dropCapChars", "151", "150", "drop cap characters out of range (0 to 150 characters)"},
        {"type.para", "hyphZone", "-0.5", "0", "hyphenation zone out of range (0 to 15552 pt)"},
        {"type.para", "hyphWeight", "1.01", "1", "hyphenation weight out of range (0 to 1)"},
        {"type.para", "wordSpaceMax", "10.5", "10", "word spacing out of range (0 to 10 times the font's space)"},
        {"type.para", "wordSpaceMin", "-0.01", "0", "word spacing out of range (0 to 10 times the font's space)"},
        {"type.para", "letterSpaceMin", "-1.01", "-1", "letter spacing out of range (-1 to 5 times the font's space)"},
        {"type.para", "glyphScaleMax", "10.01", "10", "glyph scaling out of range (0.01 to 10 times)"},
        {"type.para", "glyphScaleMin", "0", "0.01", "glyph scaling out of range (0.01 to 10 times)"},
        {"type.para", "autoLeading", "5.01", "5", "automatic leading out of range (0 to 5 times the text size)"},
        {"type.para", "paragraphKashidaWidth", "-1", "0", "kashida width out of range (0 to 15552 pt)"},
        {"type.para", "spanColumns", "41", "40", "span or split columns out of range (0 to 40 columns)"},
        {"type.para", "splitInsideGutter", "15553", "15552", "split column gutter out of range (0 to 15552 pt)"},
        {"type.para", "splitOutsideGutter", "-1", "0", "split column gutter out of range (0 to 15552 pt)"},
        {"type.para", "ruleAbove.weight", "1e39", "1000", "paragraph rule weight out of range (0 to 1000 pt)"},
        {"type.para", "ruleBelow.weight", "-0.1", "0", "paragraph rule weight out of range (0 to 1000 pt)"},
        {"type.para", "ruleAbove.tint", "1.5", "1", "tint out of range (0 to 1)"},
        {"type.para", "ruleBelow.offset", "-15553", "-15552", "paragraph rule offset or indent out of range (-15552 to 15552 pt)"},
        {"type.para", "ruleAbove.leftIndent", "15553", "15552", "paragraph rule offset or indent out of range (-15552 to 15552 pt)"},
        {"type.para", "ruleBelow.rightIndent", "1e39", "15552", "paragraph rule offset or indent out of range (-15552 to 15552 pt)"},
        {"type.para", "shadingTint", "-0.5", "0", "tint out of range (0 to 1)"},
        {"type.para", "shadingOffsets.2", "15553", "15552", "paragraph shading or border offset out of range (-15552 to 15552 pt)"},
        {"type.para", "borderWeights.1", "1000.5", "1000", "paragraph border weight out of range (0 to 1000 pt)"},
        {"type.para", "borderTint", "2", "1", "tint out of range (0 to 1)"},
        {"type.para", "borderOffsets.3", "-15553", "-15552", "paragraph shading or border offset out of range (-15552 to 15552 pt)"},
        {"type.char", "kerning", "10001", "10000", "kerning out of range (-1000 to 10000 thousandths of an em)"},
        {"type.char", "leadingAki", "100.5", "100", "aki out of range (0 to 100 em)"},
        {"type.char", "trailingAki", "-1", "0", "aki out of range (0 to 100 em)"},
        {"type.char", "tsume", "1.01", "1", "tsume out of range (0 to 1)"},
        {"type.char", "jidori", "101", "100", "jidori out of range (0 to 100 em boxes)"},
        {"type.char", "vScale", "0.009", "0.01", "text scale out of range (0.01 to 10 times)"},
        {"type.char", "skew", "85.5", "85", "skew out of range (-85 to 85 degrees)"},
        {"type.char", "fillTint", "1.5", "1", "tint out of range (0 to 1)"},
        {"type.char", "strokeTint", "-0.1", "0", "tint out of range (0 to 1)"},
        {"type.char", "strokeWeight", "1000.5", "1000", "stroke weight out of range (0 to 1000 pt)"},
        {"type.char", "underlineWeight", "1e39", "1000", "underline or strikethrough weight out of range (0 to 1000 pt)"},
        {"type.char", "underlineOffset", "-5001", "-5000", "underline or strikethrough offset out of range (-5000 to 5000 pt)"},
        {"type.char", "underlineTint", "1.1", "1", "tint out of range (0 to 1)"},
        {"type.char", "strikethroughWeight", "-1", "0", "underline or strikethrough weight out of range (0 to 1000 pt)"},
        {"type.char", "strikethroughOffset", "5001", "5000", "underline or strikethrough offset out of range (-5000 to 5000 pt)"},
        {"type.char", "strikethroughTint", "-1", "0", "tint out of range (0 to 1)"},
        {"type.char", "tateChuYokoXOffset", "5000.5", "5000", "tate-chu-yoko offset out of range (-5000 to 5000 pt)"},
        {"type.char", "tateChuYokoYOffset", "-1e39", "-5000", "tate-chu-yoko offset out of range (-5000 to 5000 pt)"},
        {"type.char", "warichuLines", "17", "16", "warichu lines out of range (1 to 16 lines)"},
        {"type.char", "warichuSize", "0.5", "1", "warichu size out of range (1 to 1000 % of the text size)"},
        {"type.char", "warichuLineSpacing", "10001", "10000", "warichu line spacing out of range (-10000 to 10000 pt)"},
        {"type.char", "warichuCharsBeforeBreak", "101", "100",
         "warichu characters before or after a break out of range (0 to 100 characters)"},
        {"type.char", "warichuCharsAfterBreak", "4294967295", "0",
         "warichu characters before or after a break out of range (0 to 100 characters)"},
        {"type.char", "diacriticXOffset", "10001", "10000", "diacritic offset out of range (-10000 to 10000 thousandths of an em)"},
        {"type.char", "diacriticYOffset", "-10001", "-10000", "diacritic offset out of range (-10000 to 10000 thousandths of an em)"},
    };
    for (const AttrCase& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.command, c.key, c.outside));
        Session s = session_with_document();
        ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 200, 100], "content": "text", "text": "Hello", "caret": true})")));
        const auto story = s.active_doc()->selection.text->story;
        ASSERT_TRUE(s.execute("text.select", json(fmt::format(R"({{"story": {}, "anchor": 0, "focus": 5}})", story))));
        const auto before = s.active_doc()->doc;
        const auto refused = s.execute(c.command, json(fmt::format(R"({{"attrs": {}}})", attrs_with(c, c.outside))));
        EXPECT_EQ(error_text(refused), fmt::format("invalid parameters for `{}`: {}", c.command, c.refusal));
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before)) << "nothing changed";
        // The same field in a style is refused the same way, under the style's command.
        const std::string style = fmt::format(R"({{"name": "Ranged", "{}": {}}})", std::string_view(c.command) == "type.para" ? "para" : "chars",
                                              attrs_with(c, c.outside));
        EXPECT_EQ(error_text(s.execute("style.paragraph.create", json(style))),
                  fmt::format("invalid parameters for `style.paragraph.create`: {}", c.refusal));
        const auto taken = s.execute(c.command, json(fmt::format(R"({{"attrs": {}}})", attrs_with(c, c.end))));
        EXPECT_TRUE(taken) << error_text(taken);
    }
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// A file an older program wrote holds numbers past their ranges in a
// paragraph, a run, a style and a table: it opens with each kind of number
// brought to the nearest end of its range and a warning naming it, and the
// PDF export that such a number stopped succeeds.
TEST(Reach, StoredNumbersPastTheirRangesOpenBroughtWithinAndWarned) {
    Session s = session_with_document();
    velmora_pdf::command::install(s);
    auto made = s.execute("frame.create", json(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "Hello world", "caret": true})"));
    ASSERT_TRUE(made) << error_text(made);
    const std::uint64_t story = made->find("story")->as_u64();
    ASSERT_TRUE(s.execute("table.insert", json(R"({"rows": 2, "cols": 2})")));
    velmora_engine::Document old = *s.active_doc()->doc;
    velmora_doc::story::Story& text = *old.story_mut(story);
    text.format_paras(0, 0, [](velmora_doc::story::ParaFormat& format) {
        format.para.left_indent = 1e39;
        format.para.space_after = -1e39;
        format.para.rule_above = velmora_doc::attrs::Rule{.on = true, .weight = 1e39};
    });
    text.format_chars(0, 5, [](velmora_doc::story::CharFormat& format) { format.over.tracking = 1e39; });
    const std::uint64_t table = text.tables.keys().front();
    auto& grid = text.tables.find_mut(table)->make_mut();
    grid.columns[0].width = 1e308;
    grid.rows[1].height = -5;
    old.styles.make_mut().paragraph[0].para.first_line_indent = -1e39;
    const std::string first_style = old.styles->paragraph[0].name;
    auto bytes = velmora_format::save(old);
    ASSERT_TRUE(bytes);

    auto opened = s.execute("file.openBytes", Value(base::json::Object{{"base64", Value(base::base64_encode(*bytes))}, {"name", Value("old.velmora")}}));
    ASSERT_TRUE(opened) << error_text(opened);
    std::vector<std::string> warnings;
    for (const Value& w : opened->find("warnings")->as_array()) warnings.push_back(std::string(w.as_string()));
    const std::string at = fmt::format("story {}", story);
    EXPECT_EQ(warnings, (std::vector<std::string>{
        fmt::format("1 first-line indent out of range (-15552 to 15552 pt), first in paragraph style `{}`, brought to the nearest end of the range", first_style),
        "1 left indent out of range (-15552 to 15552 pt), first in " + at + ", brought to the nearest end of the range",
        "1 space after out of range (-15552 to 15552 pt), first in " + at + ", brought to the nearest end of the range",
        "1 paragraph rule weight out of range (0 to 1000 pt), first in " + at + ", brought to the nearest end of the range",
        "1 tracking out of range (-1000 to 10000 thousandths of an em), first in " + at + ", brought to the nearest end of the range",
        "1 row height out of range (0 to 10000 pt), first in " + at + ", brought to the nearest end of the range",
        "1 column width out of range (3 to 10000 pt), first in " + at + ", brought to the nearest end of the range"}));
    const velmora_engine::Document& doc = *s.active_doc()->doc;
    const auto& para = doc.story(story)->paras[0]->para;
    EXPECT_EQ(para.left_indent, 15552);
    EXPECT_EQ(para.space_after, -15552);
    EXPECT_EQ(para.rule_above->weight, 1000);
    EXPECT_EQ(doc.story(story)->chars[0]->format().over.tracking, 10000);
    EXPECT_EQ((*doc.story(story)->tables.find(table))->columns[0].width, 10000);
    EXPECT_EQ((*doc.story(story)->tables.find(table))->rows[1].height, 0);
    EXPECT_EQ(doc.styles->paragraph[0].para.first_line_indent, -15552);
    const base::testing::ScratchFile pdf(".pdf");
    auto exported = s.execute("file.exportPdf", Value(base::json::Object{{"path", Value(pdf.path().string())}}));
    EXPECT_TRUE(exported) << error_text(exported);
    // A file within every range opens without a word.
    auto again = velmora_format::save(doc);
    ASSERT_TRUE(again);
    auto clean = s.execute("file.openBytes", Value(base::json::Object{{"base64", Value(base::base64_encode(*again))}}));
    ASSERT_TRUE(clean) << error_text(clean);
    EXPECT_TRUE(clean->find("warnings")->as_array().empty());
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

// A number that is not finite, which no JSON text holds but a caller in the
// process may pass, is refused at the door for every command, naming its key.
TEST(Reach, NumbersThatAreNotFiniteAreRefusedForEveryCommand) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* command;
        Value params;
        const char* refusal;
    };
    const Case cases[] = {
        {"object.dropShadow", Value(base::json::Object{{"on", Value(true)}, {"opacity", Value(nan)}}), "`opacity` is not a finite number"},
        {"object.gradientFeather", Value(base::json::Object{{"on", Value(true)}, {"start", Value(-inf)}}), "`start` is not a finite number"},
        {"document.preferences", Value(base::json::Object{{"keyboardIncrement", Value(inf)}}), "`keyboardIncrement` is not a finite number"},
        {"object.textWrap", Value(base::json::Object{{"offset", Value(base::json::Array{Value(0), Value(nan), Value(0), Value(0)})}}),
         "`offset` is not a finite number"},
        {"transform.move", Value(nan), "the parameters are not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Session s = session_with_document();
        ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
        const auto before = s.active_doc()->doc;
        EXPECT_EQ(error_text(s.execute(c.command, c.params)), fmt::format("invalid parameters for `{}`: {}", c.command, c.refusal));
        EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    }
}

}  // namespace
}  // namespace engine_cmd_test
