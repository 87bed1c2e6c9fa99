// The strip of document tabs over the canvas: one tab per open document with
// its close button, its title (marked "*" while unsaved) and the active view's zoom.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/chrome.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace velmora_ui::chrome {
namespace {

// No tab is wider than this, however long its title.
constexpr float kTabWidthLimit = 260.0F;
// This and the next are the least widths a tab asks for while there is room. Shrinking may go
// below them, down to kShrunkTabLeast.
constexpr float kActiveTabLeast = 210.0F;
constexpr float kOtherTabLeast = 150.0F;
// The part of a tab's width kept from its text: 32 before the title and 12 after it.
constexpr float kTabTextRoom = 44.0F;
constexpr float kCloseSide = 14.0F;
// Measured from the tab's left edge. With a side of 14 the close button covers 11 to 25, clear of
// the title at 32.
constexpr float kCloseCentre = 18.0F;
constexpr float kTitleStart = 32.0F;
// When less than this would be left for the title, the zoom text is dropped.
constexpr float kTitleLeast = 40.0F;

}  // namespace

// Narrows the widths in place until they fit the room and returns how far the strip must scroll to
// the left, 0 when it need not. With no active tab the result is 0 even if the tabs remain too
// wide.
float fitted_tab_widths(std::vector<float>& widths, float room, std::optional<std::size_t> active) {
    float total = 0;
    for (float w : widths) total += w;
    if (total <= room || widths.empty()) return 0;
    // The others shrink evenly towards their least width; then the active one towards its own.
    const auto shrink = [&](bool actives) {
        float over = total - room;
        std::size_t count = 0;
        // An empty active equals no index, so every tab then belongs to the first group and the
        // second call has nothing to shrink.
        for (std::size_t i = 0; i < widths.size(); ++i)
            if ((i == active) == actives && widths[i] > kShrunkTabLeast) ++count;
        // Each pass splits the excess evenly among the tabs that can still give. With 60 to lose
        // and tabs that can spare 10, 40 and 40, the share is 20 and the pass takes 10, 20 and 20;
        // the next takes 5 from each of the last two. It ends within half a unit of the room or
        // when no tab can give more.
        while (over > 0.5F && count > 0) {
            const float share = over / static_cast<float>(count);
            count = 0;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                if ((i == active) != actives || widths[i] <= kShrunkTabLeast) continue;
                const float taken = std::min(share, widths[i] - kShrunkTabLeast);
                widths[i] -= taken;
                over -= taken;
                // The total is kept in step, since the tests after both calls rely on it.
                total -= taken;
                if (widths[i] > kShrunkTabLeast) ++count;
            }
        }
    };
    shrink(false);
    if (total > room) shrink(true);
    if (total <= room + 0.5F || !active) return 0;
    // Still too wide: the strip scrolls as far as shows the active tab whole at its right end.
    float start = 0;
    for (std::size_t i = 0; i < *active; ++i) start += widths[i];
    const float end = start + widths[*active];
    // With room for 300 and five tabs of 100, active tab 3 ends at 400 and the strip scrolls by
    // 100; tab 1 ends at 200 and needs no scroll. The test above ensures that total exceeds room,
    // so the upper bound is not below the lower.
    return std::clamp(end - room, 0.0F, total - room);
}

