// The built-in kinsoku sets, by name.
#pragma once

#include <optional>
#include <string_view>

#include "doc/attrs/kinsoku.hpp"

namespace velmora_doc::cjk {

// The built-in set that a kinsoku reference names ("KinsokuTable/$ID/HardKinsoku",
// "$ID/SoftKinsoku" or a bare name), or none.
std::optional<Kinsoku> named_kinsoku(std::string_view reference);

}  // namespace velmora_doc::cjk
