// The dialog framework: the record and its readers, the kinds, the bound
// widgets, the command form, confirmation and the modal host.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "doc/style/styles.hpp"
#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/body.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/form_prefill.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/kinds.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/dialogs/style/style_options.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/menus/menus.hpp"
#include "ui/tests/drawn_words.hpp"
#include "ui/tests/helpers.hpp"
#include "ui/theme.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
using velmora_ui::dialogs::Dialog;
namespace dialogs = velmora_ui::dialogs;
namespace menus = velmora_ui::menus;

// Checks the dialog layer from the bare record up to whole dialogs driven frame by frame. The
// early tests draw nothing: they read fields, apply a kind's defaults, parse parameter texts and
// confirm against a small registry whose stubs log what they receive. The later ones put a dialog
// into the app's single slot, run frames of the modal host, and read the result from that slot,
// the returned action, the call log or the drawn vertices. A dialog needs a few settled frames
// before its window or focus stops are read.
Dialog dialog_of(std::string_view kind, const char* fields) { return Dialog::create(kind, json(fields)); }

// --- Record and readers ------------------------------------------------------

TEST(DialogReaders, TypedReadersOverTheFieldKinds) {
    // The fields mix types and spellings so that each reader meets values it accepts and values it
    // must refuse: padded and blank text, a number with letters after it, a pica measure, null and
    // an array.
    Dialog d = dialog_of("x", R"({"t": "true", "yes": true, "pad": " 12.5 ", "blank": "  ", "seven": 7,
        "exp": "-1.5e2", "junk": "12px", "picas": "3p0", "two": "2", "null": null, "twelve": 12.0, "arr": [1]})");
    // A switch counts as on only for the JSON value true. The text "true" and a missing key both
    // read as false.
    EXPECT_FALSE(d.b("t"));
    EXPECT_FALSE(d.b("missing"));
    EXPECT_TRUE(d.b("yes"));

    // The number reader takes JSON numbers and numeric text with spaces around it, so " 12.5 "
    // gives 12.5 and "-1.5e2" gives -150. The whole text has to be a number: "12px" gives nothing
    // rather than 12.
    EXPECT_EQ(d.n("pad"), 12.5);
    EXPECT_EQ(d.n("blank"), std::nullopt);
    EXPECT_EQ(d.n("seven"), 7.0);
    EXPECT_EQ(d.n("exp"), -150.0);
    EXPECT_EQ(d.n("junk"), std::nullopt);
    EXPECT_EQ(d.n("arr"), std::nullopt);

    // The measure reader takes a bare number in text as the dialog's unit, which is picas by
    // default: "2" is 2 × 12 = 24 points, and "3p0" is 36.
    EXPECT_EQ(d.m("picas"), 36.0);
    EXPECT_EQ(d.m("two"), 24.0);
    EXPECT_EQ(d.m("seven"), 7.0);  // a number is points already
    EXPECT_EQ(d.m("arr"), std::nullopt);
    EXPECT_EQ(Dialog::pt(json(R"({"w": "abc"})"), "w"), std::nullopt);
    // The unit belongs to the dialog, so a copy set to millimetres reads the same text
    // differently: 2 × 72 / 25.4 is about 5.669 points.
    Dialog mm = d;
    mm.unit = velmora_geom::units::Unit::millimeters;
    ASSERT_TRUE(mm.m("two").has_value());
    EXPECT_NEAR(*mm.m("two"), 5.669, 0.01);
    // The static reader has no dialog to ask for a unit, so the bare "2" is 2 points here, where
    // the member reader above gave 24.
    EXPECT_EQ(Dialog::pt(d.fields, "two"), 2.0);

    // The text reader never fails, but its results differ: a missing key is empty, null becomes
    // the word "null", 12.0 keeps its decimal and spaces are not trimmed.
    EXPECT_EQ(d.s("missing"), "");
    EXPECT_EQ(d.s("null"), "null");
    EXPECT_EQ(d.s("twelve"), "12.0");
    EXPECT_EQ(d.s("pad"), " 12.5 ");
}

TEST(DialogReaders, EditedAgainstTheShownRecord) {
    // The "_shown" record holds the values the dialog was opened with. A field counts as edited
    // when it differs from its entry there, and " 2 " still equals the recorded number 2, so
    // neither the spaces nor the change of type make it an edit.
    Dialog d = dialog_of("textFrameOptions", R"({"_shown": {"columns": 2, "gone": 1}, "columns": " 2 ", "inset": "1p"})");
    EXPECT_FALSE(dialogs::edited(d, "columns"));
    d.set_field("columns", Value(3));
    EXPECT_TRUE(dialogs::edited(d, "columns"));
    EXPECT_TRUE(dialogs::edited(d, "inset"));   // no record: present
    EXPECT_FALSE(dialogs::edited(d, "gone"));   // recorded but absent
    EXPECT_FALSE(dialogs::edited(d, "absent"));
}

TEST(DialogReaders, CharFieldsPreferTheDialogsOwnValue) {
    const Value base = json(R"({"fontSize": 12, "tracking": 5})");
    // These are the values to fall back on; the dialog's own fields are looked at first.
    const dialogs::CharFields chars{base, true};
    Dialog d = dialog_of("characterStyleOptions", "{}");
    dialogs::CharFields::set(d, "fontSize", Value(14));
    // The size 14 set on the dialog wins over the base's 12, tracking comes from the base, and
    // leading, which neither holds, is null. The dialog keeps its value under the key with the
    // "c." prefix, as the last check shows.
    EXPECT_EQ(compact(chars.get(d, "fontSize")), "14");
    EXPECT_EQ(compact(chars.get(d, "tracking")), "5");
    EXPECT_TRUE(chars.get(d, "leading").is_null());
    EXPECT_EQ(d.s("c.fontSize"), "14");
}

TEST(DialogReaders, HumanizeRegexAndStyleNames) {
    EXPECT_EQ(dialogs::humanize("caseSensitive"), "Case sensitive");
    EXPECT_EQ(dialogs::humanize("wholeWord"), "Whole word");
    // Words are split at capital letters, while dots and digits stay where they are; only the
    // first letter is raised.
    EXPECT_EQ(dialogs::humanize("rule.weight2"), "Rule.weight2");
    EXPECT_EQ(dialogs::humanize("\u00DFa"), "SSa");  // full upper-casing
    EXPECT_EQ(dialogs::humanize(""), "");

    // An empty pattern passes, so a field not filled in yet is not reported as a bad expression.
    EXPECT_TRUE(dialogs::regex_ok(""));
    EXPECT_TRUE(dialogs::regex_ok("a(b)+"));
    EXPECT_FALSE(dialogs::regex_ok("("));

    velmora_doc::styles::Styles styles;
    styles.paragraph.push_back({.name = "Paragraph Style 1"});
    styles.paragraph.push_back({.name = "Basic Paragraph"});
    // The number is chosen among the names already in use. "Paragraph Style 1" is taken, so the
    // next is 2; there are no character styles, so that list starts at 1.
    EXPECT_EQ(dialogs::next_style_name(styles, true), "Paragraph Style 2");
    EXPECT_EQ(dialogs::next_style_name(styles, false), "Character Style 1");
}

TEST(DialogReaders, FindChangeDomainChanges) {
    struct Case {
        const char* key;
        Value value;
        bool changes;
    };
    const Case cases[] = {
        {"scope", Value("selection"), true},
        {"scope", Value("other"), false},  // still the whole document
        {"find", Value("x"), false},
        {"objectMode", Value(true), true},
        {"story", Value(5), true},  // an explicit story wins over the scope
        {"story", Value(-1), false},  // not a story id: still the whole document
    };
    // Each case starts from a fresh dialog, whose default scope is the whole document. The result
    // of set_field tells whether the set of text to be searched has changed, which is more than
    // whether the field has: a new search word changes the field and still returns false.
    for (const Case& c : cases) {
        Dialog d = dialog_of("findChange", "{}");
        EXPECT_EQ(d.set_field(c.key, c.value), c.changes) << c.key << " " << compact(c.value);
    }
    // When the scope is already a story, moving from story 4 to story 5 is a change of domain as
    // well.
    Dialog story = dialog_of("findChange", R"({"scope": "story", "story": 4})");
    EXPECT_TRUE(story.set_field("story", Value(5)));
    // The same key and value in a dialog of another kind report no change, since the rule belongs
    // to Find/Change.
    Dialog other = dialog_of("newDocument", "{}");
    EXPECT_FALSE(other.set_field("scope", Value("selection")));
}

// --- Kinds -------------------------------------------------------------------

