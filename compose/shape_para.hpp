// Paragraph shaping: one paragraph of a story becomes its shaped glyphs in
// logical order. It decides the character properties of every byte (the
// story's runs, nested and GREP styles, the drop-cap style, composite fonts),
// hides deleted and condition-hidden text, gives note reference markers their
// own properties, shapes each piece, and places tate-chu-yoko groups.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "compose/overlay.hpp"
#include "compose/shaping.hpp"
#include "compose/style_table.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/composite_font.hpp"
#include "doc/attrs/grep.hpp"
#include "doc/attrs/nested.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_compose::shape {

// The document's character styles and composite fonts, as shaping asks for them.
class CharStyles {
public:
    virtual ~CharStyles();

    // `base` with the character style chain of `style` applied root first, then
    // `overrides`; a style the document lacks applies nothing.
    [[nodiscard]] virtual velmora_doc::attrs::CharProps resolve_char(
        const velmora_doc::attrs::CharProps& base, std::string_view style,
        const velmora_doc::attrs::CharAttrs& overrides) const = 0;
    // The composite font of that name, or null.
    [[nodiscard]] virtual const velmora_doc::cjk::CompositeFont* composite_font(std::string_view name) const = 0;
};

// A story's character run: its byte range, character style and own overrides.
struct TextRun {
    std::size_t start = 0;
    std::size_t len = 0;
    std::string_view style = "[None]";
    const velmora_doc::attrs::CharAttrs* overrides = nullptr;  // null: none
};

// The story text and its character runs in order: consecutive ranges that
// cover the text and never split a character.
struct StoryText {
    std::string_view text;
    std::span<const TextRun> runs;
};

// The paragraph's drop cap: where its characters end and its character style
// ("[None]" or empty: none).
struct DropCapStyle {
    std::size_t end = 0;
    std::string_view style;
};

// Shapes the paragraph story.text[start, end) (without its line feed).
// `para_props` are the paragraph's own character properties; `extra` are
// ranges the caller wants styled (may be empty).
[[nodiscard]] ShapedPara shape_para(const velmora_fonts::fontdb::ScopedFonts& fonts, const CharStyles& styles,
                                    const StoryText& story, std::size_t start, std::size_t end,
                                    const velmora_doc::attrs::CharProps& para_props, const ShapeOptions& options,
                                    const SubstCtx& context, StyleTable& table,
                                    std::span<const velmora_doc::attrs::NestedStyle> nested,
                                    std::span<const velmora_doc::attrs::GrepStyle> grep,
                                    std::span<const overlay::Overlay> extra, const DropCapStyle& drop_cap);

// The properties of the characters a composite-font entry covers (null: unchanged).
[[nodiscard]] velmora_doc::attrs::CharProps composite_props(const velmora_fonts::fontdb::ScopedFonts& fonts,
                                                            const velmora_doc::attrs::CharProps& props,
                                                            const velmora_doc::cjk::CompositeFontEntry* entry);

}  // namespace velmora_compose::shape
