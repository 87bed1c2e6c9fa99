// The body of a Word document: paragraphs, runs, tables and footnote
// references into story text, and the paragraph and run properties read.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/utf8.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "textimport/src/docx.hpp"
#include "textimport/src/symbol_fonts.hpp"

namespace velmora_textimport::docx {

namespace {

using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

// An attribute in twentieths of a point as points.
std::optional<double> body_twips(const El& el, std::string_view name) {
    // A missing or unreadable value gives nothing rather than zero, so the attribute stays unset
    // instead of overriding what the style says. A "before" of 240 comes out as 240 / 20 = 12
    // points.
    const auto text = el.get(name);
    if (!text) return std::nullopt;
    const auto value = decimal(*text);
    if (!value) return std::nullopt;
    return *value / 20.0;
}

// The trimmed text as an unsigned 32-bit number ("+" allowed).
std::optional<std::uint32_t> body_level(std::string_view text) {
    const auto value = unsigned_decimal(base::utf8::trim_white_space(text));
    // A number above 4294967295 is refused before the cast, which would otherwise wrap it:
    // 4294967296 would turn into level 0.
    if (!value || *value > 0xFFFF'FFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Whether alternate content holds a drawing or picture in any of its choices.
bool holds_picture(const El& el) {
    // Searches depth first and stops at the first hit, so a picture buried several wrappers down
    // still counts.
    for (const El& child : el.elements()) {
        if (child.name == "drawing" || child.name == "pict" || child.name == "object") return true;
        if (holds_picture(child)) return true;
    }
    return false;
}

// A hexadecimal number of one to six digits (a symbol's code).
std::optional<char32_t> hex_number(std::string_view text) {
    text = base::utf8::trim_white_space(text);
    // Six digits hold the highest Unicode code point, 10FFFF, and keep the value below 2^24, so
    // the multiplication further down cannot overflow.
    if (text.empty() || text.size() > 6) return std::nullopt;
    char32_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        // Digits shift in from the left: "F0B7" runs through 0xF, 0xF0, 0xF0B and ends as 0xF0B7.
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// Private use characters that stand for forced breaks in story text. run() appends them directly,
// not through text_from_file, which replaces characters of the file's own text that lie in the
// markers' range.
constexpr std::string_view kPageBreakText = "\xEE\x80\x84";    // U+E004
constexpr std::string_view kColumnBreakText = "\xEE\x80\x82";  // U+E002

}  // namespace

// Fills in just what the properties name. An unset attribute means "not said here", which lets the
// same function serve both a style and a paragraph's direct formatting.
velmora_doc::attrs::ParaAttrs para_attrs(const El* ppr) {
    velmora_doc::attrs::ParaAttrs out;
    if (ppr == nullptr) return out;
    if (const El* spacing = ppr->child("spacing")) {
        out.space_before = body_twips(*spacing, "before");
        out.space_after = body_twips(*spacing, "after");
    }
    if (const El* ind = ppr->child("ind")) {
        // The side is chosen by the presence of "left", not by whether it can be read: "start" and
        // "end" are looked at when "left" or "right" is absent.
        out.left_indent = body_twips(*ind, ind->get("left") ? "left" : "start");
        out.right_indent = body_twips(*ind, ind->get("right") ? "right" : "end");
        out.first_line_indent = body_twips(*ind, "firstLine");
        // A readable "firstLine" wins over "hanging". A hanging indent is stored as a negative
        // first line indent: a "hanging" of 360 becomes -18 points.
        if (!out.first_line_indent) {
            if (const auto hanging = body_twips(*ind, "hanging")) out.first_line_indent = -*hanging;
        }
    }
    // Without a "jc" the alignment stays unset; with one it is set in every case, since a value
    // not listed here falls to Left.
    if (const auto jc = ppr->val("jc")) {
        using velmora_doc::attrs::Align;
        if (*jc == "center") {
            out.align = Align::Center;
        } else if (*jc == "right" || *jc == "end") {
            out.align = Align::Right;
        } else if (*jc == "both" || *jc == "distribute") {
            out.align = Align::LeftJustified;
        } else {
            out.align = Align::Left;
        }
    }
    return out;
}

// The counterpart of para_attrs for characters: what the properties leave out stays unset, so that
// the styles can supply it.
velmora_doc::attrs::CharAttrs run_attrs(const El* rpr) {
    velmora_doc::attrs::CharAttrs out;
    if (rpr == nullptr) return out;
    const auto bold = rpr->val("b");
    const auto italic = rpr->val("i");
    // Bold and italic share one style name, so either toggle writes the whole name. A lone "b"
    // that is switched off gives "Regular", which is an explicit value and differs from leaving
    // the font style unset.
    if (bold || italic) {
        const bool b = bold && toggle_on(*bold);
        const bool i = italic && toggle_on(*italic);
        out.font_style = b && i ? "Bold Italic" : b ? "Bold" : i ? "Italic" : "Regular";
    }
    if (const auto u = rpr->val("u")) out.underline = toggle_on(*u);
    if (const auto strike = rpr->val("strike")) out.strikethrough = toggle_on(*strike);
    if (const auto sz = rpr->val("sz")) {
        // Sizes are in half points: 21 becomes 10.5 points.
        if (const auto half_points = decimal(*sz)) out.size = *half_points * 0.5;
    }
    if (const El* fonts = rpr->child("rFonts")) {
        // "ascii" comes before "hAnsi" when both are given. The family recorded here also decides
        // in run() whether the text is mapped from a symbol font.
        auto family = fonts->get("ascii");
        if (!family) family = fonts->get("hAnsi");
        if (family) out.font_family = std::string(*family);
    }
    if (const auto caps = rpr->val("caps"); caps && toggle_on(*caps)) {
        out.capitalization = velmora_doc::attrs::Capitalization::AllCaps;
    }
    if (const auto vert = rpr->val("vertAlign")) {
        using velmora_doc::attrs::Position;
        // Other values, "baseline" among them, give Normal, so a run can explicitly return to the
        // baseline inside a raised or lowered style.
        out.position = *vert == "superscript" ? Position::Superscript
                       : *vert == "subscript" ? Position::Subscript
                                              : Position::Normal;
    }
    return out;
}

void Ctx::note_failure(std::string message) {
    // The first message is kept and later ones are dropped. Setting it does not stop anything by
    // itself: the block and table loops test `failure` and wind down.
    if (!failure) failure = ImportError::unreadable(std::move(message));
}

namespace {

// Whether a paragraph is a framed drop cap ("drop" or "margin").
bool is_drop_cap(const El& p) {
    const El* ppr = p.child("pPr");
    const El* frame = ppr != nullptr ? ppr->child("framePr") : nullptr;
    if (frame == nullptr) return false;
    const auto kind = frame->get("dropCap");
    // Other "dropCap" values leave the paragraph an ordinary one, as does a frame without the
    // attribute.
    return kind && (*kind == "drop" || *kind == "margin");
}

// Whether the element child at `i` of a container is a paragraph (text between is skipped).
bool next_is_para(const El& container, std::size_t i) {
    for (; i < container.children.size(); ++i) {
        // The first element found decides. If a table or a bookmark follows, the answer is no, and
        // the drop cap is read as a paragraph of its own.
        if (const El* el = container.children[i].el()) return el->name == "p";
    }
    return false;
}

// One block sequence; whether it emitted a block decides, for a content
// control inside it, whether its first paragraph needs a line feed.
struct DocxSequence {
    Ctx& ctx;
    Draft& story;
    bool footnotes_on;
    // The containers are the caller's to give up: each block goes once converted.
    bool releasing;

    bool emit(const El& container) {
        // Taken before the loop because the story can still be empty after a blank paragraph. For
        // the blocks "" and "A" in an empty story, the first uses the paragraph already there; the
        // second sees `emitted` and starts a new one.
        const bool started_empty = story.empty();
        bool emitted = false;
        const El* drop = nullptr;
        std::size_t drop_at = 0;
        // Releasing overwrites a child with an empty node and does not erase it, so this count and
        // the indexes, `drop_at` included, stay valid throughout the loop.
        const std::size_t count = container.children.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (ctx.failure) break;
            if (base::cancel::ending()) {
                // A cancelled import takes the same way out as a failed one: the sequences around
                // this one find `failure` set and stop too.
                ctx.failure = ImportError::unreadable(std::string(base::cancel::kStoppedText));
                break;
            }
            const El* child = container.children[i].el();
            if (child == nullptr) continue;
            if (child->name == "p") {
                // A framed drop cap waits for the paragraph it starts.
                if (drop == nullptr && is_drop_cap(*child) && i + 1 < count && next_is_para(container, i + 1)) {
                    // `drop` points into the container, so this iteration skips the release at the
                    // end of the loop. A second framed paragraph straight after is not held back
                    // as well: it is the paragraph the first one joins.
                    drop = child;
                    drop_at = i;
                    continue;
                }
                // A table ends in the empty paragraph that takes the next text: the
                // paragraph after the table is that one, not one more.
                ctx.paragraph_block(*child, story, footnotes_on, (started_empty && !emitted) || story.ends_after_table(),
                                    drop);
                // The held paragraph can go only now that paragraph_block has read it. The cast
                // relies on blocks_releasing having been handed a tree that may be changed.
                if (drop != nullptr && releasing) const_cast<El&>(container).children[drop_at] = Node();
                drop = nullptr;
                emitted = true;
            } else if (child->name == "tbl") {
                // A deleted paragraph mark before a table does not reach across it: the text after
                // the table starts its own paragraph.
                ctx.join_next = false;
                const std::size_t before = story.size();
                ctx.table_block(*child, story, footnotes_on);
                // A table without rows adds nothing, so it must not count as a block; the
                // paragraph after it may still be the first.
                emitted = emitted || story.size() != before;
            } else if (child->name == "sdt") {
                // emit stands before the `||` so that it runs even when a block was already
                // emitted; the other way round, the control's content would be skipped.
                if (const El* content = child->child("sdtContent")) emitted = emit(*content) || emitted;
            } else if (child->name == "bookmarkStart") {
                // A bookmark between blocks marks the start of the next paragraph.
                const auto named = child->get("name");
                if (const TextPlace* place = ctx.place_of(story); named && place != nullptr) {
                    // The paragraph to come will first add its line feed, which the position must
                    // step over: with a story size of 5 the bookmark lands at 6. In a story with
                    // nothing emitted yet it lands at the start.
                    const std::size_t at = story.size() + (started_empty && !emitted ? 0 : 1);
                    // try_emplace keeps the first bookmark of a name; a later duplicate changes
                    // nothing.
                    ctx.links.bookmarks.try_emplace(std::string(*named), place->bookmark(at));
                }
            }
            // Only a tree given up (never the stored footnotes) is released.
            if (releasing) const_cast<El&>(container).children[i] = Node();
        }
        return emitted;
    }
};

}  // namespace

// Leaves the tree as it is, which notes need: the same note element is read again for a further
// reference to it.
void Ctx::blocks(const El& el, Draft& story, bool footnotes_on) {
    DocxSequence{*this, story, footnotes_on, false}.emit(el);
}

void Ctx::blocks_releasing(El& el, Draft& story, bool footnotes_on) {
    DocxSequence{*this, story, footnotes_on, true}.emit(el);
}

namespace {

// Whether a paragraph's mark is a tracked deletion.
bool mark_deleted(const El* ppr) {
    // The mark's own properties sit in an "rPr" inside the "pPr"; a "del" there concerns the mark
    // and not the paragraph's text.
    const El* rpr = ppr != nullptr ? ppr->child("rPr") : nullptr;
    return rpr != nullptr && rpr->child("del") != nullptr;
}

}  // namespace

void Ctx::paragraph_block(const El& p, Draft& story, bool footnotes_on, bool first, const El* drop) {
    const El* ppr = p.child("pPr");
    // The joined paragraph returns before its style and numbering are looked at, so its text takes
    // on the format of the paragraph before and it uses up no list number.
    if (join_next && !first) {
        // The mark before was deleted: this paragraph's text joins that paragraph.
        join_next = mark_deleted(ppr);
        inline_content(p, story, footnotes_on);
        return;
    }
    join_next = mark_deleted(ppr);
    const std::optional<std::string_view> style_id = ppr != nullptr ? ppr->val("pStyle") : std::nullopt;
    std::string style = default_para_style;
    // An identifier that is not in the table falls back to the default style; it is not passed on
    // as a name.
    if (style_id) {
        if (const auto named = para_style_names.find(std::string(*style_id)); named != para_style_names.end()) {
            style = named->second;
        }
    }
    velmora_doc::attrs::ParaAttrs attrs = para_attrs(ppr);

    // List numbering: the paragraph's own numPr, else what its style inherits.
    std::optional<std::pair<velmora_doc::attrs::ListType, std::uint32_t>> item;
    const El* num_pr = ppr != nullptr ? ppr->child("numPr") : nullptr;
    const StyleLists::mapped_type* entry = nullptr;
    if (style_id) {
        if (const auto found = style_lists.find(std::string(*style_id)); found != style_lists.end()) {
            entry = &found->second;
        }
    }
    std::optional<std::string_view> list_id = num_pr != nullptr ? num_pr->val("numId") : std::nullopt;
    // List and level are looked up separately, the paragraph's own value first. A paragraph can
    // thus take its list from the style and give its own level.
    if (!list_id && entry != nullptr && entry->first) list_id = *entry->first;
    if (list_id) {
        std::optional<std::string_view> level_text = num_pr != nullptr ? num_pr->val("ilvl") : std::nullopt;
        if (!level_text && entry != nullptr && entry->second) level_text = *entry->second;
        // No level at all means level 0, but a level that cannot be read gives nothing, and the
        // paragraph is then imported without numbering.
        const auto level = level_text ? body_level(*level_text) : std::optional<std::uint32_t>(0);
        if (level) {
            if (auto list = numbering.next(base::utf8::trim_white_space(*list_id), *level)) {
                // The list's attributes are the base and the paragraph's own are merged into them,
                // so the list's indents and the direct ones end up in one set. The list type on
                // the next lines is read from the merged result.
                list->first.merge(attrs);
                attrs = std::move(list->first);
                item.emplace(attrs.list_type.value_or(velmora_doc::attrs::ListType::None), list->second);
            }
        }
    }

    // The paragraph's format replaces the one its line feed would copy; a
    // first paragraph keeps the table its format may hold.
    if (first) {
        // The fields are assigned one by one because replacing the whole format would lose the
        // table it may hold, which matters for the empty paragraph after a table.
        ParaFormat& format = story.paras.back().make_mut();
        format.style = std::move(style);
        format.para = std::move(attrs);
        format.chars = velmora_doc::attrs::CharAttrs();
    } else {
        ParaFormat format;
        format.style = std::move(style);
        format.para = std::move(attrs);
        story.new_paragraph(std::move(format));
    }
    // Measured before the drop cap, so that a paragraph whose only text is its drop cap still
    // counts as having received text.
    const std::size_t before = story.size();
    // The drop cap's letters go in ahead of the paragraph's text, since drop_cap_chars counts
    // characters from the start of the paragraph.
    if (drop != nullptr) drop_cap(*drop, story, footnotes_on);
    inline_content(p, story, footnotes_on);
    const bool received = story.size() != before;

    if (!item) {
        last_number = 0;
    } else if (item->first == velmora_doc::attrs::ListType::Numbers && received) {
        if (const auto start = list_start(last_number, item->second)) {
            story.paras.back().make_mut().para.start_at = base::json::Nullable<std::uint32_t>::set(*start);
        }
    }
}

namespace {

// The children named `name` (a table's rows, a row's cells) in document
// order, looking through the content controls and custom XML that may wrap them.
void table_parts(const El& container, std::string_view name, std::vector<const El*>& out) {
    // A matching child is taken and not searched further, and other elements are not entered. The
    // rows of a table nested in a cell therefore stay out of the outer table's list.
    for (const El& child : container.elements()) {
        if (child.name == name) {
            out.push_back(&child);
        } else if (child.name == "sdt") {
            if (const El* content = child.child("sdtContent")) table_parts(*content, name, out);
        } else if (child.name == "customXml") {
            table_parts(child, name, out);
        }
    }
}

// A grid count from a "w:val" (gridSpan, gridBefore): at least one, at most `cap`.
std::uint64_t grid_count(const El* el, std::uint64_t fallback, std::uint64_t cap) {
    if (el == nullptr) return fallback;
    const auto text = el->get("val");
    if (!text) return fallback;
    const auto value = unsigned_decimal(base::utf8::trim_white_space(*text));
    if (!value) return fallback;
    // The fallback also picks the lower bound. A gridBefore (fallback 0) may be 0, while a
    // gridSpan (fallback 1) of 0 is raised to 1, so that each cell moves the column on. With a cap
    // of 4096, a span of 9999 becomes 4096.
    return std::clamp<std::uint64_t>(*value, fallback == 0 ? 0 : 1, cap);
}

// Whether a cell holds anything to show: text, a tab or a table.
bool cell_has_content(const El& el) {
    for (const El& child : el.elements()) {
        if (child.name == "tbl" || child.name == "tab" || child.name == "sym") return true;
        if (child.name == "t" && !child.text_content().empty()) return true;
        // Tracked deletions are not searched, so a cell whose text was all deleted counts as
        // empty.
        if (child.name != "del" && cell_has_content(child)) return true;
    }
    return false;
}

}  // namespace

// Works in two passes: the first lays the cell elements out on the grid and collects merged
// regions, the second reads the cells. The number of columns must be known before the table is
// created, and a merged cell's content may come from several rows.
void Ctx::table_block(const El& tbl, Draft& story, bool footnotes_on) {
    // Each cell goes to its grid column: a row's skipped grid columns
    // (gridBefore) and the columns each earlier cell spans come first. A
    // cell that continues a vertical merge grows the merged cell above it.
    constexpr std::uint64_t kSpanCap = 4096;
    // Indexed by row, then column. A slot's list is empty where the row skips columns or another
    // cell covers the slot, and holds several elements where continuing cells had content.
    std::vector<std::vector<std::vector<const El*>>> rows;  // the cell elements at each grid slot's owner
    std::vector<velmora_doc::table::Region> regions;
    // The region (index into `regions`) a vertical merge may continue, by its first column.
    std::unordered_map<std::uint64_t, std::size_t> open_merges;
    std::vector<const El*> trs;
    table_parts(tbl, "tr", trs);
    for (const El* tr : trs) {
        const std::uint64_t r = rows.size();
        // This reference stays valid while the row is read: `rows` itself does not grow until the
        // next row, and the additions below touch inner lists.
        auto& row = rows.emplace_back();
        const El* tr_pr = tr->child("trPr");
        std::uint64_t col = grid_count(tr_pr != nullptr ? tr_pr->child("gridBefore") : nullptr, 0, kSpanCap);
        std::vector<const El*> cells;
        table_parts(*tr, "tc", cells);
        // Built afresh for each row, so a merge lives on just while every next row continues it.
        // One row without a continuing cell in that column closes it.
        std::unordered_map<std::uint64_t, std::size_t> next_merges;
        for (const El* tc : cells) {
            const El* tc_pr = tc->child("tcPr");
            const std::uint64_t span = grid_count(tc_pr != nullptr ? tc_pr->child("gridSpan") : nullptr, 1, kSpanCap);
            const El* v_merge = tc_pr != nullptr ? tc_pr->child("vMerge") : nullptr;
            const auto v_val = v_merge != nullptr ? v_merge->get("val") : std::nullopt;
            // A "vMerge" without a value means "continue"; other values start a new merge.
            const bool continues = v_merge != nullptr && (!v_val || *v_val == "continue");
            if (row.size() <= col) row.resize(col + 1);
            const auto open = open_merges.find(col);
            // To continue, a cell must begin in the same column with the same span, otherwise the
            // region would not be a rectangle. A cell that fails this test is placed as a cell of
            // its own and may start a new merge.
            if (continues && open != open_merges.end() && regions[open->second].col_span == span) {
                velmora_doc::table::Region& region = regions[open->second];
                ++region.row_span;
                // Content in a continuing cell (Word writes none) joins the merged cell's.
                if (cell_has_content(*tc)) rows[region.row][region.col].push_back(tc);
                next_merges.emplace(col, open->second);
            } else {
                row[col].push_back(tc);
                // A cell with a "vMerge" gets a region even when it spans one column, because rows
                // below may still extend it. Regions that stay one by one are removed before they
                // are set.
                if (span > 1 || v_merge != nullptr) {
                    regions.push_back({r, col, 1, span});
                    if (v_merge != nullptr) next_merges.emplace(col, regions.size() - 1);
                }
            }
            // With a gridBefore of 1 and spans of 2 and 1, the cells sit in columns 1 and 3 and
            // the row ends at 4.
            col += span;
        }
        // A wide last cell has a slot just for its first column so far. For spans of 1 and 3 the
        // row has 2 slots and `col` is 4, so it grows to 4 and the table gets its full width.
        if (row.size() < col) row.resize(col);
        open_merges = std::move(next_merges);
    }
    if (rows.empty()) return;
    // Starts at one so that rows without any cells still make a table with a column.
    std::size_t columns = 1;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    if (table_depth >= kMaxTableDepth) {
        // Deeper than a cell may hold a table: the cells' texts, row by row.
        if (std::ranges::find(warnings, kNestedTableWarning) == warnings.end()) warnings.emplace_back(kNestedTableWarning);
        for (const auto& row : rows) {
            Draft line;
            // Makes page and column breaks in these cells come in as line feeds, as they do in
            // real cells.
            ++cell_depth;
            for (std::size_t c = 0; c < row.size(); ++c) {
                for (const El* tc : row[c]) {
                    for (const El& p : tc->elements()) {
                        // Notes are off because just the text of `line` is carried over below; a
                        // note added to this draft would be lost with it. Links found here are
                        // counted as lost, as no place leads to this draft.
                        if (p.name == "p") inline_content(p, line, false);
                    }
                }
                if (c + 1 < row.size()) line.append("\t", line.format_at_end());
            }
            --cell_depth;
            ParaFormat format;
            format.style = default_para_style;
            if (story.empty()) {
                story.paras.back().make_mut() = format;
            } else {
                story.new_paragraph(std::move(format));
            }
            // The row goes over as one piece of text with one format, the one at its end, so
            // differences between its runs are not kept.
            story.append(line.contents(), line.format_at_end());
        }
        return;
    }
    // The identifier is drawn before the cells are read, so tables nested in them get higher
    // numbers and the cells can name their table in CellStep.
    auto made = velmora_doc::table::Table::create(++table_count, rows.size(), columns, 0, 0, 300.0);
    if (!made) {
        note_failure(made.error().message);
        return;
    }
    // Each cell is a story of its own, read as the body is: runs, styles,
    // lists, notes and tables nested in it.
    ++table_depth;
    ++cell_depth;
    for (std::size_t r = 0; r < rows.size() && !failure; ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].empty()) continue;
            Draft cell;
            into_nested(story, cell, velmora_doc::hyperlink::CellStep{made->id, r, c}, [&] {
                // Cell elements merged into one slot are read one after another into the same
                // draft. Links are looked up in the relationships of the surrounding text, so a
                // table in a footnote keeps using the footnotes' own.
                for (const El* tc : rows[r][c]) nested_blocks(*tc, cell, *targets, footnotes_on);
            });
            // Cells are stored row by row: in a table of 4 columns, row 2 and column 1 is cell 9.
            // Slots skipped above keep what the table was created with.
            made->cells[r * columns + c].text = std::move(cell).finish();
        }
    }
    --cell_depth;
    --table_depth;
    // A region of a single cell merges nothing. One is left over where a vertical merge was
    // started and no row continued it.
    std::erase_if(regions, [](const velmora_doc::table::Region& region) {
        return region.row_span == 1 && region.col_span == 1;
    });
    made->set_regions(regions);
    // Added last, with nothing appended to `story` since the cells were begun: the places recorded
    // for links inside them rest on table_mark() as it was then.
    story.add_table(std::move(*made));
}

