// A vector of small values (record handles) held in shared chunks.
//
// Story snapshots are copied on every edit and kept by undo, so the long lists
// of a story (paragraph formats, character runs, notes, marks) must not be
// copied whole. A ChunkedVec keeps its elements in chunks of at most kMaxChunk
// values behind shared handles: copying the vector copies one handle per chunk,
// and an edit clones only the chunk it changes (and, for handles of shared
// records, only the record it changes). A snapshot taken before an edit never
// sees it.
//
// Each chunk may also carry a measure: the sum of a per-element number given
// by the Measure policy (`static std::uint64_t of(const E&)`), kept with the
// running sums of the chunks before it. Character runs measure their byte
// length, so the run at a text offset is found without walking every run;
// paragraph formats count the ones that name a table. Elements that have a
// measure are only changed through `update`, which keeps the sums right.
//
// The vector also keeps a tag for its owner: a number set by `set_tag` after
// the owner has established some invariant of its own (runs: normalised; a
// story's paragraph formats: table anchoring settled, with the same number on
// the text and the table map), and reset to 0 by every change. Copies keep
// it; equality ignores it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/cow_vec.hpp"
#include "base/shared.hpp"

namespace velmora_doc::story {

// Elements without a measure.
struct NoMeasure {
    template <class E>
    static constexpr std::uint64_t of(const E&) {
        return 0;
    }
};

// `items` cut, in order, into `pieces` runs of nearly equal length, each
// handed to `take` (a chunk or an index node made of it).
template <class T, class Take>
void cut_evenly(std::vector<T>&& items, std::size_t pieces, Take&& take) {
    std::size_t at = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
        const std::size_t stop = items.size() * (p + 1) / pieces;
        take(std::vector<T>(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(at)),
                            std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(stop))));
        at = stop;
    }
}

// A number no change has had before: the stamp of the entries a change makes.
inline std::uint64_t fresh_chunk_stamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class E, class Measure = NoMeasure>
class ChunkedVec {
    struct Chunk {
        std::vector<E> items;
        std::uint64_t measure = 0;
    };
    struct Entry {
        base::Shared<Chunk> chunk;
        std::size_t end = 0;            // elements up to the end of this chunk
        std::uint64_t measure_end = 0;  // measure up to the end of this chunk
    };

public:
    static constexpr std::size_t kMaxChunk = 64;
    static constexpr bool kMeasured = !std::is_same_v<Measure, NoMeasure>;

    ChunkedVec() = default;
    ChunkedVec(std::initializer_list<E> items) { assign(std::span<const E>(items.begin(), items.size())); }
    explicit ChunkedVec(std::span<const E> items) { assign(items); }
    explicit ChunkedVec(const std::vector<E>& items) { assign(std::span<const E>(items)); }
    // Takes the values over without copying them.
    explicit ChunkedVec(std::vector<E>&& items) {
        splice_with(0, 0, items.size(), [&items](std::size_t k) -> E&& { return std::move(items[k]); });
    }

    [[nodiscard]] std::size_t size() const { return entries_.empty() ? 0 : entries_.back().end; }
    [[nodiscard]] bool empty() const { return entries_.empty(); }

    [[nodiscard]] const E& operator[](std::size_t i) const {
        const std::size_t c = chunk_of(i);
        return entries_[c].chunk->items[i - start_of(c)];
    }
    [[nodiscard]] const E& front() const { return (*this)[0]; }
    [[nodiscard]] const E& back() const { return (*this)[size() - 1]; }

    // The sum of the measures of all elements, and of the elements before i.
    [[nodiscard]] std::uint64_t total_measure() const { return entries_.empty() ? 0 : entries_.back().measure_end; }
    [[nodiscard]] std::uint64_t measure_before(std::size_t i) const {
        if (i >= size()) return total_measure();
        const std::size_t c = chunk_of(i);
        std::uint64_t sum = c == 0 ? 0 : entries_[c - 1].measure_end;
        const auto& items = entries_[c].chunk->items;
        for (std::size_t k = 0, n = i - start_of(c); k < n; ++k) sum += Measure::of(items[k]);
        return sum;
    }

