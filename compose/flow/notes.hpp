// Footnotes in composition: one `Notes` value per composition numbers the
// story's footnote references (restarting by page, spread or section), finds
// the references a line carries, composes each note once per number text and
// width, tells the run how much room the notes need at the foot of a column,
// notices when notes spanning the columns would cover text set in earlier
// columns, and finally places the notes with their separator rule at the foot
// of their columns or frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compose/flow/compose_options.hpp"
#include "base/shared.hpp"
#include "compose/glyph.hpp"
#include "doc/story/notes.hpp"

namespace velmora_doc::attrs {
struct ParaProps;
}

namespace velmora_compose::flow {
struct Ctx;
}

namespace velmora_compose::notes {

// Measures of a composed note, downwards from the top of its own frame.
struct NoteMetrics {
    double first_baseline = 0.0;
    double last_baseline = 0.0;
    double first_leading = 0.0;
    double last_descent = 0.0;

    friend bool operator==(const NoteMetrics&, const NoteMetrics&) = default;
};

// A note placed in this composition.
struct Placed {
    SharedComposed note;
    std::size_t index = 0;
    std::size_t frame = 0;
    std::size_t column = 0;
    NoteMetrics metrics;
};

// Composed notes kept between compositions of a story, by footnote record,
// lead-in text, width and the page values the note frame carries.
struct NoteCacheEntry {
    base::Shared<velmora_doc::notes::Footnote> footnote;
    std::string lead_in;
    std::uint64_t width = 0;
    std::optional<std::size_t> page;
    std::optional<std::string> page_name;
    std::optional<std::string> section_marker;
    bool left_page = false;
    SharedComposed note;
    NoteMetrics metrics;
    std::uint64_t used = 0;
};
using NoteCache = std::multimap<const velmora_doc::notes::Footnote*, NoteCacheEntry>;

class Notes {
public:
    // The numbering state and the story's notes; no references when the story has no footnote.
    static Notes make(const velmora_doc::Document& doc, const velmora_doc::story::Story& story);

    // Numbers the references in [start, end) of one paragraph; their texts go
    // into `numbers` by offset from `start`, with the reference settings.
    // Under a restart rule each reference counts on the page its paragraph
    // starts on, or on the page its line went to when set before.
    void number_refs(const velmora_doc::Document& doc, std::size_t start, std::size_t end,
                     std::optional<std::size_t> page, std::vector<std::pair<std::size_t, std::string>>& numbers,
                     std::optional<velmora_doc::attrs::Position>& position, std::optional<std::string>& style);

    // The notes referenced by glyphs whose offsets are moved by `shift`, in order, each once.
    [[nodiscard]] std::vector<std::size_t> refs_in(std::span<const shape::Glyph> glyphs, std::int64_t shift = 0) const;

    // The composed note at a width (cached per lead-in text and width).
    std::pair<SharedComposed, NoteMetrics> compose(const velmora_doc::Document& doc, std::size_t index,
                                                   const FrameSpec& frame, const ComposeOptions& options, double width,
                                                   velmora_fonts::fontdb::FontDb& db);

    // The room the notes of a column need at its foot with `fresh` added.
    double reserve(const velmora_doc::Document& doc, std::size_t frame, std::size_t column,
                   std::span<const std::size_t> fresh, double width, const FrameSpec& spec,
                   const ComposeOptions& options, velmora_fonts::fontdb::FontDb& db);

    // With spanning notes: whether notes of `height` would cover lines of
    // earlier columns of the frame (then recorded as the frame's span height).
    bool earlier_columns_collide(std::span<const Line> lines, std::size_t frame, std::size_t column,
                                 std::span<const velmora_geom::Rect> columns, double height, std::size_t column_count);

    // Registers notes referenced by a placed line (each note once).
    void place(const velmora_doc::Document& doc, std::span<const std::size_t> refs, std::size_t frame,
               std::size_t column, double width, const FrameSpec& spec, const ComposeOptions& options,
               velmora_fonts::fontdb::FontDb& db);

