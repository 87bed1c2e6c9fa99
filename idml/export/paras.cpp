// Paragraph attributes: only the keys a set holds are written; lists and
// object references go into property children.
#include <array>
#include <cmath>
#include <functional>
#include <variant>

#include "base/utf8.hpp"
#include "doc/style/styles.hpp"
#include "idml/export/exporter.hpp"
#include "idml/maps.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace {

namespace attrs = velmora_doc::attrs;

// Turns an enum value into its IDML word by using its number as an index, so each table must list
// its words in the enumerators' order. A number past the end gives the first word: with the three
// kinsoku words below, 2 gives "KinsokuHangForce" and 5 gives "None".
template <std::size_t N, class E>
std::string_view paras_word(const std::array<std::string_view, N>& words, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? words[i] : words[0];
}

// Builds the child element form of a setting, with the value as text and its kind in the "type"
// attribute. Settings that name objects or need a type go this way instead of being set as plain
// attributes.
xml::El paras_prop(std::string_view name, std::string_view type, std::string text) {
    xml::El el{std::string(name)};
    el.set("type", type);
    return std::move(el).text(std::move(text));
}

// Writes each tab as the two characters "^t", so a "^#." followed by a tab becomes "^#.^t". Going
// byte by byte is sound for UTF-8, since the tab's byte cannot occur inside a longer sequence.
std::string paras_tabs_out(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\t') out += "^t";
        else out += ch;
    }
    return out;
}

// Tells the nested style that stands for the drop cap from ordinary ones. All three conditions
// must hold, and nested_style_attrs builds its own entry in just this shape; change one and the
// other must follow, or a drop cap entry would be added twice.
bool paras_is_dropcap(const attrs::NestedStyle& n) {
    return std::holds_alternative<attrs::nested_until::Dropcap>(n.until) && n.through && n.count == 1;
}

// Indexed by number through paras_word, for both the paragraph's alignment and the alignment of a
// single word, so the order is fixed by the enum. The first entry doubles as the fallback for
// unknown values.
constexpr std::array<std::string_view, 9> kParasAlign{"LeftAlign",      "CenterAlign",     "RightAlign",
                                                      "LeftJustified",  "CenterJustified", "RightJustified",
                                                      "FullyJustified", "ToBindingSide",   "AwayFromBindingSide"};

// Joins prefix, side and suffix into four attribute names, such as "ParagraphShading" + "Top" +
// "Offset". The values are taken in the order top, left, bottom, right, so a caller that orders
// them differently would swap sides.
void paras_sides(xml::El& el, std::string_view before, std::string_view after, const attrs::SideValues& values) {
    static constexpr std::array<std::string_view, 4> kSides{"Top", "Left", "Bottom", "Right"};
    for (std::size_t i = 0; i < 4; ++i) {
        el.set(std::string(before) + std::string(kSides[i]) + std::string(after), names::num(values[i]));
    }
}

// Starts an empty list element. A caller that pushes nothing still writes the element, which is
// how a held but empty list differs from a key that is not held.
xml::El paras_list(std::string_view name) {
    xml::El el{std::string(name)};
    el.set("type", "list");
    return el;
}

// Wraps the members of one list entry as a record. The vector is taken by value and its elements
// are moved out, so callers hand it over with std::move.
xml::El paras_record(std::vector<xml::El> members) {
    xml::El item("ListItem");
    item.set("type", "record");
    for (xml::El& m : members) item.push(std::move(m));
    return item;
}

// The CJK composition settings: mojikumi, kinsoku and the rest.
void paras_cjk_attrs(xml::El& el, std::vector<xml::El>& props, const attrs::ParaAttrs& a) {
    // The prefix decides the type: a value starting with "MojikumiTable/" is written as an object
    // reference, and any other value as an enumeration word.
    if (a.mojikumi) {
        props.push_back(paras_prop("Mojikumi", a.mojikumi->starts_with("MojikumiTable/") ? "object" : "enumeration",
                                   *a.mojikumi));
    }
    if (a.kinsoku_type) el.set("KinsokuType", *a.kinsoku_type);
    if (a.kinsoku_hang) {
        static constexpr std::array<std::string_view, 3> kWords{"None", "KinsokuHangRegular", "KinsokuHangForce"};
        el.set("KinsokuHangType", paras_word(kWords, *a.kinsoku_hang));
    }
    if (a.bunri_kinshi) el.set("BunriKinshi", *a.bunri_kinshi);
    if (a.rensuuji) el.set("Rensuuji", *a.rensuuji);
    if (a.treat_ideographic_space_as_space) el.set("TreatIdeographicSpaceAsSpace", *a.treat_ideographic_space_as_space);
    // There are two levels here: the outer one says whether the set holds the key, the inner one
    // whether it holds a kinsoku set. Both must be present before the name is read. A present set
    // with an empty name is written as the enumeration "Nothing".
    if (a.kinsoku.has_value() && a.kinsoku->has_value()) {
        const std::string& name = (**a.kinsoku).name;
        if (name.empty()) props.push_back(paras_prop("KinsokuSet", "enumeration", "Nothing"));
        else props.push_back(paras_prop("KinsokuSet", "object", "KinsokuTable/" + names::escape_id(name)));
    }
}

