/*
 * Draws the panels' labels and controls in a common order: text goes through the rtl helpers,
 * ImGui lays out an item, and the item is reported to the probe. Where a helper returns a laid-out
 * galley, a dummy or a control with a hidden label takes the room and the galley is painted over
 * it. Controls also pass through panel_focus. The later functions draw nothing: they read loosely
 * typed JSON, cut a file name out of a path, and run a command whose failure goes to the status
 * message.
 */
#include "ui/panels/table/panel_bits.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::bits {
namespace {

// The font of a label: the proportional family at `size`, or the body style when `size` is 0.
kit::FontId bits_font(float size) {
    if (size > 0) return {size, kit::Family::proportional()};
    return theme::text_style(ImGui::GetCurrentContext(), theme::TextStyle::Body);
}

// A laid-out label as an item of the layout: the galley is painted into a dummy of its size.
void bits_place_galley(const kit::GalleyPtr& laid, std::string_view id, std::string_view text) {
    // Taken before the dummy, which moves the cursor past the label; the galley has to be painted
    // at this older position.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = laid ? laid->width() : 0.0F;
    const float h = laid ? laid->height() : ImGui::GetTextLineHeight();
    // Without a galley nothing is painted, but one text line of room is still taken. The floor of
    // 1 keeps an empty text from having an empty rectangle.
    ImGui::Dummy(ImVec2(std::max(w, 1.0F), std::max(h, 1.0F)));
    if (laid) kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *laid, at.x, at.y);
    kit::probe::item(id.empty() ? text : id, text);
}

// Draws a toolkit button whose text may need right-to-left layout; `draw`
// takes the hidden label and the size (zero: the toolkit's own) and answers the click.
template <class Draw>
bool bits_widget(std::string_view id, std::string_view shown, Draw draw) {
    const kit::GalleyPtr laid = rtl::widget(shown);
    // Scopes the hidden label, so that many controls can share it in one window. Without a galley
    // ImGui hashes the shown text too, so a changed caption then gives a new ImGui identity.
    ImGui::PushID(id.data(), id.data() + id.size());
    bool clicked = false;
    if (!laid) {
        kit::note_text(ImGui::GetCurrentContext(), shown);  // characters the atlas lacks come with its next build
        clicked = draw((std::string(shown) + "##w").c_str(), ImVec2(0, 0));
    } else {
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Room for the text plus padding on both sides: a galley 50 wide with a padding of 4 gives
        // 58, and the text starts 4 from the left edge. Painting comes after the control so that
        // its background does not cover the text.
        clicked = draw("##w", ImVec2(laid->width() + 2 * padding.x, laid->height() + 2 * padding.y));
        kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *laid, at.x + padding.x, at.y + padding.y);
    }
    ImGui::PopID();
    return clicked;
}

}  // namespace

kit::Color32 ink(Ink which) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    switch (which) {
        case Ink::Strong: return tokens.text_strong;
        case Ink::Muted: return tokens.text_muted;
        case Ink::Text: break;
    }
    return tokens.text;
}

void label(std::string_view text, float size, kit::Color32 colour, std::string_view id) {
    bits_place_galley(rtl::plain(ImGui::GetCurrentContext(), text, bits_font(size), colour), id, text);
}

void wrapped(std::string_view text, float size, kit::Color32 colour, std::string_view id) {
    kit::TextFormat format;
    format.font = bits_font(size);
    format.color = colour;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    bits_place_galley(rtl::zavedu(ImGui::GetCurrentContext(), kit::LayoutJob::single(std::string(text), format, width)),
                      id, text);
}

void plain(std::string_view text, std::string_view id) {
    rtl::label(text);
    kit::probe::item(id.empty() ? text : id, text);
}

bool button(std::string_view id, std::string_view shown, bool enabled, bool small) {
    ImGui::BeginDisabled(!enabled);
    // Must be pushed before bits_widget, which reads the padding to size a laid-out button, and
    // popped under the same condition.
    if (small) ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
    const bool clicked = bits_widget(id, shown, [](const char* hidden, ImVec2 size) { return ImGui::Button(hidden, size); });
    if (small) ImGui::PopStyleVar();
    kit::probe::item(id, shown);
    widgets::panel_focus::item(id);
    ImGui::EndDisabled();
    return clicked && enabled;
}

