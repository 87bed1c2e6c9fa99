// The panel docking keys of the UI state and of saved workspaces: the
// docking layout ("docking") and the remembered places of closed panels
// ("dockingHidden"). Each is kept as the JSON value it was read from, once the
// docking model has read it, so that a stored layout survives a round trip
// unchanged.
#pragma once

#include <expected>
#include <memory>

#include "base/json/fwd.hpp"
#include "base/json/held.hpp"
#include "base/json/record_form.hpp"

namespace tovel_ui::docking::model {
struct Zavedu;
}

namespace velmora_ui {

// A docking layout: an object with "root" and "floating" (an array).
// `checked` is the layout `value` reads as, once the panel commands have read
// it and found it valid (or wrote it from a valid layout), so that the next
// command or frame need not read and check it again. Copies share it; a layout
// made from a new value starts without it. Only `value` is compared.
struct DockingLayout {
    base::json::Held value;
    std::shared_ptr<const tovel_ui::docking::model::Zavedu> checked{};
    friend bool operator==(const DockingLayout& a, const DockingLayout& b);
};

// The remembered place of a closed panel: an object.
struct DockingPlace {
    base::json::Held value;
    friend bool operator==(const DockingPlace& a, const DockingPlace& b);
};

// Whether the value reads as the docking model's layout / remembered place.
[[nodiscard]] bool docking_layout_reads(const base::json::Value& value);
[[nodiscard]] bool docking_place_reads(const base::json::Value& value);

namespace docking_keys_detail {
std::expected<DockingLayout, base::json::Error> read_layout(const base::json::Value& v, const base::json::ReadOptions&);
void write_layout(base::json::Writer& writer, const DockingLayout& layout);
std::expected<base::json::Value, base::json::Error> layout_value(const DockingLayout& layout);
std::expected<DockingPlace, base::json::Error> read_place(const base::json::Value& v, const base::json::ReadOptions&);
void write_place(base::json::Writer& writer, const DockingPlace& place);
std::expected<base::json::Value, base::json::Error> place_value(const DockingPlace& place);
}  // namespace docking_keys_detail

constexpr auto json_form(base::json::Tag<DockingLayout>) {
    return base::json::custom<DockingLayout>("struct Zavedu", &docking_keys_detail::read_layout,
                                             &docking_keys_detail::write_layout, &docking_keys_detail::layout_value);
}

constexpr auto json_form(base::json::Tag<DockingPlace>) {
    return base::json::custom<DockingPlace>("struct Location", &docking_keys_detail::read_place,
                                            &docking_keys_detail::write_place, &docking_keys_detail::place_value);
}

}  // namespace velmora_ui

namespace velmora_ui::prefs {

// Repairs the docking keys of a stored UI state or workspace object in
// place: drops a "docking" value that is no docking layout, drops
// "dockingHidden" when it is no object and otherwise each of its entries
// that is no remembered place. Anything but an object is left alone.
void recover_docking(base::json::Value& value);

}  // namespace velmora_ui::prefs
