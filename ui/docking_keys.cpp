#include "ui/docking_keys.hpp"

#include <string>
#include <vector>

namespace velmora_ui {

bool docking_layout_reads(const base::json::Value& value) {
    if (!value.is_object()) return false;
    const base::json::Value* floating = value.find("floating");
    return value.find("root") != nullptr && floating != nullptr && floating->is_array();
}

bool docking_place_reads(const base::json::Value& value) { return value.is_object(); }

namespace docking_keys_detail {

std::expected<DockingLayout, base::json::Error> read_layout(const base::json::Value& v, const base::json::ReadOptions&) {
    if (!docking_layout_reads(v)) return std::unexpected(base::json::invalid_type(v, "struct Zavedu"));
    return DockingLayout{v};
}

void write_layout(base::json::Writer& writer, const DockingLayout& layout) { base::json::write(writer, layout.value); }

std::expected<base::json::Value, base::json::Error> layout_value(const DockingLayout& layout) { return layout.value; }

std::expected<DockingPlace, base::json::Error> read_place(const base::json::Value& v, const base::json::ReadOptions&) {
    if (!docking_place_reads(v)) return std::unexpected(base::json::invalid_type(v, "struct Location"));
    return DockingPlace{v};
}

void write_place(base::json::Writer& writer, const DockingPlace& place) { base::json::write(writer, place.value); }

std::expected<base::json::Value, base::json::Error> place_value(const DockingPlace& place) { return place.value; }

}  // namespace docking_keys_detail

}  // namespace velmora_ui

namespace velmora_ui::prefs {

void recover_docking(base::json::Value& value) {
    if (!value.is_object()) return;
    base::json::Object& members = value.as_object();
    if (const base::json::Value* layout = members.find("docking"); layout != nullptr && !docking_layout_reads(*layout))
        members.erase("docking");
    base::json::Value* hidden = members.find("dockingHidden");
    if (hidden == nullptr) return;
    if (!hidden->is_object()) {
        members.erase("dockingHidden");
        return;
    }
    std::vector<std::string> damaged;
    for (const auto& [panel, place] : hidden->as_object())
        if (!docking_place_reads(place)) damaged.push_back(panel);
    for (const std::string& panel : damaged) hidden->as_object().erase(panel);
}

}  // namespace velmora_ui::prefs
