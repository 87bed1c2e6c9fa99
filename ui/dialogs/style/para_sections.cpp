/*
 * Draws the dialog sections for drop caps, nested styles, GREP styles, paragraph rules and export
 * tagging, with the dialog's fields as the store for edits. A control shows the edited field if
 * there is one, else the effective or current value handed in, and a change is written back under
 * a prefixed key. The three style lists are edited as whole arrays: a copy is drawn row by row and
 * stored as one field once something in it changed. Rules are stored member by member and merged
 * over the current rule for display. Combo boxes keep one order of calls: focus_stop before the
 * box, combo_stop_drawn right after it, then the popup or the keyboard step.
 */
#include "ui/dialogs/style/para_sections.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "doc/style/styles.hpp"
#include "engine/session.hpp"
#include "ui-kit/keys.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/widgets/num_field.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Each entry is both the stored value and the text looked up for translation. The order is that of
// the popup and of stepping with Up and Down.
constexpr std::string_view kExportTags[] = {"[Automatic]", "p",  "h1",  "h2",         "h3",         "h4",    "h5",
                                            "h6",          "blockquote", "pre", "li", "figcaption", "aside", "div"};

// Leaves the cursor in the second column, so the caller draws its control straight after this
// call. It needs an open table of two columns.
void rule_grid_label(std::string_view language, std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
}

// For example "p.", "ruleAbove" and "weight" give "p.ruleAbove.weight". merged_rule strips the
// same prefix again, so both must build it alike.
std::string rule_member_key(std::string_view prefix, std::string_view rule, std::string_view member) {
    return std::string(prefix) + std::string(rule) + "." + std::string(member);
}

// A numeric rule member: shown × `scale`, stored through `rule_member_stored`.
void rule_number(Dialog& dialog, const Object& rule, const std::string& key, std::string_view member,
                 widgets::NumKind kind, double scale) {
    // The scale must undo what rule_member_stored does: a tint of 0.5 is shown as 50 with scale
    // 100, and a typed 50 is stored as 0.5. A missing or non-numeric member leaves the field
    // without a value.
    const Value* shown = rule.find(member);
    widgets::NumField field{
        .value = shown != nullptr && shown->is_number() ? std::optional<double>(shown->as_f64() * scale) : std::nullopt,
        .salt = key,
        .kind = std::move(kind),
        .width = 80};
    if (const auto outcome = num_stop(dialog, key, field); outcome.set())
        dialog.set_field(key, rule_member_stored(member, outcome.value));
}

// These names are what the element stores; the combo box shows their translations and maps the
// picked index back to this array. "chars" is the one kind that carries a further member, the
// delimiter characters.
constexpr std::string_view kUntilKinds[] = {"sentences", "words", "characters", "letters", "digits", "tab",
                                            "forcedLineBreak", "emSpace", "enSpace", "dropcap", "chars"};

// The comparison is with the untranslated names, since these are what the styles hold. Translation
// happens for display alone.
bool is_reserved_para_name(std::string_view name) {
    return name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
}

// Other names are left untranslated, because a document style called "words" would otherwise be
// shown under the translation of that interface text.
std::string list_style_caption(std::string_view language, std::string_view name) {
    return std::string(is_reserved_para_name(name) ? i18n::tr(language, name) : name);
}

// An edited field wins even when it holds null, so an edit that clears a value is not covered up
// by the effective one. With neither present the result is null, which the callers' type checks
// treat as unset.
Value list_value(const Dialog& dialog, const Value& effective, std::string_view key) {
    if (const Value* own = dialog.fields.find("p." + std::string(key))) return *own;
    if (const Value* shown = effective.is_object() ? effective.find(key) : nullptr) return *shown;
    return Value();
}

