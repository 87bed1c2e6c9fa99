/*
 * Parses big-endian font data in place: the table directory, then the name, cmap and fvar tables.
 * Font::open locates the face and keeps its table records, and Font::table turns a tag into a
 * bounds-checked span that the other readers start from. They check a header or record array once,
 * read inside it with be16 and be32, and go back to slice or u16 for ranges not yet checked.
 * Character lookup goes through a HarfBuzz face that Font creates on demand and destroys with
 * itself. Spans point into the caller's bytes, so those must outlive the Font and also a NameIndex
 * built from it.
 */
#include "fonts/sfnt.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <hb.h>

#include "base/utf8.hpp"

namespace velmora_fonts::sfnt {

namespace {

// Indexed by the Mac Roman byte minus 0x80, so byte 0x8A reads entry 10, which is 0x00E4. Bytes
// below 0x80 are ASCII and never reach the table.
constexpr std::array<char16_t, 128> kMacRomanHigh{
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,};

constexpr Tag kCollectionTag = tag("ttcf");

// The collection tag is not accepted here, so a collection entry that leads to another collection
// header fails to open.
bool sfnt_version_ok(std::uint32_t version) {
    return version == 0x00010000 || version == tag("OTTO") || version == tag("true");
}

// A decoded copy of one record's fields; text is a view into the table's string storage, left
// empty when the string runs past the table or when only the language matters.
struct NameRecord {
    std::uint16_t platform;
    std::uint16_t encoding;
    std::uint16_t language;
    std::uint16_t name_id;
    Bytes text;
};

std::optional<std::string> decode_name(const NameRecord& r) {
    // Platform 0 is UTF-16 whatever its encoding. On platform 3 only these three encodings are, so
    // a record in a legacy code page such as encoding 2 yields nothing rather than garbled text.
    const bool utf16 = r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1 || r.encoding == 10));
    if (utf16) {
        // Halving rounds down, so 5 bytes give 2 units and the odd last byte is never read as half
        // of a pair.
        const std::size_t units = r.text.size() / 2;
        return base::utf8::from_utf16(units, [&](std::size_t i) { return be16(r.text.data() + 2 * i); });
    }
    if (r.platform == 1 && r.encoding == 0) {
        std::string out;
        for (const std::uint8_t b : r.text) {
            base::utf8::append(out, b < 0x80 ? char32_t{b} : char32_t{kMacRomanHigh[b - 0x80]});
        }
        return out;
    }
    // Nothing means an encoding that is not read, as distinct from an empty string; name_entries
    // drops the first and keeps the second.
    return std::nullopt;
}

// Matches US English exactly on platform 3, so 0x0809 (British) fails here although name_entries
// counts it as English. Platform 0 records never match.
bool is_english(const NameRecord& r) {
    return (r.platform == 3 && r.language == 0x0409) || (r.platform == 1 && r.language == 0);
}

}  // namespace

std::string tag_text(Tag t) {
    std::string raw;
    // Takes the highest byte first, so 0x6E616D65 becomes "name" in file order.
    for (int shift = 24; shift >= 0; shift -= 8) raw.push_back(static_cast<char>((t >> shift) & 0xFF));
    if (base::utf8::is_valid(raw)) return raw;
    std::string out;
    // The loop ends only because decode moves offset forward past each sequence it consumes.
    std::size_t offset = 0;
    while (offset < raw.size()) base::utf8::append(out, base::utf8::decode(raw, offset));
    return out;
}

std::optional<std::uint8_t> u8(Bytes data, std::size_t offset) {
    if (offset >= data.size()) return std::nullopt;
    return data[offset];
}

std::optional<std::uint16_t> u16(Bytes data, std::size_t offset) {
    // Testing offset first keeps the subtraction from wrapping; writing offset + 2 > size instead
    // could overflow for a huge offset.
    if (offset > data.size() || data.size() - offset < 2) return std::nullopt;
    return be16(data.data() + offset);
}

std::optional<std::int16_t> i16(Bytes data, std::size_t offset) {
    const auto v = u16(data, offset);
    if (!v) return std::nullopt;
    // Reinterprets the bits as two's complement: 0xFFFE becomes -2.
    return static_cast<std::int16_t>(*v);
}

std::optional<std::uint32_t> u32(Bytes data, std::size_t offset) {
    if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
    return be32(data.data() + offset);
}

