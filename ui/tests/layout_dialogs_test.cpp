// The document and page layout dialogs: parameters built from their fields,
// live previews, linked margins, the page size presets, the frame options
// sent on OK, Step and Repeat, the openers and what OK does for each kind.
#include <imgui.h>

#include <functional>
#include <limits>

#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/frame_options.hpp"
#include "ui/dialogs/guides.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/dialogs/margins.hpp"
#include "ui/dialogs/setup.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/step_repeat.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/dialogs/zavedu.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
using velmora_geom::units::Unit;
using velmora_ui::dialogs::Dialog;
namespace dialogs = velmora_ui::dialogs;

// The fields go in as parsed JSON and keep their types, so a test can give a margin as the number
// 0, the text "0" or the text "1p0". That matters for lengths: a bare JSON number is taken as
// points, while bare text is read in the dialog's unit.
Dialog layout_dialog(std::string_view kind, const char* fields) { return Dialog::create(kind, json(fields)); }

// The parameters as compact JSON, or "error: " and the message.
std::string layout_params_text(const Dialog& dialog) {
    // Folding the error into the returned text lets one table of expected strings hold both
    // accepted and refused fields.
    auto params = dialogs::zavedu_dialog_params(dialog);
    return params ? compact(*params) : "error: " + params.error();
}

// An application over every command, drawing the open dialog in a context of its own.
struct LayoutFixture : ::testing::Test {
    // The session starts with no document, which several tests rely on to check the behaviour
    // without one. The others call new_document or add a document themselves first.
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()),
                               velmora_ui::Services{}};
    kit_test::GuiContext gui;

    // A new document of `pages` single pages, in `unit`.
    void new_document(std::uint64_t pages, Unit unit = Unit::picas, bool facing = false) {
        // Pages and facing go through the file.new command, while the units are written straight
        // into the settings afterwards. The ASSERT below returns from this helper alone, so a test
        // whose document could not be made still runs on after the failure is recorded.
        auto made = app.run("file.new", Value(Object{{"pages", Value(pages)}, {"facingPages", Value(facing)}}));
        ASSERT_TRUE(made.has_value()) << made.error();
        velmora_engine::Document& doc = app.session.active_doc()->doc.make_mut();
        doc.settings.make_mut().horizontal_units = unit;
        doc.settings.make_mut().vertical_units = unit;
    }
    // Looks the document up again at each call, because previews, commands and undo put another
    // one in its place. Keep the shared pointer instead, as the tests do with `before`, when an
    // earlier state has to be compared later.
    [[nodiscard]] const velmora_engine::Document& doc() const { return *app.session.active_doc()->doc; }
    // `index` counts pages through the whole document from 0 and must name an existing page, since
    // the located pair is dereferenced directly. The pair is the spread and the page within it:
    // with spreads of 2, 2 and 3 pages, index 5 gives spread 2, page 1.
    [[nodiscard]] const velmora_doc::page::Page& page(std::size_t index) const {
        const auto at = doc().locate_page(index);
        return doc().spreads[at->first]->pages[at->second];
    }
    // Compared with an earlier reading, as in depth + 1, and not with a fixed number, so the
    // entries left by a test's own preparation don't matter.
    [[nodiscard]] std::size_t undo_depth() const { return app.session.active_doc()->history->undo.size(); }

    // One frame of the modal host with the open dialog.
    void frame() {
        // Seeding of empty dialogs, linking of margins and live previews all happen while the
        // dialog is shown. An edit made with set() therefore has no effect on the document until
        // the next call of this.
        gui.begin_frame();
        dialogs::show(app, gui.get());
        gui.end_frame();
    }
    // A field edited between frames, as the control port does.
    void set(std::string_view key, Value value) {
        // Fails the test and returns when the dialog has closed, so the optional is not
        // dereferenced empty.
        ASSERT_TRUE(app.dialog.has_value());
        app.dialog->set_field(key, std::move(value));
    }
    // Reads the field as text whatever its JSON type: the number 5 gives "5" and an array gives
    // its compact JSON, such as "[4,5,6]". The "<closed>" marker makes a comparison fail with a
    // clear text when the dialog is gone.
    [[nodiscard]] std::string field(std::string_view key) const { return app.dialog ? app.dialog->s(key) : "<closed>"; }
    // A canvas with `page` in view.
    void canvas_on(std::size_t page = 0) {
        // The openers take their page from what is in view, so a test that opens a dialog for a
        // given page must call this first. `page` counts from 0.
        app.canvas_rect = velmora_ui::WindowRect{0, 0, 1000, 800};
        velmora_ui::canvas::go_to_page(app, page);
    }
    void canvas_and_page() { canvas_on(0); }
};

// --- Parameters of Margins and Columns and Create Guides ----------------------