// Missing, non-string and truly empty members all come back as empty text. A caller that must tell
// them apart has to look at the element itself, as style_member_combo does.
std::string member_text(const Value& element, std::string_view key) {
    const Value* value = element.is_object() ? element.find(key) : nullptr;
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// A whole number member 1 … 999 for a drag field; 1 when it is none.
int member_count(const Value& element, std::string_view key) {
    const Value* value = element.is_object() ? element.find(key) : nullptr;
    if (value == nullptr || !value->is_number()) return 1;
    const double n = value->as_f64();
    // The negated comparison also catches NaN. So -3 and 2.5 give 1, while whole numbers go on to
    // the clamp: 0 becomes 1 and 5000 becomes 999.
    if (!(n >= 0) || n != std::floor(n)) return 1;
    return static_cast<int>(std::clamp(n, 1.0, 999.0));
}

void set_member(Value& element, std::string_view key, Value value) {
    // An element that is no object is replaced by an empty one, so the edit has somewhere to go.
    // In an object the other members stay as they are.
    if (!element.is_object()) element = Value(Object{});
    element.as_object().insert_or_assign(std::string(key), std::move(value));
}

// A row's combo box as a stop under `key`, showing `shown`: its popup lists `captions`, `current` (if any of
// them) selected; the index clicked in the popup, or stepped to with Up and Down while it is closed.
std::optional<std::size_t> row_combo(Dialog& dialog, const std::string& key, const char* id, float width,
                                     const std::string& shown, const std::vector<std::string>& captions,
                                     std::optional<std::size_t> current) {
    ImGui::SetNextItemWidth(width);
    (void)focus_stop(dialog, key);
    const bool open = ImGui::BeginCombo(id, shown.c_str());
    const int step = combo_stop_drawn(dialog, key, open);
    // While closed there are no rows to draw and EndCombo must not be called, so the keyboard step
    // alone decides the result.
    if (!open) return stepped_choice(current, captions.size(), step);
    std::optional<std::size_t> picked;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // The index as ID keeps two rows with the same caption apart.
        ImGui::PushID(static_cast<int>(i));
        // An empty `current` equals no index, so a value outside the list leaves the popup without
        // a selected row.
        if (ImGui::Selectable(captions[i].c_str(), current == i)) picked = i;
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return picked;
}

// A character style combo over the element's "style", the stop `stop` + "style".
bool style_member_combo(std::string_view language, Dialog& dialog, const std::string& stop, Value& element,
                        const char* salt, std::size_t row, float width, const std::vector<std::string>& styles,
                        std::string_view fallback) {
    std::string shown = member_text(element, "style");
    // A style stored as an empty string stays shown as empty; a missing or non-string one takes
    // the fallback. With the fallback "[None]", an element without "style" reads "[None]", but one
    // with an empty "style" reads blank.
    if (shown.empty() && !(element.is_object() && element.find("style") != nullptr && element.find("style")->is_string()))
        shown = std::string(fallback);
    std::vector<std::string> captions;
    captions.reserve(styles.size());
    // Captions run parallel to `styles`, so an index found in one is valid in the other.
    for (const std::string& style : styles) captions.push_back(list_style_caption(language, style));
    const auto at = std::ranges::find(styles, shown);
    const std::optional<std::size_t> current =
        at == styles.end() ? std::nullopt : std::optional<std::size_t>(at - styles.begin());
    // The salt and the row together form the ID, as the inner label "##style" is the same for each
    // row.
    ImGui::PushID(salt);
    ImGui::PushID(static_cast<int>(row));
    const auto picked =
        row_combo(dialog, stop + "style", "##style", width, list_style_caption(language, shown), captions, current);
    ImGui::PopID();
    ImGui::PopID();
    // The style's own name is stored, not the caption, which may be translated.
    if (picked) set_member(element, "style", Value(styles[*picked]));
    return picked.has_value();
}

// The row's "×" button, the stop `key`; Space presses it while it holds the focus.
bool delete_button(std::string_view language, Dialog& dialog, const std::string& key, std::size_t row) {
    ImGui::PushID(static_cast<int>(row));
    (void)focus_stop(dialog, key);
    bool clicked = ImGui::SmallButton("\xC3\x97");
    // The false turns key repeat off. Otherwise holding Space could delete one row after another
    // as the next moves up under the same key.
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) clicked = true;
    // This asks about the last item submitted, so it has to come before other calls that might
    // draw something.
    const bool hovered = ImGui::IsItemHovered();
    focus_stop_drawn(dialog, key, false);
    if (hovered) ImGui::SetTooltip("%s", std::string(i18n::tr(language, "Delete")).c_str());
    ImGui::PopID();
    return clicked;
}

