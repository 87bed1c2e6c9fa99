// The document's own sections, shown while a document is open and nothing is
// selected: page size and count, the margins of the page in view, going to,
// inserting and deleting pages, the view toggles and two quick actions.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/dialogs/setup.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using i18n::tr;

// Upper limit for a typed page count, applied in page_count_target before the value becomes an
// integer.
constexpr std::size_t kMostPages = 9999;

// The page whose margins the Margins section edits: a parent page in view,
// or the document page `p`; and the parent spread's index and page count.
struct MarginsPage {
    // Points into the document passed to margins_page, so it is valid only while that document is
    // held. It stays null when no page matches, and the Margins section then leaves out its
    // fields.
    const velmora_doc::page::Page* page = nullptr;
    std::optional<std::size_t> parent;
    std::size_t parent_pages = 1;
};

// A parent page in view takes priority over p. If its spread or page index is out of range, parent
// is still filled in but page stays null. For document pages, p counts through all spreads in
// order.
MarginsPage margins_page(const PanelsApp& app, const velmora_doc::Document& doc, std::size_t p) {
    MarginsPage found;
    if (const auto parent = canvas::current_parent_page(app.canvas_app)) {
        found.parent = parent->first;
        if (parent->first < doc.parents.size()) {
            const auto& spread = *doc.parents[parent->first];
            found.parent_pages = spread.pages.size();
            if (parent->second < spread.pages.size()) found.page = &spread.pages[parent->second];
        }
        return found;
    }
    // Here first is the index of the spread's first page. With spreads of 1, 2 and 2 pages and p =
    // 3, it goes 0, 1, 3, and the match is page 0 of the third spread. A p beyond the last page
    // finds nothing.
    std::size_t first = 0;
    for (const auto& spread : doc.spreads) {
        if (p < first + spread->pages.size()) {
            found.page = &spread->pages[p - first];
            break;
        }
        first += spread->pages.size();
    }
    return found;
}

// All four sides go into the message, so the caller must fill in the sides that were not edited
// with their present values.
Value margins_json(const velmora_doc::page::Margins& m) {
    return Object{{"top", detail::number(m.top)},
                  {"bottom", detail::number(m.bottom)},
                  {"inside", detail::number(m.inside)},
                  {"outside", detail::number(m.outside)}};
}

// The range is half open: from 3 to 5 gives 3 and 4, and from equal to to gives an empty list.
Array page_indexes(std::size_t from, std::size_t to) {
    Array list;
    for (std::size_t i = from; i < to; ++i) list.emplace_back(i);
    return list;
}