TEST(LayoutParams, MarginsAndGuidesFromTheirFields) {
    const char* margins = R"("marginTop": "1p0", "marginBottom": 0, "marginInside": "0", "marginOutside": "0", "gutter": "1p0")";
    // `more` is pasted after the shared fields, so it has to begin with a comma. The gutter case
    // repeats a key that `margins` already has, and its expected message shows that the later
    // value is the one read.
    const auto mc = [&](const std::string& more) {
        return layout_dialog("marginsAndColumns", ("{" + std::string(margins) + more + "}").c_str());
    };
    struct Case {
        Dialog dialog;
        const char* expected;
    };
    // Fields are checked in the order top, bottom, inside, outside, gutter, and the first bad one
    // gives the message: the case with "x" for outside has no gutter at all, yet outside is named.
    // A column count of 1e30 stops at 18446744073709551615, the largest unsigned 64-bit value,
    // instead of wrapping.
    const Case cases[] = {
        // Margins and their messages; -0 reads as 0.
        {layout_dialog("marginsAndColumns", R"({"marginTop": "-0", "marginBottom": 0, "marginInside": 0,
            "marginOutside": 0, "gutter": 0, "target": "all"})"),
         R"({"adjustZavedu":false,"columns":1,"gutter":0.0,"margins":{"bottom":0.0,"inside":0.0,"outside":0.0,"top":0.0}})"},
        {layout_dialog("marginsAndColumns", R"({"marginTop": "-1"})"),
         "error: Enter a valid top value, e.g. 12 or 12 mm."},
        {layout_dialog("marginsAndColumns", R"({"marginTop": 1, "marginBottom": ""})"),
         "error: Enter a valid bottom value, e.g. 12 or 12 mm."},
        {layout_dialog("marginsAndColumns", R"({"marginTop": 1, "marginBottom": 1, "marginInside": 1,
            "marginOutside": "x"})"),
         "error: Enter a valid outside value, e.g. 12 or 12 mm."},
        {mc(R"(, "gutter": "")"), "error: Enter a valid gutter value, e.g. 12 or 12 mm."},
        // Columns: truncated, at least 1, capped.
        {mc(R"(, "columns": "2.9", "target": "all", "adjustZavedu": true)"),
         R"({"adjustZavedu":true,"columns":2,"gutter":12.0,"margins":{"bottom":0.0,"inside":0.0,"outside":0.0,"top":12.0}})"},
        {mc(R"(, "columns": 0, "target": "all")"),
         R"({"adjustZavedu":false,"columns":1,"gutter":12.0,"margins":{"bottom":0.0,"inside":0.0,"outside":0.0,"top":12.0}})"},
        {mc(R"(, "columns": "1e30", "target": "all")"),
         R"({"adjustZavedu":false,"columns":18446744073709551615,"gutter":12.0,"margins":{"bottom":0.0,"inside":0.0,"outside":0.0,"top":12.0}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(layout_params_text(c.dialog), c.expected) << compact(c.dialog.fields);

    // The pages chosen by the target.
    const std::pair<const char*, const char*> targets[] = {
        {R"(, "target": "spread", "spreadPages": [4, 5], "page": 4)", "[4,5]"},
        {R"(, "target": "spread", "spreadPages": [], "page": 7)", "[7]"},
        {R"(, "target": "spread", "page": 7)", "[7]"},
        {R"(, "target": "page", "spreadPages": [4, 5], "page": 5)", "[5]"},
        {R"(, "target": "what", "page": -1)", "[0]"},
        {R"(, "target": "spread", "spreadPages": [0, "x", -2, 3])", "[0,3]"},
        {R"(, "target": "page", "parent": 1, "parentPage": 2, "page": 9)", "[2]"},
        {R"(, "target": "spread", "parent": 1, "spreadPages": [])", "[]"},
        {R"(, "target": "page", "parent": -1, "parentPage": 2, "page": 3)", "[3]"},
        {R"(, "target": "page", "parent": 1.5, "parentPage": 2, "page": 3)", "[3]"},
    };
    // For document pages an empty or absent spread list falls back to the current page, but on a
    // parent it stays empty. An unknown target acts like "page". A page of -1 becomes 0, whereas a
    // negative or non-numeric entry in the spread list is dropped. A parent of -1 or 1.5 is no
    // index, so the dialog is treated as one for document pages and `page` is used instead of
    // `parentPage`.
    for (const auto& [more, pages] : targets) {
        auto params = dialogs::zavedu_dialog_params(mc(more));
        ASSERT_TRUE(params.has_value()) << more;
        ASSERT_NE(params->find("pages"), nullptr) << more;
        EXPECT_EQ(compact(*params->find("pages")), pages) << more;
        // The comma in the searched text is what tells the cases apart: "parent": 1.5 starts the
        // same way but has no comma after the 1. Rows with -1 or 1.5 must therefore come out
        // without a parent parameter.
        const bool parent = std::string_view(more).find("\"parent\": 1,") != std::string_view::npos;
        EXPECT_EQ(params->find("parent") != nullptr, parent) << more;
    }
    // The current page is given here on purpose: with target "all" it must not leak into the
    // parameters.
    EXPECT_EQ(dialogs::zavedu_dialog_params(mc(R"(, "target": "all", "page": 3)"))->find("pages"), nullptr);

    // Create Guides: counts from 0, both gutters named "gutter", the page only for one page.
    EXPECT_EQ(layout_params_text(layout_dialog("createGuides", R"({"rows": "2.9", "columns": "x", "rowGutter": "1p",
        "columnGutter": 6, "fitTo": "", "spread": {"kind": "parent", "index": 1}, "page": "odd", "target": "page"})")),
              R"({"columnGutter":6.0,"columns":0,"fitTo":"","page":"odd","removeExisting":false,"rowGutter":12.0,"rows":2,"spread":{"index":1,"kind":"parent"}})");
    // With no spread field the parameter falls back to 0, and target "spread" leaves out the page
    // even though one is set. Zero rows stay 0 here, while Margins and Columns raises zero columns
    // to 1.
    EXPECT_EQ(layout_params_text(layout_dialog("createGuides", R"({"rows": 0, "columns": 1e30, "rowGutter": 0,
        "columnGutter": 0, "removeExisting": true, "target": "spread", "page": 1})")),
              R"({"columnGutter":0.0,"columns":18446744073709551615,"fitTo":"","removeExisting":true,"rowGutter":0.0,"rows":0,"spread":0})");
    EXPECT_EQ(layout_params_text(layout_dialog("createGuides", R"({"rowGutter": 1, "columnGutter": "-2"})")),
              "error: Enter a valid gutter, e.g. 12 or 12 mm.");
}

// --- Shared pieces -------------------------------------------------------------

TEST(LayoutShared, LinkedMargins) {
    // Linked: an edit reaches all four as the same text, numbers compared as their text.
    Dialog d = layout_dialog("marginsAndColumns", R"({"link": true, "marginTop": 12, "marginBottom": "3p",
        "marginInside": 12, "marginOutside": "1p"})");
    // The first call has no record to compare with, so it stores the four texts under "_margins"
    // and copies nothing, even though the link is on and the margins differ. The order is top,
    // bottom, inside, outside.
    dialogs::link_margins(d);
    EXPECT_EQ(compact(*d.fields.find("_margins")), R"(["12","3p","12","1p"])");
    d.set_field("marginBottom", Value("10 mm"));
    // Compared with the record, the bottom text went from "3p" to "10 mm", so that text is the one
    // spread to all four.
    dialogs::link_margins(d);
    EXPECT_EQ(dialogs::margin_texts(d), (std::vector<std::string>(4, "10 mm")));
    // The top margin began as the number 12; the copied value replaces it as text, so the type of
    // a linked field can change.
    EXPECT_TRUE(d.fields.find("marginTop")->is_string());
    // Two edits in one call: the first in table order wins.
    d.set_field("marginTop", Value("1"));
    d.set_field("marginOutside", Value("2"));
    // The record now holds "10 mm" four times, so top "1" and outside "2" both count as edits. Top
    // comes first, and its copy overwrites the "2".
    dialogs::link_margins(d);
    EXPECT_EQ(dialogs::margin_texts(d), (std::vector<std::string>(4, "1")));

    // Unlinked: only the edited one changes; turning the link on copies nothing by itself.
    Dialog u = layout_dialog("marginsAndColumns", R"({"link": false, "marginTop": "1", "marginBottom": "2",
        "marginInside": "3", "marginOutside": "4", "_margins": 5})");
    dialogs::link_margins(u);  // an unreadable record counts as no change
    u.set_field("marginTop", Value("9"));
    dialogs::link_margins(u);
    u.set_field("link", Value(true));
    // This holds only if the record was also refreshed while unlinked. Had it still said "1" for
    // the top, the "9" would look like a fresh edit now and be copied over the other three.
    dialogs::link_margins(u);
    EXPECT_EQ(dialogs::margin_texts(u), (std::vector<std::string>{"9", "2", "3", "4"}));
}

