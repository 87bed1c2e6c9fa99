/*
 * Builds the debug text of a spread reference from its kind and position.
 */
#include "doc/document/edit.hpp"

#include <fmt/format.h>

namespace velmora_doc::edit {

std::string SpreadRef::debug() const { return fmt::format("{}({})", is_parent() ? "Parent" : "Doc", position()); }

}  // namespace velmora_doc::edit