// The numbered list the paragraph belongs to and where its numbering starts.
void paras_list_membership(xml::El& el, const attrs::ParaAttrs& a) {
    // A held but empty name is not the same as no name: it points the paragraph at the default
    // list, while an unheld key writes nothing. Other names are escaped because they become part
    // of an object id.
    if (a.list_name) {
        el.set("AppliedNumberingList", a.list_name->empty() ? std::string("NumberingList/$ID/[Default]")
                                                            : "NumberingList/" + names::escape_id(*a.list_name));
    }
    // Three cases: not held writes neither attribute, held but empty means the numbering
    // continues, and a held number restarts it. A start of 5 gives NumberingContinue false and
    // NumberingStartAt 5.
    if (a.start_at.has_value()) {
        if (a.start_at->has_value()) {
            el.set("NumberingContinue", false);
            el.set("NumberingStartAt", **a.start_at);
        } else {
            el.set("NumberingContinue", true);
        }
    }
}

// Alignment, direction, indents and space, the drop cap's size and the grid;
// `named` is the resolved style the drop cap's details complete from.
void paras_justification_attrs(xml::El& el, const attrs::ParaAttrs& a,
                               const std::function<const attrs::ParaProps*()>& named) {
    if (a.align) el.set("Justification", paras_word(kParasAlign, *a.align));
    if (a.direction) {
        el.set("ParagraphDirection",
               *a.direction == attrs::TextDirection::RightToLeft ? "RightToLeftDirection" : "LeftToRightDirection");
    }
    if (a.kashidas) el.set("Kashidas", *a.kashidas ? "DefaultKashidas" : "KashidasOff");
    if (a.arabic_justification) el.set("ParagraphJustification", *a.arabic_justification);
    // The width is optional inside an optional, so an outer value with nothing inside is also left
    // out.
    if (a.paragraph_kashida_width.has_value() && a.paragraph_kashida_width->has_value()) {
        el.set("ParagraphKashidaWidth", names::num(**a.paragraph_kashida_width));
    }
    // Pairs a pointer to each optional in `a` with its attribute name, so that one loop can write
    // all six. The pointers are used only during this call, while `a` is alive.
    const std::pair<const std::optional<double>*, std::string_view> lengths[] = {
        {&a.left_indent, "LeftIndent"},          {&a.right_indent, "RightIndent"},
        {&a.first_line_indent, "FirstLineIndent"}, {&a.last_line_indent, "LastLineIndent"},
        {&a.space_before, "SpaceBefore"},        {&a.space_after, "SpaceAfter"},
    };
    for (const auto& [value, name] : lengths) {
        if (*value) el.set(name, names::num(**value));
    }
    if (a.drop_cap_lines) el.set("DropCapLines", *a.drop_cap_lines);
    if (a.drop_cap_chars) el.set("DropCapCharacters", *a.drop_cap_chars);
    // Both flags share one attribute, so when the set holds just one of them the other must still
    // be given a value. It comes from the named style, or from the built-in defaults when there is
    // no style; writing zero for it would switch the style's flag off.
    if (a.drop_cap_align_left || a.drop_cap_scale_descenders) {
        // Kept as a local because `from` may refer to it until the attribute is written.
        const attrs::ParaProps defaults = attrs::ParaProps::defaults();
        const attrs::ParaProps* base = named();
        const attrs::ParaProps& from = base != nullptr ? *base : defaults;
        const bool left = a.drop_cap_align_left.value_or(from.drop_cap_align_left);
        const bool descenders = a.drop_cap_scale_descenders.value_or(from.drop_cap_scale_descenders);
        // Left alignment adds 1 and scaling for descenders adds 2. If the set holds left alignment
        // as true and the style scales descenders, the result is 3.
        el.set("DropcapDetail", std::uint32_t{(left ? 1u : 0u) + (descenders ? 2u : 0u)});
    }
    // One enum becomes two attributes: any value but None writes AlignToBaseline, and a second
    // flag tells whether only the first line is aligned. For None the second flag is left out.
    if (a.grid_align) {
        if (*a.grid_align == attrs::GridAlign::None) {
            el.set("GridAlignment", "None");
        } else {
            el.set("GridAlignment", "AlignToBaseline");
            el.set("GridAlignFirstLineOnly", *a.grid_align == attrs::GridAlign::FirstLineOnly);
        }
    }
}

