/*
 * Checks the swatch exchange reader and writer against bytes assembled by hand, against each other
 * and against a separate Python decoder. FileBuilder produces the input, including deliberately
 * malformed blocks, and keeps the header's block count in step with what is appended. The colour()
 * helper gives the swatch a read entry should equal; as Swatch equality covers the flags too, the
 * reader has to return entries unlocked, named and not hidden.
 */
#include "color/ase.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "color/tests/color_printer.hpp"
#include "color/tests/helpers.hpp"

using namespace std::string_literals;

namespace {

namespace ase = velmora_color::ase;
using velmora_color::Color;
using velmora_color::swatch::ColorType;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;
using Bytes = std::vector<std::uint8_t>;

// Builds files block by block.
struct FileBuilder {
    // Signature, version 1.0 and a big-endian block count in bytes 8 to 11, which starts at zero
    // and is raised by block().
    Bytes bytes = {'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0, 0};

    static void u16(Bytes& b, std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    }
    static void u32(Bytes& b, std::uint32_t v) {
        u16(b, static_cast<std::uint16_t>(v >> 16));
        u16(b, static_cast<std::uint16_t>(v));
    }
    // Lays out one colour entry: name length in UTF-16 units, name, model, components, type.
    // Nothing is padded or terminated here, so callers spell out the closing null and the
    // four-character model, and can leave either short on purpose. Without a `type` the last field
    // is missing altogether.
    static Bytes entry(const std::u16string& name_units, std::string_view model, std::vector<float> values,
                       std::optional<std::uint16_t> type) {
        Bytes d;
        u16(d, static_cast<std::uint16_t>(name_units.size()));
        for (char16_t u : name_units) u16(d, u);
        d.insert(d.end(), model.begin(), model.end());
        // Copies the bit pattern, so a NaN reaches the file as it is.
        for (float v : values) u32(d, std::bit_cast<std::uint32_t>(v));
        if (type) u16(d, *type);
        return d;
    }
    FileBuilder& block(std::uint16_t type, const Bytes& data) {
        u16(bytes, type);
        u32(bytes, static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        // The count is read back from the header and raised with carry, so 0x00FF becomes 0x0100.
        // The top byte is widened to unsigned first because shifting it as an int could run into
        // the sign bit.
        const std::uint32_t count = (std::uint32_t{bytes[8]} << 24 | bytes[9] << 16 | bytes[10] << 8 | bytes[11]) + 1;
        bytes[8] = static_cast<std::uint8_t>(count >> 24);
        bytes[9] = static_cast<std::uint8_t>(count >> 16);
        bytes[10] = static_cast<std::uint8_t>(count >> 8);
        bytes[11] = static_cast<std::uint8_t>(count);
        return *this;
    }
    // Type 2 is read as a process colour and 1 as a spot colour.
    FileBuilder& colour(const std::u16string& name, std::string_view model, std::vector<float> values,
                        std::optional<std::uint16_t> type = 2) {
        return block(0x0001, entry(name, model, std::move(values), type));
    }
};

Swatch colour(std::string name, Color c, ColorType type = ColorType::Process) {
    return Swatch{std::move(name), SwatchValue{SwatchValue::Color{c, type}}, false, true, false};
}

TEST(AseRead, Errors) {
    struct Case {
        Bytes bytes;
        ase::AseError::Kind kind;
    };
    // In order: a cut signature, a wrong signature in a full header, a signature alone, a header
    // one byte short, a block header of four bytes instead of six, and a block that announces nine
    // data bytes but has one.
    const Case cases[] = {
        {{'A', 'S', 'E'}, ase::AseError::Kind::Truncated},
        {{'A', 'B', 'C', 'D', 0, 1, 0, 0, 0, 0, 0, 0}, ase::AseError::Kind::NotAse},
        {{'A', 'S', 'E', 'F'}, ase::AseError::Kind::Truncated},
        {{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0}, ase::AseError::Kind::Truncated},
        {{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}, ase::AseError::Kind::Truncated},
        {{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 9, 0}, ase::AseError::Kind::Truncated},
    };
    for (const auto& c : cases) {
        const auto got = ase::read(c.bytes);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, c.kind);
    }
    EXPECT_EQ(ase::AseError{ase::AseError::Kind::NotAse}.text(), "not a swatch exchange file");
    EXPECT_EQ(ase::AseError{ase::AseError::Kind::Truncated}.text(), "the file ends early");

    // Two blocks announced, one present.
    FileBuilder f;
    f.colour(u"Red", "RGB ", {1, 0, 0});
    f.bytes[11] = 2;
    EXPECT_EQ(ase::read(f.bytes).error().kind, ase::AseError::Kind::Truncated);

    // A name or component running past the block data.
    FileBuilder name_past;
    // The block length of 4 is right, but the name claims five units and holds one, so the reader
    // must check bounds inside the block as well as against the file.
    name_past.block(0x0001, {0, 5, 0, 'A'});
    EXPECT_EQ(ase::read(name_past.bytes).error().kind, ase::AseError::Kind::Truncated);
    FileBuilder value_past;
    // CMYK needs four components and gets two. The s suffix keeps the null in the name; a plain
    // literal would be cut off there on conversion to a string.
    auto data = FileBuilder::entry(u"C\0"s, "CMYK", {0.1f, 0.2f}, std::nullopt);
    value_past.block(0x0001, data);
    EXPECT_EQ(ase::read(value_past.bytes).error().kind, ase::AseError::Kind::Truncated);
    FileBuilder no_model;
    // Only two of the four model bytes are there.
    no_model.block(0x0001, FileBuilder::entry(u"C\0"s, "RG", {}, std::nullopt));
    EXPECT_EQ(ase::read(no_model.bytes).error().kind, ase::AseError::Kind::Truncated);
}

TEST(AseRead, Entries) {
    FileBuilder f;
    f.block(0xC001, {0, 2, 0, 'G', 0, 0})  // group start: skipped unread
        .colour(u"Red\0\0"s, "RGB ", {1, 0, 0})
        .colour(u"Spot\0"s, "CMYK", {0.1f, 0.2f, 0.3f, 0.4f}, 1)
        .colour(u"Odd\0"s, "HSV ", {0.1f, 0.2f, 0.3f})
        .colour(u"NaN\0"s, "RGB ", {std::numeric_limits<float>::quiet_NaN(), 0, 0})
        .colour(u"Gray\0"s, "Gray", {0.25f}, 0)
        .colour(u"Lab\0"s, "LAB ", {1, 0, 0}, 7)
        .colour(u"\xD800x\0"s, "RGB ", {0, 0, 1}, std::nullopt)
        .colour(u"", "RGB ", {0, 1, 0})
        .block(0xC002, {});
    f.bytes.insert(f.bytes.end(), {1, 2, 3});  // after the counted blocks: ignored
    const auto got = ase::read(f.bytes);
    ASSERT_TRUE(got) << got.error().text();
    // The HSV entry, an unknown model, and the NaN entry drop out without failing the file.
    // Trailing nulls go from names, even two of them, and a lone surrogate becomes U+FFFD. Gray is
    // stored as lightness, so 0.25 reads as ink 0.75. Types 0, 7 and none at all count as process.
    const std::vector<Swatch> expected = {
        colour("Red", Color::rgb(1, 0, 0)),
        colour("Spot", Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), ColorType::Spot),
        colour("Gray", Color::gray(0.75f)),
        colour("Lab", Color::rgb(1, 1, 1)),
        colour("\xEF\xBF\xBDx", Color::rgb(0, 0, 1)),
        colour("", Color::rgb(0, 1, 0)),
    };
    EXPECT_EQ(*got, expected);
}

TEST(AseRead, LabEntriesWhoseConversionOverflowsAreSkipped) {
    // Finite components whose conversion is not: L·100 overflows, a cubed
    // overflows, and X and Y huge enough that the matrix gives ∞ − ∞.
    FileBuilder f;
    // The first overflows at once: 1e37 * 100 is beyond the float maximum of about 3.4e38. In the
    // third, by the standard Lab formula, (7.8e14 + 16) / 116 cubed is about 3.0e38 and still
    // finite, so only the matrix step fails. The last entry shows that reading goes on after
    // skipped ones.
    f.colour(u"Huge L\0"s, "LAB ", {1e37f, 0, 0})
        .colour(u"Huge a\0"s, "LAB ", {0.5f, 3e38f, 0})
        .colour(u"Cancels\0"s, "LAB ", {7.8e12f, 0, 0})
        .colour(u"Black\0"s, "LAB ", {0, 0, 0});
    const auto got = ase::read(f.bytes);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, (std::vector<Swatch>{colour("Black", Color::rgb(0, 0, 0))}));
}

