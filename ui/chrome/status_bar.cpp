// The status bar along the bottom of the window: with a document, the zoom
// and its steps, the page navigation around the page field, the preflight
// profile and indicator; always the status message. Mirrored in a
// right-to-left interface.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <array>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/probe.hpp"
#include "ui/background.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/chrome.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/menus/drawing.hpp"
#include "ui/rtl.hpp"
#include "ui/services.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Object;
using base::json::Value;

constexpr std::array<double, 10> kZoomSteps = {0.05, 0.125, 0.25, 0.5, 0.75, 1, 2, 4, 8, 16};
constexpr float kStatusTextSize = 10.5F;
constexpr float kStatusSpacing = 4.0F;
constexpr float kPageFieldWidth = 80.0F;
constexpr float kPageFieldHeight = 14.0F;
constexpr float kNavSide = 14.0F;
constexpr float kPageListMost = 300.0F;
constexpr float kPageListLeast = 64.0F;
constexpr float kTaskBarWidth = 120.0F;
constexpr float kTaskBarHeight = 8.0F;

// The items of the bar, left to right, each centred on the bar's middle. Mirrored, the bar's parts run from
// its right edge leftwards: `lead` is the edge the next part starts from, and each part, whose width is
// known before it is drawn, is laid out left to right from its own left edge `x`.
struct StatusRow {
    float x = 0;
    float cy = 0;
    bool mirrored = false;
    float lead = 0;

    void place(float height) const { ImGui::SetCursorScreenPos(ImVec2(x, cy - height / 2)); }
    void after_item(float gap = kStatusSpacing) { x = ImGui::GetItemRectMax().x + gap; }
    // Starts a part `width` wide.
    void part(float width) {
        if (mirrored) x = lead - width;
    }
    // Ends the part begun at `left`, `width` wide, with `gap` points after it (before it, mirrored).
    void part_done(float left, float width, float gap) {
        if (mirrored) {
            lead = left - gap;
            x = lead;
        } else {
            x = left + width + gap;
        }
    }
};

std::string status_page_label(const ChromeApp& app, const velmora_engine::DocState& state, std::size_t page) {
    if (app.session.prefs.absolute_page_numbers) return std::to_string(page + 1);
    return state.doc->page_name(page);
}

void status_page_field(ChromeApp& app, const velmora_engine::DocState& state, StatusRow& row, std::size_t current,
                       std::size_t pages) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    row.place(kPageFieldHeight);
    const bool clicked = ImGui::InvisibleButton("page_field", ImVec2(kPageFieldWidth, kPageFieldHeight));
    const std::string label = status_page_label(app, state, current);
    kit::probe::item("page_field", label);
    const kit::Rect r = paint::item_rect();
    paint::fill(r, tokens.field);
    paint::outline(r, tokens.control_border);
    const float cy = (r.min_y + r.max_y) / 2;
    paint::text_left(paint::line(label, paint::proportional(kStatusTextSize), tokens.text), r.min_x + 5, cy);
    paint::text_right(paint::line("\u25BE", paint::proportional(kStatusTextSize), tokens.text), r.max_x - 5, cy);
    const ImGuiID popup = ImGui::GetID("##status_pages");
    if (clicked) ImGui::OpenPopupEx(popup);
    row.after_item();
    // Under the field, kept inside the window: the bar sits at its bottom edge.
    ImGui::SetNextWindowPos(ImVec2(r.min_x, r.max_y), ImGuiCond_Always, ImVec2(0, 0));
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (r.max_y + kPageListLeast > viewport->WorkPos.y + viewport->WorkSize.y)
        ImGui::SetNextWindowPos(ImVec2(r.min_x, r.min_y), ImGuiCond_Always, ImVec2(0, 1));
    if (!ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings))
        return;
    const float list_height =
        std::clamp(static_cast<float>(pages) * ImGui::GetFrameHeightWithSpacing(), kPageListLeast, kPageListMost);
    float list_width = kPageFieldWidth;
    for (std::size_t i = 0; i < pages; ++i)
        list_width = std::max(list_width, ImGui::CalcTextSize(status_page_label(app, state, i).c_str()).x);
    list_width += ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetStyle().ScrollbarSize;
    if (ImGui::BeginChild("##status_page_list", ImVec2(list_width, list_height), false)) {
        for (std::size_t i = 0; i < pages; ++i) {
            ImGui::PushID(static_cast<int>(i));
            const std::string page_label = status_page_label(app, state, i);
            const bool picked = ImGui::Button(page_label.c_str());
            kit::probe::item(kit::probe::indexed("page", i), page_label);
            ImGui::PopID();
            if (picked) {
                canvas::go_to_page(app.canvas_app, i);
                ImGui::CloseCurrentPopup();
            }
        }
    }
    ImGui::EndChild();
    ImGui::EndPopup();
}

