/*
 * Draws the About window as a Dear ImGui modal and keeps it in step with the flag `app.ui.about`.
 * `show` is meant to run each frame, also while the window is closed, because that is when it
 * closes a leftover popup and clears the animation start. It draws either the main page or a
 * second page with tabs, and a page change made by a click shows its content in the next frame.
 * The return value tells the caller how soon to repaint for the animation, or that no repaint is
 * needed.
 */
#include "ui/about.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <typeindex>

#include "tarq-art/header.hpp"
#include "tarq-dialogs/bidi.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/keys.hpp"
#include "ui/app.hpp"
#include "ui/credits.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/modal_drag.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

#ifndef VELMORA_PRODUCT_URL
#define VELMORA_PRODUCT_URL "https://www.ambrel.example/products/saldine/"
#endif

namespace velmora_ui::about {
namespace {

constexpr float kAboutMainWidth = 520;
constexpr float kAboutSecondWidth = 660;
constexpr float kAboutTabHeight = 380;
// The delay between animation frames, about 30 a second.
constexpr auto kAboutRepaint = std::chrono::milliseconds(33);

constexpr std::string_view kAboutCopyright = "Copyright \u00A9 2026 Ambrel";
constexpr std::string_view kAboutTrademark = "Ambrel and Ambrel Zavedu are trademarks of Ambrel.";
constexpr std::string_view kAboutFounder = "The Ambrel founders \u00B7 Design and engineering";
constexpr std::string_view kAboutFounderArabic =
    "\u0645\u0624\u0633\u0633\u0648 \u0623\u0645\u0628\u0631\u0644 \u00B7 \u0627\u0644\u062A\u0635\u0645\u064A\u0645 "
    "\u0648\u0627\u0644\u0647\u0646\u062F\u0633\u0629";
constexpr std::string_view kAboutAiCredit = "Built with the help of AI coding assistants.";
constexpr std::string_view kAboutAiCreditArabic =
    "\u0628\u064F\u0646\u064A \u0628\u0645\u0633\u0627\u0639\u062F\u0629 \u0645\u0633\u0627\u0639\u062F\u064A "
    "\u0627\u0644\u0628\u0631\u0645\u062C\u0629 \u0628\u0627\u0644\u0630\u0643\u0627\u0621 "
    "\u0627\u0644\u0627\u0635\u0637\u0646\u0627\u0639\u064A.";

kit::FontId about_font(float size) { return {size, kit::Family::proportional()}; }

// Closing to level n removes the popup and whatever is stacked above it. The stack shrinks in the
// call, so the loop must stop there. A popup that is not open is left alone.
void about_close_popup(ImGuiContext* context, ImGuiID popup) {
    for (int n = 0; n < context->OpenPopupStack.Size; ++n) {
        if (context->OpenPopupStack[n].PopupId != popup) continue;
        ImGui::ClosePopupToLevel(n, true);
        return;
    }
}

// Whether the About modal is the topmost popup: no combo box or menu lies above it.
bool about_on_top(ImGuiContext* context) {
    // Compares with the current window, so this has to be called between the modal's begin and
    // end.
    return context->OpenPopupStack.Size > 0 &&
           context->OpenPopupStack.back().Window == ImGui::GetCurrentWindow();
}

// Built on first use and then shared by later calls.
const tarq_art::Header& about_header() {
    static const tarq_art::Header header(tarq_art::marks::saldine());
    return header;
}

void about_second_view(VelmoraApp& app, ImGuiContext* context, bool& second_view, bool rtl) {
    const std::string_view language = app.ui.language;
    if (ImGui::Button(std::string(i18n::tr(language, "Back to About")).c_str())) {
        second_view = false;
        // The tab must go back to 0 as well, because `show` opens the second page for any other
        // tab.
        app.ui.about_tab = 0;
    }
    const std::string_view tabs[] = {"Open-source licences", "Contributors", "Models"};
    for (std::size_t i = 0; i < std::size(tabs); ++i) {
        if (i > 0) ImGui::SameLine();
        // The part after ## is not displayed but counts towards the ID, so tabs stay distinct even
        // if two translations are the same.
        const std::string caption = std::string(i18n::tr(language, tabs[i])) + "##about_tab" + std::to_string(i);
        // Measures the caption without its hidden suffix. The explicit width matters: a selectable
        // of width 0 would stretch across the row and leave no space for the next tab.
        const ImVec2 size(ImGui::CalcTextSize(caption.c_str(), nullptr, true).x, 0);
        if (ImGui::Selectable(caption.c_str(), app.ui.about_tab == i, 0, size))
            app.ui.about_tab = static_cast<std::uint8_t>(i);
    }
    ImGui::Dummy(ImVec2(0, 4));
    // After a click on the back button the tab row is still drawn, but the content is skipped for
    // the rest of this frame.
    if (!second_view) return;
    if (app.ui.about_tab == 1) {
        if (ImGui::BeginChild("##about_contributors", ImVec2(kAboutSecondWidth, kAboutTabHeight), false))
            credits::contributors_ui(context);
        // Dear ImGui requires this call even when `BeginChild` returns false, so it stands outside
        // the condition.
        ImGui::EndChild();
    } else if (app.ui.about_tab == 2) {
        if (ImGui::BeginChild("##about_models", ImVec2(kAboutSecondWidth, kAboutTabHeight), false))
            credits::models_ui(context);
        ImGui::EndChild();
    } else {
        // Tab 0 lands here, as would a value above 2.
        tarq_dialogs::licences::licences_view(licence_docs(), !rtl);
    }
}

// Returns whether the animation needs another frame. The header is drawn before the checkbox, so a
// change of the setting affects the return value at once and the drawing from the next frame.
bool about_main_page(VelmoraApp& app, ImGuiContext* context, double t, bool& second_view, bool rtl) {
    namespace branded = tarq_dialogs::branded_about;
    const branded::BrandInfo info = brand(app.ui.language);
    switch (branded::branded_about_contents(info, t, app.ui.ambrel_reduce_motion, rtl)) {
        // The address is only queued here; this code does not open it.
        case branded::Outcome::LinkClicked: app.ui.pending_urls.push_back(info.url); break;
        case branded::Outcome::LicencesClicked: second_view = true; break;
        case branded::Outcome::None: break;
    }
    namespace bidi = tarq_dialogs::bidi;
    bidi::label(kAboutCopyright, false, about_font(13), bidi::Tone::Normal, kit::Align::Center);
    bidi::label(rtl ? kAboutFounderArabic : kAboutFounder, rtl, about_font(13), bidi::Tone::Normal,
                kit::Align::Center);
    bidi::label(rtl ? kAboutAiCreditArabic : kAboutAiCredit, rtl, about_font(12), bidi::Tone::Weak,
                kit::Align::Center);
    (void)context;
    ImGui::Checkbox(std::string(i18n::tr(app.ui.language, "Reduce motion")).c_str(), &app.ui.ambrel_reduce_motion);
    return !app.ui.ambrel_reduce_motion;
}

}  // namespace

// The tagline is the one text translated here; the other strings are the same in all languages.
tarq_dialogs::branded_about::BrandInfo brand(std::string_view language) {
    return {"Ambrel Zavedu",
            "0.8.1",
            "Alpha",
            std::string(i18n::tr(language, "Page layout for print and screen.")),
            VELMORA_PRODUCT_URL,
            std::string(kAboutTrademark)};
}

// Seconds since the window opened. The first call stores `now` and returns 0; with a stored start
// of 12.0, a call at 12.5 returns 0.5. The animation starts over only because `show` clears the
// slot on closing.
double animation_time(ImGuiContext* context, double now) {
    double* start = kit::find_context_value<double>(context, kAnimationStartKey);
    if (start == nullptr) {
        start = &kit::context_value<double>(context, kAnimationStartKey);
        *start = now;
    }
    return now - *start;
}

std::optional<std::chrono::milliseconds> show(VelmoraApp& app, ImGuiContext* context) {
    // `BeginPopupModal` derives its ID from the same name and the current ID stack, so both must
    // run in the same window and ID scope for the open and close calls to hit this popup.
    const ImGuiID popup = ImGui::GetID(kAboutArea.data(), kAboutArea.data() + kAboutArea.size());
    if (!app.ui.about) {
        kit::context_slot(context, typeid(double), kAnimationStartKey).reset();
        about_close_popup(context, popup);
        return std::nullopt;
    }
    const bool rtl = app.ui.language == "ar";
    const double t = animation_time(context, ImGui::GetTime());
    bool& remembered = kit::context_value<bool>(context, kLicencesKey);
    // Tab 0 is both the licences tab and the value used on the main page, so the tab alone cannot
    // tell them apart; the remembered flag does. A nonzero tab set elsewhere opens the second page
    // directly.
    bool second_view = app.ui.about_tab != 0 || remembered;
    const std::uint32_t placement = modal_drag::placement_id(kAboutArea, kAboutArea);
    // A `string_view` need not end in a null character, which `BeginPopupModal` requires.
    const std::string area(kAboutArea);

    // Opens the popup once; the flag stays set for as long as the window is shown.
    if (!ImGui::IsPopupOpen(popup, 0)) ImGui::OpenPopupEx(popup);
    modal_drag::modal(context, kAboutArea, placement);
    // Fixes the content width of an auto-resizing window, while 0 leaves the height to the
    // content. It applies to the next window, so it must come before the begin call.
    ImGui::SetNextWindowContentSize(ImVec2(second_view ? kAboutSecondWidth : kAboutMainWidth, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    std::optional<std::chrono::milliseconds> again;
    if (ImGui::BeginPopupModal(area.c_str(), nullptr, flags)) {
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        // The window has no title bar and Dear ImGui may not move it, so the top padding serves as
        // the drag strip: at y = 50 with a padding of 8 it covers 50 to 58 across the full width.
        modal_drag::title_drag(placement, {pos.x, pos.y, pos.x + size.x, pos.y + ImGui::GetStyle().WindowPadding.y});

        if (second_view) {
            about_second_view(app, context, second_view, rtl);
        } else if (about_main_page(app, context, t, second_view, rtl)) {
            again = kAboutRepaint;
        }
        ImGui::Separator();
        bool close = ImGui::Button(std::string(i18n::tr(app.ui.language, "  Close  ")).c_str());

        // The backdrop and the Escape key close the window while nothing lies above it.
        if (about_on_top(context)) {
            const ImGuiIO& io = ImGui::GetIO();
            const ImRect frame(pos, ImVec2(pos.x + size.x, pos.y + size.y));
            // With a combo box open above, this check is not reached, so a click outside dismisses
            // the combo box and not the whole window.
            close = close || (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !frame.Contains(io.MousePos));
            close = close || kit::key_pressed(ImGuiKey_Escape, false);
        }
        if (close) {
            // Both steps are needed: with the flag still set, the next frame would open the popup
            // again.
            app.ui.about = false;
            ImGui::CloseCurrentPopup();
        }
        // Allowed only after `BeginPopupModal` returned true, hence inside the block.
        ImGui::EndPopup();
    }
    remembered = second_view;
    // Covers closing in this very frame: the animation start is cleared and a repaint delay
    // already chosen is discarded.
    if (!app.ui.about) {
        kit::context_slot(context, typeid(double), kAnimationStartKey).reset();
        return std::nullopt;
    }
    return again;
}

// Draws into the current window's list, so a window must be open.
void paint_mark(ImGuiContext* context, const kit::Rect& rect) {
    (void)context;
    about_header().paint_rect(*ImGui::GetWindowDrawList(), rect, true, 2.0);
}

bool discord_button(std::string_view caption, float width, float height) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    // Read before the button is added, because adding it moves the cursor.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(caption.data(), caption.data() + caption.size());
    // Dear ImGui asserts on an invisible button of zero size, so both sides are at least 1.
    const bool clicked = ImGui::InvisibleButton("##about_discord", ImVec2(std::max(width, 1.0F), std::max(height, 1.0F)));
    ImGui::PopID();
    // These queries refer to the last item, so no other item may come between the button and them.
    const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                          : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                   : ImGuiCol_Button;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled(at, ImVec2(at.x + width, at.y + height), ImGui::GetColorU32(fill), ImGui::GetStyle().FrameRounding);
    const theme::Tokens tokens = theme::Tokens::get(context);
    const kit::GalleyPtr text = rtl::plain(context, caption, theme::text_style(context, theme::TextStyle::Button), tokens.text);
    // Centres the caption: 80 wide in a button of 200, it starts 60 in. A wider caption gets a
    // negative offset and sticks out equally on both sides.
    kit::paint(context, draw, *text, at.x + (width - text->width()) / 2, at.y + (height - text->height()) / 2);
    return clicked;
}

}  // namespace velmora_ui::about
