// Creating a table at the insertion point, turning paragraphs into a table
// and a table back into text, deleting a table, and reading one as JSON.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/carving.hpp"
#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "compose/flow/frame_spec.hpp"
#include "engine/cmd/table/table_ops.hpp"

namespace velmora_engine::cmd::table {

using base::json::Object;
using base::json::Value;
using velmora_doc::story::CharFormat;
using velmora_doc::story::CharRun;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

namespace {

// Body rows and columns: 0 becomes 1, at most `most`; anything but a
// non-negative whole number gives `fallback`.
std::uint64_t table_count_param(const Value* v, std::uint64_t fallback, std::uint64_t least, std::uint64_t most) {
    // Clamping applies only to a whole number that was given, so `fallback` is returned as it
    // stands. For body rows (least 1, most 500), 0 gives 1 and 9000 gives 500; for header rows the
    // least is 0, so 0 stays 0.
    if (!v || v->kind() != base::json::Kind::U64) return fallback;
    return std::clamp(v->as_u64(), least, most);
}

// The default width of a new table: the first column of the caret's frame
// (or of the story's first frame), 300 pt when there is none.
double table_column_width(const Session& session, const TextSel& text) {
    const DocState* state = session.active_doc();
    if (!state) return 300.0;
    const auto specs = velmora_compose::frame_specs(*state->doc, text.story);
    if (specs.empty()) return 300.0;
    // The first frame stands in until the caret's own frame is found. A caret whose frame isn't
    // among the specs therefore still gets the first frame's width and not the 300 pt default.
    const auto* spec = &specs.front();
    if (text.frame) {
        for (const auto& s : specs) {
            if (s.item == *text.frame) {
                spec = &s;
                break;
            }
        }
    }
    const auto columns = spec->columns();
    if (columns.empty()) return 300.0;
    return columns.front().x1 - columns.front().x0;
}

// The resolved direction of the paragraph holding an offset.
velmora_doc::attrs::TextDirection table_para_direction(const Document& doc, StoryId story_id, std::uint64_t offset) {
    const Story* story = doc.story(story_id);
    if (!story) return velmora_doc::attrs::TextDirection::LeftToRight;
    // The offset comes straight from a selection, so it's adjusted to the story before the
    // paragraph is looked up. A missing story or paragraph counts as left-to-right.
    const std::size_t para = story->para_at(story->adjust(offset));
    if (para >= story->paras.size()) return velmora_doc::attrs::TextDirection::LeftToRight;
    return doc.styles->resolve_para(*story->paras[para]).first.direction;
}

// The paragraph format of the paragraph holding an offset, without its table.
ParaFormat table_para_format_at(const Story& story, std::size_t offset) {
    const std::size_t para = story.para_at(offset);
    ParaFormat format = para < story.paras.size() ? *story.paras[para] : ParaFormat();
    // `format` is a copy, so the reset leaves the story's paragraph alone. A paragraph whose
    // `table` is set stands for a table, and this format is handed on to the paragraphs inside
    // cells, which must not claim to hold one.
    format.table.reset();
    return format;
}

// The format of the first run that `pick(start, end)` accepts; else the last
// run's, else the stories' default.
template <class Pick>
CharFormat table_char_format(const Story& story, Pick&& pick) {
    // Runs are tried in story order and the first match wins, so a `pick` that accepts several
    // runs gets the earliest. The fallbacks matter for a story with no runs, or one whose runs are
    // all refused, such as a single run of length 0.
    const auto spans = story.runs();
    for (const auto& span : spans) {
        if (pick(span.start, span.start + span.run->len)) return span.run->format();
    }
    if (!spans.empty()) return spans.back().run->format();
    return velmora_doc::story::no_format();
}

// The caret alone in a story (no frame, no cell), nothing else selected.
Selection table_caret_in_story(StoryId story, std::uint64_t offset) {
    Selection sel;
    sel.text = TextSel{.story = story, .anchor = offset, .focus = offset, .frame = std::nullopt, .cell = std::nullopt};
    return sel;
}

}  // namespace

// Puts a new table where the caret is, replacing any selected text. Width and direction are read
// from the document before the edit starts; the edit then takes the formats, erases the selection,
// places the table and moves the caret into its first cell.
Result insert(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.insert";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad(kName, "no insertion point"));
    // A copy, because the edit below overwrites the selection while `text.story` and `text.frame`
    // are still needed.
    const TextSel text = *state->selection.text;
    if (text.cell) return std::unexpected(bad(kName, "tables can't be nested in cells"));
    const Value* none = nullptr;
    const bool object = params.is_object();
    const std::uint64_t body = table_count_param(object ? params.find("rows") : none, 4, 1, 500);
    const Value* cols_value = object ? params.find("cols") : none;
    // `cols` wins when both names are given; `columns` is looked up only when `cols` is absent. A
    // `cols` of the wrong kind still hides `columns` and gives the default of 4.
    if (!cols_value && object) cols_value = params.find("columns");
    const std::uint64_t cols = table_count_param(cols_value, 4, 1, 200);
    const std::uint64_t header = table_count_param(object ? params.find("headerRows") : none, 0, 0, 100);
    const std::uint64_t footer = table_count_param(object ? params.find("footerRows") : none, 0, 0, 100);
    const Value* width_value = object ? params.find("width") : none;
    const double width =
        width_value && width_value->is_number() ? width_value->as_f64() : table_column_width(session, text);
    const std::uint64_t lo_raw = std::min(text.anchor, text.focus);
    const std::uint64_t hi_raw = std::max(text.anchor, text.focus);
    const auto direction = table_para_direction(*state->doc, text.story, lo_raw);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const std::uint64_t id = doc.take_id();
        auto made = Table::create(id, body, cols, header, footer, width);
        if (!made) return std::unexpected(bad(kName, made.error().text()));
        Table& table = *made;
        table.options.direction = direction;
        Story* story = doc.story_mut(text.story);
        if (!story) return std::unexpected(bad(kName, "no story"));
        const std::size_t lo = story->adjust(lo_raw);
        // Each end is adjusted on its own, so `hi` is held at or above `lo` to keep the erased
        // range from running backwards. For a bare caret both are equal and nothing is erased.
        const std::size_t hi = std::max(lo, story->adjust(hi_raw));
        // Both formats have to be read before the erase below, which can remove the very paragraph
        // and runs they come from.
        const ParaFormat para = table_para_format_at(*story, lo);
        // At a boundary between runs the text before the caret decides. With runs 0 to 5 and 5 to
        // 9, `lo` = 5 takes the first run, because it ends at 5 and starts before it; `lo` = 6
        // takes the second. At `lo` = 0 the first run that isn't empty is taken.
        const CharFormat chars = table_char_format(
            *story, [lo](std::size_t start, std::size_t end) { return end > lo || (end == lo && start < lo); });
        // Every cell starts as a copy of one empty story: the copies share its formats.
        const Story empty = Story::empty_in(para, chars);
        table.cells.for_each_mut([&](velmora_doc::table::Cell& cell) { cell.text = empty; });
        story->erase(lo, hi);
        // The table is moved into the story here, so `table` and `made` must not be read for its
        // contents afterwards. The reply below uses `id` and `text.story` instead.
        if (auto placed = story->insert_table(lo, std::move(table), 1); !placed) {
            return std::unexpected(bad(kName, placed.error().text()));
        }
        // Clearing the whole selection first drops any selected cells or items, so only the caret
        // at the start of cell (0, 0) is left. The frame is kept, so the caret stays in the frame
        // it was in.
        sel = Selection{};
        sel.text = TextSel{.story = text.story, .anchor = 0, .focus = 0, .frame = text.frame,
                           .cell = CellAddr{id, 0, 0}};
        return Value(Object{{"story", text.story}, {"table", id}});
    });
}

