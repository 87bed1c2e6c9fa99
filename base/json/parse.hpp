// The JSON parser: text into the value tree. The writer is writer.hpp.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "base/json/error.hpp"
#include "base/json/fwd.hpp"
#include "base/json/value.hpp"

namespace base::json {

// Parses one JSON value surrounded by white space only. Errors read
// "{what} at line {line} column {column}". Invalid UTF-8, lone surrogate escapes and
// nesting deeper than `max_depth` are refused.
std::expected<Value, Error> parse(std::string_view text, std::size_t max_depth = kMaxDepth);

// The same value and the same error, with the large parts of a long text read
// side by side on up to `threads` threads besides this one: the containers
// two levels down (the items of the lists a document's root holds), found by
// the lines the text is cut into.
std::expected<Value, Error> parse_on_threads(std::string_view text, unsigned threads,
                                             std::size_t max_depth = kMaxDepth);

}  // namespace base::json
