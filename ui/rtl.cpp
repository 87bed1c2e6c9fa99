/*
 * Lays out and draws interface text that holds right-to-left writing, by rewriting each row into
 * visual order before the ordinary layout sees it. Requests enter through `zavedu`, which sends
 * plain text straight to `kit::layout` and looks the rest up in a cache kept per ImGui context. On
 * a miss `zavedu_uncached` analyses the whole text once, cuts it into rows in logical order, has
 * `visual_line` reorder each row and stacks the results against the right edge. `label` paints
 * such a result itself and leaves text that needs no reordering to ImGui.
 */
#include "ui/rtl.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "ui-kit/context.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::rtl {
namespace {

constexpr char32_t kEllipsis = U'\u2026';

// Goes by the strong right-to-left classes alone. Digits of Arabic form have a class of their own
// and do not count, as they are read left to right even inside Arabic text.
bool rtl_letter(char32_t c) {
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

bool has_rtl_letter(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size())
        if (rtl_letter(base::utf8::decode(text, at))) return true;
    return false;
}

// Reversed, each character replaced by its mirror image when it has one.
std::string reversed_mirrored(std::string_view text) {
    // Works on whole characters, since reversing the bytes would break UTF-8 sequences. A space
    // followed by "(" comes out as ")" followed by a space; a character without a mirror image is
    // given back by ICU as it is.
    std::vector<char32_t> chars;
    std::size_t at = 0;
    while (at < text.size()) chars.push_back(base::utf8::decode(text, at));
    std::string out;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        base::utf8::append(out, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(*it))));
    return out;
}

// The ends of the extended grapheme clusters of a text, as byte offsets, ascending.
std::vector<std::size_t> cluster_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    // ICU finds boundaries in UTF-16, so the text is converted and each boundary mapped back to
    // bytes. The iterator reads these units in place, so they must outlive it.
    const std::vector<std::uint16_t> units = base::utf8::to_utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, nullptr, reinterpret_cast<const UChar*>(units.data()),
                                   static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) {
        // Without a break iterator every character counts as a cluster: cuts still fall between
        // characters, but may part a letter from its combining mark.
        std::size_t at = 0;
        while (at < text.size()) {
            base::utf8::decode(text, at);
            ends.push_back(at);
        }
        return ends;
    }
    // The first call already moves past offset 0, so only ends are listed, the last being the
    // text's length. For "e", U+0301 and "x" the ends are 3 and 4; an empty text has none.
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it))
        ends.push_back(base::utf8::byte_offset_from_utf16(text, static_cast<std::size_t>(b)));
    ubrk_close(it);
    return ends;
}

bool all_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size())
        if (!base::utf8::is_white_space(base::utf8::decode(text, at))) return false;
    return true;
}

// Whether a character only steers the bidirectional algorithm (marks, embeddings, isolates): it has done its
// work once the text is in visual order and is never drawn (the interface faces have no glyph for it).
bool bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string without_bidi_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = at;
        const char32_t c = base::utf8::decode(text, at);
        // Copies the original bytes instead of encoding the character again, so the result is
        // shorter than the text exactly when something was left out. `drawn_request` relies on
        // this when it compares sizes.
        if (!bidi_control(c)) out.append(text.substr(begin, at - begin));
    }
    return out;
}

// The request without the characters that only steer the bidirectional algorithm; the request itself when it has
// none.
kit::LayoutJob drawn_request(kit::LayoutJob job) {
    if (without_bidi_controls(job.text).size() == job.text.size()) return job;
    kit::LayoutJob out = job;
    out.text.clear();
    out.sections.clear();
    // Removing characters moves every later offset, so the sections are built anew by appending. A
    // section of "a", U+200F and "b" shrinks from 5 bytes to 2. The wrap settings come along with
    // the copy of the job.
    for (const kit::Section& section : job.sections)
        out.append(without_bidi_controls(std::string_view(job.text).substr(section.begin, section.end - section.begin)),
                   section.leading_space, section.format);
    return out;
}

// Swaps the font family and keeps size and colour. Semibold also sets the weight axis to 600,
// replacing any variations the format had; every other family maps to the one regular Arabic face.
kit::TextFormat rtl_format(kit::TextFormat format) {
    if (format.font.family == kit::Family::named("semibold")) {
        format.font.family = kit::Family::named("arabic-semibold");
        format.variations = {{"wght", 600.0F}};
    } else {
        format.font.family = kit::Family::named("arabic");
    }
    return format;
}

