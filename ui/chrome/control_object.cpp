// The object controls of the control bar: the reference point, position and
// size, scale, rotation and shear, quarter turns and flips, fill and stroke,
// opacity and drop shadow, fitting, text wrap and, for a text frame, its
// columns. Every value is read from the selection each frame.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "doc/document/document.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/fit_choices.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Object;
using base::json::Value;

using ObjectBarButton = panels::IconChoice;
// The third text is both the mode sent with the command and the value compared with the
// selection's wrap mode, so it must match exactly. The position matters too: the first three
// entries form the upper row.
constexpr std::array<ObjectBarButton, 5> kObjectBarWraps = {{
    {"wrap-none", "No Text Wrap", "none"},
    {"wrap-bbox", "Wrap Around Bounding Box", "boundingBox"},
    {"wrap-contour", "Wrap Around Object Shape", "contour"},
    {"wrap-jump", "Jump Object", "jumpObject"},
    {"wrap-next", "Jump to Next Column", "jumpToNextColumn"},
}};

constexpr float kObjectBarIcon = 20.0F;

// A number of the transform query's result, else nothing.
std::optional<double> object_bar_number(const std::optional<Value>& result, std::string_view key) {
    // A missing result, a result that is not an object, an absent key and a value that is not a
    // number end alike: the field gets no value.
    if (!result || !result->is_object()) return std::nullopt;
    const Value* v = result->find(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->as_f64();
}

// An empty value is passed on as it is, so a field can be shown without a number. The salt tells
// fields apart within the ID scope the caller has pushed.
widgets::NumField object_bar_plain(const char* salt, std::optional<double> value, const char* suffix,
                                   std::uint16_t decimals, float width) {
    widgets::NumField f;
    f.salt = salt;
    f.value = value;
    f.kind = widgets::NumKind::plain(suffix, decimals);
    f.width = width;
    return f;
}

// One row of a two-row column: laid out left to right, items centred on the row.
void object_bar_row_start() { ImGui::AlignTextToFramePadding(); }

// One key is sent per call, so an edit of the width, say, carries no stale values for the other
// fields. The outcome is dropped here.
void object_bar_transform(ChromeApp& app, std::string_view key, double value) {
    (void)app.run("transform.set", Value(Object{{std::string(key), value}}));
}

}  // namespace

std::uint64_t column_count(double committed) {
    if (std::isnan(committed) || committed < 1) return 1;
    constexpr double kBeyond = 18446744073709551616.0;  // 2^64
    if (committed >= kBeyond) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(committed);
}