TEST(DialogKinds, DefaultsAndNormalisation) {
    // Creating a dialog fills in the defaults of its kind around the fields given, so "find" keeps
    // its "a" while the others appear.
    EXPECT_EQ(compact(dialog_of("findChange", R"({"find": "a"})").fields),
              R"({"caseSensitive":false,"change":"","find":"a","grep":false,"scope":"document","wholeWord":false})");
    // A value that is given keeps its type: the page count stays the text "3" and is not turned
    // into a number.
    EXPECT_EQ(dialog_of("newDocument", R"({"pages": "3"})").s("pages"), "3");
    EXPECT_TRUE(dialog_of("newDocument", R"({"pages": "3"})").fields.find("pages")->is_string());
    EXPECT_EQ(compact(dialog_of("print", "{}").fields), "{}");
    // Fields that are not an object are dropped, so the array leaves just the default page.
    EXPECT_EQ(compact(dialog_of("goToPage", "[1, 2]").fields), R"({"page":"1"})");
    EXPECT_EQ(Dialog::create("x", Value()).unit, velmora_geom::units::Unit::picas);

    // A nested "rule" object is flattened into dotted keys and wins over a dotted key given beside
    // it: the weight becomes 1, not 2, and the object itself is gone from the fields.
    const Dialog foot = dialog_of("footnoteOptions", R"({"rule": {"weight": 1}, "rule.weight": 2})");
    EXPECT_EQ(compact(foot.fields), R"({"rule.weight":1,"separator":"","tab":"numbering"})");
    // Special characters in the separator are shown as codes that can be typed: the tab as ^t, the
    // em space as ^m and the en space as ^>. The number 5 on the next line is no text and gives an
    // empty separator.
    EXPECT_EQ(dialog_of("footnoteOptions", "{\"separator\": \"\\t\u2003\u2002\"}").s("separator"), "^t^m^>");
    EXPECT_EQ(dialog_of("footnoteOptions", R"({"separator": 5, "tab": "layout"})").s("separator"), "");
    EXPECT_EQ(dialog_of("footnoteOptions", R"({"rule": 3})").fields.find("rule"), nullptr);

    // A number is taken as points and written as a measure: 612 / 12 = 51 picas, so "51p0". The
    // height is text already and stays as typed.
    const Dialog frame = dialog_of("frameSize", R"({"width": 612, "height": "10p"})");
    EXPECT_EQ(frame.s("width"), "51p0");
    EXPECT_EQ(frame.s("height"), "10p");
    EXPECT_EQ(dialog_of("paragraphStyleOptions", "{}").s("section"), "general");
}

TEST(DialogKinds, TitlesWidthsAndButtons) {
    // A command whose label ends in "…".
    std::string ellipsis_command;
    std::string ellipsis_label;
    // The command is looked up in the real list, so the test does not depend on one particular
    // name. The ellipsis character takes three bytes in UTF-8, which is why three are cut from the
    // label to get the expected title.
    for (const auto& spec : velmora_engine::cmd::command_specs()) {
        if (std::string_view(spec.label).ends_with("\u2026")) {
            ellipsis_command = spec.name;
            ellipsis_label = std::string(spec.label.substr(0, spec.label.size() - 3));
            break;
        }
    }
    // Without this check an empty name would go on to build a dialog kind that says nothing about
    // ellipses.
    ASSERT_FALSE(ellipsis_command.empty());
    EXPECT_EQ(dialogs::title(dialog_of("cmd:" + ellipsis_command, "{}"), ""), ellipsis_label);
    // An unknown command, an unknown kind and a known kind in the wrong case all fall back to the
    // general title. An alert brings its own title in its fields.
    EXPECT_EQ(dialogs::title(dialog_of("cmd:no.such", "{}"), ""), "Dialog");
    EXPECT_EQ(dialogs::title(dialog_of("somethingElse", "{}"), ""), "Dialog");
    EXPECT_EQ(dialogs::title(dialog_of("FindChange", "{}"), ""), "Dialog");
    EXPECT_EQ(dialogs::title(dialog_of("findChange", "{}"), ""), "Find/Change");
    EXPECT_EQ(dialogs::title(dialog_of("alert", R"({"title": "Missing Fonts"})"), ""), "Missing Fonts");

    // The narrower New Document dialog belongs to the exact language code "ar"; "arb", which
    // merely begins with it, gets the usual 640.
    EXPECT_EQ(dialogs::width("newDocument", "ar"), 380);
    EXPECT_EQ(dialogs::width("newDocument", "de"), 640);
    EXPECT_EQ(dialogs::width("newDocument", "arb"), 640);
    EXPECT_EQ(dialogs::width("alert", ""), 440);
    EXPECT_EQ(dialogs::width("updateLink", ""), 380);
    // The captions include two spaces on each side, so the padding is part of what is compared.
    EXPECT_EQ(dialogs::ok_caption("closeDocument"), "  Save  ");
    EXPECT_EQ(dialogs::ok_caption("updateLink"), "  Update  ");
    EXPECT_EQ(dialogs::ok_caption("print"), "  OK  ");
    EXPECT_FALSE(dialogs::has_cancel("alert"));
    EXPECT_TRUE(dialogs::has_dont_save("closeDocument"));
}

// --- Command form ------------------------------------------------------------

std::string fields_text(std::string_view params) {
    // Writes the parsed fields as one line so that a whole parameter text can be compared at once.
    // An optional field gets a question mark, a boolean the word "switch", the kind stands in
    // brackets and the choices follow: "to?: new name" comes out as "to? [new name]; ".
    std::string out;
    for (const dialogs::CommandField& f : dialogs::command_fields(params)) {
        out += f.name;
        out += f.optional ? "?" : "";
        out += f.boolean ? " switch" : "";
        out += " [" + f.kind + "]";
        for (const std::string& c : f.choices) out += " " + c;
        out += "; ";
    }
    return out;
}

// Commas inside brackets do not split, so "[r, g, b]" stays one kind. Alternatives become choices
// when they are plain words: "cmyk|rgb" gives two, while "[1-based] | spread? | all?: bool" gives
// none. A kind of bool, true or false makes a switch, even with a note after it. Names that are no
// identifiers, such as "3d" and "my-key", are dropped, and text after the closing brace is
// ignored. An unclosed bracket takes in the rest of the text.
TEST(CommandForm, FieldsFromParameterTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"{space: cmyk|rgb}", "space [cmyk|rgb] cmyk rgb; "},
        {"{name, to?: new name, color?: [r, g, b], visible?: bool}",
         "name []; to? [new name]; color? [[r, g, b]]; visible? switch [bool]; "},
        {"{pages?: [1-based] | spread? | all?: bool, kind: blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|"
         "zoomIn|zoomOut|none, duration?: seconds (1), horizontal?: bool}",
         "pages? [[1-based] | spread? | all?: bool]; kind [blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|"
         "zoomIn|zoomOut|none] blinds box comb cover dissolve fade push split uncover wipe zoomIn zoomOut none; "
         "duration? [seconds (1)]; horizontal? switch [bool]; "},
        {"{name?, page? (1-based; default: current selection's page or 1)}",
         "name? []; page? [1-based; default: current selection's page or 1]; "},
        {"{family, style?, toFamily, toStyle?, redefineStyles?: true}",
         "family []; style? []; toFamily []; toStyle? []; redefineStyles? switch [true]; "},
        {"{id, hide?: bool, lock?: bool, show?: true (Show All Layers), unlock?: true (Unlock All Layers)}",
         "id []; hide? switch [bool]; lock? switch [bool]; show? switch [true (Show All Layers)]; "
         "unlock? switch [true (Unlock All Layers)]; "},
        {"{dir: folder to create, idml?: true, pdf?: false, instructions?: text}",
         "dir [folder to create]; idml? switch [true]; pdf? switch [false]; instructions? [text]; "},
        {"{}", ""},
        {"no braces — at all", ""},
        {"{3d, my-key, a, a?: bool} → {x}", "a []; "},
        {"{a: (unclosed, b", "a [(unclosed, b]; "},
    };
    for (const auto& [params, expected] : cases) EXPECT_EQ(fields_text(params), expected) << params;
}

TEST(CommandForm, EveryRegisteredParameterTextReads) {
    std::size_t commands = 0;
    for (const auto& spec : velmora_engine::cmd::command_specs()) {
        ++commands;
        // Parameter texts are written by hand, so each registered one goes through the parser. A
        // field may not be both a switch and a list of choices, because the form could then show
        // it in two ways.
        for (const dialogs::CommandField& f : dialogs::command_fields(spec.params)) {
            ASSERT_FALSE(f.name.empty()) << spec.name;
            EXPECT_FALSE(f.boolean && !f.choices.empty()) << spec.name << " " << f.name;
        }
    }
    // Guards the loop itself: with an empty command list the checks above would pass without
    // testing anything.
    EXPECT_GT(commands, 100U);
}

// --- Bound widgets (no drawing) ----------------------------------------------

TEST(DialogWidgets, ReadersOfTheWidgets) {
    const Dialog d = dialog_of("x", R"({"ok": [255, 0, 0], "big": [300, 0, 0], "short": [1, 2], "name": "red",
        "frac": [1.5, 0, 0], "picked": "b", "two": "2", "half": 30.5, "mixed": "1p6", "bad": "abc"})");
    using Rgb = std::array<std::uint8_t, 3>;
    // A colour has to be three whole numbers from 0 to 255. One out of range, one too few, a name,
    // a fraction or no value at all gives the same middle grey.
    EXPECT_EQ(dialogs::field_color(d, "ok"), (Rgb{255, 0, 0}));
    for (const char* key : {"big", "short", "name", "frac", "missing"})
        EXPECT_EQ(dialogs::field_color(d, key), (Rgb{128, 128, 128})) << key;

    const std::vector<dialogs::Choice> alpha{{"a", "Alpha"}};
    // A value that is not among the choices is shown as it is, so a stale setting stays visible; a
    // known one shows its label, and a missing one shows nothing.
    EXPECT_EQ(dialogs::combo_shown(d, "picked", alpha), "b");
    EXPECT_EQ(dialogs::combo_shown(dialog_of("x", R"({"picked": "a"})"), "picked", alpha), "Alpha");
    EXPECT_EQ(dialogs::combo_shown(d, "missing", alpha), "");

    // Text and numbers are rewritten in picas and points: "2" is read as 2 picas, and 30.5 points
    // are 2 × 12 + 6.5, so "2p6.5". Text that is no measure gives no result, which lets the caller
    // leave it alone.
    EXPECT_EQ(dialogs::normalised_measure(d, "two"), "2p0");
    EXPECT_EQ(dialogs::normalised_measure(d, "half"), "2p6.5");
    EXPECT_EQ(dialogs::normalised_measure(d, "mixed"), "1p6");
    EXPECT_EQ(dialogs::normalised_measure(d, "bad"), std::nullopt);
}

