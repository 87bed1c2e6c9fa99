/*
 * Draws the controls of the dialogs with Dear ImGui and gives them a keyboard focus that the
 * dialog itself keeps. A focusable control announces its key with focus_stop, draws its widget and
 * then calls focus_stop_drawn, all between focus_begin and focus_end. The keys gathered that way
 * become the order that focus_step walks, so the order of drawing is the order of Tab. Controls
 * bound to a field read it from the dialog on every frame and write it back only on a change. The
 * remaining functions turn the active document's styles, swatches and pages, and single setting
 * values, into texts and choices.
 */
#include "ui/dialogs/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "doc/style/styles.hpp"
#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

std::string tr_text(std::string_view language, std::string_view key) { return std::string(i18n::tr(language, key)); }

// The text with every trailing colon (ASCII or full-width) removed.
std::string without_trailing_colons(std::string text) {
    // Loops because the two kinds may be mixed: each pass takes one colon off the end until
    // neither is left.
    while (true) {
        if (text.ends_with(':')) {
            text.pop_back();
        } else if (text.ends_with("\uFF1A")) {
            // The full-width colon takes several bytes in UTF-8, so its whole length is cut rather
            // than one char.
            text.resize(text.size() - std::string_view("\uFF1A").size());
        } else {
            return text;
        }
    }
}

// A number rounded to three decimals, half away from zero, without trailing zeros.
std::string dialog_short_number(double value) {
    // Infinity and NaN leave here, before the stripping below, which relies on a decimal point
    // being present.
    if (!std::isfinite(value)) return fmt::format("{}", value);
    const double rounded = std::round(value * 1000.0) / 1000.0;
    // Three decimals are always printed, so the stripping stops at the point at the latest: 2.5
    // gives "2.500" and then "2.5", while 100 gives "100.000", "100." and then "100".
    std::string text = fmt::format("{:.3f}", rounded);
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    // A small negative number rounds to negative zero: -0.0001 prints as "-0.000" and is stripped
    // to "-0".
    if (text == "-0") text = "0";
    return text;
}

// Null when no document is active. The pointer borrows from that document, so use it within the
// call and do not keep it.
const velmora_doc::styles::Styles* active_styles(const velmora_engine::Session& session) {
    const velmora_engine::DocState* state = session.active_doc();
    return state != nullptr ? &*state->doc->styles : nullptr;
}

void muted_label(std::string_view text) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    rtl::label(text);
    ImGui::PopStyleColor();
}

}  // namespace

// Before a stop's widget: the stop joins the order; whether it is to ask for the keyboard now.
bool focus_stop(Dialog& dialog, std::string_view key) {
    DialogFocus& focus = dialog.focus;
    focus.drawing.emplace_back(key);
    // `to_take` is 1 from focus_step until the stop is drawn, 2 while an editor has been asked to
    // take the keyboard but is not active yet, and 0 once the focus has settled.
    return focus.held == key && focus.to_take == 1;
}

// After a stop's widget: a click on it, or its editor becoming active, moves the focus there; the stop
// holding the focus draws the mark around the widget.
void focus_stop_drawn(Dialog& dialog, std::string_view key, bool editor) {
    DialogFocus& focus = dialog.focus;
    // Everything here asks ImGui about the last item, so the call must directly follow the stop's
    // widget, before any label or other item is drawn.
    const ImVec2 item_min = ImGui::GetItemRectMin();
    const ImVec2 item_size = ImGui::GetItemRectSize();
    // Stored as left, top, width and height, unlike the two corners used for the mark below.
    focus.drawing_boxes.emplace_back(std::string(key), std::array<float, 4>{item_min.x, item_min.y, item_size.x,
                                                                            item_size.y});
    if (ImGui::IsItemActivated() || ImGui::IsItemClicked()) {
        focus.held = std::string(key);
        // The widget was reached by itself, so a request still pending from focus_step is dropped.
        focus.to_take = 0;
    }
    if (focus.held != key) return;
    // A button or checkbox needs no keyboard of its own and settles at once; an editor goes on to
    // 2 and settles when ImGui reports it active, which may be in this same frame.
    if (focus.to_take == 1) focus.to_take = editor ? 2 : 0;
    if (focus.to_take == 2 && ImGui::IsItemActive()) focus.to_take = 0;
    // A text field let go of by a click elsewhere has no keyboard to show; Tab still goes on from it.
    if (editor && focus.to_take == 0 && !ImGui::IsItemActive()) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                        kit::to_imgui(tokens.accent), 2.0F, 0, 2.0F);
}

