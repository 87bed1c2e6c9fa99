// Direction and script runs of any text: they cover it, meet at character boundaries and
// alternate, and the implicit-rules path gives what ICU's full algorithm gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "fonts/shape.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = velmora_fonts::direction_runs(text);
    std::size_t at = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].start != at || runs[i].end <= runs[i].start) std::abort();
        if (i > 0 && runs[i].rtl == runs[i - 1].rtl && runs[i].script == runs[i - 1].script) std::abort();
        at = runs[i].end;
    }
    if (at != text.size()) std::abort();
    if (runs != velmora_fonts::detail::direction_runs_with_icu(text)) std::abort();
    return 0;
}
