// The page menu, the Pages panel's docking menu and the page-size menu.
#include <imgui.h>

#include <array>
#include <cmath>
#include <string>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/menus/menus.hpp"
#include "ui/panels/pages/pages.hpp"

namespace velmora_ui::panels::pages {

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// A plain menu entry; true when chosen, after which the menu closes.
bool page_menu_entry(PanelsApp& app, std::string_view label) {
    // The untranslated label serves both as the entry's name and as the key of its translation.
    const bool chosen = menus::menu_item(label, std::string(i18n::tr(app.ui.language, label)));
    if (chosen) ImGui::CloseCurrentPopup();
    return chosen;
}

// A number as the commands take it: a size that is not finite is null.
Value page_size_number(double value) { return std::isfinite(value) ? Value(value) : Value(); }

}  // namespace

// Spreads of 1, 2 and 2 pages give 0, 1, 3, 5, so the difference of two neighbouring entries is a
// spread's page count. A document without spreads gives a single 0.
std::vector<std::uint64_t> first_pages(const velmora_doc::Document& doc) {
    std::vector<std::uint64_t> firsts;
    firsts.reserve(doc.spreads.size() + 1);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        firsts.push_back(total);
        total += doc.spreads[i]->pages.size();
    }
    firsts.push_back(total);
    return firsts;
}

// Must be called inside an open popup, as its entries close the current one when chosen. The page
// index counts from zero over all spreads. Entries that need more input open a dialog filled with
// this page or activate the application's own menu item; the others run their command at once.
void page_menu(PanelsApp& app, const velmora_doc::Document& doc, std::uint64_t page, std::size_t spread) {
    // A spread index past the document's spreads counts as one page that may shuffle.
    const bool known = spread < doc.spreads.size();
    const std::size_t count = known ? doc.spreads[spread]->pages.size() : 1;
    const bool shuffle = known ? doc.spreads[spread]->allow_shuffle : true;

    if (page_menu_entry(app, "Insert Pages\u2026"))
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("cmd:zavedu.pages.insert", Object{{"after", page}, {"count", 1}}));
    // Both ends start at this page, so the dialog opens with a move that changes nothing until the
    // target is edited.
    if (page_menu_entry(app, "Move Pages\u2026"))
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("cmd:zavedu.pages.move", Object{{"from", page}, {"to", page}}));
    if (page_menu_entry(app, "Duplicate Spread"))
        (void)app.run("zavedu.pages.duplicateSpread", Object{{"spread", spread}});
    if (page_menu_entry(app, "Duplicate Spread at End of Document"))
        (void)app.run("zavedu.pages.duplicateSpread", Object{{"spread", spread}, {"atEnd", true}});
    if (page_menu_entry(app, "Delete Page")) (void)app.run("zavedu.pages.delete", Object{{"pages", Array{page}}});
    // The count is tested first, so the entry is not even drawn for a spread of one page.
    if (count > 1 && page_menu_entry(app, "Delete Spread")) {
        std::uint64_t first = 0;
        // Adds up the pages before this spread. With spreads of 1, 2 and 2 pages, spread 2 starts
        // at page 3 and the command gets pages 3 and 4.
        for (std::size_t i = 0; i < spread && i < doc.spreads.size(); ++i) first += doc.spreads[i]->pages.size();
        Array pages;
        for (std::size_t i = 0; i < count; ++i) pages.push_back(first + i);
        (void)app.run("zavedu.pages.delete", Object{{"pages", std::move(pages)}});
    }
    ImGui::Separator();
    if (page_menu_entry(app, "New Parent\u2026")) app.activate_menu_item("zavedu.parents.new");
    const std::string apply_label(i18n::tr(app.ui.language, "Apply Parent to Pages"));
    menus::menu_button(
        apply_label,
        [&] {
            // "[None]" sends a null parent, whereas the rows below send a prefix.
            if (page_menu_entry(app, "[None]"))
                (void)app.run("zavedu.pages.applyParent", Object{{"pages", Array{page}}, {"parent", Value()}});
            for (std::size_t i = 0; i < doc.parents.size(); ++i) {
                const auto& info = doc.parents[i]->parent;
                // Parent names are shown as they are, untranslated.
                const std::string label = info ? info->prefix + "-" + info->name : std::string();
                // The index keeps the ids of two parents with the same label apart.
                ImGui::PushID(static_cast<int>(i));
                const bool chosen = menus::menu_item(kit::probe::indexed("apply_parent", i), label);
                ImGui::PopID();
                if (!chosen) continue;
                ImGui::CloseCurrentPopup();
                (void)app.run("zavedu.pages.applyParent",
                              Object{{"pages", Array{page}}, {"parent", info ? Value(info->prefix) : Value()}});
            }
        },
        "Apply Parent to Pages");
    if (page_menu_entry(app, "Override All Parent Page Items"))
        (void)app.run("zavedu.overrideParentItems", Object{{"page", page}});
    const std::string parent_pages(i18n::tr(app.ui.language, "Parent Pages"));
    menus::menu_button(
        parent_pages,
        [&] {
            if (page_menu_entry(app, "Remove All Local Overrides"))
                (void)app.run("zavedu.removeOverrides", Object{{"page", page}});
            if (page_menu_entry(app, "Detach All Objects from Parent"))
                (void)app.run("zavedu.detachAll", Object{{"page", page}});
        },
        "Parent Pages");
    ImGui::Separator();
    if (page_menu_entry(app, "Create Alternate Zavedu\u2026")) app.activate_menu_item("zavedu.createAlternate");
    if (page_menu_entry(app, "Numbering & Section Options\u2026")) app.activate_menu_item("zavedu.section");
    ImGui::Separator();
    const std::string shuffle_label(i18n::tr(app.ui.language, "Allow Selected Spread to Shuffle"));
    // The tick shows the stored state and is not changed here: the command gets the opposite
    // value, and the tick follows once the document is read again.
    const bool flipped = ImGui::MenuItem(shuffle_label.c_str(), nullptr, shuffle);
    kit::probe::item("Allow Selected Spread to Shuffle", shuffle_label, shuffle);
    if (flipped) {
        ImGui::CloseCurrentPopup();
        (void)app.run("zavedu.spreadShuffle", Object{{"spread", spread}, {"allow", !shuffle}});
    }
    // The first spread has nothing before it, and spread - 1 would wrap around on the unsigned
    // index. For page 4 in spread 2 the command gets page 5 and spread 1.
    if (spread != 0) {
        const bool chosen = menus::menu_item("Add to Previous Spread",
                                             std::string(i18n::tr(app.ui.language, "Add to Previous Spread")));
        // Refers to the entry just drawn, so it has to come before any other item.
        if (ImGui::IsItemHovered()) chrome::paint::tooltip(i18n::tr(app.ui.language, "Spreads of up to 10 pages"));
        if (chosen) {
            ImGui::CloseCurrentPopup();
            (void)app.run("zavedu.pages.toSpread", Object{{"page", page + 1}, {"spread", spread - 1}});
        }
    }
}

