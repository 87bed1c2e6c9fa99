#include "engine/prefs.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/atomic_file.hpp"

namespace velmora_engine {

BASE_JSON_DEFINE_CODEC(Prefs);

std::vector<std::pair<std::string, std::string>> default_autocorrect() {
    return {{"teh", "the"},         {"adn", "and"},           {"taht", "that"},   {"recieve", "receive"},
            {"seperate", "separate"}, {"occured", "occurred"}, {"untill", "until"}, {"wich", "which"},
            {"becuase", "because"},   {"definately", "definitely"}, {"thier", "their"}, {"alot", "a lot"}};
}

std::uint32_t Prefs::polygon_side_count() const {
    return std::clamp(polygon_sides, kMinPolygonSides, kMaxPolygonSides);
}

std::string prefs_text(const Prefs& prefs) {
    // Every field is a boolean, a finite number read from JSON or a list of texts: writing cannot fail.
    auto text = base::json::write_pretty(prefs);
    return text ? std::move(*text) : std::string("{}");
}

std::expected<Prefs, base::json::Error> read_prefs_text(std::string_view text) {
    auto value = base::json::parse(text);
    if (!value) return std::unexpected(value.error());
    auto prefs = base::json::read<Prefs>(*value);
    if (prefs) prefs->polygon_sides = prefs->polygon_side_count();
    return prefs;
}

Prefs load_prefs(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Prefs{};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Prefs{};
    auto prefs = read_prefs_text(text);
    return prefs ? std::move(*prefs) : Prefs{};
}

std::expected<void, std::string> save_prefs(const std::filesystem::path& path, const Prefs& prefs) {
    return base::write_atomic(path, prefs_text(prefs));
}

}  // namespace velmora_engine
