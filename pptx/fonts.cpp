/*
 * Names font faces for the slides and builds the font files the package embeds. use_face gives a
 * face its typeface name and style flags and records it in used_; embedded walks that record, so
 * it has to run after the last slide has asked for its faces. It refuses what cannot or may not be
 * embedded and wraps the rest with eot_file. Names and character maps are cached by face id, so an
 * id must stand for the same face as long as the Fonts object lives.
 */
#include "pptx/fonts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "fonts/sfnt.hpp"

namespace velmora_pptx::fonts {
namespace {

namespace sfnt = velmora_fonts::sfnt;

std::string pptx_font_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only ASCII letters change; the bytes of other UTF-8 characters pass through.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The header of an embedded font is little-endian while the font's own tables are big-endian, so
// values are read with pptx_font_be and written with these helpers.
void pptx_font_le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void pptx_font_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    pptx_font_le16(out, static_cast<std::uint16_t>(v));
    pptx_font_le16(out, static_cast<std::uint16_t>(v >> 16));
}

void pptx_font_put_le32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    // Overwrites bytes already present: `out` must reach at least to at + 4.
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A big-endian field of a table, present only when the table holds all of its bytes.
std::uint32_t pptx_font_be(const std::optional<sfnt::Bytes>& table, std::size_t at, std::size_t size,
                           std::uint32_t otherwise) {
    if (!table || table->size() < at + size) return otherwise;
    std::uint32_t v = 0;
    // The first byte is the highest: 01 90 gives 400. More than four bytes would push the first
    // ones out of the value.
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | (*table)[at + i];
    return v;
}

bool pptx_font_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

// Finds a string of the font's name table. The first entry that is not blank and is English or has
// no language wins; otherwise the first one in another language is returned, and nullopt when
// there is none.
std::optional<std::string> english(const velmora_fonts::fontdb::FontFace& face, std::uint16_t name_id) {
    const sfnt::Bytes bytes = face.data.bytes();
    // Only a collection holds several faces, so a higher index into a plain font file has no name
    // table to read.
    if (!sfnt::is_collection(bytes) && face.index != 0) return std::nullopt;
    const auto font = sfnt::Font::open(bytes, face.index);
    if (!font) return std::nullopt;
    std::optional<std::string> first;
    for (sfnt::NameEntry& entry : sfnt::name_entries(*font, name_id)) {
        if (pptx_font_blank(entry.text)) continue;
        if (entry.english_or_unset) return std::move(entry.text);
        if (!first) first = std::move(entry.text);
    }
    return first;
}

// Writes two zero bytes, the length in bytes and the UTF-16 text: "Ab" becomes 00 00 04 00 41 00
// 62 00.
void utf16_name(std::vector<std::uint8_t>& buffer, std::string_view text) {
    std::vector<std::uint16_t> units = base::utf8::to_utf16(text);
    // The length field has 16 bits and counts bytes; 32767 units take 65534 bytes, the largest
    // even number that fits.
    if (units.size() > 32767) units.resize(32767);
    pptx_font_le16(buffer, 0);
    pptx_font_le16(buffer, static_cast<std::uint16_t>(std::min<std::size_t>(units.size() * 2, 65534)));
    for (const std::uint16_t u : units) pptx_font_le16(buffer, u);
}

// Puts an EOT header before the unchanged font data. Readers find the fields by position, so their
// order and widths must stay as they are. A missing or short table gives default values instead of
// a failure; nullopt means only that the result would be too large.
std::optional<std::vector<std::uint8_t>> eot_file(const velmora_fonts::fontdb::FontFace& face) {
    const sfnt::Bytes data = face.data.bytes();
    std::optional<sfnt::Bytes> os2;
    std::optional<sfnt::Bytes> head;
    if (const auto font = sfnt::Font::open(data, face.index)) {
        os2 = font->table(sfnt::tag("OS/2"));
        head = font->table(sfnt::tag("head"));
    }
    std::vector<std::uint8_t> out;
    out.reserve(256);
    pptx_font_le32(out, 0);  // EOTSize, set at the end
    pptx_font_le32(out, static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 0xFFFFFFFF)));
    pptx_font_le32(out, 0x00020001);
    pptx_font_le32(out, 0);
    for (std::size_t i = 0; i < 10; ++i) {
        // The ten PANOSE bytes, 32 to 41 of the OS/2 table, copied only when all of them are
        // there.
        out.push_back(os2 && os2->size() >= 42 ? (*os2)[32 + i] : std::uint8_t{0});
    }
    out.push_back(1);                                    // Charset
    out.push_back(face.italic ? 1 : 0);                  // Italic
    pptx_font_le32(out, pptx_font_be(os2, 4, 2, 400));  // Weight
    pptx_font_le16(out, static_cast<std::uint16_t>(pptx_font_be(os2, 8, 2, 0)));
    pptx_font_le16(out, 0x504C);
    for (std::size_t i = 0; i < 4; ++i) pptx_font_le32(out, pptx_font_be(os2, 42 + 4 * i, 4, 0));
    // The code page ranges came with version 1 of the OS/2 table, so a version 0 table gets zeros
    // whatever its length.
    const bool code_pages = pptx_font_be(os2, 0, 2, 0) != 0;
    pptx_font_le32(out, code_pages ? pptx_font_be(os2, 78, 4, 0) : 0);
    pptx_font_le32(out, code_pages ? pptx_font_be(os2, 82, 4, 0) : 0);
    pptx_font_le32(out, pptx_font_be(head, 8, 4, 0));
    for (int i = 0; i < 4; ++i) pptx_font_le32(out, 0);
    const std::string family = english(face, 1).value_or(face.family);
    const std::string style = english(face, 2).value_or(face.style);
    const std::string version = english(face, 5).value_or(std::string());
    // Comes after family and style because it falls back on them, including their own fallbacks.
    const std::string full = english(face, 4).value_or(family + " " + style);
    utf16_name(out, family);
    utf16_name(out, style);
    utf16_name(out, version);
    utf16_name(out, full);
    pptx_font_le16(out, 0);  // root string: padding and size, no text
    pptx_font_le16(out, 0);
    // Added in 64 bits so that the sum cannot wrap before the test; the size field holds only 32
    // bits. The test precedes the insert, so a refused font is not copied.
    const std::uint64_t total = std::uint64_t{out.size()} + data.size();
    if (total >= (std::uint64_t{1} << 32)) return std::nullopt;
    out.insert(out.end(), data.begin(), data.end());
    pptx_font_put_le32(out, 0, static_cast<std::uint32_t>(total));
    return out;
}