// Elements that are not named here are skipped with everything in them. That is how text in "del"
// and "moveFrom" drops out while "ins" and "moveTo" are read, as if the changes had been accepted.
void Ctx::inline_content(const El& el, Draft& story, bool footnotes_on) {
    for (const El& child : el.elements()) {
        const std::string_view name = child.name;
        if (name == "r") {
            run(child, story, footnotes_on);
        } else if (name == "sdt") {
            // An inline content control (a citation, a date) keeps its text.
            if (const El* content = child.child("sdtContent")) inline_content(*content, story, footnotes_on);
        } else if (name == "hyperlink") {
            hyperlink(child, story, footnotes_on);
        } else if (name == "fldSimple") {
            simple_field(child, story, footnotes_on);
        } else if (name == "bookmarkStart") {
            const auto named = child.get("name");
            if (const TextPlace* place = place_of(story); named && place != nullptr) {
                links.bookmarks.try_emplace(std::string(*named), place->bookmark(story.size()));
            }
        } else if (name == "ins" || name == "moveTo" || name == "smartTag" || name == "customXml") {
            inline_content(child, story, footnotes_on);
        }
    }
}

void Ctx::run(const El& r, Draft& story, bool footnotes_on) {
    const El* rpr = r.child("rPr");
    CharFormat format;
    if (rpr != nullptr) {
        if (const auto style_id = rpr->val("rStyle")) {
            // An unknown character style leaves the format's style at its initial value; the
            // direct properties still apply.
            if (const auto named = char_style_names.find(std::string(*style_id)); named != char_style_names.end()) {
                format.style = named->second;
            }
        }
    }
    format.over = run_attrs(rpr);
    auto append = [&](std::string_view piece) { story.append(piece, format); };
    for (const El& child : r.elements()) {
        const std::string_view name = child.name;
        if (name == "t") {
            // Looks at the font set on the run itself; a symbol font that comes through a style
            // does not lead to this mapping. Mapping goes first, and its result then passes
            // through the replacement of reserved characters.
            if (format.over.font_family) {
                append(text_from_file(
                    symbol_font_text(*format.over.font_family, child.text_content(), unmapped_symbols), reserved));
            } else {
                append(text_from_file(child.text_content(), reserved));
            }
        } else if (name == "tab") {
            append("\t");
        } else if (name == "br") {
            const auto type = child.get("type");
            if (cell_depth > 0 && (type == "page" || type == "column")) {
                append("\n");  // a break in a cell ends the cell's paragraph
            } else {
                // A break without a type, or with one not named here, is a line break inside the
                // paragraph (U+2028), so no new paragraph begins.
                append(type == "page" ? kPageBreakText : type == "column" ? kColumnBreakText : "\u2028");
            }
        } else if (name == "softHyphen") {
            append("\u00AD");
        } else if (name == "noBreakHyphen") {
            append("\u2011");
        } else if (name == "pict" || name == "object" || name == "drawing" ||
                   (name == "AlternateContent" && holds_picture(child))) {
            // A text box or shape in alternate content (as LibreOffice writes
            // one) is no more placed than a drawing outside it.
            const bool given = std::any_of(warnings.begin(), warnings.end(),
                                           [](const std::string& w) { return w.starts_with("Images"); });
            if (!given) warnings.emplace_back(kImageWarning);
        } else if (name == "sym") {
            const auto code = child.get("char");
            const auto value = code ? hex_number(*code) : std::nullopt;
            const auto c = value ? symbol_font_char(child.get("font").value_or(""), *value) : std::nullopt;
            // A symbol that lands on a marker would be taken for a break or another mark in the
            // story, so it is counted as unmapped, as are codes that cannot be read.
            if (c && !is_reserved_marker(*c)) {
                std::string bytes;
                base::utf8::append(bytes, *c);
                append(bytes);
            } else {
                ++unmapped_symbols;
            }
        } else if (name == "footnoteReference") {
            // Notes are themselves read with this off, so a reference inside a note adds nothing
            // and notes cannot nest.
            if (footnotes_on) footnote(child, story);
        } else if (name == "endnoteReference") {
            if (footnotes_on) endnote(child, story);
        } else if (name == "fldChar") {
            field_char(child, story);
        } else if (name == "instrText") {
            // An instruction may be split over several runs, so the pieces are joined until
            // "separate" is met. They go to the innermost open field, which keeps a nested field's
            // instruction apart from the outer one's.
            if (!fields.empty() && !fields.back().result) fields.back().instruction += child.text_content();
        }
    }
}