// The first letter becomes a capital, and each later capital becomes a space and its small letter.
// Abbreviations are not recognised, so "RGB" is split into three single letters, and a digit
// starts no new word.
TEST(LayoutShared, ChoiceLabels) {
    EXPECT_EQ(dialogs::humanize("leftToRight"), "Left to right");
    EXPECT_EQ(dialogs::humanize("x4"), "X4");
    EXPECT_EQ(dialogs::humanize("page"), "Page");
    EXPECT_EQ(dialogs::humanize("RGB"), "R g b");
}

// --- Live preview --------------------------------------------------------------

TEST_F(LayoutFixture, MarginsPreviewRunsOnceFromTheStartingDocument) {
    new_document(2);
    // A second handle to the starting document, kept so that later checks can ask for the very
    // same object with ptr_eq and not just for equal contents.
    const auto before = app.session.active_doc()->doc;
    const double top = page(0).margins.top;
    const std::size_t depth = undo_depth();
    app.dialog = layout_dialog("marginsAndColumns", R"({"marginTop": "6p", "marginBottom": "3p", "marginInside": "3p",
        "marginOutside": "3p", "gutter": "1p", "columns": 1, "target": "page", "page": 0})");
    frame();
    EXPECT_FALSE(app.session.active_doc()->interaction.has_value());  // no preview until ticked
    set("preview", true);
    frame();
    ASSERT_TRUE(app.session.active_doc()->interaction.has_value());
    // 6p is six picas of 12 points, so 72.
    EXPECT_EQ(page(0).margins.top, 72);
    const auto first = app.session.active_doc()->doc;
    frame();  // nothing changed: nothing runs again
    // Comparing identity is stricter than comparing margins: running the command again with the
    // same parameters would give the same numbers, but not necessarily the same object.
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(first));

    // A second change previews from the starting document, not from the first preview.
    set("marginTop", Value("2p"));
    set("target", Value("all"));
    // Both edits reach the document in one preview: 2p is 24 points, and target "all" now takes in
    // the second page, which the first preview left alone.
    frame();
    EXPECT_EQ(page(0).margins.top, 24);
    EXPECT_EQ(page(1).margins.top, 24);
    // The snapshot taken when the preview began has to survive later previews. It is what each new
    // preview starts from and what turning the preview off brings back.
    EXPECT_TRUE(app.session.active_doc()->interaction->snapshot.ptr_eq(before));

    // An invalid value keeps the last preview and shows its message.
    set("marginBottom", Value("-1"));
    frame();
    EXPECT_EQ(field("status"), "Enter a valid bottom value, e.g. 12 or 12 mm.");
    // Fields that can't be turned into parameters leave the document alone, so the 24 from the
    // last good preview stays. A refusal by the command itself behaves differently, as the guides
    // test shows.
    EXPECT_EQ(page(1).margins.top, 24);

    // Off: the document as it was, no message.
    set("preview", false);
    frame();
    // The starting object itself is put back, not a document with the change reversed. Dropping
    // "_previewed" as well means that ticking the preview again runs it afresh.
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(before));
    EXPECT_FALSE(app.session.active_doc()->interaction.has_value());
    EXPECT_EQ(app.dialog->fields.find("status"), nullptr);
    EXPECT_EQ(app.dialog->fields.find("_previewed"), nullptr);

    // On again, then OK: exactly one undoable change.
    set("marginBottom", Value("3p"));
    set("preview", true);
    frame();
    // OK is pressed with a preview still showing. The previewed change must not be counted as well
    // as the confirmed one, hence one new undo entry, and a single undo has to lead back to the
    // original top margin and not to a previewed state.
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(undo_depth(), depth + 1);
    EXPECT_EQ(page(1).margins.top, 24);
    ASSERT_TRUE(app.run("edit.undo", Value(Object{})));
    EXPECT_EQ(page(1).margins.top, top);
}

TEST_F(LayoutFixture, GuidesPreviewAddsNothingFreshAndShowsARefusal) {
    new_document(1);
    canvas_and_page();
    // Opened with a canvas in view, the dialog starts with zero rows and columns, as the recorded
    // parameters below show. Ticking the preview at once therefore adds no guides.
    dialogs::open_create_guides(app);
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(field("rowGutter"), "1p0");
    const auto before = app.session.active_doc()->doc;
    set("preview", true);
    frame();
    // A preview that adds nothing still begins an interaction, so cancelling or unticking goes the
    // same way as for one that does.
    ASSERT_TRUE(app.session.active_doc()->interaction.has_value());
    EXPECT_TRUE(page(0).guides.empty());
    // "_previewed" records the parameters of the last preview, already converted: the field "1p0"
    // appears as 12.0. They are compared as sent, with the page counted within its spread.
    EXPECT_EQ(compact(*app.dialog->fields.find("_previewed")),
              R"({"columnGutter":12.0,"columns":0,"fitTo":"margins","page":0,"removeExisting":false,"rowGutter":12.0,"rows":0,"spread":{"index":0,"kind":"doc"}})");

    set("rows", Value("3"));
    frame();
    EXPECT_FALSE(page(0).guides.empty());
    // The command refuses 1001 rows: its message, and the page without guides.
    set("rows", Value("1001"));
    frame();
    EXPECT_EQ(field("status"), "This couldn't be done: Rows must not exceed 1000. Check what you entered and try again.");
    // The guides of the three-row preview are taken away when the command refuses, unlike an
    // unreadable field, which keeps the last preview. The record is set for refused parameters
    // too.
    EXPECT_TRUE(page(0).guides.empty());
    EXPECT_TRUE(app.dialog->fields.find("_previewed") != nullptr);

    // OK with the refused value stays open with the message and no preview.
    auto ok = dialogs::confirm(app);
    // Two texts exist for one refusal: the returned error keeps the command name and the
    // backticks, while the dialog's status holds that error passed through app.shown().
    EXPECT_FALSE(ok.has_value());
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->fields.find("_previewed"), nullptr);
    EXPECT_EQ(field("status"), app.shown(ok.error()));
    EXPECT_EQ(ok.error(), "invalid parameters for `zavedu.createGuides`: `rows` must not exceed 1000");
    // A failed OK also ends the preview, so what remains behind the open dialog is the starting
    // document itself.
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(before));
    // Cancel after a new preview: the document as it was.
    set("rows", Value("2"));
    frame();
    EXPECT_FALSE(page(0).guides.empty());
    dialogs::cancel(app);
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(before));
}

// --- Margins and Columns -------------------------------------------------------