// The composer, hyphenation and the word, letter and glyph spacing.
void paras_composition_attrs(xml::El& el, const attrs::ParaAttrs& a) {
    if (a.composer) el.set("Composer", *a.composer == attrs::Composer::SingleLine ? "HL Single" : "HL Composer");
    if (a.hyphenate) el.set("Hyphenation", *a.hyphenate);
    if (a.hyph_min_word) el.set("HyphenateWordsLongerThan", *a.hyph_min_word);
    if (a.hyph_after_first) el.set("HyphenateAfterFirst", *a.hyph_after_first);
    if (a.hyph_before_last) el.set("HyphenateBeforeLast", *a.hyph_before_last);
    if (a.hyph_limit) el.set("HyphenateLadderLimit", *a.hyph_limit);
    if (a.hyph_zone) el.set("HyphenationZone", names::num(*a.hyph_zone));
    if (a.hyph_capitalized) el.set("HyphenateCapitalizedWords", *a.hyph_capitalized);
    if (a.hyph_last_word) el.set("HyphenateLastWord", *a.hyph_last_word);
    if (a.hyph_across_column) el.set("HyphenateAcrossColumns", *a.hyph_across_column);
    // The weight is scaled by ten and rounded to a whole number, so 0.5 is written as 5 and 0.26
    // as 3.
    if (a.hyph_weight) el.set("HyphenWeight", names::num(std::round(*a.hyph_weight * 10.0)));
    // These values are kept as fractions and written as percentages: a minimum word space of 0.8
    // becomes 80 and an auto leading of 1.2 becomes 120. A length added to this table would come
    // out a hundred times too large.
    const std::pair<const std::optional<double>*, std::string_view> percents[] = {
        {&a.word_space_min, "MinimumWordSpacing"},     {&a.word_space_desired, "DesiredWordSpacing"},
        {&a.word_space_max, "MaximumWordSpacing"},     {&a.letter_space_min, "MinimumLetterSpacing"},
        {&a.letter_space_desired, "DesiredLetterSpacing"}, {&a.letter_space_max, "MaximumLetterSpacing"},
        {&a.glyph_scale_min, "MinimumGlyphScaling"},   {&a.glyph_scale_desired, "DesiredGlyphScaling"},
        {&a.glyph_scale_max, "MaximumGlyphScaling"},   {&a.auto_leading, "AutoLeading"},
    };
    for (const auto& [value, name] : percents) {
        if (*value) el.set(name, names::num(**value * 100.0));
    }
}

