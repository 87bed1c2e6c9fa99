#include "doc/document/edit.hpp"

#include <fmt/format.h>

#include "base/json/record.hpp"

namespace velmora_doc::edit {

std::string SpreadRef::debug() const { return fmt::format("{}({})", is_parent() ? "Parent" : "Doc", position()); }

BASE_JSON_DEFINE_CODEC(SpreadRef);

}  // namespace velmora_doc::edit
