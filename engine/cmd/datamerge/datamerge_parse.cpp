/*
 * Turns a data source, whether delimited text, a sheet grid or JSON objects, into a Table, and
 * holds the rules for picking records, locating images and tiling copies. Text is checked as
 * UTF-8, given a delimiter, split into RawRow records and handed to table_from_raw, which a grid
 * reaches directly; JSON builds its rows itself. The three routes share one header check, so
 * names, kinds and duplicates follow the same rules. The functions keep no state between calls,
 * and a failure comes back as message text in the unexpected value. Record selection yields
 * 0-based row indexes, while users and messages count from 1.
 */
#include "engine/cmd/datamerge/datamerge_parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/file_access.hpp"

namespace velmora_engine::cmd::datamerge::parse {
namespace {

namespace fs = std::filesystem;

std::string dm_columns_message(std::size_t count) {
    return fmt::format("the file has {} columns; the limit is {}", count, kMaxFields);
}
// Shared by the text, grid and JSON readers, so the limit reads the same whichever of them hits
// it.
std::string dm_rows_message() { return fmt::format("the file has more than {} data rows", kMaxRows); }

// Whether a cell holds nothing but white space; ASCII text decides without decoding.
bool dm_blank(std::string_view cell) {
    for (const char c : cell) {
        const auto b = static_cast<unsigned char>(c);
        // The first byte outside ASCII hands the whole cell to the decoding trim, because white
        // space beyond ASCII takes several bytes. An ASCII letter before that byte has already
        // answered false.
        if (b >= 0x80) return base::utf8::trim_white_space(cell).empty();
        // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage
        // return.
        if (b != ' ' && (b < 0x09 || b > 0x0D)) return false;
    }
    return true;
}

// An empty list counts as blank too, since all_of over nothing is true.
bool dm_all_blank(const std::vector<std::string>& cells) { return std::ranges::all_of(cells, dm_blank); }

char dm_delimiter_char(Delimiter d) {
    switch (d) {
        case Delimiter::Tab: return '\t';
        case Delimiter::Semicolon: return ';';
        case Delimiter::Comma: break;
    }
    return ',';
}

// The number a JSON cell shows: integers without a point, other numbers in
// their shortest round-trip form.
std::string dm_number_text(const base::json::Value& v) {
    switch (v.kind()) {
        case base::json::Kind::U64: return std::to_string(v.as_u64());
        case base::json::Kind::I64: return std::to_string(v.as_i64());
        default: break;
    }
    // The shortest round-trip form of a double needs at most 24 characters, so to_chars cannot run
    // out of room and its error code is not looked at. A value of 2.0 comes out as "2", and 0.1 as
    // "0.1".
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.as_f64()).ptr;
    return std::string(buffer, end);
}

// The path's components without empty ones (a trailing separator).
std::vector<fs::path> dm_components(std::string_view path) {
    std::vector<fs::path> out;
    for (const auto& part : fs::path(path)) {
        if (!part.empty()) out.push_back(part);
    }
    return out;
}

}  // namespace

// --- delimiter detection ---------------------------------------------------------

