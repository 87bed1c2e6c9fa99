// The object, file and utility dialogs: what their OK sends, the values their
// bodies show and store, and their bodies drawn through the modal host.
#include <imgui.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <filesystem>
#include <set>

#include "color/cms/cms.hpp"
#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/color_picker.hpp"
#include "ui/dialogs/color_settings.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fitting.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/import_options.hpp"
#include "ui/dialogs/menus_dialog.hpp"
#include "ui/dialogs/messages.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/place_pdf.hpp"
#include "ui/dialogs/qr_code.hpp"
#include "ui/dialogs/small.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menus/menus.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using ui_test::compact;
using ui_test::json;
using velmora_ui::dialogs::Dialog;
namespace dialogs = velmora_ui::dialogs;

// Parses the JSON text and passes it through Dialog::create, as the program does, so the tests see
// what create adds or converts: a "qrCode" made from "{}" already has its content and colour, and
// a "frameSize" width of 144 is already the text "12p0".
Dialog object_dialog(std::string_view kind, const char* fields) { return Dialog::create(kind, json(fields)); }

// A command that records its parameters instead of running.
template <std::size_t N>
struct StubName {
    // Public, and sized by the literal with its ending zero, so the struct can be a template
    // argument and text can be read as a C string.
    char text[N];
    // Not explicit, so that a bare literal as in recorded<"frame.create"> converts to a StubName
    // while compiling.
    constexpr StubName(const char (&name)[N]) { std::copy_n(name, N, text); }
};
// The command's name is part of the template argument, so each name gives its own plain function.
// A handler receives just the session and the parameters, and could not otherwise tell which
// command it stands for.
template <StubName name>
velmora_engine::cmd::Result recorded(velmora_engine::Session&, const Value& params) {
    return ui_test::record_call(name.text, params);
}

// Every command, with the object commands and placing recorded instead.
velmora_engine::cmd::Registry object_registry() {
    // Built on the first call and kept until the program ends, so the tests share one list instead
    // of copying and patching the specs for each fixture.
    static const std::vector<velmora_engine::cmd::CommandSpec> specs = [] {
        const std::pair<std::string_view, velmora_engine::cmd::Handler> stubs[] = {
            {"frame.create", recorded<"frame.create">},
            {"object.fittingOptions", recorded<"object.fittingOptions">},
            {"tool.polygonSettings", recorded<"tool.polygonSettings">},
            {"object.layerOptions", recorded<"object.layerOptions">},
            {"object.qrCode", recorded<"object.qrCode">},
            {"object.color", recorded<"object.color">},
        };
        // A copy, so the patches below leave the real specs as they are.
        // FailedCommandClosesTheDialogWithItsError still needs the unpatched ones.
        std::vector<velmora_engine::cmd::CommandSpec> all(velmora_engine::cmd::command_specs().begin(),
                                                          velmora_engine::cmd::command_specs().end());
        for (auto& spec : all) {
            for (const auto& [name, run] : stubs) {
                // Specs that match none of the stubs keep their real handler. That is why
                // new_document can run "file.new" and get a real document from the same registry.
                if (spec.name != name) continue;
                spec.run = run;
                // Most cases run these commands with no document open, so the real command's own
                // condition for being enabled must not stand in the way of the stub.
                spec.enabled = nullptr;
                // The stub changes no document, so there is no step for undo to keep.
                spec.undo = false;
            }
        }
        return all;
    }();
    return specs;
}

struct ObjectDialogFixture : ::testing::Test {
    // Each test gets a new app with no document and with empty services. A test that needs a file
    // picker sets one itself.
    velmora_ui::VelmoraApp app{velmora_engine::Session(object_registry()), velmora_ui::Services{}};

    // The log is shared by all tests in the program, so calls left by an earlier test would
    // otherwise be read as this one's.
    void SetUp() override { ui_test::calls().log.clear(); }

    // The last recorded command as "name params".
    [[nodiscard]] static std::string last_call() {
        const auto& log = ui_test::calls().log;
        // The text for an empty log keeps back() from being called on an empty container, and
        // makes a missing call readable in the failure message.
        return log.empty() ? std::string("<none>") : log.back().first + " " + log.back().second;
    }
    // Opens `dialog` and presses OK.
    std::expected<Value, std::string> ok(Dialog dialog) {
        // confirm takes no dialog of its own; it works on the one held by the app, so the dialog
        // has to be moved there first. The result is the command's value or its error text.
        app.dialog = std::move(dialog);
        return dialogs::confirm(app);
    }
    // A new document through the real command.
    void new_document(std::uint64_t pages, bool facing) {
        auto made = app.run("file.new", Value(Object{{"pages", Value(pages)}, {"facingPages", Value(facing)}}));
        // The streamed part is evaluated only when the check fails, so error() is not called on a
        // result that holds a value.
        EXPECT_TRUE(made.has_value()) << made.error();
    }
};

