// Listing, reopening and taking over recovery data.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/parse.hpp"
#include "base/utf8.hpp"
#include "engine/log.hpp"
#include "engine/native.hpp"
#include "engine/recovery.hpp"
#include "engine/recovery_internal.hpp"
#include "engine/session.hpp"

namespace velmora_engine::recovery {
namespace {

constexpr std::string_view kRecoveryTarget = "velmora_engine::recovery";
// A sidecar is a few hundred bytes; a document file at most the native file's read budget.
constexpr std::uint64_t kSidecarReadLimit = std::uint64_t{16} << 20;
constexpr std::uint64_t kDocumentReadLimit = std::uint64_t{4} << 30;

void warn(const std::string& message) { log::write(log::Level::Warn, kRecoveryTarget, message); }

// The names in a folder ("." and ".." left out); none when it cannot be read whole.
std::optional<std::vector<std::string>> folder_names(const fs::path& folder, int& error) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno before each call is
        // what tells the two apart below.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Saved before closedir can change errno. A listing that failed halfway is dropped whole,
    // since in occupied_uids a missing name would make a used number look free.
    error = errno;
    ::closedir(dir);
    if (error != 0) return std::nullopt;
    return names;
}

// A name "{stem}.{extension}" split at its last full stop.
std::pair<std::string_view, std::string_view> stem_and_extension(std::string_view name) {
    // Both views point into `name` and must not outlive it. "12.velmora" gives "12" and "velmora";
    // "lock" gives itself and an empty extension.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// A regular file's bytes, opened without waiting (a FIFO never blocks) and at
// most `cap` of them; none when it cannot be read or is larger.
std::optional<std::vector<std::uint8_t>> read_checkpoint_file(const fs::path& path, std::uint64_t cap) {
    base::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // Type and size come from the open descriptor, not the path, so they describe the file that is
    // read below even if the name is replaced meanwhile.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > cap) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file here means the file shrank after fstat, and short content is refused rather
        // than returned padded with zeroes. An empty file skips the loop and gives an empty
        // vector, not none.
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return out;
}

base::json::Object read_sidecar(const fs::path& path) {
    auto bytes = read_checkpoint_file(path, kSidecarReadLimit);
    if (!bytes) return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!base::utf8::is_valid(text)) return {};
    auto value = base::json::parse(text);
    if (!value || !value->is_object()) return {};
    return std::move(value->as_object());
}

// Whether a checkpoint's sidecar says it was written after the file at `path`
// was last changed. A file that is not there is older than anything; a
// checkpoint without a time, or written in the same second, is not newer.
bool newer_than_file(const base::json::Object& metadata, const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    const base::json::Value* saved = metadata.find("saved");
    if (!saved || !saved->is_number()) return false;
    const double seconds = saved->as_f64();
    // An infinite time would beat every file time, hence the finite check. For a file changed at
    // second 100, a saved time of 100 is not newer and 101 is.
    return std::isfinite(seconds) && seconds > static_cast<double>(st.st_mtim.tv_sec);
}

bool rename_exclusive(const fs::path& from, const fs::path& to) {
    return base::atomic::rename_at(AT_FDCWD, from.string(), AT_FDCWD, to.string(), false).has_value();
}

// After its checkpoints moved out, a dead run's folder goes when it holds only
// what recovery itself leaves: sidecars, unfinished writes and "lock".
void remove_dead_run(const fs::path& folder) {
    int error = 0;
    auto names = folder_names(folder, error);
    if (!names) return;
    std::vector<fs::path> leftovers;
    // Nothing is deleted in this pass, so one unknown name leaves the folder untouched. A numbered
    // "velmora" document that could not be moved out counts as such a name and keeps the folder
    // too.
    for (const std::string& name : *names) {
        if (name == "lock") continue;
        const auto [stem, extension] = stem_and_extension(name);
        const bool sidecar = extension == "json" && checkpoint_number(stem);
        const bool unfinished = name.starts_with(".velmora-recovery-") && name.ends_with(".tmp");
        if (!sidecar && !unfinished) return;  // something of someone else's: the folder stays
        leftovers.push_back(folder / name);
    }
    // rmdir removes only an empty folder, so it comes last; a file added meanwhile keeps the
    // folder in place. The caller still holds the flock on "lock" during all this.
    for (const fs::path& file : leftovers) ::unlink(file.c_str());
    ::unlink((folder / "lock").c_str());
    ::rmdir(folder.c_str());
}

}  // namespace

