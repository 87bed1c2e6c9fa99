// The application's outside web addresses: the maker's sites and the
// product's own page. They are build settings (VELMORA_PRODUCT_URL,
// VELMORA_DISCORD_URL, VELMORA_WEBSITE_URL) and agree with the Help menu.
#pragma once

#include "base/json/value.hpp"

namespace velmora_engine::links {

// {"appPage", "discord", "github", "issues", "website"}: the product's page
// (also answered for its repository and its issues), the home page of the
// maker's desktop-products site and the maker's main website.
[[nodiscard]] base::json::Value all();

}  // namespace velmora_engine::links
