// A hash table from short texts to values for the process-wide shaping and
// hyphenation caches: open addressing with linear probing over one array of
// small slots, each holding part of the text's hash, where its text is and the
// value; the texts are kept one after another in one string. Entries are
// added, all dropped at once (`clear` keeps the slots for the next words), or
// thinned out to those a caller keeps (`keep_only`). The table grows when it
// is three quarters full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora_compose {

// The hash the tables file a text under (never 0: a zero hash marks an empty slot).
[[nodiscard]] inline std::uint64_t text_hash(std::string_view text) {
    const std::uint64_t h = std::hash<std::string_view>{}(text);
    return h == 0 ? 1 : h;
}

template <typename Value>
class StringTable {
public:
    [[nodiscard]] static std::uint64_t hash(std::string_view text) { return text_hash(text); }

    [[nodiscard]] std::size_t size() const { return size_; }

    // The value of a text whose hash is `h`, or null.
    [[nodiscard]] const Value* find(std::string_view text, std::uint64_t h) const {
        if (size_ == 0) return nullptr;
        const auto low = static_cast<std::uint32_t>(h);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.len == kEmpty) return nullptr;
            if (slot.hash == low && text_of(slot) == text) return &slot.value;
        }
    }
    [[nodiscard]] const Value* find(std::string_view text) const { return find(text, hash(text)); }

    // Starts loading the slot a text of hash `h` is looked for first: lookups of many
    // texts prefetched first and made after wait for memory once rather than once each.
    void prefetch(std::uint64_t h) const {
        if (size_ != 0) __builtin_prefetch(&slots_[h & mask_]);
    }

    // Adds the text with its value, or replaces the value of a text already held.
    // A text that would take the text store past 4 GiB is not added.
    void insert_or_assign(std::string_view text, std::uint64_t h, Value value) {
        if ((size_ + 1) * 4 > capacity_ * 3) grow();
        const auto low = static_cast<std::uint32_t>(h);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.len == kEmpty) {
                if (text.size() >= kEmpty || texts_.size() + text.size() > kMaxTexts) return;
                slot.hash = low;
                slot.at = static_cast<std::uint32_t>(texts_.size());
                slot.len = static_cast<std::uint32_t>(text.size());
                texts_.append(text);
                slot.value = std::move(value);
                ++size_;
                return;
            }
            if (slot.hash == low && text_of(slot) == text) {
                slot.value = std::move(value);
                return;
            }
        }
    }
    // Adds the text with its value unless the text is held already.
    void try_insert(std::string_view text, std::uint64_t h, Value value) {
        if (!find(text, h)) insert_or_assign(text, h, std::move(value));
    }

    // Drops every entry; the slots and the text store stay for reuse.
    void clear() {
        if (size_ == 0) return;
        for (std::size_t i = 0; i < capacity_; ++i) {
            Slot& slot = slots_[i];
            if (slot.len == kEmpty) continue;
            slot.len = kEmpty;
            slot.value = Value{};
        }
        texts_.clear();
        size_ = 0;
    }

    // Keeps the entries for which `keep(text, value)` is true (it may change
    // the value it keeps) and drops the rest, their texts with them.
    template <typename Keep>
    void keep_only(Keep&& keep) {
        if (size_ == 0) return;
        auto slots = std::make_unique<Slot[]>(capacity_);
        std::string texts;
        std::size_t size = 0;
        for (std::size_t k = 0; k < capacity_; ++k) {
            Slot& old = slots_[k];
            if (old.len == kEmpty || !keep(text_of(old), old.value)) continue;
            std::size_t i = old.hash & mask_;
            while (slots[i].len != kEmpty) i = (i + 1) & mask_;
            Slot& slot = slots[i];
            slot.hash = old.hash;
            slot.at = static_cast<std::uint32_t>(texts.size());
            slot.len = old.len;
            slot.value = std::move(old.value);
            texts.append(text_of(old));
            ++size;
        }
        slots_ = std::move(slots);
        texts_ = std::move(texts);
        size_ = size;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr std::size_t kMaxTexts = std::numeric_limits<std::uint32_t>::max();  // bytes of `texts_`

    // A slot keeps the low half of its text's hash (enough to place it in any
    // table this size can reach) and where the text is in `texts_`, where the
    // texts are kept one after another.
    struct Slot {
        std::uint32_t at = 0;
        std::uint32_t hash = 0;
        std::uint32_t len = kEmpty;  // kEmpty: the slot is free
        Value value{};
    };

    [[nodiscard]] std::string_view text_of(const Slot& slot) const { return {texts_.data() + slot.at, slot.len}; }

    void grow() {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : 64;
        auto slots = std::make_unique<Slot[]>(capacity);
        const std::size_t mask = capacity - 1;
        for (std::size_t k = 0; k < capacity_; ++k) {
            Slot& old = slots_[k];
            if (old.len == kEmpty) continue;
            std::size_t i = old.hash & mask;
            while (slots[i].len != kEmpty) i = (i + 1) & mask;
            slots[i] = std::move(old);
        }
        slots_ = std::move(slots);
        capacity_ = capacity;
        mask_ = mask;
    }

    std::unique_ptr<Slot[]> slots_;
    std::string texts_;
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace velmora_compose
