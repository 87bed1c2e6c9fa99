// Reads a path and a set of corner options from arbitrary JSON text (the first
// byte picks plain or buffered reading). Whatever reads must write, through
// both text writers and the value tree, into something that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json/parse.hpp"
#include "base/testing/fuzz_round_trip.hpp"
#include "geom/corners.hpp"
#include "geom/path.hpp"

using fuzz_support::check_round_trip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const base::json::ReadOptions options{.buffered = (data[0] & 1) != 0};
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    check_round_trip<velmora_geom::path::PathData>(*value, options);
    check_round_trip<velmora_geom::corners::CornerOptions>(*value, options);
    return 0;
}
