/*
 * Decides whether automation may touch a path, by resolving it to a link-free absolute path and
 * comparing that with a canonical root. Two places hold roots: a process-wide configuration behind
 * a mutex, and a per-thread slot that the checks read. `configure` alone confines no thread; a
 * `Scope` must put the roots in the slot first. Null and empty roots are opposites: a null slot
 * allows access, while roots with neither folder set refuse it.
 */
#include "engine/file_access.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>

namespace velmora_engine::file_access {
namespace {

namespace fs = std::filesystem;

// Shared ownership keeps the roots alive for work in progress even after `configure` has replaced
// them.
thread_local std::shared_ptr<const AutomationRoots> t_roots_in_force;

std::mutex& configured_lock() {
    static std::mutex lock;
    return lock;
}

// Call with `configured_lock` held. It starts as empty roots rather than null, because null
// installed in a slot would lift the confinement.
std::shared_ptr<const AutomationRoots>& configured_roots() {
    static std::shared_ptr<const AutomationRoots> roots = std::make_shared<const AutomationRoots>();
    return roots;
}

// `realpath` needs every component to exist. `error` is written only on failure, and at once,
// before another call can change `errno`.
std::optional<fs::path> canonical_of(const fs::path& path, int& error) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        error = errno;
        return std::nullopt;
    }
    return fs::path(buffer);
}

// The C calls that open and resolve paths stop at a NUL byte, so a path
// holding one would name a different file than the one checked and reported.
bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

std::string nul_refusal(const fs::path& path) {
    std::string shown = path.string();
    for (char& c : shown) {
        if (c == '\0') c = '?';
    }
    return fmt::format("automation path rejected: path holds a NUL byte: {}", shown);
}

std::string cannot_resolve(const fs::path& path, int error) {
    return fmt::format("automation path rejected: cannot resolve {}: {}", path.string(), std::strerror(error));
}

// The check with what it found: the root it used and the resolved path.
std::expected<Confined, std::string> checked_path(const AutomationRoots& roots, const fs::path& path,
                                                  bool write_access) {
    const std::optional<Root>& root = write_access ? roots.write : roots.read;
    const char* kind = write_access ? "write" : "read";
    if (!root) {
        return std::unexpected(fmt::format("automation filesystem access is not granted: {} authority is absent: {}",
                                           kind, path.string()));
    }
    auto resolved = resolve(path);
    if (!resolved) return std::unexpected(resolved.error());
    // Compares the resolved path, not the given one: with the root `/work`, the path
    // `/work/../etc/x` begins with the root's components but resolves to `/etc/x`.
    if (!inside(*resolved, root->canonical)) {
        return std::unexpected(
            fmt::format("automation path rejected: outside the {} root {}: {}", kind, root->display, path.string()));
    }
    return Confined{root->canonical, std::move(*resolved)};
}

}  // namespace

std::expected<AutomationRoots, std::string> AutomationRoots::from_folders(const std::optional<fs::path>& read,
                                                                          const std::optional<fs::path>& write) {
    AutomationRoots roots;
    // An unset folder leaves its root absent, which refuses that kind of access. The first folder
    // that can't be made canonical ends the call, so half-built roots are never returned.
    for (auto [folder, slot] : {std::pair{&read, &roots.read}, std::pair{&write, &roots.write}}) {
        if (!*folder) continue;
        int error = 0;
        auto canonical = canonical_of(**folder, error);
        if (!canonical) return std::unexpected(fmt::format("{}: {}", (*folder)->string(), std::strerror(error)));
        *slot = Root{std::move(*canonical), (*folder)->string()};
    }
    return roots;
}

std::expected<void, std::string> AutomationRoots::check(const fs::path& path, bool write_access) const {
    auto checked = checked_path(*this, path, write_access);
    if (!checked) return std::unexpected(checked.error());
    return {};
}

// Scopes nest: each holds what it replaced, so they must end in reverse order and on the thread
// that made them.
Scope::Scope(std::shared_ptr<const AutomationRoots> roots) : previous_(std::exchange(t_roots_in_force, std::move(roots))) {}

Scope::~Scope() { t_roots_in_force = std::move(previous_); }

std::shared_ptr<const AutomationRoots> current() { return t_roots_in_force; }

