// Packaging a document and copying its placed files out: the confined output
// folder every such write goes through (nothing outside the chosen folder,
// nothing through a symbolic link, nothing over what is not a plain file,
// each file replaced in one rename), the safe file names, "links.copyTo" and
// "file.package".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/fd.hpp"
#include "base/io_error.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/error.hpp"
#include "fonts/face.hpp"

namespace velmora_compose {
struct ComposedStory;
}

namespace velmora_engine::cmd::package {

// "{path}: {message}" as a document error.
[[nodiscard]] EngineError path_error(const std::filesystem::path& path, std::string_view message);
[[nodiscard]] EngineError path_error(const std::filesystem::path& path, const base::IoError& error);

// Makes sure `dir` is a real folder, creating it and its missing ancestors;
// the ancestors may be links to folders, the folder itself only when
// `accept_link`.
[[nodiscard]] std::expected<void, EngineError> ensure_real_directory(const std::filesystem::path& dir,
                                                                     bool accept_link);

// A temporary file beside a target, removed unless it is renamed into place;
// the folder stays open while the file lives.
struct PendingFile {
    base::Fd folder;
    base::atomic::TempFile file;
};

// A folder that confines writes: the path as the caller gave it and its
// canonical form, taken once.
class OutputRoot {
public:
    [[nodiscard]] static std::expected<OutputRoot, EngineError> make(std::filesystem::path requested);

    // The requested path joined with `name` when that lies directly inside it.
    [[nodiscard]] std::expected<std::filesystem::path, EngineError> child(std::string_view name) const;
    [[nodiscard]] std::expected<void, EngineError> validate_directory(const std::filesystem::path& dir) const;
    // True when a regular file is there, false when nothing is.
    [[nodiscard]] std::expected<bool, EngineError> validate_file_entry(const std::filesystem::path& file) const;
    [[nodiscard]] std::expected<PendingFile, EngineError> temporary_file(const std::filesystem::path& target,
                                                                         std::optional<unsigned> mode) const;
    [[nodiscard]] std::expected<void, EngineError> write(const std::filesystem::path& target,
                                                         std::span<const std::uint8_t> bytes) const;
    [[nodiscard]] std::expected<void, EngineError> copy(const std::filesystem::path& source,
                                                        const std::filesystem::path& destination) const;

    // Flushes every folder a file was renamed into since the last call, each
    // once. Each file is flushed before its rename; its folder's flush waits
    // for this call, which a command makes before it reports success. Safe to
    // call from several threads, as are `write` and `copy`.
    [[nodiscard]] std::expected<void, EngineError> flush_folders() const;

    // From now on every file written or copied is kept aside, flushed under
    // its temporary name beside its target, until `release_held` renames them
    // all into place; the files still held when the last copy of the root
    // goes are removed, so work that stops half-way leaves every target as it
    // was. The folders of held files stay open while they are held.
    void hold_writes() const;
    // Renames the held files over their targets, in the order they were
    // written; the first failure stops it (the files not yet renamed are removed).
    [[nodiscard]] std::expected<void, EngineError> release_held() const;

    [[nodiscard]] const std::filesystem::path& requested() const { return requested_; }
    [[nodiscard]] const std::filesystem::path& canonical() const { return canonical_; }

private:
    // A file written and kept aside until its release.
    struct Held {
        PendingFile pending;
        std::filesystem::path target;
    };
    // What the copies of a root share: the folders renamed into and not yet
    // flushed, and the held files with their open folders (declared first,
    // so they close after the files are removed).
    struct Unflushed {
        std::mutex lock;
        std::vector<std::filesystem::path> folders;
        bool holding = false;
        std::vector<std::pair<std::filesystem::path, base::Fd>> held_folders;
        std::vector<Held> held;
    };

    OutputRoot(std::filesystem::path requested, std::filesystem::path canonical)
        : requested_(std::move(requested)), canonical_(std::move(canonical)), unflushed_(std::make_shared<Unflushed>()) {}
    [[nodiscard]] std::expected<base::Fd, EngineError> open_folder(const std::filesystem::path& dir) const;
    [[nodiscard]] std::expected<void, EngineError> publish(PendingFile& pending,
                                                           const std::filesystem::path& target) const;
    [[nodiscard]] std::expected<void, EngineError> rename_into_place(PendingFile& pending,
                                                                     const std::filesystem::path& target) const;

    std::filesystem::path requested_;
    std::filesystem::path canonical_;
    std::shared_ptr<Unflushed> unflushed_;
};

// One safe file name from any name: the last path piece, trimmed, markup and
// control characters as "_", at most 200 bytes, no trailing dots or spaces;
// the fallback when nothing is left; "_" before a reserved device name.
[[nodiscard]] std::string safe_component(std::string_view name, std::string_view fallback);
// "con", "prn", "aux", "nul", "com1"…"com9", "lpt1"…"lpt9" before the first
// dot, compared under compatibility caseless matching.
[[nodiscard]] bool is_reserved_windows_name(std::string_view name);
// `name`, or "{stem} {n}{extension}" with the least n from 2 that no used
// name matches (canonical caseless); the used list gains the result.
[[nodiscard]] std::string unique_name(std::string name, std::vector<std::string>& used);
// The path of "{base}.{extension}" inside `dir`.
[[nodiscard]] std::expected<std::filesystem::path, EngineError> package_output_path(const std::filesystem::path& dir,
                                                                                    std::string_view base,
                                                                                    std::string_view extension);

struct WrittenLinks {
    velmora_doc::Document doc;
    std::vector<std::filesystem::path> files;
    std::vector<velmora_doc::ids::AssetId> assets;  // the asset of each file
    std::vector<const velmora_doc::Asset*> sources;  // what each file holds, owned by `doc`'s snapshot
};
// Names the files of the embedded placed files the document uses (or those
// of `only`) inside `folder` and gives a copy of the document whose links
// point at them; nothing is written yet.
[[nodiscard]] std::expected<WrittenLinks, EngineError> plan_links(
    const velmora_doc::Document& doc, const OutputRoot& root, const std::filesystem::path& folder,
    const std::optional<std::vector<velmora_doc::ids::AssetId>>& only);
// Writes the planned files, several at once; the first failure in order.
[[nodiscard]] std::expected<void, EngineError> write_planned(const WrittenLinks& plan, const OutputRoot& root);
// Both of the above.
[[nodiscard]] std::expected<WrittenLinks, EngineError> write_links(
    const velmora_doc::Document& doc, const OutputRoot& root, const std::filesystem::path& folder,
    const std::optional<std::vector<velmora_doc::ids::AssetId>>& only);

// Adds every face that draws glyphs in the story (nested stories to depth 16), each once.
void drawn_faces(const velmora_compose::ComposedStory& story, std::size_t depth,
                 std::vector<velmora_fonts::fontdb::FaceRef>& faces);
// Copies the face's font file into the fonts folder; the report's note for it.
[[nodiscard]] std::string copy_font(const OutputRoot& root, const velmora_fonts::fontdb::FontFace& face,
                                    const std::filesystem::path& folder, std::vector<std::filesystem::path>& copied,
                                    std::vector<std::string>& used, std::vector<std::filesystem::path>& written);

Result copy_links(Session& session, const base::json::Value& params);
Result package(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::package