// The newest task's line, progress bar and Cancel button, right-aligned in the
// strip; answers where the drawing begins.
float status_task(ChromeApp& app, const WindowRect& strip, const StatusRow& row) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const background::Task& task = app.tasks.tasks().back();
    const kit::FontId font = paint::proportional(kStatusTextSize);
    const std::string cancel_label = std::string(i18n::tr(app.ui.language, "Cancel"));
    const kit::GalleyPtr cancel_text = paint::line(cancel_label, font, tokens.text);
    const float cancel_width = paint::width_of(cancel_text) + 12;
    const kit::GalleyPtr what = paint::line(background::Runner::line(task), font, tokens.text);
    float cancel_x = strip.max_x - 8 - cancel_width;
    float bar_x = cancel_x - kStatusSpacing - kTaskBarWidth;
    float text_x = std::max(row.x, bar_x - kStatusSpacing - paint::width_of(what));
    if (row.mirrored) {
        // At the left end, mirrored: Cancel, the bar, then what it does.
        cancel_x = strip.min_x + 8;
        bar_x = cancel_x + cancel_width + kStatusSpacing;
        text_x = bar_x + kTaskBarWidth + kStatusSpacing;
    }
    paint::text_left(what, text_x, row.cy);
    // The bar: the track, then the part done.
    const kit::Rect track{bar_x, row.cy - kTaskBarHeight / 2, bar_x + kTaskBarWidth, row.cy + kTaskBarHeight / 2};
    paint::fill(track, tokens.field);
    paint::outline(track, tokens.control_border);
    const float done = background::Runner::fraction(task);
    if (done > 0)
        paint::fill({track.min_x, track.min_y, track.min_x + (track.max_x - track.min_x) * done, track.max_y}, tokens.accent);
    kit::probe::item_rect("task_progress", track, background::Runner::line(task));
    // Cancel.
    row.place(kPageFieldHeight);
    ImGui::SetCursorScreenPos(ImVec2(cancel_x, row.cy - kPageFieldHeight / 2));
    const bool pressed = ImGui::InvisibleButton("task_cancel", ImVec2(cancel_width, kPageFieldHeight));
    kit::probe::item("task_cancel", cancel_label);
    const kit::Rect button = paint::item_rect();
    paint::fill(button, ImGui::IsItemHovered() ? tokens.field : tokens.panel);
    paint::outline(button, tokens.control_border);
    paint::text_left(cancel_text, button.min_x + 6, row.cy);
    app.tasks.drawn = background::Shown{task.id,
                                        {track.min_x, track.min_y, track.max_x - track.min_x, track.max_y - track.min_y},
                                        {button.min_x, button.min_y, button.max_x - button.min_x, button.max_y - button.min_y}};
    if (pressed) (void)app.cancel_task(task.id);
    return row.mirrored ? std::min(text_x + paint::width_of(what), row.x) : text_x;
}

}  // namespace

std::string zoom_label(double factor) { return fmt::format("{:.2f}% \u25BE", factor * 100); }

std::string zoom_step_label(double factor) { return fmt::format("{}%", factor * 100); }

std::string preflight_label(std::string_view language, std::uint64_t errors) {
    if (errors == 0) return std::string(i18n::tr(language, "No errors")) + " \u25BE";
    const std::string_view noun = errors == 1 && language != "uk" ? "error" : "errors";
    return i18n::count_label(language, noun, errors) + " \u25BE";
}

