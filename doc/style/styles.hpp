// The style set: every named style of a document (paragraph, character,
// object, cell and table styles), its composite fonts and mojikumi tables, the
// export tags of paragraph and character styles and the names of the default
// styles. The document holds it as a base::Shared<Styles>; an edit works on
// its own copy (make_mut), so a set that a snapshot holds never changes.
//
// Styles are known by name alone. Each list is its own name space; names
// compare as exact byte strings; where a list holds two styles of one name,
// every lookup takes the first. Nothing checks that the default names or a
// `based_on` name a style.
//
// Resolution: the based-on chains of paragraph and character styles turn
// paragraph formats and character runs into resolved properties. Precedence,
// weakest first, for a character of a run: the defaults; the paragraph
// style's chain, root first; the paragraph format's own characters; the run's
// character style chain, root first; the run's own overrides. These
// operations build every chain anew; resolve_cache.hpp answers the same
// questions per style set from flattened chains, for callers that resolve
// every run.
//
// JSON: an object of the twelve keys in field order; the composite fonts,
// mojikumi tables and export tags only when not empty, the five style lists
// and the four default names always. Reading needs the paragraph, character
// and object lists and the four names; missing composite fonts, mojikumi
// tables, cell and table styles and export tags are empty. Also the array of
// the twelve values. An export tag is {"tag", "class"}, both always written,
// both optional on reading, or the array [tag, class].
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/record_form.hpp"
#include "base/json/fwd.hpp"
#include "base/shared.hpp"
#include "base/shared_list.hpp"
#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/composite_font.hpp"
#include "doc/attrs/mojikumi.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/story/story.hpp"
#include "doc/style/cell_style.hpp"
#include "doc/style/named_styles.hpp"
#include "doc/style/table_style.hpp"

namespace velmora_doc::styles {

// The element and class under which exporters put text of a style; either may be empty.
struct ExportTag {
    std::string tag;
    std::string class_name;
    friend bool operator==(const ExportTag&, const ExportTag&) = default;
};

constexpr auto json_form(base::json::Tag<ExportTag>) {
    using namespace base::json;
    return record<ExportTag>("ExportTag", field("tag", &ExportTag::tag).or_default(),
                             field("class", &ExportTag::class_name).or_default());
}
BASE_JSON_DECLARE_CODEC(ExportTag);

// The resolved properties of a paragraph: its own and its characters'.
using ParaResolution = std::pair<attrs::ParaProps, attrs::CharProps>;

struct Styles {
    std::vector<cjk::CompositeFont> composite_fonts;
    std::vector<cjk::MojikumiTable> mojikumi_tables;
    // By "p:" or "c:" and the style's name, in byte order.
    std::map<std::string, ExportTag> export_tags;
    // Paragraph and character styles are large records and documents hold
    // thousands of them: each is held on its own, so that an edit clones only
    // the style it changes.
    base::SharedList<ParagraphStyle> paragraph;
    base::SharedList<CharacterStyle> character;
    std::vector<ObjectStyle> object;
    std::vector<CellStyle> cell;
    std::vector<TableStyle> table;
    std::string default_paragraph;
    std::string default_character;
    std::string default_text_frame;
    std::string default_graphic_frame;

    // The style set of a new document: "[No Paragraph Style]" and "[Basic
    // Paragraph]", "[None]" character, object and cell styles, "[Basic
    // Graphics Frame]" and "[Basic Text Frame]", "[Basic Table]".
    [[nodiscard]] static Styles make_default();

    // --- lookups (references into this set) ---

    // The first paragraph style of that name, or null.
    [[nodiscard]] const ParagraphStyle* para(std::string_view name) const;
    // The export tag of the character style (`character`) or paragraph style
    // of that name, or null; chains are not followed.
    [[nodiscard]] const ExportTag* export_tag(std::string_view name, bool character) const;
    // The key of that style's entry in `export_tags`: "c:{name}" or "p:{name}".
    [[nodiscard]] static std::string export_tag_key(std::string_view name, bool character);

    // `base` when `taken` says it is free, else the first free of "{base} 2",
    // "{base} 3", ... (a gap is filled first), else "{base} copy". `taken` is
    // asked once per candidate, in that order.
    [[nodiscard]] static std::string unique_name(const std::function<bool(std::string_view)>& taken,
                                                 std::string_view base);

    // --- paragraph and character styles along their chains ---

    // The chains of a style name, root first, at most 32 styles; empty when no
    // style of the list has the name.
    [[nodiscard]] std::vector<const CharacterStyle*> char_chain(std::string_view name) const;
    [[nodiscard]] std::vector<const ParagraphStyle*> para_chain(std::string_view name) const;
    // `base` with the character style chain of the format, root first, then
    // the format's own overrides applied.
    [[nodiscard]] attrs::CharProps resolve_char(const attrs::CharProps& base, const story::CharFormat& format) const;
    // The defaults with the paragraph style chain, root first, then the
    // format's own paragraph and character attributes applied.
    [[nodiscard]] ParaResolution resolve_para(const story::ParaFormat& format) const;
    // The attributes the character style sets or inherits, each from the
    // nearest style of its chain that sets it; no defaults filled in.
    [[nodiscard]] attrs::CharAttrs char_style_attrs(std::string_view name) const;
    // What the paragraph style alone gives: the defaults with its chain applied.
    [[nodiscard]] ParaResolution resolve_para_style(std::string_view name) const;

    // The table style flattened along its chain (table_style.hpp).
    [[nodiscard]] TableStyle resolve_table_style(std::string_view name) const;

    // --- JSON ---

    // Reads a style set into a new shared record of its own (with the codecs,
    // doc/codec/style.cpp).
    [[nodiscard]] static std::expected<base::Shared<Styles>, base::json::Error> read(const base::json::Value& value);

    friend bool operator==(const Styles&, const Styles&) = default;
};

constexpr auto json_form(base::json::Tag<Styles>) {
    using namespace base::json;
    using S = Styles;
    return record<S>("Styles", field("compositeFonts", &S::composite_fonts).or_default().skip_if_empty(),
                     field("mojikumiTables", &S::mojikumi_tables).or_default().skip_if_empty(),
                     field("exportTags", &S::export_tags).or_default().skip_if_empty(),
                     field("paragraph", &S::paragraph), field("character", &S::character), field("object", &S::object),
                     field("cell", &S::cell).or_default(), field("table", &S::table).or_default(),
                     field("defaultParagraph", &S::default_paragraph), field("defaultCharacter", &S::default_character),
                     field("defaultTextFrame", &S::default_text_frame),
                     field("defaultGraphicFrame", &S::default_graphic_frame));
}
BASE_JSON_DECLARE_CODEC(Styles);

}  // namespace velmora_doc::styles