TEST_F(LayoutFixture, MarginsBodyLinksEqualMarginsAndShowsOnlyTextMessages) {
    EXPECT_TRUE(dialogs::margins_facing(app));  // no document: Inside and Outside
    new_document(1);
    EXPECT_FALSE(dialogs::margins_facing(app));  // single pages: Left and Right
    canvas_on(0);
    dialogs::open_margins_and_columns(app);
    ASSERT_TRUE(app.dialog.has_value());
    frame();
    // The opener's fields are completed by the first frame, which decides the link from the
    // margins. Checking before a frame was drawn would tell nothing about it.
    EXPECT_TRUE(app.dialog->b("link"));  // four equal margins open linked
    // A typed top margin reaches the other three in the same frame, and the preview.
    set("preview", true);
    set("marginTop", Value("6p0"));
    frame();
    EXPECT_EQ(dialogs::margin_texts(*app.dialog), (std::vector<std::string>(4, "6p0")));
    // Linking has to come before the preview within a frame. In the other order the preview would
    // apply 6p0 to the top alone, and the page would not have 72 points on all four sides yet.
    EXPECT_EQ(page(0).margins, velmora_doc::page::Margins::all(72));
    // A cleared gutter: its message, nothing previewed anew.
    set("gutter", Value(""));
    frame();
    EXPECT_EQ(field("status"), "Enter a valid gutter value, e.g. 12 or 12 mm.");
    dialogs::cancel(app);

    // Unequal margins open unlinked; the link turned on changes none of them.
    app.dialog = layout_dialog("marginsAndColumns", R"({"marginTop": "1p", "marginBottom": "2p", "marginInside": "3p",
        "marginOutside": "4p", "gutter": "1p", "status": 5})");
    frame();
    // The fields above contain no "link", so this value was worked out from the four different
    // margins while drawing.
    EXPECT_FALSE(app.dialog->b("link"));
    set("link", true);
    frame();
    // Turning the link on is not an edit of a margin: all four texts match the record, so there is
    // nothing to copy until one of them is typed.
    EXPECT_EQ(dialogs::margin_texts(*app.dialog), (std::vector<std::string>{"1p", "2p", "3p", "4p"}));
    EXPECT_EQ(field("status"), "5");  // a number is kept but not drawn
}

// Parent 0 is a valid index, the first parent, so the wording has to depend on the field being a
// usable index and not on it being nonzero. The flag passed last is false for the parent and true
// for the document pages.
TEST(LayoutMargins, ParentPagesOfferNoAllPages) {
    const auto values = [](const Dialog& d, bool all) {
        std::string out;
        for (const auto& choice : dialogs::target_choices("", d, all)) out += choice.value + "=" + choice.label + ";";
        return out;
    };
    EXPECT_EQ(values(layout_dialog("marginsAndColumns", R"({"parent": 0})"), false),
              "page=This page;spread=Both pages of the parent spread;");
    EXPECT_EQ(values(layout_dialog("marginsAndColumns", "{}"), true),
              "page=This page;spread=Both pages of the spread;all=All pages;");
}

// --- Openers -------------------------------------------------------------------

TEST_F(LayoutFixture, OpenersFillFromWhatIsInView) {
    // Nothing without a document.
    dialogs::open_margins_and_columns(app);
    dialogs::open_create_guides(app);
    dialogs::open_document_setup(app);
    EXPECT_FALSE(app.dialog.has_value());

    // The second page of a three-page spread whose first page is page 4.
    app.session.add_document(velmora_engine::DocState(ui_test::document_of({2, 2, 3})));
    app.session.set_active(app.session.docs.size() - 1);
    canvas_on(5);
    // Checks the starting point before opening, so that a view that landed on another page isn't
    // mistaken for an opener that filled in the wrong fields.
    ASSERT_EQ(velmora_ui::canvas::current_page(app), 5U);
    dialogs::open_margins_and_columns(app);
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->id, "marginsAndColumns");
    EXPECT_EQ(field("page"), "5");
    EXPECT_EQ(field("spreadPages"), "[4,5,6]");
    EXPECT_EQ(field("target"), "page");
    // The text names the page by its label from the session, while the "page" field holds the
    // index counted from 0. The two must not be swapped.
    EXPECT_EQ(field("where"), "page " + app.session.page_label(5));
    EXPECT_EQ(field("gutter"), "1p0");
    EXPECT_EQ(app.dialog->unit, Unit::picas);
    EXPECT_EQ(app.dialog->fields.find("parent"), nullptr);

    // Opening a second dialog replaces the one already open; no cancel is needed in between.
    dialogs::open_create_guides(app);
    EXPECT_EQ(app.dialog->id, "createGuides");
    EXPECT_EQ(field("spread"), R"({"index":2,"kind":"doc"})");
    // Create Guides addresses a page by its spread and its place there, while Margins and Columns
    // uses the document-wide index. Page 5 is therefore page 1 of spread 2, whose first page is 4.
    EXPECT_EQ(field("page"), "1");
    EXPECT_EQ(field("target"), "page");

    // Millimetres.
    app.session.active_doc()->doc.make_mut().settings.make_mut().horizontal_units = Unit::millimeters;
    // Changing the horizontal unit alone is enough to change the dialog's unit. The gutter stays
    // 12 points and is now shown as millimetres, about 4.233.
    dialogs::open_create_guides(app);
    EXPECT_EQ(field("rowGutter"), velmora_geom::units::format_measure_prec(12, Unit::millimeters, 3));
    EXPECT_EQ(app.dialog->unit, Unit::millimeters);
}

TEST_F(LayoutFixture, OpenersOnAParentSpread) {
    auto made = ui_test::document_of({1});
    // The single document spread is reused as a parent spread, then given its own ParentInfo
    // through make_mut. The document thus has one ordinary page and one parent page to tell apart.
    made.parents = made.spreads;
    made.parents.mut(0).make_mut().parent = velmora_doc::page::ParentInfo{"A", "Parent", std::nullopt};
    app.session.add_document(velmora_engine::DocState(std::move(made)));
    app.session.set_active(0);
    // Parent spreads have to be shown before the view is fitted, or the canvas would have no
    // parent page in view for the openers to pick up.
    app.session.active_doc()->show_parents = true;
    app.canvas_rect = velmora_ui::WindowRect{0, 0, 1000, 800};
    velmora_ui::canvas::fit(app, *app.canvas_rect, "spread");
    ASSERT_TRUE(velmora_ui::canvas::current_parent_page(app));
    dialogs::open_margins_and_columns(app);
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(field("parent"), "0");
    EXPECT_EQ(field("parentPage"), "0");
    EXPECT_EQ(field("spreadPages"), "[0]");
    // On a parent the dialog starts with the whole spread as its target, where a document page
    // starts with "page". The spread list counts pages within the parent spread, hence [0].
    EXPECT_EQ(field("target"), "spread");
    EXPECT_EQ(field("where"), "parent A-Parent");
    EXPECT_EQ(field("page"), "0");

    dialogs::open_create_guides(app);
    EXPECT_EQ(field("spread"), R"({"index":0,"kind":"parent"})");
    EXPECT_EQ(field("target"), "spread");
    EXPECT_EQ(field("where"), "parent A-Parent");
}

