/*
 * Reads the cells of one worksheet out of a zipped workbook and turns them into either a placed
 * table or rows of record texts. Both entry points open the package, find the worksheet's part
 * through the workbook and its relationships, and stream that part cell by cell. The shared
 * strings are loaded before the cells, because a cell may hold only an index into them. Each cell
 * carries its own row and column, so the entry points lay out the grid afterwards from the
 * smallest and largest positions. `import` falls back to a default sheet and trims a sheet that is
 * too large with a warning, where `records` reports an error.
 */
#include "textimport/src/xlsx.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/xml/reader.hpp"
#include "doc/story/table.hpp"

namespace velmora_textimport::xlsx {

namespace {

using docx::El;

// The part `import` reads when the workbook or its relationships do not lead to another one.
constexpr std::string_view kDefaultSheet = "xl/worksheets/sheet1.xml";

// Row and column are zero-based positions in the sheet, not in the table or the records; callers
// subtract their own top and left. B7 is row 6, column 1.
struct XlsxCell {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    std::string text;
};

// A floating-point number as spreadsheets store it: decimal notation with an
// optional sign and exponent, or the words for infinity and not-a-number.
std::optional<double> xlsx_float(std::string_view text) {
    // std::from_chars accepts a minus sign but no plus, so one plus is taken off here. The second
    // check keeps "+-5" from then passing as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "12 kg" is not a number. One out of range, such as
    // "1e400", is refused too, and `value` then shows it as written.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A number as a cell shows it: whole numbers below 10^15 as integers, others
// rounded to ten decimal places, never in exponent notation.
std::string xlsx_number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // The bound keeps the cast within 64 bits. Negative zero also takes this path and comes out as
    // "0".
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) return std::to_string(static_cast<std::int64_t>(x));
    // Rounding hides binary noise: 0.1 + 0.2 is stored as 0.30000000000000004 and comes out as
    // "0.3".
    double rounded = std::round(x * 1e10) / 1e10;
    // A tiny negative such as -1e-12 rounds to negative zero, which compares equal to 0 and is
    // replaced by the positive one.
    if (rounded == 0) rounded = 0;  // no "-0"
    // For a huge x the product with 1e10 overflows to infinity; such a value has no decimals to
    // round, so it is used as it is.
    if (!std::isfinite(rounded)) rounded = x;
    // The largest double takes 309 digits in fixed notation, plus a sign, so the buffer has room
    // for it.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
    if (ec != std::errc()) return fmt::format("{}", rounded);
    return std::string(buffer, end);
}

// Turns a relationship target into a name within the package: "/xl/worksheets/sheet2.xml" loses
// its slash, and "worksheets/sheet2.xml", which is relative to the workbook, gains "xl/".
std::string xlsx_part_name(std::string_view target) {
    while (target.starts_with('/')) target.remove_prefix(1);
    if (target.starts_with("xl/")) return std::string(target);
    return fmt::format("xl/{}", target);
}

// A part's document element; none when the part is absent.
std::expected<std::optional<El>, ImportError> xlsx_read(const base::zip::Archive& archive, std::string_view name) {
    auto text = docx::part_capped(archive, name, docx::kPartLimit);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    auto root = docx::parse(**text);
    if (!root) return std::unexpected(root.error());
    return std::optional<El>(std::move(*root));
}

// Whether a qualified name's local part is `local`.
bool xlsx_local_is(std::string_view qualified, std::string_view local) {
    // The main namespace may be bound to a prefix, so "x:row" has to count as "row".
    const std::size_t colon = qualified.rfind(':');
    if (colon != std::string_view::npos) qualified.remove_prefix(colon + 1);
    return qualified == local;
}

// Walks a part with the pull reader and hands each element that `wanted`
// picks, built as a tree of its own, to `visit`. A worksheet or string table
// is read this way, one cell or string at a time, so that its millions of
// elements never stand in memory as one tree; the result is the same as
// walking the whole tree, and a fault anywhere in the part fails it as
// `parse` would. `wanted` gets the element's level (1 for the document
// element) and its qualified name, and only for elements inside entered ones;
// it answers whether to build the element (Take), to offer its children
// (Enter) or to pass it by with everything inside (Skip).
enum class XlsxPick : std::uint8_t { Skip, Enter, Take };

template <class Wanted, class Visit>
std::expected<void, ImportError> xlsx_stream(std::string_view text, Wanted&& wanted, Visit&& visit) {
    base::xml::Reader reader(text, {.max_depth = docx::kMaxDepth});
    docx::TreeBuilder builder;
    // At most one of these two levels is nonzero at a time. With both at 0 the loop is inside
    // entered elements only and asks `wanted` about the next tag.
    std::size_t skipped_below = 0;  // the level of a passed-by element while inside it, else 0
    std::size_t taken_level = 0;    // the level of the element being built, else 0
    for (;;) {
        auto event = reader.next();
        if (!event) return std::unexpected(ImportError::unreadable(event.error().text()));
        const auto kind = event->kind;
        if (kind == base::xml::EventKind::End) {
            // The input may run out while elements are still open; without this check a truncated
            // part would pass as a shorter sheet.
            if (reader.depth() > 0) return std::unexpected(ImportError::unreadable(reader.unclosed_error().text()));
            return {};
        }
        if (taken_level != 0) {
            switch (kind) {
                case base::xml::EventKind::StartTag: builder.start(event->name, reader.attributes()); break;
                case base::xml::EventKind::EmptyTag: builder.empty(event->name, reader.attributes()); break;
                case base::xml::EventKind::Text: builder.text(event->text); break;
                case base::xml::EventKind::Reference: builder.reference(event->name); break;
                case base::xml::EventKind::EndTag:
                    builder.end();
                    // By the time an end tag is reported, the depth no longer counts its element,
                    // so the closed level is the depth plus one. For a cell at level 4, the end of
                    // its child leaves depth 4 and gives 5, while its own end leaves depth 3 and
                    // gives 4, which completes the tree.
                    if (reader.depth() + 1 == taken_level) {
                        visit(builder.take());
                        taken_level = 0;
                    }
                    break;
                default: break;
            }
            continue;
        }
        if (kind == base::xml::EventKind::EndTag) {
            if (skipped_below == reader.depth() + 1) skipped_below = 0;
            continue;
        }
        if ((kind != base::xml::EventKind::StartTag && kind != base::xml::EventKind::EmptyTag) || skipped_below != 0) {
            continue;
        }
        const bool opens = kind == base::xml::EventKind::StartTag;
        // A start tag already counts in the depth and an empty tag does not, so one is added for
        // the latter. Both forms of an element thus get the same level.
        const std::size_t level = opens ? reader.depth() : reader.depth() + 1;
        switch (wanted(level, event->name)) {
            case XlsxPick::Take:
                if (opens) {
                    builder.start(event->name, reader.attributes());
                    taken_level = level;
                } else {
                    builder.empty(event->name, reader.attributes());
                    visit(builder.take());
                }
                break;
            // Entering needs no state, since the children of an element that is neither taken nor
            // skipped are offered anyway.
            case XlsxPick::Enter: break;
            case XlsxPick::Skip:
                // Only a start tag begins a skip. An empty tag has no end tag of its own, so
                // marking it would swallow the next sibling as well.
                if (opens) skipped_below = level;
                break;
        }
    }
}

// The strings in order, so that a cell's index finds its text. A workbook without the part gives
// an empty list rather than an error.
std::expected<std::vector<std::string>, ImportError> xlsx_shared_strings(const base::zip::Archive& archive) {
    auto text = docx::part_capped(archive, "xl/sharedStrings.xml", docx::kPartLimit);
    if (!text) return std::unexpected(text.error());
    std::vector<std::string> out;
    if (!*text) return out;
    bool root_seen = false;
    auto wanted = [&](std::size_t level, std::string_view name) {
        if (level == 1) {
            if (root_seen) return XlsxPick::Skip;
            root_seen = true;
            return XlsxPick::Enter;
        }
        // An empty `si` element is taken as well and adds its string; leaving it out would shift
        // the index of each string after it.
        return xlsx_local_is(name, "si") ? XlsxPick::Take : XlsxPick::Skip;
    };
    auto read = xlsx_stream(**text, wanted, [&](El si) { out.push_back(si.text_content()); });
    if (!read) return std::unexpected(read.error());
    return out;
}

// The worksheet's cells in document order; empty texts only when `keep_empty`.
std::expected<std::vector<XlsxCell>, ImportError> xlsx_cells(const base::zip::Archive& archive,
                                                            const std::string& part, bool keep_empty) {
    auto text = docx::part_capped(archive, part, docx::kPartLimit);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::unexpected(ImportError::unreadable(fmt::format("no {} (not an Excel workbook)", part)));
    auto shared = xlsx_shared_strings(archive);
    if (!shared) return std::unexpected(shared.error());
    std::vector<XlsxCell> cells;
    // Only the document element's first sheetData counts; rows and cells are
    // counted among their own kind.
    bool root_seen = false;
    // Set at the first sheetData and not cleared, so a later one is passed by.
    bool data_seen = false;
    std::uint64_t row_count = 0;
    std::uint64_t cell_count = 0;
    auto wanted = [&](std::size_t level, std::string_view name) {
        switch (level) {
            case 1:
                if (root_seen) return XlsxPick::Skip;
                root_seen = true;
                return XlsxPick::Enter;
            case 2:
                if (data_seen || !xlsx_local_is(name, "sheetData")) return XlsxPick::Skip;
                data_seen = true;
                return XlsxPick::Enter;
            case 3:
                if (!xlsx_local_is(name, "row")) return XlsxPick::Skip;
                // Runs before the row's cells are visited: the column count starts again, and
                // `row_count` already includes this row, which is why `visit` subtracts one.
                cell_count = 0;
                ++row_count;
                return XlsxPick::Enter;
            // Only level 4 gets here, because nothing below a row is entered.
            default: return xlsx_local_is(name, "c") ? XlsxPick::Take : XlsxPick::Skip;
        }
    };
    auto visit = [&](El c) {
        std::string value_text = value(c, *shared);
        if (keep_empty || !value_text.empty()) {
            // A cell without a usable reference is placed by counting: the second cell of the
            // third row gets row 2, column 1. A valid reference overrides both numbers.
            std::pair<std::uint64_t, std::uint64_t> place{row_count - 1, cell_count};
            if (const auto reference = c.get("r")) {
                if (const auto found = cell_ref(*reference)) place = *found;
            }
            cells.push_back({place.first, place.second, std::move(value_text)});
        }
        // Counts each cell element, also one whose empty text was not kept, so that the cells
        // after it keep their places.
        ++cell_count;
    };
    auto read = xlsx_stream(**text, wanted, visit);
    if (!read) return std::unexpected(read.error());
    return cells;
}

// The first worksheet's part for `import`: every doubt gives the default part.
std::expected<std::string, ImportError> xlsx_first_sheet(const base::zip::Archive& archive) {
    auto workbook_text = docx::part_capped(archive, "xl/workbook.xml", docx::kPartLimit);
    if (!workbook_text) return std::unexpected(workbook_text.error());
    if (!*workbook_text) return std::string(kDefaultSheet);
    auto rels_text = docx::part_capped(archive, "xl/_rels/workbook.xml.rels", docx::kPartLimit);
    if (!rels_text) return std::unexpected(rels_text.error());
    if (!*rels_text) return std::string(kDefaultSheet);
    const auto workbook = docx::parse(**workbook_text);
    // A part that does not parse leads to the default sheet, whereas a failure to get the part out
    // of the archive, above, is passed on as an error.
    if (!workbook) return std::string(kDefaultSheet);
    const El* sheets = workbook->child("sheets");
    const El* sheet = sheets == nullptr ? nullptr : sheets->child("sheet");
    const auto id = sheet == nullptr ? std::nullopt : sheet->get("id");
    if (!id) return std::string(kDefaultSheet);
    const auto rels = docx::parse(**rels_text);
    if (!rels) return std::string(kDefaultSheet);
    for (const El& rel : rels->elements()) {
        // Here `id` holds a value, so a relationship without an Id cannot match. The first match
        // decides, and whether its target exists only shows when `xlsx_cells` reads it.
        if (rel.get("Id") != id) continue;
        const auto target = rel.get("Target");
        if (!target) return std::string(kDefaultSheet);
        return xlsx_part_name(*target);
    }
    return std::string(kDefaultSheet);
}

}  // namespace

