/*
 * Wraps LittleCMS so that profile bytes or built-in RGB definitions become shared, immutable
 * profile objects that convert colours to and from sRGB. Bytes pass through ParsedProfile::parse,
 * then from_profile checks the colour space and settles the name; the built-in profiles join at
 * from_profile. Each profile has its own engine context, whose ContextState counts the memory in
 * use and keeps an error text. Transforms are built on first use, and all handles of a profile
 * must be released before its context, and the context before its state.
 */
#include "color/cms/icc.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "color/unicode_space.hpp"

namespace velmora_color::cms::icc {

// What one engine context may allocate, and the first error it logged. (Named, not
// file-local: ParsedProfile::Impl holds one.)
namespace profile_memory {
// Reached from LittleCMS callbacks through the context's user data pointer, so its address must
// not change while the context exists.
struct ContextState {
    std::atomic<std::size_t> live{0};
    std::mutex log_mutex;
    std::string first_error;
};
}  // namespace profile_memory

namespace {

using profile_memory::ContextState;

// ---- the capped allocator ----------------------------------------------------

// Every block carries its size and the state it was counted against (none for
// the blocks LittleCMS allocates while it creates the context itself).
struct alignas(16) BlockHeader {
    // The 16-byte alignment makes the header's size a multiple of 16, so the pointer just past it
    // keeps the alignment that malloc gave the block.
    std::size_t size;
    ContextState* state;
};

ContextState* state_of(cmsContext context) { return static_cast<ContextState*>(cmsGetContextUserData(context)); }

void* capped_malloc(cmsContext context, cmsUInt32Number size) {
    // This bounds one request; the running total below bounds their sum. With 40,000,000 bytes per
    // block and 268,435,456 in total, six of the largest blocks fit and a seventh is refused.
    if (size > kMaxAllocationBytes) return nullptr;
    ContextState* state = state_of(context);
    if (state != nullptr) {
        // The size is added first and checked afterwards, so two threads cannot both pass the
        // check on the same old total. Each failure path must take the amount off again. Headers
        // are not counted.
        const std::size_t before = state->live.fetch_add(size, std::memory_order_relaxed);
        if (before + size > kMaxProfileMemory) {
            state->live.fetch_sub(size, std::memory_order_relaxed);
            return nullptr;
        }
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) {
        if (state != nullptr) state->live.fetch_sub(size, std::memory_order_relaxed);
        return nullptr;
    }
    header->size = size;
    header->state = state;
    // LittleCMS sees only the address after the header; capped_free and capped_realloc step back
    // one header to find it.
    return header + 1;
}

void capped_free(cmsContext, void* ptr) {
    if (ptr == nullptr) return;
    // The state comes from the header, not from the context argument, so a block is always taken
    // off the same count it was added to, and uncounted blocks stay uncounted.
    auto* header = static_cast<BlockHeader*>(ptr) - 1;
    if (header->state != nullptr) header->state->live.fetch_sub(header->size, std::memory_order_relaxed);
    std::free(header);
}

void* capped_realloc(cmsContext context, void* ptr, cmsUInt32Number size) {
    if (ptr == nullptr) return capped_malloc(context, size);
    // The old and new blocks both count against the limit until the copy is done, so growing a
    // block needs room for both. On failure the old block is left untouched and still belongs to
    // the caller.
    void* fresh = capped_malloc(context, size);
    if (fresh == nullptr) return nullptr;
    const auto* header = static_cast<BlockHeader*>(ptr) - 1;
    std::memcpy(fresh, ptr, std::min<std::size_t>(header->size, size));
    capped_free(context, ptr);
    return fresh;
}

// Only the three mandatory callbacks are set. LittleCMS builds its zeroing, array and duplicating
// allocations on top of these, so they meet the same limits.
cmsPluginMemHandler& memory_plugin() {
    static cmsPluginMemHandler plugin = [] {
        cmsPluginMemHandler p{};
        p.base.Magic = cmsPluginMagicNumber;
        p.base.ExpectedVersion = LCMS_VERSION;
        p.base.Type = cmsPluginMemHandlerSig;
        p.base.Next = nullptr;
        p.MallocPtr = capped_malloc;
        p.FreePtr = capped_free;
        p.ReallocPtr = capped_realloc;
        return p;
    }();
    return plugin;
}

void log_error(cmsContext context, cmsUInt32Number, const char* text) {
    ContextState* state = state_of(context);
    if (state == nullptr || text == nullptr) return;
    std::lock_guard lock(state->log_mutex);
    // Only the first message is kept, because later ones may be mere consequences of it. The lock
    // is needed since threads building different transforms share one context.
    if (state->first_error.empty()) state->first_error = text;
}

// Valid UTF-8 from arbitrary bytes: malformed sequences become U+FFFD.
std::string sanitise_utf8(std::string_view bytes) {
    std::string out;
    std::size_t offset = 0;
    while (offset < bytes.size()) base::utf8::append(out, base::utf8::decode(bytes, offset));
    return out;
}

// Reads the four bytes from the highest down and drops trailing spaces: 0x4C616220 gives "Lab".
// One unprintable byte turns the whole result into hexadecimal.
std::string signature_name(cmsUInt32Number sig) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((sig >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) return fmt::format("0x{:08x}", sig);
        text.push_back(c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// No bounds check here: the caller must have made sure that four bytes exist from this position.
// The same holds for be16 with two.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// UTF-16 big-endian to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16be_to_utf8(std::span<const std::uint8_t> b) {
    // Halving the size drops an odd last byte, so be16 never reads past the end.
    return base::utf8::from_utf16(b.size() / 2, [&](std::size_t i) { return be16(b, 2 * i); });
}

// These layouts take 3, 4 or 1 floats per pixel, which is why four-float buffers are enough in
// to_srgb and from_srgb.
cmsUInt32Number pixel_format(ProfileKind kind) {
    switch (kind) {
        case ProfileKind::Rgb: return TYPE_RGB_FLT;
        case ProfileKind::Cmyk: return TYPE_CMYK_FLT;
        case ProfileKind::Gray: return TYPE_GRAY_FLT;
    }
    return TYPE_RGB_FLT;
}

// LittleCMS's float CMYK runs 0..100; ours 0..1.
float channel_scale(ProfileKind kind) { return kind == ProfileKind::Cmyk ? 100.0f : 1.0f; }

}  // namespace

// ---- ParsedProfile -----------------------------------------------------------

struct ParsedProfile::Impl {
    // Held by pointer so that the address given to the context stays fixed. As a member it is
    // destroyed after the destructor body, which matters because closing the profile and context
    // still updates the live count.
    std::unique_ptr<ContextState> state = std::make_unique<ContextState>();
    cmsContext context = nullptr;
    cmsHPROFILE profile = nullptr;

