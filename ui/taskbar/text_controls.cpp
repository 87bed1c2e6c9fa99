// The task bar's controls for text: Fit Text (for a selected frame), the
// font family, style and size, the text fill, the paragraph alignment and
// the Text Frame Options button.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/taskbar/taskbar.hpp"
#include "ui/taskbar/taskbar_app.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::taskbar {
namespace {

using base::json::Object;
using base::json::Value;

// `label` is the English text, used as translation key and probe name; `value` is what the command
// receives.
struct TextMenuEntry {
    std::string_view label;
    std::string_view value;
};
constexpr std::array<TextMenuEntry, 4> kAutoSizeEntries = {{
    {"Off", "off"},
    {"Height Only", "heightOnly"},
    {"Width Only", "widthOnly"},
    {"Height and Width", "heightAndWidth"},
}};
// Justified variants with a centred or right last line are not offered here. A paragraph that has
// one still gets the justify icon, but no entry is marked.
constexpr std::array<TextMenuEntry, 5> kAlignEntries = {{
    {"Align Left", "left"},
    {"Align Center", "center"},
    {"Align Right", "right"},
    {"Justify", "leftJustified"},
    {"Justify All", "fullyJustified"},
}};

constexpr float kTextButtonHeight = 21.0F;
// Taken off the right end of the Fit Text button; the main part gets the remaining width.
constexpr float kTextSplitArrow = 18.0F;
// Shown in the family and style boxes when the attributes at the selection give no name.
constexpr std::string_view kTextNoName = "\u2014";

// A text member of an object, else empty.
std::string text_member(const Value* object, std::string_view key) {
    // A null object, a missing key and a value that is not a string all give an empty string. A
    // caller that must tell these from a stored empty string has to look at the member itself, as
    // the fill control does.
    const Value* found = object != nullptr ? object->find(key) : nullptr;
    return found != nullptr && found->is_string() ? found->as_string() : std::string();
}

// Keeps NaN and infinity out of the command, passing an empty Value instead.
Value text_number(double v) { return std::isfinite(v) ? Value(v) : Value(); }

// Opens the popup when it is closed and closes it when it is open.
void text_toggle_popup(ImGuiID popup) {
    // Works at the current popup depth, so it must be called outside the menu it toggles, at the
    // level where `text_begin_menu` is called for the same ID.
    if (ImGui::IsPopupOpen(popup, 0)) {
        ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
    } else {
        ImGui::OpenPopupEx(popup);
    }
}

// The caller must call `EndPopup` when this returns true, and only then.
bool text_begin_menu(ImGuiID popup, const kit::Rect& under) {
    ImGui::SetNextWindowPos(ImVec2(under.min_x, under.max_y));
    return ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                          ImGuiWindowFlags_NoSavedSettings);
}

// A menu item: a plain button, or a selectable one when `selected` is given.
bool text_menu_item(std::string_view language, const TextMenuEntry& entry, std::optional<bool> selected) {
    const std::string label(i18n::tr(language, entry.label));
    kit::note_text(ImGui::GetCurrentContext(), label);
    // An empty `selected` means a menu of actions with no current choice. `false` is different: it
    // draws a selectable row that is merely not marked.
    const bool clicked = selected ? ImGui::Selectable(label.c_str(), *selected) : ImGui::Button(label.c_str());
    kit::probe::item(entry.label, label, selected.value_or(false));
    // A plain ImGui button leaves its popup open, so it is closed here. This needs the menu to be
    // the current popup, hence a call between its begin and end.
    if (clicked) ImGui::CloseCurrentPopup();
    return clicked;
}