// The groups are drawn from left to right, each joined to the next by SameLine, vsep, SameLine.
// The selection's summary is read once at the top, so after an edit in one group the later groups
// of that frame still show the values read before it. The transform query is the exception, since
// it runs after the position and size fields.
void control_object(ChromeApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const auto unit = state->doc->settings->horizontal_units;
    // With no summary the fields are drawn without values instead of being hidden, and only the
    // column group disappears. The buttons still send their commands.
    const auto info = app.sel_info();

    // Group 1: the reference point the position fields show, always the top-left one.
    ImGui::Dummy(ImVec2(30, 44));
    {
        const kit::Rect r = paint::item_rect();
        const float cx = (r.min_x + r.max_x) / 2;
        const float cy = (r.min_y + r.max_y) / 2;
        icons::paint(*ImGui::GetWindowDrawList(), {cx - 13, cy - 13, cx + 13, cy + 13}, "ref-point", tokens.icon);
        // A square of 4 by 4 points marks the top-left dot, 7.8 points up and left of the centre.
        // It is painted over the icon and takes no clicks.
        paint::fill({cx - 7.8F - 2, cy - 7.8F - 2, cx - 7.8F + 2, cy - 7.8F + 2}, tokens.text_strong);
    }
    ImGui::SameLine();

    // Group 2: position and size of the selection, X from its page's left edge.
    {
        // The lambda captures locals by reference, which holds because xywh_grid calls it before
        // returning and does not keep it. The salts, keys and values follow the grid's order X, W,
        // Y, H.
        xywh_grid(language, "ctl_xywh", [&](int k) {
            static constexpr const char* kSalts[4] = {"cx", "cw", "cy", "ch"};
            static constexpr std::string_view kKeys[4] = {"x", "width", "y", "height"};
            widgets::NumField f;
            f.salt = kSalts[k];
            if (info) {
                const auto& b = info->bounds;
                // The bounds are stored as two corners, so the sizes are differences: corners at
                // 36 and 136 show an X of 36 and a width of 100.
                const double values[4] = {b.x0, b.x1 - b.x0, b.y0, b.y1 - b.y0};
                f.value = values[k];
            }
            f.kind = widgets::NumKind::measure(unit);
            f.width = 64;
            // The command runs only in a frame where the field reports a set value; merely drawing
            // the field changes nothing.
            if (const auto out = f.show_or_clear(); out.set()) object_bar_transform(app, kKeys[k], out.value);
        });
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Group 3: scale, rotation and shear of the first selected object. The
    // query is read-only and leaves no trace in the history.
    {
        std::optional<Value> transform;
        if (info) {
            // The query goes straight to the session and not through the application's run. If it
            // fails, the transform stays empty and the four cells show no number.
            if (auto result = app.session.execute("transform.info", Value(Object{}))) transform = std::move(*result);
        }
        ImGui::PushID("ctl_srs");
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
        ImGui::BeginGroup();
        const auto cell = [&](std::string_view icon, std::string_view caption, const char* salt, const char* suffix,
                              float width, std::string_view key) {
            // The starting position is kept because the icon is moved down to sit in the middle of
            // the taller field. SameLine would carry that lowered height on to the field, so the y
            // is put back before the field is drawn.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (widgets::kNumFieldHeight - 16) / 2));
            icon_caption(icon, i18n::tr(language, caption));
            ImGui::SameLine();
            ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y));
            // The same key reads the number from transform.info and writes it through
            // transform.set, so the two commands must go on using the same names.
            const auto out = object_bar_plain(salt, object_bar_number(transform, key), suffix, 1, width).show_or_clear();
            if (out.set()) object_bar_transform(app, key, out.value);
        };
        cell("tool-scale", "Scale X Percentage", "csx", "%", 56, "scaleX");
        ImGui::SameLine();
        cell("tool-rotate", "Rotation Angle", "crot", "\u00B0", 50, "rotation");
        // No SameLine precedes this cell, which starts the second row with the Y scale under the X
        // scale.
        cell("tool-scale", "Scale Y Percentage", "csy", "%", 56, "scaleY");
        ImGui::SameLine();
        cell("tool-shear", "Shear X Angle", "cshr", "\u00B0", 50, "shear");
        ImGui::EndGroup();
        ImGui::PopStyleVar();
        ImGui::PopID();
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Group 4: quarter turns and flips.
    {
        ImGui::PushID("ctl_turns");
        ImGui::BeginGroup();
        const auto text_button = [&](const char* text, std::string_view tooltip) {
            // Laid out by the interface's text system, which falls back on faces that have the arrows.
            const kit::GalleyPtr laid = paint::line(text, paint::proportional(13), tokens.text);
            const float side = kObjectBarIcon;
            // The arrow text doubles as the button's ID and probe name, so it has to be unique
            // within the group. The button is at least 20 wide and grows with its text: a text of
            // 17 gives 23.
            const bool clicked = ImGui::InvisibleButton(text, ImVec2(std::max(side, paint::width_of(laid) + 6), side));
            kit::probe::item(text);
            const kit::Rect r = paint::item_rect();
            // The hover fill is painted before the text so that the arrow stays visible on top of
            // it.
            if (ImGui::IsItemHovered()) paint::fill(r, tokens.hover, 2);
            paint::text_centred(laid, (r.min_x + r.max_x) / 2, (r.min_y + r.max_y) / 2);
            if (ImGui::IsItemHovered()) paint::tooltip(i18n::tr(language, tooltip));
            return clicked;
        };
        // Positive angles turn counterclockwise, as the two buttons using it show: 90 for the
        // counterclockwise one and -90 for the clockwise one.
        const auto turn = [&](int angle) {
            (void)app.run("transform.rotate", Value(Object{{"angle", static_cast<std::int64_t>(angle)}}));
        };
        const auto flip = [&](const char* axis) { (void)app.run("transform.flip", Value(Object{{"axis", axis}})); };
        object_bar_row_start();
        if (icons::button("tool-rotate", kObjectBarIcon, false, i18n::tr(language, "Rotate 90\u00B0 Counterclockwise"))
                .clicked)
            turn(90);
        ImGui::SameLine();
        if (text_button("\u21CB", "Flip Horizontal")) flip("horizontal");
        object_bar_row_start();
        if (text_button("\u21BB", "Rotate 90\u00B0 Clockwise")) turn(-90);
        ImGui::SameLine();
        if (text_button("\u21F5", "Flip Vertical")) flip("vertical");
        ImGui::EndGroup();
        ImGui::PopID();
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Group 5: fill and stroke.
    {
        ImGui::PushID("ctl_paint");
        ImGui::BeginGroup();
        bar_label(i18n::tr(language, "Fill"));
        ImGui::SameLine();
        // The picker is handed the command's name and runs it itself on a pick, so there is no
        // result to handle here. With nothing selected it gets no current swatch.
        app.object_swatch_picker("ctlfill", info ? std::optional<std::string_view>(info->fill) : std::nullopt,
                                 "object.fill");
        bar_label(i18n::tr(language, "Stroke"));
        ImGui::SameLine();
        app.object_swatch_picker("ctlstroke", info ? std::optional<std::string_view>(info->stroke) : std::nullopt,
                                 "object.stroke");
        ImGui::SameLine();
        // The weight shares the object.stroke command with the picker beside it but sends only its
        // own key, leaving the colour out of the edit.
        const auto weight =
            object_bar_plain("csw", info ? std::optional(info->stroke_weight) : std::nullopt, " pt", 3, 46)
                .show_or_clear();
        if (weight.set()) (void)app.run("object.stroke", Value(Object{{"weight", weight.value}}));
        ImGui::EndGroup();
        ImGui::PopID();
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Group 6: opacity and drop shadow.
    {
        ImGui::PushID("ctl_effects");
        ImGui::BeginGroup();
        bar_label(i18n::tr(language, "Opacity"));
        ImGui::SameLine();
        // The selection holds opacity as a fraction and the field shows a percentage: 0.35 appears
        // as 35, and a committed 50 is sent as 0.5. Both conversions have to change together.
        const auto opacity =
            object_bar_plain("cop", info ? std::optional<double>(info->opacity * 100.0) : std::nullopt, "%", 0, 42)
                .show_or_clear();
        if (opacity.set()) (void)app.run("object.opacity", Value(Object{{"opacity", opacity.value / 100.0}}));
        const bool shadow = info && info->shadow;
        const bool shadow_clicked =
            icons::button("panel-effects", kObjectBarIcon, shadow, i18n::tr(language, "Drop Shadow")).clicked;
        // The click is stored first so that the probe directly follows the button and records that
        // item together with its lit state.
        kit::probe::item("ctl_shadow", {}, shadow);
        // No wanted state is sent with the command; the lit state comes from the selection's
        // summary and is not kept here.
        if (shadow_clicked) (void)app.run("object.dropShadow", Value(Object{}));
        ImGui::EndGroup();
        ImGui::PopID();
    }
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();

    // Groups 7 and 8: fitting and text wrap, three buttons over two.
    const auto button_rows = [&](const char* id, const std::array<ObjectBarButton, 5>& buttons, const char* command,
                                 const auto& selected) {
        ImGui::PushID(id);
        ImGui::BeginGroup();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // Entries 0 and 3 start a new line, giving 0, 1, 2 above 3 and 4. A list of another
            // length would need a different break.
            if (i != 0 && i != 3) ImGui::SameLine();
            const ObjectBarButton& b = buttons[i];
            if (icons::button(b.icon, kObjectBarIcon, selected(b.mode), i18n::tr(language, b.tooltip)).clicked)
                (void)app.run(command, Value(Object{{"mode", std::string(b.mode)}}));
        }
        ImGui::EndGroup();
        ImGui::PopID();
    };
    // Fitting is treated as a one-time action, so no button of this group is ever shown as
    // selected.
    button_rows("ctl_fit", panels::kFitChoices, "object.fit", [](std::string_view) { return false; });
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();
    // The button matching the selection's wrap mode is lit; without a selection, or with a mode
    // missing from the table, none is.
    button_rows("ctl_wrap", kObjectBarWraps, "object.textWrap",
                [&](std::string_view mode) { return info && info->wrap_mode == mode; });

    // Group 9: the columns of a text frame.
    if (info && info->is_text) {
        // The separator is drawn inside the condition, so for other objects the row does not end
        // in a stray line.
        ImGui::SameLine();
        vsep();
        ImGui::SameLine();
        ImGui::PushID("ctl_columns");
        ImGui::BeginGroup();
        bar_label(i18n::tr(language, "Columns"));
        // The column count may be absent even for a text frame, and the field then shows no
        // number. A committed value goes through column_count first, so typing 0 sends 1.
        const auto columns =
            object_bar_plain("ccols", info->columns ? std::optional<double>(*info->columns) : std::nullopt, "", 0, 36).show_or_clear();
        if (columns.set())
            (void)app.run("object.textFrameOptions", Value(Object{{"columns", column_count(columns.value)}}));
        ImGui::EndGroup();
        ImGui::PopID();
    }
}

}  // namespace velmora_ui::chrome