    Impl() {
        // Creation can fail and leave the context null; parse and builtin_rgb check for this
        // before using it.
        context = cmsCreateContext(&memory_plugin(), state.get());
        if (context != nullptr) cmsSetLogErrorHandlerTHR(context, log_error);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (profile != nullptr) cmsCloseProfile(profile);
        if (context != nullptr) cmsDeleteContext(context);
    }
};

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// Impl, which the header only declares.
ParsedProfile::ParsedProfile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ParsedProfile::ParsedProfile(ParsedProfile&&) noexcept = default;
ParsedProfile& ParsedProfile::operator=(ParsedProfile&&) noexcept = default;
ParsedProfile::~ParsedProfile() = default;

std::expected<ParsedProfile, CmsError> ParsedProfile::parse(std::span<const std::uint8_t> bytes) {
    // Checked before any engine work, and it also guarantees that the size fits the 32-bit cast
    // below.
    if (bytes.size() > kMaxProfileBytes) {
        return std::unexpected(CmsError::invalid_profile(
            fmt::format("the profile holds {} bytes, more than the limit of {}", bytes.size(), kMaxProfileBytes)));
    }
    auto impl = std::make_unique<Impl>();
    if (impl->context == nullptr) return std::unexpected(CmsError::invalid_profile("cannot start the ICC engine"));
    // LittleCMS copies the block when opening it for reading, so the caller's bytes need not
    // outlive this call. The copy counts towards the memory limit.
    impl->profile = cmsOpenProfileFromMemTHR(impl->context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (impl->profile == nullptr) {
        std::string why;
        {
            std::lock_guard lock(impl->state->log_mutex);
            why = impl->state->first_error;
        }
        if (why.empty()) why = "the data is not an ICC profile";
        return std::unexpected(CmsError::invalid_profile(sanitise_utf8(why)));
    }
    return ParsedProfile(std::move(impl));
}

// ---- IccProfile --------------------------------------------------------------

struct IccProfile::Impl {
    // Declared first and so destroyed last: the sRGB profile and the transforms live in the
    // context it owns.
    ParsedProfile parsed;
    cmsHPROFILE srgb = nullptr;
    ProfileKind kind;

    struct Slot {
        // The flag makes a slot impossible to copy or move, so the slots stay in place inside a
        // heap-allocated Impl.
        std::once_flag once;
        cmsHTRANSFORM transform = nullptr;
    };
    // to_xf for the four intents, then inverse_xf for the four intents.
    mutable std::array<Slot, 8> slots;

    Impl(ParsedProfile p, ProfileKind k) : parsed(std::move(p)), kind(k) {
        // Uses the member, since the parameter p has already been moved from and no longer holds
        // an Impl. A null result is kept and makes every transform null.
        srgb = cmsCreate_sRGBProfileTHR(parsed.impl().context);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        for (auto& slot : slots) {
            if (slot.transform != nullptr) cmsDeleteTransform(slot.transform);
        }
        if (srgb != nullptr) cmsCloseProfile(srgb);
        // `parsed` closes the profile and the context after this.
    }

    cmsHTRANSFORM transform(Intent intent, bool inverse) const {
        // The intent's number serves as index and as LittleCMS intent, so it must stay within 0 to
        // 3 and follow the library's numbering. Intent 1 uses slot 1 towards sRGB and slot 5 back.
        Slot& slot = slots[(inverse ? 4 : 0) + static_cast<std::size_t>(intent)];
        // Concurrent first callers wait for one build. A failed build also counts as done: the
        // slot stays null and is not tried again.
        std::call_once(slot.once, [&] {
            if (srgb == nullptr) return;
            const auto& p = parsed.impl();
            const cmsUInt32Number own = pixel_format(kind);
            // The no-cache flag leaves out the transform's one-pixel cache, since one transform is
            // shared by all threads that use this profile.
            slot.transform = inverse ? cmsCreateTransformTHR(p.context, srgb, TYPE_RGB_FLT, p.profile, own,
                                                             static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOCACHE)
                                     : cmsCreateTransformTHR(p.context, p.profile, own, srgb, TYPE_RGB_FLT,
                                                             static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOCACHE);
        });
        return slot.transform;
    }
};

IccProfile::IccProfile(std::string name, ProfileKind kind, std::unique_ptr<Impl> impl)
    : name_(std::move(name)), kind_(kind), impl_(std::move(impl)) {}

IccProfile::~IccProfile() = default;

std::optional<std::string> decode_description(std::span<const std::uint8_t> tag) {
    // Every tag starts with a four-byte type and four reserved bytes.
    if (tag.size() < 8) return std::nullopt;
    const std::uint32_t type = be32(tag, 0);
    if (type == 0x74657874) {  // 'text'
        const auto* chars = reinterpret_cast<const char*>(tag.data() + 8);
        return sanitise_utf8(std::string_view(chars, tag.size() - 8));
    }
    if (type == 0x64657363) {  // 'desc': ASCII part, then a Unicode part
        if (tag.size() < 12) return std::nullopt;
        const std::uint32_t count = be32(tag, 8);
        // Compared by subtraction, which cannot wrap because the size is at least 12 here.
        if (count > tag.size() - 12) return std::nullopt;
        std::string_view ascii(reinterpret_cast<const char*>(tag.data() + 12), count);
        while (!ascii.empty() && ascii.back() == '\0') ascii.remove_suffix(1);
        // The ASCII part wins if anything is left after its NULs are removed; the Unicode part is
        // only a fallback.
        if (!ascii.empty()) return sanitise_utf8(ascii);
        const std::size_t unicode_at = 12 + std::size_t{count};
        // The Unicode part opens with a language code and a unit count, four bytes each. If it is
        // cut off, the result is an empty string, not a failure.
        if (tag.size() < unicode_at + 8) return std::string();
        const std::uint32_t units = be32(tag, unicode_at + 4);
        const std::size_t available = (tag.size() - unicode_at - 8) / 2;
        // The stated count is limited to what the tag holds. With 40 bytes and an ASCII count of
        // 1, the text starts at 21 and 9 units are available, so a count of 100 reads 18 bytes.
        return utf16be_to_utf8(tag.subspan(unicode_at + 8, 2 * std::min<std::size_t>(units, available)));
    }
    if (type == 0x6D6C7563) {  // 'mluc'
        if (tag.size() < 16) return std::nullopt;
        const std::uint32_t records = be32(tag, 8);
        const std::uint32_t record_size = be32(tag, 12);
        // Without this check, record 0 would be read below although none exists.
        if (records == 0) return std::nullopt;
        // The minimum of 12 covers the fields read from a record and keeps the division from
        // dividing by zero. Dividing avoids an overflowing product: 40 bytes with 12-byte records
        // leave room for (40 - 16) / 12 = 2 records.
        if (record_size < 12 || (tag.size() - 16) / record_size < records) return std::nullopt;
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < records; ++i) {
            const std::size_t at = 16 + i * record_size;
            // Matches the language only, so any English country variant will do, and the first one
            // wins. Without one, record 0 is used.
            if (tag[at] == 'e' && tag[at + 1] == 'n') {
                chosen = i;
                break;
            }
        }
        const std::size_t at = 16 + chosen * record_size;
        const std::uint32_t length = be32(tag, at + 4);
        const std::uint32_t offset = be32(tag, at + 8);
        // The offset counts from the start of the tag. It is tested first so that the subtraction
        // cannot wrap.
        if (offset > tag.size() || length > tag.size() - offset) return std::nullopt;
        return utf16be_to_utf8(tag.subspan(offset, length));
    }
    return std::nullopt;
}

namespace {

std::optional<std::string> profile_description(cmsHPROFILE profile) {
    if (!cmsIsTag(profile, cmsSigProfileDescriptionTag)) return std::nullopt;
    // With a null buffer the call returns only the tag's size.
    const cmsUInt32Number size = cmsReadRawTag(profile, cmsSigProfileDescriptionTag, nullptr, 0);
    // The vector below does not go through the capped allocator, so its size is bounded here.
    if (size == 0 || size > kMaxProfileBytes) return std::nullopt;
    std::vector<std::uint8_t> raw(size);
    if (cmsReadRawTag(profile, cmsSigProfileDescriptionTag, raw.data(), size) != size) return std::nullopt;
    return decode_description(raw);
}

std::string trim_name(std::string_view text) {
    while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return std::string(detail::trim_unicode_space(text));
}

}  // namespace

std::expected<std::shared_ptr<const IccProfile>, CmsError> IccProfile::from_profile(std::optional<std::string> name,
                                                                                    ParsedProfile profile) {
    // The raw handle is read by the steps below, before the profile that owns it is moved into the
    // new Impl.
    cmsHPROFILE handle = profile.impl().profile;
    ProfileKind kind;
    const cmsColorSpaceSignature space = cmsGetColorSpace(handle);
    switch (space) {
        case cmsSigRgbData: kind = ProfileKind::Rgb; break;
        case cmsSigCmykData: kind = ProfileKind::Cmyk; break;
        case cmsSigGrayData: kind = ProfileKind::Gray; break;
        default:
            return std::unexpected(CmsError::unsupported(
                fmt::format("profile colour space {} is not RGB, CMYK or Gray", signature_name(space))));
    }
    std::string final_name;
    if (name) {
        // A given name is taken as it is, without trimming, even if empty.
        final_name = std::move(*name);
    } else {
        if (auto description = profile_description(handle)) final_name = trim_name(*description);
        // Reached when the description is missing, malformed or blank after trimming.
        if (final_name.empty()) final_name = fmt::format("Untitled {} profile", kind_name(kind));
    }
    auto impl = std::make_unique<Impl>(std::move(profile), kind);
    return std::make_shared<const IccProfile>(std::move(final_name), kind, std::move(impl));
}

std::expected<std::shared_ptr<const IccProfile>, CmsError> IccProfile::from_bytes(std::optional<std::string> name,
                                                                                  std::span<const std::uint8_t> bytes) {
    auto parsed = ParsedProfile::parse(bytes);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return from_profile(std::move(name), std::move(*parsed));
}

// Builds both transforms if they do not exist yet. The other intents are not tried, so their
// conversions can still return nothing.
bool IccProfile::usable() const {
    return impl_->transform(Intent::RelativeColorimetric, false) != nullptr &&
           impl_->transform(Intent::RelativeColorimetric, true) != nullptr;
}

std::optional<Rgb3> IccProfile::to_srgb(std::span<const float> values, Intent intent) const {
    cmsHTRANSFORM xf = impl_->transform(intent, false);
    if (xf == nullptr) return std::nullopt;
    const std::size_t n = channel_count(kind_);
    const float scale = channel_scale(kind_);
    std::array<float, 4> in{};
    // Missing channels stay 0 and surplus values are ignored. A CMYK value of 0.5 goes in as 50.
    for (std::size_t i = 0; i < n && i < values.size(); ++i) in[i] = values[i] * scale;
    Rgb3 out{};
    cmsDoTransform(xf, in.data(), out.data(), 1);
    for (float& v : out) {
        // Tested before clamping, because clamp would let NaN through and would turn an infinity
        // into a plausible colour.
        if (!std::isfinite(v)) return std::nullopt;
        v = std::clamp(v, 0.0f, 1.0f);
    }
    return out;
}

std::optional<std::array<float, 4>> IccProfile::from_srgb(const Rgb3& srgb, Intent intent) const {
    cmsHTRANSFORM xf = impl_->transform(intent, true);
    if (xf == nullptr) return std::nullopt;
    const std::size_t n = channel_count(kind_);
    const float scale = channel_scale(kind_);
    std::array<float, 4> out{};
    cmsDoTransform(xf, srgb.data(), out.data(), 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(out[i])) return std::nullopt;
        // Brings CMYK back to 0..1, so 37.5 becomes 0.375. Channels beyond the kind's count keep
        // their initial 0.
        out[i] = std::clamp(out[i] / scale, 0.0f, 1.0f);
    }
    return out;
}

// ---- built-in RGB profiles ---------------------------------------------------

namespace {

struct RgbSpace {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
    // Parametric curve type 4: Y = (aX + b)^g for X >= d, else cX; type 1: Y = X^g.
    int curve_type;
    // In the order g, a, b, c, d. Type 1 reads only the first, so the rest may stay zero.
    std::array<double, 5> curve;
};

std::optional<RgbSpace> builtin_space(std::string_view name) {
    constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
    constexpr cmsCIExyY kD50 = {0.3457, 0.3585, 1.0};
    // Both pieces meet at the threshold: 0.04045 / 12.92 and ((0.04045 + 0.055) / 1.055)^2.4 are
    // both about 0.00313.
    constexpr std::array<double, 5> kSrgbCurve = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    if (name == kDisplayP3Name) {
        return RgbSpace{kD65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}, 4, kSrgbCurve};
    }
    if (name == kProPhotoName) {
        // ROMM RGB: gamma 1.8 with a linear segment below 1/32 (encoded).
        return RgbSpace{kD50,
                        {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                        4,
                        {1.8, 1.0, 0.0, 1.0 / 16.0, 1.0 / 32.0}};
    }
    if (name == kAdobeRgbName) {
        return RgbSpace{kD65, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 1, {563.0 / 256.0}};
    }
    return std::nullopt;
}

}  // namespace

// Null also stands for an engine failure, not just an unknown name. On each early return the Impl
// releases whatever was created so far.
std::shared_ptr<const IccProfile> builtin_rgb(std::string_view name) {
    auto impl = std::make_unique<ParsedProfile::Impl>();
    if (impl->context == nullptr) return nullptr;
    if (name == kSrgbName) {
        impl->profile = cmsCreate_sRGBProfileTHR(impl->context);
    } else if (const auto space = builtin_space(name)) {
        cmsToneCurve* curve = cmsBuildParametricToneCurve(impl->context, space->curve_type, space->curve.data());
        if (curve == nullptr) return nullptr;
        cmsToneCurve* curves[3] = {curve, curve, curve};
        impl->profile = cmsCreateRGBProfileTHR(impl->context, &space->white, &space->primaries, curves);
        // The profile keeps its own copies of the curve, so this one is freed whether or not the
        // profile was created, while its context still exists.
        cmsFreeToneCurve(curve);
    } else {
        return nullptr;
    }
    if (impl->profile == nullptr) return nullptr;
    // Passing the name means the profile's description tag is not consulted.
    auto profile = IccProfile::from_profile(std::string(name), ParsedProfile(std::move(impl)));
    return profile ? *profile : nullptr;
}

}  // namespace velmora_color::cms::icc
