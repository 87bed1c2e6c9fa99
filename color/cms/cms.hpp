// The colour engine: working RGB and CMYK spaces, conversions between the colour
// models, the registry of user ICC profiles and soft proofing.
//
// One engine is active per process. It is immutable once built and replaced whole
// by `set_active`; a handle from `active` stays valid and unchanged while the
// engine is replaced, so conversions run on any thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "color/color.hpp"

namespace velmora_color::cms {

namespace generic {
class GenericCmyk;
}
namespace icc {
class IccProfile;
}

using Rgb3 = std::array<float, 3>;
using Cmyk4 = std::array<float, 4>;

// A rendering intent; the numbers are those of the ICC rendering-intent field.
class Intent {
public:
    enum Value : std::uint8_t {
        Perceptual = 0,
        RelativeColorimetric = 1,
        Saturation = 2,
        AbsoluteColorimetric = 3,
    };
    constexpr Intent() = default;
    constexpr Intent(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // Free text: ASCII letters lowered, spaces, hyphens and underscores removed,
    // then "perceptual", "saturation", "relative[colorimetric]" or
    // "absolute[colorimetric]".
    static std::optional<Intent> parse(std::string_view text);
    // The JSON spelling: "perceptual", "relativeColorimetric", ...
    [[nodiscard]] std::string_view json_name() const;

    friend constexpr auto json_form(base::json::Tag<Intent>) { return base::json::newtype(&Intent::value_); }

private:
    Value value_ = RelativeColorimetric;
};

// The colour space of a profile; it fixes the channel count (3, 4, 1).
enum class ProfileKind : std::uint8_t { Rgb = 0, Cmyk = 1, Gray = 2 };

std::size_t channel_count(ProfileKind kind);
// "Rgb", "Cmyk" or "Gray".
std::string_view kind_name(ProfileKind kind);

// The error of every colour-management operation.
struct CmsError {
    enum class Kind : std::uint8_t { UnknownProfile, InvalidProfile, Unsupported, CannotRead };
    Kind kind;
    std::string detail;  // what follows the kind's words in the display text

    static CmsError unknown_profile(std::string name) { return {Kind::UnknownProfile, std::move(name)}; }
    static CmsError invalid_profile(std::string why) { return {Kind::InvalidProfile, std::move(why)}; }
    static CmsError unsupported(std::string why) { return {Kind::Unsupported, std::move(why)}; }

    // "unknown colour profile: {}", "invalid ICC profile: {}", "unsupported: {}",
    // "cannot read profile: {}".
    [[nodiscard]] std::string text() const;
    friend bool operator==(const CmsError&, const CmsError&) = default;
};
static_assert(base::DisplayError<CmsError>);

// Built-in profile names.
inline constexpr std::string_view kSrgbName = "sRGB IEC61966-2.1";
inline constexpr std::string_view kAdobeRgbName = "Adobe RGB (1998) compatible";
inline constexpr std::string_view kDisplayP3Name = "Display P3";
inline constexpr std::string_view kProPhotoName = "ProPhoto RGB";
inline constexpr std::string_view kGenericCmykName = "Ambrel Zavedu Generic CMYK (SWOP-like)";
inline constexpr std::string_view kDeviceCmykName = "Device CMYK (uncalibrated)";
inline constexpr std::string_view kLegacyGenericCmykName = "Velmora Generic CMYK (SWOP-like)";

// The saved colour settings; default-constructed they are the default settings.
struct ColorSettings {
    std::string rgb{kSrgbName};
    std::string cmyk{kGenericCmykName};
    Intent intent = Intent::RelativeColorimetric;
    bool bpc = true;

    friend bool operator==(const ColorSettings&, const ColorSettings&) = default;
};

// The resolved working CMYK space.
struct CmykSpace {
    struct Generic {
        std::shared_ptr<const generic::GenericCmyk> model;
    };
    struct Device {};
    struct Icc {
        std::shared_ptr<const icc::IccProfile> profile;
    };
    std::variant<Generic, Device, Icc> value;

    [[nodiscard]] bool is_device() const { return std::holds_alternative<Device>(value); }
};

// The description of an available profile.
struct ProfileInfo {
    std::string name;
    ProfileKind kind = ProfileKind::Rgb;
    bool builtin = false;

