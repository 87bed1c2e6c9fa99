// What a composition run is given besides the document, and what it leaves
// besides its composed story: the per-call options, where each paragraph
// went for the keep rules, the per-story memo of earlier runs and what a run
// reused from it. The run's own headers read these; compose.hpp adds the
// entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "doc/item/ids.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_doc::story {
struct Story;
}
namespace velmora_fonts::fontdb {
class FontDb;
}

namespace velmora_compose {

namespace vars {
struct RunningIndex;
}
namespace xref {
struct XrefIndex;
}

// The texts of the document's variables on a page (absent: none), with the
// running-header index when there is one.
using VariableTexts = std::vector<std::string> (*)(const velmora_doc::Document& doc, std::optional<std::uint64_t> page,
                                                   const vars::RunningIndex* running);
// The display texts of the cross-reference markers in [start, end) of a
// story, by story offset, with the cross-reference index when there is one.
using XrefTexts = std::map<std::size_t, std::string> (*)(const velmora_doc::Document& doc,
                                                         const velmora_doc::story::Story& story, std::size_t start,
                                                         std::size_t end, const xref::XrefIndex* index);

// Asks a run for the frames the window shows as soon as they are set, before
// it goes on with the rest of the thread.
struct ViewFirst {
    std::vector<velmora_doc::ids::ItemId> frames;  // the frames in view (and the caret's)
    // Called at most once, on the composing thread, with the story as set
    // through the last of those frames in thread order: every later frame
    // holds no lines yet and nothing is overset. Not called when the story
    // ends first, or when what the run does once every paragraph is placed
    // (notes, anchored objects, vertical justification, decorations, balanced
    // columns) may still change those frames.
    std::function<void(ComposedStory)> hand;
    // Asked before each later paragraph once those frames are handed: true
    // when a newer edit has made the rest of this run's snapshot moot. The
    // run then ends there, keeping in its memo what it holds of the
    // paragraphs it did not come to, and sets `stopped`: its result holds
    // only the lines set so far and is no composition of the story. Asked
    // only of a run that started from an earlier composition's memo, of a
    // story without tables, notes, anchored objects, named lists, spanning
    // or split columns and page or variable markers. Absent: the run goes on
    // to the end.
    std::function<bool()> stop;
    mutable bool stopped = false;
};

// Per-call options of a composition.
struct ComposeOptions {
    std::optional<std::size_t> page;  // the page whose text variables apply; absent: each frame's own
    std::optional<std::string> page_name;       // shown for the current-page-number marker
    std::optional<std::string> section_marker;  // shown for the section-marker character
    std::optional<std::string> label;           // set in front of the story's first paragraph
    std::shared_ptr<const vars::RunningIndex> running;
    std::shared_ptr<const xref::XrefIndex> xrefs;
    // The lookups that fill in variable and cross-reference markers (the
    // composition cache supplies them with its indexes); absent: the markers
    // show no text.
    VariableTexts variable_texts = nullptr;
    XrefTexts xref_texts = nullptr;
    // Absent: the run gives only its whole result.
    const ViewFirst* view_first = nullptr;

    friend bool operator==(const ComposeOptions&, const ComposeOptions&) = default;
};

// Where a paragraph went, for the keep rules.
struct ParaInfo {
    std::size_t first_frame = 0;
    std::size_t first_column = 0;
    std::size_t last_frame = 0;
    std::size_t last_column = 0;
    std::size_t lines = 0;
    std::size_t last_piece_lines = 0;
    std::uint32_t keep_first = 0;
    std::uint32_t keep_last = 0;
    std::uint32_t keep_with_next = 0;
    bool at_column_top = false;
    bool keep_lines_together = false;
    bool keep_all_lines = false;

    friend bool operator==(const ParaInfo&, const ParaInfo&) = default;
};

// What a run reused from its memo, for tests and benchmarks.
struct MemoStats {
    std::size_t paragraphs = 0;
    std::size_t prepared = 0;  // paragraphs prepared (shaped) in the run
    std::size_t prepared_ahead = 0;  // of those, prepared on the worker threads ahead of the flow
    std::size_t unpacked_ahead = 0;  // of those, handed over unpacked
    std::size_t handed_ahead = 0;  // paragraphs a run with a memo handed to the workers to prepare
    std::size_t set = 0;       // paragraphs broken and set in the run
    std::size_t moved = 0;     // paragraphs whose lines were taken over higher or lower in their column
    std::size_t moved_across = 0;  // paragraphs crossing an edge that moved, their lines moved across it
    std::size_t breaks_reused = 0;  // line breakings of set paragraphs found in the memo
    std::size_t breaks_guessed = 0;  // of those, breakings guessed ahead by the last run
    std::size_t lines_guessed = 0;  // lines set ahead with guessed breakings that setting took
    std::size_t lines_set_ahead = 0;  // lines set by the workers that prepared their paragraphs, taken as set
    std::size_t rests_ahead = 0;  // breakings of the rest of a paragraph past an edge made by the workers, taken
    std::size_t lines_taken = 0;  // lines of set paragraphs taken as their last placement set them
    std::size_t settled = 0;  // paragraphs taken whole as the last run placed them, once the flow settled back into it
    double prepare_ms = 0.0;   // time the flow spent preparing (or waiting for the workers to)
    double set_ms = 0.0;       // time spent breaking and setting
    std::size_t keep_rewinds = 0;  // rewinds the keep rules caused
    std::size_t balance_passes = 0;  // rewinds for balancing the columns above spanning paragraphs
};

// The per-story memory of earlier runs. One memo serves one story on one
// thread at a time; it holds its own references to what it compares.
class FlowMemo {
public:
    FlowMemo();
    ~FlowMemo();
    FlowMemo(const FlowMemo&) = delete;
    FlowMemo& operator=(const FlowMemo&) = delete;

    [[nodiscard]] const MemoStats& last_run() const;
    // Lets go of what the memo holds only to make the next edits quicker:
    // each paragraph's placement put aside, the breakings guessed ahead,
    // the breakings and set lines the last run did not use (a paragraph's
    // breaking from its start stays), and the set lines a placement holds
    // as they stand (a later run finds them there). A later run makes again
    // what it needs of them, to the same lines. What was let go is handed
    // back, for the caller to free where it likes; null when nothing was.
    [[nodiscard]] std::shared_ptr<void> compact();
    // How many memos the process holds now (for tests that look for one outliving its story).
    [[nodiscard]] static std::size_t live();

    struct State;
    [[nodiscard]] State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

}  // namespace velmora_compose
