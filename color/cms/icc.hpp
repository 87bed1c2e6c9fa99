// ICC profiles: parsed profile bytes (through LittleCMS) paired with the built-in
// sRGB profile, with eight lazily built float transforms (to and from sRGB for
// each rendering intent). LittleCMS stays behind this interface.
//
// Outside bytes are bounded: at most kMaxProfileBytes are parsed, and every
// allocation LittleCMS makes for a profile goes through a capped allocator, so a
// small crafted profile cannot ask for a huge table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "color/cms/cms.hpp"

namespace velmora_color::cms::icc {

// Largest profile that is parsed.
inline constexpr std::size_t kMaxProfileBytes = 10'485'760;
// Largest lookup table (entries); its 32-bit float form bounds a single allocation.
inline constexpr std::size_t kMaxTableEntries = 10'000'000;
inline constexpr std::size_t kMaxAllocationBytes = kMaxTableEntries * sizeof(float);
// Total memory one profile with its transforms may hold.
inline constexpr std::size_t kMaxProfileMemory = 256u << 20;

// A profile as the ICC engine parsed it, owning its engine context. Move-only.
class ParsedProfile {
public:
    struct Impl;

    // Parses with the limits above; a failure is `CmsError::InvalidProfile`.
    static std::expected<ParsedProfile, CmsError> parse(std::span<const std::uint8_t> bytes);

    ParsedProfile(ParsedProfile&&) noexcept;
    ParsedProfile& operator=(ParsedProfile&&) noexcept;
    ~ParsedProfile();

    explicit ParsedProfile(std::unique_ptr<Impl> impl);
    [[nodiscard]] Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class IccProfile {
public:
    struct Impl;

    static std::expected<std::shared_ptr<const IccProfile>, CmsError> from_bytes(
        std::optional<std::string> name, std::span<const std::uint8_t> bytes);
    // The name is the given one, else the profile's description, else
    // "Untitled {kind} profile".
    static std::expected<std::shared_ptr<const IccProfile>, CmsError> from_profile(std::optional<std::string> name,
                                                                                   ParsedProfile profile);

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] ProfileKind kind() const { return kind_; }

    // Whether the relative-colorimetric transforms to and from sRGB both build.
    [[nodiscard]] bool usable() const;
    // Channel values (cut or padded with zeros to the kind's count) to sRGB, clamped.
    [[nodiscard]] std::optional<Rgb3> to_srgb(std::span<const float> values, Intent intent) const;
    // sRGB to the profile's channels, clamped; the first channel_count(kind) are set.
    [[nodiscard]] std::optional<std::array<float, 4>> from_srgb(const Rgb3& srgb, Intent intent) const;

    IccProfile(std::string name, ProfileKind kind, std::unique_ptr<Impl> impl);
    ~IccProfile();
    IccProfile(const IccProfile&) = delete;
    IccProfile& operator=(const IccProfile&) = delete;

private:
    std::string name_;
    ProfileKind kind_;
    std::unique_ptr<Impl> impl_;
};

// The built-in RGB profiles "sRGB IEC61966-2.1", "Display P3", "ProPhoto RGB"
// and "Adobe RGB (1998) compatible", built from their published primaries and
// curves; null for any other name.
std::shared_ptr<const IccProfile> builtin_rgb(std::string_view name);

// The description text of a 'desc' tag in raw form (textType, textDescriptionType
// or multiLocalizedUnicodeType); nothing for other types or malformed data.
std::optional<std::string> decode_description(std::span<const std::uint8_t> tag);

}  // namespace velmora_color::cms::icc