std::pair<bool, bool> header_delimiter_candidate(std::string_view text, char candidate) {
    // `content` tells a real line from a blank one, `found` records a delimiter outside quotes,
    // and `clean` drops to false when text follows a closing quote directly. With the line "a;b",c
    // the comma gives (true, true), while the semicolon gives (false, false): it occurs only
    // inside the quotes, and the comma then counts as stray text after them.
    bool found = false, clean = true, content = false;
    bool in_quotes = false, at_field_start = true, after_close = false;
    std::size_t i = 0;
    while (i < text.size()) {
        // decode moves `i` past the character it returns, so from here on `i` points at the next
        // one.
        const char32_t c = base::utf8::decode(text, i);
        if (in_quotes) {
            if (c == U'"') {
                if (i < text.size() && text[i] == '"') {
                    ++i;  // a doubled quote is one literal quote
                    content = true;
                } else {
                    in_quotes = false;
                    after_close = true;
                }
            } else if (!base::utf8::is_white_space(c)) {
                content = true;
            }
            continue;
        }
        // Tested before white space, because the tab candidate is itself white space and would
        // otherwise be taken for padding.
        if (c == static_cast<char32_t>(static_cast<unsigned char>(candidate))) {
            found = true;
            at_field_start = true;
            after_close = false;
            continue;
        }
        if (c == U'\n' || c == U'\r') {
            // The first line with content decides. A line of bare delimiters or spaces has none,
            // so the state is reset and the search goes on below it, matching the blank records
            // that parse_delimited drops.
            if (content) return {found, clean};
            found = false;
            clean = true;
            at_field_start = true;
            after_close = false;
            continue;
        }
        // A quote opens a quoted field only as the very first character of the field. After a
        // leading space it is ordinary text, as it is in parse_delimited.
        if (c == U'"' && at_field_start) {
            in_quotes = true;
            at_field_start = false;
            continue;
        }
        const bool white = base::utf8::is_white_space(c);
        if (after_close && !white) clean = false;
        if (!white) content = true;
        at_field_start = false;
    }
    // Reached when the text ends without a line break after its content. A quote still open here
    // means this candidate misread the quoting, so the result is not clean.
    return {found, clean && !in_quotes};
}

Delimiter detect_delimiter(std::string_view text) {
    constexpr char kCandidates[3] = {'\t', ';', ','};
    std::pair<bool, bool> answers[3];
    bool any_strict = false;
    for (int k = 0; k < 3; ++k) {
        answers[k] = header_delimiter_candidate(text, kCandidates[k]);
        any_strict = any_strict || (answers[k].first && answers[k].second);
    }
    // A candidate must occur in the header. Once one candidate has been both found and clean, the
    // unclean ones drop out; if none is, being found is enough.
    auto qualifies = [&](int k) { return answers[k].first && (answers[k].second || !any_strict); };
    // Tab wins outright, and semicolon wins only when comma does not qualify. The header a;b,c is
    // clean under both, so it is read with commas. A single-column header, where nothing is found,
    // also ends up as comma.
    if (qualifies(0)) return Delimiter::Tab;
    if (qualifies(1) && !qualifies(2)) return Delimiter::Semicolon;
    return Delimiter::Comma;
}

// --- splitting records -------------------------------------------------------------

