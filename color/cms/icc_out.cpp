/*
 * Samples a CMYK press model into lookup tables and serialises them as an ICC profile in memory.
 * generic_cmyk_icc builds a record with generic_cmyk_record, hands it to write and keeps the
 * resulting bytes for the life of the process. write turns each tag's variant into bytes through
 * the encode overloads, places the blobs behind a zero-filled header and tag table, and patches
 * those two in afterwards, because offsets and sizes are known only once the layout is done. An
 * encode overload that finds its input inconsistent returns nothing, and write then returns
 * nothing as well.
 */
#include "color/cms/icc_out.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "color/cms/cms.hpp"
#include "color/cms/generic.hpp"

namespace velmora_color::cms::icc_out {

namespace {

constexpr std::string_view kCopyright = "No copyright, use freely";

// Builds big-endian output by splitting each value into halves, high half first, so
// u32(0x04400000) appends 04 40 00 00. Everything appends except put_u32_at, which overwrites.
class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    // Fixed point with 16 fractional bits: 1.0 becomes 0x00010000 and 0.9642 becomes 63190
    // (0xF6D6). Rounding goes through a signed integer first, so a negative value keeps its two's
    // complement bits in the unsigned cast.
    void s15f16(double v) {
        u32(static_cast<std::uint32_t>(base::saturating_round<std::int32_t>(v * 65536.0)));
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    // The outer modulo makes an aligned size add nothing: size 6 gains 2 bytes, size 8 gains 0.
    void pad4() { zeros((4 - bytes.size() % 4) % 4); }
    // The four bytes at this position must already exist, since the buffer is not grown here;
    // write reserves them with zeros beforehand.
    void put_u32_at(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }

    std::vector<std::uint8_t> bytes;
};

std::optional<std::vector<std::uint8_t>> encode(const XyzNumber& xyz) {
    ByteWriter w;
    w.u32(sig("XYZ "));
    w.u32(0);
    w.s15f16(xyz.x);
    w.s15f16(xyz.y);
    w.s15f16(xyz.z);
    return w.bytes;
}

std::optional<std::vector<std::uint8_t>> encode(const LocalizedText& t) {
    // Both codes go out as bare bytes into two-byte fields, so another length would shift the
    // fields after them and make the fixed string offset wrong.
    if (t.language.size() != 2 || t.country.size() != 2) return std::nullopt;
    // UTF-16 big-endian; malformed UTF-8 becomes U+FFFD.
    const std::vector<std::uint16_t> units = base::utf8::to_utf16(t.text);
    // A unit takes two bytes, so this bound keeps the byte length below in 32 bits with ample room
    // for the 28 bytes in front of the string.
    if (units.size() > std::numeric_limits<std::uint32_t>::max() / 4) return std::nullopt;
    ByteWriter w;
    w.u32(sig("mluc"));
    w.u32(0);
    w.u32(1);   // records
    w.u32(12);  // record size
    for (char c : t.language) w.u8(static_cast<std::uint8_t>(c));
    for (char c : t.country) w.u8(static_cast<std::uint8_t>(c));
    // The length counts bytes, not UTF-16 units: "Ab" gives 4.
    w.u32(static_cast<std::uint32_t>(2 * units.size()));
    // 28 is the sum of the fields before the string: four 4-byte words, two 2-byte codes, then
    // this length and offset of 4 bytes each.
    w.u32(28);  // offset of the string from the start of the tag
    for (auto u : units) w.u16(u);
    return w.bytes;
}

std::optional<std::vector<std::uint8_t>> encode(const Lut16& l) {
    if (l.inputs < 1 || l.inputs > 15 || l.outputs < 1 || l.outputs > 15 || l.grid < 2) return std::nullopt;
    if (l.input_entries < 2 || l.input_entries > 4096 || l.output_entries < 2 || l.output_entries > 4096) {
        return std::nullopt;
    }
    std::uint64_t points = 1;
    for (int i = 0; i < l.inputs; ++i) {
        points *= l.grid;
        // Testing after each factor keeps the product from wrapping: it is at most 2^31 before a
        // multiplication by at most 255, which fits easily in 64 bits.
        if (points > (std::uint64_t{1} << 31)) return std::nullopt;
    }
    // The stored counts must agree with the data, because the output carries no separate table
    // lengths. A 4-input, 3-output table with grid 9 needs 6561 * 3 = 19683 entries.
    if (l.clut.size() != points * l.outputs) return std::nullopt;
    if (l.input_curves.size() != std::size_t{l.inputs} * l.input_entries) return std::nullopt;
    if (l.output_curves.size() != std::size_t{l.outputs} * l.output_entries) return std::nullopt;

    ByteWriter w;
    w.u32(sig("mft2"));
    w.u32(0);
    w.u8(l.inputs);
    w.u8(l.outputs);
    w.u8(l.grid);
    w.u8(0);
    for (double m : l.matrix) w.s15f16(m);
    w.u16(l.input_entries);
    w.u16(l.output_entries);
    for (auto v : l.input_curves) w.u16(v);
    for (auto v : l.clut) w.u16(v);
    for (auto v : l.output_curves) w.u16(v);
    return w.bytes;
}

// The 16-bit PCS Lab encoding of lut16Type.
std::uint16_t encode_code(float v) { return base::saturating_round<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f)); }

}  // namespace