// --- What OK sends ------------------------------------------------------------

TEST_F(ObjectDialogFixture, OkSendsEachKindsParameters) {
    // Each case goes the whole way from Dialog::create through confirm to the recorded command.
    // The expected text is the command name, a space and the compact JSON, with its keys in
    // alphabetical order.
    struct Case {
        const char* kind;
        const char* fields;
        const char* sent;
    };
    // Rectangles are left, top, right, bottom in points. In the first case "x" is a text and
    // counts as 0, y is 5, the unreadable width gives 72 and "1p0" gives 12, so the result is 0,
    // 5, 72, 17. Crops run top, left, bottom, right: the number 6 is ignored as a top, "6" gives
    // 6, "1p0" gives 12 and the empty right gives 0. An unknown fitting such as "stretch" is sent
    // on unchanged. Among the layers, the entry that is no object is skipped, and a hidden one
    // without a name sends null.
    const Case cases[] = {
        // Rectangle: "x" and "y" only as numbers; an unreadable side is one inch.
        {"frameSize", R"({"x": "10", "y": 5, "width": "x", "height": "1p0", "shape": "ellipse", "content": "graphic"})",
         R"(frame.create {"content":"graphic","rect":[0.0,5.0,72.0,17.0],"shape":"ellipse","spread":0})"},
        {"frameSize", R"({"x": 20, "width": "", "spread": {"kind": "parent", "index": 1}})",
         R"(frame.create {"content":"","rect":[20.0,0.0,92.0,72.0],"shape":"","spread":{"index":1,"kind":"parent"}})"},
        // Frame fitting: crop sides read from texts only; "align" a count, 4 without one.
        {"fittingOptions", R"({"cropTop": 6, "cropLeft": "6", "cropBottom": "1p0", "cropRight": "", "align": ""})",
         R"(object.fittingOptions {"align":4,"autoFit":false,"crop":[0.0,6.0,12.0,0.0],"fitting":""})"},
        {"fittingOptions", R"({"cropTop": "1p", "align": "9", "autoFit": true, "fitting": "stretch"})",
         R"(object.fittingOptions {"align":9,"autoFit":true,"crop":[12.0,0.0,0.0,0.0],"fitting":"stretch"})"},
        {"fittingOptions", R"({"align": 11, "cropLeft": "-3pt"})",
         R"(object.fittingOptions {"align":11,"autoFit":false,"crop":[0.0,-3.0,0.0,0.0],"fitting":""})"},
        // Polygon: sides a count (6 when unreadable), the inset a number.
        {"polygonSettings", R"({"sides": "x", "starInset": "25"})",
         R"(tool.polygonSettings {"sides":6,"starInset":25.0})"},
        {"polygonSettings", R"({"sides": "5.9", "starInset": true})",
         R"(tool.polygonSettings {"sides":5,"starInset":0.0})"},
        {"polygonSettings", R"({"sides": "-3"})", R"(tool.polygonSettings {"sides":0,"starInset":0.0})"},
        {"polygonSettings", R"({"sides": " 8 ", "starInset": 12.5})",
         R"(tool.polygonSettings {"sides":8,"starInset":12.5})"},
        // Layers: only an explicit false hides; names copied as they are.
        {"layerOptions",
         R"({"layers": [{"name": "Notes", "visible": false}, {"name": "Art", "visible": true}, {"name": "Cut"}]})",
         R"(object.layerOptions {"hidden":["Notes"]})"},
        {"layerOptions", R"({"layers": [{"visible": false}, "odd", {"name": 3, "visible": "no"}]})",
         R"(object.layerOptions {"hidden":[null]})"},
        {"layerOptions", R"({"layers": "none"})", R"(object.layerOptions {"hidden":[]})"},
        // Colour Picker.
        {"colorPicker", R"({"hex": "#FF8000", "target": "stroke"})",
         R"(object.color {"color":"#FF8000","target":"stroke","text":false})"},
        {"colorPicker", R"({"hex": "red", "target": "fill", "text": true})",
         R"(object.color {"color":"red","target":"fill","text":true})"},
    };
    for (const Case& c : cases) {
        ui_test::calls().log.clear();
        const auto result = ok(object_dialog(c.kind, c.fields));
        EXPECT_TRUE(result.has_value()) << c.kind << " " << c.fields;
        EXPECT_EQ(last_call(), c.sent) << c.kind << " " << c.fields;
        // A successful OK must also empty app.dialog, or the dialog would stay open over the
        // finished work.
        EXPECT_FALSE(app.dialog.has_value()) << c.kind;
    }
    // Menu Customization has nothing to confirm; it closes all the same.
    EXPECT_EQ(ok(object_dialog("menus", R"({"query": ""})")).error(), "unknown dialog menus");
    EXPECT_FALSE(app.dialog.has_value());
}

// Uses the real specs, not object_registry, because the recording stubs would succeed even with no
// document. A failed command closes the dialog just as a successful one does, and the error goes
// to the status text.
TEST(ObjectDialogs, FailedCommandClosesTheDialogWithItsError) {
    // The real command, without a document to work on.
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    app.dialog = object_dialog("fittingOptions", R"({"align": 2})");
    const auto failed = dialogs::confirm(app);
    // Fatal, because error() below may only be read when the result holds no value.
    ASSERT_FALSE(failed.has_value());
    // The status holds the error after app.shown has turned it into display text, so the raw error
    // is not what to compare with.
    EXPECT_EQ(app.ui.status, app.shown(failed.error()));
    EXPECT_FALSE(app.dialog.has_value());
}

TEST(ObjectDialogs, RectangleShowsNumbersAsPicas) {
    // A pica is 12 points: 144 is 12 picas and 0 points, and 30.5 is 2 picas and 6.5 points. Only
    // the sides become texts; x stays a number, since a text there would be sent as 0.
    const Dialog dialog = object_dialog("frameSize", R"({"width": 144, "height": 30.5, "x": 1})");
    EXPECT_EQ(dialog.s("width"), "12p0");
    EXPECT_EQ(dialog.s("height"), "2p6.5");
    // The texts are read back into points without loss: the right edge is 1 + 144 = 145 and the
    // bottom is 0 + 30.5.
    EXPECT_EQ(compact(dialogs::frame_size_params(dialog)),
              R"({"content":"","rect":[1.0,0.0,145.0,30.5],"shape":"","spread":0})");
}

// --- Generate QR Code ----------------------------------------------------------

TEST(ObjectDialogs, QrCodeTypesAndTheirFields) {
    // A null value instead of an object must still give a dialog with its starting values.
    const Dialog opened = Dialog::create("qrCode", Value());
    EXPECT_EQ(dialogs::qr_type_label("", opened), "Web Hyperlink");
    EXPECT_EQ(opened.s("content"), "https://");
    EXPECT_EQ(opened.s("color"), "[Black]");
    // Joins the labels into one text, so a single comparison checks which fields a type has and
    // also their order.
    const auto keys = [](std::string_view type) {
        std::string out;
        for (const dialogs::QrField& field : dialogs::qr_fields_of(type)) out += std::string(field.label) + " ";
        return out;
    };
    EXPECT_EQ(keys("url"), "URL: ");
    EXPECT_EQ(keys("vcard"), "Name: Organization: Phone: Email: URL: ");
    EXPECT_EQ(keys("email"), "Email Address: Subject: Message: ");
    EXPECT_EQ(keys("sms"), "Cell Number: Message: ");
    // Unknown types look like a web address.
    const Dialog odd = object_dialog("qrCode", R"({"type": "wifi"})");
    // The fallback concerns the display only. The field keeps "wifi", and the next test shows that
    // OK sends it as it is.
    EXPECT_EQ(dialogs::qr_type_label("", odd), "Web Hyperlink");
    EXPECT_EQ(keys("wifi"), "URL: ");
}

TEST_F(ObjectDialogFixture, QrCodeGoesOnThePageInViewWhenNothingIsSelected) {
    // Without a document: the fields alone, unknown type and other types' values included.
    const char* fields = R"({"type": "wifi", "content": "https://x.example", "name": "Ann"})";
    ASSERT_TRUE(ok(object_dialog("qrCode", fields)).has_value());
    // With no document there is no page to place on, so "rect" and "spread" are left out. The name
    // is sent although the fields shown for this type do not include it.
    EXPECT_EQ(last_call(), R"(object.qrCode {"color":"[Black]","content":"https://x.example","name":"Ann","type":"wifi"})");

    // Facing pages: spread 1 holds pages 2 and 3; page 3 (index 2) is the right page at x 612.
    new_document(3, true);
    // The canvas gets its size before the jump to the page, and the check after it makes sure that
    // page 3 really is the current one, since the expected rectangle depends on it.
    app.canvas_rect = velmora_ui::WindowRect{0, 0, 1000, 800};
    velmora_ui::canvas::go_to_page(app, 2);
    ASSERT_EQ(velmora_ui::canvas::current_page(app), std::optional<std::size_t>(2));
    ASSERT_TRUE(ok(object_dialog("qrCode", "{}")).has_value());
    // The code is a square of 144 points set 36 points in from the page's left and top edges: 612
    // + 36 = 648, 648 + 144 = 792 and 36 + 144 = 180. Positions are in spread coordinates, so the
    // left page's width is included.
    EXPECT_EQ(last_call(), R"(object.qrCode {"color":"[Black]","content":"https://","rect":[648.0,36.0,792.0,180.0],)"
                           R"("spread":1,"type":"url"})");

    // One item selected: neither "rect" nor "spread".
    app.session.active_doc()->selection.items = {7};
    ASSERT_TRUE(ok(object_dialog("qrCode", "{}")).has_value());
    EXPECT_EQ(last_call(), R"(object.qrCode {"color":"[Black]","content":"https://","type":"url"})");
}

// --- Place PDF and Object Layer Options ----------------------------------------

TEST(ObjectDialogs, PlacePdfPageLabelAndShownCrop) {
    // Only a number counts as the page count; a missing one or a text falls back to 1. A fraction
    // is shown as it stands, without rounding.
    const std::pair<const char*, const char*> labels[] = {
        {"{}", "Page (1\u20131):"},
        {R"({"pages": 12})", "Page (1\u201312):"},
        {R"({"pages": "12"})", "Page (1\u20131):"},
        {R"({"pages": 2.5})", "Page (1\u20132.5):"},
    };
    for (const auto& [fields, label] : labels)
        EXPECT_EQ(dialogs::place_pdf_page_label("", object_dialog("pdfImport", fields)), label) << fields;

    // The names are matched by exact case, so "Bleed" is unknown and shows the fallback "Crop".
    // This differs from the colour intent, where "Absolute" is accepted with a capital.
    const std::pair<const char*, const char*> crops[] = {
        {"{}", "Crop"}, {R"({"crop": "trim"})", "Trim"}, {R"({"crop": "media"})", "Media"},
        {R"({"crop": "Bleed"})", "Crop"}, {R"({"crop": "sheet"})", "Crop"}, {R"({"crop": 3})", "Crop"},
    };
    for (const auto& [fields, shown] : crops)
        EXPECT_EQ(dialogs::place_pdf_crop_label("", object_dialog("pdfImport", fields)), shown) << fields;
}

TEST(ObjectDialogs, LayerRowsAndToggles) {
    Dialog dialog = object_dialog("layerOptions", R"({"layers": [{"name": "A", "visible": true},
        {"name": "B", "visible": true}, {"name": "C"}, {"visible": 1}]})");
    // Rows keep the order and number of the stored layers, so a row's index is also the index to
    // give to set_layer_visible. A missing "visible", or one that is not a boolean, counts as
    // visible.
    const std::vector<dialogs::LayerRow> rows = dialogs::layer_rows(dialog);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[2].name, "C");
    EXPECT_TRUE(rows[2].visible);
    EXPECT_EQ(rows[3].name, "");
    EXPECT_TRUE(rows[3].visible);
    // Two unticked, one ticked again: only the other is hidden.
    dialogs::set_layer_visible(dialog, 0, false);
    dialogs::set_layer_visible(dialog, 2, false);
    dialogs::set_layer_visible(dialog, 0, true);
    // There are four layers, so index 9 is past the end and must be ignored rather than add an
    // entry or fail.
    dialogs::set_layer_visible(dialog, 9, false);
    // The first layer went off and on again, the second was never touched and the fourth has no
    // explicit false, which leaves "C".
    EXPECT_EQ(compact(dialogs::layer_options_params(dialog)), R"({"hidden":["C"]})");
    EXPECT_TRUE(dialogs::layer_rows(object_dialog("layerOptions", "{}")).empty());
}

