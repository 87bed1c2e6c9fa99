/*
 * Keeps the edits of a text as a linked chain, newest entry first, and carries byte ranges through
 * them. `note` puts an entry in front of the chain, `since` walks back from one journal's head to
 * another's and returns the edits between them oldest first, and `follow_ranges` moves ranges
 * through such a list. Entries are matched by serial number and not by address, because `note` may
 * replace old entries with copies.
 */
#include "doc/story/text_journal.hpp"

#include <algorithm>
#include <atomic>

namespace velmora_doc::story {

namespace {

// The chain is cut back to its newest kKeptEntries entries once it is longer
// than kMaxDepth.
constexpr std::size_t kMaxDepth = 1024;
constexpr std::size_t kKeptEntries = 256;

// Numbers start at 1 and no two calls get the same one, even from several threads. Relaxed order
// is enough because only uniqueness matters; no other data is published through the counter.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

struct TextJournal::Entry {
    std::uint64_t serial = 0;
    std::uint64_t rev_before = 0;
    std::size_t size_before = 0;
    std::vector<TextEdit> edits;
    std::shared_ptr<const Entry> prev;
    // Counts the entries from this one to the chain's oldest, itself included.
    std::size_t depth = 1;
};

void TextJournal::note(std::uint64_t rev_before, std::size_t size_before, std::span<const TextEdit> edits) {
    if (edits.empty()) return;
    std::shared_ptr<const Entry> prev = head_;
    // The cut comes before the new entry is added: a head of depth 1024 is replaced by copies of
    // depths 1 to 256, and the new entry gets depth 257. Entries are copied and not relinked,
    // since other journals may still hold the old chain.
    if (prev && prev->depth >= kMaxDepth) {
        std::vector<const Entry*> newest;
        for (const Entry* e = prev.get(); e != nullptr && newest.size() < kKeptEntries; e = e->prev.get()) {
            newest.push_back(e);
        }
        // Built from the oldest kept entry up, so that each copy can point at the one before it.
        // The oldest copy ends the chain with a null `prev`.
        std::shared_ptr<const Entry> rebuilt;
        for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
            auto copy = std::make_shared<Entry>(**it);
            copy->prev = rebuilt;
            copy->depth = rebuilt ? rebuilt->depth + 1 : 1;
            rebuilt = std::move(copy);
        }
        prev = std::move(rebuilt);
    }
    auto entry = std::make_shared<Entry>();
    entry->serial = next_serial();
    entry->rev_before = rev_before;
    entry->size_before = size_before;
    entry->edits.assign(edits.begin(), edits.end());
    // The depth is read before the next line moves `prev` away.
    entry->depth = prev ? prev->depth + 1 : 1;
    entry->prev = std::move(prev);
    head_ = std::move(entry);
}

std::optional<std::vector<TextEdit>> TextJournal::since(const TextJournal& older, std::uint64_t older_rev,
                                                        std::size_t older_size, std::size_t size) const {
    std::vector<const Entry*> path;
    const Entry* e = head_.get();
    if (older.head_) {
        // The entry that matches stays out of the path, as its edits are already in the older
        // text.
        while (e != nullptr && e->serial != older.head_->serial) {
            path.push_back(e);
            e = e->prev.get();
        }
        if (e == nullptr) return std::nullopt;
    } else {
        for (; e != nullptr; e = e->prev.get()) path.push_back(e);
        // A journal that was empty matches only the true start of this chain.
        if (!path.empty() && (path.back()->prev || path.back()->rev_before != older_rev)) return std::nullopt;
    }
    std::vector<TextEdit> out;
    std::size_t running = older_size;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // Replays the lengths: a text of 10 bytes with 3 removed at 4 and 5 put in becomes 12. The
        // bounds test subtracts `edit.at` only once it is known to be within `running`, so neither
        // side can wrap.
        if ((*it)->size_before != running) return std::nullopt;
        for (const TextEdit& edit : (*it)->edits) {
            if (edit.at > running || edit.removed > running - edit.at) return std::nullopt;
            running = running - edit.removed + edit.inserted;
            out.push_back(edit);
        }
    }
    // With no entries between the two journals this still compares the sizes; equal ones give an
    // empty list, which differs from no result.
    if (running != size) return std::nullopt;
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> follow_range(std::size_t start, std::size_t end,
                                                                std::span<const TextEdit> edits) {
    if (end < start) std::swap(start, end);
    for (const TextEdit& edit : edits) {
        // An empty range gives nothing. So does one swallowed by an edit: [4, 6) with 6 bytes
        // removed at 2 and 3 put in gets start 5 and end 2, which have crossed.
        if (start >= end) return std::nullopt;
        const std::size_t cut = edit.at + edit.removed;
        const bool exact = edit.removed > 0 && start == edit.at && end == cut;
        // A start inside the removed text moves past the new text; an end inside it moves before it.
        auto moved_start = [&](std::size_t p) {
            if (p < edit.at || (p == edit.at && edit.removed > 0)) return p;
            if (p >= cut) return p - edit.removed + edit.inserted;
            return edit.at + edit.inserted;
        };
        auto moved_end = [&](std::size_t p) {
            if (p <= edit.at) return p;
            if (p >= cut) return p - edit.removed + edit.inserted;
            return edit.at;
        };
        if (exact) {
            end = edit.at + edit.inserted;
        } else {
            start = moved_start(start);
            end = moved_end(end);
        }
    }
    if (start >= end) return std::nullopt;
    return std::pair{start, end};
}

std::vector<std::optional<std::pair<std::size_t, std::size_t>>> follow_ranges(
    std::span<const std::pair<std::size_t, std::size_t>> ranges, std::span<const TextEdit> edits) {
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> out;
    out.reserve(ranges.size());
    bool descending = true;
    for (std::size_t i = 1; i < edits.size() && descending; ++i) {
        // True while each edit ends at or before the start of the previous one. Later edits then
        // leave the offsets of earlier ones valid, so all offsets can be compared with the
        // original ranges and searched by halves.
        descending = edits[i].at <= edits[i - 1].at && edits[i - 1].at - edits[i].at >= edits[i].removed;
    }
    if (!descending || edits.size() < 8) {
        for (const auto& [start, end] : ranges) out.push_back(follow_range(start, end, edits));
        return out;
    }
    // shift[i]: how far the edits from i to the last move the text after them.
    std::vector<std::ptrdiff_t> shift(edits.size() + 1, 0);
    for (std::size_t i = edits.size(); i-- > 0;) {
        // Replacing 3 bytes with 5 and then removing 1 gives shifts of 1, -1 and 0, hence the
        // signed type.
        shift[i] = shift[i + 1] + static_cast<std::ptrdiff_t>(edits[i].inserted) -
                   static_cast<std::ptrdiff_t>(edits[i].removed);
    }
    for (auto [start, end] : ranges) {
        if (end < start) std::swap(start, end);
        // The edits wholly after the range come first and leave it as it is.
        std::size_t i = static_cast<std::size_t>(
            std::partition_point(edits.begin(), edits.end(), [&](const TextEdit& e) { return e.at > end; }) -
            edits.begin());
        // The ones it meets, one by one; from the first wholly before it on, each
        // only shifts it, and so do all after that one.
        while (i < edits.size() && !(edits[i].at + edits[i].removed < start && edits[i].at + edits[i].removed < end)) {
            if (start >= end) break;
            auto one = follow_range(start, end, std::span<const TextEdit>(&edits[i], 1));
            if (!one) {
                // An emptied range makes the test below record nothing for it, so the output keeps
                // one element per input range.
                start = end = 0;
                break;
            }
            std::tie(start, end) = *one;
            ++i;
        }
        if (start >= end) {
            out.emplace_back(std::nullopt);
            continue;
        }
        if (i < edits.size()) {
            start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + shift[i]);
            end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) + shift[i]);
        }
        out.emplace_back(std::pair{start, end});
    }
    return out;
}

}  // namespace velmora_doc::story
