// Recovery checkpoints: writing them safely, deciding when a folder may
// receive them, and removing them when they are no longer needed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/zip/packed.hpp"
#include "engine/native.hpp"
#include "engine/recovery.hpp"
#include "engine/recovery_internal.hpp"
#include "engine/session.hpp"

namespace velmora_engine::recovery {
namespace {

constexpr std::size_t kMostCheckpointFolders = 16;

// Packed asset entries between checkpoints (engine/native.hpp). These records
// and the ones below are never destroyed: the background writer may still be
// at work while the process ends.
std::mutex& packs_lock() {
    static auto* const lock = new std::mutex;
    return *lock;
}

// One cache per open document (by serial number): the native writer sweeps
// its cache after every archive, so documents must not share one.
std::map<std::uint64_t, base::zip::PackedCache>& packs() {
    static auto* const caches = new std::map<std::uint64_t, base::zip::PackedCache>;
    return *caches;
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

// Every write and removal of checkpoint files, one at a time and in the
// order they were made, whichever thread makes them.
std::mutex& checkpoint_files_lock() {
    static auto* const lock = new std::mutex;
    return *lock;
}

// Per document (by serial number): the writes and removals the session's
// thread has made. A background write begun later than one of them is void.
class CheckpointEpochs {
public:
    std::uint64_t now(std::uint64_t serial) {
        std::lock_guard guard(lock_);
        return counts_[serial];
    }
    void bump(std::uint64_t serial) {
        std::lock_guard guard(lock_);
        ++counts_[serial];
    }

private:
    std::mutex lock_;
    std::unordered_map<std::uint64_t, std::uint64_t> counts_;
};

CheckpointEpochs& checkpoint_epochs() {
    static auto* const epochs = new CheckpointEpochs;
    return *epochs;
}

// What a checkpoint writes of a document, taken from its state on the session's thread.
struct CheckpointSource {
    base::Shared<Document> doc;
    std::uint64_t serial = 0;
    std::optional<fs::path> path;
    std::string title;
    bool replace = false;
};

// The document a checkpoint holds: the one under a preview, while it is shown.
const base::Shared<Document>& checkpoint_doc(const DocState& state) {
    return state.preview_stash ? *state.preview_stash : state.doc;
}

CheckpointSource checkpoint_source(const DocState& state, const Access& access) {
    return {checkpoint_doc(state), state.serial, state.path, state.title(), access.owns(state.serial)};
}

// The bytes of a checkpoint: as a save, a copy the reader would refuse is not
// written, and the last good one stays in its place.
std::expected<std::vector<std::uint8_t>, EngineError> encode_checkpoint(const Document& doc, std::uint64_t serial,
                                                                       const std::string& title) {
    if (auto consistent = doc.check(); !consistent) {
        return std::unexpected(EngineError::doc(fmt::format(
            "{}: no recovery copy, the document could not be opened again: {}", title, consistent.error().text())));
    }
    // The document's cache is taken out while the writer runs, so that the lock
    // is never held through an encoding. A second encoding of the same document
    // meanwhile (on the other thread) packs afresh: the same bytes, more work.
    base::zip::PackedCache cache;
    {
        std::lock_guard guard(packs_lock());
        if (auto it = packs().find(serial); it != packs().end()) {
            cache = std::move(it->second);
            packs().erase(it);
        }
    }
    auto bytes = native::save(doc, cache);
    {
        std::lock_guard guard(packs_lock());
        packs().insert_or_assign(serial, std::move(cache));
    }
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    return std::move(*bytes);
}

std::string sidecar_of(const std::optional<fs::path>& path, const std::string& title) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    base::json::Object sidecar{
        {"path", path ? base::json::Value(path->string()) : base::json::Value()},
        {"saved", seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0u},
        {"title", title},
    };
    return base::json::to_compact(base::json::Value(std::move(sidecar))).value_or("{}");
}

// Both files of one checkpoint, the caller holding the files lock.
std::expected<void, EngineError> publish_checkpoint(const CheckpointSource& source, std::span<const std::uint8_t> bytes,
                                                    const fs::path& folder, const Access& access) {
    const auto [document_file, sidecar_file] = files(folder, source.serial);
    if (auto published = publish_recovery_file(document_file, bytes, source.replace); !published) return published;
    access.record(source.serial);
    return publish_recovery_file(sidecar_file, text_bytes(sidecar_of(source.path, source.title)), source.replace);
}

// One document's two files, written now; the caller decides about entries.
std::expected<void, EngineError> checkpoint_one(const DocState& state, const fs::path& folder, const Access& access) {
    const CheckpointSource source = checkpoint_source(state, access);
    auto bytes = encode_checkpoint(*source.doc, source.serial, source.title);
    if (!bytes) return std::unexpected(bytes.error());
    checkpoint_epochs().bump(source.serial);
    std::lock_guard files_guard(checkpoint_files_lock());
    return publish_checkpoint(source, *bytes, folder, access);
}

// One document of a round for the background writer.
struct BackgroundCheckpoint {
    CheckpointSource source;
    fs::path folder;
    Access access;
    std::uint64_t epoch = 0;  // the document's epoch when the round was made
};

// The thread that writes the timer's checkpoint rounds. A round handed over
// while another waits replaces it: the newer round has every changed document.
// Started on the first round, it lives as long as the process (so the object
// is never destroyed).
class BackgroundWriter {
public:
    void hand(std::vector<BackgroundCheckpoint> round) {
        {
            std::lock_guard guard(lock_);
            waiting_ = std::move(round);
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        wake_.notify_all();
    }

    std::vector<std::string> wait() {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return !waiting_ && !busy_; });
        return std::exchange(failures_, {});
    }