float pixels_per_point_of(ImGuiContext* context) {
    if (context == nullptr) return 1.0F;
    // The scale can only be read from the current context, so the given one is made current for a
    // moment and the previous one put back. A ratio that is zero, negative or not a number counts
    // as 1.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const float ratio = ImGui::GetIO().DisplayFramebufferScale.x;
    ImGui::SetCurrentContext(previous);
    return ratio > 0 ? ratio : 1.0F;
}

// Comparing with NaN is always false, so without this `elided_row` would find that nothing fits
// and strip the row down to its mark. No number means no limit, as in `zavedu_uncached`.
float width_limit(float max_width) {
    return std::isnan(max_width) ? std::numeric_limits<float>::infinity() : max_width;
}

// The last kept row of an elided result: shortened cluster by cluster until it fits with the overflow character.
kit::GalleyPtr elided_row(ImGuiContext* context, const kit::LayoutJob& job, const Analysis& analysis, std::size_t start,
                          std::size_t end) {
    // Copies the sections' shares of the row into a job of its own, so offsets count from the
    // row's start from here on.
    kit::LayoutJob row;
    for (const kit::Section& section : job.sections) {
        const std::size_t b = std::max(section.begin, start);
        const std::size_t e = std::min(section.end, end);
        if (b < e) row.append(std::string_view(job.text).substr(b, e - b), 0, section.format);
    }
    // Settled once, before any shortening, so the mark keeps its look even when the section it was
    // taken from is cut away.
    const kit::TextFormat overflow_format = !row.sections.empty()  ? row.sections.back().format
                                            : !job.sections.empty() ? job.sections.front().format
                                                                    : kit::TextFormat{};
    // The direction comes from the full text. A row left with only Latin letters inside a
    // right-to-left paragraph would otherwise be taken as left to right, and the mark would land
    // on the wrong side.
    const std::optional<std::uint8_t> level = analysis.paragraph_level_at(start);
    while (true) {
        kit::LayoutJob attempt = row;
        if (job.wrap.overflow_character) {
            std::string mark;
            base::utf8::append(mark, *job.wrap.overflow_character);
            attempt.append(mark, 0, overflow_format);
        }
        // The mark is analysed together with the row, at its logical end, so reordering puts it on
        // the left in a right-to-left paragraph. Each pass needs a new analysis because the text
        // has changed.
        const Analysis own(attempt.text, level);
        kit::GalleyPtr laid = kit::layout(context, visual_line(attempt, own, 0, attempt.text.size()));
        // An empty row is accepted whatever its width. As each pass removes at least one cluster,
        // the loop is sure to end, at worst with the mark alone.
        if (laid->width() <= width_limit(job.wrap.max_width) || row.text.empty()) return laid;
        const std::vector<std::size_t> ends = cluster_ends(row.text);
        // Drops the last cluster: ends of 3, 4 and 7 cut the row to 4 bytes, and a single cluster
        // cuts it to nothing.
        const std::size_t cut = ends.size() >= 2 ? ends[ends.size() - 2] : 0;
        row.text.resize(cut);
        // Sections reaching past the cut are clipped, and those wholly behind it collapse to empty
        // and are erased, so no section points outside the text.
        for (kit::Section& section : row.sections) {
            section.end = std::min(section.end, cut);
            section.begin = std::min(section.begin, section.end);
        }
        std::erase_if(row.sections, [](const kit::Section& s) { return s.begin == s.end; });
    }
}

}  // namespace

// A quick filter that may say yes too often but needs no analysis: a lone digit of Arabic form or
// an embedding character is enough. `needs_rtl` settles whether anything is really reordered.
// ASCII holds none of these classes, so such text leaves after a scan of its bytes.
bool may_have_rtl(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    std::size_t at = 0;
    while (at < text.size()) {
        switch (u_charDirection(static_cast<UChar32>(base::utf8::decode(text, at)))) {
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC:
            case U_ARABIC_NUMBER:
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_POP_DIRECTIONAL_FORMAT:
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
            case U_POP_DIRECTIONAL_ISOLATE: return true;
            default: break;
        }
    }
    return false;
}

// Wraps the text in a first-strong isolate, so that a right-to-left name put into a longer
// sentence takes its direction from its own letters and does not disturb the words around it.
// `visual_line` drops both marks again before drawing.
std::string isolate(std::string_view text) {
    if (!has_rtl_letter(text)) return std::string(text);
    return "\u2068" + std::string(text) + "\u2069";
}

bool needs_rtl(std::string_view text) { return may_have_rtl(text) && Analysis(text).any_odd_level(); }

