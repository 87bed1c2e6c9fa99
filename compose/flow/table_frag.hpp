// The part of a table placed in one column of a frame: its placed cells and
// its stroke segments. The table placer fills these records; the composed
// frame keeps them in placement order, and the renderer, the exporters, the
// canvas and the table commands read them. A fragment taken again by a later
// composition shares its cells and strokes with the one it was taken from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/item/content.hpp"
#include "doc/item/stroke_type.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_compose {
struct ComposedStory;
}

namespace velmora_compose::table {

// A list of a fragment shared by the compositions that placed the same
// fragment: copying it copies a handle, and changing it (moving a fragment
// down its frame) first copies the list when another composition holds it.
template <class T>
class SharedList {
public:
    SharedList() = default;
    SharedList(std::vector<T> items)  // NOLINT: implicit, like the list it stands for
        : items_(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

    [[nodiscard]] std::size_t size() const { return items_ ? items_->size() : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    const T* begin() const { return items_ ? items_->data() : nullptr; }
    const T* end() const { return begin() + size(); }
    const T& operator[](std::size_t i) const { return (*items_)[i]; }
    const T& at(std::size_t i) const { return view().at(i); }
    const T& front() const { return view().front(); }
    const T& back() const { return view().back(); }

    T* begin() { return own().data(); }
    T* end() { return own().data() + size(); }
    T& operator[](std::size_t i) { return own()[i]; }
    T& at(std::size_t i) { return own().at(i); }
    T& front() { return own().front(); }
    T& back() { return own().back(); }
    void push_back(T item) { own().push_back(std::move(item)); }
    void clear() { items_.reset(); }

    // Whether both hold the very same list: the same contents without comparing them.
    [[nodiscard]] bool shares(const SharedList& other) const { return items_ == other.items_; }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const std::vector<T>& view() const {
        static const std::vector<T> none;
        return items_ ? *items_ : none;
    }
    // The list, made this fragment's own before it changes.
    std::vector<T>& own() {
        if (!items_) items_ = std::make_shared<std::vector<T>>();
        else if (items_.use_count() > 1) items_ = std::make_shared<std::vector<T>>(*items_);
        return *items_;
    }

    std::shared_ptr<std::vector<T>> items_;
};

// One stroke segment of a fragment's grid, in frame coordinates.
struct StrokeSeg {
    velmora_doc::item::StrokeType kind;
    std::string color;
    double weight = 0.0;
    float tint = 1.0f;
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    friend bool operator==(const StrokeSeg&, const StrokeSeg&) = default;
};

// The picture of a graphic cell as its placed cells show it, read like the
// optional graphic it stands for. The copies of a placed cell share it: a
// fragment set again at other tops copies every cell, and most have none.
class CellGraphic {
public:
    using Graphic = velmora_doc::item::Graphic;

    CellGraphic() = default;
    CellGraphic(const std::optional<Graphic>& graphic)  // NOLINT: implicit, like the optional it stands for
        : graphic_(graphic ? std::make_shared<const Graphic>(*graphic) : nullptr) {}
    CellGraphic(Graphic graphic)  // NOLINT: implicit, like the optional it stands for
        : graphic_(std::make_shared<const Graphic>(std::move(graphic))) {}

    [[nodiscard]] bool has_value() const { return graphic_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const Graphic& operator*() const { return *graphic_; }
    const Graphic* operator->() const { return graphic_.get(); }
    void reset() { graphic_.reset(); }

    friend bool operator==(const CellGraphic& a, const CellGraphic& b) {
        return a.graphic_ == b.graphic_ || (a.graphic_ && b.graphic_ && *a.graphic_ == *b.graphic_);
    }

private:
    std::shared_ptr<const Graphic> graphic_;
};

// A cell whose first row lies in a fragment.
struct PlacedCell {
    std::optional<std::string> fill;  // swatch of the cell's fill
    float fill_tint = 1.0f;
    // The picture of a graphic cell, shown in the content box in place of the
    // text; its transform is relative to the content box's top-left corner.
    CellGraphic graphic;
    std::shared_ptr<const ComposedStory> story;  // the composed cell text
    std::shared_ptr<const std::string> text;     // a copy of the cell's text
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    velmora_geom::Rect cell_box;
    velmora_geom::Point text_origin;
    velmora_geom::Rect content_box;  // the cell box less its insets
    bool overset = false;
    bool repeated = false;  // belongs to a repeated header or footer row

    friend bool operator==(const PlacedCell& a, const PlacedCell& b);
};

// One table's fragment in one column.
struct TableFrag {
    SharedList<PlacedCell> cells;  // row order, then column order
    SharedList<StrokeSeg> strokes;  // ascending priority
    std::uint64_t table = 0;         // the table's story-local identifier
    std::size_t position = 0;        // byte offset of the table's marker
    velmora_geom::Rect box;
    std::size_t line = 0;  // index of the fragment's placeholder line in the frame's lines
    std::uint32_t column = 0;
    bool first = false;
    bool last = false;

    friend bool operator==(const TableFrag&, const TableFrag&) = default;
};

}  // namespace velmora_compose::table