// --- Color Settings -------------------------------------------------------------

TEST(ObjectDialogs, ColorSettingsListsAndLabels) {
    const Dialog dialog = object_dialog("colorSettings", R"({"intent": "relative", "profiles": [
        {"kind": "rgb", "name": "sRGB"}, {"kind": "cmyk", "name": "Coated"}, {"kind": "gray", "name": "Dot"},
        {"kind": "rgb", "name": "Adobe"}, {"name": "Kindless"}]})");
    // The names come back in stored order, not sorted. "Kindless" has no kind and so appears in
    // neither of the lists checked here.
    EXPECT_EQ(dialogs::color_profile_names(dialog, "rgb"), (std::vector<std::string>{"sRGB", "Adobe"}));
    EXPECT_EQ(dialogs::color_profile_names(dialog, "cmyk"), (std::vector<std::string>{"Coated"}));
    EXPECT_EQ(dialogs::color_intent_label("", dialog), "Relative Colorimetric");
    EXPECT_EQ(dialogs::color_intent_label("", object_dialog("colorSettings", R"({"intent": "Absolute"})")),
              "Absolute Colorimetric");
    // An unknown intent gives an empty label instead of a default, so the dialog does not claim a
    // setting that is not there.
    EXPECT_EQ(dialogs::color_intent_label("", object_dialog("colorSettings", R"({"intent": "vivid"})")), "");
}