// The Document section: preset, orientation, size, page count, facing pages.
void document_setup_block(PanelsApp& app, double w, double h, bool facing, std::size_t count,
                          velmora_geom::units::Unit unit) {
    const std::string_view lang = detail::language(app);
    // The name is derived from the current size, so the row marked in the list follows the page's
    // measurements rather than a remembered choice.
    const std::string_view current = preset_name(w, h);
    ImGui::PushID("preset");
    const widgets::Response box = widgets::dropdown_h(current, 130, 21);
    kit::probe::item("preset", current);
    // The choice is noted here and acted on after the popup and its ID scope are closed.
    std::optional<std::size_t> picked;
    if (detail::toggled_popup("preset_list", box.clicked, 140)) {
        for (std::size_t i = 0; i < chrome::page_presets().size(); ++i) {
            const std::string name(chrome::page_presets()[i].name);
            if (ImGui::Selectable(name.c_str(), name == current)) {
                picked = i;
                ImGui::CloseCurrentPopup();
            }
            kit::probe::item(name, {}, name == current);
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::SameLine(0, 8);
    // A square page counts as portrait.
    const bool portrait = w <= h;
    const bool to_portrait = widgets::icon_toggle_sized("orient-portrait", portrait, tr(lang, "Portrait"), 21).clicked;
    ImGui::SameLine(0, 4);
    const bool to_landscape =
        widgets::icon_toggle_sized("orient-landscape", !portrait, tr(lang, "Landscape"), 21).clicked;
    // A preset keeps the page's present orientation: one listed as 100 by 200 is applied as 200 by
    // 100 to a landscape page.
    if (picked) {
        const chrome::PagePreset& preset = chrome::page_presets()[*picked];
        const double a = portrait ? preset.width : preset.height;
        const double b = portrait ? preset.height : preset.width;
        (void)app.run("zavedu.documentSetup", Object{{"width", a}, {"height", b}});
    }
    // Clicking the orientation already in force does nothing. The other one swaps the sides, so
    // 595 by 842 becomes 842 by 595.
    if ((to_portrait && !portrait) || (to_landscape && portrait))
        (void)app.run("zavedu.documentSetup", Object{{"width", detail::number(h)}, {"height", detail::number(w)}});

    detail::advance(4);
    // The rest of this block is placed from this corner: width and height on the left, page count
    // and facing pages 140 to the right, with rows 25 apart.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    for (int row = 0; row < 2; ++row) {
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 25.0F * static_cast<float>(row)));
        widgets::caption_w(row == 0 ? "W:" : "H:", 19);
        ImGui::SameLine(0, 2);
        widgets::NumField field;
        field.value = row == 0 ? w : h;
        field.salt = row == 0 ? "width" : "height";
        field.kind = widgets::NumKind::measure(unit);
        field.min = 1;
        field.max = 15552;
        field.width = 80;
        field.spin = true;
        // The message holds just the edited side under its own key. The limits of 1 and 15552 are
        // set on the field itself, before it is shown.
        const auto outcome = field.show_or_clear();
        if (outcome.set())
            (void)app.run("zavedu.documentSetup", Object{{row == 0 ? "width" : "height", detail::number(outcome.value)}});
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x + 140, top.y));
    const ImVec2 icon_at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(19, 21));
    icons::paint(*ImGui::GetWindowDrawList(), {icon_at.x, icon_at.y + 1, icon_at.x + 19, icon_at.y + 20}, "page-count",
                 theme::Tokens::get(ImGui::GetCurrentContext()).icon);
    ImGui::SameLine(0, 4);
    widgets::NumField pages;
    pages.value = static_cast<double>(count);
    pages.salt = "pagecount";
    pages.kind = widgets::NumKind::plain("", 0);
    pages.width = 54;
    const auto outcome = pages.show_or_clear();
    // From 5 pages, entering 8 inserts 3 after index 4, and entering 3 deletes indexes 3 and 4. An
    // unchanged count sends nothing. The test on count keeps count - 1 from wrapping round when
    // there are no pages.
    if (outcome.set()) {
        const std::size_t n = page_count_target(outcome.value);
        if (n > count) {
            (void)app.run("zavedu.pages.insert", Object{{"count", n - count}, {"after", count > 0 ? count - 1 : 0}});
        } else if (n < count) {
            (void)app.run("zavedu.pages.delete", Object{{"pages", page_indexes(n, count)}});
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x + 140, top.y + 25));
    // The checkbox edits this copy; the document's setting changes through the command alone.
    bool facing_now = facing;
    if (widgets::checkbox(facing_now, tr(lang, "Facing Pages")).changed)
        (void)app.run("zavedu.documentSetup", Object{{"facingPages", facing_now}});
    // Explicit positioning leaves the cursor in the right-hand column, so it is put back under
    // both rows for what follows.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 50));
}

