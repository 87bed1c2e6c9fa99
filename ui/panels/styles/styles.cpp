/*
 * Draws the list of paragraph or character styles, one kind per call, and turns clicks on its rows
 * and menus into commands and dialogs. Each frame reads the style names from the active document
 * and the applied style from the text selection, then draws ungrouped styles first and a
 * collapsible header for each group after them. A group is no object of its own here: it is the
 * part of a style's name before the last slash. The rows get the sorted group list passed down, so
 * that their context menus can offer the groups as targets for a move. Nothing is edited in place;
 * changes go through app.run or a dialog.
 */
#include "ui/panels/styles/styles.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <set>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menu_tables/shortcuts.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/menus/openers.hpp"
#include "ui/panels/panel_text.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/style_picker.hpp"
#include "ui/rtl.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::styles {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// style_row centres its text on half this height, written there as 11, so the two numbers have to
// change together.
constexpr float kStyleRowHeight = 22;
constexpr float kStyleRowText = 12.5F;

std::string_view styles_kind(bool paragraph) { return paragraph ? "paragraph" : "character"; }

// The style of a kind that opens no options and cannot be edited.
std::string_view styles_placeholder(bool paragraph) { return paragraph ? "[No Paragraph Style]" : "[None]"; }

// What a row shows: the short name, the default names translated.
std::string styles_display_name(std::string_view language, std::string_view name) {
    // A name with a slash is never translated: "Headings/Large" shows as "Large", while "[None]"
    // goes through the translation.
    if (name.find('/') == std::string_view::npos) return shown_style_name(language, name);
    return std::string(short_name(name));
}

// One key per kind keeps a half-typed group name for paragraph styles apart from one for character
// styles. Rows of the same kind share the text.
std::string styles_new_group_key(bool paragraph) { return paragraph ? "new_style_group:p" : "new_style_group:c"; }

void styles_run_group(PanelsApp& app, bool paragraph, std::string_view name, std::string group) {
    (void)app.run("style.group", Object{{"kind", std::string(styles_kind(paragraph))},
                                        {"names", Array{Value(std::string(name))}},
                                        {"group", std::move(group)}});
}

