// The View menu's actions: zoom, fit, navigation, screen modes and spread
// rotation, the document cycling of the Window menu, and the display,
// snapping and proofing settings the canvas reads every frame.
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Kind;
using base::json::Object;
using base::json::Value;
namespace params = control::params;

// A setting that toggles and reports its new state, reading no parameters.
Value view_flip(bool& setting) {
    // Works through the reference, so the caller's field has changed by the time the value is
    // returned.
    setting = !setting;
    return setting;
}

// The switch convention: a boolean `on` sets the switch, anything else toggles it.
bool view_switch(bool& setting, const Value& given) {
    // The present state's opposite is the fallback: with the setting off, a missing `on` turns it
    // on, while an `on` of false leaves it off.
    setting = params::flag(given, "on", !setting);
    return setting;
}

// Zooms by `factor` about the middle of the canvas; nothing before the canvas was drawn.
Outcome view_zoom_by(MenusApp& app, double factor) {
    if (!app.canvas_rect) return Value();
    const WindowRect& area = *app.canvas_rect;
    // The middle is the mean of the edges: from 100 to 700 it is 400. The factor is relative to
    // the present zoom, unlike set_zoom's absolute value.
    canvas::zoom_at(app.canvas_app, {(area.min_x + area.max_x) * 0.5F, (area.min_y + area.max_y) * 0.5F}, factor);
    return Value();
}

// Succeeds with an empty value even when no canvas rectangle is known yet, in which case the view
// is left alone.
Outcome view_fit(MenusApp& app, std::string_view target) {
    if (app.canvas_rect) canvas::fit(app.canvas_app, *app.canvas_rect, target);
    return Value();
}

// Handles `page` in three forms: a number is a position in the document, a string is a page name
// the session resolves, and anything else, including a missing member, opens the dialog to ask for
// one.
Outcome view_go_to_page(MenusApp& app, const Value& given) {
    const Value* page = params::member(given, "page");
    if (page == nullptr || !(page->is_number() || page->is_string())) {
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("goToPage", Value(Object{})));
        return Value();
    }
    // Has to come before the general number test below, which would send every position to the
    // first page.
    if (page->kind() == Kind::U64) {
        // Positions count from 1; 0 counts as the first.
        const std::uint64_t position = page->as_u64();
        // Position 3 becomes index 2. Testing for 0 first matters because subtracting 1 from an
        // unsigned 0 would wrap to a huge index.
        canvas::go_to_page(app.canvas_app, position == 0 ? 0 : static_cast<std::size_t>(position - 1));
        return Value();
    }
    if (page->is_number()) {
        // Numbers not held as unsigned integers, such as -2 or 2.5, end at the first page instead
        // of an error.
        canvas::go_to_page(app.canvas_app, 0);
        return Value();
    }
    const auto index = app.session.resolve_page(page->as_string());
    // An unknown name is reported before any navigation, so the view stays where it is.
    if (!index) return std::unexpected(fmt::format("no page \"{}\"", page->as_string()));
    canvas::go_to_page(app.canvas_app, *index);
    return Value();
}

Outcome view_screen_mode(MenusApp& app, const Value& given) {
    static constexpr std::array<std::pair<std::string_view, ScreenMode>, 4> kModes{{
        {"preview", ScreenMode::Preview},
        {"bleed", ScreenMode::Bleed},
        {"slug", ScreenMode::Slug},
        {"presentation", ScreenMode::Presentation},
    }};
    const auto mode = params::text(given, "mode");
    // Normal is set first and replaced only on a match, so a missing or unknown mode, "normal"
    // included, leaves the normal screen. An empty optional equals none of the names.
    app.ui.screen_mode = ScreenMode::Normal;
    for (const auto& [name, chosen] : kModes)
        if (mode == name) app.ui.screen_mode = chosen;
    return Value();
}

// The quarter turn asked for: any JSON integer that fits in 64 signed bits,
// 90 for anything else.
std::int64_t view_rotation_angle(const Value& given) {
    const Value* angle = params::member(given, "angle");
    if (angle == nullptr) return 90;
    if (angle->kind() == Kind::I64) return angle->as_i64();
    // Checked before the cast: a value above the signed maximum, such as 2 to the power 63, does
    // not fit and gives 90. Only kind and range are tested, so 45 or 450 is passed on for the
    // command to judge.
    if (angle->kind() == Kind::U64 && angle->as_u64() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()})
        return static_cast<std::int64_t>(angle->as_u64());
    return 90;
}