// A drag value over a whole number member, the stop `key`: reached with Tab it takes typed digits.
bool count_drag(Dialog& dialog, const std::string& key, const char* salt, std::size_t row, Value& element,
                std::string_view member) {
    // Drawing does not repair a bad count: a stored 0 is shown as 1 and stays 0 in the element
    // until the value is dragged or typed.
    int count = member_count(element, member);
    ImGui::PushID(salt);
    ImGui::PushID(static_cast<int>(row));
    ImGui::SetNextItemWidth(50);
    // The focus request goes to the next widget submitted, so nothing may be drawn between this
    // and the drag field.
    if (focus_stop(dialog, key)) ImGui::SetKeyboardFocusHere();
    // Tab from its typing is the dialog's (focus_step), not the toolkit's.
    ImGui::PushAllowKeyboardFocus(false);
    // AlwaysClamp holds typed numbers to 1 … 999 as well; without it the limits would apply to
    // dragging alone.
    const bool changed = ImGui::DragInt("##count", &count, 1.0F, 1, 999, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopAllowKeyboardFocus();
    // Both calls refer to the drag field as the last item. The dialog thereby learns which item is
    // being typed into.
    if (ImGui::IsItemActive()) dialog.focus.editing = ImGui::GetItemID();
    focus_stop_drawn(dialog, key, true);
    ImGui::PopID();
    ImGui::PopID();
    if (changed) set_member(element, member, Value(static_cast<std::uint64_t>(count)));
    return changed;
}

// The list editor shared by nested styles, nested line styles and GREP styles. Its stops, in reading order:
// each row's own (under "p.", the attribute, the row's index and a dot) and its "×", then the add button.
template <class Row>
void list_editor(std::string_view language, Dialog& dialog, const Value& effective, std::string_view heading,
                 std::string_view attribute, std::string_view add, const std::vector<std::string>& styles, Row&& row) {
    section_heading(i18n::tr(language, heading));
    const Value shown = list_value(dialog, effective, attribute);
    // The rows edit this copy, and neither the fields nor the effective value change before the
    // end of the function. A value that is no array starts as an empty list.
    base::json::Array list = shown.is_array() ? shown.as_array() : base::json::Array{};
    bool changed = false;
    // The removal waits until the loop is over, because erasing inside it would shift the rows
    // still to be drawn and their stop keys.
    std::optional<std::size_t> removal;
    const std::string stops = "p." + std::string(attribute) + ".";
    const std::string add_key = stops + "add";
    // The attribute in the ID keeps row 0 of one list apart from row 0 of another. It is passed as
    // a begin and end pair because a string_view need not end in a null character.
    ImGui::PushID(attribute.data(), attribute.data() + attribute.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string stop = stops + std::to_string(i) + ".";
        if (row(list[i], i, stop)) changed = true;
        ImGui::SameLine();
        if (delete_button(language, dialog, stop + "delete", i)) removal = i;
    }
    bool last_gone = false;
    if (removal) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*removal));
        changed = true;
        // After the erase, the index equals the new size only if the last row went: of three rows,
        // removing index 2 leaves size 2. Removing index 1 also leaves size 2, but then the next
        // row has moved up and the held key still names a row.
        last_gone = *removal == list.size() && dialog.focus.held == stops + std::to_string(*removal) + ".delete";
    }
    if (button_stop(dialog, add_key, std::string(i18n::tr(language, add)))) {
        list.push_back(new_list_element(attribute, styles));
        changed = true;
    }
    // The last row's "×" pressed from the keyboard: the focus goes on to the add button after it (once the
    // button has let this frame's Space go by).
    if (last_gone) dialog.focus.held = add_key;
    ImGui::PopID();
    // One edited row stores the whole list. From then on list_value finds this field, and the
    // effective list is no longer shown for the attribute.
    if (changed) dialog.set_field("p." + std::string(attribute), Value(std::move(list)));
}

// Gives the names in document order, or an empty list without an active document. The combo boxes
// then still open but offer no styles.
std::vector<std::string> character_style_names(const DialogsApp& app) {
    std::vector<std::string> names;
    if (const velmora_engine::DocState* state = app.session.active_doc())
        for (const auto& style : state->doc->styles->character) names.push_back(style.name);
    return names;
}

