// Tables in stories: anchoring a table in a paragraph of its own, finding it,
// handing it out for change, and the repair that keeps paragraph formats,
// U+E009 marks and the table map in step after every text edit.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "base/utf8.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story {

namespace {

// The ranges of paragraphs asked for in ascending order, found in one sweep
// over the text's line feeds rather than by counting from the start each time.
class ParaSweep {
public:
    explicit ParaSweep(const ChunkedText& text) : text_(text) {}

    ByteRange range(std::size_t paragraph) {
        if (paragraph > index_) {
            const std::size_t lf = text_.nth_from(U'\n', start_, paragraph - index_ - 1);
            index_ = paragraph;
            start_ = lf == ChunkedText::npos ? text_.size() : lf + 1;
        }
        const std::size_t end = text_.find(U'\n', start_);
        return {start_, end == ChunkedText::npos ? text_.size() : end};
    }

private:
    const ChunkedText& text_;
    std::size_t index_ = 0;
    std::size_t start_ = 0;
};

}  // namespace

std::size_t Story::insert_table(std::size_t offset, table::Table table) {
    const std::size_t p = adjust(offset);
    const bool lead = p > 0 && text[p - 1] != '\n';
    const bool trail = p == text.size() || text[p] != '\n';
    std::string inserted;
    if (lead) inserted.push_back('\n');
    base::utf8::append(inserted, marks::kTable);
    if (trail) inserted.push_back('\n');
    const std::uint64_t table_id = table.id;
    // The cells with spans, read once now that every cell was made: the
    // table's first edit reads only the chunks it changes.
    (void)table.cells.spanning();
    tables.insert_or_assign(table_id, base::Shared<table::Table>(std::move(table)));
    (void)insert_raw(p, inserted);  // line feeds and a table mark: no identifiers to run out of
    const std::size_t mark = p + (lead ? 1 : 0);
    set_para_table(para_at(mark), table_id);
    fix_tables_with({});
    bump_rev();
    return mark;
}

std::expected<std::size_t, StoryError> Story::insert_table(std::size_t offset, table::Table table, std::size_t depth) {
    for (const table::Cell& cell : table.cells) {
        if (auto fits = fits_nesting(cell.text, depth + 1); !fits) return std::unexpected(fits.error());
    }
    return insert_table(offset, std::move(table));
}

std::optional<std::size_t> Story::table_anchor(std::uint64_t table_id) const {
    std::optional<std::size_t> paragraph;
    paras.for_each_measured([&](std::size_t i) {
        if (paras[i]->table != table_id) return true;
        paragraph = i;
        return false;
    });
    if (!paragraph) return std::nullopt;
    const auto [start, end] = para_range(*paragraph);
    const std::size_t at = text.find(marks::kTable, start, end);
    if (at == ChunkedText::npos) return std::nullopt;
    return at;
}

std::optional<std::uint64_t> Story::table_at(std::size_t offset) const {
    const std::size_t i = para_at(offset);
    if (i >= paras.size()) return std::nullopt;
    return paras[i]->table;
}

table::Table* Story::table_mut(std::uint64_t table_id) {
    // Changing a table's content leaves its anchoring as it was.
    const std::uint64_t settled = tables.tag();
    auto* handle = tables.find_mut(table_id);
    if (handle == nullptr) return nullptr;
    tables.set_tag(settled);
    bump_rev();
    // Most table edits read the merged cells first. Read on the version kept
    // (by the undo history) before it is copied, they stay with that version
    // as well as the copy: edits made again from it, after an undo, do not
    // read every cell for them.
    if (handle->use_count() > 1) (void)handle->get().merged();
    return &handle->make_mut();
}

namespace {

// Tags of settled table anchoring: unique in the process, so that parts
// copied from different stories never look settled together.
std::atomic<std::uint64_t> next_settled_tag{1};

}  // namespace

