// Where a memo's records are made. A run with a memo makes beside them
// what it needs only while it runs (a paragraph shaped for setting, the
// flow's working lists) and the composition the next edit replaces; the
// records stay from one edit to the next, and go one by one as the
// paragraphs they are of change. Made in a heap of their own
// (`base::SlabHeap`), they leave the pages of what the run made beside them
// to go back to the system as a whole once that goes.
#pragma once

#include "base/slab_heap.hpp"
#include "compose/flow/compose_options.hpp"

namespace velmora_compose::run_detail {

// The heap the calling thread makes memo records in: set while a run with a
// memo goes on, on its thread and on the workers working for it; null
// elsewhere (the records of a run without a memo go with the run).
[[nodiscard]] base::SlabHeap* memo_records_heap() noexcept;
// The heap all memos' records are made in.
[[nodiscard]] base::SlabHeap& memo_heap() noexcept;
// The heap of what memos keep only for the next edit, let go of once edits
// pause (`FlowMemo::compact`): the breakings guessed ahead and the placements
// put aside. Apart from the records that stay, they leave no gaps among them.
[[nodiscard]] base::SlabHeap& next_edit_heap() noexcept;
// The heap of what memos keep of the paragraphs that cross an edge (the end
// of a frame or a column): the lines they were set in and their glyphs.
// Such a paragraph is set again each time text before it gains or loses a
// line, as typing does line after line, while the paragraphs between the
// edges keep their records: among those, the records that go with each new
// line would leave gaps that hold their pages.
[[nodiscard]] base::SlabHeap& edge_heap() noexcept;

// While one lives, the calling thread makes memo records in `heap`.
class MemoRecordsIn {
public:
    explicit MemoRecordsIn(base::SlabHeap* heap) noexcept;
    ~MemoRecordsIn();
    MemoRecordsIn(const MemoRecordsIn&) = delete;
    MemoRecordsIn& operator=(const MemoRecordsIn&) = delete;

private:
    base::SlabHeap* before_;
};

// While one lives, what the calling thread makes is for the memo to keep:
// it is made in the memo records' heap.
class ForMemo : public base::HeapScope {
public:
    ForMemo() noexcept : HeapScope(memo_records_heap()) {}
};

// While one lives, what the calling thread makes is for the memo to keep
// for the next edit only: it is made in `next_edit_heap` (in a run with a memo).
class ForNextEdit : public base::HeapScope {
public:
    ForNextEdit() noexcept : HeapScope(memo_records_heap() ? &next_edit_heap() : nullptr) {}
};

// Whether a paragraph's lines reach over the end of a frame or a column.
[[nodiscard]] inline bool crosses_an_edge(const ParaInfo& info) {
    return info.first_frame != info.last_frame || info.first_column != info.last_column;
}

// While one lives, what the calling thread makes is for the memo to keep
// of a paragraph across an edge: it is made in `edge_heap` (in a run with a memo).
class ForEdge : public base::HeapScope {
public:
    ForEdge() noexcept : HeapScope(memo_records_heap() ? &edge_heap() : nullptr) {}
};

// While one lives, what the calling thread makes goes with the run (or
// with the composition), not with the memo.
class ForRun : public base::HeapScope {
public:
    ForRun() noexcept : HeapScope(nullptr) {}
};

}  // namespace velmora_compose::run_detail