// Numbers are rounded to three decimals and lose trailing zeros, so 0.33333 becomes "0.333" and
// 0.0005 becomes "0.001"; -0.0004 rounds to "0" without its sign. Lists are joined with commas. An
// object shows its value if it has one, otherwise its kind, otherwise nothing.
TEST(DialogWidgets, SettingTextsAndLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"true", "on"},           {"false", "off"},        {"12", "12"},     {"0.33333", "0.333"},
        {"2.5", "2.5"},           {"-0.0004", "0"},        {"0.0005", "0.001"}, {"\"Bold\"", "Bold"},
        {"[1, true, \"x\"]", "1, on, x"}, {R"({"kind": "rgb", "value": 2})", "2"}, {R"({"kind": "none"})", "none"},
        {R"({"other": 1})", ""},  {"null", ""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(dialogs::setting_text(json(value)), text) << value;

    // The first three keys have labels of their own. A key without one goes through the general
    // splitting at capitals, as "fontFamily" does.
    EXPECT_EQ(dialogs::setting_label("", "capitalization"), "Case");
    EXPECT_EQ(dialogs::setting_label("", "hScale"), "Horizontal Scale");
    EXPECT_EQ(dialogs::setting_label("", "otfFeatures"), "OpenType Features");
    EXPECT_EQ(dialogs::setting_label("", "fontFamily"), "Font family");
}

TEST(DialogWidgets, ChoiceListsFromTheDocument) {
    ui_test::Fixture f;
    // The last argument picks the character styles, and with it "[None]" is offered even when no
    // document is open.
    EXPECT_TRUE(dialogs::style_choices(f.app.session, "", false).empty());
    const auto none_only = dialogs::style_choices(f.app.session, "", true);
    ASSERT_EQ(none_only.size(), 1U);
    EXPECT_EQ(none_only[0].value, "[None]");

    // Opens a document with two spreads of two pages each; the page numbers expected further down
    // follow from that.
    f.open({2, 2});
    velmora_engine::DocState& state = *f.app.session.active_doc();
    velmora_doc::styles::Styles styles;
    styles.paragraph.push_back({.name = "[Basic Paragraph]"});
    styles.paragraph.push_back({.name = "Body"});
    styles.character.push_back({.name = "Emphasis"});
    styles.character.push_back({.name = "[None]"});
    state.doc.make_mut().styles = base::Shared<velmora_doc::styles::Styles>(std::move(styles));
    const auto paragraph = dialogs::style_choices(f.app.session, "", false);
    ASSERT_EQ(paragraph.size(), 2U);
    EXPECT_EQ(paragraph[1], (dialogs::Choice{"Body", "Body"}));
    const auto character = dialogs::style_choices(f.app.session, "", true);
    ASSERT_EQ(character.size(), 2U);  // "[None]" is there already: not added again
    EXPECT_EQ(character[0].value, "Emphasis");
    // Here true means paragraph styles, the opposite of the flag of style_choices above. The named
    // style is left out, so "Body" is not offered in place of itself.
    EXPECT_EQ(dialogs::style_names_except(f.app.session, true, "Body"), std::vector<std::string>{"[Basic Paragraph]"});

    // Pages are counted through the spreads: two pages before spread 1, then index 1, make page 4.
    // Spread 9 does not exist, so all four pages are counted before index 0 and the answer is page
    // 5.
    EXPECT_EQ(dialogs::target_description(f.app.session, false, 1, 1), "page 4");
    EXPECT_EQ(dialogs::target_description(f.app.session, false, 9, 0), "page 5");
    EXPECT_EQ(dialogs::target_description(f.app.session, true, 0, 0), "parent ");

    const auto labels = [](const std::vector<dialogs::Choice>& choices) {
        std::string out;
        for (const auto& c : choices) out += c.value + "=" + c.label + ";";
        return out;
    };
    // The wording for the spread comes from the dialog's fields. A "spread" of kind "parent" makes
    // it a parent spread, and so does a "parent" key that holds null, since its presence is
    // enough. The last argument adds the choice of all pages.
    EXPECT_EQ(labels(dialogs::target_choices("", dialog_of("x", "{}"), false)),
              "page=This page;spread=Both pages of the spread;");
    EXPECT_EQ(labels(dialogs::target_choices("", dialog_of("x", R"({"spread": {"kind": "parent", "index": 0}})"), true)),
              "page=This page;spread=Both pages of the parent spread;all=All pages;");
    EXPECT_EQ(labels(dialogs::target_choices("", dialog_of("x", R"({"parent": null})"), false)),
              "page=This page;spread=Both pages of the parent spread;");
}

// --- Confirmation ------------------------------------------------------------

// "layer.new" as a stand-in: it fails for the name "bad".
velmora_engine::cmd::Result picky_layer(velmora_engine::Session&, const Value& params) {
    if (const Value* name = params.find("name"); name != nullptr && name->is_string() && name->as_string() == "bad")
        return std::unexpected(velmora_engine::EngineError::doc("bad name"));
    // Any other name, or none, is logged and succeeds, so a test can read back exactly what the
    // form sent.
    return ui_test::record_call("layer.new", params);
}

// A registry of two commands is enough for these tests: one logs its parameters or fails on
// request, and the other is marked undoable, so that it can be run as a live preview.
velmora_engine::cmd::Registry confirm_registry() {
    static const velmora_engine::cmd::CommandSpec specs[] = {
        {.name = "layer.new", .run = picky_layer},
        {.name = "test.touch", .run = ui_test::touch_stub, .undo = true},
    };
    return specs;
}

struct ConfirmFixture : ::testing::Test {
    velmora_ui::VelmoraApp app{velmora_engine::Session(confirm_registry()), velmora_ui::Services{}};
    // The call log is shared by the tests in the process, so it has to be emptied before each one.
    void SetUp() override { ui_test::calls().log.clear(); }
    // Gives the parameters of the latest logged call, or an empty text when nothing was called. A
    // call without parameters logs "{}", so the two cases can be told apart.
    std::string last_call() const {
        return ui_test::calls().log.empty() ? std::string() : ui_test::calls().log.back().second;
    }
};

TEST(DialogConfirm, FormParameterValues) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("12")", "12"},      {R"("\"12\"")", R"("12")"}, {R"("abc")", R"("abc")"}, {R"(" true ")", "true"},
        {R"("[1, 2]")", "[1,2]"}, {"false", "false"},       {"null", "null"},          {"7", "7"},
    };
    // Text from a form entry is trimmed and read as JSON, and sent as plain text when it does not
    // parse. So "12" is sent as a number, and quotes typed around it keep it text. Values that are
    // no text pass through unchanged.
    for (const auto& [field, sent] : cases) {
        auto value = dialogs::form_parameter(json(field));
        ASSERT_TRUE(value.has_value()) << field;
        EXPECT_EQ(compact(*value), sent) << field;
    }
    // Blank text gives no value at all, which is how an empty entry leaves its parameter out.
    EXPECT_FALSE(dialogs::form_parameter(Value("   ")).has_value());
    EXPECT_FALSE(dialogs::form_parameter(Value("")).has_value());
}

TEST_F(ConfirmFixture, AlertEmptySlotAndUnknownKinds) {
    EXPECT_EQ(dialogs::confirm(app).error(), "no dialog open");
    app.dialog = dialog_of("alert", R"({"title": "Note"})");
    auto alert = dialogs::confirm(app);
    ASSERT_TRUE(alert.has_value());
    EXPECT_TRUE(alert->is_null());
    EXPECT_FALSE(app.dialog.has_value());

    // Confirming an unknown kind reports the error and still closes the dialog, in contrast to a
    // command that fails, which keeps its form open.
    app.dialog = dialog_of("noSuchKind", "{}");
    EXPECT_EQ(dialogs::confirm(app).error(), "unknown dialog noSuchKind");
    EXPECT_FALSE(app.dialog.has_value());
}

TEST_F(ConfirmFixture, CommandFormSendsTheFieldsAndStaysOpenOnFailure) {
    app.dialog = dialog_of("cmd:layer.new", R"({"name": " 12 ", "other": 1})");
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_EQ(last_call(), R"({"name":12})");  // only the command's own parameters
    EXPECT_FALSE(app.dialog.has_value());

    app.dialog = dialog_of("cmd:layer.new", R"({"name": "\"12\""})");
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_EQ(last_call(), R"({"name":"12"})");

    // The entry holds spaces alone, so the parameter is left out and not sent as an empty text.
    app.dialog = dialog_of("cmd:layer.new", R"({"name": "   "})");
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_EQ(last_call(), "{}");

    // Fails, stays open with the message, then succeeds and closes.
    app.dialog = dialog_of("cmd:layer.new", R"({"name": "bad"})");
    auto failed = dialogs::confirm(app);
    ASSERT_FALSE(failed.has_value());
    ASSERT_TRUE(app.dialog.has_value());
    // The message is put in the dialog's own status field and in the application's status line,
    // while the entered name is kept, so the user can correct it and confirm again.
    EXPECT_EQ(app.dialog->s("status"), app.shown(failed.error()));
    EXPECT_EQ(app.dialog->s("name"), "bad");
    EXPECT_EQ(app.ui.status, app.shown(failed.error()));
    app.dialog->set_field("name", Value("Good"));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(last_call(), R"({"name":"Good"})");

    // A command the registry does not know: its error in the kept dialog.
    app.dialog = dialog_of("cmd:no.such", R"({"x": 1})");
    ASSERT_FALSE(dialogs::confirm(app).has_value());
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_FALSE(app.dialog->s("status").empty());
}