// The type attribute decides where the text comes from: the shared strings, a truth value, the
// inline string, or the stored value itself.
std::string value(const El& cell, const std::vector<std::string>& shared) {
    const auto type = cell.get("t");
    const El* v = cell.child("v");
    const std::string raw = v == nullptr ? std::string() : v->text_content();
    if (type == "s") {
        const auto index = docx::unsigned_decimal(base::utf8::trim_white_space(raw));
        // A missing, malformed or too large index gives an empty text, which keeps one bad cell
        // from failing the sheet.
        if (v == nullptr || !index || *index >= shared.size()) return {};
        return shared[*index];
    }
    if (type == "b") return base::utf8::trim_white_space(raw) == "1" ? "TRUE" : "FALSE";
    if (type == "inlineStr") {
        const El* is = cell.child("is");
        return is == nullptr ? std::string() : is->text_content();
    }
    // Any other type, or none, is tried as a number, so "1E3" shows as "1000". What is not a
    // number, such as "#DIV/0!", is returned untrimmed.
    const auto number = xlsx_float(base::utf8::trim_white_space(raw));
    if (!number) return raw;
    return xlsx_number(*number);
}

// The letters are read as a number in base 26 with digits 1 to 26: AA10 gives 1 * 26 + 1 = 27,
// hence column 26, and row 9. Lower-case letters count the same.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view reference) {
    std::size_t letters = 0;
    std::uint64_t column = 0;
    while (letters < reference.size()) {
        char c = reference[letters];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - 'A' + 1);
        // Tests before multiplying whether column * 26 + digit still fits, since unsigned overflow
        // would wrap round to a wrong but plausible column.
        if (column > (std::numeric_limits<std::uint64_t>::max() - digit) / 26) return std::nullopt;
        column = column * 26 + digit;
        ++letters;
    }
    const auto row = docx::unsigned_decimal(reference.substr(letters));
    // Row 0 or missing letters must be refused here, as the subtraction below would wrap to the
    // largest number.
    if (!row || *row == 0 || column == 0) return std::nullopt;
    return std::make_pair(*row - 1, column - 1);
}

