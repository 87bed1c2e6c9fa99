// Reads a path and a set of corner options from arbitrary JSON text (the first
// byte picks plain or buffered reading). Whatever reads must write, through
// both text writers and the value tree, into something that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "geom/corners.hpp"
#include "geom/path.hpp"

namespace {

template <class T>
void check_round_trip(const base::json::Value& value, const base::json::ReadOptions& options) {
    auto record = base::json::read<T>(value, options);
    if (!record) {
        if (record.error().text().empty()) std::abort();
        return;
    }
    // Parsed input holds no number that is not finite, so no writer may fail.
    auto pretty = base::json::write_pretty(*record);
    auto compact = base::json::write_compact(*record);
    auto tree = base::json::to_value(*record);
    if (!pretty || !compact || !tree) std::abort();
    for (const auto* written : {&*pretty, &*compact}) {
        auto again = base::json::parse(*written);
        if (!again) std::abort();
        auto back = base::json::read<T>(*again);
        if (!back || !(*back == *record)) std::abort();
    }
    auto back = base::json::read<T>(*tree);
    if (!back || !(*back == *record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const base::json::ReadOptions options{.buffered = (data[0] & 1) != 0};
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    check_round_trip<velmora_geom::path::PathData>(*value, options);
    check_round_trip<velmora_geom::corners::CornerOptions>(*value, options);
    return 0;
}
