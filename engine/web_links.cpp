// The named web pages: the maker's community start page, its main site and
// the product page (also where updates and issue reports go).
#include "engine/web_links.hpp"

#include <utility>

namespace velmora_engine::links {
namespace {

constexpr std::string_view kProductPage = "https://www.ambrel.example/products/saldine/";

constexpr std::pair<std::string_view, std::string_view> kWebLinks[] = {
    {"discord", "https://www.ambrel.example/community/"},
    {"website", "https://www.ambrel.example/"},
    {"appPage", kProductPage},
    {"github", kProductPage},
    {"issues", kProductPage},
};

}  // namespace

std::optional<std::string_view> get(std::string_view name) {
    for (const auto& [link, address] : kWebLinks)
        if (link == name) return address;
    return std::nullopt;
}

}  // namespace velmora_engine::links