// Finds the spread in view through the canvas layout, turns it by an engine command, then refits
// and redraws. The checks for a document, a slot and a parent spread come first, so a refused
// request changes neither the document nor the view.
Outcome view_rotate_spread(MenusApp& app, const Value& given) {
    const std::int64_t angle = view_rotation_angle(given);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::unexpected(std::string("no document"));
    const auto zavedu = canvas::layout::CanvasZavedu::of(*state->doc, state->show_parents);
    const auto slot = canvas::current_slot(app.canvas_app, zavedu);
    if (!slot) return std::unexpected(std::string("no spread"));
    // A reference into the local layout built above, which must outlive the use of `spread` below.
    const auto& spread = zavedu.slots[*slot].spread;
    if (spread.is_parent()) return std::unexpected(std::string("parent spreads don't turn"));
    auto turned =
        app.run("zavedu.rotateSpreadView", Object{{"spread", static_cast<std::uint64_t>(spread.position())}, {"angle", angle}});
    // The turned spread is shown whole, whether or not the turn succeeded.
    if (app.canvas_rect) canvas::fit(app.canvas_app, *app.canvas_rect, "spread");
    // Done before the error test, so a failed turn also gets a fresh image along with the refitted
    // view.
    rerender(app);
    if (!turned) return std::unexpected(turned.error());
    const Value* rotation = turned->is_object() ? turned->find("rotation") : nullptr;
    // Gives back the rotation the command reports, not the angle asked for; a result without that
    // member gives an empty value.
    return rotation != nullptr ? *rotation : Value();
}

// Makes the next (`step` 1) or previous (`step` -1) open document active.
Outcome view_cycle_documents(MenusApp& app, int step) {
    const std::size_t count = app.session.docs.size();
    // With a single document there is nothing to cycle to, and the requirement also keeps the
    // remainders below from dividing by zero.
    if (count >= 2) {
        const auto current = app.session.active;
        std::size_t next = 0;
        if (step > 0) {
            // Wraps at the end: with 3 documents and index 2 active, (2 + 1) % 3 is 0.
            next = current ? (*current + 1) % count : 1 % count;
        } else {
            // The count is added before 1 is subtracted because the index is unsigned. With 3
            // documents and index 0 active, (3 + 0 - 1) % 3 is 2, the last one.
            next = current ? (count + *current - 1) % count : count - 1;
        }
        app.session.set_active(next);
    }
    // Read again after the switch so that the result is the document now active. No active
    // document, or an index past the count, gives an empty value.
    if (!app.session.active || *app.session.active >= count) return Value();
    return Value(static_cast<std::uint64_t>(*app.session.active));
}

Outcome view_display_quality(MenusApp& app, DisplayQuality quality) {
    // Compared before the assignment, since afterwards the two would be equal and the canvas would
    // never be redrawn. Choosing the present quality again costs no rendering.
    if (app.ui.display_quality != quality) rerender(app);
    app.ui.display_quality = quality;
    return Value();
}

Outcome view_snap_preferences(MenusApp& app, const Value& given) {
    UiState& ui = app.ui;
    // Pairs each parameter name with the address of its setting, so one table drives both the
    // update and the report. The pointers lead into app.ui, which outlives this call.
    const std::array<std::pair<std::string_view, bool*>, 4> options{{
        {"alignEdges", &ui.align_edges},
        {"alignCenters", &ui.align_centers},
        {"smartDimensions", &ui.smart_dimensions},
        {"smartSpacing", &ui.smart_spacing},
    }};
    // A setting whose flag is absent keeps its value, so a call with no parameters just reports
    // the present state.
    for (const auto& [name, setting] : options)
        if (params::has_flag(given, name)) *setting = params::flag(given, name);
    // Zero, negative numbers and NaN all become 0, because none of them is greater than 0. Without
    // a number the zone is unchanged.
    if (const auto zone = params::number(given, "zone")) ui.snap_zone = *zone > 0 ? *zone : 0.0;
    Object report;
    for (const auto& [name, setting] : options) report.insert_or_assign(std::string(name), *setting);
    report.insert_or_assign("zone", std::isfinite(ui.snap_zone) ? Value(ui.snap_zone) : Value());
    return Value(std::move(report));
}