// The Margins section of the page in view.
void margins_block(PanelsApp& app, const velmora_doc::Document& doc, std::size_t p, bool facing,
                   velmora_geom::units::Unit unit) {
    const std::string_view lang = detail::language(app);
    const MarginsPage target = margins_page(app, doc, p);
    if (target.page != nullptr) {
        // A copy, so an edit can start from the present margins without touching the document's
        // own page.
        const velmora_doc::page::Margins now = target.page->margins;
        // The link state belongs to the interface, not the document: it lives in the window's
        // ImGui storage and starts unlinked.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID linked_key = ImGui::GetID("margins_linked");
        const bool linked = storage->GetBool(linked_key, false);
        // The member pointer lets one loop read and write whichever side a cell stands for.
        struct Cell {
            std::string_view label;
            std::string_view icon;
            double velmora_doc::page::Margins::* side;
        };
        // The order sets the layout: the first two cells form the left column and the last two the
        // right, with even indexes on the upper row. Without facing pages the outside margin is
        // labelled Right and the inside one Left, but the same members are edited.
        const std::array<Cell, 4> cells{{
            {"Top", "margin-top", &velmora_doc::page::Margins::top},
            {"Bottom", "margin-bottom", &velmora_doc::page::Margins::bottom},
            {facing ? "Outside" : "Right", "margin-outside", &velmora_doc::page::Margins::outside},
            {facing ? "Inside" : "Left", "margin-inside", &velmora_doc::page::Margins::inside},
        }};
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const kit::Color32 icon_colour = theme::Tokens::get(ImGui::GetCurrentContext()).icon;
        // Stays empty unless a field reports a change, so an idle frame sends no command.
        std::optional<velmora_doc::page::Margins> edited;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const float x = top.x + (i < 2 ? 0.0F : 100.0F);
            const float y = top.y + (i % 2 == 0 ? 0.0F : 25.0F);
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            ImGui::Dummy(ImVec2(19, 21));
            icons::paint(*ImGui::GetWindowDrawList(), {x, y + 1, x + 19, y + 20}, cells[i].icon, icon_colour);
            if (ImGui::IsItemHovered()) {
                kit::probe::tooltip(tr(lang, cells[i].label));
                ImGui::SetTooltip("%s", std::string(tr(lang, cells[i].label)).c_str());
            }
            ImGui::SameLine(0, 4);
            widgets::NumField field;
            field.value = now.*(cells[i].side);
            field.salt = std::string(cells[i].label);
            field.kind = widgets::NumKind::measure(unit);
            field.min = 0;
            field.max = 8000;
            field.width = 66;
            field.spin = true;
            const auto outcome = field.show_or_clear();
            if (outcome.set()) {
                // When linked, the new value goes to all sides; otherwise the present margins are
                // kept and one side is replaced. With margins of 36 and 50 typed for the top,
                // unlinked gives 50, 36, 36, 36.
                edited = linked ? velmora_doc::page::Margins::all(outcome.value) : now;
                if (!linked) (*edited).*(cells[i].side) = outcome.value;
            }
        }
        ImGui::SetCursorScreenPos(ImVec2(top.x + 200, top.y + 12));
        // The new link state is read on the next frame. Switching it leaves the margins as they
        // are until a field is edited.
        if (widgets::icon_toggle_sized(linked ? "link" : "link-broken", linked, "Make all settings the same", 21).clicked)
            storage->SetBool(linked_key, !linked);
        if (edited) {
            // An edit on a parent reaches all pages of its spread, with page indexes counted
            // within that spread. Otherwise it goes to page p alone, even if its spread holds more
            // pages.
            if (target.parent) {
                (void)app.run("zavedu.marginsAndColumns", Object{{"margins", margins_json(*edited)},
                                                                 {"parent", *target.parent},
                                                                 {"pages", page_indexes(0, target.parent_pages)}});
            } else {
                (void)app.run("zavedu.marginsAndColumns",
                              Object{{"margins", margins_json(*edited)}, {"pages", Array{Value(p)}}});
            }
        }
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 50));
    }
    // Outside the condition, so the button is there even when no page was found.
    if (widgets::outline_button(tr(lang, "Adjust Zavedu"), quick_width(detail::available())).clicked)
        dialogs::open_document_setup(app.dialogs_app);
}

// The page names of the last document snapshot the Page section showed: the
// list is made again only when the snapshot, the count or the numbering
// changes, not on every frame. Holding the snapshot keeps it from being changed
// in place.
struct KeptPageNames {
    // Empty means that nothing is held, which makes the next lookup build the list again.
    std::optional<base::Shared<velmora_engine::Document>> doc;
    // The page numbering preference under which the names were made.
    bool numbers = false;
    std::vector<std::string> names;
};

// One record for the whole program, created on first use and shared by the lookup below and
// release_closed_page_names.
KeptPageNames& page_names_memo() {
    static KeptPageNames kept;
    return kept;
}