DateTime DateTime::now_utc() {
    const auto now = std::chrono::system_clock::now();
    // Flooring to whole days gives the calendar date and leaves a non-negative remainder below 24
    // hours, which is then split into the time of day.
    const auto days = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day ymd{days};
    const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(now - days)};
    return DateTime{static_cast<std::uint16_t>(static_cast<int>(ymd.year())),
                    static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month())),
                    static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day())),
                    static_cast<std::uint16_t>(time.hours().count()),
                    static_cast<std::uint16_t>(time.minutes().count()),
                    static_cast<std::uint16_t>(time.seconds().count())};
}

LocalizedText text(std::string value) { return LocalizedText{"en", "US", std::move(value)}; }

Lut16 lut(std::vector<std::uint16_t> clut, std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid) {
    Lut16 l;
    l.inputs = inputs;
    l.outputs = outputs;
    l.grid = grid;
    l.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    l.input_entries = 2;
    l.output_entries = 2;
    // Each channel gets its own pair from 0 to 65535, a straight line that leaves values
    // unchanged. That makes two entries per channel, the count encode checks for. The size of clut
    // is not checked until then.
    for (int i = 0; i < inputs; ++i) l.input_curves.insert(l.input_curves.end(), {0, 65535});
    for (int i = 0; i < outputs; ++i) l.output_curves.insert(l.output_curves.end(), {0, 65535});
    l.clut = std::move(clut);
    return l;
}

std::optional<std::vector<std::uint8_t>> write(const ProfileRecord& record) {
    // Encode every tag's data first; identical data is stored once.
    std::vector<std::vector<std::uint8_t>> blobs;
    std::vector<std::size_t> blob_of_tag;
    for (const auto& tag : record.tags) {
        auto blob = std::visit([](const auto& d) { return encode(d); }, tag.data);
        if (!blob) return std::nullopt;
        // When no equal blob exists, the search yields blobs.size(), which is the very index the
        // push_back below fills. The index is therefore taken before the vector changes.
        const auto same = std::find(blobs.begin(), blobs.end(), *blob);
        blob_of_tag.push_back(static_cast<std::size_t>(same - blobs.begin()));
        if (same == blobs.end()) blobs.push_back(std::move(*blob));
    }

    ByteWriter w;
    // Room for the header, filled at the end because its first field is the total size.
    w.zeros(128);
    w.u32(static_cast<std::uint32_t>(record.tags.size()));
    const std::size_t table_at = w.bytes.size();
    w.zeros(12 * record.tags.size());

    std::vector<std::size_t> blob_offsets;
    for (const auto& blob : blobs) {
        // Padding comes before the offset is recorded, so the offset points at aligned data. The
        // size put in the tag table later is that of the blob without its padding.
        w.pad4();
        blob_offsets.push_back(w.bytes.size());
        w.bytes.insert(w.bytes.end(), blob.begin(), blob.end());
        // The margin of 4 leaves room for the closing pad4, so the final size still fits the
        // 32-bit size field.
        if (w.bytes.size() > std::numeric_limits<std::uint32_t>::max() - 4) return std::nullopt;
    }
    w.pad4();

    for (std::size_t i = 0; i < record.tags.size(); ++i) {
        const std::size_t at = table_at + 12 * i;
        // Tags whose data matched share a blob index, so their entries repeat the same offset and
        // size under different signatures.
        const std::size_t blob = blob_of_tag[i];
        w.put_u32_at(at, record.tags[i].signature);
        w.put_u32_at(at + 4, static_cast<std::uint32_t>(blob_offsets[blob]));
        w.put_u32_at(at + 8, static_cast<std::uint32_t>(blobs[blob].size()));
    }

    // The header.
    ByteWriter h;
    // Taken after the last pad4, so the total includes the trailing padding.
    h.u32(static_cast<std::uint32_t>(w.bytes.size()));
    h.u32(0);  // preferred CMM
    h.u32(record.version);
    h.u32(record.device_class);
    h.u32(record.color_space);
    h.u32(record.pcs);
    for (auto v : {record.created.year, record.created.month, record.created.day, record.created.hour,
                   record.created.minute, record.created.second}) {
        h.u16(v);
    }
    h.u32(sig("acsp"));
    h.zeros(4 + 4 + 4 + 4 + 8);  // platform, flags, manufacturer, model, attributes
    h.u32(record.intent);
    h.s15f16(record.illuminant.x);
    h.s15f16(record.illuminant.y);
    h.s15f16(record.illuminant.z);
    // These zeros bring the header to exactly 128 bytes: 80 written so far plus 48. The copy below
    // relies on that sum, as a longer header would run over the tag count.
    h.zeros(4 + 16 + 28);  // creator, profile ID (not computed), reserved
    std::copy(h.bytes.begin(), h.bytes.end(), w.bytes.begin());
    // The move is needed because a member of a local is not moved implicitly on return; without it
    // the whole profile would be copied.
    return std::move(w.bytes);
}

