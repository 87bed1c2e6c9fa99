/*
 * Carries docking layouts and remembered places between JSON and the UI state, and repairs damaged
 * stored ones. The read functions parse a value with the docking model only as a test, discard the
 * parsed result and keep the original JSON, which the write and value functions hand back.
 * recover_docking applies the same two tests to a stored object, so an entry it leaves in place is
 * one the readers accept.
 */
#include "ui/docking_keys.hpp"

#include "base/json/value.hpp"
#include "tovel-libs/ui/docking/json.hpp"

#include <string>
#include <vector>

namespace velmora_ui {

bool operator==(const DockingLayout& a, const DockingLayout& b) { return *a.value == *b.value; }

bool operator==(const DockingPlace& a, const DockingPlace& b) { return *a.value == *b.value; }

// Tests reading only. A layout that passes here can still fail validate, which stored_layout
// checks separately.
bool docking_layout_reads(const base::json::Value& value) {
    return base::json::read<tovel_ui::docking::model::Zavedu>(value).has_value();
}

bool docking_place_reads(const base::json::Value& value) {
    return base::json::read<tovel_ui::docking::model::Location>(value).has_value();
}

namespace docking_keys_detail {

std::expected<DockingLayout, base::json::Error> read_layout(const base::json::Value& v, const base::json::ReadOptions&) {
    if (!docking_layout_reads(v)) return std::unexpected(base::json::invalid_type(v, "struct Zavedu"));
    return DockingLayout{v};
}

void write_layout(base::json::Writer& writer, const DockingLayout& layout) { base::json::write(writer, *layout.value); }

std::expected<base::json::Value, base::json::Error> layout_value(const DockingLayout& layout) { return *layout.value; }

std::expected<DockingPlace, base::json::Error> read_place(const base::json::Value& v, const base::json::ReadOptions&) {
    if (!docking_place_reads(v)) return std::unexpected(base::json::invalid_type(v, "struct Location"));
    return DockingPlace{v};
}

void write_place(base::json::Writer& writer, const DockingPlace& place) { base::json::write(writer, *place.value); }

std::expected<base::json::Value, base::json::Error> place_value(const DockingPlace& place) { return *place.value; }

}  // namespace docking_keys_detail

}  // namespace velmora_ui

namespace velmora_ui::prefs {

void recover_docking(base::json::Value& value) {
    if (!value.is_object()) return;
    base::json::Object& members = value.as_object();
    // A missing key and a readable layout are both left alone; the pointer is not used again after
    // the erase.
    if (const base::json::Value* layout = members.find("docking"); layout != nullptr && !docking_layout_reads(*layout))
        members.erase("docking");
    base::json::Value* hidden = members.find("dockingHidden");
    if (hidden == nullptr) return;
    if (!hidden->is_object()) {
        members.erase("dockingHidden");
        return;
    }
    // Names are collected first because erasing inside the loop would disturb the object being
    // walked. They are copies, since the original keys go away with their entries. With entries A,
    // which reads, and B, which does not, only B is listed and removed.
    std::vector<std::string> damaged;
    for (const auto& [panel, place] : hidden->as_object())
        if (!docking_place_reads(place)) damaged.push_back(panel);
    for (const std::string& panel : damaged) hidden->as_object().erase(panel);
}

}  // namespace velmora_ui::prefs