// Whether the stop holds the focus and no editor has the keyboard, so its own keys act on it.
bool focus_keys_reach(const Dialog& dialog, std::string_view key) {
    return dialog.focus.held == key && dialog.focus.to_take == 0 && !ImGui::GetIO().WantTextInput;
}

// Gives 1 for `more`, -1 for `less` and 0 for neither or when the keys do not reach this stop;
// `more` wins if both are pressed in one frame.
int focus_arrows(const Dialog& dialog, std::string_view key, int less, int more) {
    if (!focus_keys_reach(dialog, key)) return 0;
    if (kit::key_pressed(static_cast<ImGuiKey>(more))) return 1;
    return kit::key_pressed(static_cast<ImGuiKey>(less)) ? -1 : 0;
}

// Call it right after BeginCombo, with its result. While the list is open it returns 0, so the
// arrows do not also step the value behind the list.
int combo_stop_drawn(Dialog& dialog, std::string_view key, bool open) {
    if (open) {
        // Its list is drawn in a window of its own; the open combo box holds the focus.
        dialog.focus.held = std::string(key);
        dialog.focus.to_take = 0;
        return 0;
    }
    focus_stop_drawn(dialog, key, false);
    return focus_arrows(dialog, key, ImGuiKey_UpArrow, ImGuiKey_DownArrow);
}

// Moves an index by `step` without wrapping, and gives nothing when there is nothing to change, so
// callers write the field only on a real move. With five choices, 2 and +1 give 3, while 4 and +1
// are clamped back to 4 and give none. A missing or out-of-range index starts at 0, whichever way
// the step goes.
std::optional<std::size_t> stepped_choice(std::optional<std::size_t> current, std::size_t count, int step) {
    // An empty list must leave here: the clamp below would otherwise get an upper bound of -1,
    // under its lower one.
    if (step == 0 || count == 0) return std::nullopt;
    if (!current || *current >= count) return std::size_t{0};
    const auto next = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(*current) + step, 0,
                                                 static_cast<std::ptrdiff_t>(count) - 1);
    if (static_cast<std::size_t>(next) == *current) return std::nullopt;
    return static_cast<std::size_t>(next);
}

bool button_stop(Dialog& dialog, std::string_view key, const std::string& caption, float width) {
    (void)focus_stop(dialog, key);
    bool pressed = ImGui::Button(caption.c_str(), ImVec2(width, 0));
    // Space is read before focus_stop_drawn settles an arriving focus, so in the frame where Tab
    // reaches the button it does not press it yet.
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) pressed = true;
    focus_stop_drawn(dialog, key, false);
    return pressed;
}

// Works like button_stop; `selected` is only shown, and acting on a press is left to the caller.
bool selectable_stop(Dialog& dialog, std::string_view key, const std::string& caption, bool selected, float width,
                     float height) {
    (void)focus_stop(dialog, key);
    bool pressed = ImGui::Selectable(caption.c_str(), selected, 0, ImVec2(width, height));
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) pressed = true;
    focus_stop_drawn(dialog, key, false);
    return pressed;
}

// Reports the choice without storing it; a click on the radio button that is already active counts
// as chosen too.
bool radio_stop(Dialog& dialog, std::string_view key, const std::string& caption, bool active) {
    (void)focus_stop(dialog, key);
    bool chosen = ImGui::RadioButton(caption.c_str(), active);
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) chosen = true;
    focus_stop_drawn(dialog, key, false);
    return chosen;
}

