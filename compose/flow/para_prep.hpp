// Paragraph preparation: a paragraph's text turned into the shaped items that
// line breaking and line setting work on — marker texts filled in, shaped,
// its leading fixed, its nested line styles applied to the lines they cover,
// its drop cap cut off, its list label put in front,
// bidirectional levels resolved, spacing applied, hyphenation points found and
// its breaker chosen.
//
// A prepared paragraph depends only on the paragraph's own text and formats
// and on a few values of the frame it starts in (its vertical flag, the page
// name and section marker its markers show, the baseline grid its drop cap
// snaps to, and for a paragraph with nested line styles its column's width),
// which `PrepContext` gathers; a composition reuses one for as long
// as those stay the same. Its glyphs carry the story offsets they had when
// prepared (`start`) and run-style indices into its own `styles`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compose/breaker.hpp"
#include "compose/breaker_items.hpp"
#include "compose/composed.hpp"
#include "compose/flow/drop_cap.hpp"
#include "compose/glyph.hpp"
#include "compose/hyphenation_points.hpp"
#include "compose/shape_para.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/para_props.hpp"

namespace velmora_doc::styles {
class ResolveCache;
}
namespace velmora_doc::story {
struct CharFormat;
}

namespace velmora_compose {

// Which breaker sets a paragraph.
enum class BreakerKind : std::uint8_t { TotalFit, FirstFit, Balanced };

// The most items the total-fit and balanced breakers take.
inline constexpr std::size_t kMaxTotalFitItems = 4000;

// The breaker for the items of a paragraph still to break.
[[nodiscard]] BreakerKind choose_breaker(const velmora_doc::attrs::ParaProps& props,
                                         std::span<const shape::Glyph> items);

// ... for `count` items still to break, `has_tab` telling whether one of them is a tab.
[[nodiscard]] BreakerKind choose_breaker(const velmora_doc::attrs::ParaProps& props, std::size_t count, bool has_tab);

// The width the breakers give the paragraph's line `index` (counted from its
// first line) in a horizontal extent of `extent` points: less the indents, less
// the drop cap's room while `index` is below its line count (unless the
// paragraph continued from an earlier column), else the first-line indent on
// line 0; never less than 1.
[[nodiscard]] double line_width(const velmora_doc::attrs::ParaProps& props, double extent, const DropCap* cap,
                                std::size_t index, bool continued);

// Breaks `items` into lines with the breaker `choose_breaker` picks for them.
// `tab_origin` gives, for a line, the distance from the column's left edge to
// where the line's tab positions are measured from.
[[nodiscard]] std::vector<breaker::Break> break_items(const velmora_doc::attrs::ParaProps& props,
                                                      std::span<const shape::Glyph> items,
                                                      const std::vector<bool>& hyphenate_after,
                                                      const breaker::Spacing& spacing,
                                                      const breaker::LineWidth& width_of,
                                                      const std::function<double(std::size_t line)>& tab_origin);

// The lines of a paragraph's items from one of them on, as far as they are
// made. The first-fit breaker makes its lines a few at a time, so that a
// column of a long paragraph costs the lines it holds rather than every line
// to the paragraph's end; the others make all of them at once.
struct ItemBreaks {
    std::vector<breaker::Break> lines;         // counted from the first item broken
    std::optional<breaker::GreedyState> more;  // where the first-fit breaker goes on; absent: every line is made

    friend bool operator==(const ItemBreaks&, const ItemBreaks&) = default;
};

// Breaks `items` from `from` on with the breaker `choose_breaker` picks for
// them (`has_tab`: whether one of them is a tab), making at least `lines`
// lines, or all. Line indices given to `width_of` and `tab_origin` count from
// the first line made here. The lines are those `break_items` gives for the
// same items.
[[nodiscard]] ItemBreaks start_breaking(const velmora_doc::attrs::ParaProps& props,
                                        std::span<const shape::Glyph> items, std::size_t from, bool has_tab,
                                        const std::vector<bool>& hyphenate_after, const breaker::Spacing& spacing,
                                        const breaker::LineWidth& width_of,
                                        const std::function<double(std::size_t line)>& tab_origin, std::size_t lines);
// Makes up to `lines` more lines of a breaking `start_breaking` began with the same arguments.
void break_more(const velmora_doc::attrs::ParaProps& props, std::span<const shape::Glyph> items, std::size_t from,
                const std::vector<bool>& hyphenate_after, const breaker::Spacing& spacing,
                const breaker::LineWidth& width_of, const std::function<double(std::size_t line)>& tab_origin,
                ItemBreaks& breaks, std::size_t lines);

// Metrics of the paragraph's default face at its size, for lines without items.
struct FaceMetrics {
    double ascent = 0.0;
    double descent = 0.0;
    double typo_ascent = 0.0;
    double em_top = 0.0;
    double cap_height = 0.0;
    double x_height = 0.0;
};

// An anchored-object marker of a paragraph as shaping sees it (offset from the paragraph's start).
struct ObjectMark {
    std::size_t at = 0;
    bool in_line = true;
    double y_offset = 0.0;
    std::size_t index = 0;
    double width = 0.0;
    double height = 0.0;
    double above_space = 0.0;
    bool custom = false;

