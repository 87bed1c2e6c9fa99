// Helpers shared by the font tests: fixture folders, font bytes made from the
// compiled-in fonts with other names and table values, and the reference tools.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/testing/tools.hpp"
#include "base/utf8.hpp"
#include "fonts/embedded.hpp"
#include "fonts/group.hpp"
#include "fonts/sfnt.hpp"

namespace velmora_fonts::testing {

using ByteVec = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    // Two random numbers go into the name so that tests running at the same time get different
    // folders; `create_directories` itself would accept a folder that already exists.
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("velmora-fonts-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    // The destructor deletes the folder, so a copy going out of scope would remove it while the
    // other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor. Symbolic links inside the folder are removed as links, so the system fonts
        // they point to stay.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Only joins the names; nothing is created on disk for the result.
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Missing parent folders are made first, so a test can name a nested path directly. Binary mode
// keeps the font bytes from being altered as line ends, and an existing file is replaced entirely.
inline void write_file(const std::filesystem::path& path, const ByteVec& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline ByteVec read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream is opened at its end, so the position is the file's size. For a file that cannot
    // be opened `tellg` gives -1, which is raised to 0, and the caller gets an empty vector
    // instead of an error.
    ByteVec bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    // Back to the start, because opening at the end left nothing ahead of the read position.
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A compiled-in font file by its file-table position (0 Source Sans 3 Regular … 12 JetBrains Mono).
inline ByteVec compiled_font(std::size_t i) {
    // Copies the bytes into a vector of the caller's own, so tests can change tables without
    // touching the compiled-in data. The index is not checked against the list.
    const auto bytes = embedded::document_files()[i].bytes;
    return ByteVec(bytes.begin(), bytes.end());
}
// These positions depend on the order of `document_files()`; reordering that list means changing
// them here too.
inline constexpr std::size_t kSourceSansRegular = 0;
inline constexpr std::size_t kSourceSerifRegular = 4;
inline constexpr std::size_t kInterRegular = 9;
inline constexpr std::size_t kJetBrainsMono = 12;

// The tables of a single font, by tag.
inline std::map<sfnt::Tag, ByteVec> font_tables(const ByteVec& font, std::uint32_t index = 0) {
    std::map<sfnt::Tag, ByteVec> out;
    std::size_t start = 0;
    // A collection has a 12-byte header followed by one 32-bit offset per face, so face 2 is
    // looked up at byte 12 + 4 × 2 = 20. For a single font `start` stays 0 and `index` has no
    // effect.
    if (sfnt::is_collection(font)) start = sfnt::be32(font.data() + 12 + 4 * index);
    const std::uint16_t count = sfnt::be16(font.data() + start + 4);
    for (std::size_t i = 0; i < count; ++i) {
        // Records of 16 bytes follow the 12-byte table directory header: tag, checksum, offset,
        // length. The checksum at +4 is not carried over.
        const std::uint8_t* r = font.data() + start + 12 + 16 * i;
        const std::uint32_t offset = sfnt::be32(r + 8);
        const std::uint32_t length = sfnt::be32(r + 12);
        // Offsets count from the start of the file, also inside a collection, so `start` is not
        // added. Ranges are taken as they stand, which requires well-formed input; for a repeated
        // tag the first table is kept.
        out.emplace(sfnt::be32(r), ByteVec(font.begin() + offset, font.begin() + offset + length));
    }
    return out;
}

// The reverse of `font_tables`: the map is turned into the list that `group::sfnt` takes.
// `value()` throws when no file comes back, so a fixture that cannot be built stops the test at
// once.
inline ByteVec assemble(const std::map<sfnt::Tag, ByteVec>& tables) {
    std::vector<std::pair<sfnt::Tag, ByteVec>> list(tables.begin(), tables.end());
    return group::sfnt(std::move(list)).value();
}

// Writes big-endian, as font files need, and grows the buffer with zero bytes when the position
// lies past its end. Writing at 62 in a 60-byte table, for example, makes it 64 bytes long.
inline void put16(ByteVec& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
// The high half goes first, so 0x00010000 becomes the bytes 00 01 00 00.
inline void put32(ByteVec& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<std::uint16_t>(v));
}
// Writing at the current size makes `put16` extend the buffer by exactly the two bytes it fills.
inline void append16(ByteVec& b, std::uint16_t v) { put16(b, b.size(), v); }
inline void append32(ByteVec& b, std::uint32_t v) { put32(b, b.size(), v); }

// A name table of Windows Unicode records: (name ID, language, text).
struct NameRec {
    std::uint16_t id;
    std::string text;
    // The defaults are US English on the Windows platform, so a record given as just {id, text} is
    // an ordinary English name.
    std::uint16_t language = 0x0409;
    std::uint16_t platform = 3;
};
inline ByteVec name_table(std::vector<NameRec> records) {
    // Name records have to be in order of platform, encoding, language and ID. The encoding
    // follows from the platform below, so leaving it out of the comparison does not change the
    // order.
    std::sort(records.begin(), records.end(), [](const NameRec& a, const NameRec& b) {
        return std::tie(a.platform, a.language, a.id) < std::tie(b.platform, b.language, b.id);
    });
    // Records and text are collected separately, since the text can only be placed once the size
    // of all records is settled.
    ByteVec head;
    ByteVec strings;
    append16(head, 0);
    append16(head, static_cast<std::uint16_t>(records.size()));
    // Offset of the text area: a 6-byte header and 12 bytes per record, so three records put it at
    // 42.
    append16(head, static_cast<std::uint16_t>(6 + 12 * records.size()));
    for (const NameRec& r : records) {
        const auto units = base::utf8::to_utf16(r.text);
        append16(head, r.platform);
        // Encoding 1 on the Windows platform is Unicode BMP; other platforms get 0. The text is
        // written as UTF-16 in either case.
        append16(head, r.platform == 3 ? 1 : 0);
        append16(head, r.language);
        append16(head, r.id);
        // The length is in bytes, two per UTF-16 unit, so "Regular" is stored as 14.
        append16(head, static_cast<std::uint16_t>(units.size() * 2));
        // Has to be read before this record's text is appended: the current size is where the text
        // will begin, counted from the start of the text area.
        append16(head, static_cast<std::uint16_t>(strings.size()));
        for (const std::uint16_t u : units) append16(strings, u);
    }
    head.insert(head.end(), strings.begin(), strings.end());
    return head;
}

// A format 12 character map of the given (character, glyph) pairs.
inline ByteVec cmap_table(const std::vector<std::pair<char32_t, std::uint32_t>>& map) {
    // One subtable for platform 3, encoding 10, which covers all of Unicode. It starts at 12,
    // behind the 4-byte header and the 8-byte encoding record.
    ByteVec t;
    append16(t, 0);
    append16(t, 1);
    append16(t, 3);
    append16(t, 10);
    append32(t, 12);
    append16(t, 12);
    append16(t, 0);
    // The subtable's length counts its own 16-byte header and 12 bytes per group, so two pairs
    // give 40.
    append32(t, static_cast<std::uint32_t>(16 + 12 * map.size()));
    append32(t, 0);
    append32(t, static_cast<std::uint32_t>(map.size()));
    // Each pair becomes a group whose first and last character are the same. Groups must ascend by
    // character, and the pairs are written in the order given, so callers list them sorted.
    for (const auto& [c, g] : map) {
        append32(t, c);
        append32(t, c);
        append32(t, g);
    }
    return t;
}

// What to change in a font made from a compiled-in one.
struct FixtureFont {
    // Written as name ID 1, with `style` as ID 2.
    std::string family;
    std::string style = "Regular";
    std::optional<std::pair<std::string, std::string>> typographic;  // IDs 16 and 17
    std::optional<std::pair<std::string, std::string>> wws;          // IDs 21 and 22
    std::vector<NameRec> extra_names;
    // An unset value here or in the next three fields leaves the number of the base font in place,
    // so a fixture that sets just `fs_selection` keeps the weight of its base.
    std::optional<std::uint16_t> weight_class;
    std::optional<std::uint16_t> fs_selection;
    std::optional<std::uint16_t> fs_type;
    std::optional<std::uint16_t> units_per_em;
    std::size_t base = kJetBrainsMono;
};

inline ByteVec make_font(const FixtureFont& fixture) {
    auto tables = font_tables(compiled_font(fixture.base));
    // The base font's names are dropped entirely, not merged, so its real family cannot show
    // through. Fixtures share one PostScript name, which the tests of PostScript lookup count on.
    std::vector<NameRec> names{{1, fixture.family}, {2, fixture.style}, {6, "Fixture-PS"}};
    if (fixture.typographic) {
        names.push_back({16, fixture.typographic->first});
        names.push_back({17, fixture.typographic->second});
    }
    if (fixture.wws) {
        names.push_back({21, fixture.wws->first});
        names.push_back({22, fixture.wws->second});
    }
    names.insert(names.end(), fixture.extra_names.begin(), fixture.extra_names.end());
    tables[sfnt::tag("name")] = name_table(names);
    // A reference into the map, so the patches below land in the table that is assembled. It stays
    // valid when other tables are looked up, since a map does not move its elements.
    ByteVec& os2 = tables[sfnt::tag("OS/2")];
    // Byte 4 of "OS/2" is the weight class, 62 the selection flags (bit 0 is italic) and 8 the
    // embedding permissions; byte 18 of "head" is the number of units per em.
    if (fixture.weight_class) put16(os2, 4, *fixture.weight_class);
    if (fixture.fs_selection) put16(os2, 62, *fixture.fs_selection);
    if (fixture.fs_type) put16(os2, 8, *fixture.fs_type);
    if (fixture.units_per_em) put16(tables[sfnt::tag("head")], 18, *fixture.units_per_em);
    return assemble(tables);
}

// A collection of single fonts, with table offsets counted from the collection's start.
// `claimed` overrides the face count of the header; the extra offsets repeat the last face.
inline ByteVec make_collection(const std::vector<ByteVec>& fonts, std::optional<std::uint32_t> claimed = {}) {
    const std::uint32_t count = claimed.value_or(static_cast<std::uint32_t>(fonts.size()));
    ByteVec out;
    append32(out, sfnt::tag("ttcf"));
    append32(out, 0x00010000);
    append32(out, count);
    // Reserves the face offsets, zero for now, behind the 12-byte header; two faces end it at byte
    // 20. Each font writes its own slot, so `claimed` must not be smaller than the number of
    // fonts.
    out.resize(12 + 4 * std::size_t{count});
    std::uint32_t last = 0;
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        const auto tables = font_tables(fonts[f]);
        last = static_cast<std::uint32_t>(out.size());
        put32(out, 12 + 4 * f, last);
        const std::size_t dir = out.size();
        append32(out, 0x00010000);
        append16(out, static_cast<std::uint16_t>(tables.size()));
        append16(out, 0);
        append16(out, 0);
        append16(out, 0);
        // Room for all records is made before any table is added, so the first table lands behind
        // the directory. Fields that are not set later, such as the checksums, stay zero.
        out.resize(dir + 12 + 16 * tables.size());
        std::size_t k = 0;
        for (const auto& [t, bytes] : tables) {
            const std::size_t rec = dir + 12 + 16 * k++;
            put32(out, rec, t);
            // The table's offset is the size of the output so far, so this must come before the
            // bytes are inserted. It is an absolute position, which is what `font_tables` reads
            // back.
            put32(out, rec + 8, static_cast<std::uint32_t>(out.size()));
            put32(out, rec + 12, static_cast<std::uint32_t>(bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
            // Pads to the next multiple of four, 5 bytes to 8 for example; the length recorded
            // above leaves the padding out.
            out.resize((out.size() + 3) / 4 * 4);
        }
    }
    // Runs only when more faces are claimed than given. Without any font `last` is still 0, so the
    // offsets are then zero.
    for (std::size_t f = fonts.size(); f < count; ++f) put32(out, 12 + 4 * f, last);
    return out;
}

using base::testing::run_tool;
inline bool has_tool(const std::string& name) { return base::testing::have_tool(name); }

// A system font file the tests compare against; the test skips when it is missing.
// (The skip macros are GoogleTest's: the test includes it; benchmarks that share
// these helpers do without them.)
#define VELMORA_REQUIRE_FILE(path)                                               \
    do {                                                                         \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << path;  \
    } while (false)
// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body itself;
// in a helper it would leave only the helper.
#define VELMORA_REQUIRE_TOOL(name)                                          \
    do {                                                                    \
        if (!::velmora_fonts::testing::has_tool(name)) GTEST_SKIP() << "no " << name; \
    } while (false)

// Fixed locations on a Linux system. A file may be missing, so tests check for it or use
// VELMORA_REQUIRE_FILE before reading.
inline constexpr const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kInterVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline constexpr const char* kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

}  // namespace velmora_fonts::testing

namespace velmora_fonts::testing {

// The folder of the compiled-in font files.
inline const std::filesystem::path kFontDataDir =
    (std::filesystem::path(VELMORA_TEST_DATA) / ".." / ".." / "data").lexically_normal();

// Runs a Python script with fontTools (the library behind ttx); nothing when either is missing.
inline std::optional<std::string> run_fonttools(const std::string& script) {
    // Looked up once per process, so the many calls that follow do not start Python again just to
    // test for the module.
    static const bool available = run_tool("/usr/bin/python3 -c 'import fontTools'").has_value();
    if (!available) return std::nullopt;
    // The folder has to live until the tool has run; it is deleted together with the script on
    // return.
    TempDir dir;
    const auto path = dir / "script.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(path) << script;
    return run_tool("/usr/bin/python3 '" + path.string() + "'");
}

#define VELMORA_REQUIRE_FONTTOOLS()                                                                     \
    do {                                                                                                \
        if (!::velmora_fonts::testing::run_fonttools("print(1)")) GTEST_SKIP() << "no python3 fontTools"; \
    } while (false)

// Writes to `font` a face of sbix colour pictures made with fontTools: U+1F600 is glyph "pic" (advance
// 1,024 of 1,024 units, no outline) with two strikes, a 16 px blue square at 32 ppem and a 64 × 32 px
// picture at 128 ppem (red left half, green right half) drawn from 8 px left of the origin and 4 px
// under the baseline. False without fontTools.
inline bool write_sbix_font(const std::filesystem::path& font) {
    // The script passes through `fmt::format`, so Python's own braces are doubled and the single
    // {} near the end takes the output path. Backslashes are doubled as well, so that Python, not
    // C++, reads the escapes in the PNG bytes.
    return run_fonttools(fmt::format(
        "import struct, zlib\n"
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
        "from fontTools.ttLib import newTable\n"
        "from fontTools.ttLib.tables.sbixStrike import Strike\n"
        "from fontTools.ttLib.tables.sbixGlyph import Glyph\n"
        "def png(w, h, colour):\n"
        "    rows = b''.join(b'\\x00' + b''.join(bytes(colour(x)) for x in range(w)) for y in range(h))\n"
        "    def chunk(kind, data):\n"
        "        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
        "    return (b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +\n"
        "            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))\n"
        "fb = FontBuilder(1024, isTTF=True)\n"
        "fb.setupGlyphOrder(['.notdef', 'pic'])\n"
        "fb.setupCharacterMap({{0x1F600: 'pic'}})\n"
        "empty = TTGlyphPen(None).glyph()\n"
        "fb.setupGlyf({{'.notdef': empty, 'pic': TTGlyphPen(None).glyph()}})\n"
        "fb.setupHorizontalMetrics({{'.notdef': (500, 0), 'pic': (1024, 0)}})\n"
        "fb.setupHorizontalHeader(ascent=900, descent=-124)\n"
        "fb.setupNameTable({{'familyName': 'Fixture Sbix', 'styleName': 'Regular'}})\n"
        "fb.setupOS2(usWinAscent=900, usWinDescent=124)\n"
        "fb.setupPost()\n"
        "sbix = newTable('sbix')\n"
        "for ppem, w, h, colour in ((32, 16, 16, lambda x: (0, 0, 255, 255)),\n"
        "                           (128, 64, 32, lambda x: (255, 0, 0, 255) if x < 32 else (0, 255, 0, 255))):\n"
        "    strike = Strike(ppem=ppem, resolution=72)\n"
        "    strike.glyphs['pic'] = Glyph(glyphName='pic', graphicType='png ', originOffsetX=-8, originOffsetY=-4,\n"
        "                                 imageData=png(w, h, colour))\n"
        "    sbix.strikes[ppem] = strike\n"
        "fb.font['sbix'] = sbix\n"
        "fb.save('{}')\n",
        font.string())).has_value();
}

// Whitespace-separated numbers of a tool's output.
inline std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    // Reading stops at the first word that is not a number: "12 7.5 px 3" gives 12 and 7.5.
    double v = 0;
    while (in >> v) out.push_back(v);
    return out;
}

}  // namespace velmora_fonts::testing

#include "fonts/log.hpp"

namespace velmora_fonts::testing {

// Collects the font subsystem's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        // The list outlives each capture, so lines left by an earlier one are dropped first.
        lines().clear();
        // The lambda captures nothing and writes to the static list, so it holds no pointer to
        // this object. A line reads like "warn target: message".
        set_log_sink([](LogLevel level, std::string_view target, std::string_view message) {
            const char* name = level == LogLevel::Warn ? "warn" : level == LogLevel::Debug ? "debug" : "other";
            lines().push_back(fmt::format("{} {}: {}", name, target, message));
        });
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Takes the sink away rather than restoring a previous one, so captures are not meant to be
    // nested.
    ~LogCapture() { set_log_sink(nullptr); }
    [[nodiscard]] static std::vector<std::string>& lines() {
        // One list for the whole process, made on first use; its contents can still be read after
        // the capture has ended.
        static std::vector<std::string> captured;
        return captured;
    }
};

}  // namespace velmora_fonts::testing
