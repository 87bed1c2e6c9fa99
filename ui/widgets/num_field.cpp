/*
 * Turns mouse and keyboard input on a Dear ImGui number editor into at most one outcome per frame.
 * `show_or_clear` draws spin buttons, text and presets around a single InputText; text goes
 * through `num_stripped`, `parse` and `clamp` before it is reported, and `format` makes the text
 * shown. The caller has to apply the outcome before the next frame for the field to show it.
 * Pending texts, the active editor's record and the list of drawn fields are kept by ImGui
 * context, and the free functions at the end read or change that shared state.
 */
#include "ui/widgets/num_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "base/log.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/probe.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::widgets {
namespace {

using velmora_geom::units::Unit;

constexpr float kNumSpinWidth = 18;
// Half of `kNumFieldHeight` (21), so the up and down buttons are equally tall. It has to follow
// that height if it changes.
constexpr float kNumSpinUpperHeight = 10.5F;
constexpr float kNumPresetsWidth = 18;
// Two values closer than this count as equal, both when an edit is committed and when the current
// preset is highlighted.
constexpr double kNumSameWithin = 1e-9;
constexpr kit::Color32 kNumEditFill = kit::Color32::rgb(0xFFFFFF);
constexpr kit::Color32 kNumEditText = kit::Color32::rgb(0x141414);
constexpr kit::Color32 kNumEditFrame = kit::Color32::rgb(0x45A0F5);

// The texts being typed, by field id.
struct NumPendingTexts {
    std::unordered_map<ImGuiID, std::string> texts;
};

// The field whose editor holds the keyboard: its committed text and what it holds now; and the editor asked to
// put its committed text back in the next frame.
struct NumEditing {
    // Zero means no editor here and no request in `restore`, as ImGui uses 0 for "no item".
    ImGuiID editor = 0;
    std::string committed;
    std::string current;
    ImGuiID restore = 0;
};

NumEditing& num_editing(ImGuiContext* context) { return kit::context_value<NumEditing>(context, "num-field-editing"); }

// The fields drawn in the frame being drawn and in the one before.
struct NumDrawn {
    // No ImGui frame has the number -1, so the first field ever drawn starts a new list.
    int frame = -1;
    std::vector<DrawnNumField> now;
    std::vector<DrawnNumField> before;
};

NumDrawn& num_drawn(ImGuiContext* context) { return kit::context_value<NumDrawn>(context, "num-field-drawn"); }

std::string_view num_trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The text trimmed, then without its leading "(" and trailing ")".
std::string_view num_stripped(std::string_view text) {
    text = num_trim(text);
    while (!text.empty() && text.front() == '(') text.remove_prefix(1);
    while (!text.empty() && text.back() == ')') text.remove_suffix(1);
    return text;
}

// Accepts the text only when all of it is one finite number: "12" reads, while "12 3", an empty
// text and a number too large for a double give nothing.
std::optional<double> num_plain_decimal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

void num_chevron(ImDrawList& draw, ImVec2 centre, bool up, float half_height, kit::Color32 colour) {
    // Screen y grows downwards, so a negative `s` puts the middle point above the two ends and the
    // chevron points up.
    const float s = up ? -1.0F : 1.0F;
    const ImVec2 points[3] = {ImVec2(centre.x - 4, centre.y - s * half_height), ImVec2(centre.x, centre.y + s * half_height),
                              ImVec2(centre.x + 4, centre.y - s * half_height)};
    draw.AddPolyline(points, 3, kit::to_imgui(colour), ImDrawFlags_None, 1.0F);
}

// A vertical 1-point line centred on x.
void num_separator(ImDrawList& draw, float x, float top, float bottom, kit::Color32 colour) {
    draw.AddRectFilled(ImVec2(x - 0.5F, top), ImVec2(x + 0.5F, bottom), kit::to_imgui(colour));
}

// Replaces the editor's text in the frame an arrow key changed the value.
int num_replace_text(ImGuiInputTextCallbackData* data) {
    // An active InputText edits its own buffer and ignores changes to the caller's string, so new
    // text has to go in through this callback. Selecting it all lets the next typed character
    // replace it, and the reset makes each replacement happen once.
    auto* replacement = static_cast<std::optional<std::string>*>(data->UserData);
    if (replacement != nullptr && *replacement) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, (*replacement)->data(), (*replacement)->data() + (*replacement)->size());
        data->SelectAll();
        replacement->reset();
    }
    return 0;
}

}  // namespace

