// Reading data-merge sources: delimited text, spreadsheet rows and JSON rows
// become one table of named, typed fields and rows of cell texts. Beside the
// readers live the small rules the data-merge commands share: which records a
// merge takes, where an image named in a cell may lie, how a linked file is
// recognised as unchanged, how a source path is stored relative to the
// document, and how copies of a template are tiled on a page.
//
// Every function is pure apart from the file-system look-ups of the
// fingerprints; failures are message texts the commands pass on unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "doc/vars/datamerge.hpp"
#include "engine/cmd/datamerge/fingerprint.hpp"
#include "engine/io.hpp"

namespace velmora_engine::cmd::datamerge::parse {

using velmora_doc::datamerge::DataField;
using velmora_doc::datamerge::DataFieldKind;
using velmora_doc::datamerge::Delimiter;
using velmora_doc::datamerge::Fingerprint;
using velmora_doc::datamerge::SourceStatus;

inline constexpr std::size_t kMaxFields = 200;
inline constexpr std::size_t kMaxRows = 100'000;

struct Table {
    std::vector<DataField> fields;
    // Exactly one text per field in every row.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> warnings;
    Delimiter delimiter = Delimiter::Comma;
};

// One record as read, before the header is applied; `line` (from 1) is where
// it begins in the text, or its position in a sheet.
struct RawRow {
    std::vector<std::string> cells;
    std::uint64_t line = 0;
};

// Delimited UTF-8 text. `name` names the source in messages and, through its
// extension, picks the delimiter when none is given ("tsv" and "tab" give tab,
// "csv" comma; anything else is detected).
[[nodiscard]] std::expected<Table, std::string> table_from_bytes(std::span<const std::uint8_t> bytes,
                                                                 std::string_view name,
                                                                 std::optional<Delimiter> delimiter);
// (found, clean) of the first line with content under one candidate delimiter.
[[nodiscard]] std::pair<bool, bool> header_delimiter_candidate(std::string_view text, char candidate);
// The delimiter chosen for a text: tab, semicolon or comma.
[[nodiscard]] Delimiter detect_delimiter(std::string_view text);
// Splits valid UTF-8 text into records, blank records dropped. A quoted
// field still open at the end sets `open_quote` (when given) to the line where
// its quote opened.
[[nodiscard]] std::expected<std::vector<RawRow>, std::string> parse_delimited(
    std::string_view text, char delimiter, std::optional<std::uint64_t>* open_quote = nullptr);
// A sheet's rows, the header row first.
[[nodiscard]] std::expected<Table, std::string> table_from_grid(std::vector<std::vector<std::string>> grid,
                                                                Delimiter delimiter);
// A list of JSON objects.
[[nodiscard]] std::expected<Table, std::string> table_from_objects(const base::json::Array& rows);
[[nodiscard]] std::expected<Table, std::string> table_from_raw(std::vector<RawRow> rows);
// A header cell as a field: "@" makes an image field, "#" a qr field, and a
// leading apostrophe is dropped first.
[[nodiscard]] std::expected<std::pair<std::string, DataFieldKind>, std::string> classify_header(
    std::string_view cell);

// The 0-based rows a merge takes, in merge order: mode "all", "one" (record
// `one`, from 1) or "range" (numbers and spans such as "1, 3-5").
[[nodiscard]] std::expected<std::vector<std::size_t>, std::string> select_records(std::size_t rows,
                                                                                std::string_view mode,
                                                                                std::uint32_t one,
                                                                                std::string_view range,
                                                                                std::optional<std::uint32_t> limit);
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_record_no(std::string_view text);

// The files an image cell may name, in the order to try them.
[[nodiscard]] std::vector<std::string> image_candidates(std::string_view value,
                                                        const std::optional<std::string>& source_folder,
                                                        const std::optional<std::string>& document_folder);

// Source status from the file's fingerprint (engine/cmd/datamerge/fingerprint.hpp).
[[nodiscard]] SourceStatus status_of(std::string_view path, const std::optional<Fingerprint>& stored);

// `target` written relative to the folder `base`, by components ("../c/d.csv").
[[nodiscard]] std::string relative_between(std::string_view base, std::string_view target);
// The lower-case extension of a path's file name; empty when it has none.
[[nodiscard]] std::string extension(std::string_view path);

// --- tiling copies of a template on merged pages (lengths in points) -----------

struct TileSpec {
    double left = 0, top = 0, right = 0, bottom = 0;  // the template objects' bounds
    double page_width = 0, page_height = 0;
    std::array<double, 4> insets{};  // top, right, bottom, left
    double column_spacing = 0, row_spacing = 0;
    std::size_t count = 0;
    bool across_first = true;
};

struct Tile {
    std::size_t record = 0;
    std::size_t page = 0;
    double dx = 0, dy = 0;
    std::int32_t column = 0, row = 0;
};

struct Tiling {
    std::vector<Tile> tiles;
    std::size_t pages = 0;
    bool one_per_page = false;
};

[[nodiscard]] Tiling tile(const TileSpec& spec);

}  // namespace velmora_engine::cmd::datamerge::parse