std::optional<std::int32_t> i32(Bytes data, std::size_t offset) {
    const auto v = u32(data, offset);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<Bytes> slice(Bytes data, std::size_t offset, std::size_t length) {
    // An offset equal to the size with length 0 passes and gives an empty span, not a missing one.
    if (offset > data.size() || data.size() - offset < length) return std::nullopt;
    return data.subspan(offset, length);
}

FontData FontData::borrowed(Bytes bytes) {
    FontData d;
    d.bytes_ = bytes;
    return d;
}

FontData FontData::owned(std::vector<std::uint8_t> bytes) {
    FontData d;
    // The vector moves into its shared home before the span is taken, so the span points at the
    // buffer that owner_ keeps alive.
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    d.bytes_ = Bytes(owner->data(), owner->size());
    d.owner_ = std::move(owner);
    return d;
}

FontData FontData::shared(std::shared_ptr<const void> owner, Bytes bytes) {
    FontData d;
    d.bytes_ = bytes;
    d.owner_ = std::move(owner);
    return d;
}

// Data shorter than 4 bytes gives an empty optional, which never equals the tag, so the answer is
// false.
bool is_collection(Bytes data) { return u32(data, 0) == kCollectionTag; }

std::optional<Font> Font::open(Bytes data, std::uint32_t index) {
    std::size_t start = 0;
    if (is_collection(data)) {
        const auto count = u32(data, 8);
        if (!count || index >= *count) return std::nullopt;
        // Face offsets are 4 bytes each from byte 12, after the count at byte 8: index 2 is read
        // at byte 20.
        const auto offset = u32(data, 12 + std::size_t{index} * 4);
        if (!offset) return std::nullopt;
        start = *offset;
    } else if (index != 0) {
        return std::nullopt;
    }
    const auto version = u32(data, start);
    const auto count = u16(data, start + 4);
    if (!version || !count || !sfnt_version_ok(*version)) return std::nullopt;
    // Records of 16 bytes follow a 12-byte header, so 10 tables need 160 bytes from start + 12. A
    // directory cut short rejects the whole font.
    const auto records = slice(data, start + 12, std::size_t{*count} * 16);
    if (!records) return std::nullopt;
    Font font;
    // Keeps the whole file, not the part from start, because table offsets count from the
    // beginning of the file even inside a collection.
    font.data_ = data;
    font.index_ = index;
    font.records_.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::uint8_t* r = records->data() + i * 16;
        // Skips the checksum at byte 4. Offsets and lengths are stored unchecked; table() tests
        // them on each request, so one bad record does not stop the font from opening.
        font.records_.push_back({be32(r), be32(r + 8), be32(r + 12)});
    }
    return font;
}

// The source's reader_ becomes null, so exactly one of the two objects destroys the face.
Font::Font(Font&& other) noexcept
    : data_(other.data_),
      index_(other.index_),
      records_(std::move(other.records_)),
      reader_(std::exchange(other.reader_, nullptr)) {}

Font& Font::operator=(Font&& other) noexcept {
    // Without this test a self-move would destroy the face and then keep the dangling pointer.
    if (this != &other) {
        if (reader_) hb_face_destroy(reader_);
        data_ = other.data_;
        index_ = other.index_;
        records_ = std::move(other.records_);
        reader_ = std::exchange(other.reader_, nullptr);
    }
    return *this;
}

Font::~Font() {
    if (reader_) hb_face_destroy(reader_);
}

std::optional<Bytes> Font::table(Tag t) const {
    for (const Record& r : records_) {
        if (r.tag != t) continue;
        // The first match decides: if its range is bad the table counts as missing, even if a
        // later record has the same tag. A zero-length table inside the file gives an empty span,
        // so callers check sizes themselves.
        return slice(data_, r.offset, r.length);
    }
    return std::nullopt;
}

hb_face_t* Font::reader() const {
    if (!reader_) {
        // Read-only mode with no destroy callback makes HarfBuzz refer to the bytes without owning
        // them.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data_.data()),
                                         static_cast<unsigned>(data_.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                         nullptr);
        reader_ = hb_face_create(blob, index_);
        // Drops only this function's reference; the face holds its own, so the blob lives as long
        // as the face.
        hb_blob_destroy(blob);
    }
    return reader_;
}

