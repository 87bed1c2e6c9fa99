/*
 * Collects what one document uses of a font face and turns it into the PDF objects of a composite
 * font. The constructor opens the face through HarfBuzz. While text is laid out, calls mark glyphs
 * as used, cache their widths and record the text they stand for, all in one shared state. write()
 * comes last: it subsets the face to the used glyphs, then adds program, descriptor, CID font and
 * ToUnicode map in that order, since each object is referred to by a number that must already
 * exist. The composite font goes into the object number given at construction.
 */
#include "tovel-libs/pdf/fontembed.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include "base/utf8.hpp"
#include "tovel-libs/pdf/syntax.hpp"

namespace tovel_pdf::fontembed {

namespace embed_detail {

struct HbBlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, HbBlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbFontPtr = std::unique_ptr<hb_font_t, HbFontDeleter>;

}  // namespace embed_detail
using namespace embed_detail;

namespace {

// Opens one face of a font file, or answers null when the index is out of range. Read-only mode
// lets the blob point at the caller's bytes, so they must outlive the face. The face takes its own
// reference to the blob, which is why the local BlobPtr may let go on return.
FacePtr embed_face_of(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    BlobPtr blob(hb_blob_create_or_fail(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                        nullptr));
    if (!blob || index >= hb_face_count(blob.get())) return nullptr;
    return FacePtr(hb_face_create(blob.get(), index));
}

// HarfBuzz answers an empty blob for a missing table, so the length decides; a table of zero
// length counts as absent. Tags are four characters, hence the trailing space in "CFF ".
bool face_has_table(hb_face_t* face, const char* tag) {
    BlobPtr table(hb_face_reference_table(face, hb_tag_from_string(tag, 4)));
    return table && hb_blob_get_length(table.get()) > 0;
}

// A big-endian 16-bit value of a table, signed; 0 beyond its end.
int embed_table_i16(hb_face_t* face, const char* tag, unsigned offset) {
    BlobPtr table(hb_face_reference_table(face, hb_tag_from_string(tag, 4)));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table.get(), &length);
    if (data == nullptr || offset + 2 > length) return 0;
    // Each byte goes through uint8_t first, or a char above 0x7F would sign-extend and spoil the
    // other half. The bytes FF 38 give 0xFF38, which the 16-bit cast turns into -200.
    return static_cast<std::int16_t>((static_cast<std::uint8_t>(data[offset]) << 8) |
                                     static_cast<std::uint8_t>(data[offset + 1]));
}

// Four hex digits a UTF-16 unit, as bfchar targets need: "fi" gives 00660069, and a character
// beyond U+FFFF gives the eight digits of its surrogate pair.
std::string utf16_hex(std::string_view utf8) {
    std::string out;
    for (const std::uint16_t unit : base::utf8::to_utf16(utf8)) out += fmt::format("{:04X}", unit);
    return out;
}

// The PostScript name of the face, reduced to the characters a PDF name
// carries plainly.
std::string embed_base_name(hb_face_t* face) {
    // Zeroed, so a face without the name reads as empty text and ends up as "Font". Longer names
    // are cut to what fits.
    char buffer[128] = {};
    unsigned size = sizeof(buffer);
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buffer);
    std::string out;
    for (const char c : std::string_view(buffer)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += c;
        }
    }
    return out.empty() ? std::string("Font") : out;
}

}  // namespace

struct FontUseState {
    // Declared before the face and font, so it is destroyed after them: the face reads the
    // program's bytes in place.
    std::shared_ptr<const FontProgram> program;
    std::uint32_t object = 0;
    FacePtr face;
    HbFontPtr font;
    // The glyphs' widths and texts, and by glyph id (grown to the largest used) whether each is used.
    GlyphTable glyphs;
    std::vector<bool> used;
    double upem = 1000.0;

    void note_used(std::uint16_t glyph) {
        if (glyph >= used.size()) used.resize(std::size_t{glyph} + 1, false);
        used[glyph] = true;
    }
    // The used glyphs in ascending order.
    template <class F>
    void each_used(F&& visit) const {
        for (std::size_t g = 0; g < used.size(); ++g) {
            if (used[g]) visit(static_cast<std::uint16_t>(g));
        }
    }
};

// A face that can't be opened raises no error here. The use still takes glyphs and texts, advances
// come out as 0, and write() reports the failure.
FontUse::FontUse(std::shared_ptr<const FontProgram> program, std::uint32_t object)
    : state_(std::make_unique<FontUseState>()) {
    state_->program = std::move(program);
    state_->object = object;
    state_->face = embed_face_of(state_->program->bytes, state_->program->index);
    if (state_->face) {
        // At least 1, as advance() and write() divide by it.
        state_->upem = std::max(1u, hb_face_get_upem(state_->face.get()));
        state_->font.reset(hb_font_create(state_->face.get()));
        std::vector<hb_variation_t> variations;
        for (const auto& [tag, value] : state_->program->coordinates) variations.push_back({tag, value});
        if (!variations.empty()) {
            hb_font_set_variations(state_->font.get(), variations.data(), static_cast<unsigned>(variations.size()));
        }
        // Read from the threads that draw pages apart as well as this one's.
        hb_font_make_immutable(state_->font.get());
    }
    // Glyph 0, the missing-glyph box, belongs to every subset, even when nothing else was used.
    state_->note_used(0);
}
// Defaulted here rather than in the header because unique_ptr can only destroy FontUseState where
// the type is complete.
FontUse::FontUse(FontUse&&) noexcept = default;
FontUse::~FontUse() = default;