// "zavedu.documentSetup" answering a fixed setup.
velmora_engine::cmd::Result layout_fixed_setup(velmora_engine::Session&, const Value&) {
    // Incomplete on purpose: the bleed has two of its four numbers, the slug is text instead of a
    // list and there is no binding. The opener must still fill all fields, with "0p0" for the
    // sides it can't read and null for the binding.
    return json(R"({"intent": "print", "pages": 3, "startPage": 1, "facingPages": true, "width": 595.2755905511812,
        "height": 841.8897637795277, "bleed": [12, 6], "slug": "none"})");
}

TEST(LayoutOpeners, DocumentSetupFromTheReportedSetup) {
    // Static storage keeps the command table alive for longer than the app below, whose session is
    // built over it.
    static const velmora_engine::cmd::CommandSpec specs[] = {{.name = "zavedu.documentSetup", .run = layout_fixed_setup}};
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};
    dialogs::open_document_setup(app);
    ASSERT_TRUE(app.dialog.has_value());
    // The bleed list runs top, bottom, inside, outside, so 12 becomes the top "1p0" and 6 the
    // bottom "0p6". The width shows the rounding: 49 picas are 588 points, and the remaining
    // 7.2756 is written as 7.276.
    EXPECT_EQ(compact(app.dialog->fields),
              R"({"binding":null,"bleedBottom":"0p6","bleedInside":"0p0","bleedOutside":"0p0","bleedTop":"1p0",)"
              R"("facingPages":true,"height":"70p1.89","intent":"print","pages":3,"slugBottom":"0p0","slugInside":"0p0",)"
              R"("slugOutside":"0p0","slugTop":"0p0","startPage":1,"width":"49p7.276"})");
    // The name is worked out from the rounded field texts, so the match needs some tolerance to
    // find A4 again.
    EXPECT_EQ(dialogs::setup_size_name(*app.dialog), "A4");
}

// --- Document Setup ------------------------------------------------------------

TEST(LayoutSetup, PresetMatchOrientationAndPicking) {
    Dialog d = layout_dialog("documentSetup", R"({"width": "210mm", "height": "297mm"})");
    EXPECT_EQ(dialogs::setup_size_name(d), "A4");
    dialogs::set_setup_orientation(d, true);
    EXPECT_EQ(d.s("width"), "297mm");
    // Presets are matched in their own orientation: A4 turned on its side is not recognised as A4,
    // though turning it back restores the name.
    EXPECT_EQ(dialogs::setup_size_name(d), "Custom");
    // Setting an orientation is not a toggle. Width and height are swapped only if they don't
    // already fit it, so a repeated call changes nothing.
    dialogs::set_setup_orientation(d, true);  // already landscape
    EXPECT_EQ(d.s("width"), "297mm");
    dialogs::set_setup_orientation(d, false);
    EXPECT_EQ(dialogs::setup_size_name(d), "A4");

    const auto web = std::find_if(velmora_doc::build::presets().begin(), velmora_doc::build::presets().end(),
                                  [](const auto& p) { return p.name == "Web 1920 \u00d7 1080"; });
    ASSERT_NE(web, velmora_doc::build::presets().end());
    // The preset is picked by its position in the list, so the iterator found by name is turned
    // into an index. Turning 1920 by 1080 upright then gives the measures of a different preset,
    // whose name is shown.
    dialogs::pick_setup_preset(d, static_cast<std::size_t>(web - velmora_doc::build::presets().begin()));
    dialogs::set_setup_orientation(d, false);
    EXPECT_EQ(dialogs::setup_size_name(d), "Mobile 1080 \u00d7 1920");

    // The first two rows bracket the tolerance around 612 by 792: 0.4 points off still counts as
    // Letter and 0.5 off does not. An empty width doesn't rule out a match on the height, and the
    // last row is A4 lying on its side.
    const std::pair<const char*, const char*> sizes[] = {
        {R"({"width": 612.4, "height": 791.6})", "Letter"},
        {R"({"width": 612.5, "height": 792})", "Custom"},
        {R"({"width": "", "height": 792})", "Letter"},
        {R"({"width": 842, "height": 595})", "Custom"},
    };
    for (const auto& [fields, name] : sizes) EXPECT_EQ(dialogs::setup_size_name(layout_dialog("documentSetup", fields)), name) << fields;

    // Presets write their own unit: millimetres for A4 in a picas dialog, picas for Letter.
    Dialog picas = layout_dialog("documentSetup", "{}");
    dialogs::pick_setup_preset(picas, 5);
    EXPECT_EQ(picas.s("width"), velmora_geom::units::format_measure_prec(595.2755905511812, Unit::millimeters, 3));
    dialogs::pick_setup_preset(picas, 0);
    // Letter is 612 points wide, which is 51 picas of 12 points.
    EXPECT_EQ(picas.s("width"), "51p0");
}

TEST(LayoutSetup, ParametersSentOnOk) {
    // Shows the two readings of a bare value side by side: the text "2" for the slug is two picas
    // and becomes 24, while the JSON number 3 for the bleed stays 3 points.
    const Dialog d = layout_dialog("documentSetup", R"({"intent": "poster", "pages": "2.9", "startPage": -3,
        "facingPages": "true", "binding": "rightToLeft", "width": "", "height": "66p", "bleedTop": "1p0",
        "bleedBottom": "junk", "bleedInside": 3, "slugTop": "2", "adjustZavedu": true})");
    // Nothing is refused at this stage. Pages "2.9" is cut to 2, start page -3 is raised to 1,
    // "junk" and absent sides become 0, an empty width is sent as null, and facingPages given as
    // the text "true" counts as false because it is not a boolean. An unknown intent such as
    // "poster" is passed on unchanged.
    EXPECT_EQ(compact(dialogs::document_setup_params(d)),
              R"({"adjustZavedu":true,"binding":"rightToLeft","bleed":[12.0,0.0,3.0,0.0],"facingPages":false,)"
              R"("height":792.0,"intent":"poster","pages":2,"slug":[24.0,0.0,0.0,0.0],"startPage":1,"width":null})");
    EXPECT_EQ(compact(*dialogs::document_setup_params(layout_dialog("documentSetup", R"({"pages": 0})")).find("pages")),
              "1");
}