TEST_F(ConfirmFixture, PendingPdfImportAndGivingWay) {
    // The import is built anew for each step, because the steps below use it up or discard it.
    const auto pending = [] { return dialogs::PendingPdfImport{"a.pdf", {1, 2}, 1, "place"}; };
    app.pending_pdf_import = pending();
    app.dialog = dialog_of("alert", "{}");
    (void)dialogs::confirm(app);
    EXPECT_FALSE(app.pending_pdf_import.has_value());

    // The asynchronous Place PDF takes the pending import for itself (here its document has gone).
    app.pending_pdf_import = pending();
    app.dialog = dialog_of("pdfImport", R"({"async": true})");
    EXPECT_FALSE(dialogs::confirm(app).has_value());
    EXPECT_FALSE(app.pending_pdf_import.has_value());

    app.pending_pdf_import = pending();
    dialogs::cancel(app);  // no dialog open: the import still goes
    EXPECT_FALSE(app.pending_pdf_import.has_value());

    // A dialog opened over another: the find context and the preview go, the import stays.
    app.pending_pdf_import = pending();
    app.dialog = dialog_of("findChange", "{}");
    app.session.find.emplace();
    dialogs::open(app, dialog_of("pdfImport", "{}"));
    EXPECT_FALSE(app.session.find.has_value());
    EXPECT_TRUE(app.pending_pdf_import.has_value());
    EXPECT_EQ(app.dialog->id, "pdfImport");

    // The same when the engine asks for a dialog.
    app.session.ui_requests.push_back(velmora_engine::tooling::DialogRequest{"alert", Value(Object{{"title", "x"}})});
    // A request from the engine only waits in the queue until this call turns it into the open
    // dialog.
    app.after_engine();
    EXPECT_EQ(app.dialog->id, "alert");
    EXPECT_TRUE(app.pending_pdf_import.has_value());
}

// --- Body switch -------------------------------------------------------------

TEST(DialogBody, SwitchByExactKind) {
    using dialogs::BodyKind;
    // Kinds are matched letter for letter, so a different capital means no body at all.
    EXPECT_EQ(dialogs::body_of("findChange"), BodyKind::own);
    EXPECT_EQ(dialogs::body_of("FindChange"), BodyKind::none);
    EXPECT_EQ(dialogs::body_of("findchange"), BodyKind::none);
    EXPECT_EQ(dialogs::body_of("nothing"), BodyKind::none);
    // Most of the choice lies in the kind's prefix: a command shown as a dialog gets the general
    // form unless, like these two, it has a body of its own.
    EXPECT_EQ(dialogs::body_of("cmd:toc.generate"), BodyKind::own);
    EXPECT_EQ(dialogs::body_of("cmd:edit.stepAndRepeat"), BodyKind::own);
    EXPECT_EQ(dialogs::body_of("cmd:layer.new"), BodyKind::command_form);
    // Keeps the text entries of an array and skips the number. A single text is not treated as a
    // list of one.
    EXPECT_EQ(dialogs::field_strings(dialog_of("x", R"({"a": ["x", 1, "y"], "b": "x"})"), "a"),
              (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(dialogs::field_strings(dialog_of("x", R"({"b": "x"})"), "b").empty());
}


// --- Modal host and interactive widgets --------------------------------------

constexpr int kHostEnter = 1;
// Slots in ImGui's array of pressed keys. The numbers carry no meaning, but they must differ so
// that one press is not read as another key.
constexpr int kHostEscape = 2;

// Runs the modal host on a GUI context without a real window. ImGui notices input from one frame
// to the next, so clicks, key presses and typing are all made of frames that pass through the one
// helper below. The dialog itself lives in the app, where tests replace it or read it between
// frames.
struct HostFixture : ConfirmFixture {
    kit_test::GuiContext gui;

    void SetUp() override {
        // The override hides the base set-up, so it is called here; otherwise the call log would
        // carry over from the test before.
        ConfirmFixture::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kHostEnter;
        io.KeyMap[ImGuiKey_Escape] = kHostEscape;
        // Parks the pointer in the corner, away from the dialog, so that no control is hovered by
        // accident.
        io.MousePos = ImVec2(1, 1);
    }

    // One frame of the host; `input` sets the frame's input.
    dialogs::HostFrame frame(const std::function<void(ImGuiIO&)>& input = {}) {
        ImGuiIO& io = ImGui::GetIO();
        // Keys and the mouse button are released at the start of each frame, so a press lasts for
        // the one frame whose input sets it. The pointer's position and the Shift flag are not
        // reset and stay as the last caller left them.
        for (bool& key : io.KeysDown) key = false;
        io.MouseDown[0] = false;
        if (input) input(io);
        gui.begin_frame();
        dialogs::HostFrame done = dialogs::show(app, gui.get());
        gui.end_frame();
        return done;
    }
    // A few frames without input, so the modal has settled where it stays.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
    // Takes three frames: the pointer arrives, the button goes down, the button comes up. ImGui's
    // buttons act on release, so the result worth reading is that of the last frame.
    dialogs::HostFrame click(ImVec2 at) {
        frame([&](ImGuiIO& io) { io.MousePos = at; });
        frame([&](ImGuiIO& io) {
            io.MousePos = at;
            io.MouseDown[0] = true;
        });
        return frame([&](ImGuiIO& io) { io.MousePos = at; });
    }
    // Key indices of their own for the keys that walk a dialog's stops.
    static constexpr int kTab = 3;
    static constexpr int kSpace = 4;
    static constexpr int kDown = 5;
    static void map_stop_keys() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Tab] = kTab;
        io.KeyMap[ImGuiKey_Space] = kSpace;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
    }
    // `key` pressed `times` times, each in a frame of its own followed by one
    // without it; Shift is held with it when `shift`.
    void press(int key, int times = 1, bool shift = false) {
        for (int i = 0; i < times; ++i) {
            frame([&](ImGuiIO& in) {
                in.KeysDown[key] = true;
                in.KeyShift = shift;
            });
            // The frame helper does not reset Shift, so it is released here; otherwise the next
            // Tab would walk backwards.
            ImGui::GetIO().KeyShift = false;
            frame();
        }
    }
    // Every dialog with a body of its own, each kind with the fields it needs to show its controls at all, and
    // the dialogs of sections and tabs once for each of them: (kind, fields).
    static std::vector<std::pair<std::string, std::string>> dialog_openings() {
        // These kinds need something to show, such as a file with styles, a list of printers or
        // the name of the thing to delete. A kind not listed here is opened with empty fields.
        const std::map<std::string_view, const char*> given = {
            {"importOptions", R"({"path": "a.docx", "styles": ["Body"]})"},
            {"print", R"({"printers": ["Office", "Lab"], "printer": "Office"})"},
            {"characterStyleOptions", R"({"new": true})"},
            {"paragraphStyleOptions", R"({"new": true})"},
            {"deleteParagraphStyle", R"({"name": "Body"})"},
            {"deleteCharacterStyle", R"({"name": "Emphasis"})"},
            {"deleteSwatch", R"({"name": "Black", "replaceWith": ""})"},
            {"alert", R"({"title": "Note", "message": "Something happened."})"},
        };
        std::vector<std::pair<std::string, std::string>> openings;
        for (std::string_view kind : dialogs::own_body_kinds()) {
            const auto fields = given.find(kind);
            openings.emplace_back(kind, fields != given.end() ? fields->second : "{}");
        }
        // The style dialogs come up again once for each section, because a section draws its own
        // controls and the plain opening shows just the first.
        for (const bool paragraph : {true, false})
            for (const dialogs::Section& section : dialogs::style_sections(paragraph))
                openings.emplace_back(paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                                      fmt::format(R"({{"new": true, "section": "{}"}})", section.key));
        for (std::string_view section : dialogs::listed_preference_sections(dialog_of("preferences", "{}")))
            openings.emplace_back("preferences", fmt::format(R"({{"section": "{}"}})", section));
        // The default tab is "numbering", which the plain opening already covers, so the other tab
        // gets an opening of its own.
        openings.emplace_back("footnoteOptions", R"({"tab": "zavedu"})");
        return openings;
    }
    // Null until the host has shown the modal for the first time. ImGui keeps a window's record
    // after it closes, so a result that is not null does not prove that a dialog is open.
    static ImGuiWindow* modal() { return ImGui::FindWindowByName(dialogs::kDialogArea); }
    // The box of the OK button's fill in the modal's last drawing.
    static std::array<float, 4> ok_fill() {
        // Finds the button by its colour: it gathers the vertices that have exactly the accent's
        // value and takes the box around them. A change to that theme colour has to be made here
        // too.
        ui_test::Drawn only;
        for (const ImDrawVert& v : ui_test::window_drawn(modal()->DrawList).vertices)
            if (v.col == IM_COL32(20, 115, 230, 255)) only.vertices.push_back(v);
        return only.bounds();
    }
};

TEST_F(HostFixture, WidthFollowsTheWindow) {
    ImGui::GetIO().DisplaySize = ImVec2(500, 600);
    const ImGuiStyle& style = ImGui::GetStyle();
    app.dialog = dialog_of("cmd:layer.new", "{}");
    settle();
    ASSERT_NE(modal(), nullptr);
    // The form wants more room than a window 500 wide offers, so its width is what remains after
    // both borders and a margin of 16.
    EXPECT_FLOAT_EQ(modal()->Size.x, 500 - 2 * style.WindowBorderSize - 16);
    // The old dialog is closed and one frame drawn without it, so the next one opens as a new
    // modal and does not inherit this size.
    dialogs::cancel(app);
    frame();
    app.dialog = dialog_of("closeDocument", "{}");
    settle();
    // This dialog is narrow enough to fit: its own 380 plus the padding on both sides.
    EXPECT_FLOAT_EQ(modal()->Size.x, 380 + 2 * style.WindowPadding.x);
}