TEST_F(ObjectDialogFixture, ColorSettingsLoadsProfilesWhileOpen) {
    // Starting from an empty list makes every change visible: as long as nothing was loaded,
    // "profiles" must still read "[]".
    Dialog dialog = object_dialog("colorSettings", R"({"profiles": []})");
    // No picker, then a cancelled one: nothing changes, nothing is said.
    dialogs::load_color_profile(app, dialog);
    std::optional<std::string> answer;
    // The picker captures answer by reference, so the test changes what the user "picks" by
    // assigning to it. The picker is therefore only valid while this test body runs.
    app.services.pick_file = [&](std::string_view kind) {
        EXPECT_EQ(kind, "icc");
        return answer;
    };
    dialogs::load_color_profile(app, dialog);
    EXPECT_EQ(compact(*dialog.fields.find("profiles")), "[]");
    EXPECT_EQ(app.ui.status, "");

    answer = "/nonexistent/profile.icc";
    dialogs::load_color_profile(app, dialog);
    // Only the prefix is compared, because the rest is the reason why reading failed. The list
    // must stay as it was after a failed load.
    EXPECT_TRUE(app.ui.status.starts_with("Color Settings: ")) << app.ui.status;
    EXPECT_EQ(compact(*dialog.fields.find("profiles")), "[]");

    const std::filesystem::path rgb = "/usr/share/color/icc/colord/AppleRGB.icc";
    // The profile is a system file that not every machine has. The skip ends the test here, after
    // the checks above, which need no profile, have already run.
    if (!std::filesystem::exists(rgb)) GTEST_SKIP() << "no RGB profile to load";
    answer = rgb.string();
    dialogs::load_color_profile(app, dialog);
    const std::vector<std::string> names = dialogs::color_profile_names(dialog, "rgb");
    // The list was empty before, so two or more names mean that loading fills in the known
    // profiles too and does not just append the picked one. The next check looks for the active
    // RGB profile among them.
    EXPECT_GE(names.size(), 2U);
    EXPECT_TRUE(std::ranges::find(names, velmora_color::cms::active_settings().rgb) != names.end());
    const auto cmyk = dialogs::color_profile_names(dialog, "cmyk");
    // A profile belongs to one kind, so no name from the RGB list may turn up in the CMYK list.
    for (const std::string& name : names) EXPECT_TRUE(std::ranges::find(cmyk, name) == cmyk.end()) << name;
}

