/*
 * Builds immutable colour engines from settings and converts colours between RGB, CMYK, Gray and
 * Lab, mainly by way of sRGB. The CMYK steps choose between the press model, an ICC profile and
 * plain arithmetic, which also takes over when an ICC transform gives no result. The active
 * engine, the built-in RGB profiles made so far and the user profiles are process-wide, each
 * behind its own lock. A user profile has to be registered before settings can name it.
 */
#include "color/cms/cms.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>

#include "color/cms/generic.hpp"
#include "color/cms/icc.hpp"
#include "color/cms/lab.hpp"

namespace velmora_color::cms {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Lower-cases ASCII letters and drops spaces, hyphens and underscores.
std::string normalise_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    return out;
}

Rgb3 device_cmyk_to_rgb(const Cmyk4& v) {
    return {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
}

// Takes as much black as the brightest channel allows, so at least one colour ink ends at zero:
// (0.4, 0.8, 0.8) gives k = 0.2 and c = (1 - 0.4 - 0.2) / 0.8 = 0.5, with m and y at 0.
Cmyk4 device_rgb_to_cmyk(const Rgb3& s) {
    const float k = 1 - std::max({s[0], s[1], s[2]});
    if (k >= 1) return {0, 0, 0, 1};
    return {(1 - s[0] - k) / (1 - k), (1 - s[1] - k) / (1 - k), (1 - s[2] - k) / (1 - k), k};
}

// ---- process-wide state ----

struct ActiveEngine {
    std::shared_mutex lock;
    std::shared_ptr<const Cms> engine;
};
ActiveEngine& ACTIVE() {
    static ActiveEngine state;
    return state;
}

struct BuiltinRgbCache {
    std::mutex lock;
    std::vector<std::shared_ptr<const icc::IccProfile>> profiles;
};
BuiltinRgbCache& builtin_rgb_cache() {
    static BuiltinRgbCache cache;
    return cache;
}

struct UserProfiles {
    std::shared_mutex lock;
    // Holds at most one profile per name, because register_icc erases the old one before it
    // appends.
    std::vector<std::shared_ptr<const icc::IccProfile>> profiles;
};
UserProfiles& USER() {
    static UserProfiles registry;
    return registry;
}

// Names that register_icc refuses. The legacy name is among them although profiles() does not list
// it: cmyk_space resolves it to the press model before it looks at the registry, so a user profile
// of that name could not be reached.
constexpr std::array<std::string_view, 7> kBuiltinNames = {
    kSrgbName, kAdobeRgbName, kDisplayP3Name, kProPhotoName, kGenericCmykName, kDeviceCmykName, kLegacyGenericCmykName,
};

}  // namespace

// ---- small types ----

std::optional<Intent> Intent::parse(std::string_view text) {
    const std::string n = normalise_name(text);
    if (n == "perceptual") return Intent::Perceptual;
    if (n == "saturation") return Intent::Saturation;
    if (n == "relative" || n == "relativecolorimetric") return Intent::RelativeColorimetric;
    if (n == "absolute" || n == "absolutecolorimetric") return Intent::AbsoluteColorimetric;
    return std::nullopt;
}

std::string_view Intent::json_name() const {
    switch (value_) {
        case Perceptual: return "perceptual";
        case RelativeColorimetric: return "relativeColorimetric";
        case Saturation: return "saturation";
        case AbsoluteColorimetric: return "absoluteColorimetric";
    }
    return "relativeColorimetric";
}

std::size_t channel_count(ProfileKind kind) {
    switch (kind) {
        case ProfileKind::Rgb: return 3;
        case ProfileKind::Cmyk: return 4;
        case ProfileKind::Gray: return 1;
    }
    return 3;
}

std::string_view kind_name(ProfileKind kind) {
    switch (kind) {
        case ProfileKind::Rgb: return "Rgb";
        case ProfileKind::Cmyk: return "Cmyk";
        case ProfileKind::Gray: return "Gray";
    }
    return "Rgb";
}

std::string CmsError::text() const {
    switch (kind) {
        case Kind::UnknownProfile: return "unknown colour profile: " + detail;
        case Kind::InvalidProfile: return "invalid ICC profile: " + detail;
        case Kind::Unsupported: return "unsupported: " + detail;
        case Kind::CannotRead: return "cannot read profile: " + detail;
    }
    return detail;
}

// ---- engine construction ----