TEST_F(LayoutFixture, DocumentSetupOkRunsOnceAndClosesEitherWay) {
    new_document(2);
    dialogs::open_document_setup(app);
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(field("pages"), "2");
    EXPECT_EQ(field("width"), "51p0");
    frame();
    set("pages", Value("3"));
    set("bleedTop", Value("1p0"));
    const std::size_t depth = undo_depth();
    // Page count and bleed both change, yet they go out in one command and make one undo entry.
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(doc().page_count(), 3U);
    EXPECT_EQ(doc().settings->bleed[0], 12.0);
    EXPECT_EQ(undo_depth(), depth + 1);
    // A setup the command refuses: the message in the status bar, the dialog closed.
    dialogs::open_document_setup(app);
    set("startPage", Value("99999999999"));
    EXPECT_FALSE(dialogs::confirm(app).has_value());
    // Here a refusal closes the dialog, unlike Create Guides and New Document, which stay open.
    // The message has to go to the status bar, as no dialog is left to show it.
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_NE(app.ui.status, "");
}

// --- Text Frame Options --------------------------------------------------------

TEST_F(LayoutFixture, FrameOptionsSendOnlyWhatChanged) {
    new_document(1, Unit::millimeters);
    auto made = app.run("frame.create", json(R"({"rect": [72, 72, 372, 372], "content": "text", "text": "A"})"));
    ASSERT_TRUE(made.has_value()) << made.error();
    const std::uint64_t made_id = made->find("id")->as_u64();
    // Starting from an empty selection and then adding the frame leaves no text caret behind, so
    // the frame is found as a selected object and not through a caret.
    app.session.active_doc()->selection = velmora_engine::Selection{};
    app.session.active_doc()->selection.items = {made_id};
    // Builds and seeds a fresh dialog for each case, so an edit in one can't carry over into the
    // next. Seeding comes before the edit because a change is judged against the seeded values.
    const auto params_after = [&](const std::function<void(Dialog&)>& edit) {
        Dialog d = Dialog::create("textFrameOptions", Object{});
        dialogs::seed_text_frame_options(app, d);
        edit(d);
        auto params = dialogs::text_frame_options_params(d);
        return params ? compact(*params) : "error: " + params.error();
    };
    // Null stands for nothing to send, which is distinct from an object without members.
    EXPECT_EQ(params_after([](Dialog&) {}), "null");
    // Untouched sides go as null within the list, so a frame keeps its own values there. Mind the
    // order, which differs from the top, bottom, inside, outside of the bleed in Document Setup.
    EXPECT_EQ(params_after([](Dialog& d) { d.set_field("insetBottom", Value("2pt")); }),
              R"({"inset":[null,null,2.0,null]})");  // top, left, bottom, right
    // Typing a new gutter and then the old one again, even with a leading space, counts as no
    // change: the final value is what is compared, not whether the field was touched.
    EXPECT_EQ(params_after([](Dialog& d) {
                  const std::string was = d.s("gutter");
                  d.set_field("gutter", Value("9"));
                  d.set_field("gutter", Value(" " + was));
              }),
              "null");
    EXPECT_EQ(params_after([](Dialog& d) { d.set_field("columns", Value("2.9")); }), R"({"columns":2})");
    EXPECT_EQ(params_after([](Dialog& d) { d.set_field("columns", Value("-4")); }), R"({"columns":1})");
    EXPECT_EQ(params_after([](Dialog& d) { d.set_field("columns", Value("abc")); }),
              "error: Text Frame Options: the number of columns is not a number");
    // The tint is typed as a percentage and sent as a fraction. The weight is read in points even
    // in a dialog in picas: "2" gives 2.0, where a gutter would become 24.
    EXPECT_EQ(params_after([](Dialog& d) {
                  d.set_field("columnRuleTint", Value("50"));
                  d.set_field("columnRuleWeight", Value("2"));
              }),
              R"({"columnRuleTint":0.5,"columnRuleWeight":2.0})");
    // The builder does not limit the tint; 150 percent goes out as 1.5.
    EXPECT_EQ(params_after([](Dialog& d) { d.set_field("columnRuleTint", Value("150")); }), R"({"columnRuleTint":1.5})");
    // A bare gutter is read in the document's unit.
    {
        Dialog d = Dialog::create("textFrameOptions", Object{});
        dialogs::seed_text_frame_options(app, d);
        // The unit is changed after seeding, so it affects just the "2" typed next: 2 mm is 2 × 72
        // / 25.4, about 5.669 points.
        d.unit = Unit::millimeters;
        d.set_field("gutter", Value("2"));
        auto params = dialogs::text_frame_options_params(d);
        ASSERT_TRUE(params.has_value());
        EXPECT_NEAR(params->find("gutter")->as_f64(), 2 * 72 / 25.4, 1e-9);
    }

    // OK with a wrong field: the message in the status bar, the dialog kept as it was.
    app.dialog = Dialog::create("textFrameOptions", Object{});
    // The dialog was created with no fields; this first frame seeds them from the selected frame.
    // Setting the column count before it would leave the comparison without seeded values.
    frame();
    set("columns", Value("many"));
    // A full copy, so the later comparison also proves that the failed OK added no "status" or
    // other field to the dialog.
    const Value fields = app.dialog->fields;
    EXPECT_FALSE(dialogs::confirm(app).has_value());
    EXPECT_EQ(app.ui.status, "Text Frame Options: the number of columns is not a number");
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->fields, fields);
    // A right one reaches the selected frame.
    set("columns", Value("3"));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    EXPECT_FALSE(app.dialog.has_value());
    const auto* frame_item = doc().item(made_id);
    ASSERT_NE(frame_item, nullptr);
    // std::get throws if the item holds another kind of content, so this line also checks that the
    // frame is still a text frame.
    EXPECT_EQ(std::get<velmora_doc::item::TextFrame>(frame_item->content).options.columns, 3U);
}