void Ctx::link_over(std::size_t start, const Draft& story, std::optional<LinkInstruction> target) {
    // A link needs a target and some text to cover: content that added nothing to the story makes
    // no link and is not counted as lost.
    if (!target || story.size() <= start) return;
    if (const TextPlace* place = place_of(story)) {
        links.add(*place, start, story.size(), std::move(*target));
    } else {
        ++links.lost;
    }
}

const TextPlace* Ctx::place_of(const Draft& story) const {
    // The main story's place has no steps. It is static because a pointer to it is returned.
    static const TextPlace kMainPlace;
    if (&story == main) return &kMainPlace;
    return &story == nested ? &nested_place : nullptr;
}

template <class F>
void Ctx::into_nested(const Draft& outer, Draft& inner, velmora_doc::hyperlink::StoryStep step, F&& read) {
    const Draft* saved = nested;
    TextPlace saved_place = nested_place;
    if (const TextPlace* place = place_of(outer)) {
        // A note's mark goes at the end of the text; a table's after the line feed it may add.
        const bool table = std::holds_alternative<velmora_doc::hyperlink::CellStep>(step);
        // Worked out in a variable of its own because `place` may point to nested_place itself,
        // which is overwritten two lines below.
        TextPlace inner_place = place->into(step, table ? outer.table_mark() : outer.size());
        nested = &inner;
        nested_place = std::move(inner_place);
    } else {
        // Text inside a text without a place has none either; its links then count as lost instead
        // of being recorded against the wrong story.
        nested = nullptr;
    }
    read();
    nested = saved;
    nested_place = std::move(saved_place);
}