void panel_menu(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // This handle of its own keeps the document alive while page_menu reads on after a command
    // that may have replaced the session's document.
    const base::Shared<velmora_doc::Document> doc = state->doc;
    const std::uint64_t page = canvas::current_page(app.canvas_app).value_or(0);
    // The fallback to page 0 can still miss, as in a document without pages; the menu then stays
    // empty.
    const auto where = doc->locate_page(page);
    if (!where) return;
    page_menu(app, *doc, page, where->first);
}

// Lists the presets with the page's present one marked, then an entry for a free size. A page
// index outside the document draws nothing.
void page_size_menu(PanelsApp& app, const velmora_doc::Document& doc, std::uint64_t page) {
    const velmora_doc::page::Page* found = doc.page_at(page);
    if (found == nullptr) return;
    const double w = found->width;
    const double h = found->height;
    const std::string_view current = chrome::page_preset_name(w, h);
    // The page size command is given the page counted from one: index 0 is sent as 1.
    const std::uint64_t n = page + 1;
    for (const chrome::PagePreset& preset : chrome::page_presets()) {
        const std::string label(i18n::tr(app.ui.language, preset.name));
        const bool selected = preset.name == current;
        const bool chosen = ImGui::Selectable(label.c_str(), selected);
        kit::probe::item(preset.name, label, selected);
        // The loop goes on after a choice, so the remaining rows are still drawn in that frame.
        if (!chosen) continue;
        // The page keeps its orientation: a page of 300 by 200 given a preset of 100 by 150
        // becomes 150 by 100. A square page counts as upright and takes the preset's sides as they
        // are.
        const bool landscape = w > h;
        const double new_w = landscape ? preset.height : preset.width;
        const double new_h = landscape ? preset.width : preset.height;
        (void)app.run("zavedu.pageSize", Object{{"pages", Array{n}}, {"width", new_w}, {"height", new_h}});
        ImGui::CloseCurrentPopup();
    }
    ImGui::Separator();
    if (page_menu_entry(app, "Custom Page Size\u2026")) {
        // The dialog starts from the page's present size, with null in place of a side that is not
        // finite.
        dialogs::open(app.dialogs_app, dialogs::Dialog::create("cmd:zavedu.pageSize",
                                                   Object{{"pages", Array{n}},
                                                          {"width", page_size_number(w)},
                                                          {"height", page_size_number(h)}}));
    }
}

}  // namespace velmora_ui::panels::pages