std::optional<double> NumKind::parse(std::string_view text) const {
    if (const auto* measure = std::get_if<Measure>(&kind)) {
        auto read = velmora_geom::units::parse_measure_rel(text, measure->unit, std::nullopt);
        return read ? std::optional<double>(*read) : std::nullopt;
    }
    // For a plain number, anything but digits, spaces, points, brackets and arithmetic signs is
    // dropped, which also removes a suffix: "50%" becomes "50" and "1,234" becomes "1234". What
    // remains is tried as an expression first, then as a bare decimal.
    std::string filtered;
    filtered.reserve(text.size());
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' ||
            c == '.' || c == '/')
            filtered.push_back(c);
    }
    const std::string_view trimmed = num_trim(filtered);
    if (auto read = velmora_geom::units::parse_measure_rel(trimmed, Unit::points, std::nullopt)) return *read;
    return num_plain_decimal(trimmed);
}

std::string NumKind::format(double value) const {
    if (const auto* measure = std::get_if<Measure>(&kind))
        return velmora_geom::units::format_measure_prec(value, measure->unit, 3);
    const auto& plain = std::get<Plain>(kind);
    std::string text = fmt::format("{:.{}f}", value, static_cast<unsigned>(plain.decimals));
    // Zeros are trimmed only behind a decimal point. With two decimals 12.50 becomes "12.5" and
    // 12.00 becomes "12", while 100 with no decimals keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        while (!text.empty() && text.back() == '.') text.pop_back();
    }
    // A small negative number can round to nothing: -0.004 with two decimals is "-0.00", trimmed
    // to "-0". This has to come before the suffix is added, or the comparison would not match.
    if (text == "-0") text = "0";
    text += plain.suffix;
    return text;
}

// Steps are in points whatever the unit shown. Inch fields move 4.5 points, a sixteenth of a
// 72-point inch; the metric units all move one millimetre, so a centimetre field changes by 0.1.
double NumKind::default_step() const {
    const auto* measure = std::get_if<Measure>(&kind);
    if (measure == nullptr) return 1;
    constexpr double kMillimetre = 2.834645669291339;
    switch (measure->unit) {
        case Unit::inches:
        case Unit::inchesDecimal: return 4.5;
        case Unit::millimeters:
        case Unit::centimeters:
        case Unit::q:
        case Unit::ha: return kMillimetre;
        default: return 1;
    }
}

double NumField::clamp(double v) const {
    double lo = std::isnan(min) ? -INFINITY : min;
    double hi = std::isnan(max) ? INFINITY : max;
    // `std::clamp` is undefined when the lower bound exceeds the upper, so the bounds are put in
    // order first: with min 10 and max 0, a value of 12 gives 10.
    if (lo > hi) {
        std::swap(lo, hi);
    }
    if (std::isnan(min) || std::isnan(max) || min > max)
        base::log::debug("velmora_ui::widgets", "numeric field {:?} has bounds {} and {}; used in order", salt, min,
                         max);
    // NaN fails both comparisons in `std::clamp` and would come back unchanged. It becomes the
    // lower bound, the upper one if there is no lower, or 0 if there is neither.
    if (std::isnan(v)) return lo > -INFINITY ? lo : (hi < INFINITY ? hi : 0.0);
    return std::clamp(v, lo, hi);
}