// Translates only the name of a document that has no path and is called "Untitled-" plus digits:
// "Untitled-3" keeps its "-3" after the translated word. A document with a path keeps its title
// even if it looks the same.
std::string document_title(std::string_view language, const velmora_engine::DocState& state) {
    std::string title = state.title();
    constexpr std::string_view kUntitled = "Untitled-";
    // The length test is needed because all_of is true for an empty range, so a bare "Untitled-"
    // would count as numbered.
    const bool numbered = title.size() > kUntitled.size() && title.starts_with(kUntitled) &&
                          std::all_of(title.begin() + static_cast<std::ptrdiff_t>(kUntitled.size()), title.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
    if (state.path || !numbered) return title;
    return std::string(i18n::tr(language, "Untitled")) + "-" + title.substr(kUntitled.size());
}

std::string tab_zoom_text(double zoom_percent, bool preview) {
    // Rounds to a whole percent, so 66.7 shows as " @ 67%". A value that is not finite is shown as
    // 100, as llround has no meaningful result for it.
    return fmt::format(" @ {}%{}", static_cast<long long>(std::llround(std::isfinite(zoom_percent) ? zoom_percent : 100)),
                       preview ? " [Preview]" : "");
}

// Takes the strip from the top of area and leaves the rest to the caller. The tabs are measured
// first, then fitted together, then drawn; a click is acted on only once all of them are drawn.
void doc_tabs(ChromeApp& app, WindowRect& area) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const float top = area.min_y;
    const float bottom = std::min(area.max_y, top + kDocTabsHeight);
    // Done before the early return, so the strip keeps its place even with no document open.
    area.min_y = bottom;
    paint::fill({area.min_x, top, area.max_x, bottom}, tokens.tab);
    paint::hline(area.min_x, area.max_x, bottom - 0.5F, tokens.chrome_border);
    const auto& docs = app.session.docs;
    if (docs.empty()) return;
    const View* view = app.view();
    // The view holds a factor, so 1.25 becomes 125. Every tab shows this one figure, and 100
    // without a view.
    const double zoom = view != nullptr ? view->zoom * 100 : 100;
    const float limit = std::min(area.width(), kTabWidthLimit);
    const float cy = top + kDocTabsHeight / 2;
    const kit::FontId font = theme::semibold(11.5F);
    // Clicks are only noted inside the loop, because closing a document there could change the
    // list being walked.
    std::optional<std::size_t> close;
    std::optional<std::size_t> activate;
    // Each tab's width as its title asks; when they do not all fit the strip, the tabs shrink (the active one
    // last), and past their least width the strip scrolls to show the active tab: nothing is drawn past it.
    std::vector<float> widths(docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const bool active = app.session.active == i && app.session.active_doc() != nullptr;
        const std::string zoom_shown = tab_zoom_text(zoom, active && app.ui.screen_mode == ScreenMode::Preview);
        const float zoom_width = paint::width_of(paint::line(zoom_shown, font, tokens.text_muted));
        std::string marked = docs[i].dirty() ? "*" : "";
        marked += rtl::isolate(document_title(app.ui.language, docs[i]));
        const float title_width = paint::width_of(paint::cut(marked, font, tokens.text_muted, limit - kTabTextRoom - zoom_width));
        // The upper limit is applied last and wins: in a strip 180 wide the active tab asks for
        // 180, not 210.
        widths[i] = std::min(std::max(title_width + zoom_width + kTabTextRoom, active ? kActiveTabLeast : kOtherTabLeast),
                             limit);
    }
    // An active index past the end of the list is dropped here, since fitted_tab_widths uses it to
    // index widths.
    const std::optional<std::size_t> active_index =
        app.session.active && *app.session.active < docs.size() ? app.session.active : std::nullopt;
    const float offset = fitted_tab_widths(widths, area.width(), active_index);
    // A tab that is only partly in view is cut off at the strip's ends.
    ImGui::PushClipRect(ImVec2(area.min_x, top), ImVec2(area.max_x, bottom), true);
    float x = area.min_x - offset;
    ImGui::PushID("doc_tabs");
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const float width = widths[i];
        // A tab the strip does not show has no button to take a click past the strip's ends.
        if (x + width <= area.min_x || x >= area.max_x) {
            // A skipped tab still takes up its width, or the tabs after it would be drawn too far
            // to the left.
            x += width;
            continue;
        }
        const bool active = app.session.active == i && app.session.active_doc() != nullptr;
        const kit::Color32 colour = active ? tokens.text_strong : tokens.text_muted;
        const std::string zoom_shown = tab_zoom_text(zoom, active && app.ui.screen_mode == ScreenMode::Preview);
        kit::GalleyPtr zoom_text = paint::line(zoom_shown, font, colour);
        const std::string title = document_title(app.ui.language, docs[i]);
        std::string marked = docs[i].dirty() ? "*" : "";
        marked += rtl::isolate(title);
        // A shrunk tab gives up its zoom before its title.
        if (width - kTabTextRoom - paint::width_of(zoom_text) < kTitleLeast) zoom_text = nullptr;
        // Laid out anew with the final width, which may be less than the one measured above. A tab
        // of 260 with a zoom text of 60 leaves 156 for the title; the lower bound of 0 serves tabs
        // narrower than 44.
        const kit::GalleyPtr title_text =
            paint::cut(marked, font, colour, std::max(0.0F, width - kTabTextRoom - paint::width_of(zoom_text)));
        // Both button names repeat in each tab, so the index is needed to keep their IDs apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorScreenPos(ImVec2(x, top));
        // The close button lies on top of this one and is submitted later; the overlap flag and
        // the call below let it take the hover and the click. The width is at least 1 because
        // ImGui does not accept a button of zero size.
        const bool tab_clicked = ImGui::InvisibleButton(
            "doctab", ImVec2(std::max(width, 1.0F), kDocTabsHeight),
            static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_MouseButtonLeft) |
                static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap));
        ImGui::SetItemAllowOverlap();
        // The probe gets the zoom text even when the tab is too narrow to draw it.
        kit::probe::item(kit::probe::indexed("doctab", i), marked + zoom_shown, active);
        // Must come before the close button, since IsItemHovered asks about the last item
        // submitted. The tooltip appears only when the title was cut.
        if (ImGui::IsItemHovered() && title_text && title_text->elided) paint::tooltip(title);
        paint::fill({x, top, x + width, bottom}, active ? tokens.panel : tokens.tab);
        ImGui::SetCursorScreenPos(ImVec2(x + kCloseCentre - kCloseSide / 2, cy - kCloseSide / 2));
        const bool close_clicked = ImGui::InvisibleButton("docclose", ImVec2(kCloseSide, kCloseSide));
        kit::probe::item(kit::probe::indexed("docclose", i),
                         std::string(i18n::tr(app.ui.language, "Close")) + " " + title);
        // By now the last item is the close button, so the cross brightens only under the pointer
        // itself.
        paint::text_centred(paint::line("\u00D7", paint::proportional(14),
                                        ImGui::IsItemHovered() ? tokens.text_strong : tokens.text_muted),
                            x + kCloseCentre, cy);
        ImGui::PopID();
        paint::text_left(title_text, x + kTitleStart, cy);
        if (zoom_text) paint::text_left(zoom_text, x + kTitleStart + paint::width_of(title_text), cy);
        paint::vline(x + width - 0.5F, top, bottom, tokens.chrome_border);
        // Closing comes first, so that one click cannot both close a tab and activate it.
        if (close_clicked) {
            close = i;
        } else if (tab_clicked) {
            activate = i;
        }
        x += width;
    }
    ImGui::PopID();
    ImGui::PopClipRect();
    if (close) {
        app.close_document_at(*close);
    } else if (activate) {
        (void)app.run("file.activate", base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(*activate)}}));
    }
}

}  // namespace velmora_ui::chrome
