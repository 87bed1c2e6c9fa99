/*
 * Stores exporters in a map ordered by name; lookups return pointers into it, which stay valid
 * while other names are added.
 */
#include "engine/exporters.hpp"

#include <utility>

namespace velmora_engine::exporters {

void Registry::add(std::string name, Exporter exporter) { by_name_.insert_or_assign(std::move(name), std::move(exporter)); }

const Exporter* Registry::find(std::string_view name) const {
    const auto found = by_name_.find(name);
    return found != by_name_.end() ? &found->second : nullptr;
}

}  // namespace velmora_engine::exporters
