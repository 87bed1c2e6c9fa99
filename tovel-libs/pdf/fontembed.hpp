// Embedding a font in a PDF file: what one document used of a face (glyphs,
// their widths and the text each stands for), and the objects that carry the
// subset font at the end: the font program (a TrueType subset as
// /FontFile2, a CFF one as /FontFile3 /Subtype/OpenType), its descriptor,
// the CID font with /W, the ToUnicode map and the composite (Type0) font.
// Glyph ids are kept in the subset, so codes are glyph ids (Identity-H).
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tovel-libs/pdf/document.hpp"

namespace tovel_pdf::fontembed {

// The writer's object store as the embedding needs it.
struct ObjectSink {
    std::function<std::uint32_t(std::string_view body)> add;
    // Entries without /Length and /Filter; the data deflated when `compress`.
    std::function<std::uint32_t(std::string_view entries, std::string_view data, bool compress)> add_stream;
    std::function<void(std::uint32_t object, std::string_view body)> write;
};

// A font's glyphs as a file lists them: each one's advance, worked out once
// (`widths`, NaN for those never asked), and the text it stands for, set by
// the first text given for it and never changed afterwards.
class GlyphTable {
public:
    GlyphTable() = default;
    // The texts' places are kept (`text_of_` points into `texts_`): moved, never copied.
    GlyphTable(GlyphTable&&) noexcept = default;
    GlyphTable& operator=(GlyphTable&&) noexcept = default;
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;

    // The glyph's width, `advance(glyph)` the first time it is asked.
    template <class Advance>
    double width(std::uint16_t glyph, Advance&& advance) {
        if (glyph < widths_.size() && !std::isnan(widths_[glyph])) return widths_[glyph];
        const double w = advance(glyph);
        if (glyph >= widths_.size()) widths_.resize(std::size_t{glyph} + 1, kNotAsked);
        widths_[glyph] = w;
        return w;
    }
    // The glyph's text: `text` unless it had one. Answers the glyph's text.
    const std::string& map_text(std::uint16_t glyph, std::string_view text);
    [[nodiscard]] const std::string* mapped(std::uint16_t glyph) const {
        return glyph < text_of_.size() ? text_of_[glyph] : nullptr;
    }
    void clear_texts();

    [[nodiscard]] const std::vector<double>& widths() const { return widths_; }
    [[nodiscard]] const std::map<std::uint16_t, std::string>& texts() const { return texts_; }

private:
    static constexpr double kNotAsked = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> widths_;
    std::vector<const std::string*> text_of_;
    std::map<std::uint16_t, std::string> texts_;
};

struct FontUseState;

class FontUse {
public:
    FontUse(std::shared_ptr<const FontProgram> program, std::uint32_t object);
    FontUse(FontUse&&) noexcept;
    ~FontUse();

    // The composite font's object (reserved when the font was first used).
    [[nodiscard]] std::uint32_t object() const;
    // The glyph's advance in thousandths of an em, at the face's location.
    [[nodiscard]] double width(std::uint16_t glyph);
    // The same, worked out anew: it reads nothing another thread changes, so the threads that draw
    // pages apart may ask it while this use goes on.
    [[nodiscard]] double advance(std::uint16_t glyph) const;
    // Notes a glyph as used.
    void use(std::uint16_t glyph);
    // The text the glyph stands for in the ToUnicode map: set by the first
    // text given for it, never changed afterwards. Answers the glyph's text.
    const std::string& map_text(std::uint16_t glyph, std::string_view text);
    [[nodiscard]] const std::string* mapped(std::uint16_t glyph) const;
    // How many glyphs have a text, and each with its text, by glyph.
    [[nodiscard]] std::size_t mapped_count() const;
    [[nodiscard]] std::vector<std::pair<std::uint16_t, std::string>> mappings() const;
    // `use`, then `map_text` when `text` is given, then `mapped`, in one call.
    const std::string* use_and_map(std::uint16_t glyph, const std::string_view* text);

    // Writes the font's objects; an error text names what failed.
    [[nodiscard]] std::expected<void, std::string> write(const ObjectSink& sink) const;

private:
    std::unique_ptr<FontUseState> state_;
};

// Why a font program can't be embedded (it has no TrueType or CFF outlines,
// or CFF2 ones); none when it can.
[[nodiscard]] std::optional<std::string> unembeddable(std::span<const std::uint8_t> bytes, std::uint32_t index);

}  // namespace tovel_pdf::fontembed
