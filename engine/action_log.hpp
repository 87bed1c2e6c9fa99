// The action log: successful recorded calls, in order. It is capped (oldest
// entries go first) and keeps long parameter strings as "<N bytes>", so a long
// session that pastes or places large content cannot grow it without bound.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/fwd.hpp"

namespace velmora_engine {

class ActionLog {
public:
    static constexpr std::size_t kMaxEntries = 10'000;
    static constexpr std::size_t kMaxBytes = 64u << 20;
    static constexpr std::size_t kMaxStringBytes = 1024;

    using Entry = std::pair<std::string, base::json::Value>;

    void append(std::string_view name, const base::json::Value& params);
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] const Entry& at(std::size_t index) const;
    [[nodiscard]] const Entry& back() const;
    [[nodiscard]] const std::deque<Entry>& entries() const { return entries_; }
    // Entries ever appended (also those the cap has dropped since): a position
    // that stays valid while old entries go.
    [[nodiscard]] std::size_t appended() const { return appended_; }
    // Removes the entries appended after `appended()` answered `mark`.
    void truncate_to(std::size_t mark);
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

private:
    std::deque<Entry> entries_;
    std::deque<std::size_t> sizes_;
    std::size_t appended_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace velmora_engine