// Turns the paragraphs touched by the selection into a table: each line becomes a row, and each
// piece between separators becomes a cell. The caret ends in the surrounding story, not in a cell
// as it does after `insert`.
Result convert_from_text(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.convertFromText";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad(kName, "no text selected"));
    const TextSel text = *state->selection.text;
    if (text.cell) return std::unexpected(bad(kName, "select text outside tables"));
    // Just the word "comma" selects the comma; any other value, or none, means a tab.
    const std::string_view separator = str_param(params, "columnSeparator") == "comma" ? "," : "\t";
    const Value* width_value = params.is_object() ? params.find("width") : nullptr;
    const double width =
        width_value && width_value->is_number() ? width_value->as_f64() : table_column_width(session, text);
    const auto direction = table_para_direction(*state->doc, text.story, std::min(text.anchor, text.focus));
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        const std::uint64_t id = doc.take_id();
        Story* story = doc.story_mut(text.story);
        if (!story) return std::unexpected(bad(kName, "no story"));
        const std::size_t lo = story->adjust(std::min(text.anchor, text.focus));
        const std::size_t hi = story->adjust(std::max(text.anchor, text.focus));
        const std::size_t first = story->para_at(lo);
        const std::size_t last = story->para_at(hi);
        // The check comes before anything is changed. A paragraph holding a table has only the
        // table's mark as its text, so converting it would lose the table's contents.
        for (std::size_t i = first; i <= last && i < story->paras.size(); ++i) {
            if (story->paras[i]->table) return std::unexpected(bad(kName, "the selection contains a table"));
        }
        // The range grows from the selected characters to the paragraphs that hold them. A
        // selection from the middle of one paragraph to the middle of the next converts both from
        // their first character on.
        const std::size_t start = story->para_range(first).first;
        const std::size_t end = story->para_range(last).second;
        const std::string source = story->text.substr(start, end);
        std::vector<std::vector<std::string>> rows;
        // Splits by hand so that empty lines and empty pieces are kept. With tabs, "a\tb\nc" gives
        // the rows {a, b} and {c}; the rows may differ in length. An empty source still gives one
        // row with one empty cell, so `rows` is never empty.
        for (std::size_t line_start = 0;;) {
            const std::size_t line_end = std::min(source.find('\n', line_start), source.size());
            const std::string_view line = std::string_view(source).substr(line_start, line_end - line_start);
            auto& row = rows.emplace_back();
            for (std::size_t piece_start = 0;;) {
                // When no separator is left, `find` returns npos and the minimum turns that into
                // the end of the line. A line "a," split at commas gives "a" and then an empty
                // piece, because the search goes on once more from the line's end.
                const std::size_t piece_end = std::min(line.find(separator, piece_start), line.size());
                // Trimming comes after splitting: a tab is white space too, so trimming the whole
                // line first would drop empty cells at its ends. There's no quoting, so a comma
                // inside quotation marks splits as well.
                row.emplace_back(base::utf8::trim_white_space(line.substr(piece_start, piece_end - piece_start)));
                if (piece_end >= line.size()) break;
                piece_start = piece_end + separator.size();
            }
            if (line_end >= source.size()) break;
            line_start = line_end + 1;
        }
        // As in `insert`, the formats must be taken while the old paragraphs are still in the
        // story.
        const ParaFormat para = table_para_format_at(*story, start);
        // Unlike in `insert`, the run that begins at the boundary is chosen, since its text is
        // what goes into the table. With runs 0 to 5 and 5 to 9, `start` = 5 takes the second.
        const CharFormat chars =
            table_char_format(*story, [start](std::size_t, std::size_t run_end) { return run_end > start; });
        auto made = Table::from_strings(id, rows, para, chars, width);
        if (!made) return std::unexpected(bad(kName, made.error().text()));
        made->options.direction = direction;
        story->erase(start, end);
        auto placed = story->insert_table(start, std::move(*made), 1);
        if (!placed) return std::unexpected(bad(kName, placed.error().text()));
        // `insert_table` returns an offset in the story, and the caret goes there with no frame
        // and no cell.
        sel = table_caret_in_story(text.story, *placed);
        return Value(Object{{"rows", rows.size()}, {"table", id}});
    });
}

