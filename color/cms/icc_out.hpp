// The built-in CMYK output profile: the shared press model sampled into ICC v4
// lut16 tables, written by our own small ICC writer (profile records with XYZ,
// 16-bit lookup-table and multi-localised text tags).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velmora_color::cms::generic {
class GenericCmyk;
}

namespace velmora_color::cms::icc_out {

// A four-character ICC signature.
constexpr std::uint32_t sig(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

struct XyzNumber {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const XyzNumber&, const XyzNumber&) = default;
};

// multiLocalizedUnicodeType with one record.
struct LocalizedText {
    std::string language = "en";
    std::string country = "US";
    std::string text;
    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

// lut16Type: matrix, input curves, CLUT (first input slowest, outputs of a grid
// point together), output curves.
struct Lut16 {
    std::uint8_t inputs = 0;
    std::uint8_t outputs = 0;
    std::uint8_t grid = 0;
    std::array<double, 9> matrix{};
    std::uint16_t input_entries = 0;
    std::uint16_t output_entries = 0;
    std::vector<std::uint16_t> input_curves;   // inputs x input_entries
    std::vector<std::uint16_t> clut;           // grid^inputs x outputs
    std::vector<std::uint16_t> output_curves;  // outputs x output_entries
    friend bool operator==(const Lut16&, const Lut16&) = default;
};

struct Tag {
    std::uint32_t signature = 0;
    std::variant<XyzNumber, Lut16, LocalizedText> data;
};

struct DateTime {
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    static DateTime now_utc();
};

struct ProfileRecord {
    std::uint32_t version = 0x04400000;
    std::uint32_t device_class = sig("prtr");
    std::uint32_t color_space = sig("CMYK");
    std::uint32_t pcs = sig("Lab ");
    std::uint32_t intent = 1;
    XyzNumber illuminant{0.9642, 1.0, 0.8249};
    DateTime created;
    std::vector<Tag> tags;  // in the order of the tag table
};

// The text record used for 'desc' and 'cprt': one entry, "en" "US".
LocalizedText text(std::string value);
// A 16-bit table with the identity matrix and two-entry identity curves.
Lut16 lut(std::vector<std::uint16_t> clut, std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid);

// Serialises a profile: 128-byte header, tag table, tag data 4-byte aligned;
// tags with identical data share it. Nothing for an inconsistent record (table
// sizes that do not match, more than 15 channels, a profile beyond 4 GiB).
std::optional<std::vector<std::uint8_t>> write(const ProfileRecord& record);

// The profile record of a press model, created at the given time.
ProfileRecord generic_cmyk_record(const generic::GenericCmyk& model, const DateTime& created);

// The bytes of "Ambrel Zavedu Generic CMYK (SWOP-like)", built once on first call
// from the shared press model; empty when the profile could not be encoded.
std::span<const std::uint8_t> generic_cmyk_icc();

}  // namespace velmora_color::cms::icc_out
