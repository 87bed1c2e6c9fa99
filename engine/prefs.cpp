/*
 * Converts the preferences to JSON text and back, and loads and saves that text as a file.
 * `load_prefs` reads the whole file and leaves all checking to `read_prefs_text`; `save_prefs`
 * writes what `prefs_text` returns. Loading always ends in usable preferences, falling back to the
 * defaults, while saving hands its failure to the caller as a message.
 */
#include "engine/prefs.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/keys.hpp"
#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/log.hpp"

namespace velmora_engine {

BASE_JSON_DEFINE_CODEC(Prefs);

std::vector<std::pair<std::string, std::string>> default_autocorrect() {
    return {{"teh", "the"},         {"adn", "and"},           {"taht", "that"},   {"recieve", "receive"},
            {"seperate", "separate"}, {"occured", "occurred"}, {"untill", "until"}, {"wich", "which"},
            {"becuase", "because"},   {"definately", "definitely"}, {"thier", "their"}, {"alot", "a lot"}};
}

std::uint32_t Prefs::polygon_side_count() const {
    // Both ends are included: 0 gives 3, 250 gives 100. The field itself is left alone, so code
    // that sets it directly is still bounded here.
    return std::clamp(polygon_sides, kMinPolygonSides, kMaxPolygonSides);
}

std::string prefs_text(const Prefs& prefs) {
    // Every field is a boolean, a finite number read from JSON or a list of texts: writing cannot fail.
    auto text = base::json::write_pretty(prefs);
    return text ? std::move(*text) : std::string("{}");
}

namespace {

constexpr std::string_view kPrefsLogTarget = "velmora_engine::prefs";

// The 23 keys of the record's JSON form.
const std::vector<std::string_view>& prefs_json_keys() {
    // Built once, on the first call, from the same form the codec uses, so a field added to
    // `json_form` is covered by the duplicate check without a second list.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> out;
        base::flat_apply([&](const auto&... field) { (out.push_back(field.key), ...); },
                         json_form(base::json::Tag<Prefs>{}).fields);
        return out;
    }();
    return keys;
}

}  // namespace

std::expected<Prefs, base::json::Error> read_prefs_text(std::string_view text) {
    auto value = base::json::parse(text);
    if (!value) return std::unexpected(value.error());
    // Text holds an object (the value tree would also take the record's array
    // form), and a known key given twice fails rather than counting once.
    if (!value->is_object()) return std::unexpected(base::json::invalid_type(*value, "struct Prefs"));
    // Searches the raw text, not the parsed value. Only the record's own keys are passed in, so a
    // repeated unknown key is not refused here.
    if (auto repeated = base::json::first_repeated_key(text, prefs_json_keys())) {
        return std::unexpected(base::json::Error(fmt::format("duplicate field `{}`", *repeated)));
    }
    auto prefs = base::json::read<Prefs>(*value);
    // Stores the bounded count: a file with 2 sides reads as 3, and 3 is what a later save writes.
    if (prefs) prefs->polygon_sides = prefs->polygon_side_count();
    return prefs;
}

Prefs load_prefs(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened, such as on a first start, gives the defaults without a log
    // entry; content that is refused below is logged.
    if (!in) return Prefs{};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set `bad`; only a real read error does, and the
    // partial text is then dropped.
    if (in.bad()) return Prefs{};
    auto prefs = read_prefs_text(text);
    if (!prefs) {
        base::log::warn(kPrefsLogTarget, "{} could not be read ({}); the defaults are in force", path.string(),
                        prefs.error().text());
        return Prefs{};
    }
    // The value sits inside the `expected`, so without the explicit move it would be copied.
    return std::move(*prefs);
}

std::expected<void, std::string> save_prefs(const std::filesystem::path& path, const Prefs& prefs) {
    if (auto written = base::atomic::write_atomic(path, prefs_text(prefs)); !written) {
        return std::unexpected(written.error().text_for(path.string()));
    }
    return {};
}

}  // namespace velmora_engine
