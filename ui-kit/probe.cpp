/*
 * Collects what the interface reports into one record, reached through a single static pointer.
 * Reports are appended in drawing order, which the backwards search for an identity relies on. The
 * record is borrowed, so it must outlive its installation.
 */
#include "ui-kit/probe.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace velmora_ui::kit::probe {
namespace {

Record*& probe_installed() {
    static Record* record = nullptr;
    return record;
}

}  // namespace

// The result points into `items`, so a later report or clear() can invalidate it.
const Item* Record::find(std::string_view id) const {
    auto found = std::find_if(items.rbegin(), items.rend(), [&](const Item& item) { return item.id == id; });
    return found != items.rend() ? &*found : nullptr;
}

std::size_t Record::count(std::string_view id) const {
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; }));
}

void install(Record* record) { probe_installed() = record; }

bool recording() { return probe_installed() != nullptr; }

std::string indexed(std::string_view id, std::size_t index) {
    std::string out(id);
    out += ':';
    out += std::to_string(index);
    return out;
}

void item(std::string_view id, std::string_view text, bool selected) {
    Record* record = probe_installed();
    // The rectangle and flags are read from the current context, so without one the report is
    // dropped.
    if (record == nullptr || ImGui::GetCurrentContext() == nullptr) return;
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    // Either source marks the item disabled: the flags in force now, or those it was placed with.
    const bool enabled = ((GImGui->CurrentItemFlags | GImGui->LastItemData.InFlags) & ImGuiItemFlags_Disabled) == 0;
    record->items.push_back({std::string(id), std::string(text), {lo.x, lo.y, hi.x, hi.y}, enabled, selected});
}

// Needs no toolkit context, and records the item as enabled in every case.
void item_rect(std::string_view id, const Rect& rect, std::string_view text, bool selected) {
    Record* record = probe_installed();
    if (record == nullptr) return;
    record->items.push_back({std::string(id), std::string(text), rect, true, selected});
}

void tooltip(std::string_view text) {
    if (Record* record = probe_installed()) record->tooltips.emplace_back(text);
}

}  // namespace velmora_ui::kit::probe