bool checkbox_stop(Dialog& dialog, std::string_view key, const std::string& caption, bool& on) {
    (void)focus_stop(dialog, key);
    // ImGui flips `on` itself for a click; the Space branch has to do the same by hand.
    bool changed = ImGui::Checkbox(caption.c_str(), &on);
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) {
        on = !on;
        changed = true;
    }
    focus_stop_drawn(dialog, key, false);
    return changed;
}

// Edits the caller's string directly, where text_field goes through a dialog field. The key is
// pushed as an ID because the "##text" label is the same for each such editor.
bool text_stop(Dialog& dialog, std::string_view key, std::string& text, float width) {
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(width);
    // Aims at the next item submitted, so it must stay ahead of the InputText.
    if (focus_stop(dialog, key)) ImGui::SetKeyboardFocusHere();
    // Covers both waiting states, 1 and 2, so the select-all flag is still set in the frame the
    // editor becomes active. It is read before focus_stop_drawn, which may reset the state.
    const bool reached = dialog.focus.held == key && dialog.focus.to_take != 0;
    ImGui::PushAllowKeyboardFocus(false);
    const bool changed = ImGui::InputText("##text", &text, reached ? ImGuiInputTextFlags_AutoSelectAll : 0);
    ImGui::PopAllowKeyboardFocus();
    if (ImGui::IsItemActive()) dialog.focus.editing = ImGui::GetItemID();
    focus_stop_drawn(dialog, key, true);
    ImGui::PopID();
    return changed;
}

widgets::NumOutcome num_stop(Dialog& dialog, std::string_view key, widgets::NumField field) {
    // `field` is taken by value, so setting the request here leaves the caller's copy unchanged.
    field.take_keyboard = focus_stop(dialog, key);
    // Tab from its editor is the dialog's (focus_step), not the toolkit's.
    ImGui::PushAllowKeyboardFocus(false);
    const widgets::NumOutcome outcome = field.show_or_clear();
    ImGui::PopAllowKeyboardFocus();
    if (ImGui::IsItemActive()) dialog.focus.editing = ImGui::GetItemID();
    focus_stop_drawn(dialog, key, true);
    return outcome;
}

// Moves the focus along the order of the last frame finished by focus_end, wrapping at both ends.
// The newly held stop takes the focus when it is next drawn.
void focus_step(Dialog& dialog, int step) {
    DialogFocus& focus = dialog.focus;
    if (step == 0 || focus.order.empty()) return;
    const auto at = std::ranges::find(focus.order, focus.held);
    const auto count = static_cast<std::ptrdiff_t>(focus.order.size());
    // Used when no stop in the order holds the focus: forward starts at the first, backward at the
    // last.
    std::ptrdiff_t next = step > 0 ? 0 : count - 1;
    // The second modulo is for steps back, as C++ keeps the sign of the dividend: with four stops,
    // 0 and -1 give (-1 + 4) % 4 = 3, and 3 and +1 give 0.
    if (at != focus.order.end()) next = ((at - focus.order.begin() + step) % count + count) % count;
    focus.held = focus.order[static_cast<std::size_t>(next)];
    focus.to_take = 1;
    // Characters held back for the field being left must not turn up in the next one.
    focus.typed.clear();
    // The field being edited lets go of the keyboard; the next one takes it as it is drawn.
    if (ImGui::GetActiveID() != 0) ImGui::ClearActiveID();
}

// Call before the body is drawn. It empties only the lists being gathered; the finished order, the
// held stop and its state carry over from the last frame.
void focus_begin(Dialog& dialog) {
    dialog.focus.drawing.clear();
    dialog.focus.drawing_boxes.clear();
}

void focus_end(Dialog& dialog) {
    DialogFocus& focus = dialog.focus;
    // The finished list replaces the old one in one go, so focus_step never sees a half-drawn
    // order. The clear after the move is needed because a moved-from vector has no specified
    // content.
    focus.order = std::move(focus.drawing);
    focus.drawing.clear();
    focus.boxes = std::move(focus.drawing_boxes);
    focus.drawing_boxes.clear();
    // A stop that was not drawn this frame, for instance because its section is no longer shown,
    // gives up the focus; the next Tab then starts from an end of the order.
    if (!focus.held.empty() && std::ranges::find(focus.order, focus.held) == focus.order.end()) {
        focus.held.clear();
        focus.to_take = 0;
    }
}