TEST_F(LayoutFixture, FrameOptionsSeedFromTheCaretFrameOrTheDefaults) {
    // Without a document: the defaults in picas.
    Dialog none = Dialog::create("textFrameOptions", Object{});
    dialogs::seed_text_frame_options(app, none);
    // The seeded values are stored as a whole under "_shown", separate from the editable fields,
    // in the form shown to the user: the tint is "100" and the weight carries its unit.
    EXPECT_EQ(compact(*none.fields.find("_shown")),
              R"({"columnRule":false,"columnRuleBottomInset":"0p0","columnRuleColor":"[Black]","columnRuleOffset":"0p0",)"
              R"("columnRuleTint":"100","columnRuleTopInset":"0p0","columnRuleWeight":"1 pt","columns":1,"gutter":"1p0",)"
              R"("insetBottom":"0p0","insetLeft":"0p0","insetRight":"0p0","insetTop":"0p0","verticalJustification":"top"})");

    new_document(1);
    auto framed = app.run("frame.create", json(R"({"rect": [72, 72, 372, 372], "content": "text", "text": "A", "caret": true})"));
    ASSERT_TRUE(framed.has_value()) << framed.error();
    ASSERT_TRUE(app.run("object.textFrameOptions", json(R"({"columns": 2, "gutter": 18, "columnRuleTint": 0.455})")));
    const auto& selection = app.session.active_doc()->selection;
    // With no selected object and a caret inside the text, the frame can be found only through
    // selection.text. Without these checks the test could pass by way of an ordinary selection.
    ASSERT_TRUE(selection.items.empty());
    ASSERT_TRUE(selection.text && selection.text->frame);
    // Copied out as a number because the whole selection is replaced further down, and `selection`
    // is a reference into it.
    const std::uint64_t caret_frame = *selection.text->frame;

    app.dialog = Dialog::create("textFrameOptions", Object{});
    frame();
    EXPECT_EQ(field("columns"), "2");
    // The stored points come back as field text: 18 is one pica and 6 points, "1p6", and the tint
    // 0.455 becomes "45.5" with its decimal kept.
    EXPECT_EQ(field("gutter"), "1p6");
    EXPECT_EQ(field("columnRuleTint"), "45.5");
    set("insetTop", Value("1p"));
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    const auto* item = doc().item(caret_frame);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::get<velmora_doc::item::TextFrame>(item->content).options.inset[0], 12.0);

    // A rectangle first in the selection: the defaults.
    auto rect = app.run("frame.create", json(R"({"rect": [400, 72, 500, 172], "content": "unassigned"})"));
    ASSERT_TRUE(rect.has_value()) << rect.error();
    const std::uint64_t rect_id = rect->find("id")->as_u64();
    app.session.active_doc()->selection = velmora_engine::Selection{};
    // The order matters: the first item decides. If the search went on to the text frame, its 2
    // columns and "1p6" gutter would be shown instead of the defaults.
    app.session.active_doc()->selection.items = {rect_id, caret_frame};
    Dialog shown = Dialog::create("textFrameOptions", Object{});
    dialogs::seed_text_frame_options(app, shown);
    EXPECT_EQ(shown.s("columns"), "1");
    EXPECT_EQ(shown.s("gutter"), "1p0");
    EXPECT_EQ(shown.s("columnRuleColor"), "[Black]");
    EXPECT_EQ(shown.s("columnRuleTint"), "100");
}

// --- Step and Repeat -----------------------------------------------------------

TEST_F(LayoutFixture, StepAndRepeatFieldsAndMessages) {
    Dialog d = Dialog::create("cmd:edit.stepAndRepeat", Object{});
    // No document is open here, and seeding must still give a complete set of fields.
    dialogs::seed_step_and_repeat(app, d);
    EXPECT_EQ(compact(d.fields), R"({"columns":"1","count":"1","horizontal":"1p0","rows":"1","vertical":"1p0"})");

    // Errors are returned bare, without the "error: " prefix used by layout_params_text.
    const auto params_of = [&](const char* fields) {
        auto params = dialogs::step_and_repeat_params(app, layout_dialog("cmd:edit.stepAndRepeat", fields));
        return params ? compact(*params) : params.error();
    };
    // Absent or empty fields take the defaults, one copy and 12 points each way. Offsets are
    // checked before the count, horizontal first, so a row with two bad values names the earlier
    // one. Counts must be whole: spaces and a plus sign are accepted, but 3.5 is not truncated and
    // a 20-digit number is refused instead of capped. Zero passes, leaving the refusal to the
    // command.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"count": ""})", R"({"count":1,"dx":12.0,"dy":12.0})"},
        {R"({"count": " +3 ", "horizontal": "1in", "vertical": "2"})", R"({"count":3,"dx":72.0,"dy":24.0})"},
        {R"({"count": "0", "horizontal": "0.5in"})", R"({"count":0,"dx":36.0,"dy":12.0})"},
        {R"({"count": "-3"})", "Invalid value: -3"},
        {R"({"count": "3.5"})", "Invalid value: 3.5"},
        {R"({"count": "x"})", "Invalid value: x"},
        {R"({"count": "+"})", "Invalid value: +"},
        {R"({"count": "99999999999999999999"})", "Invalid value: 99999999999999999999"},
        {R"({"horizontal": "a", "vertical": "b"})", "Invalid value: a"},
        {R"({"vertical": "b", "count": "x"})", "Invalid value: b"},
        // A grid keeps the hidden count and reads rows and columns.
        {R"({"grid": true, "count": "x", "rows": "2", "columns": ""})", R"({"columns":1,"dx":12.0,"dy":12.0,"rows":2})"},
    };
    for (const auto& [fields, expected] : cases) EXPECT_EQ(params_of(fields), expected) << fields;
}

TEST_F(LayoutFixture, StepAndRepeatPreviewThenOneSetOfCopies) {
    new_document(1);
    ASSERT_TRUE(app.run("frame.create", json(R"({"rect": [72, 72, 100, 100]})")));
    // Both numbers are read after the original frame exists, so the differences below come from
    // the copies alone.
    const std::size_t items = doc().spreads[0]->items.size();
    const std::size_t depth = undo_depth();
    app.dialog = Dialog::create("cmd:edit.stepAndRepeat", Object{});
    frame();
    set("count", Value("2"));
    set("preview", true);
    frame();
    EXPECT_EQ(doc().spreads[0]->items.size(), items + 2);
    set("count", Value("0"));
    frame();
    EXPECT_NE(field("status"), "");  // the command's own refusal
    // The refused count also removes the two copies of the previous preview, leaving the original
    // items.
    EXPECT_EQ(doc().spreads[0]->items.size(), items);
    EXPECT_FALSE(dialogs::confirm(app).has_value());  // fails again on OK and stays open
    ASSERT_TRUE(app.dialog.has_value());
    set("count", Value("3"));
    frame();
    // Three and not five more: this preview starts from the document without the earlier copies.
    EXPECT_EQ(doc().spreads[0]->items.size(), items + 3);
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    // OK must not place its copies on top of the previewed ones, which would give six.
    EXPECT_EQ(doc().spreads[0]->items.size(), items + 3);
    EXPECT_EQ(undo_depth(), depth + 1);
    // Off after a preview restores the document and clears the message.
    const auto after_ok = app.session.active_doc()->doc;
    // The preview is already ticked when the dialog appears, so its first frame runs it without
    // any edit.
    app.dialog = layout_dialog("cmd:edit.stepAndRepeat", R"({"preview": true, "count": "1"})");
    frame();
    EXPECT_GT(doc().spreads[0]->items.size(), items + 3);
    set("preview", false);
    frame();
    EXPECT_TRUE(app.session.active_doc()->doc.ptr_eq(after_ok));
    EXPECT_EQ(app.dialog->fields.find("status"), nullptr);
}

