/*
 * Turns a document's styles into the text of a CSS sheet and decides the element and class under
 * which a style is written. stylesheet_with drives the work: it writes the @font-face rules, a few
 * fixed rules, then the rules of the paragraph styles and of the character styles. For a style,
 * export_mapping joins the export tag with a class map built beforehand, and class_selector makes
 * the selector from its answer. Code that writes the markup must use the same mapping and maps, or
 * its classes will not meet these rules. Nothing is kept between calls.
 */
#include "epub/stylesheet.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/document/document.hpp"

namespace velmora_epub {
namespace {

using velmora_doc::styles::Styles;

// Names are handed out in list order, so the first style with a given slug keeps it bare and
// reordering the styles can change classes. A second style of the same name adds no entry, since
// emplace keeps the first.
template <class Style>
ClassMap sheet_classes(const base::SharedList<Style>& styles) {
    ClassMap out;
    std::set<std::string, std::less<>> taken;
    for (const Style& style : styles) {
        const std::string base = slug(style.name);
        std::string c = base;
        // Two names that both slug to "intro" become "intro" and "intro-2"; if a style already
        // owns "intro-2", the search goes on to "intro-3".
        for (std::uint64_t n = 2; taken.contains(c); ++n) c = fmt::format("{}-{}", base, n);
        taken.insert(c);
        out.emplace(style.name, std::move(c));
    }
    return out;
}

// The two lists share no tag, so a block element is refused for a character style and the reverse.
// The match is case-sensitive: "H1" is refused.
bool sheet_accepted(std::string_view tag, StyleKind kind) {
    static constexpr std::string_view kPara[] = {"p",   "h1",  "h2",  "h3",    "h4",         "h5",        "h6",
                                                 "li",  "pre", "div", "aside", "blockquote"};
    static constexpr std::string_view kChar[] = {"b",    "i",    "q",    "em",   "sup",   "sub",
                                                 "span", "code", "mark", "cite", "small", "strong"};
    if (kind == StyleKind::Paragraph) return std::ranges::find(kPara, tag) != std::end(kPara);
    return std::ranges::find(kChar, tag) != std::end(kChar);
}

// Without the characters XHTML cannot carry.
std::string sheet_clean_class(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        // decode moves `at` past the character, so the bytes from `start` to `at` can be copied as
        // they were, without encoding them again.
        const char32_t c = base::utf8::decode(text, at);
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') continue;
        if (c == 0xFFFE || c == 0xFFFF) continue;
        out.append(text.substr(start, at - start));
    }
    return out;
}

// The space ends the escape. Without it "1a" would come out as "\31a", which CSS reads as the
// single code point 31A instead of "1" and "a".
void sheet_escape_into(std::string& out, char32_t c) { out += fmt::format("\\{:x} ", static_cast<std::uint32_t>(c)); }

// Escapes one class name as a CSS identifier. An identifier cannot begin with a digit, nor with a
// hyphen and a digit: "2col" gives "\32 col" and "-1" gives "-\31 ". A hyphen alone is no
// identifier either.
std::string sheet_ident(std::string_view token) {
    std::string out;
    if (token == "-") return "\\2d ";
    std::size_t at = 0;
    std::size_t index = 0;
    while (at < token.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(token, at);
        const bool digit = c >= U'0' && c <= U'9';
        const bool plain = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || digit || c == U'_' || c == U'-' ||
                           c >= 0x80;
        const bool leading_digit = digit && (index == 0 || (index == 1 && token.front() == '-'));
        if (plain && !leading_digit) {
            out.append(token.substr(start, at - start));
        } else {
            sheet_escape_into(out, c);
        }
        ++index;
    }
    return out;
}

// A reflowing page has no spine, so the two spine alignments are fixed as on a right-hand page,
// whose spine is at the left.
std::string_view sheet_align(velmora_doc::attrs::Align align) {
    using A = velmora_doc::attrs::Align;
    switch (align) {
        case A::Left: return "left";
        case A::Center: return "center";
        case A::Right: return "right";
        case A::TowardsSpine: return "left";
        case A::AwayFromSpine: return "right";
        default: return "justify";
    }
}

bool sheet_contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// An entry in the map wins only if it is one of the six keywords; another value falls through to
// the guess by name. The returned view points at a literal, so it does not depend on the map's
// lifetime.
std::string_view sheet_generic(const GenericFamilies& generic, std::string_view family) {
    if (const auto it = generic.find(family); it != generic.end()) {
        for (std::string_view k : {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"}) {
            if (it->second == k) return k;
        }
    }
    const std::string low = base::ascii::lower(family);
    // Tested before the sans-serif words, so that "DejaVu Sans Mono" is monospace. The space in "
    // code" lets "Source Code Pro" match but not "Barcode".
    for (std::string_view k : {"mono", "courier", " code", "consol"}) {
        if (sheet_contains(low, k)) return "monospace";
    }
    for (std::string_view k : {"sans", "gothic", "grotesk", "grotesque", "helvetica", "arial", "verdana"}) {
        if (sheet_contains(low, k)) return "sans-serif";
    }
    return "serif";
}

}  // namespace

std::string css_decimal(double value) {
    // NaN and infinity would be printed as words, which CSS does not accept as numbers.
    if (!std::isfinite(value)) value = 0.0;
    std::string s = fmt::format("{:.3f}", value);
    // A tiny negative such as -0.0004 rounds to "-0.000"; zero keeps one spelling.
    if (s == "-0.000") s = "0.000";
    return s;
}

std::string css_colour(const velmora_doc::Document& doc, std::string_view swatch, float tint) {
    const auto colour = velmora_color::swatch::resolve(*doc.swatches, swatch, tint);
    if (!colour) return {};
    const std::array<float, 3> rgb = colour->to_rgb();
    std::string out = "#";
    for (float channel : rgb) {
        // Non-finite channels are caught before clamp and lround, which give no useful result for
        // NaN. A channel of 0.5 becomes 127.5, rounds to 128 and is written "80".
        double v = std::isfinite(channel) ? std::clamp(static_cast<double>(channel), 0.0, 1.0) : 0.0;
        const long n = std::clamp(std::lround(v * 255.0), 0L, 255L);
        out += fmt::format("{:02x}", n);
    }
    return out;
}

// Uniqueness holds within each map only. A paragraph and a character style may share a class,
// because their selectors begin with different elements.
ClassMap para_classes(const base::SharedList<velmora_doc::styles::ParagraphStyle>& styles) { return sheet_classes(styles); }
ClassMap char_classes(const base::SharedList<velmora_doc::styles::CharacterStyle>& styles) { return sheet_classes(styles); }

// The class is the tag's own class name if it has one, else the map's entry, else the bare slug,
// which is not checked against other styles. A tag with a refused element still supplies its
// class, and the element stays "p" or "span".
std::pair<std::string, std::string> export_mapping(const Styles& styles, std::string_view name, StyleKind kind,
                                                   const ClassMap& classes) {
    const velmora_doc::styles::ExportTag* tag = styles.export_tag(name, kind == StyleKind::Character);
    std::string element = kind == StyleKind::Paragraph ? "p" : "span";
    if (tag != nullptr && sheet_accepted(tag->tag, kind)) {
        element = tag->tag;
    } else if (tag == nullptr && kind == StyleKind::Paragraph) {
        // Untagged "Heading 1" to "Heading 6" (any case), as word processors
        // name them, are headings, so that a book placed from one has chapters.
        constexpr std::string_view kHeading = "heading ";
        // The length is tested first, so a short or empty name is not read past its end. "HEADING
        // 2" gives "h2", while "Heading 7" and "Heading 10" remain "p".
        if (name.size() == kHeading.size() + 1 && name[name.size() - 1] >= '1' && name[name.size() - 1] <= '6' &&
            std::equal(kHeading.begin(), kHeading.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            element = std::string("h") + name[name.size() - 1];
        }
    }
    std::string class_text;
    if (tag != nullptr && !tag->class_name.empty()) {
        class_text = tag->class_name;
    } else if (const auto it = classes.find(name); it != classes.end()) {
        class_text = it->second;
    } else {
        class_text = slug(name);
    }
    return {std::move(element), sheet_clean_class(class_text)};
}

std::string class_selector(std::string_view element, std::string_view class_text) {
    std::string out;
    bool any = false;
    std::size_t at = 0;
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (at < class_text.size()) {
        while (at < class_text.size() && white(class_text[at])) ++at;
        const std::size_t start = at;
        while (at < class_text.size() && !white(class_text[at])) ++at;
        if (at == start) continue;
        // The element is written only once a class is found, so blank class text gives an empty
        // selector. Callers then drop the rule; a bare "p" would restyle all paragraphs.
        if (!any) out.assign(element);
        any = true;
        out += '.';
        out += sheet_ident(class_text.substr(start, at - start));
    }
    return out;
}

// Returns the inside of a double-quoted string; the caller adds the quotes. "&" and "<" need no
// escape in CSS itself, but escaping them lets the sheet stand inside markup.
std::string css_string(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        if (c == U'"' || c == U'&' || c == U'<' || c == U'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            sheet_escape_into(out, c);
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

std::pair<std::uint16_t, std::string_view> css_weight_style(std::string_view style) {
    std::string n;
    // Dropping spaces and hyphens lets "Semi Bold", "Semi-Bold" and "SemiBold" match one key.
    for (char c : base::ascii::lower(style)) {
        if (c != ' ' && c != '-') n.push_back(c);
    }
    // The first match wins, so compound names must stay ahead of the plain "light" and "bold" they
    // contain: "Extra Light Italic" has to find 200, not 300. A name with no match keeps 400.
    static constexpr std::pair<std::string_view, std::uint16_t> kWeights[] = {
        {"thin", 100},     {"extralight", 200}, {"ultralight", 200}, {"light", 300}, {"medium", 500},
        {"semibold", 600}, {"demibold", 600},   {"extrabold", 800},  {"ultrabold", 800}, {"bold", 700},
        {"black", 900},    {"heavy", 900},
    };
    std::uint16_t weight = 400;
    for (const auto& [text, w] : kWeights) {
        if (sheet_contains(n, text)) {
            weight = w;
            break;
        }
    }
    const bool italic = sheet_contains(n, "italic") || sheet_contains(n, "oblique");
    return {weight, italic ? "italic" : "normal"};
}

std::vector<std::pair<std::string, std::string>> stylesheet_fonts(const velmora_doc::Document& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& style : doc.styles->paragraph) {
        if (style.name == "[No Paragraph Style]") continue;
        const auto [para, chars] = doc.styles->resolve_para_style(style.name);
        if (chars.font_family.empty()) continue;
        std::pair<std::string, std::string> pair{chars.font_family, chars.font_style};
        // A linear search rather than a set, because the order of first appearance is part of the
        // result.
        if (std::ranges::find(out, pair) == out.end()) out.push_back(std::move(pair));
    }
    return out;
}

std::string stylesheet_with(const velmora_doc::Document& doc, const GenericFamilies& generic,
                            const std::vector<EmbeddedFont>& fonts) {
    const Styles& styles = *doc.styles;
    std::string out;
    // The position is an input of font_file, so the list must have the order used when the font
    // files are named.
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const auto [weight, style] = css_weight_style(fonts[i].style);
        out += fmt::format("@font-face {{ font-family: \"{}\"; src: url(\"{}\"); font-weight: {}; font-style: {}; }}\n",
                           css_string(fonts[i].family), font_file(i, fonts[i]).first, weight, style);
    }
    out +=
        "body { margin: 0 5%; font-size: 1em; }\n"
        "figure { margin: 1em 0; text-align: center; }\n"
        "figure img { max-width: 100%; }\n"
        "h1, h2, h3 { font-size: inherit; margin: 0; }\n";
    const ClassMap pclasses = para_classes(styles.paragraph);
    const ClassMap cclasses = char_classes(styles.character);
    double base = styles.resolve_para_style("[Basic Paragraph]").second.size;
    // Written as a negation so that NaN is caught along with zero and negative sizes; `em` divides
    // by this. On a base of 12, 18 points give "1.500".
    if (!(base > 1.0)) base = 1.0;
    const auto em = [base](double points) { return css_decimal(points / base); };

    for (const auto& style : styles.paragraph) {
        if (style.name == "[No Paragraph Style]") continue;
        const auto [p, c] = styles.resolve_para_style(style.name);
        std::string d;
        d += fmt::format("text-align: {}; ", sheet_align(p.align));
        std::string lh;
        // Fixed leading becomes a ratio without a unit: 14 on a size of 10 gives "1.400". The
        // floor of 1 avoids division by zero.
        if (const auto fixed = c.leading.fixed()) {
            lh = css_decimal(*fixed / std::max(c.size, 1.0));
        } else {
            lh = css_decimal(p.auto_leading);
        }
        // CSS reads the four margins as top, right, bottom, left, hence the right indent before
        // the space after.
        d += fmt::format("margin: {}em {}em {}em {}em; text-indent: {}em; line-height: {}; ", em(p.space_before),
                         em(p.right_indent), em(p.space_after), em(p.left_indent), em(p.first_line_indent), lh);
        d += p.hyphenate ? "hyphens: auto; -webkit-hyphens: auto; " : "hyphens: manual; ";
        d += fmt::format("font-family: \"{}\", {}; ", css_string(c.font_family), sheet_generic(generic, c.font_family));
        const auto [weight, italic] = css_weight_style(c.font_style);
        d += fmt::format("font-weight: {}; font-style: {}; ", weight, italic);
        d += fmt::format("font-size: {}em; ", em(c.size));
        // Tracking counts thousandths of an em, so 50 gives "0.050em".
        if (c.tracking != 0) d += fmt::format("letter-spacing: {}em; ", css_decimal(c.tracking / 1000.0));
        using Cap = velmora_doc::attrs::Capitalization;
        if (c.capitalization == Cap::AllCaps) d += "text-transform: uppercase; ";
        if (c.capitalization == Cap::SmallCaps || c.capitalization == Cap::OpenTypeAllSmallCaps) {
            d += "font-variant: small-caps; ";
        }
        if (c.underline) d += "text-decoration: underline; ";
        if (c.strikethrough) d += "text-decoration: line-through; ";
        if (const std::string colour = css_colour(doc, c.fill, c.fill_tint); !colour.empty()) {
            d += fmt::format("color: {}; ", colour);
        }
        const auto [element, class_text] = export_mapping(styles, style.name, StyleKind::Paragraph, pclasses);
        std::string selector = class_selector(element, class_text);
        // The list paragraphs of a style that names no element are list items.
        if (!selector.empty() && element == "p" && styles.export_tag(style.name, false) == nullptr) {
            // An untagged "intro" style gets "li.intro, p.intro"; one explicitly tagged "p" keeps
            // the single selector.
            selector = class_selector("li", class_text) + ", " + selector;
        }
        if (!selector.empty()) out += fmt::format("{} {{ {}}}\n", selector, d);
    }
    for (const auto& style : styles.character) {
        if (style.name == "[None]") continue;
        // These attributes are optional, and the unset ones write nothing, so the text keeps what
        // it inherits from its paragraph.
        const auto& a = style.chars;
        std::string d;
        if (a.font_style) {
            const std::string low = base::ascii::lower(*a.font_style);
            if (sheet_contains(low, "bold")) d += "font-weight: bold; ";
            if (sheet_contains(low, "italic")) d += "font-style: italic; ";
        }
        if (a.fill) {
            if (const std::string colour = css_colour(doc, *a.fill, a.fill_tint.value_or(1.0f)); !colour.empty()) {
                d += fmt::format("color: {}; ", colour);
            }
        }
        if (a.size) d += fmt::format("font-size: {}em; ", em(*a.size));
        const auto [element, class_text] = export_mapping(styles, style.name, StyleKind::Character, cclasses);
        const std::string selector = class_selector(element, class_text);
        if (!selector.empty()) out += fmt::format("{} {{ {}}}\n", selector, d);
    }
    return out;
}

}  // namespace velmora_epub