NameIndex::NameIndex(const Font& font) {
    const auto table = font.table(tag("name"));
    if (!table || table->size() < 6) return;
    const std::uint16_t count = be16(table->data() + 2);
    // A 6-byte header plus 12 bytes per record: 20 records need 246 bytes. Returning early leaves
    // ids_ empty, so text() finds nothing.
    if (table->size() < 6 + std::size_t{count} * 12) return;
    table_ = *table;
    storage_ = be16(table->data() + 4);
    std::vector<std::pair<std::uint16_t, std::uint32_t>> by_id;
    by_id.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) by_id.emplace_back(be16(table->data() + 6 + i * 12 + 6), i);
    // Stability keeps records with equal IDs in table order, which makes the first one met below
    // the first in the table.
    std::stable_sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, record] : by_id) {
        // Sorting puts equal IDs side by side, so comparing with the last entry is enough to group
        // them.
        if (ids_.empty() || ids_.back().first != id) ids_.emplace_back(id, Chosen{});
        Chosen& chosen = ids_.back().second;
        // 0xFFFFFFFF means not set yet; it cannot clash with a record index, since the count is 16
        // bits.
        if (chosen.first == 0xFFFFFFFF) chosen.first = record;
        const std::uint8_t* r = table_.data() + 6 + std::size_t{record} * 12;
        const NameRecord rec{be16(r), be16(r + 2), be16(r + 4), id, {}};
        if (chosen.english == 0xFFFFFFFF && is_english(rec)) chosen.english = record;
    }
}

std::optional<std::string> NameIndex::text(std::span<const std::uint16_t> ids) const {
    for (const std::uint16_t id : ids) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id,
                                         [](const auto& entry, std::uint16_t v) { return entry.first < v; });
        if (it == ids_.end() || it->first != id) continue;
        // The index was below the checked count when stored, so the unchecked reads of this record
        // stay inside the table.
        const std::uint32_t record = it->second.english != 0xFFFFFFFF ? it->second.english : it->second.first;
        const std::uint8_t* r = table_.data() + 6 + std::size_t{record} * 12;
        // A string outside the table becomes empty text, which sends the loop on to the next ID.
        const auto text = slice(table_, storage_ + be16(r + 10), be16(r + 8));
        const NameRecord rec{be16(r), be16(r + 2), be16(r + 4), id, text.value_or(Bytes{})};
        if (auto decoded = decode_name(rec); decoded && !decoded->empty()) return decoded;
    }
    return std::nullopt;
}

// Makes the same choice as NameIndex but scans the records anew for each ID, which avoids building
// an index when only a few lookups are needed.
std::optional<std::string> name_text(const Font& font, std::span<const std::uint16_t> ids) {
    const auto table = font.table(tag("name"));
    if (!table || table->size() < 6) return std::nullopt;
    const std::uint16_t count = be16(table->data() + 2);
    const std::uint16_t storage = be16(table->data() + 4);
    if (table->size() < 6 + std::size_t{count} * 12) return std::nullopt;
    for (const std::uint16_t id : ids) {
        std::optional<NameRecord> first;
        std::optional<NameRecord> english;
        // Stops at the first English record; otherwise it runs to the end, with first holding the
        // earliest match.
        for (std::size_t i = 0; i < count && !english; ++i) {
            const std::uint8_t* r = table->data() + 6 + i * 12;
            if (be16(r + 6) != id) continue;
            const auto text = slice(*table, std::size_t{storage} + be16(r + 10), be16(r + 8));
            NameRecord rec{be16(r), be16(r + 2), be16(r + 4), id, text.value_or(Bytes{})};
            if (!first) first = rec;
            if (is_english(rec)) english = rec;
        }
        const auto& chosen = english ? english : first;
        if (!chosen) continue;
        if (auto text = decode_name(*chosen); text && !text->empty()) return text;
    }
    return std::nullopt;
}