std::uint32_t FontUse::object() const { return state_->object; }

// A new HarfBuzz font is scaled to its units per em, so the advance arrives in font units. With
// 2048 units, 1139 becomes 556.152 and is rounded to 556.15. Without an open font the answer is 0.
double FontUse::advance(std::uint16_t glyph) const {
    double w = 0.0;
    if (state_->font) w = hb_font_get_glyph_h_advance(state_->font.get(), glyph) * 1000.0 / state_->upem;
    return std::round(w * 100.0) / 100.0;
}

// Besides answering, this fills the width table from which write() builds /W; advance() leaves no
// entry there.
double FontUse::width(std::uint16_t glyph) {
    return state_->glyphs.width(glyph, [this](std::uint16_t g) { return advance(g); });
}

void FontUse::use(std::uint16_t glyph) { state_->note_used(glyph); }

// The map owns the texts and the vector gives lookup by index. Map nodes don't move when others
// are inserted, so the pointers and the returned reference stay good until clear_texts(). An empty
// text also counts as held and keeps later ones out.
const std::string& GlyphTable::map_text(std::uint16_t glyph, std::string_view text) {
    if (const std::string* held = mapped(glyph)) return *held;
    if (glyph >= text_of_.size()) text_of_.resize(std::size_t{glyph} + 1, nullptr);
    const std::string& kept = texts_.try_emplace(glyph, text).first->second;
    text_of_[glyph] = &kept;
    return kept;
}

// Both go together, as the vector points into the map. References handed out earlier end here; the
// widths stay.
void GlyphTable::clear_texts() {
    text_of_.clear();
    texts_.clear();
}

const std::string& FontUse::map_text(std::uint16_t glyph, std::string_view text) {
    return state_->glyphs.map_text(glyph, text);
}

const std::string* FontUse::mapped(std::uint16_t glyph) const { return state_->glyphs.mapped(glyph); }

std::size_t FontUse::mapped_count() const { return state_->glyphs.texts().size(); }

std::vector<std::pair<std::uint16_t, std::string>> FontUse::mappings() const {
    const std::map<std::uint16_t, std::string>& texts = state_->glyphs.texts();
    return {texts.begin(), texts.end()};
}

// Null only when no text is given and the glyph had none before. The glyph joins the subset either
// way.
const std::string* FontUse::use_and_map(std::uint16_t glyph, const std::string_view* text) {
    state_->note_used(glyph);
    if (text != nullptr) return &map_text(glyph, *text);
    return mapped(glyph);
}

// CFF2 is tested first so that such a font gets its own message instead of the general one about
// missing outlines.
std::optional<std::string> unembeddable(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    FacePtr face = embed_face_of(bytes, index);
    if (!face) return std::string("the font could not be opened");
    if (face_has_table(face.get(), "CFF2")) return std::string("CFF2 outlines can't be embedded");
    if (!face_has_table(face.get(), "glyf") && !face_has_table(face.get(), "CFF ")) {
        return std::string("the font has no TrueType or CFF outlines");
    }
    return std::nullopt;
}