// Keeps, where the paragraph starts and how it spans or splits columns.
void paras_keeps_and_columns(xml::El& el, std::vector<xml::El>& props, const attrs::ParaAttrs& a) {
    if (a.single_word_justify) el.set("SingleWordJustification", paras_word(kParasAlign, *a.single_word_justify));
    if (a.keep_with_next) el.set("KeepWithNext", *a.keep_with_next);
    if (a.keep_lines_together) el.set("KeepLinesTogether", *a.keep_lines_together);
    if (a.keep_all_lines) el.set("KeepAllLinesTogether", *a.keep_all_lines);
    if (a.keep_first) el.set("KeepFirstLines", *a.keep_first);
    if (a.keep_last) el.set("KeepLastLines", *a.keep_last);
    if (a.start_paragraph) {
        static constexpr std::array<std::string_view, 6> kWords{"Anywhere", "NextColumn",  "NextFrame",
                                                           "NextPage", "NextOddPage", "NextEvenPage"};
        el.set("StartParagraph", paras_word(kWords, *a.start_paragraph));
    }
    if (a.span_columns) {
        namespace sc = attrs::span_columns;
        // Stays unset for a single column, so that no count is written; a span or a split fills it
        // in.
        std::optional<std::uint32_t> count;
        if (const auto* span = std::get_if<sc::Span>(&*a.span_columns)) {
            el.set("SpanColumnType", "SpanColumns");
            count = span->columns;
        } else if (const auto* split = std::get_if<sc::Split>(&*a.span_columns)) {
            el.set("SpanColumnType", "SplitColumns");
            count = split->columns;
        } else {
            el.set("SpanColumnType", "SingleColumn");
        }
        if (count) {
            // The type of the property changes with the value: a positive count is a "long", while
            // 0 is written as the enumeration "All". A count of 3 gives the text "3".
            props.push_back(*count > 0 ? paras_prop("SpanSplitColumnCount", "long", std::to_string(*count))
                                       : paras_prop("SpanSplitColumnCount", "enumeration", "All"));
        }
    }
    // The two gutters depend on their own keys alone, so they are written even when the set does
    // not hold a column setting.
    if (a.split_inside_gutter) el.set("SplitColumnInsideGutter", names::num(*a.split_inside_gutter));
    if (a.split_outside_gutter) el.set("SplitColumnOutsideGutter", names::num(*a.split_outside_gutter));
}

// The tab stops.
void paras_tab_list(std::vector<xml::El>& props, const attrs::ParaAttrs& a) {
    // A held list with no stops writes an empty TabList, while a list that is not held writes
    // nothing.
    if (a.tabs) {
        static constexpr std::array<std::string_view, 4> kAlign{"LeftAlign", "CenterAlign", "RightAlign", "CharacterAlign"};
        xml::El list = paras_list("TabList");
        for (const attrs::TabStop& tab : *a.tabs) {
            std::vector<xml::El> members;
            members.push_back(paras_prop("Alignment", "enumeration", std::string(paras_word(kAlign, tab.align))));
            // Each stop carries an alignment character, whatever its alignment. An empty one is
            // written as a full stop.
            members.push_back(paras_prop("AlignmentCharacter", "string", tab.align_on.empty() ? "." : tab.align_on));
            members.push_back(paras_prop("Leader", "string", tab.leader));
            members.push_back(paras_prop("Position", "unit", names::num(tab.position)));
            list.push(paras_record(std::move(members)));
        }
        props.push_back(std::move(list));
    }
}

// The kind of list, its number format, expression and separator, and the bullet.
void paras_bullets_and_numbering(xml::El& el, std::vector<xml::El>& props, const attrs::ParaAttrs& a) {
    if (a.list_type) {
        static constexpr std::array<std::string_view, 3> kWords{"NoList", "BulletList", "NumberedList"};
        el.set("BulletsAndNumberingListType", paras_word(kWords, *a.list_type));
    }
    if (a.number_style) {
        // Indexed by the number style, so the order matters. The ninth entry repeats the first, so
        // two values of the enum produce the same format text.
        static constexpr std::array<std::string_view, 9> kWords{
            "1, 2, 3, 4...",       "I, II, III, IV...",   "i, ii, iii, iv...",    "A, B, C, D...", "a, b, c, d...",
            "01, 02, 03...",       "001, 002, 003...",    "0001, 0002, 0003...",  "1, 2, 3, 4..."};
        props.push_back(paras_prop("NumberingFormat", "string", std::string(paras_word(kWords, *a.number_style))));
    }
    if (a.number_expression) el.set("NumberingExpression", paras_tabs_out(*a.number_expression));
    if (a.list_separator) el.set("BulletsTextAfter", paras_tabs_out(*a.list_separator));
    // An empty string has no character to decode, so it is skipped together with an unheld key.
    if (a.bullet_char && !a.bullet_char->empty()) {
        xml::El bullet("BulletChar");
        bullet.set("BulletCharacterType", "UnicodeOnly");
        std::size_t at = 0;
        // Takes the first code point of the string and writes its number: a bullet "•" is U+2022
        // and gives 8226. Decoding is needed because the character may take several bytes.
        bullet.set("BulletCharacterValue",
                   static_cast<std::uint32_t>(base::utf8::decode(*a.bullet_char, at)));
        props.push_back(std::move(bullet));
    }
}

}  // namespace