// --- Import Options ---------------------------------------------------------------

TEST_F(ObjectDialogFixture, ImportOptionsConflictsAndMapping) {
    Dialog dialog = object_dialog("importOptions", R"({"path": "a.docx", "styles": ["Body", "Head"],
        "conflicts": ["Body", 4, "Head", "Quote"], "styleConflicts": "redefine", "removeStyles": false, "map": {}})");
    // The number 4 in the list is not a style name and is neither shown nor counted, hence 3 and
    // not 4.
    EXPECT_EQ(dialogs::import_conflicts_text("", dialog), "3 conflict(s): Body, Head, Quote");
    EXPECT_EQ(dialogs::import_conflicts_text("", object_dialog("importOptions", R"({"conflicts": "Body"})")),
              "No conflicts");

    // No document: only "(import)"; with one, its paragraph styles follow.
    EXPECT_EQ(dialogs::import_mapping_labels("", app), (std::vector<std::string>{"(import)"}));
    new_document(1, false);
    const std::vector<std::string> labels = dialogs::import_mapping_labels("", app);
    // Fatal, because labels[1] is read next. Index 0 is always "(import)", so the document's first
    // paragraph style is at index 1.
    ASSERT_GE(labels.size(), 2U);
    EXPECT_EQ(labels[1], app.session.active_doc()->doc->styles->paragraph.front().name);

    // Choosing "(import)" drops the name from "map".
    dialogs::set_import_mapping(dialog, "Body", "Text");
    dialogs::set_import_mapping(dialog, "Head", "Title");
    // No value stands for "(import)". The entry for "Head" is removed, not set to an empty text,
    // which leaves only "Body" in the map.
    dialogs::set_import_mapping(dialog, "Head", std::nullopt);
    EXPECT_EQ(dialogs::import_mapping(dialog, "Body"), std::optional<std::string>("Text"));
    EXPECT_EQ(dialogs::import_mapping(dialog, "Head"), std::nullopt);
    EXPECT_EQ(compact(*dialog.fields.find("map")), R"({"Body":"Text"})");

    // Without a "map" object the lists change nothing.
    Dialog inert = object_dialog("importOptions", R"({"path": "b.rtf", "map": ["Body"]})");
    // Here "map" is an array, and the setter must leave it alone instead of replacing it with an
    // object.
    dialogs::set_import_mapping(inert, "Body", "Text");
    EXPECT_EQ(compact(*inert.fields.find("map")), R"(["Body"])");
    // A style mapped to an empty name counts as not mapped, the same as a missing entry.
    EXPECT_EQ(dialogs::import_mapping(object_dialog("importOptions", R"({"map": {"Body": ""}})"), "Body"), std::nullopt);
}

