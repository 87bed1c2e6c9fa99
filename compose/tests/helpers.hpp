// Synthetic shaped glyphs for the composition tests: one glyph per character,
// clusters as byte offsets into the UTF-8 text, fixed advances.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/glyph.hpp"
#include "fonts/face.hpp"
#include "fonts/tests/helpers.hpp"

namespace velmora_compose::testing {

// A face made from Source Sans 3 whose character map holds only the given
// characters, mapped to glyphs 1, 2, ... in order, each glyph given the paired
// advance (font units, 1000 to the em). Its family is "Fixture Sans".
inline velmora_fonts::fontdb::FacePtr fixture_font(const std::vector<std::pair<char32_t, std::uint16_t>>& chars) {
    namespace ft = velmora_fonts::testing;
    auto tables = ft::font_tables(ft::compiled_font(ft::kSourceSansRegular));
    std::vector<std::pair<char32_t, std::uint32_t>> map;
    auto& hmtx = tables[velmora_fonts::sfnt::tag("hmtx")];
    const std::uint16_t long_metrics = velmora_fonts::sfnt::be16(tables[velmora_fonts::sfnt::tag("hhea")].data() + 34);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto glyph = static_cast<std::uint16_t>(i + 1);
        map.emplace_back(chars[i].first, glyph);
        if (glyph < long_metrics) ft::put16(hmtx, 4 * std::size_t{glyph}, chars[i].second);
    }
    std::sort(map.begin(), map.end());  // the character map's groups go in character order
    tables[velmora_fonts::sfnt::tag("cmap")] = ft::cmap_table(map);
    return velmora_fonts::fontdb::make_face(velmora_fonts::sfnt::FontData::owned(ft::assemble(tables)),
                                            velmora_fonts::fontdb::FontSource::compiled_in(), 0, "Fixture Sans",
                                            "Regular", {});
}

// The same as a face handle, which keeps the face for the rest of the process.
inline shape::FaceRef fixture_face(const std::vector<std::pair<char32_t, std::uint16_t>>& chars) {
    return shape::FaceRef::of(fixture_font(chars));
}

// A fixture face with a hyphen of the given advance: U+002D, or only U+2010 when `has_minus` is false.
inline shape::FaceRef hyphen_face(std::uint16_t hyphen_units, bool has_minus = true) {
    return fixture_face({{has_minus ? U'-' : U'\u2010', hyphen_units}});
}

struct GlyphStyle {
    double letter = 6.0;  // advance of every character but spaces
    double space = 3.0;   // advance of U+0020
    double space_width = 3.0;
    double size = 12.0;
    shape::FaceRef face;
    double x_scale = 0.012;
};

// One glyph per character of `text`.
inline std::vector<shape::Glyph> make_glyphs(std::string_view text, const GlyphStyle& style = {}) {
    std::vector<shape::Glyph> glyphs;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = base::utf8::decode(text, offset);
        shape::Glyph glyph;
        glyph.ch = c;
        glyph.text_ch = c;
        glyph.start = static_cast<std::uint32_t>(start);
        glyph.len = static_cast<std::uint32_t>(offset - start);
        glyph.advance = c == U' ' ? style.space : c == 0xAD || c == 0x2028 ? 0.0 : style.letter;
        glyph.space_width = style.space_width;
        glyph.size = style.size;
        glyph.face = style.face;
        glyph.x_scale = style.x_scale;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

inline breaker::LineWidth constant_width(double width) {
    return [width](std::size_t) { return width; };
}

// The text of each line, for readable expectations.
inline std::vector<std::string> line_texts(std::string_view text, const std::vector<shape::Glyph>& glyphs,
                                           const std::vector<breaker::Break>& lines) {
    std::vector<std::string> out;
    for (const breaker::Break& line : lines) {
        std::string shown;
        if (line.end > line.start) {
            const std::size_t from = glyphs[line.start].start;
            const std::size_t to = glyphs[line.end - 1].start + glyphs[line.end - 1].len;
            shown = std::string(text.substr(from, to - from));
        }
        out.push_back(shown + (line.hyphen ? "-" : ""));
    }
    return out;
}

}  // namespace velmora_compose::testing

#include <filesystem>
#include <map>
#include <ostream>
#include <memory>

#include "compose/shape_para.hpp"
#include "compose/style_table.hpp"
#include "doc/attrs/char_props.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::overlay {
inline void PrintTo(const Overlay& o, std::ostream* out) { *out << "[" << o.start << ", " << o.end << ") " << o.style; }
}  // namespace velmora_compose::overlay

