// Language names ("English: USA", "$ID/German: Swiss 2006 Reform") and the
// BCP 47 tags that shaping, hyphenation, line breaking, spelling and quotation
// marks use. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmora_doc::attrs {

// The tag of a language name, or of a text already shaped like a tag ("en",
// "en_us", "es-419"): the language subtag in lower case, a region in upper
// case, a script with an initial capital ("zh-Hans"). Absent for an empty or
// unrecognised name. The returned text lives until the process ends.
[[nodiscard]] std::optional<std::string_view> language_tag(std::string_view name);

// The primary language subtag: the text before the first "-", or the whole tag.
[[nodiscard]] std::string_view language_subtag(std::string_view tag);

// The most tags built from tag-shaped texts that the process keeps.
inline constexpr std::size_t kMaxInternedTags = 512;

// Stores a newly built tag for the rest of the process: the stored text equal
// to it, or absent when the store already holds kMaxInternedTags texts.
[[nodiscard]] std::optional<std::string_view> intern_tag(std::string tag);

namespace detail {

// A bounded store of texts that are never changed or removed, guarded by one lock.
class TagStore {
public:
    explicit TagStore(std::size_t capacity) : capacity_(capacity) {}
    TagStore(const TagStore&) = delete;
    TagStore& operator=(const TagStore&) = delete;

    [[nodiscard]] std::optional<std::string_view> intern(std::string tag);
    [[nodiscard]] std::size_t size() const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> texts_;  // a deque never moves its elements
};

}  // namespace detail

}  // namespace velmora_doc::attrs
