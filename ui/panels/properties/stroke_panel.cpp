// The Stroke panel: the stroke of the first selected item in one grid, each
// edit sent at once as one "object.stroke" for the whole selection.
#include <imgui.h>

#include <array>
#include <string>
#include <vector>

#include "doc/item/arrow.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using i18n::tr;
namespace item = velmora_doc::item;

// The label is the English text that is compared and handed to tr(); the kind is the word sent in
// the command's "type" object.
struct StrokeKindEntry {
    std::string_view label;
    std::string_view kind;
};
// The types the list offers, in its order; stripes are shown but not offered.
constexpr std::array<StrokeKindEntry, 11> kStrokePanelKinds{{
    {"Solid", "solid"},
    {"Dashed", "dashed"},
    {"Dotted", "dotted"},
    {"Thick - Thin", "thickThin"},
    {"Thin - Thick", "thinThick"},
    {"Thin - Thin", "thinThin"},
    {"Thick - Thick", "thickThick"},
    {"Thin - Thick - Thin", "thinThickThin"},
    {"Thick - Thin - Thick", "thickThinThick"},
    {"Wavy", "wavy"},
    {"Straight Hash", "hashed"},
}};

// Ties three forms of one arrowhead together: the label to translate, the name the command takes,
// and the enum value compared with the document's stroke.
struct ArrowEntry {
    std::string_view label;
    std::string_view name;
    item::Arrowhead head;
};
// The list puts Simple before Simple - Wide.
constexpr std::array<ArrowEntry, 12> kStrokePanelArrows{{
    {"None", "none", item::Arrowhead::None},
    {"Simple", "simple", item::Arrowhead::Simple},
    {"Simple - Wide", "simpleWide", item::Arrowhead::SimpleWide},
    {"Triangle", "triangle", item::Arrowhead::Triangle},
    {"Triangle - Wide", "triangleWide", item::Arrowhead::TriangleWide},
    {"Barbed", "barbed", item::Arrowhead::Barbed},
    {"Curved", "curved", item::Arrowhead::Curved},
    {"Circle", "circle", item::Arrowhead::Circle},
    {"Circle - Solid", "circleSolid", item::Arrowhead::CircleSolid},
    {"Square", "square", item::Arrowhead::Square},
    {"Square - Solid", "squareSolid", item::Arrowhead::SquareSolid},
    {"Bar", "bar", item::Arrowhead::Bar},
}};

// Finds the label by enum value, not by position, so the table's order is free to follow the list
// on screen.
std::string_view stroke_arrow_label(item::Arrowhead head) {
    for (const ArrowEntry& entry : kStrokePanelArrows)
        if (entry.head == head) return entry.label;
    return "None";
}

// The English label of a stroke type, or a custom style's own name.
std::string stroke_type_label(const item::StrokeType& type) {
    // A custom style has to be caught before the table lookup below, as it has no row there.
    if (const auto* style = std::get_if<item::StrokeType::Style>(&type.kind())) return style->name;
    if (type.is<item::StrokeType::Stripes>()) return "Stripes";
    // The position of the type's alternative serves as the row number, so the first rows of the
    // table must keep the order of those alternatives. An index beyond the eleven rows makes at()
    // throw.
    return std::string(kStrokePanelKinds.at(type.index()).label);
}

// Passes the end pointer along with the start, because a string_view need not end in a null
// character.
void stroke_caption(std::string_view text, const theme::Tokens& tokens) {
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    kit::probe::item(text, text);
}

