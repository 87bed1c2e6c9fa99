// The canvas's index of a table's fragments in a composition against a walk
// of every row of every fragment: through compositions of a table laid out
// anew after random row edits, with repeated header and footer copies, a
// second table between its fragments, fragments without cells and
// fragments out of row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "ui/canvas/table_frags.hpp"

namespace {

using velmora_compose::ComposedStory;
using velmora_compose::FrameText;
using velmora_compose::table::PlacedCell;
using velmora_compose::table::TableFrag;
using velmora_ui::canvas::TableFrags;

constexpr std::uint64_t kTable = 7;
constexpr std::uint64_t kOther = 9;

// A fragment of `table` showing `rows` (row, repeated), two cells a row.
TableFrag frag_of(std::uint64_t table, const std::vector<std::pair<std::uint64_t, bool>>& rows) {
    std::vector<PlacedCell> cells;
    for (const auto& [row, repeated] : rows)
        for (std::uint64_t column = 0; column < 2; ++column) {
            PlacedCell cell;
            cell.row = row;
            cell.column = column;
            cell.repeated = repeated;
            cells.push_back(cell);
        }
    TableFrag frag;
    frag.cells = velmora_compose::table::FragCells(cells);
    frag.table = table;
    return frag;
}

// A table of `headers` header rows, `body` body rows and `footers` footer rows
// laid out in fragments of a few rows each (one or two to a frame), every
// fragment after the first with the header rows repeated above and every one
// before the last with the footer rows repeated below; another table's
// fragments, fragments without cells and fragments of header copies alone
// come between. With `shuffled`, two
// fragments change places.
std::shared_ptr<const ComposedStory> layout(std::mt19937& random, std::uint64_t headers, std::uint64_t body,
                                            std::uint64_t footers, bool shuffled) {
    const std::uint64_t rows = headers + body + footers;
    std::vector<std::vector<std::pair<std::uint64_t, bool>>> frags;
    std::uint64_t next = 0;
    while (next < rows) {
        std::vector<std::pair<std::uint64_t, bool>> frag;
        if (next > 0)
            for (std::uint64_t h = 0; h < headers; ++h) frag.emplace_back(h, true);
        const std::uint64_t take = std::uniform_int_distribution<std::uint64_t>(1, 6)(random);
        for (std::uint64_t k = 0; k < take && next < rows; ++k) frag.emplace_back(next++, false);
        if (next < rows)
            for (std::uint64_t f = rows - footers; f < rows; ++f) frag.emplace_back(f, true);
        frags.push_back(std::move(frag));
    }
    if (shuffled && frags.size() > 2) std::swap(frags[1], frags[frags.size() - 2]);
    auto composed = std::make_shared<ComposedStory>();
    for (std::size_t i = 0; i < frags.size();) {
        FrameText frame;
        if (random() % 5 == 0) frame.tables.push_back(frag_of(kOther, {{0, false}}));
        if (random() % 7 == 0) frame.tables.push_back(frag_of(kTable, {}));
        if (random() % 11 == 0 && i > 0) {
            // A column with room for the repeated header rows alone.
            std::vector<std::pair<std::uint64_t, bool>> copies;
            for (std::uint64_t h = 0; h < headers; ++h) copies.emplace_back(h, true);
            frame.tables.push_back(frag_of(kTable, copies));
        }
        const std::size_t here = random() % 3 == 0 ? 2 : 1;
        for (std::size_t k = 0; k < here && i < frags.size(); ++k) frame.tables.push_back(frag_of(kTable, frags[i++]));
        composed->frames.push_back(std::move(frame));
    }
    return composed;
}

using Place = std::pair<std::size_t, std::size_t>;  // frame, index among its fragments

// The fragments of kTable, in flow order, holding a row that passes `keep(row, repeated)`.
template <class Keep>
std::vector<Place> walk(const ComposedStory& composed, Keep&& keep) {
    std::vector<Place> out;
    for (std::size_t f = 0; f < composed.frames.size(); ++f)
        for (std::size_t i = 0; i < composed.frames[f].tables.size(); ++i) {
            const TableFrag& frag = composed.frames[f].tables[i];
            if (frag.table != kTable) continue;
            for (const auto& row : frag.cells.rows())
                if (row.cells->size() > 0 && keep(row.row, row.repeated)) {
                    out.emplace_back(f, i);
                    break;
                }
        }
    return out;
}

// Every fragment the walk finds is among those given, and those are in flow order.
void covers(const std::vector<const TableFrags::Frag*>& given, const std::vector<Place>& walked,
            const std::string& what) {
    std::vector<Place> places;
    for (const TableFrags::Frag* frag : given) places.emplace_back(frag->frame, frag->index);
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << what;
    const std::set<Place> found(places.begin(), places.end());
    for (const Place& place : walked)
        EXPECT_TRUE(found.contains(place)) << what << ": fragment " << place.second << " of frame " << place.first;
}

TEST(CanvasTableFrags, FindTheFragmentsAWalkOfEveryRowFinds) {
    std::mt19937 random(159);
    TableFrags frags;
    std::uint64_t headers = 2, body = 60, footers = 1;
    for (int edit = 0; edit < 60; ++edit) {
        // A row edit: rows put in or taken out, header or footer rows made or dropped.
        switch (random() % 4) {
            case 0: body += random() % 9; break;
            case 1: body = std::max<std::uint64_t>(1, body - random() % 9); break;
            case 2: headers = random() % 3; break;
            default: footers = random() % 2; break;
        }
        const bool shuffled = edit % 10 == 9;
        const auto composed = layout(random, headers, body, footers, shuffled);
        const TableFrags& index = frags.of(composed, kTable);
        const std::string what = "edit " + std::to_string(edit);
        // Each fragment's first and last rows are those a walk of its rows finds.
        ASSERT_EQ(index.frags().size(), walk(*composed, [](auto, bool) { return true; }).size()) << what;
        for (const TableFrags::Frag& frag : index.frags()) {
            const auto& rows = composed->frames[frag.frame].tables[frag.index].cells;
            EXPECT_EQ(frag.first, rows.front().row) << what;
            EXPECT_EQ(frag.last, rows.back().row) << what;
        }
        const std::uint64_t rows = headers + body + footers;
        for (int query = 0; query < 25; ++query) {
            const std::uint64_t a = random() % (rows + 2), b = random() % (rows + 2);
            const std::uint64_t lo = std::min(a, b), hi = query % 5 == 0 ? lo : std::max(a, b);
            covers(index.meeting(lo, hi), walk(*composed, [&](std::uint64_t r, bool) { return lo <= r && r <= hi; }),
                   what + " rows " + std::to_string(lo) + "–" + std::to_string(hi));
            for (const bool repeated : {false, true})
                covers(index.showing(lo, repeated),
                       walk(*composed, [&](std::uint64_t r, bool rep) { return r == lo && rep == repeated; }),
                       what + " row " + std::to_string(lo) + (repeated ? " repeated" : ""));
        }
    }
}

TEST(CanvasTableFrags, ReadAgainForAnotherCompositionOrTable) {
    std::mt19937 random(7);
    TableFrags frags;
    const auto first = layout(random, 1, 30, 0, false);
    const std::size_t count = frags.of(first, kTable).frags().size();
    ASSERT_GT(count, 1U);
    std::size_t others = 0;
    for (const FrameText& frame : first->frames)
        for (const TableFrag& frag : frame.tables) others += frag.table == kOther ? 1 : 0;
    EXPECT_EQ(frags.of(first, kOther).frags().size(), others);
    EXPECT_EQ(frags.of(first, kTable).frags().size(), count);
    // A composition made anew, even one of the same fragments, is read again.
    auto second = std::make_shared<ComposedStory>(*first);
    second->frames.resize(1);
    EXPECT_EQ(frags.of(second, kTable).frags().size(), walk(*second, [](auto, bool) { return true; }).size());
    EXPECT_EQ(frags.of(nullptr, kTable).frags().size(), 0U);
}

}  // namespace
