// Undo history: whole earlier snapshots, never differences.
//
// A history is copied with every document state (the dispatcher keeps a copy of
// all open documents as its restore point on every call), so its lists are
// persistent: they are held in chunks shared between copies, and a copy costs
// a few handles however many entries it holds. Changing a list clones at most
// one chunk.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/shared.hpp"
#include "engine/document.hpp"

namespace velmora_engine {

struct HistoryEntry {
    Selection selection;
    std::string label;
    base::Shared<Document> doc;
};

// A list of entries, oldest first, kept in shared chunks of up to kChunk entries.
class EntryList {
public:
    static constexpr std::size_t kChunk = 32;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const HistoryEntry& at(std::size_t index) const;  // throws std::out_of_range
    [[nodiscard]] const HistoryEntry& back() const { return at(size_ - 1); }

    void push_back(HistoryEntry entry);
    HistoryEntry pop_back();   // the list must not be empty
    void pop_front();          // the list must not be empty
    void clear();

private:
    using Chunk = std::vector<HistoryEntry>;
    std::vector<std::shared_ptr<const Chunk>> chunks_;
    std::size_t front_ = 0;  // entries of the first chunk that are gone
    std::size_t size_ = 0;

    Chunk& own(std::size_t chunk);
};

struct History {
    static constexpr std::size_t kDefaultLimit = 1000;
    EntryList undo;
    EntryList redo;
    std::size_t limit = kDefaultLimit;  // 0 behaves as 1
};

struct DocState;

// Appends an entry to the undo list, empties the redo list and drops the oldest
// entry when the list grew past the limit.
void push_undo(DocState& state, HistoryEntry entry);

}  // namespace velmora_engine