TEST_F(HostFixture, OkIsTheAccentAtTheRightEdgeInEveryLanguage) {
    for (const char* language : {"", "ar"}) {
        app.ui.language = language;
        app.dialog = dialog_of("cmd:layer.new", "{}");
        settle();
        const std::array<float, 4> ok = ok_fill();
        ASSERT_LT(ok[0], ok[2]) << language;  // the accent is there
        // The button has to end where the window's content ends, which is its right edge less the
        // padding. The same is expected in Arabic, so the row does not mirror with the language.
        const float right = modal()->Pos.x + modal()->Size.x - ImGui::GetStyle().WindowPadding.x;
        EXPECT_NEAR(ok[2], right, 1.0F) << language;
        // A click on it confirms.
        const dialogs::HostFrame done = click(ImVec2((ok[0] + ok[2]) / 2, (ok[1] + ok[3]) / 2));
        EXPECT_EQ(done.action, dialogs::HostAction::ok) << language;
        EXPECT_FALSE(app.dialog.has_value());
        EXPECT_EQ(last_call(), "{}");
    }
}

TEST_F(HostFixture, KeysConfirmAndCancel) {
    const auto press = [](std::initializer_list<int> keys) {
        return [keys](ImGuiIO& io) {
            for (int key : keys) io.KeysDown[key] = true;
        };
    };
    app.dialog = dialog_of("alert", R"({"title": "Note"})");
    settle();
    EXPECT_EQ(frame(press({kHostEscape})).action, dialogs::HostAction::cancel);
    EXPECT_FALSE(app.dialog.has_value());

    app.dialog = dialog_of("cmd:layer.new", R"({"name": "x"})");
    settle();
    // When both keys arrive in one frame, Escape wins. The empty call log shows that the command
    // was not run before the dialog closed.
    EXPECT_EQ(frame(press({kHostEnter, kHostEscape})).action, dialogs::HostAction::cancel);
    EXPECT_TRUE(ui_test::calls().log.empty());

    // Enter while the form's text entry has the keyboard focus.
    app.dialog = dialog_of("cmd:layer.new", "{}");
    settle();
    ImGuiWindow* body = nullptr;
    // The body is a child window of the modal and has no fixed name to look up, so it is found
    // through its parent. The check for an active window leaves out children of dialogs shown
    // earlier.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && window->ParentWindow == modal()) body = window;
    ASSERT_NE(body, nullptr);
    // The entry is the second cell of the form's only row: right of the label, 240 wide.
    click(ImVec2(body->Pos.x + body->Size.x / 2 - 100, body->Pos.y + 8));
    // An active item means that the click reached the text entry; without it the characters typed
    // next would go nowhere.
    ASSERT_NE(ImGui::GetActiveID(), 0U);
    frame([](ImGuiIO& io) { io.AddInputCharactersUTF8("Ink"); });
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->s("name"), "Ink");
    // Enter confirms even though the text entry holds the keyboard, and the text typed just before
    // is already part of what is sent.
    EXPECT_EQ(frame(press({kHostEnter})).action, dialogs::HostAction::ok);
    EXPECT_EQ(last_call(), R"({"name":"Ink"})");
}

TEST_F(HostFixture, TabMovesTheKeyboardThroughTheFieldsInReadingOrder) {
    map_stop_keys();
    const auto type = [&](const char* text) {
        frame([&](ImGuiIO& in) { in.AddInputCharactersUTF8(text); });
    };
    const ImU32 accent = velmora_ui::kit::to_imgui(velmora_ui::theme::Tokens::get(gui.get()).accent);
    // Looks for the accent colour in the body's drawing, which marks the control that has the
    // keyboard. The child windows are searched and not the modal itself, whose OK button is always
    // in that colour.
    const auto marked = [&] {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && window->ParentWindow == modal())
                for (const ImDrawVert& v : ui_test::window_drawn(window->DrawList).vertices)
                    if (v.col == accent) return true;
        return false;
    };
    app.dialog = dialog_of("newDocument", "{}");
    settle();
    ASSERT_TRUE(app.dialog.has_value());
    // A newly opened dialog gives the keyboard to no field; the first Tab does that.
    EXPECT_EQ(ImGui::GetActiveID(), 0U);
    EXPECT_FALSE(marked());

    // The first Tab reaches the Preset combo box, where Down picks the next preset.
    press(kTab);
    // A combo box holds the dialog's focus without being ImGui's active item, so the mark is the
    // only sign of it. A text field such as Width below has both.
    EXPECT_EQ(ImGui::GetActiveID(), 0U);
    EXPECT_TRUE(marked());
    const std::string preset = app.dialog->s("preset");
    press(kDown);
    EXPECT_NE(app.dialog->s("preset"), preset);
    // The next reaches Width, with its text selected: typing replaces it.
    press(kTab);
    EXPECT_NE(ImGui::GetActiveID(), 0U);
    EXPECT_TRUE(marked());
    type("36p0");
    EXPECT_EQ(app.dialog->s("width"), "36p0");
    // Typing in the very frame the next field takes the keyboard in.
    frame([&](ImGuiIO& in) { in.KeysDown[kTab] = true; });
    // The characters come in two frames, right after the Tab and with no idle frame between. Both
    // parts have to survive as "48p0"; if the field selected its text again once it had the
    // keyboard, the second part would replace the "4".
    type("4");
    type("8p0");
    EXPECT_EQ(app.dialog->s("height"), "48p0");
    // Shift+Tab goes back to Width and selects its text again, and the height just entered must
    // not change.
    press(kTab, 1, true);
    type("40p0");
    EXPECT_EQ(app.dialog->s("width"), "40p0");
    EXPECT_EQ(app.dialog->s("height"), "48p0");

    // Height, Pages, then the Facing Pages check box, which Space ticks and unticks.
    for (int i = 0; i < 3; ++i) press(kTab);
    EXPECT_EQ(ImGui::GetActiveID(), 0U);
    EXPECT_TRUE(marked());
    const bool facing = app.dialog->b("facingPages");
    press(kSpace);
    EXPECT_EQ(app.dialog->b("facingPages"), !facing);
    // Back through Pages, Height, Width and Preset, then round past the bottom row's OK and Cancel to the last
    // field, the Primary Text Frame check box.
    for (int i = 0; i < 7; ++i) press(kTab, 1, true);
    EXPECT_EQ(ImGui::GetActiveID(), 0U);
    const bool primary = app.dialog->b("primaryTextFrame");
    press(kSpace);
    EXPECT_EQ(app.dialog->b("primaryTextFrame"), !primary);
    // The earlier check box still has its new value, so the Space above went to the last field
    // alone.
    EXPECT_EQ(app.dialog->b("facingPages"), !facing);
    EXPECT_EQ(frame([](ImGuiIO& in) { in.KeysDown[kHostEnter] = true; }).action, dialogs::HostAction::ok);
}

// A dialog's stops without the bottom row's buttons, which follow every body's own.
std::vector<std::string> body_stops(const std::optional<Dialog>& dialog) {
    // Works on a copy, so the dialog's own order is not touched. With no dialog open the result is
    // an empty list, which a comparison then reports as a plain mismatch.
    std::vector<std::string> stops = dialog ? dialog->focus.order : std::vector<std::string>{};
    std::erase_if(stops, [](const std::string& key) { return key.starts_with("button."); });
    return stops;
}

TEST_F(HostFixture, TheBodiesOwnWidgetsAreStopsInReadingOrder) {
    // Opens the kind, lets it settle and returns its stops. The order is filled in while the
    // dialog is drawn, so reading it before the frames have run would give nothing useful.
    const auto order = [&](const char* kind, const char* fields) {
        app.dialog = dialog_of(kind, fields);
        settle();
        return body_stops(app.dialog);
    };
    // The bottom row's buttons follow the body's stops, in reading order.
    app.dialog = dialog_of("closeDocument", R"({"name": "Untitled-1"})");
    settle();
    ASSERT_TRUE(app.dialog.has_value());
    // This dialog's body has no controls, so the buttons are all there is, with OK last.
    EXPECT_EQ(app.dialog->focus.order, (std::vector<std::string>{"button.discard", "button.cancel", "button.ok"}));
    dialogs::cancel(app);
    frame();
    EXPECT_EQ(order("findChange", "{}"),
              (std::vector<std::string>{"modeText", "modeGREP", "modeObject", "find", "change", "scope", "caseSensitive",
                                        "wholeWord", "findNext", "changeAll", "count"}));
    EXPECT_EQ(order("print", R"({"printers": ["Office", "Lab"], "printer": "Office"})"),
              (std::vector<std::string>{"printer", "copies", "range.all", "range.range", "pages", "spreads", "marks",
                                        "bleed"}));
    EXPECT_EQ(order("newDocument", "{}"),
              (std::vector<std::string>{"preset", "width", "height", "pages", "facingPages", "columns", "gutter",
                                        "marginTop", "marginBottom", "marginInside", "marginOutside", "bleed",
                                        "primaryTextFrame"}));
    dialogs::cancel(app);
    frame();
    const std::vector<std::string> preferences = order("preferences", "{}");
    ASSERT_FALSE(preferences.empty());
    EXPECT_EQ(preferences.front(), "section");
}