// ICU keeps a pointer to the UTF-16 units instead of copying them, so `utf16_` must stay unchanged
// while `bidi_` is in use. When either step fails `bidi_` is left null, which the other methods
// test first.
Analysis::Analysis(std::string_view text, std::optional<std::uint8_t> paragraph_level)
    : text_(text), utf16_(base::utf8::to_utf16(text)) {
    UErrorCode status = U_ZERO_ERROR;
    bidi_ = ubidi_openSized(static_cast<int32_t>(utf16_.size()), 0, &status);
    if (U_FAILURE(status)) {
        bidi_ = nullptr;
        return;
    }
    // A level given by the caller is reduced to 0 or 1, left to right or right to left. Without
    // one, each paragraph takes its level from its first strong character, and left to right when
    // it has none.
    const UBiDiLevel level = paragraph_level ? static_cast<UBiDiLevel>(*paragraph_level & 1) : UBIDI_DEFAULT_LTR;
    ubidi_setPara(bidi_, reinterpret_cast<const UChar*>(utf16_.data()), static_cast<int32_t>(utf16_.size()), level,
                  nullptr, &status);
    if (U_FAILURE(status)) {
        ubidi_close(bidi_);
        bidi_ = nullptr;
    }
}

Analysis::~Analysis() {
    if (bidi_ != nullptr) ubidi_close(bidi_);
}

bool Analysis::any_odd_level() const {
    if (bidi_ == nullptr || utf16_.empty()) return false;
    if (ubidi_getDirection(bidi_) == UBIDI_LTR) return false;
    // Mixed levels may all be even (digits of Arabic form raised to level 2).
    UErrorCode status = U_ZERO_ERROR;
    const UBiDiLevel* levels = ubidi_getLevels(bidi_, &status);
    if (U_FAILURE(status) || levels == nullptr) return false;
    return std::any_of(levels, levels + utf16_.size(), [](UBiDiLevel level) { return (level & 1) != 0; });
}

std::optional<std::uint8_t> Analysis::paragraph_level_at(std::size_t byte) const {
    if (bidi_ == nullptr) return std::nullopt;
    const auto at = static_cast<int32_t>(base::utf8::utf16_length(text_, std::min(byte, text_.size())));
    // The text's end belongs to no paragraph, so an offset there, or one clamped to it, gives
    // none.
    if (at >= static_cast<int32_t>(utf16_.size())) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UBiDiLevel level = 0;
    ubidi_getParagraph(bidi_, at, nullptr, nullptr, &level, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return level;
}

// Turns the bytes from `start` to `end` into a job whose text is already in visual order.
// `analysis` must have been made over exactly `job.text`, as offsets are passed between the two
// without a check.
kit::LayoutJob visual_line(const kit::LayoutJob& job, const Analysis& analysis, std::size_t start, std::size_t end) {
    kit::LayoutJob out;
    out.break_on_newline = false;
    out.round_output_to_pixels = true;
    start = std::min(start, job.text.size());
    end = std::clamp(end, start, job.text.size());
    if (start == end) {
        // An empty row still needs a format, to have a font to take its height from. Both ends
        // count as inside, so where sections 0 to 3 and 3 to 6 meet at 3, the earlier one is
        // taken.
        for (const kit::Section& section : job.sections) {
            if (section.begin <= start && start <= section.end) {
                out.append("", 0, section.format);
                break;
            }
        }
        return out;
    }
    const std::string& text = job.text;
    const auto to16 = [&](std::size_t byte) { return static_cast<int32_t>(base::utf8::utf16_length(text, byte)); };
    const auto to8 = [&](int32_t unit) {
        return base::utf8::byte_offset_from_utf16(text, static_cast<std::size_t>(unit));
    };
    bool any = false;
    UBiDi* line = ubidi_open();
    int32_t pos = to16(start);
    const int32_t limit16 = to16(end);
    while (analysis.bidi_ != nullptr && line != nullptr && pos < limit16) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t para_limit = 0;
        ubidi_getParagraph(analysis.bidi_, pos, nullptr, &para_limit, nullptr, &status);
        if (U_FAILURE(status)) break;
        // ICU accepts a line only within one paragraph, and a row can still hold a separator such
        // as U+2029. The row is therefore handled piece by piece, each ending at the paragraph's
        // end or the row's, whichever comes first.
        const int32_t seg_end = std::min(limit16, para_limit);
        ubidi_setLine(analysis.bidi_, pos, seg_end, line, &status);
        if (U_FAILURE(status)) break;
        const int32_t runs = ubidi_countRuns(line, &status);
        if (U_FAILURE(status)) break;
        // Runs come in order from left to right on screen. Their offsets count from the line's
        // start, which is why `pos` is added before going back to bytes.
        for (int32_t r = 0; r < runs; ++r) {
            int32_t logical = 0;
            int32_t length = 0;
            ubidi_getVisualRun(line, r, &logical, &length);
            const UBiDiLevel level = ubidi_getLevelAt(line, logical);
            const bool odd = (level & 1) != 0;
            const std::size_t run_begin = to8(pos + logical);
            const std::size_t run_end = to8(pos + logical + length);
            std::vector<std::pair<std::size_t, const kit::Section*>> pieces;  // (begin, section)
            for (const kit::Section& section : job.sections) {
                const std::size_t b = std::max(section.begin, run_begin);
                const std::size_t e = std::min(section.end, run_end);
                if (b < e) pieces.emplace_back(b, &section);
            }
            // In a right-to-left run the later section stands further left. A run covering
            // sections A and B is therefore put out as B, then A.
            if (odd && pieces.size() >= 2) std::reverse(pieces.begin(), pieces.end());
            for (const auto& [b, section] : pieces) {
                const std::size_t e = std::min(section->end, run_end);
                const std::string_view piece = std::string_view(text).substr(b, e - b);
                const kit::TextFormat format = odd ? rtl_format(section->format) : section->format;
                // A piece with right-to-left letters stays in logical order for the layout to set
                // in the Arabic face. Punctuation or spaces alone give the layout no direction to
                // go by, so they are reversed and mirrored here.
                const std::string drawn =
                    without_bidi_controls(odd && !has_rtl_letter(piece) ? reversed_mirrored(piece) : std::string(piece));
                if (drawn.empty() && piece.size() != drawn.size()) continue;  // marks alone
                out.append(drawn, section->leading_space, format);
                any = true;
            }
        }
        pos = seg_end;
    }
    if (line != nullptr) ubidi_close(line);
    if (!any && !job.sections.empty() && analysis.paragraph_level_at(start) == std::nullopt)
        out.append("", 0, job.sections.front().format);
    return out;
}

