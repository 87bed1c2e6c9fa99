// The maker's shared About page: the animated product banner, the title, the
// version and channel, the tagline, the product link, the trademark notice
// and the button that opens the licences, each centred across the window.
// The page knows English and Arabic only, whatever the interface language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq_dialogs::branded_about {

struct BrandInfo {
    std::string title;
    std::string version;
    std::string channel;
    std::string tagline;
    std::string url;
    std::string trademark;
};

enum class Outcome : std::uint8_t { None, LinkClicked, LicencesClicked };

inline constexpr float kBannerHeight = 150;

// The caption of the licences button: English, or Arabic when right to left.
[[nodiscard]] std::string_view licences_caption(bool rtl);
// The link as shown: the address without its leading "https://".
[[nodiscard]] std::string_view shown_url(std::string_view url);

// Draws the page at the layout cursor of the current window; `t` is the
// banner's time in seconds since it appeared.
Outcome branded_about_contents(const BrandInfo& brand, double t, bool reduce_motion, bool rtl);

}  // namespace tarq_dialogs::branded_about