// The Fit Text split button: its main part fits the frame's height to the
// text, its arrow opens the auto-size menu.
void fit_text_button(TaskbarApp& app) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const std::string_view label = i18n::tr(language, "Fit Text");
    const kit::GalleyPtr text = chrome::paint::line(label, chrome::paint::proportional(11), tokens.text);
    // The 52 extra points are 26 before the text for the icon, 8 after it and 18 for the arrow. A
    // text 40 wide gives a button of 92: a main part of 74 and an arrow of 18.
    const float width = chrome::paint::width_of(text) + 52;
    centre_next(kTextButtonHeight);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kit::Rect whole{at.x, at.y, at.x + width, at.y + kTextButtonHeight};
    // Grouping makes the two halves one item, so the `SameLine` at the end continues after the
    // whole button.
    ImGui::BeginGroup();
    // Both halves use the same label as their ImGui name, so each needs its own pushed ID;
    // otherwise they would clash.
    ImGui::PushID("split");
    const bool main_clicked = ImGui::InvisibleButton(std::string(label).c_str(),
                                                     ImVec2(width - kTextSplitArrow, kTextButtonHeight));
    ImGui::PopID();
    kit::probe::item("fit_text", label);
    const kit::Rect main_part = chrome::paint::item_rect();
    const bool main_hovered = ImGui::IsItemHovered();
    if (main_hovered) chrome::paint::fill(main_part, tokens.hover);
    ImGui::SameLine(0, 0);
    ImGui::PushID("splitseg");
    const bool arrow_clicked = ImGui::InvisibleButton(std::string(label).c_str(), ImVec2(kTextSplitArrow, kTextButtonHeight));
    ImGui::PopID();
    kit::probe::item("fit_text_menu");
    const kit::Rect arrow = chrome::paint::item_rect();
    if (ImGui::IsItemHovered()) chrome::paint::fill(arrow, tokens.hover);
    ImGui::EndGroup();

    // Icon, text and borders are drawn after both halves, so the hover fills lie beneath them.
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    icons::paint(draw, {whole.min_x + 5, whole.min_y + 2.5F, whole.min_x + 21, whole.min_y + 18.5F}, "fit-text",
                 tokens.icon);
    const float cy = (whole.min_y + whole.max_y) / 2;
    chrome::paint::text_left(text, whole.min_x + 26, cy);
    // The middle of the 18-wide arrow part, around which the chevron reaches 4 to each side.
    const float c = whole.max_x - 9;
    const ImVec2 chevron[3] = {ImVec2(c - 4, cy - 2), ImVec2(c, cy + 2), ImVec2(c + 4, cy - 2)};
    draw.AddPolyline(chevron, 3, kit::to_imgui(tokens.icon), ImDrawFlags_None, 1.0F);
    chrome::paint::outline(whole, tokens.control_border);
    chrome::paint::vline(arrow.min_x + 0.5F, whole.min_y, whole.max_y, tokens.control_border);

    if (main_hovered) chrome::paint::tooltip(i18n::tr(language, "Fit frame height to text"));
    // The same command and value as the menu's "Height Only" entry, without opening the menu.
    if (main_clicked) (void)app.run("object.textFrameOptions", Value(Object{{"autoSize", "heightOnly"}}));
    // Taken after both pushed IDs are popped, so the popup's ID depends on neither half.
    const ImGuiID popup = ImGui::GetID("fit_text_popup");
    if (arrow_clicked) text_toggle_popup(popup);
    if (text_begin_menu(popup, arrow)) {
        for (const TextMenuEntry& entry : kAutoSizeEntries)
            if (text_menu_item(language, entry, std::nullopt))
                (void)app.run("object.textFrameOptions", Value(Object{{"autoSize", std::string(entry.value)}}));
        ImGui::EndPopup();
    }
    ImGui::SameLine();
}

// The style names of a family in the database scoped to the active document.
std::vector<std::string> text_family_styles(const TaskbarApp& app, std::string_view family) {
    // Without an active document, or when it has no font scope, the lookup uses scope 0.
    const velmora_engine::DocState* state = app.session.active_doc();
    const std::uint32_t scope = state != nullptr && state->font_scope ? state->font_scope->number() : 0;
    std::vector<std::string> names;
    for (auto& traits : velmora_fonts::fontdb::FontDb::global().scoped(scope).style_traits(family))
        names.push_back(std::move(traits.name));
    return names;
}