    // Places every placed note into the composed story.
    void finish(const velmora_doc::Document& doc, const velmora_doc::story::Story& story, std::size_t frame_count,
                std::span<const std::vector<velmora_geom::Rect>> columns, ComposedStory& composed) const;

    // Whether a reference whose line went onto `page` was numbered for a page
    // that restarts the numbering elsewhere: then it is numbered for `page`
    // once its paragraph is set again (a few times at most, should its line
    // keep moving between pages).
    [[nodiscard]] bool renumber_on(const velmora_doc::Document& doc, std::size_t index, std::optional<std::size_t> page);

    // The counters at the start of each paragraph, for rewinds.
    void mark(std::size_t para);
    void restore(std::size_t para);

    // A cache of composed notes that outlives this composition, and the run's generation.
    void keep_in(NoteCache* cache, std::uint64_t generation) {
        kept_ = cache;
        generation_ = generation;
    }

    [[nodiscard]] bool active() const { return !marks_.empty(); }
    [[nodiscard]] const std::map<std::size_t, double>& span_heights() const { return span_heights_; }
    [[nodiscard]] bool span_columns() const { return span_columns_; }
    [[nodiscard]] const std::vector<Placed>& placed() const { return placed_; }
    [[nodiscard]] std::uint32_t number_of(std::size_t index) const { return index < numbers_.size() ? numbers_[index] : 0; }

private:
    struct Saved {
        std::optional<std::uint64_t> restart_key;
        std::uint32_t next_number = 0;
        std::size_t placed = 0;
    };

    [[nodiscard]] double height_of(std::span<const NoteMetrics> metrics) const;

    std::optional<std::uint64_t> restart_key_;
    std::vector<std::size_t> marks_;
    std::vector<std::uint32_t> numbers_;
    std::vector<std::optional<std::size_t>> numbered_on_;  // the page each reference was numbered for
    // The page a reference's line went to, once it differed from the one it
    // was numbered for, and how often that happened.
    std::map<std::size_t, std::pair<std::size_t, int>> line_pages_;
    std::vector<Placed> placed_;
    const velmora_doc::story::SharedList<velmora_doc::notes::Footnote>* footnotes_ = nullptr;
    std::map<std::tuple<std::size_t, std::string, std::uint64_t>, std::pair<SharedComposed, NoteMetrics>> cache_;
    std::map<std::size_t, double> span_heights_;
    std::uint32_t next_number_ = 1;
    bool span_columns_ = false;
    velmora_doc::notes::FootnoteOptions options_;
    std::vector<std::optional<Saved>> saved_;
    NoteCache* kept_ = nullptr;
    std::uint64_t generation_ = 0;
};

// The first placed note of a footnote, with its frame index, for the caret of
// a position in it (the caller moves the note's caret by the note's origin).
[[nodiscard]] std::optional<std::pair<std::size_t, const PlacedNote*>> find_note(const ComposedStory& story,
                                                                               std::uint64_t id);

// A hit inside the notes of a frame: the caller's hit test on composed text
// (composed story, frame index, x, y → byte offset) applied to the note under the point.
using HitFunction = std::function<std::optional<std::size_t>(const ComposedStory&, std::size_t, double, double)>;
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::size_t>> hit_note_with(const ComposedStory& story,
                                                                                 std::size_t frame,
                                                                                 const HitFunction& hit, double x,
                                                                                 double y);

}  // namespace velmora_compose::notes

namespace velmora_compose::flow {

// The run's seams: the numbering of a paragraph's references, the room a
// line's notes need, and the notes of a placed line (which may ask for a rewind).
void number_notes(Ctx& ctx, std::size_t p, std::vector<std::pair<std::size_t, std::string>>& numbers,
                  std::optional<velmora_doc::attrs::Position>& position, std::optional<std::string>& style);
[[nodiscard]] double note_room(Ctx& ctx, std::span<const shape::Glyph> items, std::int64_t shift,
                               const velmora_doc::attrs::ParaProps& props);
void notes_of_line(Ctx& ctx, std::span<const shape::Glyph> items, std::int64_t shift,
                   const velmora_doc::attrs::ParaProps& props);

}  // namespace velmora_compose::flow