// Unlike name_text this keeps all readable records, including those with empty text, and its
// language test accepts any English variant: 0x0809 & 0x3FF is 0x09.
std::vector<NameEntry> name_entries(const Font& font, std::uint16_t id) {
    std::vector<NameEntry> out;
    const auto table = font.table(tag("name"));
    if (!table || table->size() < 6) return out;
    const std::uint16_t count = be16(table->data() + 2);
    const std::uint16_t storage = be16(table->data() + 4);
    if (table->size() < 6 + std::size_t{count} * 12) return out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = table->data() + 6 + i * 12;
        if (be16(r + 6) != id) continue;
        const auto text = slice(*table, std::size_t{storage} + be16(r + 10), be16(r + 8));
        const NameRecord rec{be16(r), be16(r + 2), be16(r + 4), id, text.value_or(Bytes{})};
        auto decoded = decode_name(rec);
        if (!decoded) continue;
        // Windows language ids keep the primary language in their low ten bits.
        const bool english = rec.platform == 0 || (rec.platform == 3 && (rec.language & 0x3FF) == 0x09) ||
                             (rec.platform == 1 && rec.language == 0);
        out.push_back({std::move(*decoded), english});
    }
    return out;
}

bool has_usable_cmap(const Font& font) {
    const auto table = font.table(tag("cmap"));
    if (!table || table->size() < 4) return false;
    const std::uint16_t count = be16(table->data() + 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto platform = u16(*table, 4 + i * 8);
        const auto encoding = u16(*table, 6 + i * 8);
        // The count may promise more records than the table holds; once one does not fit, no later
        // one can.
        if (!platform || !encoding) break;
        // Judges by platform and encoding alone; the subtable's own contents are left to HarfBuzz.
        if (*platform == 0 || (*platform == 3 && (*encoding <= 1 || *encoding == 10)) ||
            (*platform == 1 && *encoding == 0)) {
            return true;
        }
    }
    return false;
}

std::uint32_t map_char(const Font& font, char32_t c) {
    // Returns before reader() is called, so a font with no usable map does not create a face here.
    if (!has_usable_cmap(font)) return 0;
    hb_font_t* reader = hb_font_create(font.reader());
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(reader, c, &glyph)) glyph = 0;
    // Only the temporary font object goes; the face stays cached in the Font for the next call.
    hb_font_destroy(reader);
    return glyph;
}

std::optional<Fvar> read_fvar(const Font& font) {
    const auto table = font.table(tag("fvar"));
    if (!table || table->size() < 16) return std::nullopt;
    const Bytes t = *table;
    const std::size_t axes_offset = be16(t.data() + 4);
    const std::size_t axis_count = be16(t.data() + 8);
    const std::size_t axis_size = be16(t.data() + 10);
    const std::size_t instance_count = be16(t.data() + 12);
    const std::size_t instance_size = be16(t.data() + 14);
    // Signed 16.16 fixed point: 0x00018000 gives 1.5 and 0xFFFF0000 gives -1. The signed cast must
    // precede the division, or negative values would come out large and positive.
    const auto fixed = [](const std::uint8_t* p) { return static_cast<float>(static_cast<std::int32_t>(be32(p)) / 65536.0); };
    Fvar out;
    // 20 bytes are read per axis, while the step is the declared size, so longer records work and
    // their extra bytes are skipped.
    if (axis_size >= 20) {
        for (std::size_t i = 0; i < axis_count; ++i) {
            const auto r = slice(t, axes_offset + i * axis_size, 20);
            if (!r) break;
            out.axes.push_back({be32(r->data()), fixed(r->data() + 4), fixed(r->data() + 8), fixed(r->data() + 12),
                                be16(r->data() + 18)});
        }
    }
    // Uses the declared axis count, not out.axes.size(), so the instances' position does not shift
    // when axes were left out.
    const std::size_t instances_offset = axes_offset + axis_count * axis_size;
    if (instance_size >= 4) {
        for (std::size_t i = 0; i < instance_count; ++i) {
            const auto r = slice(t, instances_offset + i * instance_size, instance_size);
            if (!r) continue;
            FvarInstance inst;
            inst.subfamily_name_id = be16(r->data());
            // The check for at least 4 keeps this subtraction from wrapping. With 2 axes and a
            // 14-byte record, (14 - 4) / 4 is 2, and the last 2 bytes are ignored.
            const std::size_t coords = std::min(out.axes.size(), (instance_size - 4) / 4);
            for (std::size_t k = 0; k < coords; ++k) inst.coordinates.push_back(fixed(r->data() + 4 + 4 * k));
            out.instances.push_back(std::move(inst));
        }
    }
    return out;
}

}  // namespace velmora_fonts::sfnt