NumOutcome NumField::show_or_clear() const {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const theme::Tokens tokens = theme::Tokens::get(context);
    auto& pending = kit::context_value<NumPendingTexts>(context, "num-field-pending").texts;
    ImGuiIO& io = ImGui::GetIO();

    ImGui::PushID(salt.data(), salt.data() + salt.size());
    // `field_id` keys the pending text and the panel's focus stop. `editor_id` must equal the id
    // InputText later makes from the same "##te" label, so the InputText has to stay directly
    // inside this id scope.
    const ImGuiID field_id = ImGui::GetID("");
    const ImGuiID editor_id = ImGui::GetID("##te");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, kNumFieldHeight);
    const ImVec2 end(at.x + size.x, at.y + size.y);
    ImGui::BeginGroup();
    ImGui::Dummy(size);  // the whole field notices hovering only
    ImDrawList& draw = *ImGui::GetWindowDrawList();

    // Taken before InputText runs, so it tells the state left by earlier input. In the frame a
    // click opens the editor this is still false and the idle colours are drawn; `focused` below
    // is the state afterwards.
    const bool editing = ImGui::GetActiveID() == editor_id;
    kit::Color32 fill = editing ? kNumEditFill : tokens.field;
    kit::Color32 text_colour = editing ? kNumEditText : tokens.text;
    const kit::Color32 frame_colour = editing ? kNumEditFrame : tokens.control_border;
    if (!enabled) text_colour = tokens.text_disabled;

    const double step_size = step.value_or(kind.default_step());
    const double multiplier = io.KeyShift ? 10.0 : 1.0;
    NumOutcome outcome;
    // A later call replaces an earlier outcome. `value` itself stays as the caller gave it for the
    // rest of the frame.
    const auto set = [&](double v) {
        outcome.kind = NumOutcome::Kind::Set;
        outcome.value = v;
    };

    // Spin box.
    float text_left = at.x;
    if (spin) {
        text_left += kNumSpinWidth;
        draw.AddRectFilled(at, ImVec2(at.x + kNumSpinWidth, end.y), kit::to_imgui(tokens.field));
        const float middle = at.y + kNumSpinUpperHeight;
        for (int direction : {1, -1}) {
            const ImVec2 lo(at.x, direction > 0 ? at.y : middle);
            const ImVec2 hi(at.x + kNumSpinWidth, direction > 0 ? middle : end.y);
            ImGui::SetCursorScreenPos(lo);
            // Both halves use the label "##half"; the direction pushed here keeps their ids apart.
            ImGui::PushID("spin");
            ImGui::PushID(direction);
            ImGui::BeginDisabled(!enabled);
            const bool clicked = ImGui::InvisibleButton("##half", ImVec2(hi.x - lo.x, hi.y - lo.y));
            kit::probe::item(salt + (direction > 0 ? ":up" : ":down"));
            const bool hovered = enabled && ImGui::IsItemHovered();
            ImGui::EndDisabled();
            ImGui::PopID();
            ImGui::PopID();
            if (hovered)
                draw.AddRectFilled(ImVec2(lo.x + 1, lo.y + 1), ImVec2(hi.x - 1, hi.y - 1), kit::to_imgui(tokens.hover));
            num_chevron(draw, ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2), direction > 0, 1.5F,
                        enabled ? tokens.icon : tokens.text_disabled);
            // A field without a value counts from 0, so with a minimum of 5 and a step of 1 the
            // first click up gives 5. With Shift, a value of 50 goes to 60.
            if (clicked && enabled) set(clamp(value.value_or(0) + direction * step_size * multiplier));
        }
    }

    // Presets button: it follows the enclosing region's enabled state only.
    float text_right = end.x;
    const bool has_presets = !presets.empty();
    // Computed outside any nested id scope and used for both opening and drawing the popup; the
    // two must agree or the popup would never appear.
    const ImGuiID popup_id = ImGui::GetID("presets-popup");
    if (has_presets) {
        text_right -= kNumPresetsWidth;
        ImGui::SetCursorScreenPos(ImVec2(text_right, at.y));
        const bool clicked = ImGui::InvisibleButton("presets", ImVec2(kNumPresetsWidth, size.y));
        kit::probe::item(salt + ":presets");
        const bool hovered = ImGui::IsItemHovered();
        draw.AddRectFilled(ImVec2(text_right, at.y), end, kit::to_imgui(hovered ? tokens.hover : tokens.field));
        num_chevron(draw, ImVec2(text_right + kNumPresetsWidth / 2, at.y + size.y / 2), false, 2.0F, tokens.icon);
        if (clicked) ImGui::OpenPopupEx(popup_id);
    }

    // Text area and editor.
    draw.AddRectFilled(ImVec2(text_left, at.y), ImVec2(text_right, end.y), kit::to_imgui(fill));
    std::string text;
    // Typed text wins over the value while an edit is under way. It is also what gets parsed in
    // the frame the editor lets go, so the entry may only be erased after that.
    if (auto found = pending.find(field_id); found != pending.end()) {
        text = found->second;
    } else if (value) {
        text = parenthesized ? "(" + kind.format(*value) + ")" : kind.format(*value);
    }

    std::optional<std::string> replacement;
    // The committed value: what the field shows when nothing is typed.
    const std::string committed = value ? (parenthesized ? "(" + kind.format(*value) + ")" : kind.format(*value)) : "";
    NumEditing& now_editing = num_editing(context);
    // Both copies have to change: `replacement` resets ImGui's buffer, and `text` is what is
    // stored below as the current text, so `typed_in_field` then reports no typing.
    if (editing && now_editing.restore == editor_id) {
        replacement = committed;
        text = committed;
        now_editing.restore = 0;
    }
    if (editing && io.AppFocusLost == false) {
        const bool up = kit::key_pressed(ImGuiKey_UpArrow);
        const bool down = kit::key_pressed(ImGuiKey_DownArrow);
        if (up || down) {
            // Steps from what is typed, even if not yet committed, then from the value, then from
            // 0. With a step of 1, "(12)" is stripped to 12, goes up to 13 and is written back as
            // "(13)" in a parenthesized field.
            const double base = kind.parse(num_stripped(text)).value_or(value.value_or(0));
            const double next = clamp(base + (up ? 1.0 : -1.0) * step_size * multiplier);
            set(next);
            replacement = parenthesized ? "(" + kind.format(next) + ")" : kind.format(next);
            text = *replacement;
        }
    }

    float font_size = 11;
    ImFont* font = kit::find_font(context, kit::FontId{11, kit::Family::proportional()}, &font_size);
    const float inner_top = at.y + 1;
    const float inner_height = size.y - 2;
    // Centres the line of text: with the 21-point field and an 11-point font, (19 - 11) / 2 = 4
    // points below the inner top.
    ImGui::SetCursorScreenPos(ImVec2(text_left + 5, inner_top + std::max(0.0F, (inner_height - font_size) / 2)));
    if (font != nullptr) ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
    // The editor's own background is transparent so that the fill drawn above shows through. The
    // four colours and two style variables pushed here must match the counts popped below.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(text_colour));
    ImGui::SetNextItemWidth(std::max(1.0F, text_right - text_left - 6));
    ImGui::BeginDisabled(!enabled);
    // Acts on the next item, so nothing may be drawn between this and InputText. `takes_keyboard`
    // also has to be asked before `panel_focus::drawn`, which ends the request.
    if ((take_keyboard || panel_focus::takes_keyboard(field_id)) && enabled) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##te", &text, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackAlways,
                     num_replace_text, &replacement);
    // This and `panel_focus::drawn` ask about the last item, so they must follow InputText before
    // another item is submitted. The box passed there is the whole field, so the focus outline
    // surrounds the buttons too.
    const bool left_editor = ImGui::IsItemDeactivated();
    // In a panel, the field is one of its stops (a disabled one is none).
    if (enabled) (void)panel_focus::drawn(field_id, salt, true, std::array<float, 4>{at.x, at.y, size.x, size.y});
    kit::probe::item(salt, text);
    // The first field of a new frame moves the finished list to `before` and starts an empty one.
    if (NumDrawn& drawn = num_drawn(context); drawn.frame != ImGui::GetFrameCount()) {
        drawn.before = std::exchange(drawn.now, {});
        drawn.frame = ImGui::GetFrameCount();
    }
    num_drawn(context).now.push_back(DrawnNumField{salt, at.x, at.y, size.x, size.y, text, editor_id == ImGui::GetActiveID()});
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    if (font != nullptr) ImGui::PopFont();
    const bool focused = ImGui::GetActiveID() == editor_id;

    // What the editor's state means.
    if (focused) {
        // Kept while the editor is active, including after an arrow key has reported a value, so
        // typing continues from the text on screen.
        pending[field_id] = text;
        now_editing.editor = editor_id;
        now_editing.committed = committed;
        now_editing.current = text;
    } else if (left_editor) {
        const std::string_view stripped = num_stripped(text);
        // An edit is reported once, on leaving the editor. Typing "12.0" over a value of 12
        // reports nothing, and a number beyond the bounds is reported at the bound. Text that does
        // not read clears the field if it is blank and there was a value; otherwise the value
        // simply shows again.
        if (auto typed = kind.parse(stripped)) {
            const double c = clamp(*typed);
            if (!value || std::abs(*value - c) > kNumSameWithin) set(c);
        } else if (num_trim(text).empty() && value) {
            outcome.kind = NumOutcome::Kind::Cleared;
        }
        pending.erase(field_id);
    } else {
        pending.erase(field_id);
    }
    if (outcome.set() && !focused) pending.erase(field_id);

    // Frame and separators.
    draw.AddRect(at, end, kit::to_imgui(frame_colour), 0.0F, 0, 1.0F);
    if (spin) num_separator(draw, at.x + kNumSpinWidth, at.y, end.y, tokens.control_border);
    if (has_presets) num_separator(draw, end.x - kNumPresetsWidth, at.y, end.y, tokens.control_border);

    // Presets popup.
    if (has_presets) {
        // The list opens under the field and is at least as wide.
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, FLT_MAX));
        ImGui::SetNextWindowPos(ImVec2(at.x, end.y));
        if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                              ImGuiWindowFlags_NoSavedSettings)) {
            for (std::size_t i = 0; i < presets.size(); ++i) {
                const double preset = presets[i];
                const bool selected = value && std::abs(*value - preset) <= kNumSameWithin;
                // The index serves as the id, so presets that format to the same text remain
                // separate entries.
                ImGui::PushID(static_cast<int>(i));
                // A preset is reported as listed, without going through `clamp`; keeping the list
                // within the bounds is up to the caller.
                if (ImGui::Selectable(kind.format(preset).c_str(), selected)) {
                    set(preset);
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopID();
            }
            ImGui::EndPopup();
        }
    }

    // The buttons and editor moved the layout cursor. Going back and submitting the full box again
    // makes the next widget follow the field's box, whichever parts were drawn.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(size);
    ImGui::EndGroup();
    ImGui::PopID();
    return outcome;
}