TEST_F(LayoutFixture, EveryBodyDrawsInBothDirections) {
    new_document(2);
    canvas_on(0);
    // Arabic is written from right to left, so the second pass draws the same dialogs mirrored.
    for (const char* language : {"", "ar"}) {
        app.ui.language = language;
        const std::function<void()> openers[] = {
            [&] { dialogs::open_margins_and_columns(app); },
            [&] { dialogs::open_create_guides(app); },
            [&] { dialogs::open_document_setup(app); },
            [&] { dialogs::open(app, Dialog::create("textFrameOptions", Object{})); },
            [&] { dialogs::open(app, Dialog::create("cmd:edit.stepAndRepeat", Object{})); },
        };
        for (const auto& opener : openers) {
            opener();
            ASSERT_TRUE(app.dialog.has_value());
            const std::string kind = app.dialog->id;
            // Several frames, because the first one seeds fields and Dear ImGui settles window
            // sizes from what earlier frames measured. Problems that show up only with that state
            // in place would be missed by a single frame.
            for (int i = 0; i < 3; ++i) frame();
            ASSERT_TRUE(app.dialog.has_value()) << kind;
            EXPECT_EQ(app.dialog->id, kind);
            dialogs::cancel(app);
        }
    }
}

// --- New Document and Go to Page ---------------------------------------------------

TEST(LayoutConfirm, NewDocumentParameters) {
    // The error here has two parts, the field's key and a message, where the other parameter
    // builders return plain text. The key lets the dialog show the message beside the right field.
    auto params = [](const char* fields) { return dialogs::new_document_params(layout_dialog("newDocument", fields)); };
    const auto plain = params(R"({"pages": 2, "width": ""})");
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    // Absent fields take defaults, such as 36 points for the margins and a height of 792. A width
    // left empty is different from an absent one and is sent as null.
    EXPECT_EQ(compact(*plain),
              R"({"bleed":0.0,"columns":1,"facingPages":true,"gutter":12.0,"height":792.0,)"
              R"("margins":{"bottom":36.0,"inside":36.0,"outside":36.0,"top":36.0},"pages":2,"primaryTextFrame":false,"width":null})");
    // A side that reads as no length goes as its text, for the command to refuse.
    EXPECT_EQ(compact(*params(R"({"width": "NaN"})")->find("width")), R"("NaN")");
    EXPECT_EQ(compact(*params(R"({"pages": "2.7", "marginTop": "1in"})")->find("pages")), "2");

    // Every other field refuses what it cannot use, naming its range.
    struct Refused {
        const char* fields;
        const char* key;
        const char* message;
    };
    // Stricter than Margins and Columns: there 0 columns becomes 1 and 1e30 is capped, here 0
    // pages and 1e308 are refused. Texts such as "inf" and "NaN", which many number parsers
    // accept, must not pass as lengths either. The message uses the field's label, so marginTop is
    // called Top.
    const Refused refused[] = {
        {R"({"pages": 0})", "pages", "Pages must be a whole number from 1 to 9999"},
        {R"({"pages": "-2"})", "pages", "Pages must be a whole number from 1 to 9999"},
        {R"({"pages": "x"})", "pages", "Pages must be a whole number from 1 to 9999"},
        {R"({"pages": "1e308"})", "pages", "Pages must be a whole number from 1 to 9999"},
        {R"({"columns": "1e308"})", "columns", "Columns must be a whole number from 1 to 216"},
        {R"({"gutter": "inf"})", "gutter", "Gutter must be a length from 0 to 216 in"},
        {R"({"marginTop": "NaN"})", "marginTop", "Top must be a length from 0 to 216 in"},
        {R"({"marginBottom": "1e308"})", "marginBottom", "Bottom must be a length from 0 to 216 in"},
        {R"({"marginInside": "-1e39"})", "marginInside", "Inside must be a length from 0 to 216 in"},
        {R"({"marginOutside": "abc"})", "marginOutside", "Outside must be a length from 0 to 216 in"},
        {R"({"bleed": "-3p"})", "bleed", "Bleed must be a length from 0 to 216 in"},
    };
    for (const Refused& c : refused) {
        const auto got = params(c.fields);
        ASSERT_FALSE(got.has_value()) << c.fields;
        EXPECT_EQ(got.error().key, c.key) << c.fields;
        EXPECT_EQ(got.error().message, c.message) << c.fields;
    }
}

TEST_F(LayoutFixture, NewDocumentKeepsItsDialogOpenWithWhatWasTypedWhenAFieldIsRefused) {
    // The margin is a field that the parameter builder refuses, as in the table above; the width
    // is a readable length and not in that table. Both must end the same way, with the problem
    // tied to its field.
    for (const char* fields : {R"({"marginTop": "abc"})", R"({"width": "300in"})"}) {
        SCOPED_TRACE(fields);
        const std::size_t documents = app.session.docs.size();
        app.dialog = layout_dialog("newDocument", fields);
        auto done = dialogs::confirm(app);
        EXPECT_FALSE(done.has_value());
        ASSERT_TRUE(app.dialog.has_value()) << "the dialog stays open";
        EXPECT_EQ(app.dialog->id, "newDocument");
        EXPECT_EQ(app.session.docs.size(), documents) << "no document was made";
        const Value* problem = app.dialog->fields.find("_fieldError");
        ASSERT_NE(problem, nullptr);
        const char* key = std::string_view(fields).find("marginTop") != std::string_view::npos ? "marginTop" : "width";
        EXPECT_EQ(problem->find("key")->as_string(), key);
        // The typed text must survive as it was, so the user can correct it instead of entering it
        // again.
        EXPECT_EQ(app.dialog->s(key), std::string_view(fields).find("abc") != std::string_view::npos ? "abc" : "300in");
        frame();  // the body draws the message beside the field
    }
}

TEST_F(LayoutFixture, GoToPageMovesTheViewOrNamesTheMissingPage) {
    new_document(3);
    canvas_on(0);
    // A copy, not a reference, so a moved view could be noticed.
    const velmora_ui::View before = *app.view();
    for (const char* page : {R"({"page": 0})", R"({"page": "zz"})"}) {
        app.dialog = layout_dialog("goToPage", page);
        auto done = dialogs::confirm(app);
        ASSERT_FALSE(done.has_value());
        // A throwaway dialog turns the page into text the way the real one does, so the number 0
        // and the text "zz" can share one check. The dialog itself has closed by then.
        EXPECT_EQ(done.error(), "no page \"" + Dialog::create("x", json(page)).s("page") + "\"");
        EXPECT_FALSE(app.dialog.has_value());
        EXPECT_EQ(app.view()->origin.x, before.origin.x);
        EXPECT_EQ(app.view()->origin.y, before.origin.y);
    }
    app.dialog = layout_dialog("goToPage", R"({"page": "3"})");
    ASSERT_TRUE(dialogs::confirm(app).has_value());
    // Pages are typed from 1 but indexed from 0, so "3" leads to index 2. This is also why a typed
    // 0 names no page.
    EXPECT_EQ(velmora_ui::canvas::current_page(app), 2U);
}

}  // namespace