// The returned reference is to the shared list, whose contents are replaced when a later call
// rebuilds it. Without an active document the list is rebuilt on each call, because there is no
// snapshot to compare.
const std::vector<std::string>& kept_page_names(const PanelsApp& app, std::size_t count) {
    KeptPageNames& kept = page_names_memo();
    const velmora_engine::DocState* state = app.session.active_doc();
    const bool numbers = app.session.prefs.absolute_page_numbers;
    // ptr_eq compares identity, not contents, which is cheap enough for every frame and suffices
    // because an edited document arrives as another snapshot. The size test catches a different
    // count asked of the same snapshot.
    const bool same = state != nullptr && kept.doc && kept.doc->ptr_eq(state->doc) && kept.numbers == numbers &&
                      kept.names.size() == count;
    if (!same) {
        kept.names = page_name_list(app, count);
        kept.numbers = numbers;
        kept.doc.reset();
        if (state != nullptr) kept.doc = state->doc;
    }
    return kept.names;
}

// The Page section: the page list, insert and delete, Edit Page.
void page_block(PanelsApp& app, std::size_t p, std::size_t count) {
    const std::string_view lang = detail::language(app);
    const std::vector<std::string>& names = kept_page_names(app, count);
    if (!names.empty()) {
        // A page index past the end selects the last name: index 7 with 5 names shows index 4. The
        // empty test above is needed because size() - 1 would wrap round for an empty list.
        const std::size_t shown = std::min(p, names.size() - 1);
        ImGui::PushID("pagelist");
        const auto picked = widgets::dropdown_list(names[shown], names, shown, 120);
        ImGui::PopID();
        if (picked) canvas::go_to_page(app.canvas_app, *picked);
        ImGui::SameLine(0, 8);
    }
    // The icons act on p itself, the page in view, and not on the row just picked in the list; a
    // pick only moves the view.
    if (widgets::icon_toggle_sized("style-new", false, "Insert Page", 21).clicked)
        (void)app.run("zavedu.pages.insert", Object{{"after", p}, {"count", 1}});
    ImGui::SameLine(0, 4);
    if (widgets::icon_toggle_sized("trash", false, "Delete Page", 21).clicked)
        (void)app.run("zavedu.pages.delete", Object{{"pages", Array{Value(p)}}});
    detail::advance(4);
    if (widgets::outline_button(tr(lang, "Edit Page"), quick_width(detail::available())).clicked)
        dialogs::open_document_setup(app.dialogs_app);
}

}  // namespace

// Lets go of the held snapshot once no open document uses it, and returns true only when it did
// so. This happens after an edit has replaced the snapshot as well as after closing. The next
// lookup then rebuilds the names.
bool release_closed_page_names(const PanelsApp& app) {
    KeptPageNames& kept = page_names_memo();
    if (!kept.doc) return false;
    for (const velmora_engine::DocState& state : app.session.docs)
        if (kept.doc->ptr_eq(state.doc)) return false;
    // The names stay: a list drawn this frame may still read them.
    kept.doc.reset();
    return true;
}

// The same lookup names the closed dropdown and decides which row in its list is marked.
std::string_view preset_name(double width, double height) { return chrome::page_preset_name(width, height); }

// Turns typed input into a count from 1 to 9999. 2.5 rounds to 3, 0.4 rounds to 0 and is raised to
// 1, and a negative number also gives 1.
std::size_t page_count_target(double value) {
    // NaN has to be caught first: both comparisons below are false for it, and converting it to an
    // integer is undefined.
    if (std::isnan(value)) return 1;
    const double rounded = std::round(value);
    // Compared while still a double, so infinity and numbers too large for the integer type never
    // reach the cast.
    if (rounded >= static_cast<double>(kMostPages)) return kMostPages;
    if (rounded < 1) return 1;
    return static_cast<std::size_t>(rounded);
}

std::vector<std::string> page_name_list(const PanelsApp& app, std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    const velmora_engine::DocState* state = app.session.active_doc();
    // A missing document forces plain numbers, which also keeps the loop from reading through a
    // null state. The numbers start at 1 for index 0.
    const bool numbers = state == nullptr || app.session.prefs.absolute_page_numbers;
    for (std::size_t i = 0; i < count; ++i) names.push_back(numbers ? std::to_string(i + 1) : state->doc->page_name(i));
    return names;
}

