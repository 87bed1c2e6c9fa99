// What a frame drew, for tests that click and read the interface by identity.
// Interactive items report their identity, shown text and rectangle to the
// record a test installs; while none is installed (the application itself)
// nothing is kept and each report costs one test of a pointer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/text.hpp"

namespace velmora_ui::kit::probe {

struct Item {
    std::string id;    // the item's identity: its given name, else its label
    std::string text;  // what it shows, when that differs from the identity
    Rect rect;
    bool enabled = true;
    bool selected = false;
};

struct Record {
    std::vector<Item> items;
    // The texts of the tooltips shown, in order.
    std::vector<std::string> tooltips;

    void clear() {
        items.clear();
        tooltips.clear();
    }
    // The last item drawn under `id` (drawn later means on top), or null.
    [[nodiscard]] const Item* find(std::string_view id) const;
    [[nodiscard]] std::size_t count(std::string_view id) const;
};

// Installs the record that receives the reports (null: none).
void install(Record* record);
[[nodiscard]] bool recording();

// The identity of an indexed item, as ("doctab", 2) → "doctab:2".
[[nodiscard]] std::string indexed(std::string_view id, std::size_t index);

// Reports the item placed last (its rectangle and whether it was enabled).
void item(std::string_view id, std::string_view text = {}, bool selected = false);
// Reports an item of a given rectangle (for areas painted without a toolkit item).
void item_rect(std::string_view id, const Rect& rect, std::string_view text = {}, bool selected = false);
void tooltip(std::string_view text);

}  // namespace velmora_ui::kit::probe