// The family as the font menu names it: its localized name unless names are
// shown in English, "—" for none. Looked up on the family's own face, so that
// a closed menu costs no walk over every family.
std::string text_family_shown(const TaskbarApp& app, std::string_view family, std::string_view style) {
    if (family.empty()) return std::string(kTextNoName);
    const velmora_engine::DocState* state = app.session.active_doc();
    const std::uint32_t scope = state != nullptr && state->font_scope ? state->font_scope->number() : 0;
    const auto face = velmora_fonts::fontdb::FontDb::global().scoped(scope).find(family, style);
    // The lookup may yield a face of another family, whose localized name would be wrong here, so
    // the face counts only if its family matches exactly. In the other cases the stored name is
    // shown as it is.
    if (face && face->family == family && !app.session.prefs.show_font_names_in_english) {
        if (const auto& localised = face->menu_group().localised) return *localised;
    }
    return std::string(family);
}

std::string_view text_align_icon(std::string_view align) {
    if (align == "right") return "palign-right";
    if (align == "center") return "palign-center";
    // All justified variants share one icon, and any value not listed falls back to the
    // left-aligned one.
    if (align == "leftJustified" || align == "centerJustified" || align == "rightJustified" ||
        align == "fullyJustified")
        return "palign-justify-left";
    return "palign-left";
}

}  // namespace