// Flips the clicked entry in flags and changes nothing else, leaving the caller to compare and
// apply. The caller must fill flags in the order of the matching table below, since entries are
// paired by position.
void document_section_row(PanelsApp& app, bool guides_row, std::array<bool, 3>& flags) {
    const std::string_view lang = detail::language(app);
    struct Toggle {
        std::string_view icon;
        std::string_view tooltip;
    };
    // Indexes 0, 1 and 2 are the document grid, the baseline grid and the rulers, as
    // document_sections expects.
    static constexpr std::array<Toggle, 3> kGridToggles{{{"grid-document", "Show Document Grid"},
                                                         {"grid-baseline", "Show Baseline Grid"},
                                                         {"rulers", "Show Rulers"}}};
    // Here the order is smart guides, lock and show.
    static constexpr std::array<Toggle, 3> kGuideToggles{
        {{"guides-smart", "Smart Guides"}, {"guides-lock", "Lock Guides"}, {"guides-show", "Show Guides"}}};
    const auto& toggles = guides_row ? kGuideToggles : kGridToggles;
    widgets::section_row(tr(lang, guides_row ? "Guides" : "Rulers & Grids"), [&] {
        detail::advance(4);
        for (std::size_t i = 0; i < toggles.size(); ++i) {
            if (i > 0) ImGui::SameLine(0, 14);
            if (widgets::icon_toggle_sized(toggles[i].icon, flags[i], tr(lang, toggles[i].tooltip), 21).clicked)
                flags[i] = !flags[i];
        }
    });
}

void document_sections(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // This shared handle keeps the snapshot alive for the whole function. A command run by one
    // section may give the document a new snapshot, while settings and the page pointers still
    // refer to this one.
    const base::Shared<velmora_doc::Document> doc = state->doc;
    const std::string_view lang = detail::language(app);
    const velmora_doc::DocSettings& settings = *doc->settings;
    // Pages are held by spread, so the total has to be summed. The count and p are both taken
    // before a section can send a command, so the sections agree with each other within a frame.
    std::size_t count = 0;
    for (const auto& spread : doc->spreads) count += spread->pages.size();
    // Falls back to the first page when the canvas reports none.
    const std::size_t p = canvas::current_page(app.canvas_app).value_or(0);

    widgets::section(tr(lang, "Document"));
    document_setup_block(app, settings.page_width, settings.page_height, settings.facing_pages, count,
                         settings.horizontal_units);
    detail::separator();

    widgets::section(tr(lang, "Margins"));
    margins_block(app, *doc, p, settings.facing_pages, settings.horizontal_units);
    detail::separator();

    widgets::section(tr(lang, "Page"));
    page_block(app, p, count);
    detail::separator();

    // The row works on copies, so a difference from the stored state afterwards means a click.
    std::array<bool, 3> grids{app.ui.document_grid, app.ui.baseline_grid, app.ui.rulers};
    document_section_row(app, false, grids);
    // Rulers and baseline grid go through commands that are told no target state, so they run only
    // when the flag differs. Running them unconditionally would send a command each frame. The
    // document grid has no command here and is written directly.
    if (grids[2] != app.ui.rulers) (void)app.run("view.rulers", Object{});
    if (grids[1] != app.ui.baseline_grid) (void)app.run("view.baselineGrid", Object{});
    app.ui.document_grid = grids[0];
    detail::separator();

    std::array<bool, 3> guides{app.ui.smart_guides, app.ui.guides_locked, app.ui.guides};
    document_section_row(app, true, guides);
    // The same pattern in the other order: index 2 is guide visibility and 0 is smart guides, both
    // through commands, while the lock at index 1 is stored directly.
    if (guides[2] != app.ui.guides) (void)app.run("view.guides", Object{});
    if (guides[0] != app.ui.smart_guides) (void)app.run("view.smartGuides", Object{});
    app.ui.guides_locked = guides[1];
    detail::separator();

    widgets::section(tr(lang, "Quick Actions"));
    // Inserting from here sends the same command as the Page section's icon: one page after the
    // page in view.
    const auto [import_file, insert_page] = widgets::button_pair(tr(lang, "Import File"), tr(lang, "Insert Page"));
    if (import_file) (void)app.run("app.placeDialog", Object{});
    if (insert_page) (void)app.run("zavedu.pages.insert", Object{{"after", p}, {"count", 1}});
}

}  // namespace velmora_ui::panels::properties
