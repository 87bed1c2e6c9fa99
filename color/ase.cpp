/*
 * Converts between swatch lists and big-endian swatch exchange bytes held wholly in memory.
 * Reading checks the signature, then walks the blocks by their declared lengths, hands the colour
 * entries to a per-entry parser and steps over the other blocks. An entry that runs out of bytes
 * fails the whole read, while one with an unknown model or a component that is not finite is left
 * out. Writing builds the entries first, because the header carries their count, and then puts a
 * type and a length before each. LAB colours become RGB on reading, so they are written back as
 * RGB.
 */
#include "color/ase.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "color/cms/lab.hpp"

namespace velmora_color::ase {

namespace {

using swatch::ColorType;
using swatch::Swatch;
using swatch::SwatchValue;

// A cursor over borrowed bytes, which must outlive it. The number readers return false when too
// few bytes remain and then leave both the cursor and the output untouched.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - at_; }
    bool u16(std::uint16_t& out) {
        if (remaining() < 2) return false;
        out = static_cast<std::uint16_t>((bytes_[at_] << 8) | bytes_[at_ + 1]);
        at_ += 2;
        return true;
    }
    bool u32(std::uint32_t& out) {
        std::uint16_t hi = 0, lo = 0;
        // The four bytes are checked before either half is read, so a failure cannot consume just
        // the high half.
        if (remaining() < 4 || !u16(hi) || !u16(lo)) return false;
        out = (std::uint32_t{hi} << 16) | lo;
        return true;
    }
    bool f32(float& out) {
        std::uint32_t bits = 0;
        if (!u32(bits)) return false;
        // The bits are reinterpreted, not converted: 0x3F800000 becomes 1.0. NaN and infinity pass
        // through here and are caught in read_entry().
        out = std::bit_cast<float>(bits);
        return true;
    }
    // Does no check of its own: n must not exceed remaining(), as both callers make sure
    // beforehand.
    std::span<const std::uint8_t> take(std::size_t n) {
        auto out = bytes_.subspan(at_, n);
        at_ += n;
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, static_cast<std::uint16_t>(v >> 16));
    put_u16(out, static_cast<std::uint16_t>(v));
}
void put_f32(std::vector<std::uint8_t>& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

// One colour entry's data; nothing when the entry is skipped (unknown model,
// a component that is not finite).
std::expected<std::optional<Swatch>, AseError> read_entry(std::span<const std::uint8_t> data) {
    constexpr AseError kTruncated{AseError::Kind::Truncated};
    Reader r(data);
    std::uint16_t length = 0;
    if (!r.u16(length)) return std::unexpected(kTruncated);
    // The length counts 16-bit units, not bytes, so even a false one allocates no more than 65,535
    // units before the reads below fail. Trailing zero units, the terminator among them, are
    // dropped afterwards.
    std::vector<std::uint16_t> units(length);
    for (auto& u : units) {
        if (!r.u16(u)) return std::unexpected(kTruncated);
    }
    while (!units.empty() && units.back() == 0) units.pop_back();

    if (r.remaining() < 4) return std::unexpected(kTruncated);
    const auto model_bytes = r.take(4);
    const std::string_view model(reinterpret_cast<const char*>(model_bytes.data()), 4);
    std::size_t count = 0;
    // The model is a four-byte tag, so the space in "RGB " and "LAB " is part of the match. It
    // decides how many floats follow.
    if (model == "CMYK") count = 4;
    else if (model == "RGB " || model == "LAB ") count = 3;
    else if (model == "Gray") count = 1;
    else return std::optional<Swatch>{};

    std::array<float, 4> v{};
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (!r.f32(v[i])) return std::unexpected(kTruncated);
        // Reading goes on after a bad component, so an entry that is also cut short is reported as
        // truncated and not skipped.
        finite = finite && std::isfinite(v[i]);
    }
    if (!finite) return std::optional<Swatch>{};

    Color color;
    if (model == "CMYK") {
        color = Color::cmyk(v[0], v[1], v[2], v[3]);
    } else if (model == "RGB ") {
        color = Color::rgb(v[0], v[1], v[2]);
    } else if (model == "Gray") {
        // The file's gray runs opposite to the stored value: 0.25 in the file becomes 0.75 here,
        // and write() turns it back.
        color = Color::gray(1 - v[0]);
    } else {
        // lab_to_srgb's clamp and snap would turn a conversion that overflows
        // (huge L, a or b) into black; such an entry is skipped instead.
        const cms::lab::Lab lab{100 * v[0], v[1], v[2]};
        // The file holds L as a fraction, so 0.5 has become 50, while a and b are taken as they
        // stand.
        const auto xyz = cms::lab::lab_to_xyz(lab);
        const auto linear = cms::lab::xyz_to_linear_srgb(xyz);
        for (std::size_t i = 0; i < 3; ++i) {
            if (!std::isfinite(xyz[i]) || !std::isfinite(linear[i])) return std::optional<Swatch>{};
        }
        const auto rgb = cms::lab::lab_to_srgb(lab);
        color = Color::rgb(rgb[0], rgb[1], rgb[2]);
    }

    std::uint16_t type = 2;
    // The type is optional: without it the entry stays a process colour, as it does for any value
    // other than 1.
    if (r.remaining() >= 2) r.u16(type);
    const ColorType color_type = type == 1 ? ColorType::Spot : ColorType::Process;
    return Swatch{base::utf8::from_utf16(units.size(), [&](std::size_t i) { return units[i]; }), SwatchValue{SwatchValue::Color{color, color_type}}, false, true, false};
}

}  // namespace