void Ctx::hyperlink(const El& link, Draft& story, bool footnotes_on) {
    // Links are recorded as a range of the story, so the start has to be taken before the content
    // goes in.
    const std::size_t start = story.size();
    inline_content(link, story, footnotes_on);
    LinkInstruction target;
    if (const auto id = link.get("id")) {
        if (const auto found = targets->find(std::string(*id)); found != targets->end()) {
            target.url = found->second;
        }
    }
    // A link can carry both: an address from the relationships and a bookmark from "anchor". A
    // link with neither keeps its text and is left unrecorded.
    if (const auto anchor = link.get("anchor")) target.bookmark = std::string(*anchor);
    if (target.url.empty() && target.bookmark.empty()) return;
    link_over(start, story, std::move(target));
}

void Ctx::simple_field(const El& field, Draft& story, bool footnotes_on) {
    const std::size_t start = story.size();
    inline_content(field, story, footnotes_on);
    if (const auto instruction = field.get("instr")) link_over(start, story, link_instruction(*instruction));
}

void Ctx::field_char(const El& mark, Draft& story) {
    const auto type = mark.get("fldCharType");
    if (type == "begin") {
        // The story's address is kept for comparison at the "end" mark and is not followed, since
        // a nested draft may be gone by then.
        fields.push_back(OpenField{{}, std::nullopt, &story});
    } else if (type == "separate") {
        // Only the first "separate" sets where the result begins, and from then on instruction
        // text is no longer collected.
        if (!fields.empty() && !fields.back().result) fields.back().result = story.size();
    } else if (type == "end" && !fields.empty()) {
        OpenField field = std::move(fields.back());
        fields.pop_back();
        if (!field.result) return;
        // A range makes sense within one text. A link field begun in one text and ended in
        // another, such as across table cells, is counted as lost; other kinds of field are
        // dropped without being counted.
        if (field.in == &story) {
            link_over(*field.result, story, link_instruction(field.instruction));
        } else if (link_instruction(field.instruction)) {
            ++links.lost;
        }
    }
}

