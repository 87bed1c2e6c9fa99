// Registers arbitrary bytes as an ICC profile: parsing, naming, building the
// relative-colorimetric transforms and converting one colour each way.
#include <cstddef>
#include <cstdint>
#include <span>

#include "color/cms/cms.hpp"
#include "color/cms/icc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace cms = velmora_color::cms;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = cms::register_icc(bytes);
    if (info) {
        if (const auto profile = cms::user_profile(info->name)) {
            const float values[4] = {0.2f, 0.4f, 0.6f, 0.8f};
            (void)profile->to_srgb(values, cms::Intent::Perceptual);
            (void)profile->from_srgb({0.1f, 0.5f, 0.9f}, cms::Intent::AbsoluteColorimetric);
        }
    }
    return 0;
}