std::vector<DrawnNumField> drawn_num_fields() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return {};
    const NumDrawn& drawn = num_drawn(context);
    // Once a field has been drawn in this frame, `now` may be only half filled, so the previous
    // list is returned. Before that, `now` is still the complete list of the last frame that drew
    // any field.
    return drawn.frame == ImGui::GetFrameCount() ? drawn.before : drawn.now;
}

std::optional<bool> typed_in_field(unsigned editor) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || editor == 0) return std::nullopt;
    const NumEditing& now = num_editing(context);
    // The record stays after an editor lets go, so the answer only means something for an editor
    // that holds the keyboard now. The texts are compared, not the numbers: "12.0" against a
    // committed "12" counts as typing.
    if (now.editor != editor) return std::nullopt;
    return now.current != now.committed;
}

void restore_committed(unsigned editor) {
    // Only leaves a request; `show_or_clear` carries it out when it next draws that editor while
    // active.
    if (ImGuiContext* context = ImGui::GetCurrentContext()) num_editing(context).restore = editor;
}

void forget_typed_numbers() {
    // The name must be the one `show_or_clear` uses, as it selects the stored texts.
    if (ImGuiContext* context = ImGui::GetCurrentContext())
        kit::context_value<NumPendingTexts>(context, "num-field-pending").texts.clear();
}

}  // namespace velmora_ui::widgets
