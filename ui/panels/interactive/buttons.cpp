/*
 * Draws the Buttons and Forms body for the first selected item: a section for its button action,
 * then one for its form field. Both read the item from the document each frame and turn edits into
 * `button.set`, `form.set` or `form.clear`. Typed text lives in buffers in UI memory, keyed by
 * item id, so it survives from frame to frame until the field is left. A command may replace the
 * document, so item pointers are looked up again between the sections and after the form kind
 * list.
 */
#include <imgui.h>

#include <array>
#include <string>
#include <variant>

#include "doc/item/item.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::FieldKind;
namespace item = velmora_doc::item;

// One entry of the action list. `id` is both what `button_kind_of` returns and the `action` value
// sent to `button.set`, so the three must agree; `label` is the text handed to translation.
struct ButtonKindRow {
    std::string_view id;
    std::string_view label;
};
constexpr std::array<ButtonKindRow, 7> kButtonKinds = {{
    {"none", "Not a button"},
    {"nextPage", "Go To Next Page"},
    {"previousPage", "Go To Previous Page"},
    {"firstPage", "Go To First Page"},
    {"lastPage", "Go To Last Page"},
    {"page", "Go To Page"},
    {"url", "Go To URL"},
}};

// One entry of the form field list. An empty `kind` stands for having no field; that row needs no
// `name`, because choosing it sends `form.clear` instead of a kind.
struct FormKindRow {
    std::optional<FieldKind> kind;
    std::string_view name;
    std::string_view label;
};
constexpr std::array<FormKindRow, 6> kFormKinds = {{
    {std::nullopt, "", "Not a form field"},
    {FieldKind::TextField, "textField", "Text Field"},
    {FieldKind::CheckBox, "checkBox", "Check Box"},
    {FieldKind::ComboBox, "comboBox", "Combo Box"},
    {FieldKind::ListBox, "listBox", "List Box"},
    {FieldKind::Signature, "signature", "Signature Field"},
}};

constexpr float kButtonsHintSize = 11;
constexpr float kButtonsNoteSize = 10.5F;
// Points of drag per step of the page number.
constexpr float kButtonsPageDragSpeed = 0.25F;

// The edit buffers of one item, kept in UI memory between frames.
struct ButtonUrlBuffer {
    // False until the text has been loaded from the item. It tells a new buffer from one the user
    // has emptied, which must not be filled again while typing.
    bool made = false;
    std::string text;
};
struct FormBuffers {
    bool made = false;
    std::string name;
    std::string value;
    // All options on one line, as `buttons_join_choices` writes them; `split_choices` takes the
    // line apart again on commit.
    std::string choices;
};

// The first selected item of the active document, or null.
const item::Item* buttons_target(const PanelsApp& app, std::uint64_t& id) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || state->selection.items.empty()) return nullptr;
    // With several items selected, the front one alone counts. `id` is written only when there is
    // a selection, and before the lookup, so it is set whatever the lookup returns.
    id = state->selection.items.front();
    return state->doc->item(state->selection.items.front());
}

// Maps the item's action to an id of `kButtonKinds`; no item or no action gives "none". The last
// branch catches every remaining alternative, so a new action type would read as "url" until it
// gets its own branch.
std::string_view button_kind_of(const item::Item* target) {
    if (target == nullptr || !target->button) return "none";
    return std::visit(
        [](const auto& action) -> std::string_view {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, item::GoToPage>) return "page";
            else if constexpr (std::is_same_v<A, item::GoToFirstPage>) return "firstPage";
            else if constexpr (std::is_same_v<A, item::GoToLastPage>) return "lastPage";
            else if constexpr (std::is_same_v<A, item::GoToNextPage>) return "nextPage";
            else if constexpr (std::is_same_v<A, item::GoToPreviousPage>) return "previousPage";
            else return "url";
        },
        *target->button);
}

std::string_view buttons_form_kind_name(FieldKind kind) {
    for (const FormKindRow& row : kFormKinds)
        if (row.kind == kind) return row.name;
    // Reached for a kind without a row in `kFormKinds`; the empty name would then go out as `kind`
    // in later `form.set` calls, so a new kind needs a row.
    return {};
}

// Builds the line shown in the Choices field: the options "Red" and "Blue" become "Red, Blue".
std::string buttons_join_choices(const std::vector<std::string>& options) {
    std::string out;
    for (const std::string& option : options) {
        if (!out.empty()) out += ", ";
        out += option;
    }
    return out;
}

// A single-line field of the toolkit's default width; true when it lost focus this frame.
bool buttons_field(std::string_view id, std::string& text) {
    (void)bits::text_field(id, text, ImGui::CalcItemWidth());
    // Asks about the item submitted last, so nothing may be drawn between the field and this line.
    // It is also true when the text was left unchanged.
    return ImGui::IsItemDeactivated();
}