std::expected<std::vector<RawRow>, std::string> parse_delimited(std::string_view text, char delimiter,
                                                                std::optional<std::uint64_t>* open_quote) {
    std::vector<RawRow> out;
    std::vector<std::string> record;
    std::string field;
    // `discarding` is set once a data record holds one cell more than the header. The rest of that
    // record is still scanned for quotes and line ends, but its text is no longer stored.
    bool in_quotes = false, at_start = true, discarding = false;
    std::uint64_t quote_line = 0;
    bool header_known = false;
    std::size_t header_fields = 0;
    std::size_t data_rows = 0;
    std::uint64_t line = 1, record_line = 1;
    std::optional<std::string> failure;

    // Ends the current field; fails when a header grows past the limit.
    auto end_field = [&]() -> bool {
        if (!discarding) record.push_back(std::move(field));
        field.clear();
        at_start = true;
        if (header_known) {
            // One surplus cell is kept on purpose: table_from_raw recognises an overlong row by it
            // and issues the warning. With a header of 3 fields, a row of 50 cells is stored as 4.
            if (record.size() >= header_fields + 1) discarding = true;
        } else if (record.size() >= kMaxFields) {
            // This runs at a delimiter, so another field is sure to follow the ones already
            // stored. A header with 200 fields before its last delimiter is therefore reported as
            // having 201.
            failure = dm_columns_message(record.size() + 1);
            return false;
        }
        return true;
    };
    auto end_record = [&]() -> bool {
        if (!discarding) record.push_back(std::move(field));
        field.clear();
        discarding = false;
        at_start = true;
        in_quotes = false;
        const std::uint64_t began = record_line;
        // The caller has already counted the line break, so `line` is now where the next record
        // starts. The start of the record being closed must be saved before this assignment.
        record_line = line;
        // Blank records go before the header is fixed and before rows are counted, so empty lines
        // above the header are skipped and blank lines never use up the row limit.
        if (dm_all_blank(record)) {
            record.clear();
            return true;
        }
        if (header_known) {
            if (++data_rows > kMaxRows) {
                failure = dm_rows_message();
                return false;
            }
            if (record.size() > header_fields + 1) record.resize(header_fields + 1);
        } else {
            if (record.size() > kMaxFields) {
                failure = dm_columns_message(record.size());
                return false;
            }
            // The first record that is not blank becomes the header, and its width sets the cap
            // for every later record.
            header_fields = record.size();
            header_known = true;
        }
        out.push_back(RawRow{std::move(record), began});
        // The vector was moved from, so it is assigned afresh before it is filled again; the
        // reserve fits a full row plus the surplus cell.
        record = {};
        record.reserve(header_fields + 1);
        return true;
    };

    // Scanning byte by byte cannot cut a character in two: in valid UTF-8 the quote, the line ends
    // and the delimiters never occur inside a multi-byte sequence.
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                // A doubled quote stands for one literal quote, so "a""b" is read as a"b. A single
                // one closes the quoting but not the field: `at_start` stays false, and text up to
                // the next delimiter is appended, so "a"b becomes ab.
                if (i + 1 < n && text[i + 1] == '"') {
                    if (!discarding) field += '"';
                    i += 2;
                } else {
                    in_quotes = false;
                    ++i;
                }
                continue;
            }
            // A run of quoted text up to the next quote or line end.
            std::size_t j = i;
            while (j < n && text[j] != '"' && text[j] != '\n' && text[j] != '\r') ++j;
            if (j > i) {
                if (!discarding) field.append(text.substr(i, j - i));
                i = j;
                continue;
            }
            // A line break inside quotes is the field's line feed, whichever
            // of CR LF, CR or LF ends the line.
            if (!discarding) field += '\n';
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            // Lines inside quotes are counted as well, which keeps the line numbers of later
            // records true to the file. CR LF is consumed as a pair and counts once.
            ++line;
            continue;
        }
        if (c == delimiter) {
            ++i;
            if (!end_field()) return std::unexpected(*failure);
            continue;
        }
        if (c == '\n' || c == '\r') {
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            ++line;
            if (!end_record()) return std::unexpected(*failure);
            continue;
        }
        if (c == '"' && at_start) {
            in_quotes = true;
            quote_line = line;
            at_start = false;
            ++i;
            continue;
        }
        // A run of ordinary characters (a quote past the field's start is one).
        std::size_t j = i;
        while (j < n && text[j] != delimiter && text[j] != '\n' && text[j] != '\r') ++j;
        if (!discarding) field.append(text.substr(i, j - i));
        at_start = false;
        i = j;
    }
    // This must come before the last end_record, which clears `in_quotes`.
    if (in_quotes && open_quote != nullptr) *open_quote = quote_line;
    // Closes a last record that has no line break after it. When the text ended with a line break
    // nothing is pending, and no extra record is made.
    if (!field.empty() || !record.empty() || discarding) {
        if (!end_record()) return std::unexpected(*failure);
    }
    return out;
}

// --- tables --------------------------------------------------------------------------

std::expected<std::pair<std::string, DataFieldKind>, std::string> classify_header(std::string_view cell) {
    // The order of steps matters: trim, drop one apostrophe, trim, read one marker, trim. The cell
    // '@ photo gives an image field named photo. Only one marker is taken, so @#x is an image
    // field named #x, and a lone @ fails as empty.
    std::string_view name = base::utf8::trim_white_space(cell);
    if (name.starts_with('\'')) name = base::utf8::trim_white_space(name.substr(1));
    DataFieldKind kind = DataFieldKind::Text;
    if (name.starts_with('@')) {
        kind = DataFieldKind::Image;
        name = base::utf8::trim_white_space(name.substr(1));
    } else if (name.starts_with('#')) {
        kind = DataFieldKind::Qr;
        name = base::utf8::trim_white_space(name.substr(1));
    }
    if (name.empty()) return std::unexpected(std::string("a field name is empty"));
    return std::pair{std::string(name), kind};
}