    friend bool operator==(const ObjectMark&, const ObjectMark&) = default;
};

// What preparing a paragraph depends on besides its text and formats.
// A field added here must also be read by the memo's `ContextSummary`
// (memo.hpp), which tells contexts without texts apart by their other fields.
struct PrepContext {
    std::optional<std::string> page_name;
    std::optional<std::string> section_marker;
    std::optional<std::string> label;  // the options' label, for the story's first paragraph
    std::optional<std::string> list_label;
    std::vector<std::string> variables;  // the document's variable texts, for a paragraph that may show them
    std::map<std::size_t, std::string> xref_texts;  // cross-reference texts by offset from the paragraph's start
    double grid_increment = 0.0;  // the drop cap snaps to this grid when above 0
    bool vertical = false;
    // Footnote references: their texts by offset from the paragraph's start, and how they are set.
    std::vector<std::pair<std::size_t, std::string>> note_numbers;
    std::optional<velmora_doc::attrs::Position> footnote_position = velmora_doc::attrs::Position::Normal;
    std::optional<std::string> footnote_style;
    std::vector<ObjectMark> objects;  // anchored objects of the paragraph
    // The width of the column the paragraph starts in, given only to a
    // paragraph with nested line styles (which its lines decide) when it starts in a frame.
    std::optional<double> column_width;

    friend bool operator==(const PrepContext&, const PrepContext&) = default;
};

struct PreparedPara {
    velmora_doc::attrs::ParaProps props;
    velmora_doc::attrs::CharProps chars;  // the paragraph's default character properties
    std::vector<shape::Glyph> items;
    std::vector<bool> hyphenate_after;  // one per item
    std::optional<DropCap> drop_cap;
    std::vector<std::uint8_t> levels;  // bidirectional level per byte of the paragraph's bidi text
    bool has_rtl = false;
    std::vector<RunStyle> styles;  // what the items' style indices refer to
    breaker::Spacing spacing;
    FaceMetrics face;
    double leading = 0.0;
    std::size_t start = 0;  // the paragraph's range when prepared
    std::size_t end = 0;
};

using SharedPrepared = std::shared_ptr<const PreparedPara>;

// A prepared paragraph held compactly while it waits to be set again: the
// paragraph without its items, and the items packed.
struct PackedPara {
    SharedPrepared rest;
    shape::PackedGlyphs items;
};

[[nodiscard]] PackedPara pack_para(const PreparedPara& para);
// The paragraph as it was packed into `into`, except its items: they are
// sized to the packed ones but left to unpack by range as they are needed
// (`PackedGlyphs::unpack_range`). The room of `into` is reused.
void unpack_para_rest(const PackedPara& packed, PreparedPara& into);

// What every paragraph of one composition is prepared with.
struct PrepInputs {
    const velmora_fonts::fontdb::ScopedFonts* fonts = nullptr;
    velmora_fonts::fontdb::FontDb* db = nullptr;
    const shape::CharStyles* char_styles = nullptr;
    const velmora_doc::styles::ResolveCache* resolve = nullptr;
    shape::StoryText story;  // the whole story text and its runs
    std::span<const velmora_doc::story::CharFormat* const> run_formats;  // one per run
    shape::ShapeOptions shaping;
    const HyphExceptions* exceptions = nullptr;
    std::vector<std::string> hidden_conditions;
};

// Prepares story text [start, end) with its resolved properties.
[[nodiscard]] SharedPrepared prepare_para(const PrepInputs& in, std::size_t start, std::size_t end,
                                          const velmora_doc::attrs::ParaProps& props,
                                          const velmora_doc::attrs::CharProps& chars, const PrepContext& context);

namespace run_detail {

// The most glyphs of the room a thread keeps to unpack paragraphs into from one run to the next.
inline constexpr std::size_t kMostKeptUnpacked = 4096;

// Room to unpack packed paragraphs into, kept by each thread from one run to
// the next (one grown by a very long paragraph is let go), so that a run seldom
// grows it. A run within a run on the same thread starts with none.
struct UnpackRoom {
    std::vector<shape::Glyph> glyphs = std::move(kept());
    UnpackRoom() = default;
    UnpackRoom(const UnpackRoom&) = delete;
    UnpackRoom& operator=(const UnpackRoom&) = delete;
    ~UnpackRoom() {
        if (glyphs.capacity() <= kMostKeptUnpacked) kept() = std::move(glyphs);
    }
    static std::vector<shape::Glyph>& kept() {
        thread_local std::vector<shape::Glyph> room;
        return room;
    }
};

}  // namespace run_detail

}  // namespace velmora_compose
