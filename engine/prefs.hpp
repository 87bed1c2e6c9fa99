// The application preferences: settings that belong to the user, not to a
// document. The session owns one; "prefs.set" changes it; the shell reads and
// writes it as prefs.json.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_engine {

// The twelve pairs a new preference set starts with: a misspelling and its correction.
std::vector<std::pair<std::string, std::string>> default_autocorrect();

struct Prefs {
    bool show_hidden_characters = false;
    bool typographers_quotes = true;
    std::uint32_t polygon_sides = 6;
    double star_inset = 0.0;
    bool scale_strokes = true;
    bool dimensions_include_stroke = true;
    bool transformations_are_totals = true;
    bool absolute_page_numbers = false;
    bool highlight_hj = false;
    bool highlight_keeps = false;
    bool highlight_custom_tracking = false;
    bool highlight_substituted_fonts = true;
    bool rich_black_output = false;
    std::vector<std::string> favorite_fonts;
    std::vector<std::string> recent_fonts;
    bool show_font_names_in_english = false;
    bool smart_text_reflow = true;
    bool autocorrect = false;
    std::vector<std::pair<std::string, std::string>> autocorrect_list = default_autocorrect();
    bool show_added_text = true;
    bool show_note_anchors = true;
    double recovery_minutes = 0.5;
    bool link_text_files = false;

    friend bool operator==(const Prefs&, const Prefs&) = default;

    // Polygon sides as tools may use them: a polygon needs three sides, and the
    // count sizes the outline a tool builds, so it never exceeds kMaxPolygonSides.
    static constexpr std::uint32_t kMinPolygonSides = 3;
    static constexpr std::uint32_t kMaxPolygonSides = 100;
    [[nodiscard]] std::uint32_t polygon_side_count() const;
};

constexpr auto json_form(base::json::Tag<Prefs>) {
    using namespace base::json;
    return record<Prefs>(
        "Prefs", field("showHiddenCharacters", &Prefs::show_hidden_characters).or_default(),
        field("typographersQuotes", &Prefs::typographers_quotes).or_default(),
        field("polygonSides", &Prefs::polygon_sides).or_default(),
        field("starInset", &Prefs::star_inset).or_default(),
        field("scaleStrokes", &Prefs::scale_strokes).or_default(),
        field("dimensionsIncludeStroke", &Prefs::dimensions_include_stroke).or_default(),
        field("transformationsAreTotals", &Prefs::transformations_are_totals).or_default(),
        field("absolutePageNumbers", &Prefs::absolute_page_numbers).or_default(),
        field("highlightHj", &Prefs::highlight_hj).or_default(),
        field("highlightKeeps", &Prefs::highlight_keeps).or_default(),
        field("highlightCustomTracking", &Prefs::highlight_custom_tracking).or_default(),
        field("highlightSubstitutedFonts", &Prefs::highlight_substituted_fonts).or_default(),
        field("richBlackOutput", &Prefs::rich_black_output).or_default(),
        field("favoriteFonts", &Prefs::favorite_fonts).or_default(),
        field("recentFonts", &Prefs::recent_fonts).or_default(),
        field("showFontNamesInEnglish", &Prefs::show_font_names_in_english).or_default(),
        field("smartTextReflow", &Prefs::smart_text_reflow).or_default(),
        field("autocorrect", &Prefs::autocorrect).or_default(),
        field("autocorrectList", &Prefs::autocorrect_list).or_default(),
        field("showAddedText", &Prefs::show_added_text).or_default(),
        field("showNoteAnchors", &Prefs::show_note_anchors).or_default(),
        field("recoveryMinutes", &Prefs::recovery_minutes).or_default(),
        field("linkTextFiles", &Prefs::link_text_files).or_default());
}
BASE_JSON_DECLARE_CODEC(Prefs);

// prefs.json: the preferences as pretty-printed JSON, keys in field order, no final line feed.
std::string prefs_text(const Prefs& prefs);

// Reads prefs.json's content. Values that size allocations are brought into
// their bounds (a polygon side count outside 3..100 is clamped).
std::expected<Prefs, base::json::Error> read_prefs_text(std::string_view text);

// The shell's start and exit: the preferences in `path`, or the defaults when
// the file is missing or does not hold valid preferences (silently); and the
// preferences written there atomically. A failed write is answered (and
// logged by the caller), never ignored.
Prefs load_prefs(const std::filesystem::path& path);
std::expected<void, std::string> save_prefs(const std::filesystem::path& path, const Prefs& prefs);

}  // namespace velmora_engine
