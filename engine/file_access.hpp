// The automation file-access check: files that the control port and command
// scripts read or write must lie inside the configured read and write roots.
//
// The roots in force live in a per-thread slot. Work done for the control port
// or for a script installs the configured roots there (`Scope`) for its
// duration; the interface's own calls run with the slot empty, and an empty
// slot allows everything. Roots installed on one thread never confine another.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora_engine::file_access {

struct Root {
    std::filesystem::path canonical;  // links, "." and ".." resolved
    std::string display;              // as configured, for messages
};

struct AutomationRoots {
    std::optional<Root> read;   // absent: no reads are granted
    std::optional<Root> write;  // absent: no writes are granted

    // Roots from configured folders, each made canonical ("{}: {}" with the
    // folder and the system error when it cannot be).
    static std::expected<AutomationRoots, std::string> from_folders(const std::optional<std::filesystem::path>& read,
                                                                    const std::optional<std::filesystem::path>& write);

    // Allowed, or the refusal text.
    [[nodiscard]] std::expected<void, std::string> check(const std::filesystem::path& path, bool write) const;
};

// Installs roots in this thread's slot for the life of the scope (null empties
// the slot); the previous content comes back afterwards.
class Scope {
public:
    explicit Scope(std::shared_ptr<const AutomationRoots> roots);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::shared_ptr<const AutomationRoots> previous_;
};

// The roots in force on this thread, or null.
[[nodiscard]] std::shared_ptr<const AutomationRoots> current();

// The roots the control port and scripts run under. Until the shell configures
// them nothing is granted: every read and write of automation is refused.
void configure(std::shared_ptr<const AutomationRoots> roots);
[[nodiscard]] std::shared_ptr<const AutomationRoots> configured();

// Allowed when this thread has no roots in force, else AutomationRoots::check.
// A path holding a NUL byte is refused either way ("automation path rejected:
// path holds a NUL byte: {}", the NUL shown as "?"), as by `resolve` and `confine`.
[[nodiscard]] std::expected<void, std::string> check_read(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> check_write(const std::filesystem::path& path);

// An absolute path free of links: the longest prefix that exists, made
// canonical, followed by the names that do not exist yet. Refusals:
// "automation path rejected: path is empty", "... path holds a NUL byte: {}",
// "... cannot resolve {}: {}",
// "... a link that leads nowhere: {}", "... parent traversal below a folder
// that doesn't exist: {}".
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve(const std::filesystem::path& path);

// Whether every component of `root` equals the component of `path` at the
// same position (whole components: "/a/bc" is not inside "/a/b").
[[nodiscard]] bool inside(const std::filesystem::path& path, const std::filesystem::path& root);

// Where a checked operation works: nothing when this thread has no roots in
// force (the caller's path as it stands), else the canonical root the check
// used and the resolved path inside it. File operations open the resolved path
// from the root's folder without following links, so a link swapped in after
// the check cannot lead them out of the root.
struct Confined {
    std::filesystem::path root;
    std::filesystem::path resolved;
};
[[nodiscard]] std::expected<std::optional<Confined>, std::string> confine(const std::filesystem::path& path,
                                                                         bool write);

}  // namespace velmora_engine::file_access