void Ctx::nested_blocks(const El& el, Draft& story, const std::unordered_map<std::string, std::string>& relations,
                        bool footnotes_on) {
    // A note sits in the middle of a paragraph whose list number is settled after its text. If the
    // last item was 2 and item 3 holds a note with its own list, the note starts from 0 and item 3
    // still sees 2 afterwards.
    const std::uint32_t saved_number = last_number;
    const bool saved_join = join_next;
    const auto* saved_targets = targets;
    last_number = 0;
    join_next = false;
    targets = &relations;
    blocks(el, story, footnotes_on);
    last_number = saved_number;
    join_next = saved_join;
    targets = saved_targets;
}

void Ctx::footnote(const El& reference, Draft& story) {
    const auto id = reference.get("id");
    if (!id) return;
    const auto found = footnotes.find(std::string(*id));
    if (found == footnotes.end() || failure) return;
    const auto refuse = [&] {
        note_failure(fmt::format("its footnote references would make more than {} MiB of text", note_budget >> 20));
    };
    const auto known = note_sizes.find(found->first);
    // Once a note's size is known, a reference that would pass the budget is refused before the
    // note is built again. With notes counted at 1 MiB and a budget of 64 MiB, 64 references fit
    // and the 65th is refused here.
    if (known != note_sizes.end() && note_text + known->second > note_budget) return refuse();
    Draft note;
    // The note takes the next identifier of the story it is written into.
    into_nested(story, note, velmora_doc::hyperlink::NoteStep{story.notes.size() + 1},
                [&] { nested_blocks(found->second, note, footnote_link_targets, false); });
    velmora_doc::story::Story made = std::move(note).finish();
    // The extra one gives an empty note a cost too, so that references to it also use up the
    // budget.
    const std::uint64_t size = made.text.size() + 1;
    note_sizes.insert_or_assign(found->first, size);
    note_text += size;
    if (note_text > note_budget) return refuse();
    story.add_note(std::move(made));
}