std::expected<std::string, ImportError> sheet_target(const base::zip::Archive& archive, const El& workbook,
                                                     std::optional<std::string_view> sheet) {
    // Names and relationship ids as views, so `workbook` must outlive them. A sheet lacking either
    // is left out and cannot be the first.
    std::vector<std::pair<std::string_view, std::string_view>> sheets;
    if (const El* list = workbook.child("sheets")) {
        for (const El& el : list->elements()) {
            if (el.name != "sheet") continue;
            const auto name = el.get("name");
            const auto id = el.get("id");
            if (name && id) sheets.emplace_back(*name, *id);
        }
    }
    const std::pair<std::string_view, std::string_view>* chosen = nullptr;
    if (sheet) {
        // The name must match exactly, including case; of several equal names the first is taken.
        const auto found = std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s.first == *sheet; });
        if (found == sheets.end()) return std::unexpected(ImportError::unreadable(fmt::format("no worksheet \"{}\"", *sheet)));
        chosen = &*found;
    } else {
        if (sheets.empty()) return std::unexpected(ImportError::unreadable("the workbook has no sheets"));
        chosen = &sheets.front();
    }
    auto rels = xlsx_read(archive, "xl/_rels/workbook.xml.rels");
    if (!rels) return std::unexpected(rels.error());
    if (!*rels) return std::unexpected(ImportError::unreadable("no workbook relationships"));
    for (const El& rel : (*rels)->elements()) {
        if (rel.get("Id") != chosen->second) continue;
        if (const auto target = rel.get("Target")) return xlsx_part_name(*target);
        // The first relationship with the id settles it: without a target the search stops and the
        // error below is returned.
        break;
    }
    return std::unexpected(ImportError::unreadable(fmt::format("worksheet \"{}\" has no file", chosen->first)));
}