Cms::Cms(ColorSettings settings, CmykSpace cmyk, std::shared_ptr<const icc::IccProfile> rgb)
    : settings_(std::move(settings)), cmyk_(std::move(cmyk)), rgb_(std::move(rgb)) {}

std::shared_ptr<const Cms> Cms::default_engine() {
    // The space and the null RGB profile are given directly and have to agree with the names that
    // a default ColorSettings holds. With no lookup there is no error path, which lets active
    // build this engine without handling failure.
    return std::make_shared<const Cms>(ColorSettings{}, CmykSpace{CmykSpace::Generic{generic::G()}}, nullptr);
}

std::expected<CmykSpace, CmsError> cmyk_space(std::string_view name) {
    if (name == kDeviceCmykName) return CmykSpace{CmykSpace::Device{}};
    if (name == kGenericCmykName || name == kLegacyGenericCmykName) return CmykSpace{CmykSpace::Generic{generic::G()}};
    auto profile = user_profile(name);
    if (!profile) return std::unexpected(CmsError::unknown_profile(std::string(name)));
    if (profile->kind() != ProfileKind::Cmyk) {
        return std::unexpected(CmsError::unsupported(fmt::format("{} is not a CMYK profile", name)));
    }
    return CmykSpace{CmykSpace::Icc{std::move(profile)}};
}

std::expected<std::shared_ptr<const Cms>, CmsError> Cms::create(const ColorSettings& given) {
    ColorSettings settings = given;
    // Settings may carry the legacy name; after this the engine's settings() reports the current
    // one, and both spellings give equal settings.
    if (settings.cmyk == kLegacyGenericCmykName) settings.cmyk = std::string(kGenericCmykName);

    std::shared_ptr<const icc::IccProfile> rgb;
    // A null rgb stands for sRGB from here on: the conversions skip the profile step and
    // set_active derives RGB_IS_SRGB from it.
    if (settings.rgb != kSrgbName) {
        bool builtin = false;
        {
            auto& cache = builtin_rgb_cache();
            // Held across the search and the construction, so two threads asking for the same
            // profile cannot both add it.
            std::lock_guard lock(cache.lock);
            for (const auto& p : cache.profiles) {
                if (p->name() == settings.rgb) {
                    rgb = p;
                    break;
                }
            }
            if (!rgb) {
                rgb = icc::builtin_rgb(settings.rgb);
                if (rgb) cache.profiles.push_back(rgb);
            }
            builtin = rgb != nullptr;
        }
        if (!builtin) {
            rgb = user_profile(settings.rgb);
            if (!rgb) return std::unexpected(CmsError::unknown_profile(settings.rgb));
            if (rgb->kind() != ProfileKind::Rgb) {
                return std::unexpected(CmsError::unsupported(fmt::format("{} is not an RGB profile", settings.rgb)));
            }
        }
    }
    // The qualification is needed: inside a member, plain cmyk_space would find the accessor
    // Cms::cmyk_space instead of the free function.
    auto cmyk = cms::cmyk_space(settings.cmyk);
    if (!cmyk) return std::unexpected(std::move(cmyk.error()));
    return std::make_shared<const Cms>(std::move(settings), std::move(*cmyk), std::move(rgb));
}

// ---- conversions ----

Rgb3 Cms::display_rgb(const Color& color) const {
    if (const auto* v = color.if_rgb()) {
        const Rgb3 rgb = {v->r, v->g, v->b};
        if (rgb_) {
            if (auto s = rgb_->to_srgb(rgb, Intent::RelativeColorimetric)) return *s;
        }
        return rgb;
    }
    if (const auto* v = color.if_cmyk()) return cmyk_to_srgb_in(cmyk_, {v->c, v->m, v->y, v->k}, false);
    // Gray stores an amount of black ink, so k = 0.3 shows as 0.7 in the three channels.
    const float g = 1 - clamp01(color.if_gray()->k);
    return {g, g, g};
}

Rgb3 Cms::srgb_to_rgb(const Rgb3& srgb) const {
    if (rgb_) {
        if (auto v = rgb_->from_srgb(srgb, Intent::RelativeColorimetric)) return {(*v)[0], (*v)[1], (*v)[2]};
    }
    return srgb;
}