void check(Dialog& dialog, std::string_view key, std::string_view label, bool unset) {
    // `unset` stands in for a missing field and is not stored; the field comes into being with the
    // first toggle.
    bool ticked = dialog.fields.find(key) != nullptr ? dialog.b(key) : unset;
    ImGui::PushID(key.data(), key.data() + key.size());
    const kit::GalleyPtr laid = rtl::widget(label);
    // When rtl::widget returns a layout, the checkbox gets a bare ID and the label is drawn beside
    // it further down; otherwise ImGui draws the label itself. ImGui hides what follows "##" but
    // still counts it in the ID.
    const std::string shown = laid ? std::string("##check") : std::string(label) + "##check";
    (void)focus_stop(dialog, key);
    if (ImGui::Checkbox(shown.c_str(), &ticked)) dialog.set_field(key, Value(ticked));
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false))
        dialog.set_field(key, Value(!ticked));
    focus_stop_drawn(dialog, key, false);
    if (laid) {
        ImGui::SameLine();
        rtl::label(label);
    }
    ImGui::PopID();
}

std::string combo_shown(const Dialog& dialog, std::string_view key, std::span<const Choice> choices) {
    const std::string current = dialog.s(key);
    for (const Choice& choice : choices)
        if (choice.value == current) return choice.label;
    // A stored value that no choice offers is shown as it is, so the box does not look empty or
    // pretend to hold another value.
    return current;
}

void combo(Dialog& dialog, std::string_view key, std::span<const Choice> choices) {
    const std::string current = dialog.s(key);
    const std::string shown = combo_shown(dialog, key, choices);
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(170);
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo("##combo", shown.c_str());
    // Must come between BeginCombo and the items of the list, while the box is still the last item
    // drawn.
    const int step = combo_stop_drawn(dialog, key, open);
    if (open) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            // The index keeps two choices with the same label apart.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(choices[i].label.c_str(), choices[i].value == current))
                dialog.set_field(key, Value(choices[i].value));
            ImGui::PopID();
        }
        ImGui::EndCombo();
    } else {
        // Up and Down pick the choice before or after the current one.
        const auto at = std::ranges::find(choices, current, &Choice::value);
        // The end iterator must become "none" here: as an index it would equal the count and name
        // no choice.
        const std::optional<std::size_t> index =
            at == choices.end() ? std::nullopt : std::optional<std::size_t>(at - choices.begin());
        if (const auto next = stepped_choice(index, choices.size(), step))
            dialog.set_field(key, Value(choices[*next].value));
    }
    ImGui::PopID();
}

void text_field(Dialog& dialog, std::string_view key, float width, std::string_view hint, bool numeric) {
    std::string text = dialog.s(key);
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(width);
    if (focus_stop(dialog, key)) ImGui::SetKeyboardFocusHere();
    // A field reached with the keyboard starts with its text selected, so typing replaces it. The toolkit
    // takes the characters of the frame its editor becomes active in before it selects the text: those
    // wait for the next frame.
    DialogFocus& focus = dialog.focus;
    // True from the Tab that reached the field until its editor is active. In those frames typed
    // characters move from ImGui's queue into `typed`, and in the first frame after that they go
    // back.
    const bool reached = focus.held == key && focus.to_take != 0;
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    if (reached) {
        for (const ImWchar c : queue) focus.typed.push_back(c);
        queue.resize(0);
    } else if (focus.held == key && !focus.typed.empty()) {
        // Pushed to the front in reverse, so they end up in typing order ahead of this frame's
        // input: with "ab" held back and "c" queued, b and then a go in, giving "abc".
        for (auto c = focus.typed.rbegin(); c != focus.typed.rend(); ++c) queue.push_front(static_cast<ImWchar>(*c));
        focus.typed.clear();
    }
    ImGuiInputTextFlags flags = reached ? ImGuiInputTextFlags_AutoSelectAll : ImGuiInputTextFlags_None;
    if (numeric) flags |= ImGuiInputTextFlags_CharsScientific;
    // Tab from this field is the dialog's (focus_step), not the toolkit's.
    ImGui::PushAllowKeyboardFocus(false);
    const std::string hint_text(hint);
    // The field follows each edit, not just the end of editing, so it may hold half-typed text
    // such as "1e".
    if (ImGui::InputTextWithHint("##text", hint_text.c_str(), &text, flags))
        dialog.set_field(key, Value(std::move(text)));
    ImGui::PopAllowKeyboardFocus();
    if (ImGui::IsItemActive()) focus.editing = ImGui::GetItemID();
    focus_stop_drawn(dialog, key, true);
    ImGui::PopID();
}