std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
    auto archive = docx::open_package(bytes);
    if (!archive) return std::unexpected(archive.error());
    auto part = xlsx_first_sheet(*archive);
    if (!part) return std::unexpected(part.error());
    // Empty cells are left out, so blank margins do not widen the table.
    auto cells = xlsx_cells(*archive, *part, false);
    if (!cells) return std::unexpected(cells.error());

    Imported out;
    std::vector<std::vector<std::string>> grid;
    std::size_t columns = 1;
    if (cells->empty()) {
        out.warnings.emplace_back("the worksheet is empty");
        // An empty sheet still gives a table, of one blank cell, together with the warning.
        grid.assign(1, std::vector<std::string>(1));
    } else {
        std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t bottom = 0;
        std::uint64_t left = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t right = 0;
        for (const XlsxCell& cell : *cells) {
            top = std::min(top, cell.row);
            bottom = std::max(bottom, cell.row);
            left = std::min(left, cell.column);
            right = std::max(right, cell.column);
        }
        // Cells at B3 and D4 give width 3 and height 2. Adding one cannot overflow, because
        // positions are one less than a 64-bit count.
        const std::uint64_t width = right - left + 1;
        const std::uint64_t height = bottom - top + 1;
        columns = static_cast<std::size_t>(std::min<std::uint64_t>(width, kMaxPlacedColumns));
        if (width > kMaxPlacedColumns) {
            out.warnings.push_back(fmt::format("only the first {} columns were placed", kMaxPlacedColumns));
        }
        // The row limit follows from the columns actually placed: 3 columns allow 33,333 rows,
        // 1000 columns allow 100.
        const std::size_t row_limit = std::max<std::size_t>(kMaxPlacedCells / columns, 1);
        const std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(height, row_limit));
        if (height > row_limit) out.warnings.push_back(fmt::format("only the first {} rows were placed", row_limit));
        grid.assign(rows, std::vector<std::string>(columns));
        // Shifts the cells so that the top left of the used area becomes grid[0][0], and drops
        // those beyond the limits. If two cells claim one place, the later one in the document
        // wins.
        for (XlsxCell& cell : *cells) {
            const std::uint64_t r = cell.row - top;
            const std::uint64_t c = cell.column - left;
            if (r < rows && c < columns) grid[r][c] = std::move(cell.text);
        }
    }
    // The placed texts have moved into the grid; the leftovers are released before the table is
    // built.
    cells->clear();
    // The total width grows by 72 for each column, so 3 columns give 216.
    auto table = velmora_doc::table::Table::from_strings(1, grid, velmora_doc::story::ParaFormat(),
                                                         velmora_doc::story::CharFormat(),
                                                         72.0 * static_cast<double>(columns));
    if (!table) return std::unexpected(ImportError::unreadable(table.error().message));
    out.story = velmora_doc::story::Story(0);
    out.story.insert_table(0, std::move(*table));
    return out;
}