Outcome view_proof_setup(MenusApp& app, const Value& given) {
    namespace cms = velmora_color::cms;
    UiState& ui = app.ui;
    // Copies, not references: the settings are edited in place below, and the comparison at the
    // end needs their former values.
    const cms::ProofSetup before = ui.proof_setup;
    const bool was_on = ui.proof_colors;
    if (const auto target = params::text(given, "target")) {
        auto parsed = cms::ProofTarget::parse(*target);
        if (!parsed) return std::unexpected(fmt::format("unknown proof target `{}`", *target));
        ui.proof_setup.target = std::move(*parsed);
        // Naming a target also turns proofing on, whereas a call with only an intent or paper
        // setting leaves the switch alone.
        ui.proof_colors = true;
    }
    if (const auto intent = params::text(given, "intent")) {
        const auto parsed = cms::Intent::parse(*intent);
        if (!parsed) return std::unexpected(fmt::format("unknown intent `{}`", *intent));
        ui.proof_setup.intent = *parsed;
    }
    // Takes a boolean to set the option or the text "toggle" to flip it; any other value leaves it
    // alone.
    if (params::has_flag(given, "simulatePaper")) {
        ui.proof_setup.simulatePaper = params::flag(given, "simulatePaper");
    } else if (params::text(given, "simulatePaper") == "toggle") {
        ui.proof_setup.simulatePaper = !ui.proof_setup.simulatePaper;
    }
    // Looks at the net effect, so asking for the settings already in force does not redraw, while
    // turning proofing on with an unchanged target does.
    if (!(ui.proof_setup == before) || ui.proof_colors != was_on) rerender(app);
    return Value(Object{{"target", ui.proof_setup.target.id()},
                        {"simulatePaper", ui.proof_setup.simulatePaper},
                        {"on", ui.proof_colors}});
}

// The separations preview: `plate` names the plate shown alone (anything else
// shows all inks), `inkLimit` a percentage of total ink to mark (anything
// but a number removes the mark); an absent member keeps its setting.
Outcome view_separations(MenusApp& app, const Value& given) {
    const auto plate_before = app.ui.separation_plate;
    const auto limit_before = app.ui.ink_limit;
    // Presence is tested rather than type, so an explicit null counts as given and clears the
    // plate, while leaving the member out keeps it.
    if (params::member(given, "plate") != nullptr) {
        static constexpr std::array<std::string_view, 4> kPlateNames{"cyan", "magenta", "yellow", "black"};
        const auto plate = params::text(given, "plate");
        app.ui.separation_plate.reset();
        // The stored plate is the position in the list, so "yellow" is kept as 2. The names' order
        // therefore carries meaning and must not change on its own.
        for (std::size_t i = 0; i < kPlateNames.size(); ++i)
            if (plate == kPlateNames[i]) app.ui.separation_plate = static_cast<std::uint8_t>(i);
    }
    if (params::member(given, "inkLimit") != nullptr) {
        const auto limit = params::number(given, "inkLimit");
        app.ui.ink_limit.reset();
        // A percentage in, a fraction stored: 300 becomes 3.0. A number that is not finite leaves
        // the mark removed.
        if (limit && std::isfinite(*limit)) app.ui.ink_limit = static_cast<float>(*limit / 100.0);
    }
    if (app.ui.separation_plate != plate_before || app.ui.ink_limit != limit_before) rerender(app);
    return Value();
}

// A switch of the interface state that reads no parameters; `redraw` when
// it changes how page content is drawn.
struct ViewSwitch {
    std::string_view key;
    // A pointer to member names the field without needing a UiState, so the table can be
    // constexpr; view_action joins it to app.ui when the key is used.
    bool UiState::* field;
    bool redraw;
};
// Only the tag markers and the overprint preview ask for a new rendering. A new entry that alters
// drawn page content needs true here, or the canvas goes on showing the image it has.
constexpr ViewSwitch kViewSwitches[] = {
    {"view.frameEdges", &UiState::frame_edges, false},
    {"view.rulers", &UiState::rulers, false},
    {"view.guides", &UiState::guides, false},
    {"view.baselineGrid", &UiState::baseline_grid, false},
    {"view.textThreads", &UiState::text_threads, false},
    {"view.hiddenCharacters", &UiState::hidden_characters, false},
    {"view.taggedFrames", &UiState::tagged_frames, false},
    {"view.tagMarkers", &UiState::tag_markers, true},
    {"view.snapToGuides", &UiState::snap_to_guides, false},
    {"view.snapToDocumentGrid", &UiState::snap_to_document_grid, false},
    {"view.smartGuides", &UiState::smart_guides, false},
    {"view.overprintPreview", &UiState::overprint_preview, true},
    {"view.flattenerPreview", &UiState::flattener_preview, false},
    {"edit.dynamicSpelling", &UiState::dynamic_spelling, false},
};

using ViewActionFn = Outcome (*)(MenusApp&, const Value&);
// Named functions that take the parameters and capture-free lambdas both convert to this pointer
// type, so the table can mix them.
struct ViewAction {
    std::string_view key;
    ViewActionFn run;
};