void Ctx::endnote(const El& reference, Draft& story) {
    const auto id = reference.get("id");
    if (!id) return;
    const auto found = endnotes.find(std::string(*id));
    if (found == endnotes.end()) return;
    Draft note;
    // Read without into_nested, so the draft has no place: its text comes in, but its links count
    // as lost and its bookmarks are not recorded.
    nested_blocks(found->second, note, endnote_link_targets, false);
    story.add_endnote(std::move(note).finish());
}

void Ctx::drop_cap(const El& drop, Draft& story, bool footnotes_on) {
    const El* ppr = drop.child("pPr");
    const El* frame = ppr != nullptr ? ppr->child("framePr") : nullptr;
    Draft letters;
    // A first reading into a scratch draft, to learn whether there are any letters and how many,
    // before the story is touched.
    inline_content(drop, letters, false);
    const std::string text = letters.contents();
    std::uint32_t chars = 0;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "É" (C3
        // 89) is one character and not two.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    }
    // A frame without text, such as one holding just a picture, leaves the paragraph without a
    // drop cap.
    if (chars == 0) return;
    inline_content(drop, story, footnotes_on);
    std::uint32_t lines = 3;
    if (frame != nullptr) {
        if (const auto given = frame->get("lines")) {
            // A count of 0 or one that cannot be read keeps the 3 lines set above, and larger
            // counts stop at 10: "lines" of 12 gives 10.
            if (const auto value = body_level(*given); value && *value >= 1) lines = std::min<std::uint32_t>(*value, 10);
        }
    }
    auto& para = story.paras.back().make_mut().para;
    para.drop_cap_lines = lines;
    para.drop_cap_chars = chars;
}

}  // namespace velmora_textimport::docx