kit::GalleyPtr ZaveduCache::lookup(const kit::GalleyPtr& probe_now, std::uint64_t key, const kit::LayoutJob& job) {
    // The probe is the layout of one fixed request. A different pointer for it means the layout
    // has made it anew, so results built on the earlier state are dropped together.
    if (probe_now != probe) {
        entries.clear();
        probe = probe_now;
    }
    // Stops at the largest value instead of wrapping to 0, which would make the newest entries
    // look like the oldest.
    if (clock != std::numeric_limits<std::uint64_t>::max()) ++clock;
    auto found = entries.find(key);
    // Two requests can share a hash, so the full job is compared before a result is handed out.
    if (found == entries.end() || !(found->second.laid_out->job == job)) return nullptr;
    found->second.last_used = clock;
    return found->second.laid_out;
}

void ZaveduCache::insert(std::uint64_t key, kit::GalleyPtr laid_out) {
    // When full, the entry unused for longest goes. A key already present is overwritten in place
    // and adds nothing to the count, so nothing is evicted for it. The new entry is stamped with
    // the clock of the `lookup` that came before.
    if (entries.size() >= kCacheCapacity && !entries.contains(key)) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second.last_used < oldest->second.last_used) oldest = it;
        entries.erase(oldest);
    }
    entries.insert_or_assign(key, CachedZavedu{std::move(laid_out), clock});
}

ZaveduCache& cache_of(ImGuiContext* context) {
    return kit::context_value<ZaveduCache>(context, "velmora.rtl.zavedu-cache");
}

kit::GalleyPtr zavedu(ImGuiContext* context, kit::LayoutJob job) {
    if (!may_have_rtl(job.text)) return kit::layout(context, job);
    // Very long requests skip the cache, which bounds both what it holds and the cost of hashing
    // and comparing on each call.
    if (job.text.size() > kMostCachedBytes || job.sections.size() > kMostCachedSections)
        return zavedu_uncached(context, std::move(job));
    static const kit::LayoutJob probe_job = [] {
        kit::TextFormat format;
        format.font = {14.0F, kit::Family::proportional()};
        format.color = {0, 0, 0, 0};
        return kit::LayoutJob::single("", format, INFINITY);
    }();
    const kit::GalleyPtr probe = kit::layout(context, probe_job);
    // Taken before the job is moved away below; the same key then serves both the lookup and the
    // insert.
    const std::uint64_t key = kit::hash_job(job);
    ZaveduCache& cache = cache_of(context);
    if (kit::GalleyPtr hit = cache.lookup(probe, key, job)) return hit;
    kit::GalleyPtr made = zavedu_uncached(context, std::move(job));
    cache.insert(key, made);
    return made;
}