// Replaces the table's mark in the story with the table's plain text and puts the caret behind
// that text.
Result convert_to_text(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.convertToText";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        Story* story = doc.story_mut(t->story);
        if (!story) return std::unexpected(bad(kName, "no story"));
        const auto* found = story->tables.find(t->table);
        // The text is copied out first, because the table is reached through the mark that the
        // replacement below removes. A table that isn't found gives an empty text.
        const std::string text = found ? (*found)->plain_text() : std::string();
        const auto anchor = story->table_anchor(t->table);
        if (!anchor) return std::unexpected(bad(kName, "no anchor"));
        // Must run before the replacement: it needs the table's cells as they are and the anchor
        // at which their text will begin.
        if (found) carry_links_into_text(doc, t->story, **found, *anchor);
        const std::size_t mark_len = 3;  // U+E009 in UTF-8
        if (auto replaced = story->replace(*anchor, *anchor + mark_len, text); !replaced) {
            return std::unexpected(bad(kName, replaced.error().text()));
        }
        // Offsets count bytes, so the size of the UTF-8 text is the distance from the anchor to
        // its end. For an anchor of 10 and the text "a\tb", the caret lands at 13.
        sel = table_caret_in_story(t->story, *anchor + text.size());
        return Value();
    });
}

// Takes a target that is already resolved, so that `table_delete_band` can also end here when the
// rows or columns to delete are the whole table. The table goes together with one line feed, so
// that no empty paragraph is left in its place.
Result delete_target(Session& session, const TableTarget& t) {
    constexpr std::string_view kName = "table.delete";
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        Story* story = doc.story_mut(t.story);
        if (!story) return std::unexpected(bad(kName, "no story"));
        const auto anchor = story->table_anchor(t.table);
        if (!anchor) return std::unexpected(bad(kName, "no anchor"));
        const std::size_t p = *anchor;
        const std::size_t n = story->text.size();
        const bool lf_before = p > 0 && story->text[p - 1] == '\n';
        const bool lf_after = p + 3 < n && story->text[p + 3] == '\n';
        // The usual case: the 3 bytes of the mark and the line feed after it. In "a\n", mark,
        // "\nb" the mark is at 2, bytes 2 to 6 go, and "a\nb" is left.
        std::size_t from = p;
        std::size_t to = p + 4;
        // The table is followed by nothing but an empty last paragraph. The line feed before it
        // goes too: in "a\n", mark, "\n" bytes 1 to 6 are erased and "a" is left, with no empty
        // paragraph behind it.
        if (lf_after && p + 4 == n && lf_before) {
            from = p - 1;
        } else if (!lf_after) {
            // With no line feed after the mark, the one before it is taken instead: "a\n" and the
            // mark become "a". A table at the very start has none before it, so only the mark goes
            // and the story may end up empty.
            from = p == 0 ? 0 : (lf_before ? p - 1 : p);
            to = p + 3;
        }
        story->erase(from, std::min(to, n));
        // `from` was worked out on the old text, so it's adjusted again to the story as it stands
        // after the erase.
        sel = table_caret_in_story(t.story, story->adjust(from));
        return Value();
    });
}