// Gives the typeface, bold and italic a run has to name to get this face. The name is worked out
// once for each face id, but used_ is checked on every call.
RunFont Fonts::use_face(const velmora_fonts::fontdb::FacePtr& face) {
    RunFont run;
    if (const auto found = run_fonts_.find(face->id); found != run_fonts_.end()) {
        run = found->second;
    } else {
        if (!face->variations.empty()) {
            const std::string lowered = pptx_font_lower(face->style);
            // A variable font's instance with one of the four usual styles goes by its family and
            // flags. Others carry the style in the name: family "Foo" with style "SemiBold Italic"
            // becomes typeface "Foo SemiBold" with only the italic flag.
            if (lowered == "bold" || lowered == "italic" || lowered == "regular" || lowered == "bold italic") {
                run = {face->family, face->weight >= 650.0f, face->italic};
            } else {
                std::string style = face->style;
                for (std::size_t at = style.find(" Italic"); at != std::string::npos; at = style.find(" Italic")) {
                    style.erase(at, 7);
                }
                run = {face->family + " " + style, false, face->italic};
            }
        } else {
            run.typeface = english(*face, 1).value_or(face->family);
            // The flags are found as parts of the style name, so "Bold Oblique" sets both.
            const std::string sub = pptx_font_lower(english(*face, 2).value_or(face->style));
            run.bold = sub.find("bold") != std::string::npos;
            run.italic = sub.find("italic") != std::string::npos || sub.find("oblique") != std::string::npos;
        }
        run_fonts_.emplace(face->id, run);
    }
    // Faces are recorded by typeface and flags: when two faces come out the same, the first one
    // stays and is the one embedded.
    const bool known = std::any_of(used_.begin(), used_.end(), [&run](const auto& u) { return u.first == run; });
    if (!known) used_.emplace_back(run, face);
    return run;
}