// Reads the field as a measure and writes it again in the dialog's unit with precision 3; none
// when it does not read as a finite number of points.
std::optional<std::string> normalised_measure(const Dialog& dialog, std::string_view key) {
    const std::optional<double> points = dialog.m(key);
    if (!points || !std::isfinite(*points)) return std::nullopt;
    return velmora_geom::units::format_measure_prec(*points, dialog.unit, 3);
}

void measure_field(Dialog& dialog, std::string_view key, float width) {
    text_field(dialog, key, width);
    // Refers to the text box, the last item text_field submits. Waiting until its editor lets go
    // keeps the text from being rewritten under the user's typing; text that is no measure stays
    // as typed.
    if (!ImGui::IsItemDeactivated()) return;
    if (auto text = normalised_measure(dialog, key)) dialog.set_field(key, Value(std::move(*text)));
}

// Reads a field holding exactly three whole numbers from 0 to 255. One bad part makes the whole
// colour grey, so a partly read colour is never returned.
std::array<std::uint8_t, 3> field_color(const Dialog& dialog, std::string_view key) {
    constexpr std::array<std::uint8_t, 3> grey{128, 128, 128};
    const Value* value = dialog.fields.find(key);
    const Array* parts = value != nullptr ? value->if_array() : nullptr;
    if (parts == nullptr || parts->size() != 3) return grey;
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& part = (*parts)[i];
        if (!part.is_number()) return grey;
        const double v = part.as_f64();
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well. This must precede the cast, since converting an out-of-range double to an integer
        // is undefined.
        if (!(v >= 0 && v <= 255) || v != std::floor(v)) return grey;
        rgb[i] = static_cast<std::uint8_t>(v);
    }
    return rgb;
}

void color_field(Dialog& dialog, std::string_view key) {
    const std::array<std::uint8_t, 3> rgb = field_color(dialog, key);
    float colour[3] = {rgb[0] / 255.0F, rgb[1] / 255.0F, rgb[2] / 255.0F};
    ImGui::PushID(key.data(), key.data() + key.size());
    const ImGuiColorEditFlags flags =
        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha;
    (void)focus_stop(dialog, key);
    const bool picked_now = ImGui::ColorEdit3("##colour", colour, flags);
    focus_stop_drawn(dialog, key, false);
    if (picked_now) {
        Array picked;
        // Rounding, not truncating, brings untouched parts back unchanged: 128 becomes about 0.502
        // and times 255 rounds to 128 again. All three parts are written, even if one was changed.
        for (float c : colour)
            picked.emplace_back(static_cast<std::uint64_t>(std::lround(std::clamp(c, 0.0F, 1.0F) * 255.0F)));
        dialog.set_field(key, Value(std::move(picked)));
    }
    ImGui::PopID();
}

// Each value is the style's name as stored, while the label is what the user reads. Without an
// active document the paragraph list is empty and the character list holds just "[None]".
std::vector<Choice> style_choices(const velmora_engine::Session& session, std::string_view language, bool character) {
    std::vector<std::string> names;
    if (const velmora_doc::styles::Styles* styles = active_styles(session)) {
        if (character) {
            for (const auto& style : styles->character) names.push_back(style.name);
        } else {
            for (const auto& style : styles->paragraph) names.push_back(style.name);
        }
    }
    std::vector<Choice> choices;
    bool has_none = false;
    for (std::string& name : names) {
        has_none = has_none || name == "[None]";
        // Only these three names are translated; other styles show their names untouched, even if
        // one matches a translatable text.
        const bool built_in = name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
        std::string label = built_in ? tr_text(language, name) : name;
        // `name` is moved from here, so the tests and the label above must come first.
        choices.push_back({std::move(name), std::move(label)});
    }
    if (character && !has_none) choices.insert(choices.begin(), Choice{"[None]", tr_text(language, "[None]")});
    return choices;
}