// A row of buttons side by side, the current one drawn selected; a click
// sends its value even when it is already current.
template <std::size_t N>
void stroke_choice_row(PanelsApp& app, std::string_view lang, std::string_view key,
                       const std::array<std::pair<std::string_view, std::string_view>, N>& choices,
                       std::string_view current) {
    for (std::size_t i = 0; i < N; ++i) {
        const auto& [label, value] = choices[i];
        if (i > 0) ImGui::SameLine(0, 4);
        // Joins key and value because values repeat between rows: "round" is both a cap and a
        // join, giving "cap_round" and "join_round". Pushed as an ImGui ID, it also keeps the two
        // "Round" buttons apart within the same table.
        const std::string id = std::string(key) + "_" + std::string(value);
        const bool selected = value == current;
        ImGui::PushID(id.c_str());
        const std::string shown(tr(lang, label));
        const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
        // The width is given as the text's plus 4, since a Selectable of width 0 would take all
        // the room left and push its neighbours out of the cell.
        if (ImGui::Selectable(shown.c_str(), selected, ImGuiSelectableFlags_None, ImVec2(size.x + 4, 0)))
            (void)app.run("object.stroke", Object{{std::string(key), std::string(value)}});
        ImGui::PopID();
        kit::probe::item(id, label, selected);
        widgets::panel_focus::item(id);
    }
}

// Builds the field without showing it; the caller runs show_or_clear() and sends the result. The
// id becomes the salt, so it has to differ between the fields of the panel.
widgets::NumField stroke_field(std::string_view id, double value, std::string_view suffix, int decimals) {
    widgets::NumField field;
    field.value = value;
    field.salt = std::string(id);
    field.kind = widgets::NumKind::plain(std::string(suffix), decimals);
    field.width = 60;
    return field;
}

}  // namespace

// Draws a short sample line with the head at one end, using the same arrow::apply step on a
// temporary path and stroke. It paints straight into the window's draw list and reserves no room,
// so the caller must have laid out the area first.
void arrow_preview(const kit::Rect& area, item::Arrowhead head, bool start, kit::Color32 colour) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const double y = (area.min_y + area.max_y) / 2;
    const double l = area.min_x + 6;
    const double r = area.max_x - 6;
    velmora_geom::BezierPath path;
    // The head is set as the stroke's end in both cases, and the path's direction decides where
    // that end lies. With an area from x 100 to 156 the line spans 106 to 150: a start preview
    // runs from 150 to 106 and so has its head on the left, an end preview has it on the right.
    path.move_to({start ? r : l, y});
    path.line_to({start ? l : r, y});
    item::Stroke stroke;
    stroke.weight = 1.5;
    stroke.end = head;
    const auto applied = velmora_doc::arrow::apply(path, stroke, false);
    const std::uint32_t ink = kit::to_imgui(colour);
    // Turns an outline into straight screen points. The flag is reset on each call, so one
    // variable can serve the line and then every shape in turn. A close element adds no point and
    // is reported through the flag instead.
    const auto polyline = [](const velmora_geom::BezierPath& outline, bool& closed) {
        std::vector<ImVec2> points;
        closed = false;
        outline.flatten(0.1, [&](const velmora_geom::PathEl& el) {
            if (el.kind == velmora_geom::PathEl::Kind::ClosePath) {
                closed = true;
                return;
            }
            points.emplace_back(static_cast<float>(el.p[0].x), static_cast<float>(el.p[0].y));
        });
        return points;
    };
    bool closed = false;
    // Without a result from apply the plain path is drawn, so the row still shows a line. With
    // one, the line comes from the returned path and the head's shapes follow below.
    const auto line = polyline(applied ? applied->path : path, closed);
    draw.AddPolyline(line.data(), static_cast<int>(line.size()), ink, ImDrawFlags_None, 1.5F);
    if (!applied) return;
    for (const auto& shape : applied->shapes) {
        const auto points = polyline(shape.outline, closed);
        // One point or none makes neither a line nor an area.
        if (points.size() < 2) continue;
        // Shapes that are not stroked are filled in the ink colour; the others are outlined at
        // their own width. The width is tested after narrowing to float, so a value that becomes 0
        // there is skipped too.
        if (!shape.stroked) {
            draw.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), ink);
        } else if (static_cast<float>(shape.width) != 0.0F) {
            draw.AddPolyline(points.data(), static_cast<int>(points.size()), ink,
                             closed ? ImDrawFlags_Closed : ImDrawFlags_None, static_cast<float>(shape.width));
        }
    }
}

