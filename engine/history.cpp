#include "engine/history.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/session.hpp"

namespace velmora_engine {

const HistoryEntry& EntryList::at(std::size_t index) const {
    if (index >= size_) throw std::out_of_range("history entry out of range");
    std::size_t pos = front_ + index;
    return (*chunks_[pos / kChunk])[pos % kChunk];
}

namespace {

// A chunk with room for all its entries: one grown entry by entry would hold up to twice them.
std::shared_ptr<std::vector<HistoryEntry>> chunk_with_room() {
    auto chunk = std::make_shared<std::vector<HistoryEntry>>();
    chunk->reserve(EntryList::kChunk);
    return chunk;
}

}  // namespace

EntryList::Chunk& EntryList::own(std::size_t chunk) {
    auto& slot = chunks_[chunk];
    if (slot.use_count() != 1) {
        auto copy = chunk_with_room();
        copy->assign(slot->begin(), slot->end());
        slot = std::move(copy);
    }
    return const_cast<Chunk&>(*slot);
}

void EntryList::push_back(HistoryEntry entry) {
    std::size_t pos = front_ + size_;
    if (pos / kChunk == chunks_.size()) chunks_.push_back(chunk_with_room());
    Chunk& chunk = own(pos / kChunk);
    chunk.push_back(std::move(entry));
    ++size_;
}

HistoryEntry EntryList::pop_back() {
    if (size_ == 0) throw std::out_of_range("pop from an empty history list");
    std::size_t pos = front_ + size_ - 1;
    Chunk& chunk = own(pos / kChunk);
    HistoryEntry entry = std::move(chunk.back());
    chunk.pop_back();
    --size_;
    if (chunk.empty()) chunks_.pop_back();
    if (size_ == 0) clear();
    return entry;
}

void EntryList::pop_front() {
    if (size_ == 0) throw std::out_of_range("pop from an empty history list");
    // The vacated slot keeps its entry until the chunk goes: the chunk may be
    // shared, and a slot is released with its chunk, at most kChunk entries late.
    ++front_;
    --size_;
    if (front_ == kChunk || size_ == 0) {
        chunks_.erase(chunks_.begin());
        front_ = 0;
        if (size_ == 0) clear();
    }
}

void EntryList::clear() {
    chunks_.clear();
    front_ = 0;
    size_ = 0;
}

void push_undo(DocState& state, HistoryEntry entry) {
    History& history = state.history.make_mut();
    history.undo.push_back(std::move(entry));
    history.redo.clear();
    std::size_t limit = std::max<std::size_t>(history.limit, 1);
    if (history.undo.size() > limit) history.undo.pop_front();
}

}  // namespace velmora_engine
