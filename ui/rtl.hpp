// Right-to-left interface text. A text without a right-to-left character
// takes Dear ImGui's own path at the cost of one scan. Any other text is
// analysed by the Unicode Bidirectional Algorithm (ICU), broken into rows
// here, and each row is rebuilt as a single-row request in visual order
// (right-to-left pieces in the "arabic" families, neutral pieces reversed and
// mirrored) and laid out by the font system; the stacked result is kept in a
// small least-recently-used cache of the GUI context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui-kit/text.hpp"

struct ImGuiContext;
struct UBiDi;

namespace velmora_ui::rtl {

inline constexpr std::size_t kMostCachedBytes = 4096;
inline constexpr std::size_t kMostCachedSections = 256;
inline constexpr std::size_t kCacheCapacity = 256;

// Whether the text holds a character that can make it right-to-left.
[[nodiscard]] bool may_have_rtl(std::string_view text);
// The text between U+2068 and U+2069 when it holds a right-to-left letter, else unchanged.
[[nodiscard]] std::string isolate(std::string_view text);
// Whether the text needs right-to-left handling: detection says yes and some character has an odd level.
[[nodiscard]] bool needs_rtl(std::string_view text);

// The bidirectional analysis of a text (paragraphs with automatic levels, or one given level).
class Analysis {
public:
    explicit Analysis(std::string_view text, std::optional<std::uint8_t> paragraph_level = std::nullopt);
    ~Analysis();
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    [[nodiscard]] bool any_odd_level() const;
    // The level of the paragraph holding the byte offset; nothing when none does.
    [[nodiscard]] std::optional<std::uint8_t> paragraph_level_at(std::size_t byte) const;

private:
    friend kit::LayoutJob visual_line(const kit::LayoutJob& job, const Analysis& analysis, std::size_t start,
                                      std::size_t end);
    std::string text_;
    std::vector<std::uint16_t> utf16_;
    ::UBiDi* bidi_ = nullptr;
};

// One row of a request in visual order, as a new single-row request.
[[nodiscard]] kit::LayoutJob visual_line(const kit::LayoutJob& job, const Analysis& analysis, std::size_t start,
                                         std::size_t end);

struct CachedZavedu {
    kit::GalleyPtr laid_out;
    std::uint64_t last_used = 0;
};

struct ZaveduCache {
    std::unordered_map<std::uint64_t, CachedZavedu> entries;
    kit::GalleyPtr probe;
    std::uint64_t clock = 0;

    [[nodiscard]] kit::GalleyPtr lookup(const kit::GalleyPtr& probe_now, std::uint64_t key, const kit::LayoutJob& job);
    void insert(std::uint64_t key, kit::GalleyPtr laid_out);
};

// The context's cache.
[[nodiscard]] ZaveduCache& cache_of(ImGuiContext* context);

[[nodiscard]] kit::GalleyPtr zavedu(ImGuiContext* context, kit::LayoutJob job);
[[nodiscard]] kit::GalleyPtr zavedu_uncached(ImGuiContext* context, kit::LayoutJob job);

// One line without wrapping.
[[nodiscard]] kit::GalleyPtr plain(ImGuiContext* context, std::string_view text, const kit::FontId& font,
                                   kit::Color32 color);
// At most one row, shortened with an ellipsis to `max_width` (negative or not a number: 0).
[[nodiscard]] kit::GalleyPtr truncated(ImGuiContext* context, std::string_view text, const kit::FontId& font,
                                       kit::Color32 color, float max_width);

// How a widget's text meets the available width: Dear ImGui's labels extend
// unless the caller asks for wrapping or truncation.
enum class WrapMode : std::uint8_t { Extend, Wrap, Truncate };

// A laid-out text for a Dear ImGui widget when the text needs right-to-left
// handling (laid out in the body style and the current text colour, against
// the available width as `mode` says), else nothing: the caller passes the text on.
[[nodiscard]] kit::GalleyPtr widget(std::string_view text, WrapMode mode = WrapMode::Extend);

// A label at the layout cursor; true while it is hovered. An elided
// right-to-left label shows its full text as a tooltip.
bool label(std::string_view text, WrapMode mode = WrapMode::Extend);

}  // namespace velmora_ui::rtl
