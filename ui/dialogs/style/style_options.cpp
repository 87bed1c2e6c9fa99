/*
 * Draws the bodies of the style dialogs, afresh on each frame. style_dialog_body picks the body by
 * dialog id; the two style option dialogs then find the style in the active document, resolve the
 * values it gives and draw the section named by the "section" field inside a shared frame. Edits
 * do not touch the document: they collect in dialog.fields under "p.", "c.", "basedOn" and
 * "rename", and paragraph fields found there win over the resolved values when a control is drawn.
 * On OK, the request functions of the confirm code turn those fields into commands.
 */
#include "ui/dialogs/style/style_options.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <limits>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "doc/style/styles.hpp"
#include "engine/session.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/style/char_sections.hpp"
#include "ui/dialogs/style/delete_style.hpp"
#include "ui/dialogs/style/delete_swatch.hpp"
#include "ui/dialogs/style/para_sections.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_ui::widgets::NumField;
using velmora_ui::widgets::NumKind;

// The keys are what the "section" field holds and what paragraph_style_options compares with. A
// key added here without a branch there would list a section whose pane stays empty.
constexpr Section kParagraphSections[] = {
    {"general", "General"},
    {"chars", "Basic Character Formats"},
    {"indents", "Indents and Spacing"},
    {"rules", "Paragraph Rules"},
    {"hyph", "Hyphenation"},
    {"justify", "Justification"},
    {"nested", "Drop Caps and Nested Styles"},
    {"grep", "GREP Style"},
    {"color", "Character Color"},
    {"export", "Export Tagging"},
};

// The same contract as above, with character_style_options as the place that draws each key.
constexpr Section kCharacterSections[] = {
    {"general", "General"},
    {"chars", "Basic Character Formats"},
    {"advanced", "Advanced Character Formats"},
    {"color", "Character Color"},
    {"openType", "OpenType Features"},
    {"underline", "Underline Options"},
    {"strikethrough", "Strikethrough Options"},
};

}  // namespace

// The spans view arrays with static storage, so they stay valid for as long as the program runs.
std::span<const Section> style_sections(bool paragraph) {
    if (paragraph) return kParagraphSections;
    return kCharacterSections;
}

namespace {

// `name` is the stored attribute value; `label` is the English text, which is translated only when
// drawn.
struct StyleAlignment {
    std::string_view name;
    std::string_view label;
};
// The order is both that of the open list and that of stepping through the closed combo. The first
// entry is also the fallback of alignment_label.
constexpr StyleAlignment kStyleAlignments[] = {
    {"left", "Align left"},
    {"center", "Align center"},
    {"right", "Align right"},
    {"leftJustified", "Justify with last line aligned left"},
    {"centerJustified", "Justify with last line aligned center"},
    {"rightJustified", "Justify with last line aligned right"},
    {"fullyJustified", "Justify all lines"},
    {"towardsSpine", "Align towards spine"},
    {"awayFromSpine", "Align away from spine"},
};

// Only these names are translated for display. A name the user gave is shown exactly as it is,
// even if a translation for the same text exists.
bool is_builtin_style_name(std::string_view name) {
    return name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
}

std::string style_caption(std::string_view language, std::string_view name) {
    return std::string(is_builtin_style_name(name) ? i18n::tr(language, name) : name);
}

// The paragraph sections read an attribute from the dialog's own "p." field,
// else from the style's resolved value.
Value para_value(const Dialog& dialog, const Value& effective, std::string_view key) {
    // A field that is present wins even when it holds null: para_number then shows a blank instead
    // of falling back to the resolved value.
    if (const Value* own = dialog.fields.find("p." + std::string(key))) return *own;
    if (const Value* shown = effective.is_object() ? effective.find(key) : nullptr) return *shown;
    return Value();
}

// Leaves the cursor in the second column, so the control drawn next lands beside its label.
void style_grid_label(std::string_view language, std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, label));
    ImGui::TableNextColumn();
}

