// The Pages panel body: parent rows, a rule, one row of page thumbnails per
// spread centred on its spine, and the footer.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/compositions.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/pages/thumbs.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::pages {

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using kit::Color32;

constexpr float kParentRowHeight = 29;
constexpr float kPageIconHeight = 24;
// The standard height applies to the document's page height, the largest to its tallest page;
// pages_thumb_scale takes whichever gives the smaller scale.
constexpr double kStandardThumb = 37;
constexpr double kLargestThumb = 66.6;
// Keeps a row tall enough to see and to hit when its spread has no pages or only very low ones.
constexpr double kLeastThumbRow = 9.25;
// Holds the triangle over the current spread, whose tip ends 6.5 points below the row's top.
constexpr float kAboveThumbs = 8;
// Holds the page label: centred 11 points below the thumbnail, its highlight reaches 17.25 points
// down. A larger label needs a larger value here, or it runs into the next row.
constexpr float kBelowThumbs = 22;

// Fixed colours of the page rows.
constexpr Color32 kCurrentBlue = Color32::rgb(0x2F73E0);
// Multiplied into the thumbnail's colours, so white paper turns blue while black text stays black.
constexpr Color32 kCurrentTint = Color32::rgb(0x88C7FB);
constexpr Color32 kThumbOutline = Color32::rgb(0x4A4A4A);
constexpr Color32 kPagesWhite = Color32::rgb(0xFFFFFF);
constexpr Color32 kPagesBlack = Color32::rgb(0x000000);

// One row of the parent list. An absent prefix marks "[None]", which can be dragged onto a page
// but not opened for editing; pages is the number of icons at the right.
struct PagesParentRow {
    std::string label;
    std::optional<std::string> prefix;
    std::size_t pages = 1;
};

// "[None]" always comes first, so the document's parent i is found at row i + 1.
std::vector<PagesParentRow> pages_parent_rows(const velmora_doc::Document& doc) {
    std::vector<PagesParentRow> rows{{"[None]", std::nullopt, 1}};
    for (std::size_t i = 0; i < doc.parents.size(); ++i) {
        const velmora_doc::page::Spread& spread = *doc.parents[i];
        const std::string prefix = spread.parent ? spread.parent->prefix : std::string();
        const std::string name = spread.parent ? spread.parent->name : std::string();
        rows.push_back({prefix + "-" + name, prefix, spread.pages.size()});
    }
    return rows;
}

// The spine of a spread in its own coordinates: the first right page's x;
// else the middle of the pages when one is single; else (left pages only)
// their right end.
double pages_spread_spine(const velmora_doc::page::Spread& spread) {
    using velmora_doc::page::PageSide;
    if (spread.pages.empty()) return 0;
    // One right page settles it: with a left page from 0 to 600 and a right page at 600 the spine
    // is 600.
    for (const auto& page : spread.pages)
        if (page.side == PageSide::Right) return page.x;
    double lo = spread.pages.front().x;
    double hi = spread.pages.front().x + spread.pages.front().width;
    bool single = false;
    for (const auto& page : spread.pages) {
        lo = std::min(lo, page.x);
        hi = std::max(hi, page.x + page.width);
        single = single || page.side == PageSide::Single;
    }
    // A single page from 0 to 600 is centred on 300, while a lone left page of that size has its
    // spine at 600.
    return single ? (lo + hi) / 2 : hi;
}

// Points on screen per document point: the document's page height shown 37
// points tall unless the tallest page would then pass 66.6 points.
double pages_thumb_scale(const velmora_doc::Document& doc) {
    const double h = doc.settings->page_height;
    double tallest = h;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i)
        for (const auto& page : doc.spreads[i]->pages) tallest = std::max(tallest, page.height);
    // With a page height of 800 the scale is 37 / 800 = 0.04625. The second term wins once some
    // page is more than 1.8 times that height: at 1600 it gives 66.6 / 1600, about 0.0416. The
    // lower bounds of 1 prevent a division by zero.
    return std::min(kStandardThumb / std::max(h, 1.0), kLargestThumb / std::max(tallest, 1.0));
}

