// What every command handler shares: the parameter readers, the invalid-
// parameters error, the target finders and the availability predicates.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/fwd.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd {

struct SpreadRef {
    enum class Kind : std::uint8_t { Doc, Parent };
    Kind kind = Kind::Doc;
    std::uint64_t index = 0;
    // The same spread as the document model addresses it.
    [[nodiscard]] velmora_doc::edit::SpreadRef doc_ref() const {
        return kind == Kind::Parent ? velmora_doc::edit::SpreadRef::parent(index)
                                    : velmora_doc::edit::SpreadRef::doc(index);
    }
    friend bool operator==(const SpreadRef&, const SpreadRef&) = default;
};

struct Point { double x = 0, y = 0; };

// Readers: none of them fails; a missing or malformed value gives none, the
// empty text or the default. Keys are looked up only in objects.
[[nodiscard]] std::optional<std::string_view> str_param(const base::json::Value& params, std::string_view key);
[[nodiscard]] std::string text_param(const base::json::Value& params, std::string_view key);
// Only the JSON value true counts as true; anything else, "true" included, is false.
[[nodiscard]] bool true_param(const base::json::Value& params, std::string_view key);
// A JSON boolean, or none for any other value.
[[nodiscard]] std::optional<bool> bool_param(const base::json::Value& params, std::string_view key);
[[nodiscard]] std::optional<std::uint64_t> id_param(const base::json::Value& params, std::string_view key);
[[nodiscard]] double f64_or(const base::json::Value& params, std::string_view key, double fallback);
[[nodiscard]] std::optional<Point> point_param(const base::json::Value& params, std::string_view key);
[[nodiscard]] std::optional<std::array<double, 4>> rect_param(const base::json::Value& params, std::string_view key);
[[nodiscard]] std::expected<SpreadRef, EngineError> spread_param(const base::json::Value& params,
                                                                 std::string_view command);
[[nodiscard]] base::json::Value with_param(const base::json::Value& params, std::string_view key,
                                           base::json::Value value);

// The invalid-parameters error of a command.
[[nodiscard]] EngineError bad(std::string_view command, std::string message);

// The non-negative integers of an array, in order, duplicates kept; everything else skipped.
[[nodiscard]] std::vector<std::uint64_t> collect_ids(const base::json::Array& array);

// The items a command acts on: "ids", else "id", else the active document's selection.
[[nodiscard]] std::expected<std::vector<ItemId>, EngineError> targets(const Session& session,
                                                                      const base::json::Value& params);
// The ids the parameters name, for a command whose parameter text documents `ids`.
[[nodiscard]] std::optional<std::vector<ItemId>> named_targets(const CommandSpec& spec,
                                                               const base::json::Value& params);

// Availability predicates.
Availability always(const Session& session);
Availability has_doc(const Session& session);
Availability has_selection(const Session& session);
Availability has_text(const Session& session);
Availability has_text_or_frames(const Session& session);

}  // namespace velmora_engine::cmd