std::string AseError::text() const {
    switch (kind) {
        case Kind::NotAse: return "not a swatch exchange file";
        case Kind::Truncated: return "the file ends early";
        case Kind::TooManyColors: return fmt::format("the file holds more than {} colors", kMaxColors);
    }
    return "not a swatch exchange file";
}

std::expected<std::vector<Swatch>, AseError> read(std::span<const std::uint8_t> bytes) {
    constexpr AseError kTruncated{AseError::Kind::Truncated};
    if (bytes.size() < 4) return std::unexpected(kTruncated);
    if (bytes[0] != 'A' || bytes[1] != 'S' || bytes[2] != 'E' || bytes[3] != 'F') {
        return std::unexpected(AseError{AseError::Kind::NotAse});
    }
    // With 12 bytes present, the count at offset 8 can be read without testing the result. Bytes 4
    // to 7 are not examined.
    if (bytes.size() < 12) return std::unexpected(kTruncated);

    Reader r(bytes.subspan(8));
    std::uint32_t blocks = 0;
    r.u32(blocks);
    std::vector<Swatch> out;
    std::size_t colors = 0;
    // A false block count cannot keep this loop running, since each block must supply at least its
    // six header bytes.
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::uint16_t type = 0;
        std::uint32_t length = 0;
        if (r.remaining() < 6) return std::unexpected(kTruncated);
        r.u16(type);
        r.u32(length);
        if (r.remaining() < length) return std::unexpected(kTruncated);
        const auto data = r.take(length);
        if (type != 0x0001) continue;
        // Counts every colour entry met, including those read_entry() then skips, so the limit
        // bounds the work and not just the result.
        if (++colors > kMaxColors) return std::unexpected(AseError{AseError::Kind::TooManyColors});
        auto entry = read_entry(data);
        if (!entry) return std::unexpected(entry.error());
        if (*entry) out.push_back(std::move(**entry));
    }
    return out;
}

std::vector<std::uint8_t> write(const std::vector<Swatch>& swatches) {
    std::vector<std::vector<std::uint8_t>> entries;
    for (const Swatch& s : swatches) {
        const auto* colour = std::get_if<SwatchValue::Color>(&s.value.value);
        if (colour == nullptr || s.locked || s.hidden) continue;

        std::vector<std::uint16_t> units = base::utf8::to_utf16(s.name);
        if (units.size() > kMaxNameUnits) {
            // Cut to what the length field holds, moving back off a split pair.
            units.resize(kMaxNameUnits);
            // A high surrogate in last place has lost its partner, so it goes too, leaving 65,533
            // units.
            if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
        }
        std::vector<std::uint8_t> data;
        // The length includes the terminating zero: "Red" is written as 4. After a cut it is at
        // most 65,535, the most the field holds.
        put_u16(data, static_cast<std::uint16_t>(units.size() + 1));
        for (auto u : units) put_u16(data, u);
        put_u16(data, 0);

        const Color& c = colour->color;
        if (const auto* v = c.if_rgb()) {
            data.insert(data.end(), {'R', 'G', 'B', ' '});
            for (float x : {v->r, v->g, v->b}) put_f32(data, x);
        } else if (const auto* v = c.if_cmyk()) {
            data.insert(data.end(), {'C', 'M', 'Y', 'K'});
            for (float x : {v->c, v->m, v->y, v->k}) put_f32(data, x);
        } else {
            data.insert(data.end(), {'G', 'r', 'a', 'y'});
            // Relies on a colour that is neither RGB nor CMYK being gray.
            put_f32(data, 1 - c.if_gray()->k);
        }
        put_u16(data, colour->color_type == ColorType::Spot ? 1 : 2);
        entries.push_back(std::move(data));
    }

    std::vector<std::uint8_t> out = {'A', 'S', 'E', 'F'};
    put_u16(out, 1);
    put_u16(out, 0);
    put_u32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& data : entries) {
        put_u16(out, 0x0001);
        // The length covers the data alone, not these six header bytes: an RGB swatch named "Red"
        // gives 2 + 8 + 4 + 12 + 2 = 28.
        put_u32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

}  // namespace velmora_color::ase