// One nested style's row: style, inclusion, count and delimiter (in Ukrainian the count after the
// delimiter), and the delimiter characters when the delimiter is "chars".
bool nested_style_row(std::string_view language, Dialog& dialog, Value& element, std::size_t row,
                      const std::string& stop, const std::vector<std::string>& styles) {
    const bool ukrainian = (language == "uk");
    bool changed = style_member_combo(language, dialog, stop, element, "ns_style", row, 110, styles, "[None]");
    ImGui::SameLine();
    const Value* through = element.is_object() ? element.find("through") : nullptr;
    // Only an explicit false means "up to"; a missing or non-boolean member reads as "through", as
    // in a new element.
    const bool up_to = through != nullptr && through->is_bool() && !through->as_bool();
    const std::vector<std::string> inclusions{std::string(i18n::tr(language, "through")),
                                              std::string(i18n::tr(language, "up to"))};
    ImGui::PushID("ns_thr");
    ImGui::PushID(static_cast<int>(row));
    const std::size_t inclusion = up_to ? 1 : 0;
    if (const auto picked =
            row_combo(dialog, stop + "through", "##thr", 70, inclusions[inclusion], inclusions, inclusion)) {
        // Index 0 is "through", so the comparison turns the position in `inclusions` into the
        // stored flag.
        set_member(element, "through", Value(*picked == 0));
        changed = true;
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::SameLine();
    if (!ukrainian) {
        // The call must stand before `|| changed`. The other way round, an earlier change in the
        // row would skip the call, and the field would vanish for that frame.
        changed = count_drag(dialog, stop + "count", "ns_count", row, element, "count") || changed;
        ImGui::SameLine();
    }
    const Value* until = element.is_object() ? element.find("until") : nullptr;
    std::string kind = until != nullptr ? member_text(*until, "kind") : std::string();
    // A missing or empty kind is shown as "words", the kind new_list_element also starts with. The
    // element itself is not changed by this.
    if (kind.empty()) kind = "words";
    std::string closed(i18n::tr(language, kind));
    // The colon belongs to the Ukrainian order, where the count follows the delimiter. It is on
    // the closed box only; the popup rows go without it.
    if (ukrainian) closed += ":";
    std::vector<std::string> kinds;
    for (std::string_view option : kUntilKinds) kinds.emplace_back(i18n::tr(language, option));
    const auto at = std::ranges::find(kUntilKinds, std::string_view(kind));
    // A stored kind that is not in the list still shows its name on the closed box, with no popup
    // row selected.
    const std::optional<std::size_t> current =
        at == std::end(kUntilKinds) ? std::nullopt : std::optional<std::size_t>(at - std::begin(kUntilKinds));
    ImGui::PushID("ns_until");
    ImGui::PushID(static_cast<int>(row));
    if (const auto picked = row_combo(dialog, stop + "until", "##until", 100, closed, kinds, current)) {
        // The delimiter is replaced as a whole, so characters entered for "chars" are dropped when
        // another kind is picked.
        set_member(element, "until", nested_until(kUntilKinds[*picked]));
        changed = true;
    }
    // `kind` was read before the combo box, so after switching to "chars" the text box first
    // appears in the next frame.
    if (kind == "chars") {
        ImGui::SameLine();
        std::string chars = until != nullptr ? member_text(*until, "chars") : std::string();
        if (text_stop(dialog, stop + "chars", chars, 40)) {
            // The edit works on a copy of the delimiter, so its "kind" and other members stay
            // while "chars" changes.
            Value next = until != nullptr ? *until : Value(Object{});
            set_member(next, "chars", Value(chars));
            set_member(element, "until", std::move(next));
            changed = true;
        }
    }
    ImGui::PopID();
    ImGui::PopID();
    // Same key and salt as in the other order, so the stop keeps its name whichever side the count
    // is drawn on.
    if (ukrainian) {
        ImGui::SameLine();
        changed = count_drag(dialog, stop + "count", "ns_count", row, element, "count") || changed;
    }
    return changed;
}

void drop_cap_field(Dialog& dialog, const Value& effective, std::string_view key, std::uint64_t most) {
    const Value shown = list_value(dialog, effective, key);
    widgets::NumField field{.value = shown.is_number() ? std::optional<double>(shown.as_f64()) : std::nullopt,
                            .salt = "ps" + std::string(key),
                            .kind = widgets::NumKind::plain("", 0),
                            .width = 60};
    // Typed input goes through drop_cap_count, so the field gets a whole number from 0 to `most`,
    // even if the number typed was larger or had a fraction.
    if (const auto outcome = num_stop(dialog, "p." + std::string(key), field); outcome.set())
        dialog.set_field("p." + std::string(key), Value(drop_cap_count(outcome.value, most)));
}

void drop_cap_check(Dialog& dialog, const Value& effective, std::string_view key, std::string_view label) {
    const Value shown = list_value(dialog, effective, key);
    // A missing or non-boolean value shows as unchecked, and nothing is stored until the box is
    // clicked.
    bool on = shown.is_bool() && shown.as_bool();
    // What follows "##" is not shown but counts for the ID, so two labels with the same
    // translation would not collide.
    if (checkbox_stop(dialog, "p." + std::string(key), std::string(label) + "##" + std::string(key), on))
        dialog.set_field("p." + std::string(key), Value(on));
}

}  // namespace

