// Any bytes as the spooler's outputs: `lpstat` listings (split in two at the
// first NUL) and `lp`'s job message. Names are never empty and never hold a
// line break.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tovel-libs/print/print.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = text.find('\0');
    const std::string_view listed = text.substr(0, nul);
    const auto extra = nul == std::string_view::npos ? std::optional<std::string_view>() : text.substr(nul + 1);
    for (const tovel_print::Printer& printer : tovel_print::printers_parsed(listed, extra)) {
        if (printer.name.empty() || printer.name.find('\n') != std::string::npos) std::abort();
    }
    (void)tovel_print::job_message(std::span(data, size));
    return 0;
}