void pages_fill_rect(ImDrawList& draw, float x0, float y0, float x1, float y1, Color32 colour) {
    draw.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), kit::to_imgui(colour));
}

// After a parent switch every document's view is set up afresh.
void pages_parents_edit(PanelsApp& app, bool on) {
    (void)app.run("zavedu.parents.edit", Object{{"on", on}});
    if (!app.views.empty()) app.views.clear();
}

// A drop noted while the thumbnails are drawn and carried out by pages_drop at the end of show.
// The target is the absolute index of the page under the pointer.
struct PagesPendingDrop {
    PageDrag drag;
    std::uint64_t target = 0;
};

// A parent row is applied to the target page, with null for "[None]". A page is moved to the
// target, or its spread is duplicated there when Alt is held.
void pages_drop(PanelsApp& app, const velmora_doc::Document& doc, const PagesPendingDrop& drop) {
    if (drop.drag.parent) {
        (void)app.run("zavedu.pages.applyParent",
                      Object{{"pages", Array{drop.target}},
                             {"parent", drop.drag.prefix ? Value(*drop.drag.prefix) : Value()}});
        return;
    }
    const std::uint64_t from = drop.drag.page;
    const auto where = doc.locate_page(from);
    // Alt counts at the moment of the release and only for a spread of one page; a page from a
    // larger spread is moved even with Alt held.
    if (ImGui::GetIO().KeyAlt && where && doc.spreads[where->first]->pages.size() == 1) {
        (void)app.run("zavedu.pages.duplicateSpread", Object{{"spread", where->first}, {"to", drop.target}});
        return;
    }
    // Dropping a page on itself without Alt does nothing.
    if (from != drop.target) (void)app.run("zavedu.pages.move", Object{{"from", from}, {"to", drop.target}});
}

}  // namespace

void drag_ghost(std::string_view text) {
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui reports an invalid position when there is no mouse, and the label would have nothing
    // to follow.
    if (!ImGui::IsMousePosValid(&io.MousePos)) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const kit::GalleyPtr galley = chrome::paint::line(text, chrome::paint::proportional(11), tokens.text_strong);
    const float w = chrome::paint::width_of(galley);
    const float h = galley ? galley->height() : 0;
    // The foreground list lies above all windows, so the label stays visible when the pointer
    // leaves the panel.
    ImDrawList& draw = *ImGui::GetForegroundDrawList();
    const ImVec2 lo(io.MousePos.x + 10, io.MousePos.y + 8);
    // The box leaves 5 points beside the text and 3 above and below it.
    const ImVec2 hi(lo.x + w + 10, lo.y + h + 6);
    draw.AddRectFilled(lo, hi, kit::to_imgui(tokens.panel_alt), 2);
    draw.AddRect(lo, hi, kit::to_imgui(tokens.control_border), 2, 0, 1);
    if (galley) kit::paint(ImGui::GetCurrentContext(), draw, *galley, lo.x + 5, lo.y + 3);
}