void status_bar(ChromeApp& app, UiRegion& region) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const WindowRect strip = region.take_bottom(kStatusBarHeight);
    paint::fill({strip.min_x, strip.min_y, strip.max_x, strip.max_y}, tokens.panel);
    StatusRow row{strip.min_x + 8, (strip.min_y + strip.max_y) / 2, region.mirrored, strip.max_x - 8};
    if (row.mirrored) row.x = row.lead;
    const kit::FontId font = paint::proportional(kStatusTextSize);
    ImGui::PushID("status_bar");
    if (const velmora_engine::DocState* state = app.session.active_doc()) {
        // The zoom and its steps.
        const View* view = app.view();
        const double zoom = view != nullptr ? view->zoom : 1.0;
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 0));
        const std::string zoom_text = zoom_label(zoom);
        const float zoom_width = menus::menu_button_width(zoom_text);
        row.part(zoom_width);
        const float zoom_left = row.x;
        row.place(ImGui::GetFrameHeight());
        menus::menu_button(zoom_text, [&] {
            for (const double step : kZoomSteps) {
                const std::string label = zoom_step_label(step);
                const bool picked = ImGui::Button(label.c_str());
                kit::probe::item(label);
                if (picked) {
                    (void)app.run("view.zoom", Value(Object{{"zoom", step}}));
                    ImGui::CloseCurrentPopup();
                }
            }
        }, "zoom", menus::PopupWidth{0, 0, row.mirrored});
        ImGui::PopStyleVar();
        row.part_done(zoom_left, ImGui::GetItemRectMax().x - zoom_left, 8);
        // The page navigation, in the document's own order (the pages are not mirrored).
        std::size_t pages = 0;
        for (const auto& spread : state->doc->spreads) pages += spread->pages.size();
        const std::size_t current = canvas::current_page(app.canvas_app).value_or(0);
        const std::size_t last = pages > 0 ? pages - 1 : 0;
        const auto nav = [&](const char* icon, const char* tip, std::size_t target) {
            row.place(kNavSide);
            if (icons::button(icon, kNavSide, false, i18n::tr(language, tip)).clicked) canvas::go_to_page(app.canvas_app, target);
            row.after_item();
        };
        constexpr float kNavWidth = 4 * (kNavSide + kStatusSpacing) + kPageFieldWidth;
        row.part(kNavWidth);
        const float nav_left = row.x;
        nav("first", "First Spread", 0);
        nav("prev", "Previous Spread", current > 0 ? current - 1 : 0);
        status_page_field(app, *state, row, current, pages);
        nav("next", "Next Spread", std::min(current + 1, last));
        nav("last", "Last Spread", last);
        row.part_done(nav_left, kNavWidth, 12);
        // The preflight profile and indicator.
        const kit::GalleyPtr profile = paint::line(i18n::tr(language, "[Basic] (working) \u25BE"), font, tokens.text);
        // A document the canvas has not begun to draw is counted from the next frame on: the count composes
        // every story whole, and the canvas's first picture, which composes the frames it shows first, would
        // wait for the whole of a long story composed before it.
        const bool drawing = canvas::shows_document(app.canvas, state->serial) ||
                             (app.canvas.pending && app.canvas.pending->serial == state->serial);
        const std::uint64_t errors = drawing ? app.settled_preflight_errors() : 0;
        const std::string indicator = preflight_label(language, errors);
        const kit::GalleyPtr indicator_text = paint::line(indicator, font, tokens.text);
        const float preflight_width = paint::width_of(profile) + 8 + 9 + kStatusSpacing + paint::width_of(indicator_text);
        row.part(preflight_width);
        const float preflight_left = row.x;
        // The profile, the dot and the indicator in reading order: from the right when mirrored.
        const float profile_x = row.mirrored ? preflight_left + preflight_width - paint::width_of(profile) : row.x;
        const float dot_x = row.mirrored ? profile_x - 8 - 9 : row.x + paint::width_of(profile) + 8;
        const float indicator_x = row.mirrored ? preflight_left : dot_x + 9 + kStatusSpacing;
        paint::text_left(profile, profile_x, row.cy);
        ImGui::GetWindowDrawList()->AddCircleFilled(
            ImVec2(dot_x + 4.5F, row.cy), 4.0F,
            kit::to_imgui(errors > 0 ? kit::Color32::rgb(0xEB3232) : kit::Color32::rgb(0x3CC85A)));
        paint::text_left(indicator_text, indicator_x, row.cy);
        kit::probe::item_rect("preflight",
                              {indicator_x, strip.min_y, indicator_x + paint::width_of(indicator_text), strip.max_y},
                              indicator);
        row.part_done(preflight_left, preflight_width, 12);
    }
    // The running task, at the right end (the left one, mirrored): what it does, its bar and Cancel.
    float message_start = row.x;
    float message_end = strip.max_x - 8;
    if (row.mirrored) {
        message_start = strip.min_x + 8;
        message_end = row.lead;
    }
    if (!app.tasks.tasks().empty() && app.tasks.shown(app.tasks.tasks().back())) {
        const float edge = status_task(app, strip, row);
        if (row.mirrored) {
            message_start = edge + 12;
        } else {
            message_end = edge - 12;
        }
    } else {
        app.tasks.drawn.reset();
    }
    // The status message, cut to the room left, whole on hover; mirrored, it ends at the room's right edge.
    const float room = message_end - message_start;
    // A command's failure another part of the window put here reads as the window words it.
    const std::string status = app.shown(app.ui.status);
    bool as_label = !status.empty() && rtl::needs_rtl(status);
    row.x = message_start;
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    if (as_label && row.mirrored) {
        // Mirrored, the label ends at the room's right edge; one too long for the room is cut below instead.
        row.place(ImGui::GetTextLineHeight());
        const kit::GalleyPtr laid = rtl::widget(status, rtl::WrapMode::Truncate);
        as_label = laid && !laid->elided && laid->width() <= room;
        if (as_label) row.x = message_end - laid->width();
    }
    if (as_label) {
        // Right-to-left text: laid out in visual order, cut with its whole text on hover.
        row.place(ImGui::GetTextLineHeight());
        ImGui::PushItemWidth(std::max(room, 1.0F));
        rtl::label(status, rtl::WrapMode::Truncate);
        ImGui::PopItemWidth();
        kit::probe::item("status", status);
    }
    ImGui::PopStyleColor();
    if (!as_label && !status.empty()) {
        const kit::GalleyPtr message = paint::cut(status, font, tokens.text_muted, room);
        if (message && room > 0) {
            row.x = row.mirrored ? message_end - message->width() : message_start;
            row.place(message->height());
            ImGui::Dummy(ImVec2(message->width(), message->height()));
            kit::probe::item("status", message->job.text);
            paint::text_left(message, row.x, row.cy);
            if (message->elided && ImGui::IsItemHovered()) paint::tooltip(status);
        }
    }
    ImGui::PopID();
    paint::hline(strip.min_x, strip.max_x, strip.min_y + 0.5F, tokens.chrome_border);
}

bool status_is_failure(const ChromeApp& app) {
    const std::string& status = app.ui.status;
    if (status.empty()) return false;
    return status == app.ui.status_failure || app.shown(status) != status;
}

void status_lifetime(ChromeApp& app, Frame& frame) {
    UiState& ui = app.ui;
    if (ui.status.empty()) {
        ui.status_seen.clear();
        return;
    }
    const double now = app.clock ? app.clock() : 0.0;
    if (ui.status != ui.status_seen) {
        ui.status_seen = ui.status;
        ui.status_since_ms = now;
    }
    if (status_is_failure(app) || (app.link && app.link->scripted.load())) return;
    const double left = ui.status_since_ms + kNoticeLifetimeMs - now;
    if (left <= 0) {
        ui.status.clear();
        ui.status_seen.clear();
        return;
    }
    frame.request_repaint_after(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(left))));
}

}  // namespace velmora_ui::chrome