kit::GalleyPtr zavedu_uncached(ImGuiContext* context, kit::LayoutJob job) {
    if (!needs_rtl(job.text)) return kit::layout(context, drawn_request(std::move(job)));
    kit::LayoutJob request = job;  // the request of the result: what cache hits compare
    // Each break becomes a single space, byte for byte, so section offsets stay valid. It has to
    // happen before the analysis, which would otherwise see several paragraphs.
    if (!job.break_on_newline)
        std::replace_if(job.text.begin(), job.text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    const Analysis analysis(job.text);
    const std::string& text = job.text;

    // Lines end before each line feed; nothing follows a final one.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    const float limit = job.wrap.max_width;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t feed = text.find('\n', line_start);
        const std::size_t line_end = feed == std::string::npos ? text.size() : feed;
        const bool finite = std::isfinite(limit);
        // Measures the row as it will be drawn, reordered and in the right-to-left faces, since
        // its width can differ from that of the text as stored. Without a finite limit nothing is
        // measured.
        const auto row_width = [&](std::size_t a, std::size_t b) {
            return kit::layout(context, visual_line(job, analysis, a, b))->width();
        };
        if (!finite || row_width(line_start, line_end) <= limit) {
            rows.emplace_back(line_start, line_end);
        } else {
            const std::string_view line = std::string_view(text).substr(line_start, line_end - line_start);
            std::size_t row_start = line_start;
            std::optional<std::size_t> break_at;
            std::size_t cluster_start = line_start;
            for (std::size_t end_in_line : cluster_ends(line)) {
                const std::size_t cluster_end = line_start + end_in_line;
                // Only a row that already holds a cluster is closed, so one wider than the limit
                // gets a row to itself instead of leaving empty rows behind.
                if (cluster_start > row_start && row_width(row_start, cluster_end) > limit) {
                    std::size_t cut = cluster_start;
                    // Prefers the last white space of this row. With five clusters of 10 units,
                    // "ab cd", and a limit of 40, "d" overflows; the break after the space gives
                    // "ab " and "cd". A break left from an earlier row is not past `row_start`, so
                    // it is ignored.
                    if (!job.wrap.break_anywhere && break_at && *break_at > row_start) cut = *break_at;
                    rows.emplace_back(row_start, cut);
                    row_start = cut;
                }
                if (all_white_space(std::string_view(text).substr(cluster_start, cluster_end - cluster_start)))
                    break_at = cluster_end;
                cluster_start = cluster_end;
            }
            rows.emplace_back(row_start, line_end);
        }
        if (feed == std::string::npos) break;
        line_start = feed + 1;
    }
    // The loop stops at the text's end, so the empty row after a final line feed is added here:
    // "a" and a feed give rows 0 to 1 and 2 to 2.
    if (text.ends_with('\n')) rows.emplace_back(text.size(), text.size());

    bool elided = false;
    if (rows.size() > job.wrap.max_rows) {
        rows.resize(job.wrap.max_rows);
        elided = true;
    }
    std::vector<kit::GalleyPtr> laid;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto [a, b] = rows[i];
        // Only the last kept row carries the overflow character, and only when rows were dropped.
        if (elided && i + 1 == rows.size()) {
            laid.push_back(elided_row(context, job, analysis, a, b));
        } else {
            laid.push_back(kit::layout(context, visual_line(job, analysis, a, b)));
        }
    }
    kit::Galley stacked = kit::stack_rows(laid, std::move(request), pixels_per_point_of(context));
    stacked.elided = elided;
    stacked.reordered = true;
    const float block = stacked.rect.width();
    bool first = true;
    for (kit::Row& row : stacked.rows) {
        // Moves each row to the block's right edge: in a block 100 wide, a row from 0 to 60 goes
        // to 40 to 100. The mesh bounds are then gathered again from the moved rows.
        const float shift = block - row.rect.max_x;
        row.rect.min_x += shift;
        row.rect.max_x += shift;
        kit::Rect bounds{row.rect.min_x, row.rect.min_y, row.rect.max_x, row.rect.max_y};
        if (first) {
            stacked.mesh_bounds = bounds;
            first = false;
        } else {
            stacked.mesh_bounds = {std::min(stacked.mesh_bounds.min_x, bounds.min_x),
                                   std::min(stacked.mesh_bounds.min_y, bounds.min_y),
                                   std::max(stacked.mesh_bounds.max_x, bounds.max_x),
                                   std::max(stacked.mesh_bounds.max_y, bounds.max_y)};
        }
    }
    return std::make_shared<const kit::Galley>(std::move(stacked));
}