// The two zoom steps are reciprocal: 1.5 times 2/3 is 1, so zooming in and then out multiplies the
// scale by 1 overall. Keys must differ from those of the switches, which are looked up first.
constexpr ViewAction kViewActions[] = {
    {"view.zoomIn", [](MenusApp& app, const Value&) { return view_zoom_by(app, 1.5); }},
    {"view.zoomOut", [](MenusApp& app, const Value&) { return view_zoom_by(app, 2.0 / 3.0); }},
    {"view.zoom",
     [](MenusApp& app, const Value& given) -> Outcome {
         canvas::set_zoom(app.canvas_app, params::number(given, "zoom").value_or(1.0));
         return Value();
     }},
    {"view.actualSize",
     [](MenusApp& app, const Value&) -> Outcome {
         canvas::set_zoom(app.canvas_app, 1.0);
         return Value();
     }},
    {"view.fitPage", [](MenusApp& app, const Value&) { return view_fit(app, "page"); }},
    {"view.fitSpread", [](MenusApp& app, const Value&) { return view_fit(app, "spread"); }},
    {"view.fitSelection", [](MenusApp& app, const Value&) { return view_fit(app, "selection"); }},
    {"view.entirePasteboard", [](MenusApp& app, const Value&) { return view_fit(app, "all"); }},
    {"view.goToPage", view_go_to_page},
    {"view.screenMode", view_screen_mode},
    {"view.togglePreview",
     [](MenusApp& app, const Value&) -> Outcome {
         // Any mode other than normal goes back to normal, so from bleed or presentation the first
         // use leaves that mode and the second enters the preview.
         app.ui.screen_mode = app.ui.screen_mode == ScreenMode::Normal ? ScreenMode::Preview : ScreenMode::Normal;
         return Value();
     }},
    {"view.rotateSpread", view_rotate_spread},
    {"window.nextDocument", [](MenusApp& app, const Value&) { return view_cycle_documents(app, 1); }},
    {"window.previousDocument", [](MenusApp& app, const Value&) { return view_cycle_documents(app, -1); }},
    {"view.proofColors",
     [](MenusApp& app, const Value& given) -> Outcome {
         // Saved first because view_switch writes through its reference. An `on` equal to the
         // present state then needs no redraw.
         const bool was = app.ui.proof_colors;
         const bool on = view_switch(app.ui.proof_colors, given);
         if (on != was) rerender(app);
         return Value(on);
     }},
    {"window.richBlack",
     [](MenusApp& app, const Value& given) -> Outcome {
         const bool was = app.ui.rich_black;
         const bool on = view_switch(app.ui.rich_black, given);
         if (on != was) rerender(app);
         // Reports an object with `on`, where the proof colours entry above returns the bare
         // boolean; callers have to read each in its own form.
         return Value(Object{{"on", on}});
     }},
    {"view.fastDisplay", [](MenusApp& app, const Value&) { return view_display_quality(app, DisplayQuality::Fast); }},
    {"view.typicalDisplay",
     [](MenusApp& app, const Value&) { return view_display_quality(app, DisplayQuality::Typical); }},
    {"view.highQualityDisplay",
     [](MenusApp& app, const Value&) { return view_display_quality(app, DisplayQuality::High); }},
    {"view.snapPreferences", view_snap_preferences},
    {"view.proofSetup", view_proof_setup},
    {"view.separations", view_separations},
};

}  // namespace

void rerender(MenusApp& app) {
    // Without a shown key the next frame renders the whole canvas again. The
    // actions ask for it only when a setting changed: the same settings would
    // draw the same image.
    app.canvas.shown.reset();
    app.canvas.pending.reset();
    // The second pane, when there is one, keeps its own keys. The settings in app.ui apply to
    // both, so clearing only the first would leave the other with an outdated image.
    if (app.other_pane) {
        app.other_pane->first.shown.reset();
        app.other_pane->first.pending.reset();
    }
}

// Tries the plain switches first and then the actions. The switches ignore `given` and return
// their new state; an empty optional means that neither table has the key, as opposed to an action
// that failed.
std::optional<Outcome> view_action(MenusApp& app, std::string_view key, const Value& given) {
    for (const ViewSwitch& entry : kViewSwitches) {
        if (entry.key != key) continue;
        Value state = view_flip(app.ui.*entry.field);
        // Follows the flip, though rerender only clears keys: the new setting takes effect when
        // the canvas is next drawn.
        if (entry.redraw) rerender(app);
        return state;
    }
    for (const ViewAction& action : kViewActions)
        if (action.key == key) return action.run(app, given);
    return std::nullopt;
}

}  // namespace velmora_ui::menus