std::uint64_t drop_cap_count(double typed, std::uint64_t most) {
    // Written as a negation so that NaN also gives 0, together with zero and negative input.
    if (!(typed > 0)) return 0;
    const double whole = std::floor(typed);
    // The limit is checked before the cast, as converting a double too large for the integer type
    // is undefined. With a limit of 25, 3.7 gives 3, 0.4 gives 0, and 40 or infinity gives 25.
    return whole >= static_cast<double>(most) ? most : static_cast<std::uint64_t>(whole);
}

Value new_list_element(std::string_view attribute, const std::vector<std::string>& styles) {
    // Takes the document's second character style as the starting choice. With fewer than two
    // styles the name is empty, and the row's combo box shows a blank.
    const std::string style = styles.size() >= 2 ? styles[1] : std::string();
    if (attribute == "nestedLineStyles") return Value(Object{{"style", Value(style)}, {"lines", Value(1)}});
    // The C++ literal holds the pattern \d+, a run of digits, so a new row starts with a working
    // expression.
    if (attribute == "grepStyles") return Value(Object{{"style", Value(style)}, {"pattern", Value("\\d+")}});
    return Value(Object{{"style", Value(style)},
                        {"through", Value(true)},
                        {"count", Value(1)},
                        {"until", Value(Object{{"kind", Value("words")}})}});
}

Value nested_until(std::string_view kind) {
    // A new "chars" delimiter starts with a colon rather than with no characters. The other kinds
    // need nothing beyond their name.
    if (kind == "chars") return Value(Object{{"kind", Value("chars")}, {"chars", Value(":")}});
    return Value(Object{{"kind", Value(std::string(kind))}});
}

void drop_caps_and_nested_styles(DialogsApp& app, Dialog& dialog, const Value& effective) {
    const std::string_view language = app.ui.language;
    const std::vector<std::string> styles = character_style_names(app);
    section_heading(i18n::tr(language, "Drop Caps"));
    if (ImGui::BeginTable("psdc", 2, ImGuiTableFlags_SizingFixedFit)) {
        rule_grid_label(language, "Lines:");
        // The last argument is the upper limit for typed values: 25 lines here, 150 characters in
        // the next row.
        drop_cap_field(dialog, effective, "dropCapLines", 25);
        rule_grid_label(language, "Characters:");
        drop_cap_field(dialog, effective, "dropCapChars", 150);
        rule_grid_label(language, "Character Style:");
        const Value style = list_value(dialog, effective, "dropCapStyle");
        // Missing, non-string and empty values are shown as "[None]". This name is also looked up
        // among the styles for the selected row and as the starting point of a keyboard step.
        const std::string shown = style.is_string() && !style.as_string().empty() ? style.as_string() : "[None]";
        ImGui::SetNextItemWidth(160);
        (void)focus_stop(dialog, "p.dropCapStyle");
        const bool open = ImGui::BeginCombo("##ps_dropcap_style", list_style_caption(language, shown).c_str());
        const int step = combo_stop_drawn(dialog, "p.dropCapStyle", open);
        if (open) {
            for (std::size_t i = 0; i < styles.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                // Captions may be translated, but both the comparison and the stored value use the
                // style's own name.
                if (ImGui::Selectable(list_style_caption(language, styles[i]).c_str(), styles[i] == shown))
                    dialog.set_field("p.dropCapStyle", Value(styles[i]));
                ImGui::PopID();
            }
            ImGui::EndCombo();
        } else {
            const auto at = std::ranges::find(styles, shown);
            const std::optional<std::size_t> index =
                at == styles.end() ? std::nullopt : std::optional<std::size_t>(at - styles.begin());
            // The step counts only while the popup is closed; no result means the field stays
            // untouched, so drawing alone stores nothing.
            if (const auto next = stepped_choice(index, styles.size(), step))
                dialog.set_field("p.dropCapStyle", Value(styles[*next]));
        }
        ImGui::EndTable();
    }
    drop_cap_check(dialog, effective, "dropCapAlignLeft", i18n::tr(language, "Align Left Edge"));
    drop_cap_check(dialog, effective, "dropCapScaleDescenders", i18n::tr(language, "Scale for Descenders"));
    const bool ukrainian = (language == "uk");

    ImGui::Dummy(ImVec2(0, 8));
    // The row callback captures by reference, which holds because list_editor calls it before
    // returning and does not keep it.
    list_editor(language, dialog, effective, "Nested Styles", "nestedStyles", "New Nested Style", styles,
                [&](Value& element, std::size_t row, const std::string& stop) {
                    return nested_style_row(language, dialog, element, row, stop, styles);
                });

    ImGui::Dummy(ImVec2(0, 8));
    list_editor(language, dialog, effective, "Nested Line Styles", "nestedLineStyles", "New Line Style", styles,
                [&](Value& element, std::size_t row, const std::string& stop) {
                    bool changed =
                        style_member_combo(language, dialog, stop, element, "nls_style", row, 130, styles, "");
                    ImGui::SameLine();
                    if (ukrainian) {
                        // The Ukrainian label comes before the number and ends in a colon, so it
                        // needs no singular or plural form.
                        rtl::label(std::string(i18n::tr(language, "lines")) + ":");
                        ImGui::SameLine();
                        changed = count_drag(dialog, stop + "lines", "nls_count", row, element, "lines") || changed;
                    } else {
                        rtl::label(i18n::tr(language, "for"));
                        ImGui::SameLine();
                        changed = count_drag(dialog, stop + "lines", "nls_count", row, element, "lines") || changed;
                        ImGui::SameLine();
                        // The count is read again after the drag field, so the word agrees with it
                        // in the same frame: dragging from 1 to 2 shows "lines" at once.
                        rtl::label(i18n::tr(language, member_count(element, "lines") == 1 ? "line" : "lines"));
                    }
                    return changed;
                });
}