// Combo boxes, radio buttons, the reference point picker, the shortcut list's buttons and the drag fields are
// stops Tab reaches and leaves: the trap of a drag field that kept Tab to itself is gone.
TEST_F(HostFixture, EveryControlOfTheseDialogsIsAStopTabReachesAndLeaves) {
    map_stop_keys();
    using Stops = std::vector<std::string>;
    // Closes the dialog before and draws a frame without it, so that no focus state carries over.
    // Unlike the test above, it keeps the bottom row's buttons, because the walk further down
    // passes through them too.
    const auto order = [&](const char* kind, const char* fields) {
        dialogs::cancel(app);
        frame();
        app.dialog = dialog_of(kind, fields);
        settle();
        return app.dialog ? app.dialog->focus.order : Stops{};
    };
    // Returns a gtest result and not a bool, so that a failure names the first stop that is
    // absent.
    const auto contains = [](const Stops& stops, std::initializer_list<const char*> wanted) {
        for (const char* key : wanted)
            if (std::ranges::find(stops, key) == stops.end()) return testing::AssertionFailure() << "no stop " << key;
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(contains(order("fittingOptions", "{}"), {"autoFit", "ff_fit", "ff_align", "cropTop"}));
    EXPECT_TRUE(contains(order("importOptions", R"({"path": "a.docx", "styles": ["Body"]})"),
                         {"removeStyles", "styleConflicts:useExisting", "styleConflicts:redefine",
                          "styleConflicts:autoRename"}));
    EXPECT_TRUE(contains(order("colorSettings", "{}"), {"wsrgb", "wscmyk", "ws_intent", "bpc", "load_profile"}));
    const Stops keys = order("keyboardShortcuts", "{}");
    EXPECT_TRUE(contains(keys, {"query", "reset_all"}));
    EXPECT_TRUE(std::ranges::any_of(keys, [](const std::string& key) { return key.starts_with("record:"); }));

    // Tab from the first stop of Guides & Pasteboard round to it again meets every stop once.
    const Stops guides = order("preferences", R"({"section": "guides"})");
    ASSERT_TRUE(contains(guides, {"snap.alignEdges", "snap.alignCenters", "snap.dimensions", "snap.spacing",
                                  "snap.zone"}));
    Stops reached;
    // With n stops, n + 1 presses have to end on the stop where they began. The last one is set
    // aside and the rest compared as sorted lists, which proves that each stop is met once
    // whatever the order. A control that kept Tab to itself would show up as a repeated name.
    for (std::size_t i = 0; i < guides.size() + 1; ++i) {
        press(kTab);
        reached.push_back(app.dialog->focus.held);
    }
    Stops walked(reached.begin(), reached.end() - 1);
    std::ranges::sort(walked);
    Stops all = guides;
    std::ranges::sort(all);
    EXPECT_EQ(walked, all);
    EXPECT_EQ(reached.front(), reached.back()) << "Tab goes round and leaves the last stop";
}

TEST_F(HostFixture, TheStyleDialogsWidgetsAreStopsInReadingOrder) {
    // A document with one page is opened first, since the style dialogs work on a document's
    // styles.
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    const auto order = [&](const char* kind, const char* fields) {
        dialogs::cancel(app);
        frame();
        app.dialog = dialog_of(kind, fields);
        settle();
        return body_stops(app.dialog);
    };
    using Stops = std::vector<std::string>;
    EXPECT_EQ(order("characterStyleOptions", R"({"new": true})"), (Stops{"section", "rename", "basedOn"}));
    EXPECT_EQ(order("characterStyleOptions", R"({"new": true, "section": "chars"})"),
              (Stops{"section", "c.fontFamily", "c.fontStyle", "c.size", "c.leading", "c.kerning", "c.tracking",
                     "c.capitalization", "c.position", "c.underline", "c.ligatures", "c.strikethrough", "c.noBreak"}));
    EXPECT_EQ(order("characterStyleOptions", R"({"new": true, "section": "color", "colorTarget": "stroke"})"),
              (Stops{"section", "colorTarget.fill", "colorTarget.stroke", "c.stroke", "c.strokeTint", "c.strokeWeight",
                     "c.strokeBehindFill"}));
    // Builds the expected order: the section list, the fifteen features, Figure Style and then the
    // twenty stylistic sets. The stops of the sets are numbered without a leading zero, while the
    // features they store are written "ss01".
    Stops open_type{"section"};
    for (const char* tag : {"dlig", "frac", "ordn", "swsh", "titl", "calt", "zero", "palt", "hkna", "locl", "mark",
                            "hist", "salt", "jalt", "ital", "figures"})
        open_type.push_back(std::string("otf.") + tag);
    for (int set = 1; set <= 20; ++set) open_type.push_back("otf.ss" + std::to_string(set));
    EXPECT_EQ(order("characterStyleOptions", R"({"new": true, "section": "openType"})"), open_type);
    const Stops drop_caps = order("paragraphStyleOptions", R"({"new": true, "section": "nested"})");
    const Stops drop_cap_stops{"section", "p.dropCapLines", "p.dropCapChars", "p.dropCapStyle", "p.dropCapAlignLeft",
                               "p.dropCapScaleDescenders"};
    ASSERT_GE(drop_caps.size(), drop_cap_stops.size());
    // Compares the first six stops only, since the nested style lists in the same section follow
    // them and are checked next.
    EXPECT_EQ(Stops(drop_caps.begin(), drop_caps.begin() + 6), drop_cap_stops);
    // Each list row's fields left to right, its delete button, then the list's add button; a row whose
    // delimiter is "chars" has its characters field after the delimiter.
    Stops nested = order("paragraphStyleOptions", R"({"new": true, "section": "nested", "p.nestedStyles": [
        {"style": "", "through": true, "count": 1, "until": {"kind": "words"}},
        {"style": "", "through": false, "count": 2, "until": {"kind": "chars", "chars": ";"}}],
        "p.nestedLineStyles": [{"style": "", "lines": 3}]})");
    ASSERT_GE(nested.size(), 6U);
    // Removes the six stops just checked, the section list and the five drop cap fields, so that
    // the lists can be compared in full.
    nested.erase(nested.begin(), nested.begin() + 6);
    EXPECT_EQ(nested, (Stops{"p.nestedStyles.0.style", "p.nestedStyles.0.through", "p.nestedStyles.0.count",
                             "p.nestedStyles.0.until", "p.nestedStyles.0.delete", "p.nestedStyles.1.style",
                             "p.nestedStyles.1.through", "p.nestedStyles.1.count", "p.nestedStyles.1.until",
                             "p.nestedStyles.1.chars", "p.nestedStyles.1.delete", "p.nestedStyles.add",
                             "p.nestedLineStyles.0.style", "p.nestedLineStyles.0.lines",
                             "p.nestedLineStyles.0.delete", "p.nestedLineStyles.add"}));
    // In Ukrainian the count follows the delimiter, on screen and in the order.
    const std::string language = app.ui.language;
    // The language is set for this one dialog and put back before the next. The expected change is
    // that "until" comes before "count", where the order above has them the other way round.
    app.ui.language = "uk";
    const Stops ukrainian = order("paragraphStyleOptions", R"({"new": true, "section": "nested", "p.nestedStyles": [
        {"style": "", "through": true, "count": 1, "until": {"kind": "words"}}]})");
    app.ui.language = language;
    ASSERT_GE(ukrainian.size(), 11U);
    // The range skips the six leading stops and takes the five of the single row.
    EXPECT_EQ(Stops(ukrainian.begin() + 6, ukrainian.begin() + 11),
              (Stops{"p.nestedStyles.0.style", "p.nestedStyles.0.through", "p.nestedStyles.0.until",
                     "p.nestedStyles.0.count", "p.nestedStyles.0.delete"}));
    EXPECT_EQ(order("paragraphStyleOptions",
                    R"({"new": true, "section": "grep", "p.grepStyles": [{"style": "", "pattern": "\\d+"}]})"),
              (Stops{"section", "p.grepStyles.0.style", "p.grepStyles.0.pattern", "p.grepStyles.0.delete",
                     "p.grepStyles.add"}));
    const Stops rules = order("paragraphStyleOptions", R"({"new": true, "section": "rules"})");
    ASSERT_GE(rules.size(), 5U);
    EXPECT_EQ(Stops(rules.begin(), rules.begin() + 5),
              (Stops{"section", "rule", "p.ruleAbove.on", "p.ruleAbove.weight", "p.ruleAbove.color"}));
    const Stops justify = order("paragraphStyleOptions", R"({"new": true, "section": "justify"})");
    EXPECT_NE(std::ranges::find(justify, "composer.singleLine"), justify.end());
    EXPECT_EQ(order("paragraphStyleOptions", R"({"new": true, "section": "indents"})").at(1), "p.align");
    EXPECT_EQ(order("deleteParagraphStyle", R"({"name": "Body"})"), Stops{"replaceWith"});
    EXPECT_EQ(order("deleteSwatch", R"({"name": "Black", "replaceWith": ""})"), Stops{"replaceWith"});
}

TEST_F(HostFixture, StyleDialogKeysStepSectionsTickFeaturesAndChooseSets) {
    map_stop_keys();
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    app.dialog = dialog_of("characterStyleOptions", R"({"new": true, "section": "color"})");
    settle();
    ASSERT_TRUE(app.dialog.has_value());
    press(kTab);
    EXPECT_EQ(app.dialog->focus.held, "section");
    // Down chooses the next section at once, from color to openType, without the list having to be
    // opened.
    press(kDown);
    EXPECT_EQ(app.dialog->s("section"), "openType");
    EXPECT_EQ(app.dialog->focus.held, "section");  // the list keeps the focus on the section it now shows
    press(kTab);
    ASSERT_EQ(app.dialog->focus.held, "otf.dlig");
    press(kSpace);
    EXPECT_EQ(compact(*app.dialog->fields.find("c.otfFeatures")), R"(["dlig"])");
    // On past the other features and Figure Style to the first stylistic set.
    press(kTab, 16);
    ASSERT_EQ(app.dialog->focus.held, "otf.ss1");
    press(kSpace);
    // The stop is called "otf.ss1" but the stored feature is "ss01". A second Space takes out that
    // entry alone and leaves "dlig" in the list.
    EXPECT_EQ(compact(*app.dialog->fields.find("c.otfFeatures")), R"(["dlig","ss01"])");
    press(kSpace);
    EXPECT_EQ(compact(*app.dialog->fields.find("c.otfFeatures")), R"(["dlig"])");
}

