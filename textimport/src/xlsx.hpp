// Excel workbooks (XLSX): the first worksheet placed as one table in a new
// story, or a worksheet read as data-merge records (the header row first).
//
// Cell formats are never read (a date gives its serial number) and formulas
// are not evaluated: the value stored with a formula is taken.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textimport/src/imported.hpp"
#include "textimport/src/package.hpp"

namespace velmora_textimport::xlsx {

// Limits of the placed table.
inline constexpr std::size_t kMaxPlacedColumns = 1000;
inline constexpr std::size_t kMaxPlacedCells = 100'000;
// Limits of the records.
inline constexpr std::size_t kMaxRecordColumns = 200;
inline constexpr std::size_t kMaxRecordRows = 100'000;

// The first worksheet as a table of its non-empty cells. Fails only with ImportError::Unreadable.
[[nodiscard]] std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes);

// A worksheet (by name, else the first) as rows of texts: the header row, then
// the data rows in ascending order, blank rows left out.
[[nodiscard]] std::expected<std::vector<std::vector<std::string>>, ImportError> records(
    std::span<const std::uint8_t> bytes, std::optional<std::string_view> sheet);

// A cell element's text under the shared strings; never fails.
[[nodiscard]] std::string value(const docx::El& cell, const std::vector<std::string>& shared);

// A reference such as B7 as a zero-based (row, column); none for anything else.
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view reference);

// The part name of a worksheet for `records`: the sheet of that name (else the
// first) through the workbook and its relationships part, or the error.
[[nodiscard]] std::expected<std::string, ImportError> sheet_target(const base::zip::Archive& archive,
                                                                   const docx::El& workbook,
                                                                   std::optional<std::string_view> sheet);

}  // namespace velmora_textimport::xlsx