// Writes one rule above or below the paragraph, with `prefix` at the start of each name:
// "RuleAbove" itself carries the on flag and "RuleAboveOffset" the offset. A rule is held as a
// whole, so all its fields are written, even when it is off. The tint is a fraction, so 0.5 is
// written as 50.
void Ex::rule(xml::El& el, std::vector<xml::El>& props, std::string_view prefix, const attrs::Rule& r) const {
    const std::string p(prefix);
    el.set(p, r.on);
    el.set(p + "LineWeight", names::num(r.weight));
    el.set(p + "Tint", names::num(static_cast<double>(r.tint) * 100.0));
    el.set(p + "Width", r.column_width ? "ColumnWidth" : "TextWidth");
    el.set(p + "Offset", names::num(r.offset));
    el.set(p + "LeftIndent", names::num(r.left_indent));
    el.set(p + "RightIndent", names::num(r.right_indent));
    // "Text Color" means the rule follows the text and is no swatch, so it is written as a plain
    // string. Other names are turned into swatch references.
    if (r.color == "Text Color") props.push_back(paras_prop(p + "Color", "string", "Text Color"));
    else props.push_back(paras_prop(p + "Color", "object", sw(r.color)));
}

// The nested, line and GREP styles; the drop cap's character style travels as
// the first nested style. `named` is the resolved style the drop cap falls back on.
void Ex::nested_style_attrs(std::vector<xml::El>& props, const attrs::ParaAttrs& a,
                            const std::function<const attrs::ParaProps*()>& named) const {
    // From here on an empty drop cap style counts as not held, while "[None]" stays a real value
    // that can cancel a style's drop cap.
    const std::optional<std::string> drop =
        a.drop_cap_style && !a.drop_cap_style->empty() ? a.drop_cap_style : std::nullopt;
    // This is a copy, because the drop cap's entry is merged into it below and the caller's set
    // must not change.
    std::optional<std::vector<attrs::NestedStyle>> nested = a.nested_styles;
    // The set changes the drop cap's style but holds no nested styles of its own. The list written
    // for it must then start from the named style's entries, or these would be missing beside the
    // drop cap's entry.
    if (!nested && drop) {
        const attrs::ParaProps* base = named();
        // The style can give its drop cap a character style in two ways: in its own field, or as a
        // leading nested style of drop cap shape. An empty name or "[None]" counts as no style in
        // both.
        const bool base_has_drop =
            base != nullptr && ((!base->drop_cap_style.empty() && base->drop_cap_style != "[None]") ||
                                (!base->nested_styles.empty() && paras_is_dropcap(base->nested_styles.front()) &&
                                 !base->nested_styles.front().style.empty() &&
                                 base->nested_styles.front().style != "[None]"));
        // Choosing "[None]" where the style has no drop cap style changes nothing, so `nested`
        // stays unset and no list is written. Otherwise the style's entries are copied, or an
        // empty list is started when there is no named style.
        if (!(*drop == "[None]" && !base_has_drop)) {
            nested = base != nullptr ? base->nested_styles : std::vector<attrs::NestedStyle>{};
        }
    }
    if (drop && nested) {
        // A leading drop cap entry just gets the new name. Without one, an entry is put in front:
        // "Initial" over a style with one nested style "Bold" gives "Initial", then "Bold". With
        // "[None]" there is nothing to insert, and the list goes out without a drop cap entry.
        if (!nested->empty() && paras_is_dropcap(nested->front())) {
            nested->front().style = *drop;
        } else if (*drop != "[None]") {
            attrs::NestedStyle entry;
            entry.style = *drop;
            entry.until = attrs::NestedUntil(attrs::nested_until::Dropcap{});
            entry.through = true;
            entry.count = 1;
            nested->insert(nested->begin(), std::move(entry));
        }
    }
    // Tests whether there is a list, not whether it has entries, so an empty list is written too.
    // The entries keep their order, with the drop cap's first.
    if (nested) {
        xml::El list = paras_list("AllNestedStyles");
        for (const attrs::NestedStyle& n : *nested) {
            // The delimiter yields both a type and a text, because its kind decides how the
            // property must be typed.
            const auto [type, text] = names::nested_until_out(n.until);
            std::vector<xml::El> members;
            members.push_back(paras_prop("AppliedCharacterStyle", "object", style_ref(StyleKind::Character, n.style)));
            members.push_back(paras_prop("Delimiter", type, text));
            members.push_back(paras_prop("Repetition", "long", std::to_string(n.count)));
            members.push_back(paras_prop("Inclusive", "boolean", n.through ? "true" : "false"));
            list.push(paras_record(std::move(members)));
        }
        props.push_back(std::move(list));
    }
    if (a.nested_line_styles) {
        xml::El list = paras_list("AllNestedLineStyles");
        for (const auto& n : *a.nested_line_styles) {
            std::vector<xml::El> members;
            members.push_back(paras_prop("AppliedCharacterStyle", "object", style_ref(StyleKind::Character, n.style)));
            members.push_back(paras_prop("LineCount", "long", std::to_string(n.lines)));
            list.push(paras_record(std::move(members)));
        }
        props.push_back(std::move(list));
    }
    if (a.grep_styles) {
        xml::El list = paras_list("AllGREPStyles");
        for (const auto& g : *a.grep_styles) {
            std::vector<xml::El> members;
            members.push_back(paras_prop("AppliedCharacterStyle", "object", style_ref(StyleKind::Character, g.style)));
            members.push_back(paras_prop("GrepExpression", "string", g.pattern));
            list.push(paras_record(std::move(members)));
        }
        props.push_back(std::move(list));
    }
}