// Draws from one snapshot of the attributes at the selection and sends each change as its own
// command, so a change shows once the attributes are read again in a later frame. Each control
// ends with `SameLine`, which lets `show` put the More button right after it.
void text_controls(TaskbarApp& app, bool in_text) {
    const std::string_view language = app.ui.language;
    // Fitting acts on a selected frame, so it is left out while text is being edited.
    if (!in_text) {
        fit_text_button(app);
        sep();
        ImGui::SameLine();
    }
    const auto attrs = app.selected_text_attrs();
    // Without attributes the row ends here: a selected frame keeps its Fit Text button, and text
    // being edited gets no controls.
    if (!attrs) return;
    // Both pointers reach into the object `attrs` shares ownership of, so they stay valid through
    // the function even if a command below changes the document. Either may be null.
    const Value* chars = attrs->find("chars");
    const Value* para = attrs->find("para");
    const std::string family = text_member(chars, "fontFamily");
    const std::string style = text_member(chars, "fontStyle");

    // Font family: the localized name unless names are shown in English.
    {
        const std::string shown = text_family_shown(app, family, style);
        centre_next(kTextButtonHeight);
        // The popup's ID is made under this pushed ID, so opening and drawing the menu must both
        // happen before the `PopID`.
        ImGui::PushID("tb_family");
        const auto box = widgets::dropdown_h(shown, 150, kTextButtonHeight);
        kit::probe::item("tb_family", shown);
        const ImGuiID popup = ImGui::GetID("tb_family_popup");
        if (box.clicked) text_toggle_popup(popup);
        std::optional<std::string> picked;
        // The whole family list is gathered only while the menu is open.
        if (text_begin_menu(popup, box.rect)) {
            picked = app.font_menu_pick(family, 150);
            ImGui::EndPopup();
        }
        ImGui::PopID();
        // Applied only after the popup and the pushed ID are closed, so the change runs with
        // ImGui's stacks balanced.
        if (picked) app.apply_text_font_family(*picked);
        ImGui::SameLine();
    }

    // Font style.
    {
        const std::vector<std::string> styles = text_family_styles(app, family);
        // Stays empty when the family has no style of that name, for instance when the font is
        // missing. The box still shows the stored style, but no entry is marked as current.
        std::optional<std::size_t> position;
        for (std::size_t i = 0; i < styles.size(); ++i)
            if (styles[i] == style) position = i;
        centre_next(kTextButtonHeight);
        ImGui::PushID("tb_style");
        // Read before the dropdown moves the cursor, since the probe's rectangle is built from it.
        // The 90 there must match the width given to the dropdown.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const auto picked = widgets::dropdown_list(style.empty() ? kTextNoName : std::string_view(style), styles, position, 90);
        kit::probe::item_rect("tb_style", {at.x, at.y, at.x + 90, at.y + kTextButtonHeight},
                              style.empty() ? kTextNoName : std::string_view(style));
        ImGui::PopID();
        if (picked)
            (void)app.run("type.char", Value(Object{{"attrs", Value(Object{{"fontStyle", styles[*picked]}})}}));
        ImGui::SameLine();
    }

    // Font size.
    {
        const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
        centre_next(18);
        ImGui::Dummy(ImVec2(18, 18));
        icons::paint(*ImGui::GetWindowDrawList(), chrome::paint::item_rect(), "font-size", tokens.icon);
        ImGui::SameLine();
        widgets::NumField size;
        // A size that is missing or not a number leaves the field's value at its default instead
        // of showing a made-up one.
        if (const Value* v = chars != nullptr ? chars->find("size") : nullptr; v != nullptr && v->is_number())
            size.value = v->as_f64();
        size.salt = "tb_size";
        size.presets = {6, 8, 9, 10, 11, 12, 14, 18, 24, 30, 36, 48, 60, 72};
        size.kind = widgets::NumKind::plain(" pt", 2);
        size.min = 0.1;
        size.max = 1296;
        size.width = 70;
        centre_next(widgets::kNumFieldHeight);
        if (const auto out = size.show_or_clear(); out.set())
            (void)app.run("type.char", Value(Object{{"attrs", Value(Object{{"size", text_number(out.value)}})}}));
        ImGui::SameLine();
        sep();
        ImGui::SameLine();
    }

    // Fill.
    if (app.session.active_doc() != nullptr) {
        std::string fill = text_member(chars, "fill");
        // Only a fill that is missing or not a string is shown as black; one stored as an empty
        // string is passed on unchanged.
        if (fill.empty() && (chars == nullptr || chars->find("fill") == nullptr || !chars->find("fill")->is_string()))
            fill = "[Black]";
        // Shares its label, and so its ImGui ID, with the object controls' fill chip. `show` draws
        // only one of the two sets in a frame, so they do not collide.
        if (const auto name = chip_menu(app, "Task Bar fill", "Fill", fill, false))
            (void)app.run("type.char", Value(Object{{"attrs", Value(Object{{"fill", *name}})}}));
    }

    // Alignment.
    {
        std::string align = text_member(para, "align");
        // Missing alignment counts as left, which selects both the icon and the marked entry.
        if (align.empty()) align = "left";
        centre_next(kTextButtonHeight);
        // The toggle is always passed as off: it serves as a plain button that opens the menu, and
        // its icon alone shows the current alignment.
        const auto button =
            widgets::icon_toggle_sized(text_align_icon(align), false, i18n::tr(language, "Paragraph alignment"), kTextButtonHeight);
        kit::probe::item("tb_align");
        const ImGuiID popup = ImGui::GetID("tb_align_popup");
        if (button.clicked) text_toggle_popup(popup);
        if (text_begin_menu(popup, button.rect)) {
            // An entry is marked when its value equals the stored one exactly, so at most one is.
            for (const TextMenuEntry& entry : kAlignEntries)
                if (text_menu_item(language, entry, entry.value == align))
                    (void)app.run("type.para",
                                  Value(Object{{"attrs", Value(Object{{"align", std::string(entry.value)}})}}));
            ImGui::EndPopup();
        }
        ImGui::SameLine();
    }

    // Text Frame Options.
    centre_next(kTextButtonHeight);
    // Assigning replaces whatever the application's one dialog slot holds. The bar only requests
    // the dialog and draws none of it.
    if (widgets::icon_toggle_sized("frame-options", false, i18n::tr(language, "Text Frame Options"), kTextButtonHeight)
            .clicked)
        app.dialog = dialogs::Dialog::create("textFrameOptions", Value(Object{}));
    ImGui::SameLine();
}

}  // namespace velmora_ui::taskbar
