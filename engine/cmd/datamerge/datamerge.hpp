// Data merge: attaching a data source to a document and keeping it in step
// with its file, placeholders that bind fields to the template, and the
// options, preview and merged documents built from the records.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/cmd/datamerge/datamerge_parse.hpp"
#include "engine/cmd/read_path.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd::datamerge {

using velmora_doc::datamerge::DataSource;
using velmora_doc::datamerge::MergeOptions;
using velmora_doc::datamerge::Placeholder;

// The most a source file may hold.
inline constexpr std::uint64_t kSourceReadCap = std::uint64_t{256} << 20;

std::span<const CommandSpec> specs();

// --- reading sources from parameters ---------------------------------------------

// A source file taken from "path" or from "bytes"/"base64" with "name".
struct TakenFile {
    std::vector<std::uint8_t> bytes;
    std::string name;
    std::optional<std::string> path;
};

[[nodiscard]] std::expected<std::optional<parse::Delimiter>, std::string> delim_param(const base::json::Value& params);
[[nodiscard]] std::expected<TakenFile, std::string> take_file(const base::json::Value& params);
[[nodiscard]] std::expected<parse::Table, std::string> parse_file(std::span<const std::uint8_t> bytes,
                                                                std::string_view name,
                                                                std::optional<parse::Delimiter> delimiter,
                                                                std::optional<std::string_view> sheet);
// The table of inline "rows", "csv", or a file, with the source's folder.
struct InlineSource {
    parse::Table table;
    std::optional<std::string> folder;
};
[[nodiscard]] std::expected<InlineSource, std::string> load_inline(const base::json::Value& params);
// Whether the parameters carry a source of their own.
[[nodiscard]] bool names_inline_source(const base::json::Value& params);
// The folder holding a path; none for a root, a bare name or an empty path.
[[nodiscard]] std::optional<std::string> parent_dir(std::string_view path);
[[nodiscard]] base::json::Value field_pairs(std::span<const parse::DataField> fields);
[[nodiscard]] base::json::Value fields_json(std::span<const parse::DataField> fields,
                                            const std::vector<Placeholder>* placeholders);

// --- hooks of the file commands and the merge ----------------------------------------

// Checks each source's file against the disk on open; a file no longer at its
// path is looked for at its relative path beside the document.
void resolve_sources_on_open(Document& doc, const std::optional<std::string>& doc_path);
// Stores each source's path relative to the folder the document is saved in.
void refresh_relative_paths(Document& doc, std::string_view target);
// Records the first source's status on the active document without an undo entry.
void remember_source_status(Session& session, parse::SourceStatus status);

// --- placeholders ------------------------------------------------------------------------

// Moves text placeholders and text hyperlinks of a story that start at or
// after `at` by `distance` bytes.
void shift_after(Document& doc, StoryId story, std::uint64_t at, std::int64_t distance);
// Keeps every placeholder on its item, its text or its token after an edit;
// a document without placeholders pays one length test.
void sync_placeholders(Document& doc);
[[nodiscard]] std::expected<base::json::Value, std::string> add_placeholder(Document& doc, const Selection& sel,
                                                                           const base::json::Value& params,
                                                                           const std::string& field);

// --- options ---------------------------------------------------------------------------------

[[nodiscard]] std::expected<void, std::string> apply_options(MergeOptions& options, const base::json::Value& params);
[[nodiscard]] std::expected<void, std::string> validate(const MergeOptions& options);
[[nodiscard]] base::json::Value options_json(const MergeOptions& options);

// --- handlers ----------------------------------------------------------------------------------

Result source_select(Session& session, const base::json::Value& params);
Result source_update(Session& session, const base::json::Value& params);
Result source_remove(Session& session, const base::json::Value& params);
Result fields(Session& session, const base::json::Value& params);
Result placeholder_add(Session& session, const base::json::Value& params);
Result placeholder_remove(Session& session, const base::json::Value& params);
Result options_cmd(Session& session, const base::json::Value& params);
Result preview_cmd(Session& session, const base::json::Value& params);
Result preview_stop(Session& session, const base::json::Value& params);
Result merge_cmd(Session& session, const base::json::Value& params);

// The most pages a merge may make.
inline constexpr std::uint64_t kMaxMergePages = 9999;

}  // namespace velmora_engine::cmd::datamerge