void style_combo(DialogsApp& app, Dialog& dialog, std::string_view key, bool character) {
    const std::vector<Choice> choices = style_choices(app.session, app.ui.language, character);
    combo(dialog, key, choices);
}

// Draws the title and then the body inside a frame. The frame's size is known only after the body
// is drawn, so the two go into separate draw channels. ImGui does not allow nested splits of one
// draw list, so `body` must not open another group box in the same window.
void group_box(std::string_view title, const std::function<void()>& body) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::BeginGroup();
    float size = 12;
    ImFont* font = kit::find_font(context, theme::semibold(12), &size);
    if (font != nullptr) ImGui::PushFont(font);
    rtl::label(title);
    if (font != nullptr) ImGui::PopFont();
    constexpr float kMargin = 8;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(top_left.x + kMargin, top_left.y + kMargin));
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    // Channel 0 is merged below channel 1, so the frame lies behind the content although it is
    // drawn later.
    draw->ChannelsSetCurrent(0);
    const theme::Tokens tokens = theme::Tokens::get(context);
    draw->AddRect(top_left, ImVec2(inner_max.x + kMargin, inner_max.y + kMargin), kit::to_imgui(tokens.divider), 2.0F,
                  0, 1.0F);
    draw->ChannelsMerge();
    ImGui::SetCursorScreenPos(top_left);
    // Claims the whole frame, margins included, for the layout: with the left edge at 100 and the
    // content ending at 300, the width is 300 + 8 - 100 = 208. Otherwise what follows would
    // overlap the lower margin.
    ImGui::Dummy(ImVec2(inner_max.x + kMargin - top_left.x, inner_max.y + kMargin - top_left.y));
    ImGui::EndGroup();
}

void section_list(std::string_view language, Dialog& dialog, std::span<const Section> sections) {
    const std::string current = dialog.s("section");
    // The list is one stop, on the section shown (the first while none is); Up and Down go to the one above
    // or below.
    const auto at = std::ranges::find(sections, current, &Section::key);
    const std::size_t shown = at == sections.end() ? 0 : static_cast<std::size_t>(at - sections.begin());
    int step = 0;
    ImGui::BeginGroup();
    ImGui::PushID("sections");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const std::string label = tr_text(language, sections[i].label);
        if (i == shown) (void)focus_stop(dialog, "section");
        // Highlights by key, not by `shown`, so no row looks selected while the field names no
        // section.
        if (ImGui::Selectable(label.c_str(), current == sections[i].key, 0, ImVec2(170, 0)))
            dialog.set_field("section", Value(std::string(sections[i].key)));
        if (i == shown) {
            focus_stop_drawn(dialog, "section", false);
            step = focus_arrows(dialog, "section", ImGuiKey_UpArrow, ImGuiKey_DownArrow);
        }
        ImGui::PopID();
    }
    ImGui::PopID();
    ImGui::EndGroup();
    // Applied after the loop, so the rows of one frame agree on the current section. With no
    // sections the step is still 0, so nothing is indexed.
    if (const auto next = stepped_choice(shown, sections.size(), step))
        dialog.set_field("section", Value(std::string(sections[*next].key)));
}

std::vector<Choice> target_choices(std::string_view language, const Dialog& dialog, bool offer_all) {
    const Value* spread = dialog.fields.find("spread");
    const Value* kind = spread != nullptr && spread->is_object() ? spread->find("kind") : nullptr;
    // Either sign is enough: a "parent" field of any value, or a "spread" object whose kind is
    // "parent". It changes the wording only; the choice's value stays "spread".
    const bool parent =
        (dialog.fields.find("parent") != nullptr) || (kind != nullptr && kind->is_string() && kind->as_string() == "parent");
    std::vector<Choice> choices{
        {"page", tr_text(language, "This page")},
        {"spread", tr_text(language, parent ? "Both pages of the parent spread" : "Both pages of the spread")}};
    if (offer_all) choices.push_back({"all", tr_text(language, "All pages")});
    return choices;
}