    std::vector<std::string> take_failures() {
        std::lock_guard guard(lock_);
        return std::exchange(failures_, {});
    }

private:
    void run() {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [&] { return waiting_.has_value(); });
            std::vector<BackgroundCheckpoint> round = std::move(*waiting_);
            waiting_.reset();
            busy_ = true;
            guard.unlock();
            std::optional<std::string> failure;
            for (const BackgroundCheckpoint& one : round) {
                if (auto written = write(one); !written) {
                    failure = written.error().text();
                    break;  // as on the session's thread: the rest of the round is not written
                }
            }
            round.clear();  // the snapshots are let go here, not under the lock
            guard.lock();
            busy_ = false;
            if (failure) failures_.push_back(std::move(*failure));
            wake_.notify_all();
        }
    }

    static std::expected<void, EngineError> write(const BackgroundCheckpoint& one) {
        const std::uint64_t serial = one.source.serial;
        if (checkpoint_epochs().now(serial) != one.epoch) return {};
        auto bytes = encode_checkpoint(*one.source.doc, serial, one.source.title);
        if (!bytes) return std::unexpected(bytes.error());
        std::lock_guard files_guard(checkpoint_files_lock());
        // Written or removed on the session's thread since the round was made: that stands.
        if (checkpoint_epochs().now(serial) != one.epoch) return {};
        return publish_checkpoint(one.source, *bytes, one.folder, one.access);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::vector<BackgroundCheckpoint>> waiting_;
    bool busy_ = false;
    bool started_ = false;
    std::vector<std::string> failures_;
};

BackgroundWriter& background_writer() {
    static BackgroundWriter* const writer = new BackgroundWriter;
    return *writer;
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

std::string sidecar_text(const DocState& state) { return sidecar_of(state.path, state.title()); }

std::expected<std::vector<std::uint8_t>, EngineError> checkpoint_bytes(const DocState& state) {
    return encode_checkpoint(*checkpoint_doc(state), state.serial, state.title());
}

std::vector<std::string> wait_for_background() { return background_writer().wait(); }

std::vector<std::string> take_background_failures() { return background_writer().take_failures(); }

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
    std::vector<BackgroundCheckpoint> round;
    for (std::size_t i = 0; i < session.docs.size(); ++i) {
        if (!session.docs[i].dirty()) {
            discard_document(session, i, folder);
            continue;
        }
        if (session.checkpoints_in_background) {
            const DocState& state = session.docs[i];
            round.push_back({checkpoint_source(state, *checked), folder, *checked,
                             checkpoint_epochs().now(state.serial)});
        } else if (auto done = checkpoint_one(session.docs[i], folder, *checked); !done) {
            return std::unexpected(done.error());
        }
        DocState& state = session.docs[i];
        if (!has_entry(state, folder, state.serial)) state.recovery_entries.emplace_back(folder, state.serial);
        ++written;
        serials.insert(state.serial);
    }
    keep_packs(serials);
    if (!round.empty()) background_writer().hand(std::move(round));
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
    // Also when nothing is removed here: a background write not yet made must not bring the files back.
    checkpoint_epochs().bump(serial);
    if (!validate_recovery_dir(folder)) return;
    auto checked = access(folder, false);
    if (!checked || !checked->owns(serial)) return;  // another process's files stay
    const auto [document_file, sidecar_file] = files(folder, serial);
    std::lock_guard files_guard(checkpoint_files_lock());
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
