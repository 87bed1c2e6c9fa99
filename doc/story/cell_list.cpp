// The table records' comparisons and the cell list's copies and changes, kept out of the header so
// that they are instantiated once.
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "doc/story/table.hpp"

namespace velmora_doc::table {

bool operator==(const CellStroke&, const CellStroke&) = default;
bool operator==(const Cell&, const Cell&) = default;
bool operator==(const AltFills&, const AltFills&) = default;
bool operator==(const AltStrokes&, const AltStrokes&) = default;
bool operator==(const TableOptions&, const TableOptions&) = default;
bool operator==(const Table&, const Table&) = default;

// --- the cell list ---

CellList::CellList() = default;
// A list made of cells all at once reads their spans while they are at hand:
// the first edit after it (a file just read, a grid rebuilt) then reads only
// the chunks it changes, not every cell of a large table.
CellList::CellList(const std::vector<Cell>& cells) : items_(std::span<const Cell>(cells)) { (void)spanning(); }
CellList::CellList(std::vector<Cell>&& cells) : items_(std::move(cells)) { (void)spanning(); }
CellList::CellList(std::initializer_list<Cell> cells) : items_(cells) { (void)spanning(); }
CellList::CellList(const CellList& other)
    : items_(other.items_), regions_(other.regions_.load()), spans_(other.spans_.load()) {}
CellList::CellList(CellList&& other) noexcept
    : items_(std::move(other.items_)), regions_(other.regions_.exchange(nullptr)), spans_(other.spans_.exchange(nullptr)) {}
CellList& CellList::operator=(const CellList& other) {
    if (this != &other) {
        items_ = other.items_;
        regions_.store(other.regions_.load());
        spans_.store(other.spans_.load());
    }
    return *this;
}
CellList& CellList::operator=(CellList&& other) noexcept {
    if (this != &other) {
        items_ = std::move(other.items_);
        regions_.store(other.regions_.exchange(nullptr));
        spans_.store(other.spans_.exchange(nullptr));
    }
    return *this;
}
CellList::~CellList() = default;

Cell& CellList::operator[](std::size_t i) { return items_.mut(i); }
Cell& CellList::front() { return items_.mut(0); }
Cell& CellList::back() { return items_.mut(items_.size() - 1); }
void CellList::push_back(const Cell& cell) { items_.push_back(cell); }
void CellList::assign(std::size_t count, const Cell& cell) {
    items_.clear();
    items_.insert(0, count, cell);
}
void CellList::resize(std::size_t count) {
    if (count < items_.size()) items_.truncate(count);
    else items_.insert(items_.size(), count - items_.size(), Cell{});
}
void CellList::pop_back() { items_.truncate(items_.size() - 1); }
void CellList::clear() { items_.clear(); }
void CellList::insert(std::size_t at, const Cell& cell) { items_.insert(at, cell); }
void CellList::insert(std::size_t at, std::span<const Cell> cells) { items_.insert(at, cells); }
void CellList::erase(std::size_t first, std::size_t last) { items_.erase(first, last); }
std::vector<Cell> CellList::to_vector() const { return items_.to_vector(); }
bool operator==(const CellList& a, const CellList& b) { return a.items_ == b.items_; }

}  // namespace velmora_doc::table
