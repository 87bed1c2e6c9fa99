// The confined output folder and the safe file names of packages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/utf8.hpp"
#include "engine/cmd/file/package.hpp"
#include "engine/file_access.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::package {
namespace {

namespace fs = std::filesystem;

// The path's components as path comparison sees them: repeated separators
// and single dots after the first component are dropped, so a//b equals a/b
// and a trailing separator makes no difference.
std::vector<fs::path> out_components(const fs::path& p) {
    std::vector<fs::path> out;
    for (const fs::path& part : p) {
        // A path with a trailing separator ends in an empty component when iterated; dropping it
        // makes out/ and out the same.
        if (part.empty()) continue;
        // A leading dot is kept, so ./a and a stay different. Double dots are kept too: a/../b has
        // three components here, and nothing in this helper resolves them.
        if (part == "." && !out.empty()) continue;
        out.push_back(part);
    }
    return out;
}

// Joins with the path operator, so the parts "/", "a" and "b" give /a/b. No parts give an empty
// path, which out_parent returns for a single relative name.
fs::path out_join(std::span<const fs::path> parts) {
    fs::path out;
    for (const fs::path& part : parts) out /= part;
    return out;
}

// Compares whole components, so /out/ab does not start with /out/a. Only the spelling counts:
// links and double dots are not resolved, which is why validate_directory repeats the test on
// canonical paths.
bool out_starts_with(const fs::path& path, const fs::path& prefix) {
    const auto a = out_components(path);
    const auto b = out_components(prefix);
    // The size test has to come first, because std::equal reads as many components from the path
    // as the prefix has.
    return b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

bool out_same(const fs::path& a, const fs::path& b) { return out_components(a) == out_components(b); }

// The path without its last component; none for a root or an empty path.
std::optional<fs::path> out_parent(const fs::path& p) {
    // For /out/pkg/ the result is /out. For a single relative name such as pkg it is an empty
    // path, not none, so callers that walk upwards have to test for both.
    const auto parts = out_components(p);
    if (parts.empty() || parts.back() == p.root_directory() || parts.back() == p.root_path()) return std::nullopt;
    return out_join(std::span(parts).first(parts.size() - 1));
}

std::string out_display(const fs::path& p) { return base::utf8::lossy(p.native()); }

// Reads errno at the moment of the call, so it must directly follow the failed system call, before
// anything else can overwrite the value.
base::IoError out_errno() { return base::IoError::system(errno); }

std::expected<struct stat, base::IoError> out_lstat(const fs::path& p) {
    struct stat st {};
    // lstat describes a link itself and not what it points to, which lets the callers tell a link
    // from a real directory or file.
    if (::lstat(p.c_str(), &st) != 0) return std::unexpected(out_errno());
    return st;
}

std::expected<fs::path, base::IoError> out_canonical(const fs::path& p) {
    std::error_code ec;
    // Canonical paths exist only for entries that exist, so callers create or check the entry
    // first. The error code overload reports a failure here as a value instead of throwing.
    fs::path c = fs::canonical(p, ec);
    if (ec) return std::unexpected(base::IoError::system(ec.value()));
    return c;
}

// The one existing entry check of `ensure_real_directory`.
std::expected<void, EngineError> out_check_dir(const fs::path& dir, const struct stat& st, bool accept_link) {
    if (S_ISDIR(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // stat follows the link, so a dangling link or one to a plain file fails this test and is
        // refused like any link where links are not accepted.
        if (accept_link && ::stat(dir.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return {};
        return std::unexpected(path_error(dir, "refusing a redirected output directory"));
    }
    return std::unexpected(path_error(dir, "output path is not a directory"));
}

// ICU owns the shared instances, so the result must not be deleted. Null means the normalization
// data could not be had, and out_fold then does with plain case folding.
const icu::Normalizer2* out_normalizer(bool compatibility) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n =
        compatibility ? icu::Normalizer2::getNFKCCasefoldInstance(status) : icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// Caseless match: NFD(fold(NFD(x))), or with compatibility NFKC_Casefold.
std::string out_fold(std::string_view text, bool compatibility) {
    // A composed É and an E followed by a combining acute both end as e plus the accent, so the
    // two spellings match. With compatibility, full-width letters also become their ordinary
    // lower-case forms.
    const icu::Normalizer2* n = out_normalizer(compatibility);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (n != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        if (compatibility) {
            u = n->normalize(u, status);
        } else {
            u = n->normalize(u, status);
            u.foldCase();
            status = U_ZERO_ERROR;
            // Case folding does not keep text normalized, so equal names could still differ
            // without this second pass.
            u = n->normalize(u, status);
        }
    } else {
        u.foldCase();
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Covers the control characters up to 0x1F, DEL with the range up to 0x9F, and the punctuation
// that Windows refuses in file names.
bool out_forbidden(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|': return true;
        default: return false;
    }
}

}  // namespace

EngineError path_error(const std::filesystem::path& path, std::string_view message) {
    return EngineError::doc(fmt::format("{}: {}", out_display(path), message));
}

EngineError path_error(const std::filesystem::path& path, const base::IoError& error) {
    return EngineError::doc(fmt::format("{}: {}", out_display(path), error.text()));
}

std::expected<void, EngineError> ensure_real_directory(const std::filesystem::path& dir, bool accept_link) {
    // Walk up to the first entry that exists, then create the missing ones downwards.
    std::vector<fs::path> missing;
    // With only /out present and /out/a/b asked for, the walk collects b and then a, and the
    // second loop creates them in reverse, a before b.
    fs::path current = dir;
    bool links_ok = accept_link;
    while (true) {
        const auto st = out_lstat(current);
        if (st) {
            if (auto checked = out_check_dir(current, *st, links_ok); !checked) return checked;
            break;
        }
        // Only a missing entry lets the walk go on. Any other failure, such as a denied search
        // permission, ends it before anything has been created.
        if (st.error().code != ENOENT) return std::unexpected(path_error(current, st.error()));
        missing.push_back(current);
        const auto parent = out_parent(current);
        // A relative path ends here with an empty parent; its first component is then created in
        // the working directory.
        if (!parent || parent->empty() || out_same(*parent, current)) break;
        current = *parent;
        // The caller's choice about links applies to the last component alone. Above it, a link is
        // accepted as long as it leads to a directory.
        links_ok = true;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is let through because another process may have created the entry since the walk;
        // the lstat below then decides whether it is a directory. The umask reduces the 0777.
        if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(path_error(*it, out_errno()));
        const auto st = out_lstat(*it);
        if (!st) return std::unexpected(path_error(*it, st.error()));
        // A link is refused here even with accept_link, since the entry was absent a moment ago
        // and should now be the directory just made.
        if (!S_ISDIR(st->st_mode)) {
            return std::unexpected(path_error(*it, "output directory was redirected while it was being created"));
        }
    }
    return {};
}

std::expected<OutputRoot, EngineError> OutputRoot::make(std::filesystem::path requested) {
    // The write permission is asked for before ensure_real_directory, so a refused request leaves
    // no folder behind.
    if (auto allowed = file_access::check_write(requested); !allowed) {
        return std::unexpected(EngineError::doc(allowed.error()));
    }
    if (auto real = ensure_real_directory(requested, false); !real) return std::unexpected(real.error());
    // Needs the directory to exist, hence after its creation. The root keeps both forms: the
    // requested one to compare spelled paths, the canonical one to compare resolved paths and to
    // open folders from.
    auto canonical = out_canonical(requested);
    if (!canonical) return std::unexpected(path_error(requested, canonical.error()));
    return OutputRoot(std::move(requested), std::move(*canonical));
}

std::expected<std::filesystem::path, EngineError> OutputRoot::child(std::string_view name) const {
    // Joining an absolute name replaces the whole path, and a/b adds two components; in both cases
    // the parent is no longer the root and the name is refused. An empty name adds nothing, so its
    // parent lies one level too high and fails as well. Nothing is created here.
    const fs::path joined = requested_ / fs::path(name);
    const auto parent = out_parent(joined);
    if (!parent || !out_same(*parent, requested_)) return std::unexpected(path_error(joined, "invalid output directory name"));
    return joined;
}

std::expected<void, EngineError> OutputRoot::validate_directory(const std::filesystem::path& dir) const {
    // This first test looks at the path as spelled, before the directory may be created. The one
    // on the canonical path below has to wait until it exists, and catches what only resolving
    // shows.
    if (!out_starts_with(dir, requested_)) {
        return std::unexpected(path_error(dir, "output path is outside the selected directory"));
    }
    if (auto real = ensure_real_directory(dir, false); !real) return real;
    const auto canonical = out_canonical(dir);
    if (!canonical) return std::unexpected(path_error(dir, canonical.error()));
    if (!out_starts_with(*canonical, canonical_)) {
        return std::unexpected(path_error(dir, "output directory resolves outside the selected directory"));
    }
    return {};
}

std::expected<bool, EngineError> OutputRoot::validate_file_entry(const std::filesystem::path& file) const {
    // Returns true for an existing regular file and false for a free name; anything else is an
    // error. As a side effect the parent directory is created when it is missing.
    const auto parent = out_parent(file);
    if (!parent) return std::unexpected(path_error(file, "output file has no parent directory"));
    if (auto dir = validate_directory(*parent); !dir) return std::unexpected(dir.error());
    if (!out_starts_with(file, requested_)) {
        return std::unexpected(path_error(file, "output file is outside the selected directory"));
    }
    const auto st = out_lstat(file);
    if (!st) {
        if (st.error().code == ENOENT) return false;
        return std::unexpected(path_error(file, st.error()));
    }
    if (S_ISREG(st->st_mode)) return true;
    if (S_ISLNK(st->st_mode)) return std::unexpected(path_error(file, "refusing to replace a redirected output file"));
    return std::unexpected(path_error(file, "output path is not a regular file"));
}

// The folder opened from the root's canonical path one component at a time,
// never following a link, so that nothing swapped in after the checks leads
// the write out of the root.
std::expected<base::Fd, EngineError> OutputRoot::open_folder(const std::filesystem::path& dir) const {
    // Expects a folder that validate_directory has accepted, since the first components are
    // skipped by count and not compared. With /out as the root and /out/a/b as the folder, two
    // components are skipped and a and b are opened in turn.
    const auto inner = out_components(dir);
    const auto outer = out_components(requested_);
    base::Fd fd(::open(canonical_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::unexpected(path_error(dir, out_errno()));
    for (std::size_t i = outer.size(); i < inner.size(); ++i) {
        // O_NOFOLLOW does not stop a double dot, which is a real directory entry and no link, so
        // it is refused by name.
        if (inner[i] == "..") return std::unexpected(path_error(dir, "output path is outside the selected directory"));
        base::Fd next(::openat(fd.get(), inner[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A link in this place shows up as one of these two codes; a plain file gives ENOTDIR
            // as well.
            if (errno == ELOOP || errno == ENOTDIR) {
                return std::unexpected(path_error(dir, "refusing a redirected output directory"));
            }
            return std::unexpected(path_error(dir, out_errno()));
        }
        fd = std::move(next);
    }
    return fd;
}

std::expected<PendingFile, EngineError> OutputRoot::temporary_file(const std::filesystem::path& target,
                                                                   std::optional<unsigned> mode) const {
    const auto parent = out_parent(target);
    if (!parent) return std::unexpected(path_error(target, "output file has no parent directory"));
    if (auto dir = validate_directory(*parent); !dir) return std::unexpected(dir.error());
    // A held file's folder stays open with the root, once for all its files.
    base::Fd own;
    // Stays -1 unless the root is holding writes. In that case the folder comes from the shared
    // list and `own` remains empty.
    int folder_fd = -1;
    {
        // The lock covers both the search and the opening, so two threads writing to one folder
        // share a single entry.
        const std::scoped_lock held(unflushed_->lock);
        if (unflushed_->holding) {
            auto& folders = unflushed_->held_folders;
            auto open = std::ranges::find_if(folders, [&](const auto& entry) { return out_same(entry.first, *parent); });
            if (open == folders.end()) {
                auto folder = open_folder(*parent);
                if (!folder) return std::unexpected(folder.error());
                folders.emplace_back(*parent, std::move(*folder));
                open = folders.end() - 1;
            }
            folder_fd = open->second.get();
        }
    }
    if (folder_fd < 0) {
        auto folder = open_folder(*parent);
        if (!folder) return std::unexpected(folder.error());
        own = std::move(*folder);
        folder_fd = own.get();
    }
    // The temporary file is made in the target's own folder, because a rename replaces a file in
    // one step only within one file system.
    auto file = base::atomic::TempFile::create(folder_fd, ".velmora-package-", ".tmp", 0666);
    if (!file) return std::unexpected(path_error(target, file.error()));
    // fchmod is not subject to the umask, so the new file gets exactly these bits. Without a mode,
    // the file keeps what its creation gave it.
    if (mode) {
        int rc = 0;
        do {
            rc = ::fchmod(file->fd(), static_cast<mode_t>(*mode & 07777));
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) return std::unexpected(path_error(target, out_errno()));
    }
    // The folder's descriptor travels with the file, as publishing later names only the file
    // inside it. For a held file the root's list keeps the folder open instead.
    return PendingFile{std::move(own), std::move(*file)};
}

// Flushes the file, then renames it into place, or keeps it aside while the
// root holds its writes.
std::expected<void, EngineError> OutputRoot::publish(PendingFile& pending, const std::filesystem::path& target) const {
    // Syncing before the rename matters: otherwise a crash could leave the target name on a file
    // whose contents never reached the disk.
    if (auto synced = base::atomic::full_sync(pending.file.fd()); !synced) {
        return std::unexpected(path_error(target, synced.error()));
    }
    // A late write error can surface at close, so it is checked. Held files also take up no
    // descriptor of their own while they wait.
    if (auto closed = pending.file.close(); !closed) return std::unexpected(path_error(target, closed.error()));
    {
        const std::scoped_lock held(unflushed_->lock);
        if (unflushed_->holding) {
            // Success now means kept, not in place: the target is unchanged until release_held.
            // The pending file is moved away, so the caller must not use it again.
            unflushed_->held.push_back(Held{std::move(pending), target});
            return {};
        }
    }
    return rename_into_place(pending, target);
}

// Checks the target once more, renames the flushed file over it and notes
// the folder for `flush_folders`.
std::expected<void, EngineError> OutputRoot::rename_into_place(PendingFile& pending,
                                                               const std::filesystem::path& target) const {
    // Time has passed since the first check, for held files possibly a lot, so the target may have
    // become a link or a directory. Whether it exists makes no difference here.
    if (auto again = validate_file_entry(target); !again) return std::unexpected(again.error());
    if (auto moved = pending.file.publish(target.filename().string(), true); !moved) {
        return std::unexpected(path_error(target, moved.error()));
    }
    if (const auto parent = out_parent(target)) {
        const std::scoped_lock held(unflushed_->lock);
        // Noted after the rename, because only a sync that follows it covers the new entry. A
        // folder with many files is listed once.
        if (std::ranges::find(unflushed_->folders, *parent) == unflushed_->folders.end())
            unflushed_->folders.push_back(*parent);
    }
    return {};
}

void OutputRoot::hold_writes() const {
    // From here on publish keeps finished files aside, until release_held puts them in place.
    const std::scoped_lock held(unflushed_->lock);
    unflushed_->holding = true;
}

std::expected<void, EngineError> OutputRoot::release_held() const {
    std::vector<Held> held;
    {
        const std::scoped_lock guard(unflushed_->lock);
        // The list is taken out under the lock and worked through without it, as rename_into_place
        // takes the same lock.
        held.swap(unflushed_->held);
        unflushed_->holding = false;
    }
    for (Held& file : held) {
        // Files go into place in the order they were published. The first failure ends the loop:
        // those already renamed stay, and the rest are not placed.
        if (auto placed = rename_into_place(file.pending, file.target); !placed) return placed;
    }
    return {};
}

std::expected<void, EngineError> OutputRoot::flush_folders() const {
    // A rename is durable only once the folder itself is synced. Held files add their folder when
    // they are renamed, so this has to run after release_held.
    std::vector<fs::path> folders;
    {
        const std::scoped_lock held(unflushed_->lock);
        folders.swap(unflushed_->folders);
    }
    for (const fs::path& folder : folders) {
        auto opened = open_folder(folder);
        if (!opened) return std::unexpected(opened.error());
        if (auto synced = base::atomic::full_sync(opened->get()); !synced) {
            return std::unexpected(path_error(folder, synced.error()));
        }
    }
    return {};
}

std::expected<void, EngineError> OutputRoot::write(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) const {
    const auto exists = validate_file_entry(target);
    if (!exists) return std::unexpected(exists.error());
    std::optional<unsigned> mode;
    if (*exists) {
        const auto st = out_lstat(target);
        if (!st) return std::unexpected(path_error(target, st.error()));
        // Replacing a file by rename puts a new file under the name, so the old permissions have
        // to be carried over by hand.
        mode = static_cast<unsigned>(st->st_mode & 07777);
    }
    auto pending = temporary_file(target, mode);
    if (!pending) return std::unexpected(pending.error());
    if (auto written = base::atomic::write_all(pending->file.fd(), bytes); !written) {
        return std::unexpected(path_error(target, written.error()));
    }
    return publish(*pending, target);
}

std::expected<void, EngineError> OutputRoot::copy(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination) const {
    const auto exists = validate_file_entry(destination);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) {
        const auto a = out_canonical(destination);
        const auto b = out_canonical(source);
        // Copying a file onto itself is already done. If either path can't be resolved, the copy
        // goes on, and a missing source is reported by the open below.
        if (a && b && *a == *b) return {};
    }
    base::Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return std::unexpected(path_error(source, out_errno()));
    struct stat st {};
    // Size and mode come from the open descriptor, so they belong to the very file that is read.
    if (::fstat(in.get(), &st) != 0) return std::unexpected(path_error(source, out_errno()));
    auto pending = temporary_file(destination, static_cast<unsigned>(st.st_mode & 07777));
    if (!pending) return std::unexpected(pending.error());
    // The kernel copies between the files where it can (no trip through this
    // process, shared blocks on file systems that allow it); a plain read and
    // write loop does the rest.
    off_t remaining = st.st_size;
    while (remaining > 0) {
        // Null offsets make the call advance both file positions, so the read loop picks up
        // exactly where this one stops.
        const ssize_t n = ::copy_file_range(in.get(), nullptr, pending->file.fd(), nullptr,
                                            static_cast<std::size_t>(remaining), 0);
        if (n < 0 && errno == EINTR) continue;
        // Failure is not reported here: the kernel may not support this pair of files, and a real
        // read error comes up again in the loop below.
        if (n <= 0) break;
        remaining -= n;
    }
    std::vector<std::uint8_t> buffer(1 << 16);
    while (true) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(path_error(destination, out_errno()));
        }
        // After a complete kernel copy the first read already ends here. A file that reports a
        // size of zero but has contents is copied entirely by this loop.
        if (n == 0) break;
        if (auto written = base::atomic::write_all(pending->file.fd(), std::span(buffer).first(static_cast<std::size_t>(n)));
            !written) {
            return std::unexpected(path_error(destination, written.error()));
        }
    }
    return publish(*pending, destination);
}

std::string safe_component(std::string_view name, std::string_view fallback) {
    std::string_view piece;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        // The end of the name counts as a separator too, so the last piece is also taken. Empty
        // pieces are skipped: C:\art\logo.png gives logo.png, and art/ gives art.
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (i > start) piece = name.substr(start, i - start);
            start = i + 1;
        }
    }
    const std::string clean = base::utf8::lossy(piece);
    const std::string_view trimmed = base::utf8::trim_white_space(clean);
    std::string out;
    for (std::size_t at = 0; at < trimmed.size();) {
        const char32_t c = base::utf8::decode(trimmed, at);
        std::string next;
        if (out_forbidden(c)) {
            next = "_";
        } else {
            base::utf8::append(next, c);
        }
        // The limit is 200 bytes of UTF-8, not characters, and the text stops before a character
        // that would not fit, so none is cut in half.
        if (out.size() + next.size() > 200) break;
        out += next;
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // Trailing dots and spaces are gone by now, so a name such as "..." has become empty and takes
    // the fallback, which is used as given.
    if (out.empty() || out == "." || out == "..") out = std::string(fallback);
    if (is_reserved_windows_name(out)) out.insert(out.begin(), '_');
    return out;
}

bool is_reserved_windows_name(std::string_view name) {
    // Only the part before the first dot counts: nul.tar.gz is reserved, console.txt is not, and
    // "aux .txt" is, once its space is dropped.
    std::string_view head = name.substr(0, name.find('.'));
    while (!head.empty() && (head.back() == ' ' || head.back() == '.')) head.remove_suffix(1);
    if (head.empty()) return false;
    // Compatibility folding turns a superscript digit into a plain one, so COM¹ is caught as com1.
    const std::string folded = out_fold(head, true);
    for (const std::string_view reserved : {"con", "prn", "aux", "nul"}) {
        if (folded == reserved) return true;
    }
    for (int n = 1; n <= 9; ++n) {
        if (folded == fmt::format("com{}", n) || folded == fmt::format("lpt{}", n)) return true;
    }
    return false;
}

std::string unique_name(std::string name, std::vector<std::string>& used) {
    // The counter goes before the last extension: a.tar.gz becomes "a.tar 2.gz".
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string candidate = name;
    std::int32_t counter = 2;
    std::string folded = out_fold(candidate, false);
    for (std::size_t i = 0; i < used.size();) {
        if (out_fold(used[i], false) == folded) {
            candidate = fmt::format("{} {}{}", stem, counter, extension);
            folded = out_fold(candidate, false);
            counter = counter == INT32_MAX ? counter : counter + 1;
            // The new candidate may equal a name already passed, so the search starts over. With
            // "logo 2.png" and "Logo.png" used, logo.png fails on the second, "logo 2.png" on the
            // first, and "logo 3.png" is taken.
            i = 0;
            continue;
        }
        ++i;
    }
    // Recording the result here makes the order of calls matter: the first caller keeps the plain
    // name.
    used.push_back(candidate);
    return candidate;
}

std::expected<std::filesystem::path, EngineError> package_output_path(const std::filesystem::path& dir,
                                                                      std::string_view base, std::string_view extension) {
    const fs::path joined = dir / fs::path(fmt::format("{}.{}", base, extension));
    const auto parent = out_parent(joined);
    // A separator inside the base or the extension would add a component and change the parent, so
    // this refuses it. The test is on the spelling alone and touches no files.
    if (!parent || !out_same(*parent, dir)) {
        return std::unexpected(bad("file.package", "an output filename would be outside the selected directory"));
    }
    return joined;
}

}  // namespace velmora_engine::cmd::package
