// OpenType file structure: big-endian reads, the table directory of a font or
// of one face of a collection, and the font bytes that faces share.
//
// Everything here is bounds-checked: a read past the end of its span gives
// nothing, and a table whose record points outside the file is missing.
//
// Font files a user brings (a document's fonts folder, the system's fonts)
// are read in the program's own process: by this reader (fuzzed by
// fonts/fuzz/font_bytes_fuzz), by HarfBuzz, which checks every table it reads
// before use (its sanitizer) and is fuzzed continuously upstream, and, for
// colour bitmap glyphs only, by FreeType (color_bitmap.hpp), which checks
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct hb_face_t;

namespace velmora_fonts::sfnt {

using Bytes = std::span<const std::uint8_t>;

// A four-byte tag packed big-endian into 32 bits ('name' is 0x6E616D65).
using Tag = std::uint32_t;

[[nodiscard]] constexpr Tag tag(std::string_view four) {
    Tag t = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        t = (t << 8) | static_cast<std::uint8_t>(i < four.size() ? four[i] : ' ');
    }
    return t;
}

// The tag's four bytes as text (invalid UTF-8 replaced by U+FFFD).
[[nodiscard]] std::string tag_text(Tag t);

// Reads at `offset`; nothing when the value does not fit in `data`.
[[nodiscard]] std::optional<std::uint8_t> u8(Bytes data, std::size_t offset);
[[nodiscard]] std::optional<std::uint16_t> u16(Bytes data, std::size_t offset);
[[nodiscard]] std::optional<std::int16_t> i16(Bytes data, std::size_t offset);
[[nodiscard]] std::optional<std::uint32_t> u32(Bytes data, std::size_t offset);
[[nodiscard]] std::optional<std::int32_t> i32(Bytes data, std::size_t offset);

// `data` from `offset` for `length` bytes, or nothing when that runs past its end.
[[nodiscard]] std::optional<Bytes> slice(Bytes data, std::size_t offset, std::size_t length);

// Unchecked big-endian reads, for loops that checked their bounds once.
[[nodiscard]] inline std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
[[nodiscard]] inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The bytes of a font file. Compiled-in fonts are referenced in place; file
// contents live in one buffer that every face of the file shares. Copying
// shares the bytes.
class FontData {
public:
    FontData() = default;
    // Bytes that outlive every user (compiled into the program).
    static FontData borrowed(Bytes bytes);
    // Takes over a buffer.
    static FontData owned(std::vector<std::uint8_t> bytes);
    // Bytes that live as long as `owner` (a file's mapping).
    static FontData shared(std::shared_ptr<const void> owner, Bytes bytes);

    [[nodiscard]] Bytes bytes() const { return bytes_; }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    // Whether both refer to the very same bytes.
    [[nodiscard]] bool same_bytes(const FontData& other) const {
        return bytes_.data() == other.bytes_.data() && bytes_.size() == other.bytes_.size();
    }

private:
    std::shared_ptr<const void> owner_;
    Bytes bytes_;
};

// One font opened at a collection index: its table directory. The font's
// bytes must outlive it.
class Font {
public:
    // Nothing unless `data` holds a readable table directory at `index` (a
    // single font accepts only index 0; a collection any index below its count).
    [[nodiscard]] static std::optional<Font> open(Bytes data, std::uint32_t index);

    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // The first record with the tag, when it lies inside the file.
    [[nodiscard]] std::optional<Bytes> table(Tag t) const;
    [[nodiscard]] bool has_table(Tag t) const { return table(t).has_value(); }

    [[nodiscard]] Bytes data() const { return data_; }
    [[nodiscard]] std::uint32_t index() const { return index_; }

    // The font reader's view of the same face, made on first use and owned by
    // this font. The reader never copies the bytes.
    [[nodiscard]] hb_face_t* reader() const;

private:
    struct Record {
        Tag tag;
        std::uint32_t offset;
        std::uint32_t length;
    };
    Font() = default;

    Bytes data_;
    std::uint32_t index_ = 0;
    std::vector<Record> records_;
    mutable hb_face_t* reader_ = nullptr;
};

// Whether the bytes begin with the collection tag "ttcf".
[[nodiscard]] bool is_collection(Bytes data);

// The name table's records indexed by name ID: for each ID the record a lookup chooses
// (English, else the first), found in one pass over the records.
class NameIndex {
public:
    explicit NameIndex(const Font& font);
    // The chosen record's text for the first ID that gives non-empty text.
    [[nodiscard]] std::optional<std::string> text(std::span<const std::uint16_t> ids) const;

private:
    struct Chosen {
        std::uint32_t first = 0xFFFFFFFF;    // record index
        std::uint32_t english = 0xFFFFFFFF;  // record index
    };
    Bytes table_;
    std::size_t storage_ = 0;
    std::vector<std::pair<std::uint16_t, Chosen>> ids_;  // sorted by ID
};

// Name-table text: for each ID in order, the records with that ID, the
// English one (Windows US English or Macintosh English) when there is one,
// else the first; decoded from UTF-16 (Unicode and Windows platforms) or Mac
// Roman; the first non-empty text wins. A name table that is missing, shorter
// than 6 bytes or whose records run past its end has no records.
[[nodiscard]] std::optional<std::string> name_text(const Font& font, std::span<const std::uint16_t> ids);

// The "cmap" table is present, at least 4 bytes long and has a subtable the
// reader can use for Unicode characters.
[[nodiscard]] bool has_usable_cmap(const Font& font);

// The character map's glyph for a character; 0 when unmapped or the map is unusable.
[[nodiscard]] std::uint32_t map_char(const Font& font, char32_t c);

// One axis record of an "fvar" table.
struct FvarAxis {
    Tag tag = 0;
    float minimum = 0;
    float default_value = 0;
    float maximum = 0;
    std::uint16_t name_id = 0;
};

// One named instance of an "fvar" table.
struct FvarInstance {
    std::uint16_t subfamily_name_id = 0;
    std::vector<float> coordinates;  // as many as both the record and the axes give
};

// The axes and named instances of an "fvar" table (at least 16 bytes long);
// records that run past the table are left out.
struct Fvar {
    std::vector<FvarAxis> axes;
    std::vector<FvarInstance> instances;
};
[[nodiscard]] std::optional<Fvar> read_fvar(const Font& font);

// Every record of one name ID in table order whose encoding is read, with its
// text and whether its language is English or unset (Unicode-platform records
// carry no language).
struct NameEntry {
    std::string text;
    bool english_or_unset = false;
};
[[nodiscard]] std::vector<NameEntry> name_entries(const Font& font, std::uint16_t id);

}  // namespace velmora_fonts::sfnt
