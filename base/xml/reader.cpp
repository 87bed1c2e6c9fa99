/*
 * Cuts an XML document into events, one for each call of next, without building a tree. next picks
 * a handler from the bytes at pos_, and a handler that succeeds moves pos_ past what it read.
 * Names and text are handed out as views of the input, with references and line ends still as
 * written; append_char_data, normalize_attribute, char_reference and predefined_entity turn them
 * into final text. open_ holds the names of the elements not yet closed, to match end tags and
 * limit depth. The first failure is kept in error_ and returned by later calls, so reading cannot
 * resume after it.
 */
#include "base/xml/reader.hpp"

#include <array>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace base::xml {

namespace {

// Byte classes of character data: what ends a run of plain bytes.
enum : std::uint8_t { kXmlPlain = 0, kXmlStop = 1, kXmlLook = 2 };

// Sorts bytes so that text_event can run over plain ones with one table lookup each. Bytes marked
// kXmlLook need a closer test: control characters, "]" (which may begin "]]>") and the bytes of
// non-ASCII characters. Tab, LF and CR must be set after the loop that marks all control
// characters, or they would be refused.
constexpr std::array<std::uint8_t, 256> make_xml_text_classes() {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 0x20; ++b) table[b] = kXmlLook;
    table['\t'] = kXmlPlain;
    table['\n'] = kXmlPlain;
    table['\r'] = kXmlPlain;
    table['<'] = kXmlStop;
    table['&'] = kXmlStop;
    table[']'] = kXmlLook;
    for (int b = 0x80; b < 0x100; ++b) table[b] = kXmlLook;
    return table;
}
constexpr std::array<std::uint8_t, 256> kXmlTextClasses = make_xml_text_classes();

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// U+FFFD lies in the accepted ranges, and decode returns it for a malformed byte, so such a byte
// passes as part of a name in xml_reference_end. Signs such as U+00D7 and U+00F7 fall in the gaps
// between the ranges.
bool xml_name_start(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, "-" and "." may continue a name but not begin one.
bool xml_name_char(char32_t c) {
    if (xml_name_start(c)) return true;
    if (c < 0x80) return (c >= '0' && c <= '9') || c == '-' || c == '.';
    return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Pads to at least four digits, so byte 0x1F is shown as U+001F.
std::string xml_char_name(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

// The end of a reference's name starting at `from` (after "&"), at its ";";
// npos when the reference is malformed.
std::size_t xml_reference_end(std::string_view s, std::size_t from) {
    // Only the form is checked here: "#x110000;" passes, and char_reference later refuses the
    // value. Only a lower-case "x" marks a hexadecimal number.
    std::size_t i = from;
    if (i < s.size() && s[i] == '#') {
        ++i;
        const bool hex = i < s.size() && s[i] == 'x';
        if (hex) ++i;
        const std::size_t digits = i;
        while (i < s.size() &&
               ((s[i] >= '0' && s[i] <= '9') ||
                (hex && ((s[i] >= 'a' && s[i] <= 'f') || (s[i] >= 'A' && s[i] <= 'F'))))) {
            ++i;
        }
        // Without a digit, as in "&#;" or "&#x;", there is no reference.
        if (i == digits || i >= s.size() || s[i] != ';') return std::string_view::npos;
        return i;
    }
    bool first = true;
    while (i < s.size() && s[i] != ';') {
        std::size_t at = i;
        const char32_t c = utf8::decode(s, at);
        if (first ? !xml_name_start(c) : !xml_name_char(c)) return std::string_view::npos;
        first = false;
        i = at;
    }
    // `first` is still set when the name is empty, as in "&;". Callers can therefore rely on at
    // least one character before the ";".
    if (first || i >= s.size()) return std::string_view::npos;
    return i;
}

}  // namespace

// Leaves out the control characters other than tab, LF and CR, the surrogates, and U+FFFE and
// U+FFFF.
bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Takes the text between "&" and ";", such as "#65" or "#x41", which both give "A".
std::optional<char32_t> char_reference(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    std::size_t i = 1;
    unsigned base = 10;
    if (name[1] == 'x') {
        base = 16;
        ++i;
    }
    // "#x" with no digits after it ends here.
    if (i >= name.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (; i < name.size(); ++i) {
        const char c = name[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        // Testing after each digit also keeps the sum from overflowing: the value carried over is
        // at most 0x10FFFF, so the next is at most 0x10FFFFF. Leading zeros do no harm, however
        // many there are.
        if (value > 0x10FFFF) return std::nullopt;
    }
    const auto c = static_cast<char32_t>(value);
    // Numbers in range may still name no XML character, such as "#0" or "#xD800".
    if (!is_xml_char(c)) return std::nullopt;
    return c;
}

// Names are matched by exact case. Entities that a document type declaration defines are not found
// here, since doctype skips their definitions.
std::optional<char> predefined_entity(std::string_view name) {
    if (name == "amp") return '&';
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return std::nullopt;
}

// Writes CR LF and a lone CR as LF, so "a\r\nb\rc" adds "a\nb\nc". A pair split over two calls
// would give two LFs; the runs from text_event end only before "<", before "&" or at the end of
// the input, so they do not split one. References are copied as they stand.
void append_char_data(std::string& out, std::string_view raw) {
    std::size_t cr = raw.find('\r');
    if (cr == std::string_view::npos) {
        out.append(raw);
        return;
    }
    std::size_t from = 0;
    while (cr != std::string_view::npos) {
        out.append(raw.substr(from, cr - from));
        out.push_back('\n');
        from = cr + 1;
        if (from < raw.size() && raw[from] == '\n') ++from;
        cr = raw.find('\r', from);
    }
    out.append(raw.substr(from));
}

std::optional<std::string> normalize_attribute(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            // The pair becomes one space, not two.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            out.push_back(' ');
        } else if (c == '\n' || c == '\t') {
            out.push_back(' ');
        } else if (c == '&') {
            const std::size_t end = raw.find(';', i);
            if (end == std::string_view::npos) return std::nullopt;
            const std::string_view name = raw.substr(i + 1, end - i - 1);
            if (!name.empty() && name[0] == '#') {
                const auto ch = char_reference(name);
                if (!ch) return std::nullopt;
                // The character goes in as it is: "&#10;" gives a real LF, while an LF typed in
                // the value becomes a space.
                utf8::append(out, *ch);
            } else if (const auto ch = predefined_entity(name)) {
                out.push_back(*ch);
            } else {
                return std::nullopt;
            }
            // Leaves `i` on the ";", which the loop's own step then passes.
            i = end;
        } else {
            out.push_back(c);
        }
    }
    // The other bytes were copied without a look at their encoding, so the whole result is checked
    // once here.
    if (!utf8::is_valid(out)) return std::nullopt;
    return out;
}

// Only syntax errors show the offset in their text; for the other kinds it stays in the field
// alone.
std::string Error::text() const {
    switch (kind) {
        case ErrorKind::Syntax: return fmt::format("XML error at {}: {}", offset, description);
        case ErrorKind::Encoding: return fmt::format("cannot decode input using UTF-8: {}", description);
        case ErrorKind::Attribute:
        case ErrorKind::Reference: return description;
    }
    // Reached only when `kind` holds none of the listed values.
    return description;
}

Reader::Reader(std::string_view input, Options options) : in_(input), options_(options) {
    // Offsets keep counting from the first byte of the input, so after a byte order mark the
    // document starts at 3. pi_or_declaration allows for the same three bytes.
    if (in_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

// Names the innermost open element only. The error is returned without being stored in error_, so
// next is not affected.
Error Reader::unclosed_error() const {
    const std::string_view name = open_.empty() ? std::string_view() : open_.back();
    return Error{ErrorKind::Syntax, pos_, fmt::format("unexpected end of input: <{}> is not closed", name)};
}

// Stamps the error with the current pos_, so a handler that finds the fault further on must move
// pos_ there first.
std::expected<Event, Error> Reader::fail(ErrorKind kind, std::string description) {
    error_ = Error{kind, pos_, std::move(description)};
    return std::unexpected(*error_);
}

std::size_t Reader::skip_space(std::size_t from) const {
    while (from < in_.size() && xml_space(in_[from])) ++from;
    return from;
}

// Returns `from` itself when no name starts there, which callers test for. Characters outside
// ASCII are decoded whole, so the end does not fall inside a well-formed one.
std::size_t Reader::name_end(std::size_t from) const {
    std::size_t i = from;
    while (i < in_.size()) {
        const auto byte = static_cast<unsigned char>(in_[i]);
        if (byte < 0x80) {
            const char32_t c = byte;
            if (i == from ? !xml_name_start(c) : !xml_name_char(c)) break;
            ++i;
            continue;
        }
        const std::size_t length = utf8::sequence_length(in_.substr(i));
        if (length == 0) {
            // Not UTF-8: let the byte through; the caller replaces it.
            ++i;
            continue;
        }
        std::size_t at = i;
        const char32_t c = utf8::decode(in_, at);
        if (i == from ? !xml_name_start(c) : !xml_name_char(c)) break;
        i = at;
    }
    return i;
}

std::expected<Event, Error> Reader::next() {
    if (error_) return std::unexpected(*error_);
    // The attributes of a tag last only until the next call.
    attributes_.clear();
    // End means only that the input has run out; open_ is not looked at here. Further calls return
    // End again.
    if (pos_ >= in_.size()) return Event{EventKind::End, {}, {}};
    if (in_[pos_] == '<') return markup_event();
    if (in_[pos_] == '&') return reference_event();
    return text_event();
}

// A run stops at markup or at a reference, so "a&amp;b" comes out as three events: Text "a",
// Reference "amp", Text "b". next calls this only on a byte that is neither "<" nor "&", so the
// text is not empty.
std::expected<Event, Error> Reader::text_event() {
    const std::size_t start = pos_;
    std::size_t i = pos_;
    const std::size_t size = in_.size();
    const char* data = in_.data();
    while (i < size) {
        const std::uint8_t kind = kXmlTextClasses[static_cast<unsigned char>(data[i])];
        if (kind == kXmlPlain) {
            ++i;
            continue;
        }
        if (kind == kXmlStop) break;
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == ']') {
            // A "]" is ordinary text unless it begins this exact sequence.
            if (in_.substr(i).starts_with("]]>")) {
                pos_ = i;
                return fail(ErrorKind::Syntax, "\"]]>\" is not allowed in character data");
            }
            ++i;
            continue;
        }
        if (byte < 0x20) {
            pos_ = i;
            return fail(ErrorKind::Syntax, fmt::format("character {} is not allowed", xml_char_name(byte)));
        }
        const std::size_t length = utf8::sequence_length(in_.substr(i));
        if (length == 0) {
            pos_ = i;
            return fail(ErrorKind::Encoding, fmt::format("invalid byte 0x{:02X} at offset {}", byte, i));
        }
        std::size_t at = i;
        const char32_t c = utf8::decode(in_, at);
        // Surrogates have already failed as malformed UTF-8, so only U+FFFE and U+FFFF can be
        // refused here.
        if (!is_xml_char(c)) {
            pos_ = i;
            return fail(ErrorKind::Syntax, fmt::format("character {} is not allowed", xml_char_name(c)));
        }
        i = at;
    }
    pos_ = i;
    return Event{EventKind::Text, {}, in_.substr(start, i - start)};
}

std::expected<Event, Error> Reader::reference_event() {
    const std::size_t end = xml_reference_end(in_, pos_ + 1);
    if (end == std::string_view::npos) return fail(ErrorKind::Syntax, "'&' does not begin a reference");
    const std::string_view name = in_.substr(pos_ + 1, end - pos_ - 1);
    // Only numbers are checked. A named reference is handed out whether or not predefined_entity
    // knows it, so what it stands for is up to the caller. The name has at least one character,
    // since xml_reference_end refuses an empty one.
    if (name[0] == '#' && !char_reference(name)) {
        return fail(ErrorKind::Reference, fmt::format("the character reference &{}; names no XML character", name));
    }
    pos_ = end + 1;
    return Event{EventKind::Reference, name, {}};
}

// The known forms that begin with "<!" must be tried before the general "<!" failure below.
// Prefixes are matched by exact case, so "<!doctype" is unknown markup.
std::expected<Event, Error> Reader::markup_event() {
    const std::string_view rest = in_.substr(pos_);
    if (rest.starts_with("<?")) return pi_or_declaration();
    if (rest.starts_with("<!--")) return comment();
    if (rest.starts_with("<![CDATA[")) return cdata();
    if (rest.starts_with("<!DOCTYPE")) return doctype();
    if (rest.starts_with("</")) return end_tag();
    // Guards the look at rest[1] when "<" is the last byte of the input.
    if (rest.size() < 2) return fail(ErrorKind::Syntax, "unexpected end of input after '<'");
    if (rest[1] == '!') return fail(ErrorKind::Syntax, "unknown markup after \"<!\"");
    return start_tag();
}

// Reads the name, then attributes in turn until ">" or "/>". The attributes are left in
// attributes_, and the event carries only the name.
std::expected<Event, Error> Reader::start_tag() {
    const std::size_t name_at = pos_ + 1;
    const std::size_t end = name_end(name_at);
    if (end == name_at) return fail(ErrorKind::Syntax, "'<' does not begin a tag");
    const std::string_view name = in_.substr(name_at, end - name_at);
    // From here on, pos_ marks the end of the last part read, which lets the loop tell whether
    // white space came before the next one.
    pos_ = end;
    for (;;) {
        const std::size_t after = skip_space(pos_);
        if (after >= in_.size()) {
            pos_ = after;
            return fail(ErrorKind::Syntax, fmt::format("unexpected end of input in the tag <{}>", name));
        }
        const char c = in_[after];
        if (c == '>' || (c == '/' && after + 1 < in_.size() && in_[after + 1] == '>')) {
            // Moved before the checks below, so their errors carry the offset just after the tag.
            pos_ = after + (c == '>' ? 1 : 2);
            if (auto repeated = check_repeated_attributes()) {
                error_ = std::move(repeated);
                return std::unexpected(*error_);
            }
            // An empty tag counts as a level too, though it is not pushed. With a limit of 2, a
            // third nested element fails in either form.
            if (open_.size() + 1 > options_.max_depth) {
                return fail(ErrorKind::Syntax, fmt::format("elements nested deeper than {}", options_.max_depth));
            }
            if (c == '>') {
                // Only a tag that end_tag must close later is pushed; an empty tag closes itself.
                open_.push_back(name);
                return Event{EventKind::StartTag, name, {}};
            }
            return Event{EventKind::EmptyTag, name, {}};
        }
        // No white space was skipped, so something touches the part before it, as in `<a
        // b="1"c="2">`.
        if (after == pos_) {
            pos_ = after;
            return fail(ErrorKind::Attribute, fmt::format("malformed attributes in the tag <{}>", name));
        }
        pos_ = after;
        if (auto read = read_attribute(); !read) {
            // read_attribute returns its error with an offset of its own and does not store it, so
            // it is kept here for later calls.
            error_ = read.error();
            return std::unexpected(*error_);
        }
    }
}

// Expects pos_ on the first byte of the name and moves it only on success, to just after the
// closing quote.
std::expected<void, Error> Reader::read_attribute() {
    const std::size_t end = name_end(pos_);
    if (end == pos_) return std::unexpected(Error{ErrorKind::Attribute, pos_, "malformed attribute name"});
    const std::string_view name = in_.substr(pos_, end - pos_);
    std::size_t i = skip_space(end);
    if (i >= in_.size() || in_[i] != '=') {
        return std::unexpected(Error{ErrorKind::Attribute, i, fmt::format("attribute `{}` has no value", name)});
    }
    i = skip_space(i + 1);
    if (i >= in_.size() || (in_[i] != '"' && in_[i] != '\'')) {
        return std::unexpected(
            Error{ErrorKind::Attribute, i, fmt::format("the value of attribute `{}` is not quoted", name)});
    }
    const char quote = in_[i];
    const std::size_t value_at = i + 1;
    // Only the quote that opened the value closes it, so the other kind may stand inside.
    const std::size_t close = in_.find(quote, value_at);
    if (close == std::string_view::npos) {
        return std::unexpected(Error{ErrorKind::Syntax, in_.size(),
                                     fmt::format("unexpected end of input in the value of attribute `{}`", name)});
    }
    const std::string_view raw = in_.substr(value_at, close - value_at);
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const auto byte = static_cast<unsigned char>(raw[k]);
        if (byte == '<') {
            return std::unexpected(Error{ErrorKind::Syntax, value_at + k,
                                         fmt::format("'<' in the value of attribute `{}`", name)});
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return std::unexpected(Error{ErrorKind::Syntax, value_at + k,
                                         fmt::format("character {} is not allowed", xml_char_name(byte))});
        }
        if (byte == '&') {
            // Searching `raw` and not the whole input keeps a reference from running past the
            // closing quote. Only the form is checked here; normalize_attribute refuses unknown
            // names and bad numbers.
            const std::size_t ref_end = xml_reference_end(raw, k + 1);
            if (ref_end == std::string_view::npos) {
                return std::unexpected(Error{ErrorKind::Syntax, value_at + k,
                                             fmt::format("'&' does not begin a reference in attribute `{}`", name)});
            }
            // Leaves `k` on the ";", so the loop goes on after the reference.
            k = ref_end;
        }
    }
    attributes_.push_back(Attribute{name, raw});
    pos_ = close + 1;
    return {};
}

std::optional<Error> Reader::check_repeated_attributes() {
    const std::size_t count = attributes_.size();
    auto repeated = [&](std::string_view name) {
        return Error{ErrorKind::Attribute, pos_, fmt::format("attribute `{}` is repeated", name)};
    };
    // Comparing pairs needs no allocation and takes at most 120 comparisons for 16 attributes.
    // Beyond that a set is used, since the number of pairs grows with the square of the count.
    if (count <= 16) {
        for (std::size_t a = 1; a < count; ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                // Names are compared as written, with any prefix.
                if (attributes_[a].name == attributes_[b].name) return repeated(attributes_[a].name);
            }
        }
        return std::nullopt;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(count);
    for (const Attribute& attribute : attributes_) {
        if (!seen.insert(attribute.name).second) return repeated(attribute.name);
    }
    return std::nullopt;
}

std::expected<Event, Error> Reader::end_tag() {
    const std::size_t name_at = pos_ + 2;
    const std::size_t end = name_end(name_at);
    if (end == name_at) return fail(ErrorKind::Syntax, "malformed end tag");
    const std::string_view name = in_.substr(name_at, end - name_at);
    const std::size_t close = skip_space(end);
    if (close >= in_.size() || in_[close] != '>') {
        pos_ = close;
        return fail(ErrorKind::Syntax, fmt::format("malformed end tag </{}>", name));
    }
    // Must come before open_.back(), which needs an element to look at.
    if (open_.empty()) return fail(ErrorKind::Syntax, fmt::format("end tag </{}> without a start tag", name));
    if (open_.back() != name) {
        return fail(ErrorKind::Syntax, fmt::format("end tag </{}> does not match <{}>", name, open_.back()));
    }
    // Popped only once the names match, so open_ still lists the unclosed elements after a
    // failure.
    open_.pop_back();
    pos_ = close + 1;
    return Event{EventKind::EndTag, name, {}};
}

namespace {

// The pseudo-attributes of an XML declaration: version, then optionally
// encoding and standalone, in that order. An error description or nothing.
std::optional<std::string> xml_check_declaration(std::string_view text) {
    // Both helpers below move `i`, the place reached in the text. `space` also tells whether it
    // passed any white space.
    std::size_t i = 0;
    auto space = [&] {
        const std::size_t from = i;
        while (i < text.size() && xml_space(text[i])) ++i;
        return i > from;
    };
    // Reads one key="value" pair, with white space allowed around "=". On failure `i` goes back to
    // where it was, so an optional key that is absent can be followed by a try for the next one.
    auto pseudo = [&](std::string_view key) -> std::optional<std::string_view> {
        const std::size_t at = i;
        if (!text.substr(i).starts_with(key)) return std::nullopt;
        i += key.size();
        space();
        if (i >= text.size() || text[i] != '=') {
            i = at;
            return std::nullopt;
        }
        ++i;
        space();
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
            i = at;
            return std::nullopt;
        }
        const char quote = text[i];
        const std::size_t close = text.find(quote, i + 1);
        if (close == std::string_view::npos) {
            i = at;
            return std::nullopt;
        }
        const std::string_view value = text.substr(i + 1, close - i - 1);
        i = close + 1;
        return value;
    };
    space();
    const auto version = pseudo("version");
    if (!version) return "the XML declaration has no version";
    // Needs "1." and at least one digit: "1.0" and "1.10" pass, "1." and "2.0" do not.
    if (version->size() < 3 || !version->starts_with("1.") ||
        version->substr(2).find_first_not_of("0123456789") != std::string_view::npos) {
        return fmt::format("unsupported XML version {}", *version);
    }
    bool spaced = space();
    // White space must come before a further pair. When there is no encoding, `spaced` still holds
    // for the white space after the version, so standalone may follow directly.
    if (spaced) {
        if (const auto encoding = pseudo("encoding")) {
            // Only the form of the name is checked; it does not change how the input is decoded.
            const bool sound = !encoding->empty() &&
                               ((encoding->front() >= 'a' && encoding->front() <= 'z') ||
                                (encoding->front() >= 'A' && encoding->front() <= 'Z')) &&
                               encoding->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                           "0123456789._-") == std::string_view::npos;
            if (!sound) return fmt::format("malformed encoding name {}", *encoding);
            spaced = space();
        }
    }
    if (spaced) {
        if (const auto standalone = pseudo("standalone")) {
            if (*standalone != "yes" && *standalone != "no") {
                return fmt::format("standalone must be yes or no, not {}", *standalone);
            }
            space();
        }
    }
    // Whatever was not taken ends up here: unknown keys, keys out of order, or pairs with no white
    // space between them.
    if (i != text.size()) return "malformed XML declaration";
    return std::nullopt;
}

}  // namespace