ProfileRecord generic_cmyk_record(const generic::GenericCmyk& model, const DateTime& created) {
    // CMYK to Lab: 9 points per ink, c slowest, k fastest.
    std::vector<std::uint16_t> a2b;
    a2b.reserve(9 * 9 * 9 * 9 * 3);
    for (int c = 0; c <= 8; ++c) {
        for (int m = 0; m <= 8; ++m) {
            for (int y = 0; y <= 8; ++y) {
                for (int k = 0; k <= 8; ++k) {
                    const auto lab = model.to_lab_rel(c / 8.0f, m / 8.0f, y / 8.0f, k / 8.0f);
                    // L of 100 maps to 65280, so codes above that stand for L slightly over 100.
                    // For a and b, the offset of 128 puts neutral 0 at 32768.
                    a2b.push_back(encode_code(lab[0] * 652.8f));
                    a2b.push_back(encode_code((lab[1] + 128.0f) * 256.0f));
                    a2b.push_back(encode_code((lab[2] + 128.0f) * 256.0f));
                }
            }
        }
    }
    // Lab to CMYK: 17 points per axis, L slowest, b fastest.
    auto grid_code = [](int i) { return static_cast<float>(encode_code(static_cast<float>(i) * 65535.0f / 16.0f)); };
    std::vector<std::uint16_t> b2a;
    b2a.reserve(17 * 17 * 17 * 4);
    for (int li = 0; li <= 16; ++li) {
        for (int ai = 0; ai <= 16; ++ai) {
            for (int bi = 0; bi <= 16; ++bi) {
                // This inverts the scaling used for the other table. Rounding the node to its
                // 16-bit code first makes the sampled Lab value the one that code stands for:
                // index 0 gives L 0 and a, b of -128, index 16 gives L of about 100.4.
                const lab::Lab lab = {grid_code(li) / 652.8f, grid_code(ai) / 256.0f - 128.0f,
                                      grid_code(bi) / 256.0f - 128.0f};
                // The grid spans the full code range of L, a and b, so each node is passed through
                // gamut_map before it is separated into inks.
                const auto mapped = model.gamut_map(lab, Intent::RelativeColorimetric, true);
                for (float v : model.separate(mapped)) {
                    b2a.push_back(encode_code(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
                }
            }
        }
    }

    // The dimensions must match the loops above (4 inks at 9 points, 3 axes at 17), or encode
    // rejects the table. Each table serves three tags, which write stores once.
    const Lut16 to_lab = lut(std::move(a2b), 4, 3, 9);
    const Lut16 to_cmyk = lut(std::move(b2a), 3, 4, 17);
    ProfileRecord record;
    record.created = created;
    record.tags = {
        {sig("wtpt"), XyzNumber{0.9642, 1.0, 0.8249}},
        {sig("A2B0"), to_lab},
        {sig("A2B1"), to_lab},
        {sig("A2B2"), to_lab},
        {sig("B2A0"), to_cmyk},
        {sig("B2A1"), to_cmyk},
        {sig("B2A2"), to_cmyk},
        {sig("desc"), text(model.params().name)},
        {sig("cprt"), text(std::string(kCopyright))},
    };
    return record;
}

// The local static is initialised once even with concurrent first calls, so the creation time is
// that of the first call. A failed encoding is kept too, as an empty span, and is not retried. The
// span views the static vector, so callers need not copy it.
std::span<const std::uint8_t> generic_cmyk_icc() {
    static const std::vector<std::uint8_t> bytes = [] {
        const auto record = generic_cmyk_record(*generic::G(), DateTime::now_utc());
        return write(record).value_or(std::vector<std::uint8_t>{});
    }();
    return bytes;
}

}  // namespace velmora_color::cms::icc_out