void grep_styles(DialogsApp& app, Dialog& dialog, const Value& effective) {
    const std::string_view language = app.ui.language;
    const std::vector<std::string> styles = character_style_names(app);
    list_editor(language, dialog, effective, "GREP Styles", "grepStyles", "New GREP Style", styles,
                [&](Value& element, std::size_t row, const std::string& stop) {
                    ImGui::AlignTextToFramePadding();
                    rtl::label(i18n::tr(language, "Apply Style:"));
                    ImGui::SameLine();
                    bool changed = style_member_combo(language, dialog, stop, element, "gs_style", row, 110, styles, "");
                    ImGui::SameLine();
                    rtl::label(i18n::tr(language, "To Text:"));
                    ImGui::SameLine();
                    std::string pattern = member_text(element, "pattern");
                    // Tested before the text box, which may change `pattern`. The flag then stays
                    // the same for the colour push and its pop, which must balance; a newly typed
                    // error turns red in the next frame.
                    const bool bad = !regex_ok(pattern);
                    if (bad) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 90, 90, 255));
                    ImGui::PushID("gs_pattern");
                    ImGui::PushID(static_cast<int>(row));
                    if (text_stop(dialog, stop + "pattern", pattern, 150)) {
                        // A pattern that fails the test is stored too, so a half-typed expression
                        // such as "(" is kept while the user goes on typing.
                        set_member(element, "pattern", Value(pattern));
                        changed = true;
                    }
                    ImGui::PopID();
                    ImGui::PopID();
                    if (bad) ImGui::PopStyleColor();
                    return changed;
                });
}

std::string_view shown_rule(const Dialog& dialog) {
    const Value* rule = dialog.fields.find("rule");
    // Anything but "ruleBelow", including a missing field, counts as the rule above. The result
    // points to a literal, so it stays valid when the field is changed later in the frame.
    return rule != nullptr && rule->is_string() && rule->as_string() == "ruleBelow" ? "ruleBelow" : "ruleAbove";
}

// Starts from the current rule and lays the edited members over it. With a current weight of 1 and
// tint of 0.5, a field "p.ruleAbove.weight" of 2 gives weight 2 and tint 0.5.
Object merged_rule(const Dialog& dialog, std::string_view prefix, const Value& current) {
    const std::string_view rule = shown_rule(dialog);
    Object merged;
    if (const Value* held = current.is_object() ? current.find(rule) : nullptr; held != nullptr && held->is_object())
        merged = held->as_object();
    // The closing dot limits the match to members of this rule and leaves just the member name
    // after the cut.
    const std::string members = std::string(prefix) + std::string(rule) + ".";
    if (const Object* fields = dialog.fields.if_object())
        for (const auto& [key, value] : *fields)
            if (std::string_view(key).starts_with(members)) merged.insert_or_assign(key.substr(members.size()), value);
    return merged;
}

Value rule_member_stored(std::string_view member, double typed) {
    // NaN and infinity become null rather than a number that the clamps below could not handle
    // sensibly.
    if (!std::isfinite(typed)) return Value();
    if (member == "weight") return Value(std::clamp(typed, 0.0, 1000.0));
    // The tint is typed in percent and stored as a fraction: 35 gives 0.35, and 150 is held at 1.
    // Weight is limited to 0 … 1000, and other members pass unchanged.
    if (member == "tint") return Value(std::clamp(typed / 100, 0.0, 1.0));
    return Value(typed);
}