namespace {

// The fields of a header, names checked for emptiness and repeats.
std::expected<std::vector<DataField>, std::string> dm_header_fields(std::span<const std::string> cells) {
    if (cells.size() > kMaxFields) return std::unexpected(dm_columns_message(cells.size()));
    if (cells.empty()) return std::unexpected(std::string("a field name is empty"));
    std::vector<DataField> fields;
    std::unordered_set<std::string> seen;
    for (const auto& cell : cells) {
        auto classified = classify_header(cell);
        if (!classified) return std::unexpected(classified.error());
        // Names are compared after the marker is gone and with case intact: photo and @photo
        // collide, Photo and photo do not.
        if (!seen.insert(classified->first).second) {
            return std::unexpected(fmt::format("duplicate field name \"{}\"", classified->first));
        }
        fields.push_back(DataField{std::move(classified->first), classified->second});
    }
    return fields;
}

}  // namespace

// The first row is taken as the header even when it is blank, which then fails on an empty field
// name. Rows are moved out of the argument, and every row kept ends up exactly as wide as the
// header.
std::expected<Table, std::string> table_from_raw(std::vector<RawRow> rows) {
    if (rows.empty()) return std::unexpected(std::string("the file has no header"));
    auto fields = dm_header_fields(rows.front().cells);
    if (!fields) return std::unexpected(fields.error());
    Table table;
    table.fields = std::move(*fields);
    const std::size_t width = table.fields.size();
    table.rows.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        auto& row = rows[r];
        // Needed for grids, whose blank rows arrive here unfiltered. Skipping comes before the
        // width check, so a blank row never causes a warning.
        if (row.cells.empty() || dm_all_blank(row.cells)) continue;
        if (row.cells.size() > width) {
            table.warnings.push_back(
                fmt::format("Row {} has cells past the header. Those cells were ignored.", row.line));
        }
        // Cuts surplus cells and pads a short row with empty texts, which gives Table its one text
        // per field.
        row.cells.resize(width);
        if (table.rows.size() >= kMaxRows) return std::unexpected(dm_rows_message());
        table.rows.push_back(std::move(row.cells));
    }
    return table;
}

std::expected<Table, std::string> table_from_bytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                                   std::optional<Delimiter> delimiter) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // The mark is stripped here and once more after the UTF-8 check, so a text that starts with
    // two of them does not carry the second into the first field name.
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    // Detection and splitting both rely on valid UTF-8, so this check has to come before them.
    if (!base::utf8::is_valid(text)) return std::unexpected(fmt::format("{} is not UTF-8", name));
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    Delimiter chosen = Delimiter::Comma;
    // A delimiter given by the caller beats the extension, and a known extension beats detection:
    // a .csv file full of semicolons is read with commas unless the caller says otherwise.
    if (delimiter) {
        chosen = *delimiter;
    } else {
        const std::string ext = extension(name);
        if (ext == "tsv" || ext == "tab") {
            chosen = Delimiter::Tab;
        } else if (ext == "csv") {
            chosen = Delimiter::Comma;
        } else {
            chosen = detect_delimiter(text);
        }
    }
    std::optional<std::uint64_t> open_quote;
    auto raw = parse_delimited(text, dm_delimiter_char(chosen), &open_quote);
    if (!raw) return std::unexpected(raw.error());
    auto table = table_from_raw(std::move(*raw));
    if (!table) return std::unexpected(table.error());
    // The warning waits until now because the table it belongs to exists only after
    // table_from_raw. An unclosed quote does not by itself make the read fail.
    if (open_quote) {
        table->warnings.push_back(fmt::format(
            "The quote opened on line {} is never closed: the rest of the file was read as one field.", *open_quote));
    }
    table->delimiter = chosen;
    return table;
}

std::expected<Table, std::string> table_from_grid(std::vector<std::vector<std::string>> grid, Delimiter delimiter) {
    // The extra one is the header row. Blank rows count towards this limit, as it is tested before
    // they are dropped.
    if (grid.size() > kMaxRows + 1) return std::unexpected(dm_rows_message());
    std::vector<RawRow> rows;
    rows.reserve(grid.size());
    // Positions are numbered before blank rows are dropped, so a warning names the row as it
    // stands in the sheet.
    for (std::size_t i = 0; i < grid.size(); ++i) rows.push_back(RawRow{std::move(grid[i]), i + 1});
    auto table = table_from_raw(std::move(rows));
    if (!table) return std::unexpected(table.error());
    // The cells are already separate, so the delimiter is only recorded in the table and splits
    // nothing.
    table->delimiter = delimiter;
    return table;
}

