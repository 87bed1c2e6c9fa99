// Find/change: text searched with a plain or regular-expression (GREP)
// query, its matches listed, replaced and stepped through; and page items
// found and changed by their paint, kind, layer and label.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "compose/regex.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/find_context.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd::find {

// Bounds of one command's matching: per starting point (a backtracking-step,
// a depth and a heap limit), per call (at most so many starting points), and
// over the whole command (a running time, a fixed allowance plus so much per
// MiB of searched text, looked at between calls). Reaching one fails the
// command with "bad GREP: …".
inline constexpr std::uint32_t kFindMatchLimit = 1'000'000;
inline constexpr std::uint32_t kFindDepthLimit = 100'000;
inline constexpr std::uint32_t kFindHeapLimitKiB = 65'536;
inline constexpr std::size_t kFindStartsPerCall = 4096;
inline constexpr std::chrono::milliseconds kFindTimeAllowance{2000};
inline constexpr std::chrono::milliseconds kFindTimePerMiB{2000};
// "find.find" lists at most this many matches.
inline constexpr std::size_t kMostListedMatches = 10'000;

// The special-character codes of plain searches ("^p", "^t", …) or of GREP
// searches ("~b", "\r", …) replaced by their characters, the codes in table
// order, each over the whole text the codes before it produced.
[[nodiscard]] std::string metachars(std::string_view text, bool grep);
// The compiled pattern of the parameters (`find`, `grep`, `caseSensitive`, `wholeWord`).
[[nodiscard]] std::expected<velmora_compose::regex::Pattern, EngineError> build(const base::json::Value& params);
// The same, compiled to machine code as well or not.
[[nodiscard]] std::expected<velmora_compose::regex::Pattern, EngineError> build_pattern(const base::json::Value& params,
                                                                                       bool machine_code);
// The search context of this call: the session's own while it is current
// and covers the same domain (restarted for a new query), else a new one.
[[nodiscard]] std::expected<FindContext, EngineError> scope(const Session& session, const base::json::Value& params);
// A story's text between two offsets.
[[nodiscard]] std::expected<std::string, EngineError> target_text(const velmora_doc::StoryMap& stories, StoryId story,
                                                                  std::uint64_t start, std::uint64_t end);
// A replacement template expanded for the last match of `matcher` over `subject`:
// "$n", "${n}", "$name", "${name}" and "$$".
[[nodiscard]] std::string expand(std::string_view templ, const velmora_compose::regex::Pattern& pattern,
                                 const velmora_compose::regex::Matcher& matcher, std::string_view subject);

// The ids of the items matching the criteria of the parameters, in walking
// order: document spreads, then parent spreads; each item before its members.
[[nodiscard]] std::vector<ItemId> find_objects(const Document& doc, const base::json::Value& params);

Result find(Session& session, const base::json::Value& params);
Result change(Session& session, const base::json::Value& params);
Result find_next(Session& session, const base::json::Value& params);
Result objects(Session& session, const base::json::Value& params);
Result change_objects(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::find