void paragraph_rules(DialogsApp& app, Dialog& dialog, std::string_view prefix, const Value& current) {
    const std::string_view language = app.ui.language;
    // Read once for the whole frame. Choosing the other rule below writes the field only, so this
    // frame's keys and values still belong together and the switch shows in the next one.
    const std::string_view rule = shown_rule(dialog);
    const Object merged = merged_rule(dialog, prefix, current);
    const velmora_engine::DocState* state = app.session.active_doc();
    // Without an active document both directions fall back to points.
    const auto horizontal = state != nullptr ? state->doc->settings->horizontal_units : velmora_geom::units::Unit::points;
    const auto vertical = state != nullptr ? state->doc->settings->vertical_units : velmora_geom::units::Unit::points;

    ImGui::SetNextItemWidth(130);
    const std::string which(i18n::tr(language, rule == "ruleBelow" ? "Rule Below" : "Rule Above"));
    (void)focus_stop(dialog, "rule");
    const bool rule_open = ImGui::BeginCombo("##rule_which", which.c_str());
    // Up and Down choose the rule above or below.
    if (const int step = combo_stop_drawn(dialog, "rule", rule_open); step != 0)
        dialog.set_field("rule", Value(step > 0 ? "ruleBelow" : "ruleAbove"));
    if (rule_open) {
        for (const auto& [key, label] : {std::pair<std::string_view, std::string_view>{"ruleAbove", "Rule Above"},
                                         std::pair<std::string_view, std::string_view>{"ruleBelow", "Rule Below"}})
            if (ImGui::Selectable(std::string(i18n::tr(language, label)).c_str(), key == rule))
                dialog.set_field("rule", Value(std::string(key)));
        ImGui::EndCombo();
    }
    ImGui::SameLine(0, 12);
    const Value* on_value = merged.find("on");
    bool on = on_value != nullptr && on_value->is_bool() && on_value->as_bool();
    const std::string on_key = rule_member_key(prefix, rule, "on");
    // A click updates `on` as well as the field, so the controls below are enabled or greyed out
    // in the same frame.
    if (checkbox_stop(dialog, on_key, std::string(i18n::tr(language, "Rule On")) + "##rule_on", on))
        dialog.set_field(on_key, Value(on));
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::BeginDisabled(!on);
    ImGui::PushID("rules");
    // The rule is part of the ID, so the number fields of the rule above and the rule below do not
    // share their editing state.
    ImGui::PushID(rule.data(), rule.data() + rule.size());
    if (ImGui::BeginTable("grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        rule_grid_label(language, "Weight:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "weight"), "weight",
                    widgets::NumKind::plain(" pt", 2), 1);
        rule_grid_label(language, "Color:");
        const Value* color = merged.find("color");
        // A rule without a colour shows an empty box. A colour missing from the visible swatches
        // is still shown by name, but has no row selected.
        const std::string shown_color = color != nullptr && color->is_string() ? color->as_string() : std::string();
        ImGui::SetNextItemWidth(130);
        const std::string color_key = rule_member_key(prefix, rule, "color");
        const std::vector<std::string> names = visible_swatch_names(app.session);
        (void)focus_stop(dialog, color_key);
        const bool color_open = ImGui::BeginCombo("##rule_color", shown_color.c_str());
        const int color_step = combo_stop_drawn(dialog, color_key, color_open);
        if (color_open) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(names[i].c_str(), names[i] == shown_color))
                    dialog.set_field(color_key, Value(names[i]));
                ImGui::PopID();
            }
            ImGui::EndCombo();
        } else {
            const auto at = std::ranges::find(names, shown_color);
            const std::optional<std::size_t> index =
                at == names.end() ? std::nullopt : std::optional<std::size_t>(at - names.begin());
            if (const auto next = stepped_choice(index, names.size(), color_step))
                dialog.set_field(color_key, Value(names[*next]));
        }
        rule_grid_label(language, "Tint:");
        // The factor 100 matches the division by 100 in rule_member_stored; changing one without
        // the other would alter the tint with each edit.
        rule_number(dialog, merged, rule_member_key(prefix, rule, "tint"), "tint", widgets::NumKind::plain("%", 0),
                    100);
        rule_grid_label(language, "Width:");
        const Value* column = merged.find("columnWidth");
        // Text width needs an explicit false; a missing member counts as column width.
        const bool text_width = column != nullptr && column->is_bool() && !column->as_bool();
        ImGui::SetNextItemWidth(130);
        const std::string width_key = rule_member_key(prefix, rule, "columnWidth");
        (void)focus_stop(dialog, width_key);
        const bool width_open =
            ImGui::BeginCombo("##rule_width", std::string(i18n::tr(language, text_width ? "Text" : "Column")).c_str());
        // Column first, then Text.
        if (const int step = combo_stop_drawn(dialog, width_key, width_open); step != 0)
            dialog.set_field(width_key, Value(step < 0));
        // The step above writes true for Up, meaning Column, and false for Down, meaning Text.
        // With two choices no index is needed.
        if (width_open) {
            if (ImGui::Selectable(std::string(i18n::tr(language, "Column")).c_str(), !text_width))
                dialog.set_field(rule_member_key(prefix, rule, "columnWidth"), Value(true));
            if (ImGui::Selectable(std::string(i18n::tr(language, "Text")).c_str(), text_width))
                dialog.set_field(rule_member_key(prefix, rule, "columnWidth"), Value(false));
            ImGui::EndCombo();
        }
        rule_grid_label(language, "Offset:");
        // The offset is measured in the vertical unit of the document, the two indents below in
        // the horizontal one.
        rule_number(dialog, merged, rule_member_key(prefix, rule, "offset"), "offset", widgets::NumKind::measure(vertical),
                    1);
        rule_grid_label(language, "Left Indent:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "leftIndent"), "leftIndent",
                    widgets::NumKind::measure(horizontal), 1);
        rule_grid_label(language, "Right Indent:");
        rule_number(dialog, merged, rule_member_key(prefix, rule, "rightIndent"), "rightIndent",
                    widgets::NumKind::measure(horizontal), 1);
        ImGui::EndTable();
    }
    ImGui::PopID();
    ImGui::PopID();
    // Closes the disabled block opened before the table, so it stands outside the table's
    // condition and runs even if the table was not drawn.
    ImGui::EndDisabled();
}