std::vector<std::size_t> Story::fix_tables_with(std::span<const TableHint> hints) {
    if (tables.empty() && paras.total_measure() == 0) return {};
    if (hints.empty() && settled_tag() != 0) return {};

    std::set<std::uint64_t> placed;
    std::map<std::size_t, std::uint64_t> claims;  // mark offset -> table

    for (const auto& [offset, table_id] : hints) {
        if (!text.is_boundary(offset) || !text.has_at(offset, marks::kTable)) continue;
        if (!tables.contains(table_id) || claims.contains(offset)) continue;
        if (placed.insert(table_id).second) claims.emplace(offset, table_id);
    }

    // Paragraph claims, over the paragraphs that have both a range and a format.
    const std::size_t paragraphs = std::min(paragraph_count(), paras.size());
    ParaSweep sweep(text);
    paras.for_each_measured([&](std::size_t i) {
        if (i >= paragraphs) return false;
        const std::uint64_t table_id = *paras[i]->table;
        if (!tables.contains(table_id) || placed.contains(table_id)) return true;
        const auto [start, end] = sweep.range(i);
        for (std::size_t at = text.find(marks::kTable, start, end); at != ChunkedText::npos;
             at = text.find(marks::kTable, at + 1, end)) {
            if (claims.contains(at)) continue;
            placed.insert(table_id);
            claims.emplace(at, table_id);
            break;
        }
        return true;
    });

    // Splits: a paragraph holding a claimed mark is cut before and after each
    // of its marks, so every mark stands in a paragraph of its own, with no
    // text beside it (text there would not be drawn).
    std::vector<std::size_t> splits;
    {
        const auto hits = text.find_all_with_lines(marks::kTable);
        for (std::size_t k = 0; k < hits.size();) {
            std::size_t end = k + 1;
            bool claimed = claims.contains(hits[k].offset);
            while (end < hits.size() && hits[end].line == hits[k].line) claimed |= claims.contains(hits[end++].offset);
            if (claimed && hits[k].line < paragraph_count()) {
                const auto [from, to] = para_range(hits[k].line);
                for (std::size_t m = k; m < end; ++m) {
                    const std::size_t mark = hits[m].offset;
                    if (mark > from && (splits.empty() || splits.back() != mark)) splits.push_back(mark);
                    if (mark + 3 < to) splits.push_back(mark + 3);
                }
            }
            k = end;
        }
    }

    for (std::size_t k = splits.size(); k-- > 0;) (void)insert_raw(splits[k], "\n");

    std::map<std::size_t, std::uint64_t> shifted;
    for (const auto& [offset, table_id] : claims) {
        const auto moved = static_cast<std::size_t>(std::upper_bound(splits.begin(), splits.end(), offset) -
                                                     splits.begin());
        shifted.emplace(offset + moved, table_id);
    }

    // Table fields: the table of the first claimed mark in each paragraph.
    const std::size_t count = std::min(paragraph_count(), paras.size());
    std::map<std::size_t, std::uint64_t> wanted;  // paragraph -> table
    if (!shifted.empty()) {
        for (const auto& hit : text.find_all_with_lines(marks::kTable)) {
            const auto claim = shifted.find(hit.offset);
            if (claim != shifted.end() && hit.line < count) wanted.emplace(hit.line, claim->second);
        }
    }
    std::vector<std::size_t> stale;
    paras.for_each_measured([&](std::size_t i) {
        if (i < count && !wanted.contains(i)) stale.push_back(i);
        return true;
    });
    for (std::size_t i : stale) set_para_table(i, std::nullopt);
    for (const auto& [i, table_id] : wanted) set_para_table(i, table_id);

    for (std::uint64_t key : tables.keys()) {
        if (!placed.contains(key)) tables.erase(key);
    }
    settle_tables(next_settled_tag.fetch_add(1, std::memory_order_relaxed));
    return splits;
}

}  // namespace velmora_doc::story