std::expected<Event, Error> Reader::pi_or_declaration() {
    // A byte order mark may stand before the declaration, but nothing else may, not even white
    // space.
    const bool at_start = pos_ == (in_.starts_with("\xEF\xBB\xBF") ? 3u : 0u);
    const std::size_t target_at = pos_ + 2;
    const std::size_t end = name_end(target_at);
    if (end == target_at) return fail(ErrorKind::Syntax, "processing instruction without a target");
    const std::string_view target = in_.substr(target_at, end - target_at);
    const std::size_t close = in_.find("?>", end);
    if (close == std::string_view::npos) {
        return fail(ErrorKind::Syntax, "unexpected end of input in a processing instruction");
    }
    // The target may be followed directly by "?>", as in "<?a?>"; otherwise white space must part
    // it from the text.
    if (close != end && !xml_space(in_[end])) {
        pos_ = end;
        return fail(ErrorKind::Syntax, fmt::format("malformed processing instruction <?{}", target));
    }
    const std::string_view text = in_.substr(end, close - end);
    // Setting bit 0x20 turns ASCII capitals into small letters, so "XML" and "Xml" are caught as
    // reserved too and then refused below.
    const bool reserved = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                          (target[2] | 0x20) == 'l';
    if (reserved) {
        if (target != "xml" || !at_start) {
            return fail(ErrorKind::Syntax, "the XML declaration is allowed only at the start of the document");
        }
        if (auto fault = xml_check_declaration(text)) return fail(ErrorKind::Syntax, std::move(*fault));
        pos_ = close + 2;
        // The text keeps the white space that followed the target, here and for other
        // instructions.
        return Event{EventKind::Declaration, target, text};
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            // `k` counts from the end of the target, so that offset is added to point at the byte
            // itself.
            pos_ = end + k;
            return fail(ErrorKind::Syntax, fmt::format("character {} is not allowed", xml_char_name(byte)));
        }
    }
    pos_ = close + 2;
    return Event{EventKind::Pi, target, text};
}