// The padding pushed here is popped at once when the table does not open. Call end_style_grid only
// after a true result, or the style stack and the table calls get out of balance.
bool begin_style_grid(const char* salt, int columns) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    const bool open = ImGui::BeginTable(salt, columns, ImGuiTableFlags_SizingFixedFit);
    if (!open) ImGui::PopStyleVar();
    return open;
}

void end_style_grid() {
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// A numeric field over "p." + key; `scale` is what the shown number is the stored one times.
void para_number(Dialog& dialog, const Value& effective, std::string_view key, NumKind kind, float width,
                 double scale = 1) {
    const Value shown = para_value(dialog, effective, key);
    // With scale 100 a stored 0.8 is shown as 80, and a typed 120 is stored as 1.2. A value that
    // is no number shows as blank.
    NumField field{.value = shown.is_number() ? std::optional<double>(shown.as_f64() * scale) : std::nullopt,
                   .salt = "ps" + std::string(key),
                   .kind = std::move(kind),
                   .width = width};
    const auto outcome = num_stop(dialog, "p." + std::string(key), field);
    // Without a new value no field is made, so an attribute the user leaves alone is not sent as
    // an edit on OK.
    if (!outcome.set()) return;
    const double stored = outcome.value / scale;
    // JSON has no infinity or NaN, so a result that is not finite is stored as null.
    dialog.set_field("p." + std::string(key), std::isfinite(stored) ? Value(stored) : Value());
}

// A check box over "p." + key; `otherwise` when the value is no boolean.
void para_check(Dialog& dialog, const Value& effective, std::string_view key, std::string_view label, bool otherwise) {
    const Value shown = para_value(dialog, effective, key);
    // A null or missing value looks like `otherwise`, but nothing is written until the box is
    // changed.
    bool on = shown.is_bool() ? shown.as_bool() : otherwise;
    // ImGui hides what follows "##" but uses it for the widget id, so the id stays distinct when
    // two labels read the same.
    const std::string caption = std::string(label) + "##ps" + std::string(key);
    if (checkbox_stop(dialog, "p." + std::string(key), caption, on)) dialog.set_field("p." + std::string(key), Value(on));
}

void style_muted_label(std::string_view text) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    rtl::label(text);
    ImGui::PopStyleColor();
}

