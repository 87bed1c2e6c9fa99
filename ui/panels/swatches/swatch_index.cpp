/*
 * Builds a lookup over a document's swatch and colour group lists, keeps it in the current ImGui
 * context, and returns the same one until either list is a different shared object.
 */
#include "ui/panels/swatches/swatch_index.hpp"

#include <imgui.h>

#include <memory>

#include "color/swatch.hpp"
#include "ui-kit/context.hpp"

namespace velmora_ui::panels::swatches {

const velmora_color::swatch::Swatch* SwatchIndex::find(std::string_view name) const {
    const auto found = by_name.find(name);
    return found != by_name.end() ? found->second : nullptr;
}

const SwatchIndex& swatch_index(const velmora_doc::Document& doc) {
    auto& held = kit::context_value<std::unique_ptr<SwatchIndex>>(ImGui::GetCurrentContext(), "swatch_index");
    if (held && held->swatches.ptr_eq(doc.swatches) && held->groups.ptr_eq(doc.color_groups)) return *held;
    auto index = std::make_unique<SwatchIndex>(SwatchIndex{doc.swatches, doc.color_groups, {}, {}});
    // The keys and pointers refer into the lists the index itself holds. try_emplace ignores later
    // swatches of a name already present.
    for (const auto& swatch : *index->swatches) index->by_name.try_emplace(swatch.name, &swatch);
    for (const auto& group : *index->groups)
        for (const auto& name : group.swatches) index->members.insert(name);
    held = std::move(index);
    return *held;
}

}  // namespace velmora_ui::panels::swatches