TEST_F(HostFixture, NestedStyleListsTakeTheKeyboard) {
    map_stop_keys();
    // Gives the list as text, or an empty text when there is no dialog or no list yet. An emptied
    // list reads "[]", so it can be told from one that was never made.
    const auto nested = [&] {
        const Value* list = app.dialog ? app.dialog->fields.find("p.nestedStyles") : nullptr;
        return list != nullptr ? compact(*list) : std::string();
    };
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    app.dialog = dialog_of("paragraphStyleOptions", R"({"new": true, "section": "nested"})");
    settle();
    ASSERT_TRUE(app.dialog.has_value());
    // Past the section list and the drop cap fields to New Nested Style, which Space presses.
    press(kTab, 7);
    ASSERT_EQ(app.dialog->focus.held, "p.nestedStyles.add");
    press(kSpace);
    EXPECT_EQ(nested(), R"([{"count":1,"style":"","through":true,"until":{"kind":"words"}}])");
    // The new row puts five stops in front of the button, and the focus still stays on it: it
    // follows the stop's key and not its place in the order.
    EXPECT_EQ(app.dialog->focus.held, "p.nestedStyles.add");
    // Back over the new row's delete button and delimiter to its count, which takes typed digits.
    press(kTab, 3, true);
    ASSERT_EQ(app.dialog->focus.held, "p.nestedStyles.0.count");
    EXPECT_NE(ImGui::GetActiveID(), 0U);
    // The count's text is selected when the field takes the keyboard, so "12" replaces the 1 and
    // does not follow it. One more frame runs before the list is read.
    frame([](ImGuiIO& in) { in.AddInputCharactersUTF8("12"); });
    frame();
    EXPECT_EQ(nested(), R"([{"count":12,"style":"","through":true,"until":{"kind":"words"}}])");
    // The delimiter combo box steps with Down; the inclusion one before it too.
    press(kTab);
    ASSERT_EQ(app.dialog->focus.held, "p.nestedStyles.0.until");
    EXPECT_EQ(ImGui::GetActiveID(), 0U);
    press(kDown);
    EXPECT_EQ(nested(), R"([{"count":12,"style":"","through":true,"until":{"kind":"characters"}}])");
    // Two steps back pass the count and reach the inclusion box, where Down turns true into false.
    press(kTab, 2, true);
    ASSERT_EQ(app.dialog->focus.held, "p.nestedStyles.0.through");
    press(kDown);
    EXPECT_EQ(nested(), R"([{"count":12,"style":"","through":false,"until":{"kind":"characters"}}])");
    // Space on the row's delete button removes it; the focus goes on to the add button.
    press(kTab, 3);
    ASSERT_EQ(app.dialog->focus.held, "p.nestedStyles.0.delete");
    press(kSpace);
    EXPECT_EQ(nested(), "[]");
    // The stop that had the focus is gone with its row, so the focus passes to the next one that
    // remains and the keyboard can carry on from there.
    EXPECT_EQ(app.dialog->focus.held, "p.nestedStyles.add");
}

// The arguments are the current choice, the number of choices and the step. No result means that
// nothing changes, as at either end, for a step of 0 or for an empty list, so the caller need not
// write the field. There is no wrapping round: from 2 of 3, a step forward gives nothing.
TEST(DialogWidgets, SteppedChoices) {
    EXPECT_EQ(dialogs::stepped_choice(std::nullopt, 3, 1), 0U);   // none chosen: the first
    EXPECT_EQ(dialogs::stepped_choice(std::nullopt, 3, -1), 0U);
    EXPECT_EQ(dialogs::stepped_choice(1, 3, 1), 2U);
    EXPECT_EQ(dialogs::stepped_choice(1, 3, -1), 0U);
    EXPECT_EQ(dialogs::stepped_choice(2, 3, 1), std::nullopt);  // the last stays
    EXPECT_EQ(dialogs::stepped_choice(0, 3, -1), std::nullopt);
    EXPECT_EQ(dialogs::stepped_choice(1, 3, 0), std::nullopt);
    EXPECT_EQ(dialogs::stepped_choice(7, 3, 1), 0U);  // a stale choice starts again
    EXPECT_EQ(dialogs::stepped_choice(0, 0, 1), std::nullopt);
}

TEST_F(HostFixture, DontSaveConfirmsWithDiscard) {
    app.dialog = dialog_of("closeDocument", R"({"name": "Doc"})");
    settle();
    const std::array<float, 4> ok = ok_fill();
    // The leftmost button of the row.
    const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Button);
    // Starts from a huge value and takes the smallest x among vertices in the plain button colour,
    // within the height of the OK button, so that other controls do not count. If none is found
    // the value stays huge and the assertion below stops the test.
    float left = 1e30F;
    for (const ImDrawVert& v : ui_test::window_drawn(modal()->DrawList).vertices)
        if (v.col == plain && v.pos.y >= ok[1] && v.pos.y <= ok[3]) left = std::min(left, v.pos.x);
    ASSERT_LT(left, ok[0]);
    // Four pixels in from the left edge is inside the button, whatever the width of its caption.
    const dialogs::HostFrame done = click(ImVec2(left + 4, (ok[1] + ok[3]) / 2));
    EXPECT_EQ(done.action, dialogs::HostAction::ok);
    // The slot in the app is empty after confirming, so the host hands back the dialog it acted
    // on. Don't Save reports the same action as OK, and the "discard" field is what tells them
    // apart.
    ASSERT_TRUE(done.acted_on.has_value());
    EXPECT_TRUE(done.acted_on->b("discard"));
}

TEST_F(HostFixture, WriteBackKeepsTheLivePreview) {
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
    app.session.set_active(0);
    // Keeps the document as it is now, to compare identity with later and not just content.
    const auto before = app.session.active_doc()->doc;
    // The preview has to run within an interaction; cancelling the dialog at the end is what takes
    // that interaction back.
    ASSERT_TRUE(app.session.begin_interaction("Step and Repeat"));
    ASSERT_TRUE(app.session.preview("test.touch", Value(Object{})));
    const auto previewed = app.session.active_doc()->doc;
    const std::size_t undo_depth = app.session.active_doc()->history->undo.size();
    // The fields give the parameters already previewed, so the body runs nothing again.
    app.dialog = dialog_of("cmd:edit.stepAndRepeat", R"({"preview": true, "count": "1", "horizontal": "1p0",
        "vertical": "1p0", "_previewed": {"count": 1, "dx": 12.0, "dy": 12.0}})");
    settle();
    ASSERT_TRUE(app.dialog.has_value());
    // The very same document object and an unchanged undo depth show that drawing the dialog
    // neither ran the preview again nor recorded a step.
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(previewed));
    EXPECT_EQ(app.session.active_doc()->history->undo.size(), undo_depth);
    frame([](ImGuiIO& io) { io.KeysDown[kHostEscape] = true; });
    // Escape has to bring back the document from before the preview, again as the same object.
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(before));
}

TEST_F(HostFixture, UnknownKindsDrawNoBody) {
    for (const char* kind : {"FindChange", "nothing"}) {
        app.dialog = dialog_of(kind, R"({"field": "value"})");
        settle();
        ImGuiWindow* body = nullptr;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && window->ParentWindow == modal()) body = window;
        ASSERT_NE(body, nullptr) << kind;
        // The host still makes a body window for an unknown kind, so the proof lies in its
        // drawing, which has no vertices at all.
        EXPECT_EQ(body->DrawList->VtxBuffer.Size, 0) << kind;
        dialogs::cancel(app);
    }
    // A known kind is the counter-check: here the same search finds a body with something drawn,
    // so the zero above cannot come from looking at the wrong window.
    app.dialog = dialog_of("goToPage", "{}");
    settle();
    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && window->ParentWindow == modal()) body = window;
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->DrawList->VtxBuffer.Size, 0);
}

// Every dialog with a body of its own, opened over a document: each control it draws is one of the stops it
// reports (or a button of the bottom row), and Tab walks those stops in the order reported, each once, and
// round to the first again.
TEST_F(HostFixture, EveryDialogsControlsAreItsStopsAndTabWalksThemInOrder) {
    map_stop_keys();
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 1})));
    app.session.set_active(0);
    const std::vector<std::pair<std::string, std::string>> openings = dialog_openings();
    int swept = 0;
    for (const auto& [kind, fields] : openings) {
        SCOPED_TRACE(kind + " " + fields);
        dialogs::cancel(app);
        frame();
        // The opening is set directly after a cancel and one empty frame, so each dialog in the
        // sweep starts without focus from the one before.
        app.dialog = dialog_of(kind, fields.c_str());
        settle();
        if (!app.dialog) continue;  // a kind that closes at once without what it works on
        ++swept;
        // Copied before any key is pressed, because the walk below changes the dialog's own focus
        // and may even close the dialog.
        const dialogs::DialogFocus focus = app.dialog->focus;
        // A stop's box is given as left, top, width and height, whereas the drawn frames below are
        // left, top, right and bottom; that is why their centres are worked out by halving sums.
        // One pixel of tolerance covers rounding.
        const auto within = [](const std::array<float, 4>& box, float x, float y) {
            return x >= box[0] - 1 && x <= box[0] + box[2] + 1 && y >= box[1] - 1 && y <= box[1] + box[3] + 1;
        };
        for (const std::array<float, 4>& frame_box : ui_test::drawn_control_frames(ImGui::FindWindowByName(dialogs::kDialogArea))) {
            const float x = (frame_box[0] + frame_box[2]) / 2;
            const float y = (frame_box[1] + frame_box[3]) / 2;
            const bool a_stop = std::ranges::any_of(focus.boxes, [&](const auto& stop) { return within(stop.second, x, y); }) ||
                                std::ranges::any_of(focus.buttons, [&](const auto& b) { return within(b.second, x, y); });
            EXPECT_TRUE(a_stop) << "a control at (" << frame_box[0] << ", " << frame_box[1] << ")-(" << frame_box[2]
                                << ", " << frame_box[3] << ") is no stop";
        }
        std::vector<std::string> walked;
        // One press more than there are stops shows the return to the first. The loop also ends if
        // the dialog closes on the way, and the shorter walk then fails the comparison.
        for (std::size_t i = 0; i < focus.order.size() + 1 && app.dialog; ++i) {
            press(kTab);
            if (app.dialog) walked.push_back(app.dialog->focus.held);
        }
        std::vector<std::string> wanted = focus.order;
        // The reported order with its first stop added again at the end is the full round
        // expected. A dialog without stops expects an empty list, although one press is still
        // made.
        if (!wanted.empty()) wanted.push_back(wanted.front());
        EXPECT_EQ(walked, wanted);
    }
    // Dialogs that close at once are skipped above, so a minimum count keeps the sweep from
    // passing with hardly any of them tested.
    EXPECT_GE(swept, 60);
}

