/*
 * Keeps an index of one table's fragments in one composed story and answers which of them show a
 * range of rows. A caller names the composition and table through of() and then asks meeting() or
 * showing(). Two lists of indices into the shared fragment vector keep own rows and repeated rows
 * apart. Answers are pointers into that vector, so they last only until of() has to read again.
 */
#include "ui/canvas/table_frags.hpp"

#include <algorithm>

namespace velmora_ui::canvas {

// The weak handle does not keep the composition alive. Its address alone would not identify it,
// since a new composition can be given the address of a freed one, so the owners are compared as
// well.
const TableFrags& TableFrags::of(const std::shared_ptr<const velmora_compose::ComposedStory>& composed,
                                 std::uint64_t table) {
    // The composition held by the caller is alive: a kept handle that has not
    // expired and shares its owner is that very composition.
    const bool same = composed && !composed_.expired() && !composed_.owner_before(composed) &&
                      !composed.owner_before(composed_) && read_ == composed.get() && table_ == table;
    if (!same) {
        composed_ = composed;
        read_ = composed.get();
        table_ = table;
        frags_.clear();
        if (composed) read(*composed, table);
    }
    return *this;
}

void TableFrags::read(const velmora_compose::ComposedStory& composed, std::uint64_t table) {
    owning_.clear();
    repeating_.clear();
    ascending_ = true;
    // The least starts at the top and the most at 0, so the first repeated row noted sets both.
    repeated_lo_ = UINT64_MAX;
    repeated_hi_ = 0;
    const auto note_repeated = [this](Frag& frag, std::uint64_t row) {
        frag.repeats = true;
        repeated_lo_ = std::min(repeated_lo_, row);
        repeated_hi_ = std::max(repeated_hi_, row);
    };
    for (std::size_t f = 0; f < composed.frames.size(); ++f) {
        const auto& tables = composed.frames[f].tables;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (tables[i].table != table) continue;
            // A fragment's rows are in row order, its repeated header copies
            // first and its repeated footer copies last: only the rows at
            // either end are read, up to the first and the last of its own.
            const auto& rows = tables[i].cells.rows();
            Frag frag{f, i, 0, 0, std::nullopt, false};
            bool any = false;
            std::optional<std::size_t> own_from;
            // With a repeated header row 0, own rows 12 to 14 and a repeated footer row 40, this
            // pass reads 0 and 12 and the next reads 40 and 14. That gives first 0, last 40 and
            // own 12 to 14.
            for (std::size_t r = 0; r < rows.size() && !own_from; ++r) {
                if (rows[r].cells->size() == 0) continue;
                if (!any) frag.first = rows[r].row;
                any = true;
                if (rows[r].repeated) note_repeated(frag, rows[r].row);
                else own_from = r;
            }
            bool last_read = false;
            for (std::size_t r = rows.size(); r-- > 0;) {
                if (rows[r].cells->size() == 0) continue;
                if (!last_read) frag.last = rows[r].row;
                last_read = true;
                if (!rows[r].repeated) {
                    // own_from is set by now: this row is an own row with cells, so the forward
                    // pass found one too.
                    frag.own = std::pair{rows[*own_from].row, rows[r].row};
                    break;
                }
                note_repeated(frag, rows[r].row);
            }
            if (!any) continue;
            if (frag.own) {
                // The comparison is strict, so a row shared by two fragments, as in 3 to 7
                // followed by 7 to 9, clears the flag and own_meeting reads the whole list.
                if (!owning_.empty() && !(frags_[owning_.back()].own->second < frag.own->first)) ascending_ = false;
                // The size is the index this fragment is about to get, so this must stay ahead of
                // the push_back below.
                owning_.push_back(frags_.size());
            }
            if (frag.repeats) repeating_.push_back(frags_.size());
            frags_.push_back(frag);
        }
    }
}

void TableFrags::own_meeting(std::uint64_t lo, std::uint64_t hi, std::vector<std::size_t>& out) const {
    if (!ascending_) {
        for (const std::size_t k : owning_)
            if (frags_[k].own->first <= hi && frags_[k].own->second >= lo) out.push_back(k);
        return;
    }
    // For fragments owning 0 to 4, 5 to 9 and 10 to 14, the rows 6 to 11 skip the first by its
    // end, then take the other two by their starts.
    auto it = std::lower_bound(owning_.begin(), owning_.end(), lo,
                               [&](std::size_t k, std::uint64_t v) { return frags_[k].own->second < v; });
    for (; it != owning_.end() && frags_[*it].own->first <= hi; ++it) out.push_back(*it);
}

std::vector<const TableFrags::Frag*> TableFrags::at(const std::vector<std::size_t>& found) const {
    std::vector<const Frag*> out;
    out.reserve(found.size());
    for (const std::size_t k : found) out.push_back(&frags_[k]);
    return out;
}

std::vector<const TableFrags::Frag*> TableFrags::meeting(std::uint64_t lo, std::uint64_t hi) const {
    std::vector<std::size_t> found;
    own_meeting(lo, hi, found);
    if (!repeating_.empty() && repeated_lo_ <= hi && repeated_hi_ >= lo) {
        // A fragment with both kinds of rows can be in both lists. Sorting brings back flow order
        // and sets equal indices side by side, which unique needs.
        found.insert(found.end(), repeating_.begin(), repeating_.end());
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    return at(found);
}

std::vector<const TableFrags::Frag*> TableFrags::showing(std::uint64_t row, bool repeated) const {
    std::vector<std::size_t> found;
    if (!repeated) {
        own_meeting(row, row, found);
    } else if (!repeating_.empty() && repeated_lo_ <= row && row <= repeated_hi_) {
        // Both lists were filled in flow order, so one taken alone needs no sorting.
        found = repeating_;
    }
    return at(found);
}

}  // namespace velmora_ui::canvas
