/*
 * Turns a cross-reference format, literal text with tags in angle brackets, into the words to
 * show. `expand` cuts out each tag, `tag_body` tidies it and `block_text` picks the value, reading
 * further settings through `attr`. Quotation marks are curled in a last pass over the joined
 * result, so those that came in with a value are turned too. No state is kept between calls.
 */
#include "doc/story/xref.hpp"

#include "base/utf8.hpp"

namespace velmora_doc::xref {

std::vector<XrefFormat> default_formats() {
    // The quotation marks around `delim` and `includeDelim` values go away with their tag; only
    // those outside the tags reach the result and are curled.
    return {
        {"Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />"},
        {"Full Paragraph", "\"<fullPara />\""},
        {"Paragraph Text & Page Number", "\"<paraText />\" on page <pageNum />"},
        {"Paragraph Text", "\"<paraText />\""},
        {"Paragraph Number & Page Number", "<paraNum /> on page <pageNum />"},
        {"Paragraph Number", "<paraNum />"},
        {"Text Anchor Name & Page Number", "\"<txtAnchrName />\" on page <pageNum />"},
        {"Text Anchor Name", "\"<txtAnchrName />\""},
        {"Page Number", "page <pageNum />"},
        {"Partial Paragraph & Page Number",
         "\"<partialPara delim=\":\" includeDelim=\"false\" />\" on page <pageNum />"},
        {"Partial Paragraph", "\"<partialPara delim=\":\" includeDelim=\"false\" />\""},
    };
}

namespace {

// The first white-space-separated word of a text that starts with no white space.
std::string_view first_word(std::string_view s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t start = at;
        if (base::utf8::is_white_space(base::utf8::decode(s, at))) return s.substr(0, start);
    }
    return s;
}

// A tag's inner text trimmed, its trailing slashes removed, trimmed again.
std::string_view tag_body(std::string_view inner) {
    std::string_view body = base::utf8::trim_white_space(inner);
    while (!body.empty() && body.back() == '/') body.remove_suffix(1);
    return base::utf8::trim_white_space(body);
}

// `para_text` up to the delimiter (and with it when asked), or whole.
std::string partial_paragraph(std::string_view body, const XrefValues& values) {
    const auto delim = attr(body, "delim");
    // An empty delimiter would be found at offset 0 and leave no text at all, so it counts as
    // missing.
    if (!delim || delim->empty()) return values.para_text;
    const std::size_t at = values.para_text.find(*delim);
    if (at == std::string::npos) return values.para_text;
    // With ":" as delimiter, "Note: read" gives "Note", or "Note:" when the attribute is exactly
    // "true". The search for `delim` does not hit `includeDelim`, whose D is a capital.
    const bool include = attr(body, "includeDelim") == std::optional<std::string>("true");
    return values.para_text.substr(0, include ? at + delim->size() : at);
}

// What a building block inserts, or none for a name that is no block.
std::optional<std::string> block_text(std::string_view body, const XrefValues& values) {
    const std::string_view name = first_word(body);
    if (name == "fullPara") {
        return values.para_num.empty() ? values.para_text : values.para_num + " " + values.para_text;
    }
    if (name == "paraText") return values.para_text;
    if (name == "paraNum") return values.para_num;
    if (name == "pageNum") return values.page_num;
    if (name == "chapNum") return values.chap_num;
    if (name == "fileName") return values.file_name;
    if (name == "txtAnchrName") return values.anchor_name;
    if (name == "partialPara") return partial_paragraph(body, values);
    return std::nullopt;
}

// Straight double quotation marks become U+201C after white space, "(",
// "[" or at the start, and U+201D elsewhere.
std::string curl_quotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    // Holds the source character and not the curled one. A second mark directly after a first is
    // therefore a closing one.
    std::optional<char32_t> before;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(s, at);
        if (c == U'"') {
            const bool opens = !before || *before == U'(' || *before == U'[' || base::utf8::is_white_space(*before);
            out += opens ? "\u201C" : "\u201D";
        } else {
            out.append(s.substr(start, at - start));
        }
        before = c;
    }
    return out;
}

}  // namespace

// Values are appended without being scanned again, so a tag inside the paragraph's text stays as
// it is. "page <pageNum />" with page number "12" copies "page ", appends "12" and ends.
std::string expand(std::string_view definition, const XrefValues& values) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t lt = definition.find('<', pos);
        if (lt == std::string_view::npos) {
            out.append(definition.substr(pos));
            break;
        }
        out.append(definition.substr(pos, lt - pos));
        // The first ">" ends the tag, even inside a quoted attribute value.
        const std::size_t gt = definition.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            out.append(definition.substr(lt));
            return out;
        }
        const std::string_view body = tag_body(definition.substr(lt + 1, gt - lt - 1));
        if (auto text = block_text(body, values)) out += *text;
        else out.append(definition.substr(lt, gt + 1 - lt));
        pos = gt + 1;
    }
    return curl_quotes(out);
}

// The name, the equals sign and the opening quotation mark must stand together without spaces. An
// empty value gives an empty string, not none.
std::optional<std::string> attr(std::string_view tag, std::string_view name) {
    std::string pattern(name);
    pattern += "=\"";
    const std::size_t at = tag.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + pattern.size();
    const std::size_t stop = tag.find('"', start);
    if (stop == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(start, stop - start));
}

std::string clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        // Decoding has already moved `at` on, so skipping the character cannot stall the loop.
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == U'\t' || c == 0x2028) out += ' ';
        else out.append(text.substr(start, at - start));
    }
    // Trimming comes last so that spaces made from tabs at either end go as well.
    return std::string(base::utf8::trim_white_space(out));
}

}  // namespace velmora_doc::xref