// The paragraph's shading and border.
void Ex::shading_border_attrs(xml::El& el, std::vector<xml::El>& props, const attrs::ParaAttrs& a) const {
    // Each key stands alone, so a set may write a tint without a color or the on flag. Colors
    // become swatch references among the properties, tints become percentages, and the four sides
    // are written together.
    if (a.shading_on) el.set("ParagraphShadingOn", *a.shading_on);
    if (a.shading_color) props.push_back(paras_prop("ParagraphShadingColor", "object", sw(*a.shading_color)));
    if (a.shading_tint) el.set("ParagraphShadingTint", names::num(static_cast<double>(*a.shading_tint) * 100.0));
    if (a.shading_offsets) paras_sides(el, "ParagraphShading", "Offset", *a.shading_offsets);
    if (a.border_on) el.set("ParagraphBorderOn", *a.border_on);
    if (a.border_color) props.push_back(paras_prop("ParagraphBorderColor", "object", sw(*a.border_color)));
    if (a.border_tint) el.set("ParagraphBorderTint", names::num(static_cast<double>(*a.border_tint) * 100.0));
    if (a.border_weights) paras_sides(el, "ParagraphBorder", "LineWeight", *a.border_weights);
    if (a.border_offsets) paras_sides(el, "ParagraphBorder", "Offset", *a.border_offsets);
}

// Splits a paragraph's attributes between `el`, which takes the plain ones, and `props`, which
// collects the child elements. Nothing is attached here: the caller adds `props` to the element
// afterwards, and may first append character properties, as story_paras does. `style` names the
// style to complete the drop cap from; without it, the defaults serve.
void Ex::para_attrs(xml::El& el, std::vector<xml::El>& props, const attrs::ParaAttrs& a,
                    std::optional<std::string_view> style) const {
    std::optional<velmora_doc::styles::ParaResolution> resolved;
    // Resolves the named style on first use and keeps the result, so a paragraph without drop cap
    // keys does not pay for it and two users share one resolution. The pointer it returns leads
    // into `resolved`, so it must not be kept after this call.
    const auto named = [&]() -> const attrs::ParaProps* {
        if (!style) return nullptr;
        if (!resolved) resolved = doc.styles->resolve_para_style(*style);
        return &resolved->first;
    };
    paras_cjk_attrs(el, props, a);
    paras_list_membership(el, a);
    nested_style_attrs(props, a, named);
    paras_justification_attrs(el, a, named);
    paras_composition_attrs(el, a);
    paras_keeps_and_columns(el, props, a);
    if (a.rule_above) rule(el, props, "RuleAbove", *a.rule_above);
    if (a.rule_below) rule(el, props, "RuleBelow", *a.rule_below);
    paras_tab_list(props, a);
    paras_bullets_and_numbering(el, props, a);
    if (a.balance_ragged) {
        props.push_back(paras_prop("BalanceRaggedLines", "enumeration", *a.balance_ragged ? "FullyBalanced" : "NoBalancing"));
    }
    shading_border_attrs(el, props, a);
}

}  // namespace velmora_idml::export_
