// Random commands of the registry with hostile parameters, their choices
// taken from the fuzzer's bytes; a broken property aborts with its report.
#include <cstdio>
#include <cstdlib>

#include "engine/cmd/tests/command_surface.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    command_surface::Driver driver;
    command_surface::Choices choices(std::span<const std::uint8_t>(data, size));
    if (const auto failed = driver.run(choices, 200, 25)) {
        std::fprintf(stderr, "command surface: %s\n", failed->c_str());
        std::abort();
    }
    return 0;
}