bool selectable(std::string_view id, std::string_view shown, bool selected, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = bits_widget(id, shown, [&](const char* hidden, ImVec2 size) {
        // A zero width would stretch the entry over the rest of the row.
        if (size.x <= 0) size = ImVec2(std::max(ImGui::CalcTextSize(hidden, nullptr, true).x, 1.0F), 0);
        return ImGui::Selectable(hidden, selected, ImGuiSelectableFlags_AllowDoubleClick, size);
    });
    kit::probe::item(id, shown, selected);
    widgets::panel_focus::item(id);
    ImGui::EndDisabled();
    return clicked && enabled;
}

bool selectable_area(std::string_view id, std::string_view text, bool selected, float width, float height) {
    ImGui::PushID(id.data(), id.data() + id.size());
    // ImGui reads a zero width as the rest of the row, so an empty area is raised to 1 instead of
    // stretching.
    const bool clicked = ImGui::Selectable("##a", selected, 0, ImVec2(std::max(width, 1.0F), std::max(height, 1.0F)));
    ImGui::PopID();
    kit::probe::item(id, text, selected);
    widgets::panel_focus::item(id);
    return clicked;
}

float row_right_edge() {
    const float region = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    return std::min(region, ImGui::GetWindowDrawList()->GetClipRectMax().x);
}

void same_line_if_fits(float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // An exact fit counts: with the last item ending at 200, a spacing of 8 and a width of 60, the
    // next item stays on the row if the edge is at 268. Otherwise ImGui starts a new row by
    // itself.
    if (ImGui::GetItemRectMax().x + spacing + width <= row_right_edge()) ImGui::SameLine(0, spacing);
}

float button_width(std::string_view shown) {
    return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

bool checkbox(std::string_view id, std::string_view shown, bool& on) {
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool changed = ImGui::Checkbox("##c", &on);
    // Reported before the text is drawn, while the last item is still the box.
    kit::probe::item(id, shown, on);
    widgets::panel_focus::item(id);
    ImGui::SameLine();
    rtl::label(shown);
    ImGui::PopID();
    return changed;
}

bool text_field(std::string_view id, std::string& text, float width, std::string_view hint) {
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(width);
    // ImGui writes the edits straight into text. The hint is copied because a string_view need not
    // end in a null character.
    const bool changed = hint.empty() ? ImGui::InputText("##t", &text)
                                      : ImGui::InputTextWithHint("##t", std::string(hint).c_str(), &text);
    kit::probe::item(id, text);
    widgets::panel_focus::item(id, true);
    ImGui::PopID();
    return changed;
}

void tooltip(std::string_view text) {
    // Greyed-out items count as hovered too, so a disabled button can still explain itself.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    kit::probe::tooltip(text);
    ImGui::BeginTooltip();
    rtl::label(text);
    ImGui::EndTooltip();
}

const base::json::Value* member(const base::json::Value& value, std::string_view key) { return value.find(key); }

std::optional<std::uint64_t> unsigned_of(const base::json::Value* value) {
    if (value == nullptr) return std::nullopt;
    if (value->kind() == base::json::Kind::U64) return value->as_u64();
    // A signed value passes when it is not negative: 7 is taken, -1 gives nothing. A
    // floating-point 7.0 gives nothing either, as only the two integer kinds are read.
    if (value->kind() == base::json::Kind::I64 && value->as_i64() >= 0) return static_cast<std::uint64_t>(value->as_i64());
    return std::nullopt;
}

std::optional<double> number_of(const base::json::Value* value) {
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->as_f64();
}

std::string string_of(const base::json::Value* value) {
    const auto* text = value != nullptr ? value->if_string() : nullptr;
    return text != nullptr ? *text : std::string();
}

std::string file_stem(std::string_view path) {
    // Both separators count on every platform: "dir/b.tar.gz" gives "b.tar", while "dir/" leaves
    // an empty name and so an empty result.
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return base::utf8::lossy(name);
}

bool run_or_report(PanelsApp& app, std::string_view prefix, std::string_view name, base::json::Value params) {
    auto outcome = app.run(name, std::move(params));
    if (outcome) return true;
    // Replaces any earlier status; a successful run leaves the old message standing.
    app.ui.status = std::string(prefix) + ": " + outcome.error();
    return false;
}

}  // namespace velmora_ui::panels::bits