std::expected<Event, Error> Reader::comment() {
    // The search starts after the full "<!--", so "<!-->" is not taken for a whole comment. The
    // content is handed out as it stands.
    const std::size_t from = pos_ + 4;
    const std::size_t close = in_.find("-->", from);
    if (close == std::string_view::npos) return fail(ErrorKind::Syntax, "unexpected end of input in a comment");
    pos_ = close + 3;
    return Event{EventKind::Comment, {}, in_.substr(from, close - from)};
}

// Everything up to the first "]]>" is text, so "<" and "&" have no special meaning in it. The
// event has its own kind, which lets a caller keep from looking for references in it.
std::expected<Event, Error> Reader::cdata() {
    if (open_.empty()) return fail(ErrorKind::Syntax, "a CDATA section outside the root element");
    const std::size_t from = pos_ + 9;
    const std::size_t close = in_.find("]]>", from);
    if (close == std::string_view::npos) {
        return fail(ErrorKind::Syntax, "unexpected end of input in a CDATA section");
    }
    const std::string_view text = in_.substr(from, close - from);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            pos_ = from + k;
            return fail(ErrorKind::Syntax, fmt::format("character {} is not allowed", xml_char_name(byte)));
        }
    }
    pos_ = close + 3;
    return Event{EventKind::CData, {}, text};
}