    friend bool operator==(const ProfileInfo&, const ProfileInfo&) = default;
};

// ---- JSON forms of the settings records ----

constexpr auto json_form(base::json::Tag<Intent::Value>) {
    using base::json::value;
    return base::json::enumeration<Intent::Value>(
        "Intent", value("perceptual", Intent::Perceptual), value("relativeColorimetric", Intent::RelativeColorimetric),
        value("saturation", Intent::Saturation), value("absoluteColorimetric", Intent::AbsoluteColorimetric));
}

constexpr auto json_form(base::json::Tag<ProfileKind>) {
    using base::json::value;
    return base::json::enumeration<ProfileKind>("ProfileKind", value("rgb", ProfileKind::Rgb),
                                                value("cmyk", ProfileKind::Cmyk), value("gray", ProfileKind::Gray));
}

// Every key is required: colour settings have no defaults in JSON.
constexpr auto json_form(base::json::Tag<ColorSettings>) {
    using base::json::field;
    return base::json::record<ColorSettings>("ColorSettings", field("rgb", &ColorSettings::rgb),
                                             field("cmyk", &ColorSettings::cmyk),
                                             field("intent", &ColorSettings::intent), field("bpc", &ColorSettings::bpc));
}
BASE_JSON_DECLARE_CODEC(ColorSettings);

// Written only.
constexpr auto json_form(base::json::Tag<ProfileInfo>) {
    using base::json::field;
    return base::json::record<ProfileInfo>("ProfileInfo", field("name", &ProfileInfo::name),
                                           field("kind", &ProfileInfo::kind), field("builtin", &ProfileInfo::builtin));
}

// ---- soft proofing -----------------------------------------------------------

// What a soft proof shows.
struct ProofTarget {
    struct WorkingCmyk {
        friend bool operator==(WorkingCmyk, WorkingCmyk) = default;
    };
    struct Cmyk {
        std::string profile;
        friend bool operator==(const Cmyk&, const Cmyk&) = default;
    };
    struct LegacyMacRgb {
        friend bool operator==(LegacyMacRgb, LegacyMacRgb) = default;
    };
    struct Srgb {
        friend bool operator==(Srgb, Srgb) = default;
    };
    struct MonitorRgb {
        friend bool operator==(MonitorRgb, MonitorRgb) = default;
    };
    struct Protanopia {
        friend bool operator==(Protanopia, Protanopia) = default;
    };
    struct Deuteranopia {
        friend bool operator==(Deuteranopia, Deuteranopia) = default;
    };
    std::variant<WorkingCmyk, Cmyk, LegacyMacRgb, Srgb, MonitorRgb, Protanopia, Deuteranopia> value;

    // The text id: "workingCmyk", "cmyk:{name}", "legacyMacRgb", "srgb", ...
    [[nodiscard]] std::string id() const;
    // Case-sensitive; also accepts the short forms "cmyk", "macRgb", "monitor", "sRGB".
    static std::optional<ProofTarget> parse(std::string_view text);

    friend bool operator==(const ProofTarget&, const ProofTarget&) = default;
};

struct ProofSetup {
    ProofTarget target;
    Intent intent = Intent::RelativeColorimetric;
    bool simulatePaper = false;
    // Carried with the setup; no part of the proof computation or the cache key.
    std::optional<std::vector<std::string>> separations;

