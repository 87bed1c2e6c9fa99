// Recovery checkpoints: writing them safely, deciding when a folder may
// receive them, and removing them when they are no longer needed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/text.hpp"
#include "base/zip/packed.hpp"
#include "engine/native.hpp"
#include "engine/recovery.hpp"
#include "engine/recovery_internal.hpp"
#include "engine/session.hpp"

namespace velmora_engine::recovery {
namespace {

constexpr std::size_t kMostCheckpointFolders = 16;

// Packed asset entries between checkpoints (engine/native.hpp).
std::mutex& packs_lock() {
    static std::mutex lock;
    return lock;
}

// One cache per open document (by serial number): the native writer sweeps
// its cache after every archive, so documents must not share one.
std::map<std::uint64_t, base::zip::PackedCache>& packs() {
    static std::map<std::uint64_t, base::zip::PackedCache> caches;
    return caches;
}

// After a round: only the documents just checkpointed keep their caches.
void keep_packs(const std::set<std::uint64_t>& written) {
    std::lock_guard guard(packs_lock());
    std::erase_if(packs(), [&](const auto& entry) { return !written.contains(entry.first); });
}

bool has_entry(const DocState& state, const fs::path& folder, std::uint64_t serial) {
    for (const auto& [entry_folder, number] : state.recovery_entries) {
        if (number == serial && same_directory(entry_folder, folder)) return true;
    }
    return false;
}

std::span<const std::uint8_t> text_bytes(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// One document's two files; the caller decides about entries.
std::expected<void, EngineError> checkpoint_one(const DocState& state, const fs::path& folder, const Access& access) {
    const auto [document_file, sidecar_file] = files(folder, state.serial);
    auto bytes = checkpoint_bytes(state);
    if (!bytes) return std::unexpected(bytes.error());
    const bool replace = access.owns(state.serial);
    if (auto published = publish_recovery_file(document_file, *bytes, replace); !published) return published;
    access.record(state.serial);
    return publish_recovery_file(sidecar_file, text_bytes(sidecar_text(state)), replace);
}

}  // namespace

std::optional<std::uint64_t> checkpoint_number(std::string_view stem) {
    if (stem.starts_with('+')) stem.remove_prefix(1);
    if (stem.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), n);
    if (ec != std::errc() || end != stem.data() + stem.size()) return std::nullopt;
    return n;
}

std::string sidecar_text(const DocState& state) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    base::json::Object sidecar{
        {"path", state.path ? base::json::Value(state.path->string()) : base::json::Value()},
        {"saved", seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0u},
        {"title", state.title()},
    };
    return base::json::to_compact(base::json::Value(std::move(sidecar))).value_or("{}");
}

std::expected<std::vector<std::uint8_t>, EngineError> checkpoint_bytes(const DocState& state) {
    const Document& doc = state.preview_stash ? **state.preview_stash : *state.doc;
    // As a save: a copy the reader would refuse is not written, and the last
    // good one stays in its place.
    if (auto consistent = doc.check(); !consistent) {
        return std::unexpected(EngineError::doc(fmt::format(
            "{}: no recovery copy, the document could not be opened again: {}", state.title(), consistent.error().text())));
    }
    std::lock_guard guard(packs_lock());
    auto bytes = native::save(doc, packs()[state.serial]);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    return std::move(*bytes);
}

std::pair<fs::path, fs::path> files(const fs::path& folder, std::uint64_t serial) {
    return {folder / fmt::format("{}.velmora", serial), folder / fmt::format("{}.json", serial)};
}

std::expected<void, EngineError> publish_recovery_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                                                       bool replace) {
    const fs::path parent = target.parent_path();
    if (parent.empty() || !target.has_filename()) {
        return std::unexpected(os_text(fmt::format("{} has no parent folder", target.string())));
    }
    if (auto valid = validate_recovery_dir(parent); !valid) return valid;
    auto failed = [&](const base::IoError& error) {
        return std::unexpected(os_text(fmt::format("{}: {}", target.string(), error.text())));
    };
    // The folder stays the one we checked, whatever happens to its name meanwhile.
    base::Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return failed(base::IoError::system(errno));
    auto temp = base::atomic::TempFile::create(dir.get(), ".velmora-recovery-", ".tmp", 0600);
    if (!temp) return failed(temp.error());
    while (::fchmod(temp->fd(), 0600) != 0) {
        if (errno != EINTR) return failed(base::IoError::system(errno));
    }
    if (auto written = base::atomic::write_all(temp->fd(), bytes); !written) return failed(written.error());
    if (auto synced = base::atomic::full_sync(temp->fd()); !synced) return failed(synced.error());
    if (auto valid = validate_recovery_dir(parent); !valid) return valid;
    if (auto moved = temp->publish(target.filename().string(), replace); !moved) return failed(moved.error());
    (void)temp->close();
    return sync_recovery_dir(parent);
}