void seed_export_tagging(DialogsApp& app, Dialog& dialog) {
    // The presence of "x.tag" marks the fields as filled. Without this test the stored values
    // would overwrite the user's edits on the next frame.
    if (dialog.fields.find("x.tag") != nullptr) return;
    const velmora_engine::DocState* state = app.session.active_doc();
    // A new style takes nothing from the document, even if its name matches a style that has a
    // stored tag.
    const velmora_doc::styles::ExportTag* stored =
        state != nullptr && !dialog.b("new") ? state->doc->styles->export_tag(dialog.s("name"), false) : nullptr;
    // A stored entry with an empty tag also becomes "[Automatic]", while its class is still taken
    // over below.
    dialog.set_field("x.tag", Value(stored != nullptr && !stored->tag.empty() ? stored->tag : std::string("[Automatic]")));
    dialog.set_field("x.class", Value(stored != nullptr ? stored->class_name : std::string()));
}

void export_tagging(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    section_heading(i18n::tr(language, "EPUB and HTML"));
    // Has to run before the tag is read, as the combo box and the class field take their contents
    // from the seeded fields.
    seed_export_tagging(app, dialog);
    const std::string tag = dialog.s("x.tag");
    if (ImGui::BeginTable("export", 2, ImGuiTableFlags_SizingFixedFit)) {
        rule_grid_label(language, "Tag:");
        (void)focus_stop(dialog, "x.tag");
        const bool open = ImGui::BeginCombo("##export_tag", std::string(i18n::tr(language, tag)).c_str());
        const int step = combo_stop_drawn(dialog, "x.tag", open);
        if (open) {
            for (std::string_view entry : kExportTags)
                if (ImGui::Selectable(std::string(i18n::tr(language, entry)).c_str(), entry == tag))
                    dialog.set_field("x.tag", Value(std::string(entry)));
            ImGui::EndCombo();
        } else {
            // A tag outside the list has no index, though the closed box still shows it, and it is
            // kept until another is chosen.
            const auto at = std::ranges::find(kExportTags, std::string_view(tag));
            const std::optional<std::size_t> index =
                at == std::end(kExportTags) ? std::nullopt : std::optional<std::size_t>(at - std::begin(kExportTags));
            if (const auto next = stepped_choice(index, std::size(kExportTags), step))
                dialog.set_field("x.tag", Value(std::string(kExportTags[*next])));
        }
        rule_grid_label(language, "Class:");
        text_field(dialog, "x.class", 160);
        ImGui::EndTable();
    }
}

}  // namespace velmora_ui::dialogs