// Reads the document once, draws the parent rows, the thumbnails and the footer from it, and notes
// at most one drop on a thumbnail, which it carries out last. Clicks, menus and double clicks run
// their commands while drawing, so their effect on the panel is seen in the next frame.
void show(PanelsApp& app) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // Holding the document keeps it alive to the end of the frame, even when a command replaces
    // the session's document midway.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    const velmora_doc::Document& doc = *snapshot;
    const bool parents_shown = state->show_parents;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Rows must stack without gaps, since their heights already include the space around them. The
    // pop comes before the footer, so no return may be added in between.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));

    // Parent rows.
    const std::vector<PagesParentRow> rows = pages_parent_rows(doc);
    // The icon has the proportions of the document's page at 24 points of height: 600 by 800 gives
    // a width of 18.
    const double icon_w = 24.0 * doc.settings->page_width / std::max(doc.settings->page_height, 1.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PagesParentRow& row = rows[i];
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
        ImGui::PushID(static_cast<int>(i));
        // The invisible button spans the row and carries its hover, drag and double click. The
        // calls below that ask about the last item depend on it.
        ImGui::InvisibleButton("##parent", ImVec2(width, kParentRowHeight));
        kit::probe::item(kit::probe::indexed("parent", i), row.label, parents_shown && row.prefix);
        const kit::Rect r = chrome::paint::item_rect();
        const float cy = (r.min_y + r.max_y) / 2;
        // While parents are being edited every row but "[None]" is marked, not just one of them.
        if (parents_shown && row.prefix) {
            chrome::paint::fill(r, tokens.selection_soft);
        } else if (ImGui::IsItemHovered()) {
            chrome::paint::fill(r, tokens.hover);
        }
        chrome::paint::text_left(chrome::paint::line(i18n::builtin_name(app.ui.language, row.label),
                                                     chrome::paint::proportional(11.5F), tokens.text_strong),
                                 r.min_x + 3, cy);
        const std::size_t n = std::max<std::size_t>(row.pages, 1);
        for (std::size_t k = 0; k < n; ++k) {
            // Places the icons side by side, ending 10 points from the right edge. With a right
            // edge at 200, a width of 18 and two pages, they end at 172 and 190.
            const float right = r.max_x - 10 - static_cast<float>(icon_w) * static_cast<float>(n - 1 - k);
            const kit::Rect icon{right - static_cast<float>(icon_w), cy - kPageIconHeight / 2, right,
                                 cy + kPageIconHeight / 2};
            chrome::paint::fill(icon, kPagesWhite);
            chrome::paint::outline(icon, tokens.divider, 0, 0.5F);
        }
        // ImGui's own preview is turned off because drag_ghost draws the label instead.
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
            // The page index is unused for a parent row, and "[None]" passes on its absent prefix.
            set_page_drag({true, 0, row.prefix});
            drag_ghost(row.label);
            ImGui::EndDragDropSource();
        }
        if (row.prefix && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            pages_parents_edit(app, true);
        ImGui::PopID();
    }

    // The rule under the parents.
    ImGui::Dummy(ImVec2(0, 4));
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x;
        // Rounds to a 32nd of a point: 10.02 becomes 321 / 32 = 10.03125.
        const auto snap = [](float v) { return std::round(v * 32) / 32; };
        // The rule reaches 10 points past the content on either side.
        pages_fill_rect(draw, snap(at.x - 10), snap(at.y), snap(at.x + w + 10), snap(at.y + 1.5F), tokens.rule);
    }
    ImGui::Dummy(ImVec2(0, 12));

    // The page in view and its spread.
    const std::uint64_t current = canvas::current_page(app.canvas_app).value_or(0);
    // Taken once before the thumbnails, so all of them see the same drag. It is empty for payloads
    // of another type, for which dragging is still true.
    const std::optional<PageDrag> in_flight = page_drag_in_flight();
    const bool dragging = ImGui::GetDragDropPayload() != nullptr;
    const std::optional<std::pair<std::size_t, std::size_t>> current_at = doc.locate_page(current);
    const double s = pages_thumb_scale(doc);
    const float row_x = ImGui::GetCursorScreenPos().x;
    const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    // The spine of each spread is placed on this line, so left and right pages line up from row to
    // row.
    const float cx = row_x + avail / 2;
    const bool absolute = app.session.prefs.absolute_page_numbers;
    std::optional<PagesPendingDrop> pending;
    CacheCompositions compositions(app.session.cache);
    // Device pixels per point for rendering the thumbnails; the lower bound keeps it above zero
    // when the display reports no scale.
    const double ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.y, 0.01F);

    // The absolute index of the spread's first page. It grows by each spread's pages, so after the
    // loop it is the page total that the footer shows.
    std::uint64_t first = 0;
    for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
        const velmora_doc::page::Spread& spread = *doc.spreads[k];
        double tallest = 0;
        for (const auto& page : spread.pages) tallest = std::max(tallest, page.height * s);
        // Usually 37 + 8 + 22 = 67 points; a spread without pages gets 9.25 + 30 = 39.25.
        const float row_h = static_cast<float>(std::max(tallest, kLeastThumbRow)) + kAboveThumbs + kBelowThumbs;
        const ImVec2 row_at = ImGui::GetCursorScreenPos();
        // Reserves the whole row first, since the pages are then placed by hand. The position
        // after it is restored once they are drawn, so they cannot shift the next row.
        ImGui::Dummy(ImVec2(avail, row_h));
        const ImVec2 after_row = ImGui::GetCursorScreenPos();
        const float top = row_at.y + kAboveThumbs;
        // Pages of rows out of sight are laid out but not rendered.
        const bool row_visible = ImGui::IsRectVisible(row_at, ImVec2(row_at.x + avail, row_at.y + row_h));
        if (current_at && current_at->first == k && !parents_shown) {
            draw.AddTriangleFilled(ImVec2(cx - 5, row_at.y + 0.5F), ImVec2(cx + 5, row_at.y + 0.5F),
                                   ImVec2(cx, row_at.y + 6.5F), kit::to_imgui(tokens.icon));
        }
        const double spine = pages_spread_spine(spread);
        for (std::size_t i = 0; i < spread.pages.size(); ++i) {
            const velmora_doc::page::Page& page = spread.pages[i];
            const std::uint64_t a = first + i;
            // With a spine at 600 and a scale of 0.05, a left page at 0 starts 30 points left of
            // the centre line and a right page at 600 starts on it.
            const float x0 = static_cast<float>((page.x - spine) * s) + cx;
            const kit::Rect rect{x0, top, x0 + static_cast<float>(page.width * s),
                                 top + static_cast<float>(page.height * s)};
            ImGui::SetCursorScreenPos(ImVec2(rect.min_x, rect.min_y));
            // The absolute index keeps the buttons and the context menus of different pages apart.
            ImGui::PushID(static_cast<int>(a));
            // At least one point each way, because ImGui does not accept an invisible button of
            // size zero.
            const bool clicked = ImGui::InvisibleButton(
                "##page", ImVec2(std::max(rect.max_x - rect.min_x, 1.0F), std::max(rect.max_y - rect.min_y, 1.0F)));
            const std::string label = absolute ? std::to_string(a + 1) : doc.page_name(a);
            const bool highlighted = a == current && !parents_shown;
            kit::probe::item(kit::probe::indexed("page", a), label, highlighted);

            const Color32 paper = highlighted ? kCurrentTint : kPagesWhite;
            std::optional<Thumb> thumb;
            // Without a frame to render into, or without a thumbnail, the page is drawn as plain
            // paper and still takes clicks and drops.
            if (row_visible && app.drawing_frame != nullptr)
                thumb = thumbnail(*app.drawing_frame, *state, compositions, a, ppp);
            if (thumb) {
                draw.AddImage(reinterpret_cast<ImTextureID>(thumb->texture), ImVec2(rect.min_x, rect.min_y),
                              ImVec2(rect.max_x, rect.max_y), ImVec2(0, 0), ImVec2(1, 1), kit::to_imgui(paper));
            } else {
                pages_fill_rect(draw, rect.min_x, rect.min_y, rect.max_x, rect.max_y, paper);
            }
            draw.AddRect(ImVec2(rect.min_x - 0.25F, rect.min_y - 0.25F), ImVec2(rect.max_x + 0.25F, rect.max_y + 0.25F),
                         kit::to_imgui(kThumbOutline), 0, 0, 0.5F);

            // The letter of the applied parent.
            if (page.parent) {
                // The page stores only its parent's id, so the prefix is looked up among the
                // parents, and the first match ends the search.
                for (std::size_t p = 0; p < doc.parents.size(); ++p) {
                    const velmora_doc::page::Spread& parent = *doc.parents[p];
                    if (parent.id != *page.parent || !parent.parent) continue;
                    const kit::GalleyPtr letter =
                        chrome::paint::line(parent.parent->prefix, theme::semibold(9.5F), kPagesBlack);
                    const float box_w = chrome::paint::width_of(letter) + 2;
                    // The letter sits in the upper outer corner: at the left on a left page, at
                    // the right on any other.
                    const float box_x =
                        page.side == velmora_doc::page::PageSide::Left ? rect.min_x : rect.max_x - box_w;
                    pages_fill_rect(draw, box_x, rect.min_y, box_x + box_w, rect.min_y + 10, kPagesWhite);
                    if (letter) kit::paint(ImGui::GetCurrentContext(), draw, *letter, box_x + 1, rect.min_y - 0.5F);
                    break;
                }
            }

            if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
                set_page_drag({false, a, std::nullopt});
                drag_ghost(label);
                ImGui::EndDragDropSource();
            }
            // A drop target for every drag, itself included (Alt duplicates a page's own spread).
            const bool over = ImGui::IsMouseHoveringRect(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y));
            if (dragging && over) {
                draw.AddRect(ImVec2(rect.min_x - 2.5F, rect.min_y - 2.5F), ImVec2(rect.max_x + 2.5F, rect.max_y + 2.5F),
                             kit::to_imgui(kCurrentBlue), 0, 0, 2);
                // Only noted here, as moving or deleting pages in the middle of the loop would run
                // on outdated indices. The release is checked by hand, without an ImGui drop
                // target.
                if (in_flight && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) pending = PagesPendingDrop{*in_flight, a};
            }
            // A drag released over the page it began on also counts as a click on its button; the
            // test for a drag keeps that from changing the page in view.
            if (clicked && !in_flight) {
                // Parent editing is left first, because that step empties app.views and would drop
                // anything the navigation had set there.
                if (parents_shown) pages_parents_edit(app, false);
                canvas::go_to_page(app.canvas_app, static_cast<std::size_t>(a));
            }
            // Attaches to the page's button as the last item; everything since then has only been
            // painted, and no item may be added before this.
            if (ImGui::BeginPopupContextItem("page_menu")) {
                page_menu(app, doc, a, k);
                ImGui::EndPopup();
            }

            const kit::GalleyPtr text = chrome::paint::line(label, theme::semibold(11), kPagesWhite);
            const float lx = (rect.min_x + rect.max_x) / 2;
            const float ly = rect.max_y + 11;
            if (highlighted) {
                // The highlight is at least 14 points wide, so a narrow one-digit label still gets
                // a proper box.
                const float w = std::max(chrome::paint::width_of(text), 7.0F) + 7;
                pages_fill_rect(draw, lx - w / 2, ly - 6.25F, lx + w / 2, ly + 6.25F, kCurrentBlue);
            }
            chrome::paint::text_centred(text, lx, ly);
            ImGui::PopID();
        }
        ImGui::SetCursorScreenPos(after_row);
        first += spread.pages.size();
    }
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PopStyleVar();

    // Footer: the counts, then the buttons.
    std::string counts(i18n::tr(app.ui.language, "{pages} Pages in {spreads} Spreads"));
    // Replaces the first occurrence of a placeholder and leaves a translation that lacks it
    // unchanged. With 5 and 3 the English text becomes "5 Pages in 3 Spreads".
    const auto put = [&](std::string_view key, std::uint64_t value) {
        if (const std::size_t at = counts.find(key); at != std::string::npos)
            counts.replace(at, key.size(), std::to_string(value));
    };
    put("{pages}", first);
    put("{spreads}", doc.spreads.size());
    const float line_y = ImGui::GetCursorScreenPos().y;
    const kit::GalleyPtr count_text = chrome::paint::line(counts, chrome::paint::proportional(11), tokens.text_muted);
    // The text is painted without submitting an item, so the cursor is still on this line when
    // footer_buttons measures it.
    chrome::paint::text_left(count_text, ImGui::GetCursorScreenPos().x, line_y + ImGui::GetFrameHeight() / 2);
    kit::probe::item_rect("page_counts",
                          {row_x, line_y, row_x + chrome::paint::width_of(count_text), line_y + ImGui::GetFrameHeight()},
                          counts);
    footer_buttons(app, doc, current, dragging);

    // Runs last, when nothing more is read from the old page indices in this frame.
    if (pending) pages_drop(app, doc, *pending);
}

}  // namespace velmora_ui::panels::pages
