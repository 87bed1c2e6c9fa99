// What the three parts of crash recovery (store, checkpoints, reopening) share
// and nobody else needs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/fd.hpp"
#include "engine/error.hpp"
#include "engine/recovery.hpp"

namespace velmora_engine::recovery {

// Errors of the plain-text kind: a text, or "{path}: {system error}".
EngineError os_text(std::string text);
EngineError os_error(const fs::path& path, int error);

[[nodiscard]] std::optional<fs::path> canonical_or_none(const fs::path& path);

// "{folder}: another running Ambrel Zavedu keeps its recovery data here; ..."
EngineError held_elsewhere(const fs::path& folder);
// The lock of a folder that is not ours, taken without waiting; held by a live
// process: held_elsewhere.
std::expected<base::Fd, EngineError> try_foreign_lock(const fs::path& folder);

// Drops (canonical folder, serial) from the files this process wrote elsewhere.
void forget_written(const fs::path& canonical, std::uint64_t serial);

// The root of this process's run folder `folder`, or none.
[[nodiscard]] std::optional<fs::path> run_root_of(const fs::path& folder);

// A number as a checkpoint's stem: an optional "+", decimal digits, 64 bits.
[[nodiscard]] std::optional<std::uint64_t> checkpoint_number(std::string_view stem);

// The sidecar of a checkpoint: compact {"path", "saved", "title"}.
[[nodiscard]] std::string sidecar_text(const DocState& state);

// The bytes of the document a checkpoint holds (the one before a data-merge
// preview), through the packed-entry cache of recovery.
std::expected<std::vector<std::uint8_t>, EngineError> checkpoint_bytes(const DocState& state);

}  // namespace velmora_engine::recovery
