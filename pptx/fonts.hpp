// The font registry of one presentation export: which typeface name and bold
// and italic flags each face's runs are written with, glyph look-ups for the
// text writer, and the Embedded OpenType files of the faces that may be
// embedded (plain TrueType faces whose licence bits allow it).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fonts/face.hpp"

namespace velmora_pptx::fonts {

struct RunFont {
    std::string typeface;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const RunFont&, const RunFont&) = default;
};

// One typeface's embedded files, indexed by bold + 2 × italic (regular, bold,
// italic, bold italic); each present one is an Embedded OpenType file.
struct EmbeddedFont {
    std::string typeface;
    std::array<std::optional<std::vector<std::uint8_t>>, 4> styles;
};

// The refusal reasons.
inline constexpr std::string_view kNotTrueType = "not a TrueType font";
inline constexpr std::string_view kLicenceForbids = "its licence forbids embedding";

class Fonts {
public:
    // The face's run font, recorded among the used ones when no equal run font is there yet.
    RunFont use_face(const velmora_fonts::fontdb::FacePtr& face);
    // The glyph the face maps `c` to.
    [[nodiscard]] std::optional<std::uint32_t> glyph(const velmora_fonts::fontdb::FontFace& face, char32_t c);
    // The advance, in font units, of that glyph.
    [[nodiscard]] std::optional<float> advance(const velmora_fonts::fontdb::FontFace& face, char32_t c);
    // The lowest character the face maps to `glyph_id`.
    [[nodiscard]] std::optional<char32_t> char_of(const velmora_fonts::fontdb::FontFace& face, std::uint32_t glyph_id);
    // The fonts to embed and the refusals ("{family} {style} ({reason})").
    [[nodiscard]] std::pair<std::vector<EmbeddedFont>, std::vector<std::string>> embedded() const;

    [[nodiscard]] const std::vector<std::pair<RunFont, velmora_fonts::fontdb::FacePtr>>& used() const { return used_; }

private:
    std::vector<std::pair<RunFont, velmora_fonts::fontdb::FacePtr>> used_;
    std::unordered_map<std::uint32_t, RunFont> run_fonts_;
    std::unordered_map<std::uint32_t, std::unordered_map<char32_t, std::uint32_t>> glyph_maps_;
    std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, char32_t>> char_maps_;
};

// A text of the face's name table for `name_id`: the first record in English
// or without a language, else the first record; records whose text is only
// white space do not count.
[[nodiscard]] std::optional<std::string> english(const velmora_fonts::fontdb::FontFace& face, std::uint16_t name_id);
// Appends one name field of an Embedded OpenType header: padding, size, UTF-16LE text.
void utf16_name(std::vector<std::uint8_t>& buffer, std::string_view text);
// The face's Embedded OpenType file (version 2.1, the whole font file
// unchanged); none when it would reach 4 GiB.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> eot_file(const velmora_fonts::fontdb::FontFace& face);

}  // namespace velmora_pptx::fonts
