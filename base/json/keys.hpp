// The member keys of a JSON text's top-level object as written, repeats
// included (the value tree keeps one value per key, so a reader that must
// refuse a repeated key looks here).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::json {

// The keys, decoded, in the order written; empty when the text is not an
// object. Meant for texts that `parse` accepts.
std::vector<std::string> top_level_keys(std::string_view text);

// The first key written twice in the top-level object and found in `known`
// (every key counts when `known` is empty), or none.
std::optional<std::string> first_repeated_key(std::string_view text, const std::vector<std::string_view>& known = {});

}  // namespace base::json