std::expected<std::vector<std::vector<std::string>>, ImportError> records(std::span<const std::uint8_t> bytes,
                                                                          std::optional<std::string_view> sheet) {
    auto archive = docx::open_package(bytes);
    if (!archive) return std::unexpected(archive.error());
    auto workbook = xlsx_read(*archive, "xl/workbook.xml");
    if (!workbook) return std::unexpected(workbook.error());
    if (!*workbook) return std::unexpected(ImportError::unreadable("no xl/workbook.xml (not an Excel workbook)"));
    auto part = sheet_target(*archive, **workbook, sheet);
    if (!part) return std::unexpected(part.error());
    // `part` is a string of its own, so the workbook tree can be freed before the cells are read.
    workbook->reset();
    // Empty cells are kept here so that a blank header cell still counts towards the width of the
    // records.
    auto cells = xlsx_cells(*archive, *part, true);
    if (!cells) return std::unexpected(cells.error());
    if (cells->empty()) return std::unexpected(ImportError::unreadable("the worksheet is empty"));

    // The header is the row with the lowest index, wherever it stands in the document.
    const std::uint64_t header = std::min_element(cells->begin(), cells->end(), [](const auto& a, const auto& b) {
                                     return a.row < b.row;
                                 })->row;
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t last = 0;
    for (const XlsxCell& cell : *cells) {
        if (cell.row != header) continue;
        first = std::min(first, cell.column);
        last = std::max(last, cell.column);
    }
    const std::uint64_t width = last - first + 1;
    // Checked before any row is built, as each row below allocates this many texts; a single
    // far-off reference could otherwise ask for a huge amount of memory.
    if (width > kMaxRecordColumns) {
        return std::unexpected(
            ImportError::unreadable(fmt::format("the sheet has {} columns; the limit is {}", width, kMaxRecordColumns)));
    }
    // Rows by index, each with its cells in document order.
    std::map<std::uint64_t, std::vector<const XlsxCell*>> rows;
    // The map sorts by row index, so the header, being the lowest, comes out first. It holds
    // pointers into `cells`, which must not change until the rows are written.
    for (const XlsxCell& cell : *cells) rows[cell.row].push_back(&cell);
    std::size_t data_rows = 0;
    for (const auto& [index, row] : rows) {
        if (index == header) continue;
        // Rows with no text do not count towards the limit.
        if (std::any_of(row.begin(), row.end(), [](const XlsxCell* c) { return !c->text.empty(); })) ++data_rows;
    }
    if (data_rows > kMaxRecordRows) {
        return std::unexpected(ImportError::unreadable(
            fmt::format("the sheet has {} data rows; the limit is {}", data_rows, kMaxRecordRows)));
    }
    std::vector<std::vector<std::string>> out;
    for (const auto& [index, row] : rows) {
        std::vector<std::string> span(static_cast<std::size_t>(width));
        std::vector<std::string> extra;
        // Cells under the header's columns go to their place, and other non-empty texts are
        // appended after them. With a header in B to D, a row with "x" in A and "y" in C becomes
        // "", "y", "", "x", so a row can be longer than the header.
        for (const XlsxCell* cell : row) {
            if (cell->column >= first && cell->column <= last) {
                span[static_cast<std::size_t>(cell->column - first)] = cell->text;
            } else if (!cell->text.empty()) {
                extra.push_back(cell->text);
            }
        }
        const bool filled = std::any_of(span.begin(), span.end(), [](const std::string& t) { return !t.empty(); });
        // The header is written even when blank, since callers take the first row for it.
        if (index != header && !filled && extra.empty()) continue;
        for (std::string& text : extra) span.push_back(std::move(text));
        out.push_back(std::move(span));
    }
    return out;
}

}  // namespace velmora_textimport::xlsx