std::optional<std::uint32_t> Fonts::glyph(const velmora_fonts::fontdb::FontFace& face, char32_t c) {
    // The whole character map is built at the first question about a face, which keeps later
    // lookups cheap when text is measured one character at a time.
    auto [it, made] = glyph_maps_.try_emplace(face.id);
    if (made) {
        for (const auto& [ch, g] : face.chars()) it->second.emplace(ch, g);
    }
    const auto found = it->second.find(c);
    if (found == it->second.end()) return std::nullopt;
    return found->second;
}

std::optional<float> Fonts::advance(const velmora_fonts::fontdb::FontFace& face, char32_t c) {
    const auto g = glyph(face, c);
    // A character the face lacks gives nullopt, which callers can tell from a real width of zero.
    if (!g) return std::nullopt;
    return static_cast<float>(face.advance(*g));
}

// The reverse of glyph. When space and no-break space share a glyph, space comes back.
std::optional<char32_t> Fonts::char_of(const velmora_fonts::fontdb::FontFace& face, std::uint32_t glyph_id) {
    auto [it, made] = char_maps_.try_emplace(face.id);
    if (made) {
        // The pairs come in ascending character order: the lowest character stays.
        for (const auto& [ch, g] : face.chars()) it->second.try_emplace(g, ch);
    }
    const auto found = it->second.find(glyph_id);
    if (found == it->second.end()) return std::nullopt;
    return found->second;
}

// Sorts the used faces into fonts to embed and refusals with a reason. The tests run in order and
// stop at the first reason, so the file is built only for a face that passed the others.
std::pair<std::vector<EmbeddedFont>, std::vector<std::string>> Fonts::embedded() const {
    std::pair<std::vector<EmbeddedFont>, std::vector<std::string>> out;
    for (const auto& [run, face] : used_) {
        const sfnt::Bytes data = face->data.bytes();
        // The tag OTTO marks PostScript outlines, and a collection holds several fonts; both are
        // turned away here.
        const bool flavour_ok = !(data.size() >= 4 && ((data[0] == 'O' && data[1] == 'T' && data[2] == 'T' &&
                                                         data[3] == 'O') ||
                                                        sfnt::is_collection(data)));
        std::optional<std::string_view> refused;
        std::optional<sfnt::Font> font;
        if (face->index != 0 || !face->variations.empty() || !flavour_ok) {
            refused = kNotTrueType;
        } else {
            font = sfnt::Font::open(data, 0);
            if (!font || !font->has_table(sfnt::tag("glyf"))) refused = kNotTrueType;
        }
        if (!refused) {
            // `font` holds a value here: without a refusal, the branch that opened it has run and
            // succeeded.
            const auto os2 = font->table(sfnt::tag("OS/2"));
            const std::uint32_t fs_type = pptx_font_be(os2, 8, 2, 0);
            // The bit 0x0200 of the embedding flags allows bitmaps only, so the outlines may not
            // go in. Without an OS/2 table the flags read as 0 and only the face's own licence
            // mark counts.
            if (face->restricted_licence() || (fs_type & 0x0200) != 0) refused = kLicenceForbids;
        }
        std::optional<std::vector<std::uint8_t>> file;
        if (!refused) {
            file = eot_file(*face);
            if (!file) refused = kNotTrueType;
        }
        if (refused) {
            out.second.push_back(fmt::format("{} {} ({})", face->family, face->style, *refused));
            continue;
        }
        auto slot = std::find_if(out.first.begin(), out.first.end(),
                                 [&run](const EmbeddedFont& f) { return f.typeface == run.typeface; });
        if (slot == out.first.end()) {
            out.first.push_back({run.typeface, {}});
            // push_back may move the elements, so the iterator is taken again.
            slot = out.first.end() - 1;
        }
        // The index is 0 for regular, 1 for bold, 2 for italic and 3 for both, so one typeface
        // gathers up to four files.
        slot->styles[(run.bold ? 1 : 0) + (run.italic ? 2 : 0)] = std::move(file);
    }
    return out;
}

}  // namespace velmora_pptx::fonts