    friend bool operator==(const ProofSetup&, const ProofSetup&) = default;
};

constexpr auto json_form(base::json::Tag<ProofTarget::WorkingCmyk>) {
    return base::json::unit_variant<ProofTarget::WorkingCmyk>("ProofTarget::WorkingCmyk");
}
constexpr auto json_form(base::json::Tag<ProofTarget::Cmyk>) { return base::json::newtype(&ProofTarget::Cmyk::profile); }
constexpr auto json_form(base::json::Tag<ProofTarget::LegacyMacRgb>) {
    return base::json::unit_variant<ProofTarget::LegacyMacRgb>("ProofTarget::LegacyMacRgb");
}
constexpr auto json_form(base::json::Tag<ProofTarget::Srgb>) {
    return base::json::unit_variant<ProofTarget::Srgb>("ProofTarget::Srgb");
}
constexpr auto json_form(base::json::Tag<ProofTarget::MonitorRgb>) {
    return base::json::unit_variant<ProofTarget::MonitorRgb>("ProofTarget::MonitorRgb");
}
constexpr auto json_form(base::json::Tag<ProofTarget::Protanopia>) {
    return base::json::unit_variant<ProofTarget::Protanopia>("ProofTarget::Protanopia");
}
constexpr auto json_form(base::json::Tag<ProofTarget::Deuteranopia>) {
    return base::json::unit_variant<ProofTarget::Deuteranopia>("ProofTarget::Deuteranopia");
}
// {"kind": "cmyk", "profile": name}; the other kinds carry no "profile".
constexpr auto json_form(base::json::Tag<decltype(ProofTarget::value)>) {
    using base::json::alt;
    using T = ProofTarget;
    return base::json::adjacently_tagged<decltype(T::value)>(
        "ProofTarget", "kind", "profile", alt<T::WorkingCmyk>("workingCmyk"), alt<T::Cmyk>("cmyk"),
        alt<T::LegacyMacRgb>("legacyMacRgb"), alt<T::Srgb>("srgb"), alt<T::MonitorRgb>("monitorRgb"),
        alt<T::Protanopia>("protanopia"), alt<T::Deuteranopia>("deuteranopia"));
}
constexpr auto json_form(base::json::Tag<ProofTarget>) { return base::json::newtype(&ProofTarget::value); }

constexpr auto json_form(base::json::Tag<ProofSetup>) {
    using base::json::field;
    return base::json::record<ProofSetup>("ProofSetup", field("target", &ProofSetup::target),
                                          field("intent", &ProofSetup::intent),
                                          field("simulatePaper", &ProofSetup::simulatePaper).or_default(),
                                          field("separations", &ProofSetup::separations).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(ProofSetup);

// 17 x 17 x 17 proofed sRGB triples; blue varies fastest, red slowest.
class ProofLut {
public:
    static constexpr std::size_t kGrid = 17;
    static constexpr std::size_t kEntries = kGrid * kGrid * kGrid;

    explicit ProofLut(std::vector<Rgb3> entries);
    [[nodiscard]] const std::vector<Rgb3>& entries() const { return entries_; }
    // Trilinear interpolation; the result is not clamped.
    [[nodiscard]] Rgb3 apply(const Rgb3& srgb) const;

private:
    std::vector<Rgb3> entries_;
};

// ---- the engine --------------------------------------------------------------

class Cms {
public:
    // Resolves the settings: the working RGB profile first, then the CMYK space.
    static std::expected<std::shared_ptr<const Cms>, CmsError> create(const ColorSettings& settings);
    // The default settings with the shared press model; touches no registry.
    static std::shared_ptr<const Cms> default_engine();

    [[nodiscard]] const ColorSettings& settings() const { return settings_; }
    [[nodiscard]] const CmykSpace& cmyk_space() const { return cmyk_; }
    // Absent when the working RGB space is sRGB.
    [[nodiscard]] const std::shared_ptr<const icc::IccProfile>& rgb_profile() const { return rgb_; }

    [[nodiscard]] Rgb3 display_rgb(const Color& color) const;
    [[nodiscard]] Rgb3 srgb_to_rgb(const Rgb3& srgb) const;
    [[nodiscard]] Rgb3 cmyk_to_srgb_in(const CmykSpace& space, const Cmyk4& cmyk, bool simulate_paper) const;
    [[nodiscard]] Cmyk4 srgb_to_cmyk_in(const CmykSpace& space, const Rgb3& srgb, Intent intent,
                                        bool bpc) const;
    [[nodiscard]] std::array<float, 3> lab(const Color& color) const;
    [[nodiscard]] Color convert(const Color& color, ColorModel target, Intent intent) const;
    [[nodiscard]] float gamut_error(const Color& color) const;

    [[nodiscard]] Rgb3 proof_srgb(const Rgb3& srgb, const ProofSetup& setup) const;
    [[nodiscard]] std::shared_ptr<const ProofLut> proof_lut(const ProofSetup& setup) const;

    Cms(ColorSettings settings, CmykSpace cmyk, std::shared_ptr<const icc::IccProfile> rgb);

private:
    ColorSettings settings_;
    CmykSpace cmyk_;
    std::shared_ptr<const icc::IccProfile> rgb_;
};

// ---- process-wide state ------------------------------------------------------

// Describe the active engine; read without a lock by `Color::to_rgb`.
inline std::atomic<bool> RGB_IS_SRGB{true};
inline std::atomic<bool> CMYK_IS_DEVICE{false};

// The active engine, built with the default settings on first use.
std::shared_ptr<const Cms> active();
// Builds an engine and makes it active; on error nothing changes.
std::expected<void, CmsError> set_active(const ColorSettings& settings);
ColorSettings active_settings();

// Resolution of a CMYK profile name.
std::expected<CmykSpace, CmsError> cmyk_space(std::string_view name);

// ---- the registry of user profiles -------------------------------------------

// Parses and registers profile bytes (replacing a profile of the same name) and
// empties the soft-proof cache.
std::expected<ProfileInfo, CmsError> register_icc(std::span<const std::uint8_t> bytes,
                                                  std::optional<std::string> name = std::nullopt);
std::shared_ptr<const icc::IccProfile> user_profile(std::string_view name);
// The six built-in names, then the registered profiles in registration order.
std::vector<ProfileInfo> profiles();

// Empties the soft-proof cache (registration does this).
void clear_proof_cache();
// The key under which a proof table is cached (exposed for tests).
std::string proof_cache_key(const ColorSettings& settings, const ProofSetup& setup);

}  // namespace velmora_color::cms