// Every dialog of that sweep, drawn in Arabic, shows no English word: only names, units and key names, and what
// the opening itself hands the dialog (file, printer and style names).
TEST_F(HostFixture, EveryDialogDrawsItsTextsInArabic) {
    app.ui.language = "ar";
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 1})));
    app.session.set_active(0);
    // Findings are gathered over all openings and reported together at the end, so one run lists
    // each offending text instead of stopping at the first.
    std::map<std::string, std::set<std::string>> english;  // a text drawn with English in it → the dialogs
    for (const auto& [kind, fields] : dialog_openings()) {
        dialogs::cancel(app);
        frame();
        app.dialog = dialog_of(kind, fields.c_str());
        settle();
        if (!app.dialog) continue;
        // What the opening hands the dialog, and the document's own: its page size, font and text, the names new
        // styles and a table of contents are given, a cross-reference format, the swatch that paints with the
        // text and one typed in a field; and the toolkit's colour picker, which labels its preview itself.
        std::vector<std::string_view> given = ui_test::latin_words(fields);
        for (std::string_view name : {"Letter", "Source Serif 4 Regular", "hello", "Paragraph Style 1",
                                      "Character Style 1", "TOC Title", "Full Paragraph & Page", "Text Color",
                                      "[Black]", "Current"})
            std::ranges::copy(ui_test::latin_words(name), std::back_inserter(given));
        // Looks at the texts the last settled frame drew, word by word; a text with a single
        // unexpected English word is reported whole.
        for (const std::string& text : ui_test::drawn_texts())
            for (std::string_view word : ui_test::english_words("ar", text))
                if (std::ranges::find(given, word) == given.end()) english[text].insert(kind + " " + fields);
    }
    std::string listing;
    for (const auto& [text, where] : english) listing += "\n  “" + text + "” in " + *where.begin();
    EXPECT_TRUE(english.empty()) << english.size() << " texts drawn in English:" << listing;
}

// Every command form a menu item opens, drawn in Arabic with its fields empty (so each hint shows), shows no
// English word beyond the names of the document and the words every language keeps; nor does any choice of its
// combo boxes.
TEST_F(HostFixture, EveryMenuCommandFormDrawsItsTextsInArabic) {
    app.ui.language = "ar";
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({1, 1})));
    app.session.set_active(0);
    // The document's own names, a format's name, and the keys and values a hint shows as they are typed (the
    // engine reads them so); the default entry style's name is a document name too.
    std::vector<std::string_view> given{"LaTeX", "null",      "style",     "level", "entryStyle", "pageNumber",
                                        "separator", "styles", "after", "before", "none"};
    for (std::string_view name : {"TOC Level n", "TOC Title"})
        std::ranges::copy(ui_test::latin_words(name), std::back_inserter(given));
    std::map<std::string, std::set<std::string>> english;  // a text drawn with English in it → the commands
    int swept = 0;
    for (const menus::MenuDef& menu : menus::menu_table()) {
        for (std::string_view entry : menu.entries) {
            // An entry that names its parameters runs with them; the others open the form when it asks.
            if (!entry.starts_with("cmd:") || std::ranges::count(entry, '|') >= 2) continue;
            // The key lies between the "cmd:" prefix, four characters long, and the first bar:
            // "cmd:a.b|rest" gives "a.b". Without a bar the length is larger than the text, and
            // the rest of the entry is taken.
            const std::string key(entry.substr(4, entry.find('|') - 4));
            if (!menus::asks_in_form(key)) continue;
            dialogs::cancel(app);
            frame();
            // Started as the menu would start it, with no parameters, which is what makes the
            // command ask for them in its form.
            menus::activate_inner(app, key, Value());
            if (!app.dialog || app.dialog->id != "cmd:" + key) continue;  // a dialog of its own
            // Removes what the form was filled in with, since an entry that has a value does not
            // show its hint.
            app.dialog->fields = Object{};
            settle();
            ++swept;
            for (const std::string& text : ui_test::drawn_texts())
                for (std::string_view word : ui_test::english_words("ar", text))
                    if (std::ranges::find(given, word) == given.end()) english[text].insert(key);
            // Whole, as the tables hold them: the hints are cut at the entry's edge, the choices drawn only
            // when the combo box opens.
            for (const dialogs::CommandField& field : dialogs::form_fields(app, *app.dialog)) {
                // Fields already settled by the opening are passed over, as they are not asked for
                // in the form.
                if (field.given) continue;
                std::vector<std::string> texts{dialogs::humanize(field.name), dialogs::field_hint(field)};
                if (field.entry == dialogs::FieldEntry::choice)
                    for (const std::string& choice : field.choices) texts.push_back(dialogs::humanize(choice));
                // These texts come from the form's description and not from the drawing, so they
                // are translated here first. The mark "(whole)" in the report tells them from
                // texts found on screen.
                for (const std::string& text : texts)
                    for (std::string_view word : ui_test::english_words("ar", velmora_ui::i18n::tr("ar", text)))
                        if (std::ranges::find(given, word) == given.end()) english["(whole) " + text].insert(key);
            }
        }
    }
    std::string listing;
    for (const auto& [text, where] : english) listing += "\n  \u201c" + text + "\u201d in " + *where.begin();
    EXPECT_TRUE(english.empty()) << english.size() << " texts drawn in English:" << listing;
    // Many entries are passed over above, so this minimum shows that a fair number of forms was
    // really drawn.
    EXPECT_GE(swept, 30);
}

// The widgets, drawn in a window of their own.
struct WidgetHarness : HostFixture {
    // None of these values is in the form its widget would write: the flag is a text, the size
    // lacks its pica mark and the red is above 255. A widget that writes without being touched
    // would therefore give itself away.
    Dialog dialog = dialog_of("x", R"({"flag": "yes", "size": "2", "colour": [300, 0, 0]})");
    // Draws one frame with the three widgets at fixed places, so that the press points used in the
    // test keep hitting them. The second callback runs inside the window just before the measure
    // field, which lets a test take the focus away and have the field notice it in the same frame.
    void draw(const std::function<void(ImGuiIO&)>& input, const std::function<void()>& before = {}) {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& key : io.KeysDown) key = false;
        io.MouseDown[0] = false;
        if (input) input(io);
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        dialogs::check(dialog, "flag", "Flag");
        ImGui::SetCursorScreenPos(ImVec2(10, 50));
        if (before) before();
        dialogs::measure_field(dialog, "size", 100);
        ImGui::SetCursorScreenPos(ImVec2(10, 90));
        dialogs::color_field(dialog, "colour");
        ImGui::End();
        gui.end_frame();
    }
    // Goes through the same three frames as the host's click, but draws the widget window instead
    // of the modal.
    void press_at(ImVec2 at) {
        draw([&](ImGuiIO& io) { io.MousePos = at; });
        draw([&](ImGuiIO& io) {
            io.MousePos = at;
            io.MouseDown[0] = true;
        });
        draw([&](ImGuiIO& io) { io.MousePos = at; });
    }
};

TEST_F(WidgetHarness, CheckMeasureAndColourWriteOnlyOnChange) {
    // Two frames are drawn without input, because a value written back in the first would still be
    // there after the second.
    draw({});
    draw({});
    EXPECT_EQ(dialog.s("flag"), "yes");  // untouched: left as it was
    EXPECT_EQ(dialog.s("size"), "2");
    EXPECT_EQ(compact(*dialog.fields.find("colour")), "[300,0,0]");

    // The text "yes" does not count as on, so the first click switches the box on and stores a
    // real boolean.
    press_at(ImVec2(16, 16));
    EXPECT_TRUE(dialog.b("flag"));

    // Focus on the measure entry: "2" stays while focused, becomes "2p0" when focus leaves.
    press_at(ImVec2(40, 58));
    EXPECT_EQ(dialog.s("size"), "2");
    ASSERT_NE(ImGui::GetActiveID(), 0U);
    // Taking the active item away makes the field lose the focus, and only then is the text
    // rewritten. Rewriting it earlier would change the text under the user's hands.
    draw({}, [] { ImGui::ClearActiveID(); });
    EXPECT_EQ(dialog.s("size"), "2p0");

    // A number set from outside goes through the same rewriting: 30.5 points become 2 picas and
    // 6.5 points.
    dialog.set_field("size", Value(30.5));
    press_at(ImVec2(40, 58));
    draw({}, [] { ImGui::ClearActiveID(); });
    EXPECT_EQ(dialog.s("size"), "2p6.5");

    // Text that is no measure stays as typed when the focus leaves, so a slip can be corrected and
    // is not lost.
    dialog.set_field("size", Value("abc"));
    press_at(ImVec2(40, 58));
    draw({}, [] { ImGui::ClearActiveID(); });
    EXPECT_EQ(dialog.s("size"), "abc");
}

}  // namespace