// --- Frame Fitting Options --------------------------------------------------------

TEST(ObjectDialogs, FittingLabelsAndReferencePoint) {
    EXPECT_EQ(dialogs::fitting_label("", object_dialog("fittingOptions", R"({"fitting": "fitProportionally"})")),
              "Fit Content Proportionally");
    // Only the label falls back to "None"; on OK the unknown value is still sent unchanged.
    EXPECT_EQ(dialogs::fitting_label("", object_dialog("fittingOptions", R"({"fitting": "stretch"})")), "None");
    // A number or a numeric text is used, and anything unreadable gives 4. The result is held
    // between 0 and 255, so -5 becomes 0 and 900 becomes 255, while 11 stays although it lies
    // outside the nine points of the grid.
    const std::pair<const char*, std::uint64_t> shown[] = {
        {"{}", 4}, {R"({"align": 11})", 11}, {R"({"align": "2"})", 2}, {R"({"align": -5})", 0},
        {R"({"align": 900})", 255}, {R"({"align": "x"})", 4},
    };
    for (const auto& [fields, index] : shown)
        EXPECT_EQ(dialogs::fitting_align_shown(object_dialog("fittingOptions", fields)), index) << fields;
    Dialog dialog = object_dialog("fittingOptions", "{}");
    // The arguments are row and column, both from 0, stored as row * 3 + column: row 0, column 2
    // gives 2, and row 2, column 0 gives 6. The default 4 is therefore the centre.
    dialogs::set_fitting_align(dialog, 0, 2);
    EXPECT_EQ(compact(*dialog.fields.find("align")), "2");
    dialogs::set_fitting_align(dialog, 2, 0);
    EXPECT_EQ(compact(*dialog.fields.find("align")), "6");
}

// --- Menu Customization --------------------------------------------------------------

// The rows Menu Customization lists for `query`.
std::vector<dialogs::MenuRow> menu_rows_for(std::string_view language, std::string_view query,
                                            const std::vector<std::pair<std::string, std::string>>& items,
                                            const std::vector<std::string>& hidden) {
    // The query is matched against entries made without a language. The language comes in only
    // when a match is turned into a row, so it affects what is displayed but not what is found.
    const std::vector<dialogs::MenuEntry> entries = dialogs::menu_entries(items);
    std::vector<dialogs::MenuRow> rows;
    for (std::size_t i : dialogs::menu_matches(entries, query)) rows.push_back(dialogs::menu_row(language, entries[i], hidden));
    return rows;
}

TEST(ObjectDialogs, MenuCustomizationListsByEnglishTexts) {
    const std::vector<std::pair<std::string, std::string>> items = velmora_ui::menus::all_menu_items();
    ASSERT_FALSE(items.empty());
    // An empty query matches everything, with one row for each item.
    EXPECT_EQ(menu_rows_for("", "", items, {}).size(), items.size());
    EXPECT_TRUE(std::ranges::any_of(items, [](const auto& item) { return item.first.find('/') != std::string::npos; }));

    // A top menu's name lists all of its items, submenus included.
    const std::string menu = items.front().first.substr(0, items.front().first.find('/'));
    std::string query = menu;
    // The query is in capitals to show that matching ignores case. The cast is needed because
    // toupper is undefined for negative char values.
    for (char& c : query) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t in_menu = 0;
    // The slash in the prefix keeps a menu whose name merely begins with the same letters from
    // being counted.
    for (const auto& [path, label] : items) in_menu += path == menu || path.starts_with(menu + "/") ? 1 : 0;
    const auto rows = menu_rows_for("", query, items, {});
    std::size_t listed_in_menu = 0;
    // A row's key is the path, a slash and the label, so every item of the menu starts with this
    // prefix. Other rows are not counted, since the query may also match texts in other menus.
    for (const auto& row : rows) listed_in_menu += row.key.starts_with(menu + "/") ? 1 : 0;
    EXPECT_EQ(listed_in_menu, in_menu);

    // A text only a translation holds lists nothing.
    const std::string german(velmora_ui::i18n::tr("de", menu));
    // If the German name were the same as the English one, the query would rightly find items and
    // the next check would prove nothing.
    ASSERT_NE(german, menu);
    EXPECT_TRUE(menu_rows_for("de", german, items, {}).empty()) << german;

    // The same label in two menus: two keys, hidden apart.
    std::optional<std::pair<std::string, std::string>> twice;
    // Looks for the first two items with equal labels and different paths, and builds the keys
    // their rows will have. Both loops stop as soon as a pair is found.
    for (std::size_t i = 0; i < items.size() && !twice; ++i)
        for (std::size_t j = i + 1; j < items.size() && !twice; ++j)
            if (items[i].second == items[j].second && items[i].first != items[j].first)
                twice = {items[i].first + "/" + items[i].second, items[j].first + "/" + items[j].second};
    ASSERT_TRUE(twice.has_value());
    // A key that is not listed gives false, so the check that the second item is shown also proves
    // that its row exists.
    const auto shown = [&](const std::string& key, const std::vector<std::string>& hidden) {
        for (const auto& row : menu_rows_for("", "", items, hidden))
            if (row.key == key) return row.shown;
        return false;
    };
    EXPECT_FALSE(shown(twice->first, {twice->first}));
    EXPECT_TRUE(shown(twice->second, {twice->first}));
    // The second argument is the wanted shown state, while the command takes "hidden", so the
    // value is turned round: false sends true.
    EXPECT_EQ(compact(dialogs::menu_toggle_params(twice->first, false)),
              R"({"hidden":true,"item":")" + twice->first + R"("})");
    EXPECT_EQ(compact(dialogs::menu_toggle_params(twice->first, true)),
              R"({"hidden":false,"item":")" + twice->first + R"("})");
}