std::expected<Table, std::string> table_from_objects(const base::json::Array& rows) {
    if (rows.empty()) return std::unexpected(std::string("no records"));
    if (rows.size() > kMaxRows) return std::unexpected(dm_rows_message());
    // The first object alone decides the fields and their order. Later objects are matched to it
    // by key, and `first` stays valid because `rows` is not changed.
    const base::json::Object* first = rows[0].if_object();
    if (!first) return std::unexpected(std::string("each row must be an object"));
    std::vector<std::string> keys;
    if (first->size() > kMaxFields) return std::unexpected(dm_columns_message(first->size()));
    for (const auto& [key, value] : *first) keys.push_back(key);
    // `keys` keeps the raw spelling beside the classified fields, index for index. Cells must be
    // looked up by the raw key, since @photo in the JSON becomes a field named photo.
    auto fields = dm_header_fields(keys);
    if (!fields) return std::unexpected(fields.error());
    Table table;
    table.fields = std::move(*fields);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const base::json::Object* object = rows[r].if_object();
        if (!object) return std::unexpected(std::string("each row must be an object"));
        std::vector<std::string> cells;
        cells.reserve(keys.size());
        bool any = false;
        for (const auto& key : keys) {
            // A key that is absent and a null value both give an empty text. A nested array or
            // object fails the whole read.
            const base::json::Value* cell = object->find(key);
            std::string text;
            if (cell) {
                switch (cell->kind()) {
                    case base::json::Kind::Null: break;
                    case base::json::Kind::Bool: text = cell->as_bool() ? "true" : "false"; break;
                    case base::json::Kind::String: text = cell->as_string(); break;
                    case base::json::Kind::Array:
                    case base::json::Kind::Object:
                        return std::unexpected(std::string("a cell must be a string, number, bool, or null"));
                    default: text = dm_number_text(*cell); break;
                }
            }
            any = any || !text.empty();
            cells.push_back(std::move(text));
        }
        for (const auto& [key, value] : *object) {
            if (!first->contains(key)) {
                table.warnings.push_back(fmt::format("Row {} has an extra field \"{}\". It was ignored.", r + 1, key));
            }
        }
        // A row is kept as soon as one cell has text. The values false and 0 count, being "false"
        // and "0", while a row of nulls and empty strings is dropped.
        if (any) table.rows.push_back(std::move(cells));
    }
    return table;
}

// --- record selection ------------------------------------------------------------------

std::expected<std::uint32_t, std::string> parse_record_no(std::string_view text) {
    std::string_view digits = text;
    // One leading plus is accepted, so +5 is 5 and ++5 fails. from_chars skips no white space, so
    // callers trim first. Trailing characters fail, as does 4294967296, which overflows 32 bits.
    // Zero parses here and is refused by select_records.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' ||
        digits.front() == '+') {
        return std::unexpected(fmt::format("bad record \"{}\"", text));
    }
    return value;
}