// The Move to Group submenu of a row.
void styles_move_menu(PanelsApp& app, bool paragraph, std::string_view name, std::span<const std::string> groups) {
    const std::string_view language = app.ui.language;
    const std::optional<std::string_view> own = group_of(name);
    // An ungrouped style has no group to leave, so it gets no such entry. The empty group name in
    // the command stands for no group.
    if (own && ImGui::MenuItem(std::string(i18n::tr(language, "[No Group]")).c_str())) {
        styles_run_group(app, paragraph, name, "");
        ImGui::CloseCurrentPopup();
    }
    if (own) kit::probe::item("[No Group]");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The style's present group is left out, since moving there would change nothing.
        if (own && *own == groups[i]) continue;
        ImGui::PushID(static_cast<int>(i));
        const bool picked = ImGui::MenuItem(groups[i].c_str());
        kit::probe::item("move_to:" + groups[i], groups[i]);
        ImGui::PopID();
        if (picked) {
            styles_run_group(app, paragraph, name, groups[i]);
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::Separator();
    ImGuiContext* context = ImGui::GetCurrentContext();
    // The typed text lives in the ImGui context rather than in this function, because the field is
    // drawn anew in each frame and has to keep its content between them.
    std::string& typed = kit::context_value<std::string>(context, styles_new_group_key(paragraph));
    ImGui::SetNextItemWidth(140);
    const bool entered = ImGui::InputTextWithHint("##new_style_group",
                                                  std::string(i18n::tr(language, "New group\u2026")).c_str(), &typed,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    kit::probe::item("new_style_group", typed);
    widgets::panel_focus::item("new_style_group", true);
    if (entered) {
        // The trimmed text is a view into the typed string, so it is copied for the command before
        // the field is cleared. Input of nothing but white space runs no command and leaves the
        // menu open.
        const std::string_view trimmed = base::utf8::trim_white_space(typed);
        if (!trimmed.empty()) {
            styles_run_group(app, paragraph, name, std::string(trimmed));
            typed.clear();
            ImGui::CloseCurrentPopup();
        }
    }
}

// The context menu of a row, inside its open popup.
void styles_row_menu(PanelsApp& app, bool paragraph, std::string_view name, const std::optional<std::string>& applied,
                     std::span<const std::string> groups, bool editable) {
    const std::string_view language = app.ui.language;
    const std::string shown = styles_display_name(language, name);
    if (editable) {
        std::string label(i18n::tr(language, "Edit \"{name}\"\u2026"));
        // The 6 is the length of "{name}". A translation without that placeholder is shown
        // unchanged.
        if (const auto at = label.find("{name}"); at != std::string::npos) label.replace(at, 6, shown);
        const bool chosen = ImGui::MenuItem(label.c_str());
        kit::probe::item("style_edit", label);
        if (chosen) {
            dialogs::open_style_options(app.dialogs_app, paragraph, name);
            ImGui::CloseCurrentPopup();
        }
    }
    const std::string apply = std::string(i18n::tr(language, "Apply")) + " \"" + shown + "\"";
    const bool apply_chosen = ImGui::MenuItem(apply.c_str());
    kit::probe::item("style_apply", apply);
    if (apply_chosen) {
        (void)app.run(paragraph ? "style.paragraph.apply" : "style.character.apply", Object{{"name", std::string(name)}});
        ImGui::CloseCurrentPopup();
    }
    // An empty optional equals no name, so without an applied style this entry appears on no row.
    if (applied == name) {
        const bool chosen = ImGui::MenuItem(std::string(i18n::tr(language, "Break Link to Style")).c_str());
        kit::probe::item("style_break_link");
        if (chosen) {
            (void)app.run("style.breakLink", Object{{"kind", std::string(styles_kind(paragraph))}});
            ImGui::CloseCurrentPopup();
        }
    }
    // Bracketed names can be neither moved nor deleted. This is wider than the editable test:
    // "[Basic Paragraph]" still gets the Edit entry above but stops here.
    if (name.starts_with('[')) return;
    menus::clipped_submenu(i18n::tr(language, "Move to Group"),
                           [&] { styles_move_menu(app, paragraph, name, groups); }, "style_move");
    ImGui::Separator();
    const std::string_view delete_label = paragraph ? "Delete Paragraph Style\u2026" : "Delete Character Style\u2026";
    const bool delete_chosen = ImGui::MenuItem(std::string(i18n::tr(language, delete_label)).c_str());
    kit::probe::item("style_delete");
    if (delete_chosen) {
        // The entry only opens the dialog and passes it the name; no delete command is run from
        // this menu.
        dialogs::open(app.dialogs_app, dialogs::Dialog::create(paragraph ? "deleteParagraphStyle" : "deleteCharacterStyle",
                                                   Object{{"name", std::string(name)}}));
        ImGui::CloseCurrentPopup();
    }
}

}  // namespace

// Splits at the last slash, so "A/B/C" is in group "A/B", and a name without a slash has no group.
// The result is a view into the name and lives no longer than the name's own storage.
std::optional<std::string_view> group_of(std::string_view name) {
    const auto slash = name.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return name.substr(0, slash);
}

// The counterpart of group_of: "A/B/C" gives "C", and a name without a slash comes back whole.
std::string_view short_name(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The result is sorted and free of duplicates, and list relies on that order for its binary
// search. The strings are copies, so they do not depend on the names passed in.
std::vector<std::string> group_list(std::span<const std::string_view> names) {
    // Few groups for many styles: a set of views keeps the comparisons down.
    std::set<std::string_view> distinct;
    for (const std::string_view name : names)
        if (const auto group = group_of(name)) distinct.insert(*group);
    return {distinct.begin(), distinct.end()};
}

void style_row(PanelsApp& app, bool paragraph, std::string_view name, const std::optional<std::string>& applied,
               std::span<const std::string> groups, const theme::Tokens& tokens) {
    // The ID comes from the full stored name, so "A/Large" and "B/Large" stay separate rows
    // although both show "Large".
    ImGui::PushID(name.data(), name.data() + name.size());
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const ImRect rect(top_left, ImVec2(top_left.x + width, top_left.y + kStyleRowHeight));
    const ImGuiID id = ImGui::GetID("##style_row");
    // The space is claimed before the visibility test, so rows scrolled out of view still count
    // towards the height of the list.
    ImGui::ItemSize(rect.GetSize());
    const bool editable = name != styles_placeholder(paragraph);
    if (!ImGui::ItemAdd(rect, id)) {
        // Scrolled out of view: nothing to paint or click, but an open menu stays.
        if (ImGui::IsPopupOpen("style_menu") && ImGui::BeginPopup("style_menu")) {
            // ImGui closes a popup that is not submitted in a frame, so the menu has to be drawn
            // on this path too.
            styles_row_menu(app, paragraph, name, applied, groups, editable);
            ImGui::EndPopup();
        }
        ImGui::PopID();
        return;
    }
    bool hovered = false;
    bool held = false;
    // The press is reported when the button goes down, not on release, so a style is applied at
    // once.
    const bool pressed =
        ImGui::ButtonBehavior(rect, id, &hovered, &held,
                              static_cast<int>(ImGuiButtonFlags_PressedOnClick) |
                                  static_cast<int>(ImGuiButtonFlags_MouseButtonLeft));
    const bool selected = applied == name;
    const std::string_view language = app.ui.language;
    const std::string shown = styles_display_name(language, name);
    kit::probe::item("style:" + std::string(name), shown, selected);

    ImDrawList& draw = *ImGui::GetWindowDrawList();
    if (selected)
        draw.AddRectFilled(rect.Min, rect.Max, kit::to_imgui(tokens.selection));
    else if (hovered)
        draw.AddRectFilled(rect.Min, rect.Max, kit::to_imgui(tokens.hover));
    if (const kit::GalleyPtr text =
            rtl::plain(ImGui::GetCurrentContext(), shown, {kStyleRowText, kit::Family::proportional()}, tokens.text))
        kit::paint(ImGui::GetCurrentContext(), draw, *text, rect.Min.x + 8, rect.Min.y + 11 - text->height() / 2);

    // The double click is tested first because its second click also counts as a press. A double
    // click on an editable row thus applies the style with the first click and opens the options
    // with the second. Holding Alt during a single click asks the command to clear overrides.
    if (editable && hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        dialogs::open_style_options(app.dialogs_app, paragraph, name);
    } else if (pressed) {
        (void)app.run(paragraph ? "style.paragraph.apply" : "style.character.apply",
                      Object{{"name", std::string(name)}, {"clearOverrides", ImGui::GetIO().KeyAlt}});
    }
    // The popup is opened and begun under the row's own ID, so the same "style_menu" name means a
    // different menu in each row.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("style_menu");
    if (ImGui::BeginPopup("style_menu")) {
        styles_row_menu(app, paragraph, name, applied, groups, editable);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void list(PanelsApp& app, bool paragraph) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const theme::Tokens tokens = theme::Tokens::get(context);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const std::string_view language = app.ui.language;

    std::vector<std::string_view> names;
    const auto& all = *state->doc->styles;
    if (paragraph)
        for (const auto& style : all.paragraph) names.push_back(style.name);
    else
        for (const auto& style : all.character) names.push_back(style.name);

    std::optional<std::string> applied;
    bool overridden = false;
    // Without text attributes the applied style stays empty: no row is highlighted and the header
    // says that no text is selected.
    if (const auto attrs = text_attrs(app)) {
        const Value* style = attrs->find(paragraph ? "paragraphStyle" : "characterStyle");
        if (style != nullptr && style->is_string()) applied = style->as_string();
        const Value* count = attrs->find(paragraph ? "paraOverrides" : "charOverrides");
        if (count != nullptr && count->is_number()) {
            const double n = count->as_f64();
            // Only a positive whole count marks overrides: 2 does, while 0 and 1.5 do not.
            overridden = n > 0 && n == std::floor(n);
        }
    }

    std::string header;
    if (applied) {
        // The header keeps the full name with its group, unlike the rows, which show the last
        // part.
        header = shown_style_name(language, *applied);
        if (overridden) header += "+";
    } else {
        header = std::string(i18n::tr(language, "No text selected"));
    }
    // The kind is part of the ID, so equal names in the paragraph and character lists do not
    // clash.
    ImGui::PushID(paragraph ? "paragraph_styles" : "character_styles");
    panel_label(header, 11, tokens.text_muted, "styles_header");

    const std::vector<std::string> groups = group_list(names);
    // The members of each group, in stored order.
    std::vector<std::vector<std::string_view>> members(groups.size());
    // Ungrouped rows are drawn during this pass while grouped names are only collected, which puts
    // the ungrouped ones above every group wherever they are stored.
    for (const std::string_view name : names) {
        if (const auto group = group_of(name)) {
            // The group is certain to be found, as the list was built from these same names. With
            // groups "A" and "B", a style "B/x" lands in members[1].
            const auto at = std::ranges::lower_bound(groups, *group);
            members[static_cast<std::size_t>(at - groups.begin())].push_back(name);
            continue;
        }
        // This name is hidden for paragraph styles only; the character list does show its "[None]"
        // row.
        if (paragraph && name == "[No Paragraph Style]") continue;
        style_row(app, paragraph, name, applied, groups, tokens);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string& group = groups[g];
        ImGui::PushID("style_group");
        ImGui::PushID(paragraph ? 1 : 0);
        // ImGui shows the text before "###" and takes the ID from that mark on. Groups are not
        // nested: "A/B" gets a header of its own beside "A".
        const bool open = ImGui::CollapsingHeader((group + "###" + group).c_str(), ImGuiTreeNodeFlags_DefaultOpen);
        kit::probe::item("style_group:" + group, group);
        ImGui::PopID();
        ImGui::PopID();
        // Both group IDs are popped by now, so skipping a closed group leaves the ID stack
        // balanced.
        if (!open) continue;
        for (const std::string_view name : members[g]) style_row(app, paragraph, name, applied, groups, tokens);
    }
    ImGui::Dummy(ImVec2(0, 6));

    // The hint names the key that style_row reads as KeyAlt, as a glyph or as a word depending on
    // the platform's shortcut style.
    const std::string hint(i18n::tr(language, menus::kPlatformShortcutStyle == menus::ShortcutStyle::glyphs
                                                  ? "\u2325-click clears overrides"
                                                  : "Alt-click clears overrides"));
    panel_label(hint, 10.5F, tokens.text_disabled, "styles_hint");
    ImGui::SameLine();
    // The button is 20 wide; when less than that is left beside the hint, it moves to the next
    // line.
    if (ImGui::GetContentRegionAvail().x < 20) ImGui::NewLine();
    const std::string tooltip(i18n::tr(language, "Create New Style from Selection"));
    if (icons::button("plus", 20, false, tooltip).clicked)
        (void)app.run(paragraph ? "style.paragraph.create" : "style.character.create",
                      Object{{"name", paragraph ? "Paragraph Style 1" : "Character Style 1"}, {"fromSelection", true}});
    ImGui::PopID();
}

}  // namespace velmora_ui::panels::styles