    // The first element whose running measure (the sum up to and including
    // it) is at least `m`, with the sum before it; size() and the total when
    // there is none.
    [[nodiscard]] std::pair<std::size_t, std::uint64_t> first_reaching(std::uint64_t m) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), m,
                                   [](const Entry& e, std::uint64_t v) { return e.measure_end < v; });
        if (it == entries_.end()) return {size(), total_measure()};
        const std::size_t c = static_cast<std::size_t>(it - entries_.begin());
        std::uint64_t sum = c == 0 ? 0 : entries_[c - 1].measure_end;
        std::size_t index = start_of(c);
        for (const E& item : it->chunk->items) {
            const std::uint64_t next = sum + Measure::of(item);
            if (next >= m) return {index, sum};
            sum = next;
            ++index;
        }
        return {size(), total_measure()};  // unreachable while the sums are right
    }

    // Calls fn(index) for each element whose own measure is not 0, in order,
    // skipping the chunks that measure 0; stops when fn returns false.
    template <class Fn>
    void for_each_measured(Fn&& fn) const {
        std::size_t index = 0;
        for (const Entry& e : entries_) {
            const auto& items = e.chunk->items;
            if (e.chunk->measure != 0) {
                for (std::size_t k = 0; k < items.size(); ++k) {
                    if (Measure::of(items[k]) != 0 && !fn(index + k)) return;
                }
            }
            index += items.size();
        }
    }

    // Mutable access to one element (chunk cloned first when shared). Only for
    // elements without a measure; measured ones change through `update`.
    E& mut(std::size_t i)
        requires(!kMeasured)
    {
        changed();
        const std::size_t c = chunk_of(i);
        return entries_.edit()[c].chunk.make_mut().items[i - start_of(c)];
    }

    // Calls fn(E&) for every element in order, each chunk cloned first when
    // shared. Only for elements without a measure.
    template <class Fn>
    void for_each_mut(Fn&& fn)
        requires(!kMeasured)
    {
        changed();
        for (Entry& e : entries_.edit()) {
            for (E& item : e.chunk.make_mut().items) fn(item);
        }
    }

    // Calls fn(E&) for each element for which pred(const E&) holds, cloning
    // only the chunks that hold such an element.
    template <class Pred, class Fn>
    void mut_where(Pred&& pred, Fn&& fn)
        requires(!kMeasured)
    {
        for (std::size_t c = 0; c < entries_.size(); ++c) {
            const auto& items = entries_[c].chunk->items;
            if (std::none_of(items.begin(), items.end(), [&](const E& item) { return pred(item); })) continue;
            changed();
            for (E& item : entries_.edit()[c].chunk.make_mut().items) {
                if (pred(std::as_const(item))) fn(item);
            }
        }
    }

    // Takes out every element for which pred(const E&) holds; returns how many.
    template <class Pred>
    std::size_t remove_if(Pred&& pred) {
        std::vector<E> kept;
        kept.reserve(size());
        for (const E& e : *this) {
            if (!pred(e)) kept.push_back(e);
        }
        const std::size_t removed = size() - kept.size();
        if (removed != 0) *this = ChunkedVec(std::move(kept));
        return removed;
    }

    // Changes one element with fn(E&) and brings the measures up to date.
    template <class Fn>
    void update(std::size_t i, Fn&& fn) {
        changed();
        const std::size_t c = chunk_of(i);
        std::vector<Entry>& entries = entries_.edit();
        Chunk& chunk = entries[c].chunk.make_mut();
        E& item = chunk.items[i - start_of(c)];
        if constexpr (kMeasured) {
            const std::uint64_t before = Measure::of(item);
            fn(item);
            const std::uint64_t after = Measure::of(item);
            if (after != before) {
                chunk.measure = chunk.measure - before + after;
                for (std::size_t k = c; k < entries.size(); ++k) {
                    entries[k].measure_end = entries[k].measure_end - before + after;
                }
            }
        } else {
            fn(item);
        }
    }

    void set(std::size_t i, E value) {
        update(i, [&](E& item) { item = std::move(value); });
    }

    void insert(std::size_t i, E value) { splice(i, 0, std::span<const E>(&value, 1)); }
    void insert(std::size_t i, std::size_t count, const E& value) {
        splice_with(i, 0, count, [&](std::size_t) -> const E& { return value; });
    }
    void insert(std::size_t i, std::span<const E> values) { splice(i, 0, values); }
    // Inserts other[first, last), sharing its values.
    void insert(std::size_t i, const ChunkedVec& other, std::size_t first, std::size_t last) {
        if (first >= last) return;
        if (&other == this) {
            const ChunkedVec copy = other;
            insert(i, copy, first, last);
            return;
        }
        Cursor cursor(other, first);
        splice_with(i, 0, last - first, [&](std::size_t) -> const E& { return cursor.next(); });
    }
    void push_back(E value) { insert(size(), std::move(value)); }
    void erase(std::size_t i) { erase(i, i + 1); }
    void erase(std::size_t first, std::size_t last) {
        last = std::min(last, size());
        if (first >= last) return;
        splice(first, last - first, {});
    }
    void clear() {
        entries_.clear();
        changed();
    }
    // Keeps the first n elements.
    void truncate(std::size_t n) { erase(n, size()); }

    // The elements [first, last) as a new vector sharing them.
    [[nodiscard]] ChunkedVec slice(std::size_t first, std::size_t last) const {
        ChunkedVec out;
        out.insert(0, *this, first, std::min(last, size()));
        return out;
    }

    // Replaces [first, first + erase_count) with the given values.
    void splice(std::size_t first, std::size_t erase_count, std::span<const E> values) {
        splice_with(first, erase_count, values.size(), [&](std::size_t k) -> const E& { return values[k]; });
    }

    [[nodiscard]] std::vector<E> to_vector() const {
        std::vector<E> out;
        out.reserve(size());
        for (const E& e : *this) out.push_back(e);
        return out;
    }

    [[nodiscard]] std::uint64_t tag() const { return tag_; }
    void set_tag(std::uint64_t tag) { tag_ = tag; }
    // The tag as a plain flag.
    [[nodiscard]] bool tidy() const { return tag_ != 0; }
    void mark_tidy() { tag_ = 1; }

    // What names the entries as they are without a copy of them: two vectors
    // with one stamp (other than 0, not known) hold the very same chunks, and
    // no later change of either gives it again.
    [[nodiscard]] std::uint64_t stamp() const { return stamp_.value; }
    // Whether two vectors hold the very same chunks (a copy not changed since).
    [[nodiscard]] bool shares_all(const ChunkedVec& other) const {
        if (stamp_.value != 0 && stamp_.value == other.stamp_.value) return true;
        if (entries_.size() != other.entries_.size()) return false;
        for (std::size_t c = 0; c < entries_.size(); ++c) {
            if (!entries_[c].chunk.ptr_eq(other.entries_[c].chunk)) return false;
        }
        return true;
    }
    // How many chunks of this vector are the very chunks of `other`.
    [[nodiscard]] std::size_t shared_chunks(const ChunkedVec& other) const {
        std::size_t n = 0;
        for (const Entry& e : entries_) {
            for (const Entry& o : other.entries_) {
                if (e.chunk.ptr_eq(o.chunk)) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
    [[nodiscard]] std::size_t chunk_count() const { return entries_.size(); }
    // Calls fn(chunk, first, items) for each chunk in order: an address that
    // stands for the chunk as long as some vector holds it, the index of its
    // first element and its elements.
    // Calls fn(chunk, first) for each chunk in order, with the address
    // for_each_chunk gives it, reading the list of chunks alone.
    template <class Fn>
    void for_each_chunk_start(Fn&& fn) const {
        std::size_t first = 0;
        for (const Entry& e : entries_) {
            fn(static_cast<const void*>(e.chunk.operator->()), first);
            first = e.end;
        }
    }
    template <class Fn>
    void for_each_chunk(Fn&& fn) const {
        std::size_t first = 0;
        for (const Entry& e : entries_) {
            const Chunk& chunk = *e.chunk;
            fn(static_cast<const void*>(&chunk), first, std::span<const E>(chunk.items));
            first += chunk.items.size();
        }
    }

    // The elements as the runs each chunk holds, in order.
    [[nodiscard]] std::vector<std::span<const E>> spans() const {
        std::vector<std::span<const E>> out;
        out.reserve(entries_.size());
        for (const Entry& e : entries_) out.emplace_back(e.chunk->items);
        return out;
    }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = E;
        using difference_type = std::ptrdiff_t;
        using pointer = const E*;
        using reference = const E&;

        const_iterator() = default;
        reference operator*() const { return (*entries_)[c_].chunk->items[k_]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() {
            if (++k_ == (*entries_)[c_].chunk->items.size()) {
                ++c_;
                k_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        const_iterator& operator--() {
            if (k_ == 0) {
                --c_;
                k_ = (*entries_)[c_].chunk->items.size();
            }
            --k_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --*this;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            if (n == 1) return ++*this;
            seek(static_cast<std::size_t>(static_cast<difference_type>(index()) + n));
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index()) - static_cast<difference_type>(b.index());
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.c_ == b.c_ && a.k_ == b.k_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.c_ != b.c_ ? a.c_ <=> b.c_ : a.k_ <=> b.k_;
        }
        // The element's position in its vector.
        [[nodiscard]] std::size_t index() const {
            if (entries_ == nullptr) return 0;
            return (c_ == 0 ? 0 : (*entries_)[c_ - 1].end) + k_;
        }

    private:
        friend class ChunkedVec;
        const_iterator(const std::vector<typename ChunkedVec::Entry>* entries, std::size_t c, std::size_t k)
            : entries_(entries), c_(c), k_(k) {}
        void seek(std::size_t i) {
            const auto& entries = *entries_;
            if (entries.empty() || i >= entries.back().end) {
                c_ = entries.size();
                k_ = 0;
                return;
            }
            const auto it = std::upper_bound(entries.begin(), entries.end(), i,
                                             [](std::size_t v, const Entry& e) { return v < e.end; });
            c_ = static_cast<std::size_t>(it - entries.begin());
            k_ = i - (c_ == 0 ? 0 : entries[c_ - 1].end);
        }
        const std::vector<typename ChunkedVec::Entry>* entries_ = nullptr;
        std::size_t c_ = 0;
        std::size_t k_ = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = E;
    using size_type = std::size_t;

    [[nodiscard]] const_iterator begin() const { return const_iterator(&entries_.vec(), 0, 0); }
    [[nodiscard]] const_iterator end() const { return const_iterator(&entries_.vec(), entries_.size(), 0); }
    // An iterator at element i.
    [[nodiscard]] const_iterator at(std::size_t i) const {
        if (i >= size()) return end();
        const std::size_t c = chunk_of(i);
        return const_iterator(&entries_.vec(), c, i - start_of(c));
    }

    [[nodiscard]] const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    [[nodiscard]] const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The forms of std::vector that name places by iterator, for lists that
    // were plain vectors once; each returns the place after the change.
    const_iterator insert(const_iterator at, E value) {
        const std::size_t i = at.index();
        insert(i, std::move(value));
        return this->at(i);
    }
    template <std::input_iterator It>
    const_iterator insert(const_iterator at, It first, It last) {
        const std::size_t i = at.index();
        std::vector<E> values(first, last);
        splice(i, 0, std::span<const E>(values));
        return this->at(i);
    }
    const_iterator erase(const_iterator at) {
        const std::size_t i = at.index();
        erase(i);
        return this->at(i);
    }
    const_iterator erase(const_iterator first, const_iterator last) {
        const std::size_t i = first.index();
        erase(i, last.index());
        return this->at(i);
    }
    E& emplace_back(E value)
        requires(!kMeasured)
    {
        push_back(std::move(value));
        return mut(size() - 1);
    }
    void pop_back() { erase(size() - 1); }
    // Nothing to reserve: chunks are made as they fill.
    void reserve(std::size_t) {}

    // How many elements from the front (from the back) are the same in both
    // vectors by `same(a, b)`, passing over whole chunks the two share at the
    // same place without looking into them.
    template <class Same>
    [[nodiscard]] std::size_t common_prefix(const ChunkedVec& other, Same&& same) const {
        const std::size_t n = std::min(size(), other.size());
        std::size_t i = 0;
        std::size_t c = 0;
        while (c < entries_.size() && c < other.entries_.size() && entries_[c].chunk.ptr_eq(other.entries_[c].chunk) &&
               entries_[c].end == other.entries_[c].end) {
            i = entries_[c].end;
            ++c;
        }
        for (auto a = at(i), b = other.at(i); i < n && same(*a, *b); ++i, ++a, ++b) {
        }
        return i;
    }
    template <class Same>
    [[nodiscard]] std::size_t common_suffix(const ChunkedVec& other, Same&& same) const {
        const std::size_t n = std::min(size(), other.size());
        std::size_t k = 0;
        std::size_t ca = entries_.size();
        std::size_t cb = other.entries_.size();
        while (ca > 0 && cb > 0 && entries_[ca - 1].chunk.ptr_eq(other.entries_[cb - 1].chunk)) {
            const std::size_t items = entries_[ca - 1].chunk->items.size();
            if (k + items > n) break;
            k += items;
            --ca;
            --cb;
        }
        for (; k < n && same((*this)[size() - 1 - k], other[other.size() - 1 - k]); ++k) {
        }
        return k;
    }

    friend bool operator==(const ChunkedVec& a, const ChunkedVec& b) {
        if (a.size() != b.size()) return false;
        if (a.shares_all(b)) return true;
        auto j = b.begin();
        for (const E& x : a) {
            if (!(x == *j)) return false;
            ++j;
        }
        return true;
    }

    // JSON: an array of the elements' own forms.
    friend constexpr auto json_form(base::json::Tag<ChunkedVec>) {
        return base::json::custom<ChunkedVec>("a sequence", &read_json, &write_json, &json_value);
    }

    // The JSON form's parts, for the forms of lists built on this one; they are
    // defined in doc/codec/chunked_vec_json.hpp, which the sources that read or
    // write a list include.
    static std::expected<ChunkedVec, base::json::Error> read_json(const base::json::Value& v,
                                                                  const base::json::ReadOptions& options);
    static void write_json(base::json::Writer& w, const ChunkedVec& x);
    static std::expected<base::json::Value, base::json::Error> json_value(const ChunkedVec& x);

private:
    // Reads values in order from an element on.
    class Cursor {
    public:
        Cursor(const ChunkedVec& v, std::size_t i) : it_(v.at(i)) {}
        const E& next() {
            const E& e = *it_;
            ++it_;
            return e;
        }

    private:
        const_iterator it_;
    };

    [[nodiscard]] std::size_t start_of(std::size_t c) const { return c == 0 ? 0 : entries_[c - 1].end; }
    // The chunk holding element i (i < size()).
    [[nodiscard]] std::size_t chunk_of(std::size_t i) const {
        assert(i < size());
        auto it = std::upper_bound(entries_.begin(), entries_.end(), i,
                                   [](std::size_t v, const Entry& e) { return v < e.end; });
        return static_cast<std::size_t>(it - entries_.begin());
    }

    void assign(std::span<const E> items) {
        entries_.clear();
        splice(0, 0, items);
    }

    static base::Shared<Chunk> make_chunk(std::vector<E> items) {
        Chunk chunk;
        if constexpr (kMeasured) {
            for (const E& e : items) chunk.measure += Measure::of(e);
        }
        chunk.items = std::move(items);
        return base::Shared<Chunk>(std::move(chunk));
    }

    // Replaces [first, first + erase_count) with `count` values given by
    // value(k), k from 0. Cost: the chunks touched plus the entries after them.
    template <class ValueAt>
    void splice_with(std::size_t first, std::size_t erase_count, std::size_t count, ValueAt&& value) {
        changed();
        const std::size_t n = size();
        first = std::min(first, n);
        erase_count = std::min(erase_count, n - first);
        if (erase_count == 0 && count == 0) return;
        // The chunks [c0, c1] take part; with no chunks, none.
        std::size_t c0 = 0, c1 = 0;
        if (!entries_.empty()) {
            c0 = first == n ? entries_.size() - 1 : chunk_of(first);
            c1 = erase_count == 0 ? c0 : chunk_of(first + erase_count - 1);
            // Take a small neighbour in as well, so that chunks do not fragment.
            const std::size_t kept = (entries_[c1].end - start_of(c0)) - erase_count + count;
            if (kept < kMaxChunk / 4) {
                if (c0 > 0 && entries_[c0 - 1].chunk->items.size() + kept <= kMaxChunk) --c0;
                else if (c1 + 1 < entries_.size() && entries_[c1 + 1].chunk->items.size() + kept <= kMaxChunk) ++c1;
            }
        }
        std::vector<E> merged;
        if (!entries_.empty()) {
            const std::size_t base = start_of(c0);
            const std::size_t stop = entries_[c1].end;
            merged.reserve((stop - base) - erase_count + count);
            std::size_t index = base;
            for (std::size_t c = c0; c <= c1; ++c) {
                for (const E& e : entries_[c].chunk->items) {
                    if (index == first) {
                        for (std::size_t k = 0; k < count; ++k) merged.push_back(value(k));
                    }
                    if (index < first || index >= first + erase_count) merged.push_back(e);
                    ++index;
                }
            }
            if (index == first) {
                for (std::size_t k = 0; k < count; ++k) merged.push_back(value(k));
            }
        } else {
            merged.reserve(count);
            for (std::size_t k = 0; k < count; ++k) merged.push_back(value(k));
        }
        // Cut into chunks of roughly equal size, each at most kMaxChunk.
        std::vector<Entry> fresh;
        const std::size_t total = merged.size();
        if (total > 0) {
            const std::size_t pieces = total <= kMaxChunk ? 1 : (total + kMaxChunk * 3 / 4 - 1) / (kMaxChunk * 3 / 4);
            fresh.reserve(pieces);
            cut_evenly(std::move(merged), pieces,
                       [&](std::vector<E> part) { fresh.push_back(Entry{make_chunk(std::move(part)), 0, 0}); });
        }
        std::vector<Entry>& entries = entries_.edit();
        if (entries.empty()) {
            entries = std::move(fresh);
        } else {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(c0),
                          entries.begin() + static_cast<std::ptrdiff_t>(c1 + 1));
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(c0), std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
        }
        // Running sums from the first changed chunk on.
        std::size_t end = c0 == 0 ? 0 : entries[c0 - 1].end;
        std::uint64_t measure = c0 == 0 ? 0 : entries[c0 - 1].measure_end;
        for (std::size_t c = c0; c < entries.size(); ++c) {
            end += entries[c].chunk->items.size();
            measure += entries[c].chunk->measure;
            entries[c].end = end;
            entries[c].measure_end = measure;
        }
        changed();
    }

    // The change that made the entries: renewed by every change and kept by
    // copies, so that two vectors with one stamp hold the very same chunks
    // (0: not known; a moved-from vector has none).
    struct Stamp {
        std::uint64_t value = 0;
        Stamp() = default;
        Stamp(const Stamp&) = default;
        Stamp& operator=(const Stamp&) = default;
        Stamp(Stamp&& other) noexcept : value(std::exchange(other.value, 0)) {}
        Stamp& operator=(Stamp&& other) noexcept {
            value = std::exchange(other.value, 0);
            return *this;
        }
    };

    void changed() {
        tag_ = 0;
        stamp_.value = fresh_chunk_stamp();
    }

    // Shared by copies until one of them changes: a story copied for an edit
    // (and kept by undo) copies the lists the edit leaves alone as one handle.
    base::CowVec<Entry> entries_;
    std::uint64_t tag_ = 0;
    Stamp stamp_;
};

// A list of shared records in shared chunks: the story's note, anchor,
// cross-reference, index-mark, object and editorial-note lists.
template <class T, class Measure = NoMeasure>
using SharedList = ChunkedVec<base::Shared<T>, Measure>;

}  // namespace velmora_doc::story
