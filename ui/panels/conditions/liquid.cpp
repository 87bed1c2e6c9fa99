/*
 * Shows and edits how one page and its contents adapt to a changed page size: the page's rule, the
 * auto-fit and constraints of the first selected item, and the liquid flag of each guide. The
 * target page is picked first and everything below depends on it; an item on another page counts
 * as no selection. Values are drawn from a snapshot of the document held for the whole frame,
 * while each change goes out as a command. Controls that do not apply are disabled rather than
 * hidden, so the layout stays steady as the selection changes.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "doc/text/story_order.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/conditions.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::page::LiquidRule;

constexpr float kLiquidLabelSize = 11;
constexpr float kLiquidRuleWidth = 190;
constexpr float kLiquidGridColumn = 90;

// The name goes into the command and the widget id; the label is the text to translate for
// display.
struct LiquidRuleEntry {
    LiquidRule rule;
    std::string_view name;
    std::string_view label;
};
// The combo lists the rules in this order. ControlledByParent has no entry, so it cannot be picked
// here and takes the fallback label.
constexpr std::array<LiquidRuleEntry, 5> kLiquidRules{{{LiquidRule::Off, "off", "Off"},
                                                       {LiquidRule::Scale, "scale", "Scale"},
                                                       {LiquidRule::ReCenter, "reCenter", "Re-center"},
                                                       {LiquidRule::ObjectBased, "objectBased", "Object-based"},
                                                       {LiquidRule::GuideBased, "guideBased", "Guide-based"}}};

// The label a page's rule shows under; a rule taken from the parent reads as "Off".
std::string_view liquid_rule_label(LiquidRule rule) {
    for (const LiquidRuleEntry& entry : kLiquidRules)
        if (entry.rule == rule) return entry.label;
    return "Off";
}

// The rule that applies to the page: its own, or its parent page's when it defers to it.
std::optional<LiquidRule> liquid_effective_rule(const velmora_doc::Document& doc, std::uint64_t index,
                                                const velmora_doc::page::Page& page) {
    // Looks up one level only: the parent page's rule is returned as stored, even if it defers as
    // well. No parent, or an index outside the parents or their pages, gives no rule at all.
    if (page.liquid != LiquidRule::ControlledByParent) return page.liquid;
    const auto parent = doc.parent_page_for(index);
    if (!parent || parent->first >= doc.parents.size()) return std::nullopt;
    const auto& pages = doc.parents[parent->first]->pages;
    if (parent->second >= pages.size()) return std::nullopt;
    return pages[parent->second].liquid;
}

void liquid_heading(std::string_view text, const theme::Tokens& tokens) {
    bits::label(text, kLiquidLabelSize, tokens.text);
}

// One constraint box: toggling it sends that key alone.
void liquid_constraint(PanelsApp& app, std::string_view label, std::string_view key, bool value) {
    // The checkbox works on a copy, so what is sent is the state after the click.
    bool on = value;
    if (bits::checkbox(label, i18n::tr(app.ui.language, label), on))
        (void)app.run("liquid.object", Object{{std::string(key), on}});
}

// One box of a grid: the label is both widget id and text to translate, the key is the command's
// field, and the value is the state to draw.
struct LiquidCell {
    std::string_view label;
    std::string_view key;
    bool value;
};

// A grid of two columns of constraint boxes under ("liquid_grid", heading).
void liquid_grid(PanelsApp& app, std::string_view heading, std::span<const LiquidCell> cells,
                 const theme::Tokens& tokens) {
    liquid_heading(i18n::tr(app.ui.language, heading), tokens);
    // The heading serves as the table's id inside this scope, so grids shown together need
    // different headings.
    ImGui::PushID("liquid_grid");
    // EndTable may be called only when BeginTable returned true, while PopID must run either way.
    if (ImGui::BeginTable(std::string(heading).c_str(), 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, kLiquidGridColumn);
        ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthFixed, kLiquidGridColumn);
        for (const LiquidCell& cell : cells) {
            // Moves on to the next row after the second column, so four pins fill two rows: Top
            // and Left, then Bottom and Right.
            ImGui::TableNextColumn();
            liquid_constraint(app, cell.label, cell.key, cell.value);
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
}

}  // namespace

// Without a document only a short notice is drawn. The early returns further down all sit where
// ids, indents and the disabled state are balanced; keep that when adding another.
void liquid(PanelsApp& app) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string& language = app.ui.language;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) {
        bits::label(i18n::tr(language, "No document."), kLiquidLabelSize, tokens.text_muted, "liquid_no_document");
        return;
    }
    // Held so the snapshot outlives the commands the panel runs.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    const velmora_doc::Document& doc = *snapshot;
    // Copied by value, so commands run further down cannot change which page or items this frame
    // is about.
    const velmora_doc::selection::Selection selection = state->selection;
    // An explicitly selected page wins, then the page in view, then the first page, index 0.
    const std::uint64_t target = selection.page ? *selection.page : canvas::current_page(app.canvas_app).value_or(0);
    // Both lookups must succeed, or the panel stays empty for this frame. The location gives the
    // spread's index and the page's place within it, which the guide command needs.
    const auto located = doc.locate_page(target);
    const velmora_doc::page::Page* page = doc.page_at(target);
    if (!located || page == nullptr) return;
    const auto [spread_index, in_spread] = *located;

    // The rule and the page's name.
    liquid_heading(i18n::tr(language, "Liquid Page Rule:"), tokens);
    const std::string page_label = std::string(i18n::tr(language, "Page:")) + " " + doc.page_name(target);
    // Laid out only to measure it, with the same size and text as the label drawn below. With the
    // row ending at 300, a text 80 wide and a heading ending at 110, the gap is 110; it never
    // drops below the normal item spacing.
    const kit::GalleyPtr laid = rtl::plain(ImGui::GetCurrentContext(), page_label,
                                           kit::FontId{kLiquidLabelSize, kit::Family::proportional()}, tokens.text);
    // At the row's end: the gap after the heading is what is left of the row.
    ImGui::SameLine(0, std::max(bits::row_right_edge() - (laid ? laid->width() : 0) - ImGui::GetItemRectMax().x,
                                ImGui::GetStyle().ItemSpacing.x));
    bits::label(page_label, kLiquidLabelSize, tokens.text, "liquid_page");

    ImGui::PushID("liquid_rule");
    ImGui::SetNextItemWidth(kLiquidRuleWidth);
    // Shows the page's own setting, not the effective rule, so a page that defers to its parent
    // reads "Off" whatever the parent uses.
    const std::string shown(i18n::tr(language, liquid_rule_label(page->liquid)));
    const bool open = ImGui::BeginCombo("##rule", shown.c_str());
    kit::probe::item("liquid_rule", shown);
    widgets::panel_focus::item("liquid_rule");
    if (open) {
        for (const LiquidRuleEntry& entry : kLiquidRules) {
            // Picking the marked entry again runs no command. For a page that defers to its parent
            // no entry is marked, so picking "Off" does send a command and gives the page its own
            // rule. The command counts pages from one: target 0 is sent as 1.
            const bool current = entry.rule == page->liquid;
            if (bits::selectable(std::string("liquid_rule:") + std::string(entry.name), i18n::tr(language, entry.label),
                                 current) &&
                !current)
                (void)app.run("liquid.pageRule", Object{{"rule", std::string(entry.name)},
                                                        {"pages", base::json::Array{Value(target + 1)}}});
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::Separator();

    // The first selected item, when it lies on this page.
    const velmora_doc::item::Item* item = nullptr;
    // Only the first item of a multiple selection is considered. It is dropped when its page is
    // not the target, or when it has no page.
    if (!selection.items.empty()) {
        item = doc.item(selection.items.front());
        if (item != nullptr && velmora_doc::notes::page_of_item(doc, item->id) != std::optional<std::uint64_t>(target))
            item = nullptr;
    }
    // Null for no item and for content other than a graphic; both cases disable the auto-fit box.
    const auto* graphic = item != nullptr ? std::get_if<velmora_doc::item::Graphic>(&item->content) : nullptr;

    liquid_heading(i18n::tr(language, "Content:"), tokens);
    ImGui::PushID("liquid_content");
    ImGui::Indent();
    // Any fitting other than None shows as ticked, so the box does not tell the kinds apart; the
    // command carries just on or off.
    bool auto_fit = graphic != nullptr && graphic->auto_fit != velmora_doc::item::Fitting::None;
    ImGui::BeginDisabled(graphic == nullptr);
    if (bits::checkbox("Auto-Fit", i18n::tr(language, "Auto-Fit"), auto_fit) && graphic != nullptr)
        (void)app.run("object.fittingOptions", Object{{"autoFit", auto_fit}});
    ImGui::EndDisabled();
    ImGui::Unindent();
    ImGui::PopID();

    liquid_heading(i18n::tr(language, "Object Constraints:"), tokens);
    // Uses the effective rule, so an item on a page that defers to an object-based parent can be
    // edited. A missing rule compares unequal and leaves the boxes disabled.
    const bool object_based = item != nullptr && liquid_effective_rule(doc, target, *page) == LiquidRule::ObjectBased;
    velmora_doc::item::ObjectLiquid values;
    // An item without stored constraints shows both resize boxes ticked and the rest at their
    // defaults. Stored constraints are shown as they are, and when the rule does not apply the
    // disabled boxes show plain defaults.
    if (object_based) {
        values = item->liquid.value_or(velmora_doc::item::ObjectLiquid{});
        if (!item->liquid) values.resize_width = values.resize_height = true;
    }
    ImGui::PushID("liquid_constraints");
    ImGui::Indent();
    // Covers both grids; the matching EndDisabled comes after the pins.
    ImGui::BeginDisabled(!object_based);
    const std::array<LiquidCell, 2> resize{{{"Height", "resizeHeight", values.resize_height},
                                            {"Width", "resizeWidth", values.resize_width}}};
    liquid_grid(app, "Resize with Page:", resize, tokens);
    const std::array<LiquidCell, 4> pins{{{"Top", "pinTop", values.pin_top},
                                          {"Left", "pinLeft", values.pin_left},
                                          {"Bottom", "pinBottom", values.pin_bottom},
                                          {"Right", "pinRight", values.pin_right}}};
    liquid_grid(app, "Pin:", pins, tokens);
    ImGui::EndDisabled();
    ImGui::Unindent();
    ImGui::PopID();

    // The guide section, separator included, appears only when the page has guides.
    if (page->guides.empty()) return;
    ImGui::Separator();
    bits::label(i18n::tr(language, "Liquid guides"), kLiquidLabelSize, tokens.text_muted);
    for (std::size_t i = 0; i < page->guides.size(); ++i) {
        const velmora_doc::page::Guide& guide = page->guides[i];
        // Room for the position with one decimal, so 12.34 reads "12.3"; snprintf cuts off longer
        // text instead of writing past the end.
        char position[64];
        std::snprintf(position, sizeof position, "%.1f", guide.position);
        const std::string text =
            std::string(guide.orientation == velmora_doc::page::Orientation::Horizontal ? "Horizontal" : "Vertical") +
            " at " + position;
        // The widget id is built from the index, because two guides may have the same orientation
        // and rounded position and so the same text. The command finds the guide by spread, page
        // within the spread and index, all counted from zero, unlike the page number sent with the
        // rule.
        bool on = guide.liquid;
        if (bits::checkbox(kit::probe::indexed("liquid_guide", i), text, on))
            (void)app.run("guide.liquid", Object{{"spread", static_cast<std::uint64_t>(spread_index)},
                                                 {"page", static_cast<std::uint64_t>(in_spread)},
                                                 {"index", static_cast<std::uint64_t>(i)},
                                                 {"on", on}});
    }
}

}  // namespace velmora_ui::panels::interactive
