// Resolving paragraph formats and character runs along the based-on chains of
// their styles. Every call builds its chains anew.
#include <span>

#include "doc/style/chain.hpp"
#include "doc/style/styles.hpp"

namespace velmora_doc::styles {

// The pointers lead into this set's own list, so they hold only while that list stays unchanged.
std::vector<const CharacterStyle*> Styles::char_chain(std::string_view name) const {
    return based_on_chain(character, name);
}

std::vector<const ParagraphStyle*> Styles::para_chain(std::string_view name) const {
    return based_on_chain(paragraph, name);
}

// An unknown style name gives an empty chain, so only the format's overrides are laid on `base`.
attrs::CharProps Styles::resolve_char(const attrs::CharProps& base, const story::CharFormat& format) const {
    attrs::CharProps out = base;
    for (const CharacterStyle* style : char_chain(format.style)) out.apply(style->chars);
    out.apply(format.over);
    return out;
}

// One walk of the chain fills both halves. If "B" is based on "A", A is applied first and B
// replaces what it sets itself; the format goes last and so wins over both.
ParaResolution Styles::resolve_para(const story::ParaFormat& format) const {
    ParaResolution out;
    for (const ParagraphStyle* style : para_chain(format.style)) {
        out.first.apply(style->para);
        out.second.apply(style->chars);
    }
    out.first.apply(format.para);
    out.second.apply(format.chars);
    return out;
}

// Merges into a sparse record instead of applying to full properties, so an attribute that no
// style of the chain sets stays unset.
attrs::CharAttrs Styles::char_style_attrs(std::string_view name) const {
    attrs::CharAttrs out;
    for (const CharacterStyle* style : char_chain(name)) out.merge(style->chars);
    return out;
}

ParaResolution Styles::resolve_para_style(std::string_view name) const {
    story::ParaFormat format;
    format.style = std::string(name);
    return resolve_para(format);
}

}  // namespace velmora_doc::styles