// The "Based On:" combo: `shown` closed, `names` open; a click stores the name.
void based_on_combo(std::string_view language, Dialog& dialog, const char* salt, const std::string& shown,
                    const std::vector<std::string>& names) {
    ImGui::SetNextItemWidth(220);
    // The caption may be translated, while the comparison and the stored value use the raw style
    // name.
    const std::string closed = style_caption(language, shown);
    (void)focus_stop(dialog, "basedOn");
    const bool open = ImGui::BeginCombo(salt, closed.c_str());
    const int step = combo_stop_drawn(dialog, "basedOn", open);
    // ImGui wants EndCombo only after BeginCombo returned true, so the closed case leaves early.
    // There the step reported for the combo changes the choice without opening the list.
    if (!open) {
        // `shown` need not be among `names`: "[No Paragraph Style]" may be shown without being
        // listed. The index is then empty and stepped_choice decides where to begin.
        const auto at = std::ranges::find(names, shown);
        const std::optional<std::size_t> index =
            at == names.end() ? std::nullopt : std::optional<std::size_t>(at - names.begin());
        if (const auto next = stepped_choice(index, names.size(), step)) dialog.set_field("basedOn", Value(names[*next]));
        return;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index serves as the id because two captions can be equal, for instance a translated
        // built-in name and a user's own style.
        ImGui::PushID(static_cast<int>(i));
        const std::string caption = style_caption(language, names[i]);
        if (ImGui::Selectable(caption.c_str(), names[i] == shown)) dialog.set_field("basedOn", Value(names[i]));
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// The frame both dialogs share: the section list, a separator, the pane.
template <class Pane>
void style_frame(std::string_view language, Dialog& dialog, std::span<const Section> sections, Pane&& pane) {
    // An empty item 560 wide keeps the dialog from getting narrower than that when a section has
    // little in it.
    ImGui::Dummy(ImVec2(560, 0));
    ImGui::BeginGroup();
    section_list(language, dialog, sections);
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::BeginGroup();
    // The pane gets an id scope of its own, so its widgets cannot clash with those of the section
    // list. The scope and group are closed here, which lets a pane return early.
    ImGui::PushID("pane");
    pane();
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::EndGroup();
    // Right after EndGroup the last item is the whole group, so this is the pane's full height;
    // another item drawn in between would spoil it. A pane 250 high gets 130 of padding to reach
    // 380, so short sections do not shrink the dialog.
    const float drawn = ImGui::GetItemRectSize().y;
    if (drawn < 380) ImGui::Dummy(ImVec2(0, 380 - drawn));
}

// The result points into `styles` and is good only while that list is unchanged; null when no
// paragraph style has the name.
const velmora_doc::styles::ParagraphStyle* find_para_style(const velmora_doc::styles::Styles& styles,
                                                           std::string_view name) {
    for (const auto& style : styles.paragraph)
        if (style.name == name) return &style;
    return nullptr;
}

// The counterpart for character styles, with the same limit on how long the pointer may be kept.
const velmora_doc::styles::CharacterStyle* find_char_style(const velmora_doc::styles::Styles& styles,
                                                           std::string_view name) {
    for (const auto& style : styles.character)
        if (style.name == name) return &style;
    return nullptr;
}

// --- paragraph sections ---

void paragraph_general(std::string_view language, Dialog& dialog, const velmora_doc::styles::Styles& styles,
                       const velmora_doc::styles::ParagraphStyle* record, const velmora_doc::styles::ParaResolution& resolved) {
    // Seeded only while the field is absent, so typed text survives the next frame. An unchanged
    // seed equals the name and is not sent as a rename.
    if (dialog.fields.find("rename") == nullptr) dialog.set_field("rename", Value(dialog.s("name")));
    std::string shown;
    // The choice made in this dialog comes first, then the parent stored with the style, then the
    // entry for no parent.
    if (const Value* chosen = dialog.fields.find("basedOn"); chosen != nullptr && chosen->is_string())
        shown = chosen->as_string();
    else if (record != nullptr && record->based_on)
        shown = *record->based_on;
    else
        shown = "[No Paragraph Style]";
    std::vector<std::string> others;
    // The edited style is not offered as its own parent. A new style has no record yet, so nothing
    // is left out for it.
    for (const auto& style : styles.paragraph)
        if (record == nullptr || style.name != record->name) others.push_back(style.name);
    if (begin_style_grid("psg", 2)) {
        style_grid_label(language, "Style Name:");
        text_field(dialog, "rename", 220);
        style_grid_label(language, "Based On:");
        based_on_combo(language, dialog, "##psbased", shown, others);
        end_style_grid();
    }
    ImGui::Dummy(ImVec2(0, 8));
    // The summary line is made from the resolved style, so pending "p." and "c." fields do not
    // show in it. A missing alignment becomes null, which alignment_label reads as "Align left".
    const auto align = base::json::to_value(resolved.first.align);
    style_muted_label(fmt::format("{} {} {:.1f} pt · {}", resolved.second.font_family, resolved.second.font_style,
                            resolved.second.size, i18n::tr(language, alignment_label(align ? *align : Value()))));
}

void paragraph_indents(std::string_view language, Dialog& dialog, const Value& effective,
                       velmora_geom::units::Unit unit) {
    if (!begin_style_grid("psi", 2)) return;
    style_grid_label(language, "Alignment:");
    // Read once before drawing: a click in the list changes the field, and the closed caption
    // follows on the next frame.
    const Value align = para_value(dialog, effective, "align");
    const std::string closed(i18n::tr(language, alignment_label(align)));
    ImGui::SetNextItemWidth(240);
    (void)focus_stop(dialog, "p.align");
    const bool open = ImGui::BeginCombo("##psalign", closed.c_str());
    const int step = combo_stop_drawn(dialog, "p.align", open);
    if (open) {
        for (const StyleAlignment& choice : kStyleAlignments) {
            // The stored name after "##" makes the id independent of the language and of labels
            // that translate alike.
            const std::string caption = std::string(i18n::tr(language, choice.label)) + "##" + std::string(choice.name);
            const bool selected = align.is_string() && align.as_string() == choice.name;
            if (ImGui::Selectable(caption.c_str(), selected))
                dialog.set_field("p.align", Value(std::string(choice.name)));
        }
        ImGui::EndCombo();
    } else {
        // When the value is no string or no known name, the index stays empty although the caption
        // reads "Align left": no entry counts as chosen, just as none is marked in the open list.
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < std::size(kStyleAlignments); ++i)
            if (align.is_string() && align.as_string() == kStyleAlignments[i].name) index = i;
        if (const auto next = stepped_choice(index, std::size(kStyleAlignments), step))
            dialog.set_field("p.align", Value(std::string(kStyleAlignments[*next].name)));
    }
    constexpr std::pair<std::string_view, std::string_view> kRows[] = {
        {"Left Indent:", "leftIndent"},   {"First Line Indent:", "firstLineIndent"}, {"Right Indent:", "rightIndent"},
        {"Space Before:", "spaceBefore"}, {"Space After:", "spaceAfter"},
    };
    // Each key names both the attribute read from the style and, with "p." before it, the field
    // that an edit writes.
    for (const auto& [label, key] : kRows) {
        style_grid_label(language, label);
        para_number(dialog, effective, key, NumKind::measure(unit), 80);
    }
    end_style_grid();
}

void paragraph_hyphenation(std::string_view language, Dialog& dialog, const Value& effective) {
    // Drawn before the grid because it has no label column. Hyphenation counts as on when the
    // style gives no boolean.
    para_check(dialog, effective, "hyphenate", i18n::tr(language, "Hyphenate"), true);
    if (!begin_style_grid("psh", 2)) return;
    constexpr std::pair<std::string_view, std::string_view> kRows[] = {
        {"Words with at Least:", "hyphMinWord"},
        {"After First:", "hyphAfterFirst"},
        {"Before Last:", "hyphBeforeLast"},
        {"Hyphen Limit:", "hyphLimit"},
    };
    for (const auto& [label, key] : kRows) {
        style_grid_label(language, label);
        // These rows do not go through para_number because the attributes are whole counts: the
        // typed number passes through hyphenation_count before it is stored, so 3.7 becomes 3.
        const Value shown = para_value(dialog, effective, key);
        NumField field{.value = shown.is_number() ? std::optional<double>(shown.as_f64()) : std::nullopt,
                       .salt = "ps" + std::string(key),
                       .kind = NumKind::plain("", 0),
                       .width = 60};
        if (const auto outcome = num_stop(dialog, "p." + std::string(key), field); outcome.set())
            dialog.set_field("p." + std::string(key), Value(hyphenation_count(outcome.value)));
    }
    end_style_grid();
}

void paragraph_justification(std::string_view language, Dialog& dialog, const Value& effective) {
    if (!begin_style_grid("psj", 4)) return;
    // The heading row leaves its first cell empty, since that column holds the row labels.
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    for (std::string_view heading : {"Minimum", "Desired", "Maximum"}) {
        ImGui::TableNextColumn();
        rtl::label(i18n::tr(language, heading));
    }
    constexpr std::pair<std::string_view, std::string_view> kRows[] = {
        {"Word Spacing:", "wordSpace"}, {"Letter Spacing:", "letterSpace"}, {"Glyph Scaling:", "glyphScale"}};
    for (const auto& [label, base] : kRows) {
        style_grid_label(language, label);
        bool first = true;
        for (std::string_view end : {"Min", "Desired", "Max"}) {
            // style_grid_label has already moved to the first number column, so only the second
            // and third fields need to move on.
            if (!first) ImGui::TableNextColumn();
            first = false;
            ImGui::PushID(end.data(), end.data() + end.size());
            // The key is put together from row and column, such as "wordSpace" and "Min" into
            // "wordSpaceMin". Scale 100 shows the stored fraction as a percentage.
            para_number(dialog, effective, std::string(base) + std::string(end), NumKind::plain("%", 0), 60, 100);
            ImGui::PopID();
        }
    }
    end_style_grid();
    // The rows below have one wide cell each, which would widen the number columns above: a grid of their own.
    if (!begin_style_grid("psjc", 2)) return;
    style_grid_label(language, "Composer:");
    const Value composer = para_value(dialog, effective, "composer");
    // Any value other than "singleLine", a missing one included, shows the Paragraph Composer as
    // selected.
    const bool single = composer.is_string() && composer.as_string() == "singleLine";
    if (selectable_stop(dialog, "composer.paragraph", std::string(i18n::tr(language, "Paragraph Composer")), !single,
                        140))
        dialog.set_field("p.composer", Value("paragraph"));
    ImGui::SameLine();
    if (selectable_stop(dialog, "composer.singleLine", std::string(i18n::tr(language, "Single-line Composer")), single,
                        140))
        dialog.set_field("p.composer", Value("singleLine"));
    style_grid_label(language, "Insert Kashidas:");
    para_check(dialog, effective, "kashidas", i18n::tr(language, "In justified Arabic text"), true);
    style_grid_label(language, "Korean Line Breaks:");
    para_check(dialog, effective, "koreanCharBreaks", i18n::tr(language, "Between syllables (not only at spaces)"),
               false);
    end_style_grid();
}

}  // namespace