namespace velmora_compose::testing {

namespace fs_test = velmora_fonts::testing;

inline constexpr const char* kNaskhArabic = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
inline constexpr const char* kSansHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
inline constexpr const char* kSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font database of the compiled-in faces and a folder holding a few system
// fonts (those present): Arabic, Hebrew, CJK and DejaVu Sans. Built once per test run.
inline velmora_fonts::fontdb::FontDb& shaping_db() {
    static fs_test::TempDir dir;
    static const std::unique_ptr<velmora_fonts::fontdb::FontDb> db = [] {
        for (const char* path : {kNaskhArabic, kSansHebrew, kSansCjk, kDejaVu}) {
            if (std::filesystem::exists(path)) {
                std::filesystem::create_symlink(path, dir / std::filesystem::path(path).filename().string());
            }
        }
        auto made = velmora_fonts::fontdb::FontDb::with_font_dirs({dir.path()});
        made->ensure_catalog();
        return made;
    }();
    return *db;
}

inline velmora_fonts::fontdb::ScopedFonts shaping_fonts() { return shaping_db().scoped(0); }

// Character styles by name (each its own attributes, no chains) and composite fonts.
class TestStyles final : public shape::CharStyles {
public:
    std::map<std::string, velmora_doc::attrs::CharAttrs, std::less<>> styles;
    std::vector<velmora_doc::cjk::CompositeFont> composites;

    velmora_doc::attrs::CharProps resolve_char(const velmora_doc::attrs::CharProps& base, std::string_view style,
                                               const velmora_doc::attrs::CharAttrs& overrides) const override {
        velmora_doc::attrs::CharProps out = base;
        if (const auto it = styles.find(style); it != styles.end()) out.apply(it->second);
        out.apply(overrides);
        return out;
    }
    const velmora_doc::cjk::CompositeFont* composite_font(std::string_view name) const override {
        for (const auto& font : composites) {
            if (font.name == name) return &font;
        }
        return nullptr;
    }
};

// A paragraph to shape: its text, runs (one "[None]" run over the text unless
// set) and everything shaping is handed; shape() runs it over the whole text.
struct ParaCase {
    std::string text;
    std::vector<velmora_doc::attrs::CharAttrs> run_overrides;  // kept alive for the runs
    std::vector<shape::TextRun> runs;
    velmora_doc::attrs::CharProps props;
    shape::ShapeOptions options;
    shape::SubstCtx context;
    TestStyles styles;
    std::vector<velmora_doc::attrs::NestedStyle> nested;
    std::vector<velmora_doc::attrs::GrepStyle> grep;
    std::vector<overlay::Overlay> extra;
    std::size_t drop_cap_end = 0;
    std::string drop_cap_style;
    std::vector<RunStyle> run_styles;
    std::map<std::string, bool, std::less<>> missing;

    explicit ParaCase(std::string t) : text(std::move(t)) {}
    ParaCase(const ParaCase&) = delete;
    ParaCase& operator=(const ParaCase&) = delete;

    // Runs of the given lengths and overrides (the lengths must add up to the text's).
    void set_runs(const std::vector<std::pair<std::size_t, velmora_doc::attrs::CharAttrs>>& list) {
        run_overrides.clear();
        runs.clear();
        run_overrides.reserve(list.size());
        std::size_t at = 0;
        for (const auto& [len, over] : list) {
            run_overrides.push_back(over);
            runs.push_back({at, len, "[None]", &run_overrides.back()});
            at += len;
        }
    }

    shape::ShapedPara shape(std::size_t start, std::size_t end) {
        if (runs.empty()) runs.push_back({0, text.size(), "[None]", nullptr});
        shape::StyleTable table(run_styles, missing);
        const auto fonts = shaping_fonts();
        return shape::shape_para(fonts, styles, {text, runs}, start, end, props, options, context, table, nested, grep,
                                 extra, {drop_cap_end, drop_cap_style});
    }
    std::vector<shape::Glyph> shape() { return shape(0, text.size()).glyphs; }
};

inline char32_t first_char(std::string_view text) {
    std::size_t at = 0;
    return base::utf8::decode(text, at);
}

// The characters of glyphs (`ch` or `text_ch`) as UTF-8, for readable expectations.
inline std::string chars_of(const std::vector<shape::Glyph>& glyphs, bool text_chars = false) {
    std::string out;
    for (const shape::Glyph& g : glyphs) base::utf8::append(out, text_chars ? g.text_ch : g.ch);
    return out;
}

}  // namespace velmora_compose::testing