std::expected<std::vector<std::size_t>, std::string> select_records(std::size_t rows, std::string_view mode,
                                                                  std::uint32_t one, std::string_view range,
                                                                  std::optional<std::uint32_t> limit) {
    auto out_of_range = [](std::uint64_t n) { return fmt::format("record {} is out of range", n); };
    std::vector<std::size_t> picked;
    if (mode == "all") {
        picked.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) picked[i] = i;
    } else if (mode == "one") {
        if (one == 0 || one > rows) return std::unexpected(out_of_range(one));
        picked.push_back(one - 1);
    } else if (mode == "range") {
        const std::string_view all = base::utf8::trim_white_space(range);
        if (all.empty()) return std::unexpected(std::string("no records"));
        // One flag per row lets overlapping spans take a record only once, at its first mention.
        // The range "3, 1-4" picks the indexes 2, 0, 1, 3, in the order written.
        std::vector<bool> taken(rows, false);
        auto take = [&](std::uint32_t n) -> std::expected<void, std::string> {
            if (n == 0 || n > rows) return std::unexpected(out_of_range(n));
            if (!taken[n - 1]) {
                taken[n - 1] = true;
                picked.push_back(n - 1);
            }
            return {};
        };
        std::size_t from = 0;
        // The comparison includes the end, so the empty part after a trailing comma is visited and
        // skipped. The last part sets `from` to one past the size, which ends the loop.
        while (from <= all.size()) {
            std::size_t comma = all.find(',', from);
            if (comma == std::string_view::npos) comma = all.size();
            const std::string_view part = base::utf8::trim_white_space(all.substr(from, comma - from));
            from = comma + 1;
            if (part.empty()) continue;
            if (const std::size_t hyphen = part.find('-'); hyphen != std::string_view::npos) {
                auto a = parse_record_no(base::utf8::trim_white_space(part.substr(0, hyphen)));
                if (!a) return std::unexpected(a.error());
                auto b = parse_record_no(base::utf8::trim_white_space(part.substr(hyphen + 1)));
                if (!b) return std::unexpected(b.error());
                if (*b < *a) return std::unexpected(fmt::format("range {}-{} is reversed", *a, *b));
                // The counter is 64 bits wide so that it can pass the largest 32-bit end and stop.
                // With 10 rows, 1-4000000000 ends at record 11 with the out-of-range message.
                for (std::uint64_t n = *a; n <= *b; ++n) {
                    if (auto ok = take(static_cast<std::uint32_t>(n)); !ok) return std::unexpected(ok.error());
                }
            } else {
                auto a = parse_record_no(part);
                if (!a) return std::unexpected(a.error());
                if (auto ok = take(*a); !ok) return std::unexpected(ok.error());
            }
        }
    } else {
        return std::unexpected(fmt::format("unknown records value \"{}\"", mode));
    }
    if (limit) {
        // The limit cuts the list after picking, so it keeps the first records in merge order and
        // does not hide an out-of-range number further along.
        if (*limit == 0) return std::unexpected(std::string("limit must be at least 1"));
        if (picked.size() > *limit) picked.resize(*limit);
    }
    if (picked.empty()) return std::unexpected(std::string("no records"));
    return picked;
}

// --- files and paths ---------------------------------------------------------------------

std::vector<std::string> image_candidates(std::string_view value, const std::optional<std::string>& source_folder,
                                          const std::optional<std::string>& document_folder) {
    const std::string_view v = base::utf8::trim_white_space(value);
    std::vector<std::string> out;
    // Web addresses name no local file, so they yield no candidates, like an empty cell.
    if (v.empty() || base::ascii::prefix_ignoring_case(v, "http://") || base::ascii::prefix_ignoring_case(v, "https://")) return out;
    std::vector<fs::path> paths;
    auto add = [&](fs::path p) {
        if (std::ranges::find(paths, p) != paths.end()) return;
        out.push_back(p.string());
        paths.push_back(std::move(p));
    };
    const fs::path own(v);
    if (v.starts_with('/')) add(own);
    // Joining a folder with an absolute path gives the absolute path itself on POSIX systems, so
    // `add` drops the repeat and such a value has one candidate. A relative value with neither
    // folder known has none.
    if (source_folder) add(fs::path(*source_folder) / own);
    if (document_folder) add(fs::path(*document_folder) / own);
    return out;
}

SourceStatus status_of(std::string_view path, const std::optional<Fingerprint>& stored) {
    const auto now = fingerprint_of(path);
    // A file that cannot be fingerprinted is Missing whether or not a fingerprint was stored.
    // Without a stored one there is nothing to compare, so a readable file is Ok.
    if (!now) return SourceStatus::Missing;
    if (!stored) return SourceStatus::Ok;
    return *now == *stored ? SourceStatus::Ok : SourceStatus::Modified;
}