// Turns the "section" field into a key that is known to be in the table; a missing, wrongly typed
// or unknown one gives "general". The returned view refers to the table and not to the field, so
// it stays valid when the field is overwritten while the dialog is being drawn.
std::string_view shown_section(const Dialog& dialog, bool paragraph) {
    const Value* section = dialog.fields.find("section");
    if (section == nullptr || !section->is_string()) return "general";
    for (const Section& known : paragraph ? std::span<const Section>(kParagraphSections)
                                          : std::span<const Section>(kCharacterSections))
        if (known.key == section->as_string()) return known.key;
    return "general";
}

// Gives the English label, which callers translate. Null and unknown names get the label of the
// first entry.
std::string_view alignment_label(const Value& align) {
    if (align.is_string())
        for (const StyleAlignment& known : kStyleAlignments)
            if (known.name == align.as_string()) return known.label;
    return kStyleAlignments[0].label;
}

// Cuts a typed number down to a whole count: 3.9 gives 3, and 0.5 gives 0. The negated test also
// catches NaN, which fails every comparison. The upper limit literal rounds to 2^64 as a double,
// and converting a value that large to the integer type would be undefined, so it is clamped
// first.
std::uint64_t hyphenation_count(double typed) {
    if (!(typed > 0)) return 0;
    if (typed >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(typed);
}

// Offers the parents that cannot close a loop. If B is based on A and C on B, editing A leaves out
// A itself and also B and C, because A is in both their chains. A style being created has no
// descendants, so all character styles are offered.
std::vector<std::string> character_based_on_choices(const velmora_doc::styles::Styles& styles, const Dialog& dialog) {
    std::vector<std::string> names;
    const bool creating = dialog.b("new");
    const std::string edited = dialog.s("name");
    for (const auto& style : styles.character) {
        if (!creating) {
            if (style.name == edited) continue;
            bool descends = false;
            for (const auto* link : styles.char_chain(style.name))
                if (link->name == edited) descends = true;
            if (descends) continue;
        }
        names.push_back(style.name);
    }
    return names;
}

std::string character_based_on(const velmora_doc::styles::Styles& styles, const Dialog& dialog) {
    if (const Value* chosen = dialog.fields.find("basedOn"); chosen != nullptr && chosen->is_string())
        return chosen->as_string();
    // A new style has no record to look up, so without a choice in the dialog it is based on
    // "[None]".
    const auto* record = dialog.b("new") ? nullptr : find_char_style(styles, dialog.s("name"));
    if (record != nullptr && record->based_on) return *record->based_on;
    return "[None]";
}

// Starts from the attributes of the parent shown in the dialog and merges the style's own on top,
// in that order, so own settings win. Choosing another parent therefore changes the values at
// once, before OK. The pending "c." fields are not included here.
Value character_effective(const velmora_doc::styles::Styles& styles, const Dialog& dialog) {
    velmora_doc::attrs::CharAttrs effective = styles.char_style_attrs(character_based_on(styles, dialog));
    if (const auto* record = dialog.b("new") ? nullptr : find_char_style(styles, dialog.s("name")))
        effective.merge(record->chars);
    auto written = base::json::to_value(effective);
    return written ? std::move(*written) : Value(Object{});
}

std::string character_summary(std::string_view language, const velmora_doc::styles::Styles& styles,
                              const Dialog& dialog) {
    // Collects only what the style sets itself, not what it inherits. The pending fields are laid
    // over the stored settings, and a null one removes its setting: stored a = 1 and b = 2 with
    // "c.a" null and "c.b" 3 leaves just b = 3.
    Object own;
    if (const auto* record = dialog.b("new") ? nullptr : find_char_style(styles, dialog.s("name")))
        if (auto written = base::json::to_value(record->chars); written && written->is_object())
            own = std::move(written->as_object());
    if (const Object* fields = dialog.fields.if_object())
        for (const auto& [key, value] : *fields) {
            if (!std::string_view(key).starts_with("c.")) continue;
            if (value.is_null())
                own.erase(key.substr(2));
            else
                own.insert_or_assign(key.substr(2), value);
        }
    // The parent leads and each remaining setting is added after " + ", so a style without
    // settings of its own shows the parent's name alone.
    std::string out = style_caption(language, character_based_on(styles, dialog));
    for (const auto& [key, value] : own) out += " + " + setting_label(language, key) + ": " + setting_text(value);
    return out;
}

void paragraph_style_options(DialogsApp& app, Dialog& dialog) {
    // Without an active document there are no styles to show, so the body stays empty.
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const std::string_view language = app.ui.language;
    const velmora_doc::styles::Styles& styles = *state->doc->styles;
    const std::string name = dialog.s("name");
    const bool creating = dialog.b("new");
    const velmora_doc::styles::ParagraphStyle* record = nullptr;
    if (!creating) {
        // Looked up again on each draw, because the style may be gone by then; a message then
        // takes the place of the sections.
        record = find_para_style(styles, name);
        if (record == nullptr) {
            // The format text is a translation known only at run time, hence fmt::runtime. A
            // translation with a malformed placeholder would make fmt throw here.
            rtl::label(fmt::format(fmt::runtime(std::string(i18n::tr(language, "No style named {}"))), name));
            return;
        }
    } else if (dialog.fields.find("rename") == nullptr) {
        // Done here and not only in the General section, so the proposed name is there even if the
        // user confirms from another section.
        dialog.set_field("rename", Value(next_style_name(styles, true)));
    }
    // A new style shows what its chosen parent gives; an edited one what it gives now.
    std::string base_style = name;
    if (creating) {
        const Value* chosen = dialog.fields.find("basedOn");
        // Without a chosen parent an empty name is resolved, since the new style itself is not in
        // the document yet.
        base_style = chosen != nullptr && chosen->is_string() ? chosen->as_string() : std::string();
    }
    // One resolution gives both halves: `first` feeds the paragraph sections and `second` the
    // character sections.
    const velmora_doc::styles::ParaResolution resolved = styles.resolve_para_style(base_style);
    auto para_written = base::json::to_value(resolved.first);
    const Value effective_para = para_written ? std::move(*para_written) : Value(Object{});
    auto chars_written = base::json::to_value(resolved.second);
    const Value effective_chars = chars_written ? std::move(*chars_written) : Value(Object{});
    const CharFields char_group{effective_chars, false};
    const velmora_geom::units::Unit unit = state->doc->settings->horizontal_units;
    // Fixed before the frame is drawn, so a change of the field made by the section list shows its
    // pane from the next frame on.
    const std::string_view section = shown_section(dialog, true);
    style_frame(language, dialog, kParagraphSections, [&] {
        if (section == "chars")
            basic_character_formats(app, dialog, char_group);
        else if (section == "color")
            character_color(app, dialog, char_group);
        else if (section == "nested")
            drop_caps_and_nested_styles(app, dialog, effective_para);
        else if (section == "grep")
            grep_styles(app, dialog, effective_para);
        else if (section == "rules")
            paragraph_rules(app, dialog, "p.", effective_para);
        else if (section == "export")
            export_tagging(app, dialog);
        else if (section == "indents")
            paragraph_indents(language, dialog, effective_para, unit);
        else if (section == "hyph")
            paragraph_hyphenation(language, dialog, effective_para);
        else if (section == "justify")
            paragraph_justification(language, dialog, effective_para);
        else if (section == "general")
            paragraph_general(language, dialog, styles, record, resolved);
    });
}

void character_style_options(DialogsApp& app, Dialog& dialog) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const std::string_view language = app.ui.language;
    const velmora_doc::styles::Styles& styles = *state->doc->styles;
    const std::string name = dialog.s("name");
    const bool creating = dialog.b("new");
    // "[None]" can be a parent but has no options to edit, so it gets the same message as a name
    // that does not exist.
    if (!creating && (name == "[None]" || find_char_style(styles, name) == nullptr)) {
        rtl::label(fmt::format(fmt::runtime(std::string(i18n::tr(language, "No style named {}"))), name));
        return;
    }
    // Seeds both cases before any section is drawn: a free name for a new style, the current one
    // for an edited style, where character_style_request then sees no rename.
    if (dialog.fields.find("rename") == nullptr)
        dialog.set_field("rename", Value(creating ? next_style_name(styles, false) : name));
    const std::string_view section = shown_section(dialog, false);
    const Value effective = character_effective(styles, dialog);
    const CharFields char_group{effective, true};
    style_frame(language, dialog, kCharacterSections, [&] {
        if (section == "chars") basic_character_formats(app, dialog, char_group);
        if (section == "advanced") advanced_character_formats(language, dialog, char_group);
        if (section == "color") character_color(app, dialog, char_group);
        if (section == "openType") open_type_features(language, dialog, char_group);
        // One pane serves both kinds of line; the section key tells it which to show.
        if (section == "underline" || section == "strikethrough") line_options(app, dialog, char_group, section);
        // Leaves only the pane; style_frame still closes its id scope and group. What follows
        // belongs to the General section.
        if (section != "general") return;
        if (begin_style_grid("csg", 2)) {
            style_grid_label(language, "Style Name:");
            text_field(dialog, "rename", 220);
            style_grid_label(language, "Based On:");
            based_on_combo(language, dialog, "##csbased", character_based_on(styles, dialog),
                           character_based_on_choices(styles, dialog));
            end_style_grid();
        }
        // Filled by confirm_style_dialog when the command failed and the dialog was put back.
        if (const std::string status = dialog.s("status"); !status.empty()) {
            const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
            ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_strong));
            rtl::label(status);
            ImGui::PopStyleColor();
        }
        ImGui::Dummy(ImVec2(0, 8));
        section_heading(i18n::tr(language, "Style Settings:"));
        style_muted_label(character_summary(language, styles, dialog));
    });
}

// Draws the dialog when its id is one of those handled here. True means the id was recognised,
// even if the body had nothing to draw, such as without a document; false leaves the dialog to the
// caller.
bool style_dialog_body(DialogsApp& app, Dialog& dialog) {
    if (dialog.id == "paragraphStyleOptions") {
        paragraph_style_options(app, dialog);
        return true;
    }
    if (dialog.id == "characterStyleOptions") {
        character_style_options(app, dialog);
        return true;
    }
    if (dialog.id == "deleteParagraphStyle" || dialog.id == "deleteCharacterStyle") {
        if (dialog.id == "deleteParagraphStyle")
            delete_paragraph_style(app, dialog);
        else
            delete_character_style(app, dialog);
        return true;
    }
    if (dialog.id == "deleteSwatch") {
        delete_swatch(app, dialog);
        return true;
    }
    if (dialog.id == "paragraphRules") {
        const Value* current = dialog.fields.find("current");
        // The empty prefix makes the rule fields plain "ruleAbove." and "ruleBelow." keys, the
        // form rule_edits gathers on OK. A missing "current" is passed as null.
        paragraph_rules(app, dialog, "", current != nullptr ? *current : Value());
        return true;
    }
    return false;
}

}  // namespace velmora_ui::dialogs
