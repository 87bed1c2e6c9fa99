/*
 * Draws a centred product page from top to bottom in immediate mode, so layout, painting and input
 * happen in one call and the frame's click comes back as an outcome. The page only reports a
 * click; opening the link or showing the licences is left to the caller. What outlives a frame
 * here is the banner painter, built once and shared by every call. Text goes through the bidi
 * labels, except the link, which is plain ImGui text.
 */
#include "tarq-dialogs/branded_about.hpp"

#include <imgui.h>

#include <algorithm>

#include "tarq-art/header.hpp"
#include "tarq-dialogs/bidi.hpp"

namespace tarq_dialogs::branded_about {
namespace {

namespace kit = velmora_ui::kit;

constexpr float kBrandTitleSize = 24;
constexpr float kBrandBodySize = 13;
constexpr float kBrandSmallSize = 11;
constexpr std::array<float, 2> kBrandButton{220, 30};

kit::FontId brand_font(float size) { return {size, kit::Family::proportional()}; }

// Built on the first call and kept until the program ends, so the banner is not rebuilt each
// frame.
const tarq_art::Header& brand_header() {
    static const tarq_art::Header header(tarq_art::marks::saldine());
    return header;
}

}  // namespace

std::string_view licences_caption(bool rtl) {
    if (!rtl) return "Open-source licences";
    return "\u062A\u0631\u0627\u062E\u064A\u0635 \u0627\u0644\u0628\u0631\u0645\u062C\u064A\u0627\u062A "
           "\u0645\u0641\u062A\u0648\u062D\u0629 \u0627\u0644\u0645\u0635\u062F\u0631";
}

// The result points into the argument, so it must not outlive that text. The match is exact: an
// address with another scheme comes back whole.
std::string_view shown_url(std::string_view url) {
    constexpr std::string_view secure = "https://";
    return url.starts_with(secure) ? url.substr(secure.size()) : url;
}

Outcome branded_about_contents(const BrandInfo& brand, double t, bool reduce_motion, bool rtl) {
    Outcome outcome = Outcome::None;
    ImGui::PushID("tarq_branded_about");

    // The banner, as wide as the window's content.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0F);
    // The space is reserved even when the banner is clipped and its painting skipped, so the items
    // below do not move.
    ImGui::Dummy(ImVec2(width, kBannerHeight));
    if (ImGui::IsRectVisible(at, ImVec2(at.x + width, at.y + kBannerHeight)))
        brand_header().paint_rect(*ImGui::GetWindowDrawList(), {at.x, at.y, at.x + width, at.y + kBannerHeight},
                                  reduce_motion, t);
    ImGui::Dummy(ImVec2(0, 6));

    bidi::label(brand.title, false, brand_font(kBrandTitleSize), bidi::Tone::Strong, kit::Align::Center);
    bidi::label(brand.version + " \u00B7 " + brand.channel, false, brand_font(kBrandBodySize), bidi::Tone::Normal,
                kit::Align::Center);
    ImGui::Dummy(ImVec2(0, 10));
    bidi::label(brand.tagline, rtl, brand_font(kBrandBodySize), bidi::Tone::Normal, kit::Align::Center);

    if (!brand.url.empty()) {
        const std::string shown(shown_url(brand.url));
        const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
        // Centres by hand: with 400 points available and a text 160 wide the indent is 120. A text
        // wider than the window gets indent 0.
        const float left = ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - size.x) / 2, 0.0F);
        ImGui::SetCursorPosX(left);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        ImGui::TextUnformatted(shown.c_str());
        ImGui::PopStyleColor();
        // The hover, rectangle and click queries refer to the last item, the link text, so no
        // other item may be added to this window between them.
        if (ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("%s", brand.url.c_str());
            const ImVec2 lo = ImGui::GetItemRectMin();
            const ImVec2 hi = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, hi.y), hi, ImGui::GetColorU32(ImGuiCol_Text));
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) outcome = Outcome::LinkClicked;
        ImGui::Dummy(ImVec2(0, 8));
    }
    bidi::label(brand.trademark, false, brand_font(kBrandSmallSize), bidi::Tone::Weak, kit::Align::Center);
    ImGui::Dummy(ImVec2(0, 10));

    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max((ImGui::GetContentRegionAvail().x - kBrandButton[0]) / 2, 0.0F));
    // Tested last, so a licences click would replace a link click from the same frame.
    if (bidi::button(licences_caption(rtl), rtl, kBrandButton)) outcome = Outcome::LicencesClicked;
    ImGui::PopID();
    return outcome;
}

}  // namespace tarq_dialogs::branded_about