// The action section; pending parameters are sent once after its widgets.
void buttons_action_section(PanelsApp& app, const item::Item* target, std::uint64_t id) {
    const std::string& language = app.ui.language;
    const std::string_view kind = button_kind_of(target);
    const item::GoToPage* to_page = target != nullptr && target->button ? std::get_if<item::GoToPage>(&*target->button)
                                                                        : nullptr;
    const item::GoToUrl* to_url = target != nullptr && target->button ? std::get_if<item::GoToUrl>(&*target->button)
                                                                      : nullptr;
    // Actions of another kind have no page or URL, so these fall back to 0 and an empty text, the
    // starting values when the user switches kind.
    const std::uint64_t page = to_page != nullptr ? to_page->page : 0;
    const std::string url = to_url != nullptr ? to_url->url : std::string();
    // Holds at most one command per frame; a later assignment replaces an earlier one. Running it
    // last keeps `target` and the pointers into it usable while the widgets are drawn.
    std::optional<Value> pending;

    bits::plain(i18n::tr(language, "On Release"), "button_on_release");
    ImGui::SameLine();
    std::string shown;
    for (const ButtonKindRow& row : kButtonKinds)
        if (row.id == kind) shown = i18n::tr(language, row.label);
    ImGui::PushID("button_action");
    const bool open = ImGui::BeginCombo("##button_action", shown.c_str());
    kit::probe::item("button_action", shown);
    widgets::panel_focus::item("button_action");
    if (open) {
        for (const ButtonKindRow& row : kButtonKinds) {
            if (bits::selectable(std::string("button_action:") + std::string(row.id), i18n::tr(language, row.label),
                                 row.id == kind))
                pending = Object{{"action", std::string(row.id)},
                                 {"page", page},
                                 {"url", url.empty() ? std::string("https://") : url}};
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();

    if (kind == "url") {
        auto& buffer = kit::context_value<ButtonUrlBuffer>(ImGui::GetCurrentContext(),
                                                           kit::probe::indexed("button_url", id));
        // Loads the item's URL once; doing so every frame would overwrite what is being typed.
        if (!buffer.made) buffer = {true, url};
        (void)bits::text_field("button_url", buffer.text, -1.0F);
        // Nothing is sent during typing, and leaving the field with the stored URL still in it
        // sends no command.
        if (ImGui::IsItemDeactivated() && buffer.text != url)
            pending = Object{{"action", "url"}, {"url", buffer.text}};
    }
    if (kind == "page") {
        const velmora_engine::DocState* state = app.session.active_doc();
        // At least 1, so that the range 1 to `count` is never empty and the unsigned `count - 1`
        // below cannot wrap around.
        const int count = static_cast<int>(std::max<std::size_t>(state->doc->page_count(), 1));
        bits::plain(i18n::tr(language, "Page"), "button_page_label");
        ImGui::SameLine();
        // A page past the last one shows as the last.
        int number = static_cast<int>(std::min<std::uint64_t>(page, static_cast<std::uint64_t>(count) - 1)) + 1;
        ImGui::PushID("button_page");
        // The clamp flag also bounds numbers typed into the field, not just dragged ones, so
        // `number - 1` below cannot go negative.
        const bool changed = ImGui::DragInt("##page", &number, kButtonsPageDragSpeed, 1, count, "%d",
                                            ImGuiSliderFlags_AlwaysClamp);
        kit::probe::item("button_page", std::to_string(number));
        widgets::panel_focus::item("button_page");
        ImGui::PopID();
        // The field counts from 1 and the action from 0. In a document of 8 pages, a stored page
        // 11 shows as 8 and stays stored until the field changes; dragging to 5 sends 4.
        if (changed) pending = Object{{"action", "page"}, {"page", static_cast<std::uint64_t>(number - 1)}};
    }
    if (pending) (void)bits::run_or_report(app, "Buttons", "button.set", std::move(*pending));
}

// Unlike the action section, this one runs its commands as soon as a widget changes, and the part
// below the kind list depends on the item as it is after that list.
void buttons_form_section(PanelsApp& app, const item::Item* target, std::uint64_t id) {
    const std::string& language = app.ui.language;
    const item::FormField* field = target != nullptr && target->form_field ? &**target->form_field : nullptr;
    bits::plain(i18n::tr(language, "Form Field"), "form_field_label");
    ImGui::SameLine();
    std::string shown(i18n::tr(language, "Not a form field"));
    for (const FormKindRow& row : kFormKinds)
        if (field != nullptr && row.kind == field->kind) shown = i18n::tr(language, row.label);
    ImGui::PushID("form_kind");
    const bool open = ImGui::BeginCombo("##form_kind", shown.c_str());
    kit::probe::item("form_kind", shown);
    widgets::panel_focus::item("form_kind");
    if (open) {
        for (const FormKindRow& row : kFormKinds) {
            // Without a field, the row that has no kind is the one marked as current.
            const bool current = field != nullptr ? row.kind == field->kind : !row.kind.has_value();
            // The row without a kind has an empty name, so its widget id becomes "form_kind:none";
            // a text field's is "form_kind:textField".
            const std::string entry_id = std::string("form_kind:") + std::string(row.kind ? row.name : "none");
            if (!bits::selectable(entry_id, i18n::tr(language, row.label), current)) continue;
            if (row.kind)
                (void)app.run("form.set", Object{{"kind", std::string(row.name)}});
            else
                (void)app.run("form.clear", Object{});
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    // The commands above may have replaced the document: read the item again.
    target = buttons_target(app, id);
    field = target != nullptr && target->form_field ? &**target->form_field : nullptr;
    // An item without a form field, or one whose field was just cleared, shows nothing but the
    // kind list.
    if (field == nullptr) return;

    const std::string kind(buttons_form_kind_name(field->kind));
    auto& buffers = kit::context_value<FormBuffers>(ImGui::GetCurrentContext(), kit::probe::indexed("form_edit", id));
    // Filled from the field on first sight and again after each commit, which resets `made`.
    if (!buffers.made) buffers = {true, field->name, field->value, buttons_join_choices(field->options)};
    bool commit = false;
    bits::plain(i18n::tr(language, "Name"), "form_name_label");
    ImGui::SameLine();
    // `|=` does not short-circuit, so each field is drawn even when an earlier one has already
    // asked for a commit.
    commit |= buttons_field("form_name", buffers.name);
    if (field->kind == FieldKind::CheckBox) {
        // An empty value and "Off" mean unchecked, and any other text means checked. Toggling
        // writes "On" or an empty value.
        bool checked = !field->value.empty() && field->value != "Off";
        if (bits::checkbox("form_checked", i18n::tr(language, "Checked by default"), checked))
            (void)app.run("form.set", Object{{"kind", kind}, {"value", checked ? "On" : ""}});
    } else if (field->kind != FieldKind::Signature) {
        bits::plain(i18n::tr(language, "Default"), "form_value_label");
        ImGui::SameLine();
        commit |= buttons_field("form_value", buffers.value);
    }
    if (field->kind == FieldKind::ComboBox || field->kind == FieldKind::ListBox) {
        bits::plain(i18n::tr(language, "Choices"), "form_choices_label");
        ImGui::SameLine();
        commit |= buttons_field("form_choices", buffers.choices);
        conditions::tip(app, conditions::tips::kFormChoices);
    }
    bool required = field->required;
    const bool multiline_shown = field->kind == FieldKind::TextField;
    bool multiline = field->multiline;
    if (bits::checkbox("form_required", i18n::tr(language, "Required"), required))
        (void)app.run("form.set", Object{{"kind", kind}, {"required", required}});
    // The kind is tested first, so the Multiline box is drawn for text fields alone.
    if (multiline_shown && bits::checkbox("form_multiline", i18n::tr(language, "Multiline"), multiline))
        (void)app.run("form.set", Object{{"kind", kind}, {"multiline", multiline}});
    if (commit) {
        base::json::Array options;
        for (std::string& choice : split_choices(buffers.choices)) options.emplace_back(std::move(choice));
        // Leaving any one of the fields sends name, value and options together, taken from the
        // buffers.
        const Value params = Object{{"kind", kind}, {"name", buffers.name}, {"value", buffers.value}, {"options", options}};
        // Must come after `params` has copied the texts. The reset makes the next frame load the
        // buffers from the document again, so the fields show what the command really stored.
        buffers = {};
        (void)app.run("form.set", params);
    }
}

}  // namespace

void buttons(PanelsApp& app) {
    std::uint64_t id = 0;
    const item::Item* target = buttons_target(app, id);
    // Tests the selection rather than `target`, so the hint appears just when nothing is selected;
    // the sections cope with a null item themselves.
    if (app.session.active_doc() == nullptr || app.session.active_doc()->selection.items.empty()) {
        bits::wrapped(i18n::tr(app.ui.language, "Select an object to make it a button."), kButtonsHintSize,
                      bits::ink(bits::Ink::Muted), "buttons_hint");
        return;
    }
    buttons_action_section(app, target, id);
    bits::wrapped(i18n::tr(app.ui.language, "Buttons act in interactive PDF export."), kButtonsNoteSize,
                  bits::ink(bits::Ink::Muted), "buttons_note");
    ImGui::Separator();
    // Looks the item up again, because the action section may have run a command that replaced the
    // document.
    buttons_form_section(app, buttons_target(app, id), id);
}

}  // namespace velmora_ui::panels::interactive