kit::GalleyPtr plain(ImGuiContext* context, std::string_view text, const kit::FontId& font, kit::Color32 color) {
    kit::TextFormat format;
    format.font = font;
    format.color = color;
    return zavedu(context, kit::LayoutJob::single(std::string(text), format, INFINITY));
}

kit::GalleyPtr truncated(ImGuiContext* context, std::string_view text, const kit::FontId& font, kit::Color32 color,
                         float max_width) {
    kit::TextFormat format;
    format.font = font;
    format.color = color;
    // A negative or NaN width becomes 0, as NaN would otherwise count as no limit at all.
    kit::LayoutJob job = kit::LayoutJob::single(std::string(text), format,
                                                std::isnan(max_width) || max_width < 0 ? 0.0F : max_width);
    job.wrap.max_rows = 1;
    job.wrap.overflow_character = kEllipsis;
    job.wrap.break_anywhere = true;
    return zavedu(context, std::move(job));
}

// Gives null when the text needs no reordering, which tells `label` to let ImGui draw it.
kit::GalleyPtr widget(std::string_view text, WrapMode mode) {
    if (!may_have_rtl(text)) return nullptr;
    ImGuiContext* context = ImGui::GetCurrentContext();
    kit::TextFormat format;
    format.font = theme::text_style(context, theme::TextStyle::Body);
    const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const auto byte = [&](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255)); };
    // The colour is multiplied by its alpha: white at half opacity becomes 128 in all four
    // channels.
    format.color = {byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)};
    format.valign = kit::Align::Center;
    kit::LayoutJob job;
    job.append(text, 0, format);
    // The width left in the window, or up to the text wrap position when one is pushed.
    float available = ImGui::GetContentRegionAvail().x;
    if (const float wrap_at = ImGui::GetCurrentWindow()->DC.TextWrapPos; mode == WrapMode::Wrap && wrap_at >= 0)
        available = ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), wrap_at);
    available = std::max(0.0F, available);
    job.wrap.max_width = mode == WrapMode::Extend ? INFINITY : available;
    if (mode == WrapMode::Truncate) {
        job.wrap.max_rows = 1;
        job.wrap.break_anywhere = true;
    }
    job.wrap.overflow_character = kEllipsis;
    // The cached result tells whether the text needed reordering, without a new analysis.
    kit::GalleyPtr laid = zavedu(context, std::move(job));
    return laid->reordered ? laid : nullptr;
}

bool label(std::string_view text, WrapMode mode) {
    kit::GalleyPtr laid = widget(text, mode);
    if (!laid) {
        // Marks that steer the bidirectional algorithm are not drawn.
        const std::string drawn = may_have_rtl(text) ? without_bidi_controls(text) : std::string(text);
        kit::note_text(ImGui::GetCurrentContext(), drawn);  // characters the atlas lacks come with its next build
        // A text that wraps goes on at the region's end unless a wrap position is pushed.
        const bool wrap_here = mode == WrapMode::Wrap && ImGui::GetCurrentWindow()->DC.TextWrapPos < 0;
        if (wrap_here) ImGui::PushTextWrapPos(0.0F);
        ImGui::TextUnformatted(drawn.data(), drawn.data() + drawn.size());
        if (wrap_here) ImGui::PopTextWrapPos();
        return ImGui::IsItemHovered();
    }
    ImGuiContext* context = ImGui::GetCurrentContext();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    kit::paint(context, *ImGui::GetWindowDrawList(), *laid, at.x, at.y);
    // Painting into the draw list does not move the cursor. The dummy item reserves the space and
    // is what the hover test below refers to.
    ImGui::Dummy(ImVec2(laid->width(), laid->height()));
    // Read before the tooltip opens, because the items drawn there would become the last item.
    const bool hovered = ImGui::IsItemHovered();
    if (hovered && laid->elided) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0F);
        // `job` holds the request as it was made, so the tooltip shows the whole text and not the
        // shortened row.
        label(laid->job.text, WrapMode::Wrap);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    return hovered;
}

}  // namespace velmora_ui::rtl