std::expected<Access, EngineError> prepare_save(std::span<const DocState> docs, const fs::path& folder) {
    for (const DocState& a : docs) {
        for (const DocState& b : docs) {
            if (&a == &b) continue;
            for (const auto& [entry_folder, number] : a.recovery_entries) {
                if (number == b.serial && same_directory(entry_folder, folder)) {
                    return std::unexpected(os_text(fmt::format(
                        "save or close recovered document {} before reusing its recovery folder", a.title())));
                }
            }
        }
    }
    auto created = secure_recovery_dir(folder);
    if (!created) return std::unexpected(created.error());
    auto checked = access(folder, *created);
    if (!checked) return std::unexpected(checked.error());
    if (!checked->own) {
        for (const DocState& state : docs) {
            if (!state.dirty() || checked->owns(state.serial)) continue;
            const auto [document_file, sidecar_file] = files(folder, state.serial);
            for (const fs::path& file : {document_file, sidecar_file}) {
                struct stat st {};
                if (::lstat(file.c_str(), &st) == 0 || errno != ENOENT) {
                    return std::unexpected(os_text(fmt::format(
                        "{}: recovery data this run did not write is there; recover it or choose another recovery folder",
                        file.string())));
                }
            }
        }
    }
    return std::move(*checked);
}

std::expected<std::size_t, EngineError> save_tracked(Session& session, const fs::path& folder) {
    for (const DocState& state : session.docs) {
        if (state.dirty() && !has_entry(state, folder, state.serial) &&
            state.recovery_entries.size() >= kMostCheckpointFolders) {
            return std::unexpected(os_text(
                "too many recovery checkpoints; save or close the document before choosing another recovery folder"));
        }
    }
    auto checked = prepare_save(session.docs, folder);
    if (!checked) return std::unexpected(checked.error());
    std::size_t written = 0;
    std::set<std::uint64_t> serials;
    for (std::size_t i = 0; i < session.docs.size(); ++i) {
        if (!session.docs[i].dirty()) {
            discard_document(session, i, folder);
            continue;
        }
        if (auto done = checkpoint_one(session.docs[i], folder, *checked); !done) return std::unexpected(done.error());
        DocState& state = session.docs[i];
        if (!has_entry(state, folder, state.serial)) state.recovery_entries.emplace_back(folder, state.serial);
        ++written;
        serials.insert(state.serial);
    }
    keep_packs(serials);
    return written;
}

std::expected<std::size_t, EngineError> save(const Session& session, const fs::path& folder) {
    auto checked = prepare_save(session.docs, folder);
    if (!checked) return std::unexpected(checked.error());
    std::size_t written = 0;
    std::set<std::uint64_t> serials;
    for (const DocState& state : session.docs) {
        if (!state.dirty()) {
            discard(folder, state.serial);
            continue;
        }
        if (auto done = checkpoint_one(state, folder, *checked); !done) return std::unexpected(done.error());
        ++written;
        serials.insert(state.serial);
    }
    keep_packs(serials);
    return written;
}

void discard(const fs::path& folder, std::uint64_t serial) {
    if (!validate_recovery_dir(folder)) return;
    auto checked = access(folder, false);
    if (!checked || !checked->owns(serial)) return;  // another process's files stay
    const auto [document_file, sidecar_file] = files(folder, serial);
    ::unlink(document_file.c_str());
    ::unlink(sidecar_file.c_str());
    forget_written(checked->canonical, serial);
}

void discard_document(Session& session, std::size_t index, const std::optional<fs::path>& folder) {
    if (index >= session.docs.size()) return;
    DocState& state = session.docs[index];
    auto taken = std::exchange(state.recovery_entries, {});
    if (folder && std::none_of(taken.begin(), taken.end(), [&](const auto& entry) {
            return entry.second == state.serial && same_directory(entry.first, *folder);
        })) {
        taken.emplace_back(*folder, state.serial);
    }
    for (const auto& [entry_folder, number] : taken) {
        bool relied_on = false;
        for (std::size_t other = 0; other < session.docs.size() && !relied_on; ++other) {
            if (other != index) relied_on = has_entry(session.docs[other], entry_folder, number);
        }
        if (!relied_on) discard(entry_folder, number);
    }
}

}  // namespace velmora_engine::recovery