Rgb3 Cms::cmyk_to_srgb_in(const CmykSpace& space, const Cmyk4& given, bool simulate_paper) const {
    const Cmyk4 cmyk = {clamp01(given[0]), clamp01(given[1]), clamp01(given[2]), clamp01(given[3])};
    if (const auto* g = std::get_if<CmykSpace::Generic>(&space.value)) {
        lab::Xyz xyz = g->model->to_xyz(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        if (!simulate_paper) {
            const auto& p = g->model->paper();
            // Rescales each component so that the paper becomes the reference white: with no ink
            // xyz equals p, and the quotient leaves kWhiteX, kWhiteY and kWhiteZ.
            xyz = {xyz[0] * lab::kWhiteX / p[0], xyz[1] * lab::kWhiteY / p[1], xyz[2] * lab::kWhiteZ / p[2]};
        }
        return lab::xyz_to_srgb(xyz);
    }
    if (const auto* i = std::get_if<CmykSpace::Icc>(&space.value)) {
        const Intent intent = simulate_paper ? Intent::AbsoluteColorimetric : Intent::RelativeColorimetric;
        if (auto s = i->profile->to_srgb(cmyk, intent)) return *s;
    }
    // Reached by the Device space, and by an ICC space whose transform gave nothing.
    return device_cmyk_to_rgb(cmyk);
}

Cmyk4 Cms::srgb_to_cmyk_in(const CmykSpace& space, const Rgb3& srgb, Intent intent, bool bpc) const {
    if (const auto* g = std::get_if<CmykSpace::Generic>(&space.value)) {
        // Mapping comes first because separate only searches for the nearest inks; the intent and
        // bpc have their effect here, in the choice of the target Lab.
        const auto mapped = g->model->gamut_map(lab::srgb_to_lab(srgb), intent, bpc);
        return g->model->separate(mapped);
    }
    if (const auto* i = std::get_if<CmykSpace::Icc>(&space.value)) {
        if (auto v = i->profile->from_srgb(srgb, intent)) return *v;
    }
    return device_rgb_to_cmyk(srgb);
}

std::array<float, 3> Cms::lab(const Color& color) const {
    if (const auto* v = color.if_cmyk()) {
        if (const auto* g = std::get_if<CmykSpace::Generic>(&cmyk_.value)) {
            // Asks the press model directly, without the detour through sRGB. The result is
            // relative to the paper, so zero ink gives L = 100 and a = b = 0.
            return g->model->to_lab_rel(clamp01(v->c), clamp01(v->m), clamp01(v->y), clamp01(v->k));
        }
        return lab::srgb_to_lab(cmyk_to_srgb_in(cmyk_, {v->c, v->m, v->y, v->k}, false));
    }
    return lab::srgb_to_lab(display_rgb(color));
}

Color Cms::convert(const Color& color, ColorModel target, Intent intent) const {
    // The same model returns untouched, whatever the intent, so no rounding creeps in.
    if (color.model() == target) return color;
    switch (target) {
        case ColorModel::Rgb: {
            const auto v = srgb_to_rgb(display_rgb(color));
            return Color::rgb(v[0], v[1], v[2]);
        }
        case ColorModel::Cmyk: {
            // Gray stays on the black plate: 0.4 becomes (0, 0, 0, 0.4), not a mix of four inks.
            if (const auto* g = color.if_gray()) return Color::cmyk(0, 0, 0, g->k);
            const auto v = srgb_to_cmyk_in(cmyk_, display_rgb(color), intent, settings_.bpc);
            return Color::cmyk(v[0], v[1], v[2], v[3]);
        }
        case ColorModel::Gray: {
            // The neutral colour of the same lightness.
            const float l = lab(color)[0];
            // A neutral has a = b = 0, so the three Lab terms share this one f. For l = 50 it is
            // 66 / 116 = 0.569 and the cube gives y of about 0.184; near black the linear part of
            // the Lab curve replaces the cube.
            const float f = (l + 16.0f) / 116.0f;
            const float cube = f * f * f;
            const float xz = cube > lab::kEpsilon ? cube : (116.0f * f - 16.0f) / lab::kKappa;
            const float y = l > 8.000001f ? cube : l / lab::kKappa;
            const auto s = lab::xyz_to_srgb({xz * lab::kWhiteX, y * lab::kWhiteY, xz * lab::kWhiteZ});
            return Color::gray(clamp01(1 - s[1]));
        }
    }
    return color;
}

float Cms::gamut_error(const Color& color) const {
    if (!color.if_rgb()) return 0;
    const Rgb3 srgb = display_rgb(color);
    const auto lab1 = lab::srgb_to_lab(srgb);
    if (const auto* g = std::get_if<CmykSpace::Generic>(&cmyk_.value)) return g->model->gamut_error(lab1);
    if (const auto* i = std::get_if<CmykSpace::Icc>(&cmyk_.value)) {
        Cmyk4 cmyk = srgb_to_cmyk_in(cmyk_, srgb, Intent::RelativeColorimetric, settings_.bpc);
        for (float& v : cmyk) v = clamp01(v);
        const auto back = i->profile->to_srgb(cmyk, Intent::RelativeColorimetric).value_or(device_cmyk_to_rgb(cmyk));
        return lab::delta_e2000(lab1, lab::srgb_to_lab(back));
    }
    return 0;
}

// ---- the active engine ----

std::shared_ptr<const Cms> active() {
    auto& state = ACTIVE();
    {
        std::shared_lock lock(state.lock);
        if (state.engine) return state.engine;
    }
    std::unique_lock lock(state.lock);
    // Checked again because the shared lock had to be dropped before the exclusive one could be
    // taken, and another thread may have installed an engine in between; building without the
    // check would overwrite its settings.
    if (!state.engine) state.engine = Cms::default_engine();
    return state.engine;
}

std::expected<void, CmsError> set_active(const ColorSettings& settings) {
    // Building happens before the lock is taken, so readers are not held up and a failure leaves
    // the flags and engine alone.
    auto engine = Cms::create(settings);
    if (!engine) return std::unexpected(std::move(engine.error()));
    // The flags have to be read off the engine before the exchange below moves the pointer away.
    RGB_IS_SRGB.store((*engine)->rgb_profile() == nullptr);
    CMYK_IS_DEVICE.store((*engine)->cmyk_space().is_device());
    std::shared_ptr<const Cms> old;
    {
        std::unique_lock lock(ACTIVE().lock);
        old = std::exchange(ACTIVE().engine, std::move(*engine));
    }
    // `old` is released outside the lock.
    return {};
}

ColorSettings active_settings() { return active()->settings(); }

// ---- the registry of user profiles ----

std::expected<ProfileInfo, CmsError> register_icc(std::span<const std::uint8_t> bytes, std::optional<std::string> name) {
    auto profile = icc::IccProfile::from_bytes(std::move(name), bytes);
    if (!profile) return std::unexpected(std::move(profile.error()));
    const auto& p = *profile;
    if (p->kind() == ProfileKind::Gray) {
        return std::unexpected(CmsError::unsupported("grayscale profiles can't be working spaces yet"));
    }
    if (std::find(kBuiltinNames.begin(), kBuiltinNames.end(), p->name()) != kBuiltinNames.end()) {
        return std::unexpected(CmsError::unsupported(fmt::format("{} clashes with a built-in profile name", p->name())));
    }
    if (!p->usable()) {
        return std::unexpected(CmsError::unsupported(fmt::format("{}: no usable transform to/from sRGB", p->name())));
    }
    ProfileInfo info{p->name(), p->kind(), false};
    {
        auto& registry = USER();
        std::unique_lock lock(registry.lock);
        // Engines that use the replaced profile keep it alive through their own pointers. The new
        // one goes to the end of the list even when it takes over a name.
        std::erase_if(registry.profiles, [&](const auto& q) { return q->name() == info.name; });
        registry.profiles.push_back(p);
    }
    // Proof tables are cached by settings and setup, which carry profile names and not contents,
    // so a table made with a replaced profile would still match. Clearing comes after the swap,
    // since a table made before it could refill the cache from the old profile.
    clear_proof_cache();
    return info;
}

std::shared_ptr<const icc::IccProfile> user_profile(std::string_view name) {
    auto& registry = USER();
    std::shared_lock lock(registry.lock);
    for (const auto& p : registry.profiles) {
        if (p->name() == name) return p;
    }
    return nullptr;
}

std::vector<ProfileInfo> profiles() {
    std::vector<ProfileInfo> out = {
        {std::string(kSrgbName), ProfileKind::Rgb, true},
        {std::string(kAdobeRgbName), ProfileKind::Rgb, true},
        {std::string(kDisplayP3Name), ProfileKind::Rgb, true},
        {std::string(kProPhotoName), ProfileKind::Rgb, true},
        {std::string(kGenericCmykName), ProfileKind::Cmyk, true},
        {std::string(kDeviceCmykName), ProfileKind::Cmyk, true},
    };
    auto& registry = USER();
    std::shared_lock lock(registry.lock);
    for (const auto& p : registry.profiles) out.push_back({p->name(), p->kind(), false});
    return out;
}

}  // namespace velmora_color::cms