TEST(AseRead, ColourLimit) {
    FileBuilder f;
    const Bytes entry = FileBuilder::entry(u"\0"s, "Gray", {0.5f}, 2);
    // Exactly kMaxColors entries must pass. One more on the same builder has to fail the whole
    // read and not return a shortened list.
    for (std::size_t i = 0; i < ase::kMaxColors; ++i) f.block(0x0001, entry);
    const auto full = ase::read(f.bytes);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), ase::kMaxColors);
    f.block(0x0001, entry);
    const auto over = ase::read(f.bytes);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ase::AseError::Kind::TooManyColors);
    EXPECT_EQ(over.error().text(), "the file holds more than 100000 colors");
}

TEST(AseWrite, RoundTripAndSelection) {
    const std::vector<Swatch> kept = {
        colour("Red", Color::rgb(1, 0, 0)),
        colour("Spot \xE2\x98\x85 \xF0\x9F\x8E\xA8", Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), ColorType::Spot),
        colour("Gray", Color::gray(0.75f)),
    };
    // Swatches that must not be written are mixed in, one of them between two kept ones, so that
    // the comparison also shows the order of the rest surviving.
    std::vector<Swatch> all = kept;
    Swatch locked = colour("Locked", Color::rgb(0, 0, 0));
    locked.locked = true;
    Swatch hidden = colour("Hidden", Color::rgb(0, 0, 0));
    hidden.hidden = true;
    all.insert(all.begin() + 1, locked);
    all.push_back(hidden);
    all.push_back(Swatch{"Tint", SwatchValue{SwatchValue::Tint{"Red", 0.5f}}});
    all.push_back(Swatch{"Gradient", SwatchValue{SwatchValue::Gradient{}}});
    all.push_back(Swatch{"Paper", SwatchValue{SwatchValue::Paper{Color::rgb(1, 1, 1)}}});

    const auto bytes = ase::write(all);
    const auto back = ase::read(bytes);
    ASSERT_TRUE(back);
    // Exact equality holds for the gray because 0.75 and its stored lightness 0.25 are both exact
    // in binary. The spot name covers a character of one UTF-16 unit and one that needs a
    // surrogate pair.
    EXPECT_EQ(*back, kept);
    // The gray entry is stored as lightness.
    EXPECT_EQ(ase::write({colour("G", Color::gray(0.75f))}),
              (FileBuilder{}.colour(u"G\0"s, "Gray", {0.25f}, 2).bytes));
    // With nothing to write, the result is still a valid file: the bare header with a count of
    // zero.
    EXPECT_EQ(ase::write({hidden, locked}), (Bytes{'A', 'S', 'E', 'F', 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(AseWrite, OverlongNamesAreCutAtACharacterBoundary) {
    // The limit counts UTF-16 units, and a name of exactly that length comes back whole.
    const std::string fits(ase::kMaxNameUnits, 'a');
    const std::string over = fits + "bc";
    const std::string split = std::string(ase::kMaxNameUnits - 1, 'a') + "\xF0\x9F\x8E\xA8";  // pair straddles the limit
    const auto back = ase::read(ase::write({colour(fits, Color::gray(0)), colour(over, Color::gray(0)),
                                            colour(split, Color::gray(0))}));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ((*back)[0].name, fits);
    EXPECT_EQ((*back)[1].name, fits);
    // Cutting at the limit would keep half of the pair, so the whole character goes and the name
    // ends one unit short of the limit.
    EXPECT_EQ((*back)[2].name, std::string(ase::kMaxNameUnits - 1, 'a'));
}

// A decoder written from the public description of the format.
constexpr const char* kPythonDecoder = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'ASEF'
major, minor, count = struct.unpack('>HHI', data[4:12])
at = 12
for _ in range(count):
    kind, length = struct.unpack('>HI', data[at:at + 6])
    body = data[at + 6:at + 6 + length]
    at += 6 + length
    if kind != 1:
        continue
    (units,) = struct.unpack('>H', body[:2])
    name = body[2:2 + 2 * units].decode('utf-16-be').rstrip('\0')
    p = 2 + 2 * units
    model = body[p:p + 4].decode('ascii')
    n = {'CMYK': 4, 'RGB ': 3, 'LAB ': 3, 'Gray': 1}[model]
    values = struct.unpack('>' + 'f' * n, body[p + 4:p + 4 + 4 * n])
    (ctype,) = struct.unpack('>H', body[p + 4 + 4 * n:p + 6 + 4 * n])
    print('%s|%s|%s|%d' % (name, model.strip(), ','.join('%.6g' % v for v in values), ctype))
print('version %d.%d' % (major, minor))
)PY";

// A round trip through ase::read() would not notice a mistake that reader and writer share, so
// here the bytes are decoded by code that uses neither.
TEST(AseWrite, IndependentDecoderReadsTheFile) {
    using velmora_color::testing::have_tool;
    using velmora_color::testing::run_tool;
    using velmora_color::testing::TempFile;
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    const auto bytes = ase::write({colour("Red", Color::rgb(1, 0, 0)),
                                   colour("Sp\xC3\xB6t", Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), ColorType::Spot),
                                   colour("Gray", Color::gray(0.75f))});
    TempFile file(".ase");
    // The length is passed explicitly because the data contains zero bytes, at which a C string
    // would end.
    file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    TempFile script(".py");
    script.write(kPythonDecoder);
    const auto out = run_tool("python3 '" + script.path().string() + "' '" + file.path().string() + "'", "");
    ASSERT_TRUE(out);
    // Printing with six significant digits hides float rounding, so 0.1f shows as 0.1. The gray
    // ink 0.75 appears as the lightness 0.25, and the last column is the type code.
    EXPECT_EQ(*out,
              "Red|RGB|1,0,0|2\n"
              "Sp\xC3\xB6t|CMYK|0.1,0.2,0.3,0.4|1\n"
              "Gray|Gray|0.25|2\n"
              "version 1.0\n");
}

}  // namespace
