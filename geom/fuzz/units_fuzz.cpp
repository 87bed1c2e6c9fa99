// Feeds arbitrary text to the measurement parser, with the unit, a current
// value and a decimal count taken from the first bytes. Parsing never crashes;
// a parsed value is finite and formats in every unit; a failure gives back the
// input exactly as typed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "geom/units.hpp"

namespace {

using velmora_geom::units::Unit;

constexpr int kUnitCount = 11;

unsigned decimals_from(std::uint8_t b) {
    if (b == 0xFF) return std::numeric_limits<unsigned>::max();
    if (b == 0xFE) return velmora_geom::units::kMaxDecimals;
    return b % 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora_geom::units;
    if (size < 3) return 0;
    const auto unit = static_cast<Unit>(data[0] % kUnitCount);
    const unsigned decimals = decimals_from(data[1]);
    const bool has_current = (data[2] & 1) != 0;
    data += 3;
    size -= 3;
    std::optional<double> current;
    if (has_current) {
        if (size < sizeof(double)) return 0;
        double c = 0;
        std::memcpy(&c, data, sizeof c);
        data += sizeof c;
        size -= sizeof c;
        current = c;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto parsed = parse_measure_rel(text, unit, current);
    if (!parsed) {
        if (parsed.error().text() != text) std::abort();
    } else {
        if (!std::isfinite(*parsed)) std::abort();
        for (int u = 0; u < kUnitCount; ++u) {
            if (format_measure_prec(*parsed, static_cast<Unit>(u), decimals).empty()) std::abort();
        }
    }
    // The single-term reader on its own, unnormalised input included.
    if (const auto term = parse_product(text, unit, current); term && std::isfinite(*term))
        (void)format_measure_prec(*term, unit, decimals);
    return 0;
}