// --- Colour Picker ---------------------------------------------------------------------

TEST(ObjectDialogs, ColourPickerColoursAndTheirTexts) {
    using dialogs::PickerRgb;
    // Hexadecimal 80 is 128.
    EXPECT_EQ(dialogs::picker_color(object_dialog("colorPicker", R"({"hex": "#FF8000"})")), (PickerRgb{255, 128, 0}));
    // Colour names follow the web's list, where green is 0, 128, 0 and not the full 255.
    EXPECT_EQ(dialogs::picker_color(object_dialog("colorPicker", R"({"hex": "green"})")), (PickerRgb{0, 128, 0}));
    // In the short form each digit is doubled: f80 becomes ff8800, and 88 is 136.
    EXPECT_EQ(dialogs::picker_color(object_dialog("colorPicker", R"({"hex": "#f80"})")), (PickerRgb{255, 136, 0}));
    EXPECT_EQ(dialogs::picker_color(object_dialog("colorPicker", R"({"hex": "nope"})")), (PickerRgb{0, 0, 0}));
    EXPECT_EQ(dialogs::picker_color(object_dialog("colorPicker", "{}")), (PickerRgb{0, 0, 0}));
    // This function reports an unreadable text as no value, here five digits. picker_color turns
    // that case into black, so use this one where the two must be told apart.
    EXPECT_EQ(dialogs::picker_color_of("12345"), std::nullopt);
    EXPECT_EQ(dialogs::picker_digits(PickerRgb{255, 128, 0}), "ff8000");

    // Black has to be handled apart from the usual formula, which divides by what black leaves
    // over, here zero.
    EXPECT_EQ(dialogs::picker_cmyk_text(PickerRgb{0, 0, 0}), "C 0%  M 0%  Y 0%  K 100%");
    EXPECT_EQ(dialogs::picker_cmyk_text(PickerRgb{255, 255, 255}), "C 0%  M 0%  Y 0%  K 0%");
    // The largest channel is 255, so K is 0. Magenta is 1 - 128 / 255, about 0.498, which rounds
    // to 50%.
    EXPECT_EQ(dialogs::picker_cmyk_text(PickerRgb{255, 128, 0}), "C 0%  M 50%  Y 100%  K 0%");

    // The field keeps its spelling until the colour changes, then holds lower-case digits.
    Dialog dialog = object_dialog("colorPicker", R"({"hex": "#FF8000"})");
    // The arguments are the colour before and the colour after. When they are equal nothing is
    // written, so merely drawing the picker does not rewrite the user's text.
    dialogs::picker_store(dialog, PickerRgb{255, 128, 0}, PickerRgb{255, 128, 0});
    EXPECT_EQ(dialog.s("hex"), "#FF8000");
    // Blue goes from 0 to 10, which is 0a, and the whole field is rewritten with a leading "#".
    dialogs::picker_store(dialog, PickerRgb{255, 128, 0}, PickerRgb{255, 128, 10});
    EXPECT_EQ(dialog.s("hex"), "#ff800a");
}

// --- Bodies through the modal host ------------------------------------------------------

struct ObjectBodyFixture : ObjectDialogFixture {
    kit_test::GuiContext gui;

    // Runs the modal host for some whole frames. Dear ImGui settles a window's size over more than
    // one frame, so tests that measure a height ask for three.
    void frames(int count = 2) {
        for (int i = 0; i < count; ++i) {
            gui.begin_frame();
            (void)dialogs::show(app, gui.get());
            gui.end_frame();
        }
    }
    // The height the open dialog's body took in its last frame.
    [[nodiscard]] float body_height() const {
        // Looks the window up by the host's fixed name, which all dialogs share. Dear ImGui sets
        // ContentSize when the window begins, from the frame before, so after switching dialogs
        // the height is only valid once new frames have run.
        ImGuiWindow* modal = ImGui::FindWindowByName(dialogs::kDialogArea);
        return modal != nullptr ? modal->ContentSize.y : 0.0F;
    }
};

TEST_F(ObjectBodyFixture, BodiesDrawWithoutChangingWhatTheyShow) {
    struct Case {
        const char* kind;
        const char* fields;
    };
    // Several cases hold values that their body cannot show, such as the crop "sheet", the intent
    // "vivid", a map that is an array or a style that is a number. A body may display a fallback
    // for these but must not store it.
    const Case cases[] = {
        {"pdfImport", R"({"path": "/tmp/a.pdf", "page": "1", "pages": 3, "crop": "sheet"})"},
        {"pdfImport", R"({"async": true, "name": "b.pdf"})"},
        {"colorSettings", R"({"rgb": "sRGB", "intent": "vivid", "profiles": [{"kind": "rgb", "name": "sRGB"}]})"},
        {"importOptions", R"({"path": "a.docx", "styles": ["Body", 3], "conflicts": ["Body"], "map": []})"},
        {"fittingOptions", R"({"align": 11, "fitting": "stretch", "cropTop": "1p"})"},
        {"qrCode", R"({"type": "vcard", "name": "Ann"})"},
        {"newWorkspace", R"({"name": ""})"},
        {"goToPage", "{}"},
        {"ruby", R"({"text": "kan"})"},
        {"polygonSettings", R"({"sides": 6, "starInset": 0})"},
        {"insertTable", "{}"},
        {"frameSize", R"({"width": 144})"},
        {"closeDocument", R"({"title": "Doc", "uid": 1})"},
        {"updateLink", R"({"files": "a.txt"})"},
        {"alert", R"({"title": "T", "message": "m", "file": "a.pdf"})"},
        {"menus", R"({"query": "zoom"})"},
        {"colorPicker", R"({"hex": "#FF8000", "target": "fill"})"},
        {"colorPicker", R"({"hex": "Red"})"},
    };
    for (const Case& c : cases) {
        app.dialog = object_dialog(c.kind, c.fields);
        // Copied after the dialog was created, so values filled in by Dialog::create do not count
        // as changes made by drawing.
        const Value before = app.dialog->fields;
        frames();
        // Fatal, because the fields are read through app.dialog next. It also shows that drawing
        // alone does not close the dialog.
        ASSERT_TRUE(app.dialog.has_value()) << c.kind;
        EXPECT_EQ(compact(app.dialog->fields), compact(before)) << c.kind;
        dialogs::cancel(app);
    }
    // An alert heads its message with the file's name only when it has one.
    app.dialog = object_dialog("alert", R"({"title": "T", "message": "m", "file": "a.pdf"})");
    frames(3);
    const float headed = body_height();
    app.dialog = object_dialog("alert", R"({"title": "T", "message": "m"})");
    frames(3);
    // The margin of 10 pixels makes sure that a whole heading is gone and not just a rounding
    // difference.
    EXPECT_LT(body_height(), headed - 10);
    dialogs::cancel(app);

    // Layer Options writes its list back every frame, an empty one when it had none.
    app.dialog = object_dialog("layerOptions", "{}");
    frames();
    EXPECT_EQ(compact(app.dialog->fields), R"({"layers":[]})");
}

TEST_F(ObjectBodyFixture, RemovingStylesHidesTheSectionsAndKeepsTheChoices) {
    // No document is open here, so "Text" is not among the styles the mapping list can offer. The
    // stored mapping must survive being drawn all the same.
    app.dialog = object_dialog("importOptions", R"({"path": "a.docx", "styles": ["Body", "Head"],
        "conflicts": ["Body"], "styleConflicts": "autoRename", "map": {"Body": "Text"}, "removeStyles": false})");
    frames(3);
    const float full = body_height();
    // Sets the field directly instead of clicking, so the test does not depend on where the
    // checkbox is drawn.
    app.dialog->set_field("removeStyles", Value(true));
    frames(3);
    // More than 60 pixels must go, which is more than a single row of text and so shows that whole
    // sections are hidden.
    EXPECT_LT(body_height(), full - 60);
    app.dialog->set_field("removeStyles", Value(false));
    frames(3);
    // An exact comparison works because the same fields give the same layout again.
    EXPECT_EQ(body_height(), full);
    // Hiding the sections must not clear their fields, so a user who ticks and unticks the box
    // gets the earlier choices back.
    EXPECT_EQ(app.dialog->s("styleConflicts"), "autoRename");
    EXPECT_EQ(dialogs::import_mapping(*app.dialog, "Body"), std::optional<std::string>("Text"));
}

}  // namespace