Result delete_table(Session& session, const Value& params) {
    auto t = target(session, params, "table.delete");
    if (!t) return std::unexpected(t.error());
    return delete_target(session, *t);
}

Result get(Session& session, const Value& params) {
    constexpr std::string_view kName = "table.get";
    auto t = target(session, params, kName);
    if (!t) return std::unexpected(t.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Story* story = state->doc->story(t->story);
    const auto* found = story ? story->tables.find(t->table) : nullptr;
    if (!found) return std::unexpected(bad(kName, "no table"));
    const Table& table = **found;
    // The answer's thousands of containers and strings are built together and
    // let go together: carved from slabs, not taken from the heap one by one.
    const base::json::Carving carving;
    // A record that can't be written becomes null in the answer and doesn't fail the whole
    // command.
    auto to_json = [](const auto& record) {
        auto written = base::json::to_value(record);
        return written ? std::move(*written) : Value();
    };
    base::json::Array rows;
    for (const auto& row : table.rows) rows.push_back(to_json(row));
    base::json::Array columns;
    for (const auto& column : table.columns) columns.push_back(to_json(column));
    std::uint64_t header_rows = 0;
    // Only an unbroken run of header rows at the top counts; the first row of another kind ends
    // it.
    while (header_rows < table.rows.size() &&
           table.rows[header_rows].kind == velmora_doc::table::RowKind::Header) {
        ++header_rows;
    }
    std::uint64_t footer_rows = 0;
    // Counted upwards from the last row. The test on `footer_rows` comes first, because with every
    // row counted the index `size - 1 - footer_rows` would wrap below zero.
    while (footer_rows < table.rows.size() &&
           table.rows[table.rows.size() - 1 - footer_rows].kind == velmora_doc::table::RowKind::Footer) {
        ++footer_rows;
    }
    const auto owners = table.owners();
    const std::uint64_t ncols = table.column_count();
    // A large table lists thousands of cells: each cell's members are listed
    // in key order, so its object is built in place without a sort, and each
    // vertical justification is written once.
    std::array<std::optional<Value>, 4> vj_written;
    // The enum's value is the index into the cache. A value of 4 or more has no place there and is
    // converted afresh, so a longer enum would still give correct answers.
    const auto vj_json = [&](velmora_doc::item::VerticalJustification vj) {
        const auto at = static_cast<std::size_t>(vj);
        if (at >= vj_written.size()) return to_json(vj);
        if (!vj_written[at]) vj_written[at] = to_json(vj);
        return *vj_written[at];
    };
    base::json::Array cells;
    // The loop reads `owners` and the cells side by side, so it stops at the shorter of the two.
    const std::size_t slots = std::min(owners.size(), table.cells.size());
    cells.reserve(slots);
    // This iterator walks in step with `i`. It's advanced in the loop's header and not in its
    // body, so that skipped slots move it on as well.
    auto cell_at = table.cells.begin();
    for (std::uint64_t i = 0; i < slots; ++i, ++cell_at) {
        const velmora_doc::table::Slot slot{i / ncols, i % ncols};
        // Slots run row by row: with 3 columns, index 4 is row 1, column 1. A slot covered by a
        // merged cell names another slot as its owner and is left out, so a merged cell is listed
        // once, at its owning slot with its spans.
        if (owners[i] != slot) continue;
        const auto& cell = *cell_at;
        base::json::Array insets;
        insets.reserve(cell.insets.size());
        for (double inset : cell.insets) insets.push_back(Value(inset));
        // A new member has to go in at its place in key order, since nothing sorts the list
        // afterwards.
        cells.emplace_back(Object{{"col", slot.second},
                                  {"colSpan", std::uint64_t{cell.col_span}},
                                  {"fill", cell.fill},
                                  {"insets", Value(std::move(insets))},
                                  {"row", slot.first},
                                  {"rowSpan", std::uint64_t{cell.row_span}},
                                  {"style", cell.style},
                                  {"text", cell.text.text.str()},
                                  {"vj", vj_json(cell.vj)}});
    }
    // `story` can't be null here, because `found` was looked up in it. A table without an anchor
    // is still answered, with `anchor` as null.
    const auto anchor = story->table_anchor(t->table);
    return Value(Object{{"story", t->story},
                        {"table", t->table},
                        {"anchor", anchor ? Value(std::uint64_t{*anchor}) : Value()},
                        {"rows", Value(std::move(rows))},
                        {"columns", Value(std::move(columns))},
                        {"headerRows", header_rows},
                        {"footerRows", footer_rows},
                        {"cells", Value(std::move(cells))},
                        {"options", to_json(table.options)},
                        {"range", range_json(t->range)},
                        {"style", table.style}});
}

}  // namespace velmora_engine::cmd::table