// Works on the path texts alone: links are not followed and ".." is not resolved. From /a/b to
// /a/c/d.csv the shared part is / and a, so one ".." leaves b and the result is ../c/d.csv.
std::string relative_between(std::string_view base, std::string_view target) {
    const auto from = dm_components(base);
    const auto to = dm_components(target);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    std::string out;
    for (std::size_t i = common; i < from.size(); ++i) out += out.empty() ? ".." : "/..";
    for (std::size_t i = common; i < to.size(); ++i) {
        if (!out.empty()) out += '/';
        out += to[i].string();
    }
    // Both paths have the same components, so nothing was written; the target's last name stands
    // in for an empty result.
    if (out.empty() && !to.empty()) out = to.back().string();
    return base::utf8::lossy(out);
}

std::string extension(std::string_view path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") return {};
    const std::size_t dot = name.rfind('.');
    // A dot at the start marks a hidden file, not an extension, so .csv has none, and neither has
    // "data." with nothing after the dot. Only the last dot counts: a.tar.GZ gives gz.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string ext = name.substr(dot + 1);
    if (!base::utf8::is_valid(ext)) return {};
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

// --- tiling ------------------------------------------------------------------------------

Tiling tile(const TileSpec& spec) {
    Tiling out;
    if (spec.count == 0) return out;
    // A step is the template's size plus the spacing. Negative spacing can shrink it to nothing,
    // and then copies would pile up on one spot and always seem to fit, so `across` and `down`
    // rule that direction out.
    const double step_x = spec.column_spacing + (spec.right - spec.left);
    const double step_y = spec.row_spacing + (spec.bottom - spec.top);
    const bool across = step_x > 0.01;
    const bool down = step_y > 0.01;
    // The 0.01 keeps rounding from rejecting a copy that ends exactly on the margin. With right
    // 110, step 110, page width 400 and right inset 20, column 2 ends at 330 and fits below
    // 380.01, while column 3 at 440 does not.
    const double right_limit = spec.page_width - spec.insets[1] + 0.01;
    const double bottom_limit = spec.page_height - spec.insets[2] + 0.01;
    auto fits_column = [&](std::int64_t c) { return spec.right + static_cast<double>(c) * step_x <= right_limit; };
    auto fits_row = [&](std::int64_t r) { return spec.bottom + static_cast<double>(r) * step_y <= bottom_limit; };
    auto saturate = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
    };
    out.tiles.reserve(spec.count);
    // Asks whether a second copy fits beside or below the first. If not, each record gets its own
    // page with no offset; a single record takes the normal path and leaves `one_per_page` false.
    const bool two_fit = (across && fits_column(1)) || (down && fits_row(1));
    if (!two_fit && spec.count > 1) {
        for (std::size_t i = 0; i < spec.count; ++i) out.tiles.push_back(Tile{.record = i, .page = i});
        out.pages = spec.count;
        out.one_per_page = true;
        return out;
    }
    std::size_t page = 0;
    std::int64_t column = 0, row = 0;
    auto push = [&](std::size_t record) {
        out.tiles.push_back(Tile{.record = record,
                                 .page = page,
                                 .dx = static_cast<double>(column) * step_x,
                                 .dy = static_cast<double>(row) * step_y,
                                 .column = saturate(column),
                                 .row = saturate(row)});
    };
    // Record 0 stays where the template lies without a fit test, and all offsets are measured from
    // there.
    push(0);
    for (std::size_t i = 1; i < spec.count; ++i) {
        if (spec.across_first) {
            // Fills a row, then starts the next one at column 0, and turns the page when no
            // further row fits.
            if (across && fits_column(column + 1)) {
                ++column;
            } else if (down && fits_row(row + 1)) {
                column = 0;
                ++row;
            } else {
                column = 0;
                row = 0;
                ++page;
            }
        } else if (!down) {
            // `across` needs no test here: this loop runs only when a second copy fits, and with
            // `down` false that can only be sideways.
            if (fits_column(column + 1)) {
                ++column;
            } else {
                column = 0;
                ++page;
            }
            row = 0;
        } else if (fits_row(row + 1)) {
            ++row;
        } else if (across && fits_column(column + 1)) {
            row = 0;
            ++column;
        } else {
            row = 0;
            column = 0;
            ++page;
        }
        push(i);
    }
    out.pages = page + 1;
    return out;
}

}  // namespace velmora_engine::cmd::datamerge::parse
