// Feeds arbitrary bytes to the DTD reader, and whatever it reads validates the
// same bytes as XML: neither may crash, recurse without bound or grow without
// bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/dtd/dtd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto dtd = velmora_engine::dtd::parse(text);
    if (!dtd) return 0;
    for (const auto& [name, model] : dtd->elements)
        if (const auto* children = std::get_if<velmora_engine::dtd::Children>(&model))
            (void)velmora_engine::dtd::show(children->cp);
    (void)velmora_engine::dtd::validate(*dtd, text);
    return 0;
}