std::expected<Event, Error> Reader::doctype() {
    if (!open_.empty()) return fail(ErrorKind::Syntax, "a document type declaration inside an element");
    // Nine is the length of "<!DOCTYPE". The white space after it stays at the front of the
    // event's text.
    const std::size_t from = pos_ + 9;
    if (from >= in_.size() || !xml_space(in_[from])) return fail(ErrorKind::Syntax, "malformed document type declaration");
    // Skipped unread: only quotes, the internal subset's brackets, and the
    // comments and instructions inside it are followed, to find the end.
    char quote = 0;
    // While set, a ">" does not end the declaration. In `<!DOCTYPE a [<!ENTITY b "]>">]>` the
    // quoted "]>" is passed over, and only the last ">" counts.
    bool subset = false;
    for (std::size_t i = from; i < in_.size(); ++i) {
        const char c = in_[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (subset && in_.substr(i).starts_with("<!--")) {
            const std::size_t close = in_.find("-->", i + 4);
            if (close == std::string_view::npos) break;
            // Leaves `i` on the last byte of the comment. Without this jump, an apostrophe in the
            // comment would open a quoted stretch and could hide the real end.
            i = close + 2;
        } else if (subset && in_.substr(i).starts_with("<?")) {
            const std::size_t close = in_.find("?>", i + 2);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (c == '[' && !subset) {
            subset = true;
        } else if (c == ']' && subset) {
            subset = false;
        } else if (c == '>' && !subset) {
            pos_ = i + 1;
            return Event{EventKind::DocType, {}, in_.substr(from, i - from)};
        }
    }
    // Reached when the input ends inside quotes, the subset, a comment or an instruction, or
    // before the closing ">". The error points at the end of the input, not at the start of the
    // declaration.
    pos_ = in_.size();
    return fail(ErrorKind::Syntax, "unexpected end of input in the document type declaration");
}

}  // namespace base::xml