void target_row(DialogsApp& app, Dialog& dialog, bool offer_all) {
    const std::string_view language = app.ui.language;
    const std::vector<Choice> choices = target_choices(language, dialog, offer_all);
    rtl::label(i18n::tr(language, "Apply to:"));
    ImGui::SameLine();
    combo(dialog, "target", choices);
    const std::string where = dialog.s("where");
    // An extra line under the choice, left out when the dialog has no "where" text.
    if (!where.empty()) muted_label(tr_text(language, "This page is") + " " + where);
}

std::string target_description(const velmora_engine::Session& session, bool parent, std::size_t spread,
                               std::size_t page) {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return {};
    const velmora_engine::Document& doc = *state->doc;
    if (parent) {
        // A parent that no longer exists gives the bare prefix rather than an out-of-range read.
        if (spread >= doc.parents.size() || !doc.parents[spread]->parent) return "parent ";
        const auto& info = *doc.parents[spread]->parent;
        return "parent " + info.prefix + "-" + info.name;
    }
    std::size_t before = 0;
    // Pages are numbered through the whole document: with spreads of 1, 2 and 2 pages, page 1 of
    // spread 2 has index 1 + 2 + 1 = 4. The bound keeps a spread index past the end from reading
    // beyond the list.
    for (std::size_t i = 0; i < std::min(spread, doc.spreads.size()); ++i) before += doc.spreads[i]->pages.size();
    return "page " + session.page_label(before + page);
}

std::string setting_label(std::string_view language, std::string_view key) {
    // These keys borrow captions that end in a colon. The colon goes after translating, as the
    // lookup needs the full caption and the translation may end in a full-width one.
    if (key == "capitalization") return without_trailing_colons(tr_text(language, "Case:"));
    if (key == "otfFeatures") return tr_text(language, "OpenType Features");
    if (key == "hScale") return without_trailing_colons(tr_text(language, "Horizontal Scale:"));
    if (key == "vScale") return without_trailing_colons(tr_text(language, "Vertical Scale:"));
    return tr_text(language, humanize(key));
}

// Turns a setting into plain text, calling itself for nested values: [1.5, true] gives "1.5, on".
// An object is shown by its "value", or by its "kind" if it has none; null and other objects give
// an empty text.
std::string setting_text(const Value& value) {
    if (value.is_bool()) return value.as_bool() ? "on" : "off";
    if (value.is_number()) return dialog_short_number(value.as_f64());
    if (value.is_string()) return value.as_string();
    if (const Array* items = value.if_array()) {
        std::string out;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i > 0) out += ", ";
            out += setting_text((*items)[i]);
        }
        return out;
    }
    if (value.is_object()) {
        if (const Value* shown = value.find("value")) return setting_text(*shown);
        if (const Value* kind = value.find("kind")) return setting_text(*kind);
    }
    return {};
}

std::vector<std::string> visible_swatch_names(const velmora_engine::Session& session) {
    std::vector<std::string> names;
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return names;
    // Keeps the document's order; the names are copies, so the list stays valid if the swatches
    // change later.
    for (const auto& swatch : *state->doc->swatches)
        if (!swatch.hidden) names.push_back(swatch.name);
    return names;
}

// `except` is compared exactly, case included; a name that matches no style leaves the list
// complete.
std::vector<std::string> style_names_except(const velmora_engine::Session& session, bool paragraph,
                                            std::string_view except) {
    std::vector<std::string> names;
    const velmora_doc::styles::Styles* styles = active_styles(session);
    if (styles == nullptr) return names;
    if (paragraph) {
        for (const auto& style : styles->paragraph)
            if (style.name != except) names.push_back(style.name);
    } else {
        for (const auto& style : styles->character)
            if (style.name != except) names.push_back(style.name);
    }
    return names;
}

}  // namespace velmora_ui::dialogs