// Every failure returns before the first call to the sink, so a failed write leaves no stray
// objects behind. A new check that can fail belongs above that point too.
std::expected<void, std::string> FontUse::write(const ObjectSink& sink) const {
    const FontUseState& s = *state_;
    if (!s.face) return std::unexpected(std::string("a font could not be opened for embedding"));
    hb_face_t* face = s.face.get();
    // Decides three things that must agree: the stream's entries, the descriptor's FontFile key
    // and the CID font's subtype.
    const bool cff = face_has_table(face, "CFF ");

    // The subset, glyph ids kept.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) return std::unexpected(std::string("a font subset could not be made"));
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    s.each_used([&](std::uint16_t g) { hb_set_add(glyphs, g); });
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "mort", "VORG", "DSIG",
                            "vhea", "vmtx", "COLR", "CPAL", "SVG ", "sbix", "CBDT", "CBLC", "EBDT", "EBLC", "EBSC"}) {
        hb_set_add(drop, hb_tag_from_string(tag, 4));
    }
    // The missing-glyph box keeps its outline, so that a character without a glyph prints as the screen shows it.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    // The same coordinates the constructor set on the font, so that the embedded outlines match
    // the measured widths.
    for (const auto& [tag, value] : s.program->coordinates) hb_subset_input_pin_axis_location(input, face, tag, value);
    FacePtr subset(hb_subset_or_fail(face, input));
    hb_subset_input_destroy(input);
    if (!subset) return std::unexpected(std::string("a font subset could not be made"));
    // Must live until the stream is added, because `data` points into it.
    BlobPtr blob(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    if (data == nullptr || length == 0) return std::unexpected(std::string("a font subset could not be made"));

    // The name: a tag made from the glyph set, then the PostScript name.
    std::string glyph_list;
    s.each_used([&](std::uint16_t g) { glyph_list += fmt::format("{},", g); });
    // The comma after each id keeps sets apart: 1 and 23 give "1,23,", 12 and 3 give "12,3,". The
    // same glyphs and name yield the same tag on each run.
    const std::string hash = syntax::hash_hex(glyph_list + embed_base_name(face));
    std::string tag;
    // Two hex digits make one letter: "4F" is 79, 79 % 26 is 1, so 'B'. Six letters take the first
    // 12 digits of the hash.
    for (std::size_t i = 0; i < 6; ++i) tag += static_cast<char>('A' + (std::stoul(hash.substr(i * 2, 2), nullptr, 16) % 26));
    const std::string name = tag + "+" + embed_base_name(face);

    const std::uint32_t program = sink.add_stream(
        cff ? "/Subtype/OpenType" : fmt::format("/Length1 {}", length), std::string_view(data, length), true);

    // Descriptor values are in thousandths of an em: with 2048 units, 1900 becomes 928.
    const double k = 1000.0 / s.upem;
    const auto scaled = [&](int v) { return fmt::format("{}", static_cast<long>(std::lround(v * k))); };
    const int ascent = embed_table_i16(face, "hhea", 4);
    const int descent = embed_table_i16(face, "hhea", 6);
    const int os2_version = embed_table_i16(face, "OS/2", 0);
    // The OS/2 table has a cap height only from version 2 on; the ascent stands in for older or
    // missing tables.
    const int cap = os2_version >= 2 ? embed_table_i16(face, "OS/2", 88) : ascent;
    const std::string bbox = fmt::format("[{} {} {} {}]", scaled(embed_table_i16(face, "head", 36)),
                                         scaled(embed_table_i16(face, "head", 38)),
                                         scaled(embed_table_i16(face, "head", 40)),
                                         scaled(embed_table_i16(face, "head", 42)));
    const std::uint32_t descriptor = sink.add(fmt::format(
        "<</Type/FontDescriptor/FontName/{}/Flags 4/FontBBox{}/ItalicAngle 0/Ascent {}/Descent {}/CapHeight {}"
        "/StemV 80/{} {} 0 R>>",
        name, bbox, scaled(ascent), scaled(descent), scaled(cap), cff ? "FontFile3" : "FontFile2", program));

    // Widths of the used glyphs, runs of consecutive ids in one array.
    std::string widths;
    std::optional<std::uint16_t> previous;
    const std::vector<double>& all_widths = s.glyphs.widths();
    for (std::size_t g = 0; g < all_widths.size(); ++g) {
        const double w = all_widths[g];
        // NaN marks a width never asked for. Such a glyph gets no entry and falls to /DW 0, so
        // callers need width() as well as use().
        if (std::isnan(w)) continue;
        const auto glyph = static_cast<std::uint16_t>(g);
        // A gap closes the open array and starts another. Glyphs 3, 4 and 7 with widths 500, 250
        // and 600 give 3[500 250]7[600].
        if (!previous || glyph != *previous + 1) {
            if (previous) widths += "]";
            widths += fmt::format("{}[", glyph);
        } else {
            widths += ' ';
        }
        syntax::append_number(widths, w);
        previous = glyph;
    }
    if (previous) widths += "]";
    const std::uint32_t cid_font = sink.add(fmt::format(
        "<</Type/Font/Subtype/{}/BaseFont/{}/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
        "/FontDescriptor {} 0 R/DW 0/W[{}]{}>>",
        cff ? "CIDFontType0" : "CIDFontType2", name, descriptor, widths, cff ? "" : "/CIDToGIDMap/Identity"));

    // The ToUnicode map.
    std::vector<std::string> entries;
    for (const auto& [glyph, text] : s.glyphs.texts()) {
        // An empty text holds its place in the table but has nothing to map to.
        if (text.empty()) continue;
        entries.push_back(fmt::format("<{:04X}><{}>\n", glyph, utf16_hex(text)));
    }
    std::string cmap =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 are written as blocks of 100, 100 and
    // 50.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        cmap += fmt::format("{} beginbfchar\n", n);
        for (std::size_t j = i; j < i + n; ++j) cmap += entries[j];
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    const std::uint32_t to_unicode = sink.add_stream("", cmap, true);

    sink.write(s.object, fmt::format("<</Type/Font/Subtype/Type0/BaseFont/{}/Encoding/Identity-H/DescendantFonts[{} 0 R]"
                                     "/ToUnicode {} 0 R>>",
                                     name, cid_font, to_unicode));
    return {};
}

}  // namespace tovel_pdf::fontembed