void configure(std::shared_ptr<const AutomationRoots> roots) {
    std::lock_guard guard(configured_lock());
    // Null is stored as empty roots, so it withdraws all access instead of allowing it.
    configured_roots() = roots ? std::move(roots) : std::make_shared<const AutomationRoots>();
}

std::shared_ptr<const AutomationRoots> configured() {
    std::lock_guard guard(configured_lock());
    return configured_roots();
}

std::expected<void, std::string> check_read(const fs::path& path) {
    // Comes before the slot is looked at, so it also applies to threads without roots.
    if (holds_nul(path)) return std::unexpected(nul_refusal(path));
    if (!t_roots_in_force) return {};
    return t_roots_in_force->check(path, false);
}

std::expected<void, std::string> check_write(const fs::path& path) {
    if (holds_nul(path)) return std::unexpected(nul_refusal(path));
    if (!t_roots_in_force) return {};
    return t_roots_in_force->check(path, true);
}

std::expected<fs::path, std::string> resolve(const fs::path& path) {
    if (path.empty()) return std::unexpected(std::string("automation path rejected: path is empty"));
    if (holds_nul(path)) return std::unexpected(nul_refusal(path));

    // Absolute, with "." dropped and ".." kept.
    fs::path absolute;
    if (path.is_relative()) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return std::unexpected(cannot_resolve(path, errno));
        absolute = cwd;
    }
    // `..` stays because dropping it as text would be wrong after a link: if `/a/l` leads to
    // `/b/c`, then `/a/l/..` is `/b`, not `/a`. The empty part comes from a trailing separator.
    // For an absolute path the first part is `/`, which starts `absolute`.
    for (const fs::path& part : path) {
        if (part == "." || part.empty()) continue;
        absolute /= part;
    }

    // Walk up until a prefix can be made canonical, remembering the missing names.
    std::vector<fs::path> missing;
    fs::path prefix = absolute;
    // If `/data` leads to `/srv/d` and holds no `new`, then `/data/new/x` collects `x` and `new`,
    // finds `/srv/d`, and puts the names back in reverse order as `/srv/d/new/x`.
    for (;;) {
        int error = 0;
        if (auto canonical = canonical_of(prefix, error)) {
            fs::path out = std::move(*canonical);
            for (auto it = missing.rbegin(); it != missing.rend(); ++it) out /= *it;
            return out;
        }
        struct stat st {};
        // Something exists here although `realpath` failed. `lstat` doesn't follow links, so a
        // dangling link is seen as such; taken for a missing name, it would pass the check while
        // its target went unexamined.
        if (::lstat(prefix.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                return std::unexpected(
                    fmt::format("automation path rejected: a link that leads nowhere: {}", path.string()));
            }
            return std::unexpected(cannot_resolve(path, error));
        }
        // Only a name that doesn't exist lets the walk go up; a denied folder, for example, ends
        // it.
        if (errno != ENOENT) return std::unexpected(cannot_resolve(path, errno));
        const fs::path name = prefix.filename();
        if (name == "..") {
            return std::unexpected(fmt::format(
                "automation path rejected: parent traversal below a folder that doesn't exist: {}", path.string()));
        }
        // Nothing is left to climb to, so the loop must end here.
        if (name.empty() || !prefix.has_parent_path() || prefix.parent_path() == prefix) {
            return std::unexpected(cannot_resolve(path, ENOENT));
        }
        missing.push_back(name);
        prefix = prefix.parent_path();
    }
}

// Compares names only and resolves nothing, so both paths should already be canonical. A path
// equal to the root counts as inside.
bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) {  // a trailing separator of the root
            // Cancels the loop's own step, so `p` stays where it is while the empty part is passed
            // over.
            --p;
            continue;
        }
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

std::expected<std::optional<Confined>, std::string> confine(const fs::path& path, bool write_access) {
    if (holds_nul(path)) return std::unexpected(nul_refusal(path));
    if (!t_roots_in_force) return std::optional<Confined>();
    auto checked = checked_path(*t_roots_in_force, path, write_access);
    if (!checked) return std::unexpected(checked.error());
    return std::optional<Confined>(std::move(*checked));
}

}  // namespace velmora_engine::file_access