// Shows the first selected item's stroke as a table of captions and controls. Each control
// compares or displays the value read at the start and sends its own "object.stroke" with just the
// member it changes, so an edit to the weight leaves cap, join and the rest out of the command.
void stroke_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (!sel_info(app) || state == nullptr) {
        rtl::label(tr(lang, "Select an object."));
        kit::probe::item("Select an object.");
        return;
    }
    const item::Item* found = state->doc->item(state->selection.items.front());
    if (found == nullptr) return;
    // Taken as a copy, so the rows further down keep showing the values this frame began with even
    // after a row above has run a command.
    const item::Stroke stroke = *found->stroke;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const kit::Color32 preview = tokens.text_strong;

    ImGui::PushID("stroke_panel");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    if (ImGui::BeginTable("stroke_panel", 2)) {
        // Starts a table row and leaves the cursor in the second column, where the caller puts its
        // control. An empty caption still steps through the first column, which keeps the control
        // in line with those above.
        const auto row = [&](std::string_view caption) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (!caption.empty()) stroke_caption(tr(lang, caption), tokens);
            ImGui::TableNextColumn();
        };
        row("Weight:");
        // A command goes out just when the field reports a set value, not on every frame. number()
        // turns a value that is not finite into null before it enters the JSON.
        if (const auto outcome = stroke_field("sw", stroke.weight, " pt", 3).show_or_clear(); outcome.set())
            (void)app.run("object.stroke", Object{{"weight", detail::number(outcome.value)}});
        row("Cap:");
        constexpr std::array<std::pair<std::string_view, std::string_view>, 3> caps{
            {{"Butt", "butt"}, {"Round", "round"}, {"Projecting", "projecting"}}};
        constexpr std::array<std::string_view, 3> cap_names{"butt", "round", "projecting"};
        // The enum value is used as an index, so the names must stand in the order of the enum's
        // values; at() throws for a value past the third. The join and alignment rows below work
        // the same way.
        stroke_choice_row(app, lang, "cap", caps, cap_names.at(static_cast<std::size_t>(stroke.cap)));
        row("Join:");
        constexpr std::array<std::pair<std::string_view, std::string_view>, 3> joins{
            {{"Miter", "miter"}, {"Round", "round"}, {"Bevel", "bevel"}}};
        constexpr std::array<std::string_view, 3> join_names{"miter", "round", "bevel"};
        stroke_choice_row(app, lang, "join", joins, join_names.at(static_cast<std::size_t>(stroke.join)));
        row("Miter Limit:");
        if (const auto outcome = stroke_field("smiter", stroke.miter_limit, " x", 0).show_or_clear(); outcome.set())
            (void)app.run("object.stroke", Object{{"miterLimit", detail::number(outcome.value)}});
        row("Align Stroke:");
        constexpr std::array<std::pair<std::string_view, std::string_view>, 3> aligns{
            {{"Center", "center"}, {"Inside", "inside"}, {"Outside", "outside"}}};
        constexpr std::array<std::string_view, 3> align_names{"center", "inside", "outside"};
        stroke_choice_row(app, lang, "align", aligns, align_names.at(static_cast<std::size_t>(stroke.align)));

        row("Type:");
        std::vector<std::string> styles;
        // Collects the document's custom style names as strings of their own, which the list then
        // receives as a span.
        for (const auto& def : *state->doc->stroke_styles) styles.push_back(def.name);
        const std::string current = stroke_type_label(stroke.type);
        const bool custom = stroke.type.is<item::StrokeType::Style>();
        // A custom style's name is shown as it is written in the document; a built-in label is
        // translated.
        const std::string shown = custom ? current : std::string(tr(lang, current));
        ImGui::SetNextItemWidth(140);
        const bool type_open = ImGui::BeginCombo("##stype", shown.c_str());
        // These two calls run whether the list is open or not, while EndCombo may be called only
        // after BeginCombo has returned true.
        kit::probe::item("stype", shown);
        widgets::panel_focus::item("stype");
        if (type_open) {
            stroke_type_list(app, current, styles);
            ImGui::EndCombo();
        }

        // Serves both ends of the stroke. The second call passes no caption, so "Start/End:"
        // stands once beside the first of the two lists.
        const auto arrow_row = [&](std::string_view caption, bool start) {
            row(caption);
            const item::Arrowhead head = start ? stroke.start : stroke.end;
            const std::string_view id = start ? "start" : "end";
            const std::string label(tr(lang, stroke_arrow_label(head)));
            ImGui::SetNextItemWidth(140);
            const bool open = ImGui::BeginCombo(("##" + std::string(id)).c_str(), label.c_str());
            kit::probe::item(id, label);
            widgets::panel_focus::item(id);
            if (open) {
                arrow_list(app, start, head, preview);
                ImGui::EndCombo();
            }
        };
        arrow_row("Start/End:", true);
        arrow_row("", false);

        // Both colour rows share one picker; the member name given to SwatchPick decides whether
        // the gap or the stroke itself gets the swatch.
        row("Gap Color:");
        swatch_picker(app, "sgap", stroke.gap_swatch, SwatchPick::object("object.stroke", "gapSwatch"));
        row("Color:");
        swatch_picker(app, "spick", stroke.swatch, SwatchPick::object("object.stroke", "swatch"));
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// Lists the built-in types and then the document's custom styles. The current entry is recognised
// by its untranslated label, so the mark does not depend on the interface language. "Stripes"
// matches no built-in entry, as it is not in the table.
void stroke_type_list(PanelsApp& app, std::string_view current, std::span<const std::string> styles) {
    const std::string_view lang = detail::language(app);
    for (const StrokeKindEntry& entry : kStrokePanelKinds) {
        const bool selected = entry.label == current;
        if (ImGui::Selectable(std::string(tr(lang, entry.label)).c_str(), selected)) {
            Object type{{"kind", std::string(entry.kind)}};
            // Dashed is the one kind sent with an extra member: its pattern goes along as 12 and 4
            // on each pick.
            if (entry.kind == "dashed") type.insert_or_assign("pattern", Array{Value(12), Value(4)});
            (void)app.run("object.stroke", Object{{"type", std::move(type)}});
        }
        kit::probe::item(entry.label, {}, selected);
    }
    // Without custom styles the separator is left out as well, so the list does not end in a bare
    // line.
    if (styles.empty()) return;
    ImGui::Separator();
    kit::probe::item("stype_separator");
    for (const std::string& name : styles) {
        const bool selected = name == current;
        // Keeps a custom style called "Solid" from sharing an ImGui ID with the built-in entry of
        // that label in the same list.
        ImGui::PushID(name.c_str());
        if (ImGui::Selectable(name.c_str(), selected))
            (void)app.run("object.stroke", Object{{"type", Object{{"kind", "style"}, {"name", name}}}});
        ImGui::PopID();
        kit::probe::item("style:" + name, name, selected);
    }
}

// Draws one row per arrowhead, sample first and name after it. The start flag turns the samples
// round and also picks the member, "start" or "end", that a click changes.
void arrow_list(PanelsApp& app, bool start, item::Arrowhead current, kit::Color32 colour) {
    const std::string_view lang = detail::language(app);
    const std::string_view key = start ? "start" : "end";
    for (const ArrowEntry& entry : kStrokePanelArrows) {
        // Read before the Dummy, which moves the cursor. The Dummy reserves the 56 by 14 box that
        // the preview is painted into, and SameLine then puts the name to its right.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(56, 14));
        const kit::Rect area{at.x, at.y, at.x + 56, at.y + 14};
        arrow_preview(area, entry.head, start, colour);
        kit::probe::item_rect(std::string(key) + "_preview:" + std::string(entry.name), area);
        ImGui::SameLine();
        const bool selected = entry.head == current;
        if (ImGui::Selectable(std::string(tr(lang, entry.label)).c_str(), selected))
            (void)app.run("object.stroke", Object{{std::string(key), std::string(entry.name)}});
        kit::probe::item(entry.label, {}, selected);
    }
}

}  // namespace velmora_ui::panels::properties