Listing list(const fs::path& folder) {
    if (!validate_recovery_dir(folder)) return {};
    // Only an error from relock stops the listing; a `false` inside the result merely means this
    // is not one of the process's own run folders. For an own run folder whose lock file is gone,
    // this call writes a new one.
    if (!relock(folder, false)) return {};
    int error = 0;
    auto names = folder_names(folder, error);
    if (!names) return {};
    Listing out;
    for (const std::string& name : *names) {
        const auto [stem, extension] = stem_and_extension(name);
        if (extension != "velmora") continue;
        auto number = checkpoint_number(stem);
        if (!number) continue;
        out.emplace_back(*number, read_sidecar(folder / fmt::format("{}.json", stem)));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Unlike `list`, this counts a number as used when either of its files exists, so a lone "7.json"
// blocks 7. An unreadable folder is an error here, because an empty set would read as "all numbers
// free".
std::expected<std::set<std::uint64_t>, EngineError> occupied_uids(const fs::path& folder) {
    int error = 0;
    auto names = folder_names(folder, error);
    if (!names) return std::unexpected(os_error(folder, error));
    std::set<std::uint64_t> out;
    for (const std::string& name : *names) {
        const auto [stem, extension] = stem_and_extension(name);
        if (extension != "velmora" && extension != "json") continue;
        if (auto number = checkpoint_number(stem)) out.insert(*number);
    }
    return out;
}

// Enters the state's serial in `taken`, replacing it with fresh ones until one is free. Among n +
// 1 distinct candidates at least one is not in a set of n, which bounds the loop: with {4, 5}
// taken there are at most three tries. The caller must use the serial left in `state`, not the
// earlier one.
std::expected<void, EngineError> reserve_uid(DocState& state, std::set<std::uint64_t>& taken) {
    for (std::size_t tries = taken.size() + 1; tries > 0; --tries) {
        if (taken.insert(state.serial).second) return {};
        state.serial = take_serial();
    }
    return std::unexpected(os_text("no free recovery document uid"));
}

// Entries get fresh serials because the folders of different runs may use the same numbers. The
// document moves first and the sidecar follows only if that worked, so a document that stays
// behind keeps its sidecar.
void move_entries(const fs::path& source, const fs::path& destination) {
    for (const auto& [number, metadata] : list(source)) {
        const std::uint64_t fresh = take_serial();
        const auto [document_from, sidecar_from] = files(source, number);
        const auto [document_to, sidecar_to] = files(destination, fresh);
        // Never over a file that is there: an entry that cannot move stays where it is.
        if (rename_exclusive(document_from, document_to)) rename_exclusive(sidecar_from, sidecar_to);
    }
}

// Gathers the entries lying directly in the root and those of ended runs into this process's run
// folder. It reports no failure to the caller: what cannot be moved stays for a later call.
void take_over(const fs::path& folder) {
    const auto root = run_root_of(folder);
    if (!root) return;  // only a process's own run folder takes over
    move_entries(*root, folder);

    int error = 0;
    auto names = folder_names(*root, error);
    if (!names) return;
    for (const std::string& name : *names) {
        if (!name.starts_with("run-")) continue;
        const fs::path run = *root / name;
        if (same_directory(run, folder)) continue;
        struct stat st {};
        if (!validate_recovery_dir(run) || ::lstat((run / "lock").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Without O_CREAT a run whose lock file has just vanished is skipped, not given a new one.
        // The descriptor stays in scope to the end of the loop body, so the flock covers both move
        // and removal.
        base::Fd lock(::open((run / "lock").c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!lock) continue;
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {  // a live run is left alone without a word
                warn(fmt::format("recovery data in {} is left there: {}", run.string(), std::strerror(errno)));
            }
            continue;
        }
        // A flock belongs to the opened file, not to its name. Had the file been replaced between
        // open and flock, this lock would be on a file no other process looks at, so the match is
        // proved before anything moves.
        if (auto valid = validate_lock(run, lock.get()); !valid) {
            warn(fmt::format("recovery data in {} is left there: {}", run.string(), valid.error().text()));
            continue;
        }
        move_entries(run, folder);
        remove_dead_run(run);
    }
}

std::expected<std::vector<std::size_t>, EngineError> open(Session& session, const fs::path& source) {
    return open_with_publisher(session, source, [](const fs::path& target, std::span<const std::uint8_t> bytes) {
        return publish_recovery_file(target, bytes, false);
    });
}

// Reopens the checkpoints of `source` as session documents and writes each again under a new
// number in the session's recovery folder, or in `source` when it has none. `publish` writes the
// document files alone; sidecars go through publish_recovery_file. The result holds the indexes of
// the added documents, without entries that were already open, unreadable or damaged.
std::expected<std::vector<std::size_t>, EngineError> open_with_publisher(Session& session, const fs::path& source,
                                                                         const Publisher& publish) {
    if (auto valid = validate_recovery_dir(source); !valid) return std::unexpected(valid.error());
    auto from = access(source, false);
    if (!from) return std::unexpected(from.error());
    const fs::path destination = session.recovery_dir.value_or(source);
    auto created = secure_recovery_dir(destination);
    if (!created) return std::unexpected(created.error());
    auto to = access(destination, *created);
    if (!to) return std::unexpected(to.error());

    // Must precede the listing, so that entries moved in from ended runs are reopened in this same
    // call.
    take_over(source);
    const Listing entries = list(source);
    auto taken = occupied_uids(source);
    if (!taken) return std::unexpected(taken.error());
    if (from->canonical != to->canonical) {
        auto more = occupied_uids(destination);
        if (!more) return std::unexpected(more.error());
        taken->insert(more->begin(), more->end());
    }
    for (const DocState& state : session.docs) taken->insert(state.serial);

    std::vector<std::size_t> added;
    for (const auto& [number, metadata] : entries) {
        // Number and resolved folder must both match: entry 5 of another folder is a different
        // checkpoint.
        const bool open_already = std::any_of(session.docs.begin(), session.docs.end(), [&](const DocState& state) {
            return std::any_of(state.recovery_entries.begin(), state.recovery_entries.end(), [&](const auto& entry) {
                if (entry.second != number) return false;
                auto canonical = canonical_or_none(entry.first);
                return canonical && *canonical == from->canonical;
            });
        });
        if (open_already) continue;
        if (auto valid = validate_recovery_dir(source); !valid) return std::unexpected(valid.error());

        auto bytes = read_checkpoint_file(files(source, number).first, kDocumentReadLimit);
        if (!bytes) continue;
        std::vector<std::string> damage;
        auto doc = native::load(*bytes, &damage);
        if (!doc) continue;  // damaged: it stays for the next start to try
        for (const std::string& message : damage) warn(fmt::format("recovery entry {}: {}", number, message));
        std::optional<fs::path> path;
        if (const base::json::Value* stored = metadata.find("path"); stored && stored->is_string()) {
            path = fs::path(stored->as_string());
        }
        // Loaded before the path may be dropped below, so a document reopened as a copy still gets
        // the fonts found through its stored path.
        std::shared_ptr<const FontScope> fonts = path ? native::load_fonts(*doc, *path) : nullptr;
        if (path && !newer_than_file(metadata, *path)) {
            // The file was saved after this checkpoint (a run killed between the two):
            // saving the checkpoint there would put older work over newer.
            warn(fmt::format("recovery entry {} is older than {}; it is reopened as a copy without that path", number,
                             path->string()));
            path.reset();
        }

        DocState state(std::move(*doc), path);
        // `taken` already holds the numbers of the listed entries, so the new serial differs from
        // `number`. When source and destination are one folder, the discard below therefore cannot
        // hit the copy just written.
        if (auto reserved = reserve_uid(state, *taken); !reserved) return std::unexpected(reserved.error());
        // The old checkpoint is attached before the rewrite is tried. If that fails, the document
        // still refers to it and a later call finds it already open.
        state.recovery_entries.emplace_back(source, number);
        from->record(number);
        state.font_scope = std::move(fonts);
        state.saved = base::Shared<Document>(Document(*state.doc));  // changed until saved
        state.bump_revision();
        const std::size_t index = session.add_document(std::move(state));
        added.push_back(index);

        DocState& opened = session.docs[index];
        // Called on the spot, so that each failing step returns its error to one place. The new
        // document file is attached as soon as it is published; if the sidecar then fails, both
        // old and new entries stay attached.
        auto rewritten = [&]() -> std::expected<void, EngineError> {
            auto encoded = checkpoint_bytes(opened);
            if (!encoded) return std::unexpected(encoded.error());
            const auto [document_file, sidecar_file] = files(destination, opened.serial);
            if (auto published = publish(document_file, *encoded); !published) return published;
            to->record(opened.serial);
            opened.recovery_entries.emplace_back(destination, opened.serial);
            const std::string sidecar = sidecar_text(opened);
            return publish_recovery_file(
                sidecar_file, std::span(reinterpret_cast<const std::uint8_t*>(sidecar.data()), sidecar.size()), false);
        }();
        // The old checkpoint is discarded only once both new files are written; until then it
        // remains the fallback.
        if (rewritten) {
            discard(source, number);
            opened.recovery_entries = {{destination, opened.serial}};
        } else {
            warn(fmt::format("recovery entry {} kept: {}", number, rewritten.error().text()));
        }
    }
    return added;
}

}  // namespace velmora_engine::recovery
