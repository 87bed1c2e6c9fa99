/*
 * Builds a JSON object of web addresses from three macros, each with a default that a build
 * definition can replace. The keys "appPage", "github" and "issues" share VELMORA_PRODUCT_URL, so
 * redefining it changes all three at once.
 */
#include "engine/links.hpp"

#ifndef VELMORA_PRODUCT_URL
#define VELMORA_PRODUCT_URL "https://www.ambrel.example/products/saldine/"
#endif
#ifndef VELMORA_DISCORD_URL
#define VELMORA_DISCORD_URL "https://www.ambrel.example/community/"
#endif
#ifndef VELMORA_WEBSITE_URL
#define VELMORA_WEBSITE_URL "https://www.ambrel.example/"
#endif

namespace velmora_engine::links {

base::json::Value all() {
    return base::json::Value(base::json::Object{{"appPage", VELMORA_PRODUCT_URL},
                                                {"discord", VELMORA_DISCORD_URL},
                                                {"github", VELMORA_PRODUCT_URL},
                                                {"issues", VELMORA_PRODUCT_URL},
                                                {"website", VELMORA_WEBSITE_URL}});
}

}  // namespace velmora_engine::links
