/*
 * Edits one colour through a picker, channel fields and hex digits, and shows its CMYK equivalent.
 * The colour lives in the dialog's "hex" field: color_picker reads it at the start of a frame,
 * lets each editor in turn change a local copy, and hands the copy to picker_store at the end. At
 * OK, color_picker_params passes the field on as it is spelled.
 */
#include "ui/dialogs/color_picker.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/numeric.hpp"
#include "color/color.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Maps 0..1 to a byte, clamping first: 0.2 gives 51, and 1.2 gives 255 instead of 306.
std::uint8_t picker_byte(float channel) {
    return base::saturating_round<std::uint8_t>(std::clamp(static_cast<double>(channel) * 255.0, 0.0, 255.0));
}

// The three channel fields: a label and a drag field limited to 0..255 each.
// The channels' fields, stops "channel.r", "channel.g" and "channel.b"; Up and Down step the one holding the
// focus.
void picker_channels(Dialog& dialog, PickerRgb& rgb) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3, 2));
    if (ImGui::BeginTable("cp_rgb", 2, ImGuiTableFlags_SizingFixedFit)) {
        constexpr const char* kNames[] = {"R", "G", "B"};
        constexpr const char* kKeys[] = {"channel.r", "channel.g", "channel.b"};
        for (std::size_t i = 0; i < 3; ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            rtl::label(kNames[i]);
            ImGui::TableNextColumn();
            int value = rgb[i];
            // The three fields share the label "##channel"; the pushed index gives each its own
            // ImGui id.
            ImGui::PushID(static_cast<int>(i));
            ImGui::SetNextItemWidth(70);
            (void)focus_stop(dialog, kKeys[i]);
            bool changed = ImGui::DragInt("##channel", &value, 1.0F, 0, 255, "%d", ImGuiSliderFlags_AlwaysClamp);
            focus_stop_drawn(dialog, kKeys[i], false);
            if (const int step = focus_arrows(dialog, kKeys[i], ImGuiKey_DownArrow, ImGuiKey_UpArrow); step != 0) {
                value += step;
                changed = true;
            }
            // The value is an int, so a step past the end can be clamped before it is narrowed:
            // 255 plus 1 stays 255, where a byte would wrap to 0.
            if (changed) rgb[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Stands outside the table's condition because the push happened whether or not the table was
    // drawn.
    ImGui::PopStyleVar();
}

}  // namespace

std::optional<PickerRgb> picker_color_of(std::string_view text) {
    const std::optional<velmora_color::Color> color = velmora_color::Color::from_hex(text);
    if (!color) return std::nullopt;
    const std::array<float, 3> rgb = color->to_rgb();
    return PickerRgb{picker_byte(rgb[0]), picker_byte(rgb[1]), picker_byte(rgb[2])};
}

// A missing field, one that is not a string and a text that names no colour all give black, so the
// dialog has a colour to start from.
PickerRgb picker_color(const Dialog& dialog) {
    const Value* hex = dialog.fields.find("hex");
    if (hex == nullptr || !hex->is_string()) return PickerRgb{0, 0, 0};
    return picker_color_of(hex->as_string()).value_or(PickerRgb{0, 0, 0});
}

std::string picker_digits(const PickerRgb& rgb) { return fmt::format("{:02x}{:02x}{:02x}", rgb[0], rgb[1], rgb[2]); }

std::string picker_cmyk_text(const PickerRgb& rgb) {
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    const double k = 1.0 - std::max({r, g, b});
    double c = 0;
    double m = 0;
    double y = 0;
    // For black, k is 1 and the divisor 1 - k would be zero; C, M and Y then stay 0.
    if (k < 1.0) {
        c = (1.0 - r - k) / (1.0 - k) * 100.0;
        m = (1.0 - g - k) / (1.0 - k) * 100.0;
        y = (1.0 - b - k) / (1.0 - k) * 100.0;
    }
    // Rounding leftovers must not show as "-0".
    const auto percent = [](double v) { return std::max(v, 0.0) + 0.0; };
    return fmt::format("C {:.0f}%  M {:.0f}%  Y {:.0f}%  K {:.0f}%", percent(c), percent(m), percent(y),
                       percent(std::min(k, 1.0) * 100.0));
}

void picker_store(Dialog& dialog, const PickerRgb& before, const PickerRgb& now) {
    if (before != now) dialog.set_field("hex", Value("#" + picker_digits(now)));
}

// The editors run in a fixed order on the same copy, so the channel fields, the CMYK text and the
// digits already show a change made in the picker during this frame. The starting colour is kept
// apart so that picker_store can tell whether anything changed.
void color_picker(Dialog& dialog) {
    const PickerRgb before = picker_color(dialog);
    PickerRgb rgb = before;
    ImGui::BeginGroup();
    float picked[3] = {rgb[0] / 255.0F, rgb[1] / 255.0F, rgb[2] / 255.0F};
    ImGui::SetNextItemWidth(220);
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs |
                                      ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_PickerHueBar |
                                      ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_Uint8;
    (void)focus_stop(dialog, "picker");
    // The floats are read back only when the picker reports a change; otherwise the stored bytes
    // stand.
    if (ImGui::ColorPicker3("##cp_picker", picked, flags))
        rgb = PickerRgb{picker_byte(picked[0]), picker_byte(picked[1]), picker_byte(picked[2])};
    // Closing the group makes the whole picker one item, so SameLine puts the fields beside it.
    ImGui::EndGroup();
    focus_stop_drawn(dialog, "picker", false);
    ImGui::SameLine(0, 16);
    ImGui::BeginGroup();
    picker_channels(dialog, rgb);
    ImGui::Dummy(ImVec2(1, 6));
    rtl::label(picker_cmyk_text(rgb));
    ImGui::Dummy(ImVec2(1, 6));
    ImGui::AlignTextToFramePadding();
    rtl::label("#");
    ImGui::SameLine();
    std::string digits = picker_digits(rgb);
    if (text_stop(dialog, "hex", digits, 70)) {
        // Text that does not name a colour, such as a half-typed one, leaves the colour as it was.
        if (const auto typed = picker_color_of(digits)) rgb = *typed;
    }
    ImGui::EndGroup();
    picker_store(dialog, before, rgb);
}

// The colour goes out as the field's own text, not as digits rebuilt from bytes, so a name the
// user never changed is passed as that name.
Value color_picker_params(const Dialog& dialog) {
    return Value(Object{{"color", dialog.s("hex")}, {"target", dialog.s("target")}, {"text", Value(dialog.b("text"))}});
}

}  // namespace velmora_ui::dialogs
