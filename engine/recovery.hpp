// Crash recovery: a copy of every document with unsaved changes on disk, so a
// later run can reopen what a crashed or killed run left behind.
//
// The store: a recovery root (default_dir, or "Recovery" in the configuration
// folder) holds one private folder per running process, "run-{pid}-{n}"
// (mode 0700, n from 0 to 63), marked by "lock" (mode 0600) under an exclusive
// advisory lock (flock) that the process holds until it ends, however it ends.
// A folder whose lock can be taken belongs to nobody alive.
//
// Checkpoints: "{serial}.velmora" (the native file) and "{serial}.json"
// (compact {"path","saved","title"}) per changed document, each published
// through ".velmora-recovery-XXXXXX.tmp", flushed, renamed and the folder
// flushed, so a crash leaves the previous complete file or the new one.
//
// Reopening: the run's own folder first takes over the checkpoints of dead
// runs and of the root itself, then every entry is reopened as a changed
// document and checkpointed anew under a fresh number.
//
// Every failure is an EngineError of the plain-text kind. All of it runs on the
// thread that owns the session, except the files of a checkpoint round given to
// the background writer; the process-wide records have their own locks.
//
// The background writer: a round's documents are encoded and published on a
// thread of its own, one round after another. Every write or removal made on
// the session's thread goes after the background file in hand and makes void
// the background writes of the same document not yet begun, so an older
// snapshot never replaces a newer checkpoint or brings back a removed one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/fd.hpp"
#include "base/io_error.hpp"
#include "base/json/fwd.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
class Session;
struct DocState;
}  // namespace velmora_engine

namespace velmora_engine::recovery {

namespace fs = std::filesystem;

// Store layout and locking -------------------------------------------------

// The result of the access check on one folder.
struct Access {
    fs::path canonical;
    bool own = false;  // a run folder of this process whose lock is valid

    // Whether this process may replace or remove the checkpoint files of
    // `serial` here: always in its own run folder, elsewhere only those it wrote.
    [[nodiscard]] bool owns(std::uint64_t serial) const;
    // Notes that this process wrote the files of `serial` here.
    void record(std::uint64_t serial) const;
};

// "$XDG_CONFIG_HOME/Ambrel Zavedu/Recovery" (an absolute XDG_CONFIG_HOME), else
// "$HOME/.config/Ambrel Zavedu/Recovery"; nothing without either.
[[nodiscard]] std::optional<fs::path> default_dir();

// The recovery root for a configuration folder as the environment gives it:
// "Recovery" in a configuration folder that is set and not empty, none when it
// is set but empty, default_dir() when it is not set.
[[nodiscard]] std::optional<fs::path> root_for(const char* config_dir);

// The run folder of this process in `root`, claimed on the first call for that
// root and the same folder on every later one.
std::expected<fs::path, EngineError> run_dir(const fs::path& root);

// The access check every read or write of a recovery folder passes first.
std::expected<Access, EngineError> access(const fs::path& folder, bool just_created);

// True for a run folder of this process whose lock is valid (a deleted lock is
// written anew), false for any other folder.
std::expected<bool, EngineError> relock(const fs::path& folder, bool just_created);

std::expected<void, EngineError> validate_lock(const fs::path& run_folder, int lock_fd);
std::expected<base::Fd, base::IoError> new_lock(const fs::path& folder);
std::expected<std::string, base::IoError> lock_marker(int lock_fd);

// Creates the folder (mode 0700, with missing ancestors) unless it exists;
// answers whether this call created it.
std::expected<bool, EngineError> secure_recovery_dir(const fs::path& folder);
// A folder, not a link to one.
std::expected<void, EngineError> validate_recovery_dir(const fs::path& folder);
std::expected<void, EngineError> sync_recovery_dir(const fs::path& folder);

// Whether both paths name the same folder (also through links or "..").
[[nodiscard]] bool same_directory(const fs::path& a, const fs::path& b);

// Checkpoints ------------------------------------------------------------------

// folder/"{serial}.velmora" and folder/"{serial}.json".
[[nodiscard]] std::pair<fs::path, fs::path> files(const fs::path& folder, std::uint64_t serial);

// Writes one checkpoint file safely; without `replace` an existing target is
// never overwritten.
std::expected<void, EngineError> publish_recovery_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                                                       bool replace);

std::expected<Access, EngineError> prepare_save(std::span<const DocState> docs, const fs::path& folder);

// "file.recovery.save": checkpoints of every changed document, tracked in the
// documents' recovery entries; answers how many were written.
std::expected<std::size_t, EngineError> save_tracked(Session& session, const fs::path& folder);
// With `session.checkpoints_in_background`, the files are left to the
// background writer and the count is of the documents handed to it.
// The same after a contained fault: reads the session only.
std::expected<std::size_t, EngineError> save(const Session& session, const fs::path& folder);

// Waits until the background writer has written every round handed to it;
// answers the failure texts of its rounds since the last call (oldest first).
std::vector<std::string> wait_for_background();
// The failure texts of background rounds finished since the last call, without waiting.
std::vector<std::string> take_background_failures();

// Removes the checkpoint of `serial` in `folder` if this process owns it. Silent.
void discard(const fs::path& folder, std::uint64_t serial);
// Removes every checkpoint of one open document that no other open document
// still relies on, and the one in `folder` too. Silent.
void discard_document(Session& session, std::size_t index, const std::optional<fs::path>& folder);

// Listing, reopening, taking over --------------------------------------------------

using Listing = std::vector<std::pair<std::uint64_t, base::json::Object>>;

// The entries of a folder with their sidecars, by number; empty on any failure.
[[nodiscard]] Listing list(const fs::path& folder);
std::expected<std::set<std::uint64_t>, EngineError> occupied_uids(const fs::path& folder);
// Gives the document a serial number not in `taken` (adding it there).
std::expected<void, EngineError> reserve_uid(DocState& state, std::set<std::uint64_t>& taken);

// Publishes a reopened document's file (the target and its bytes).
using Publisher = std::function<std::expected<void, EngineError>(const fs::path&, std::span<const std::uint8_t>)>;

// Reopens the checkpoints of `source` as changed documents; answers the indices
// of the documents added, in the order they were added.
std::expected<std::vector<std::size_t>, EngineError> open(Session& session, const fs::path& source);
std::expected<std::vector<std::size_t>, EngineError> open_with_publisher(Session& session, const fs::path& source,
                                                                         const Publisher& publish);

// In this process's own run folder: adopts the loose entries of the root and
// the checkpoints of dead runs, and removes their emptied folders. Silent.
void take_over(const fs::path& folder);
// Moves every entry of `source` into `destination` under fresh numbers. Silent.
void move_entries(const fs::path& source, const fs::path& destination);

}  // namespace velmora_engine::recovery
