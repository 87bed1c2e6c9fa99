// The check the record fuzz targets share: whatever reads from fuzzed JSON must
// write through both text writers and into a value tree, and each of the three
// must read back as the same record.
#pragma once

#include <cstdlib>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/json/value.hpp"

namespace fuzz_support {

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

}  // namespace fuzz_support
