// The XML pull reader: a strict, iterative tokenizer over UTF-8 text held in
// memory, for the importers of outside files.
//
//   base::xml::Reader reader(text, {.max_depth = 512});
//   for (;;) {
//       auto event = reader.next();
//       if (!event) return event.error();              // the first fault ends the reading
//       if (event->kind == base::xml::EventKind::End) break;
//       if (event->kind == base::xml::EventKind::StartTag)
//           for (const base::xml::Attribute& a : reader.attributes()) ...
//   }
//
// What it checks (XML 1.0 well-formedness, apart from the points below): names,
// tag and attribute syntax, repeated attribute names, end tags matching their
// start tags, reference syntax ("&" must begin "&name;" or a character
// reference), characters that XML cannot carry, "]]>" in character data, the
// XML declaration (only at the very start), and the nesting depth, which the
// caller limits.
//
// What it leaves to the caller:
//   - a document type declaration, internal subset included, is skipped
//     unread: no entity is ever declared, loaded or expanded, so there are no
//     external entities and no expansion bombs. A general reference is
//     reported as an event with its name; only the caller gives it a meaning
//     (`predefined_entity` knows the five predefined names);
//   - what stands beside the root element (text, further elements);
//   - comments are not validated;
//   - invalid UTF-8 in names, attribute values, processing instructions and
//     CDATA sections is passed on as written (character data is refused);
//   - no namespace processing: prefixes are part of the names.
//
// A UTF-8 byte-order mark at the very start is skipped. Events point into the
// input, which must outlive them; character data comes as written, its line
// ends not yet normalized (`append_char_data` does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base::xml {

enum class EventKind : std::uint8_t {
    StartTag,     // <name attributes>
    EmptyTag,     // <name attributes/>
    EndTag,       // </name>
    Text,         // character data between markup
    CData,        // <![CDATA[text]]>
    Comment,      // <!--text-->
    Declaration,  // <?xml text?> at the very start
    Pi,           // <?name text?>
    DocType,      // <!DOCTYPE text>, skipped unread
    Reference,    // &name; or &#number; (name: what stands between "&" and ";")
    End,          // end of input
};

struct Event {
    EventKind kind = EventKind::End;
    // Tags: the qualified name as written. Pi: the target. Reference: the name,
    // or "#" and the number of a character reference.
    std::string_view name;
    // Text, CData, Comment: the content as written. Pi: what follows the
    // target, white space included. Declaration: its pseudo-attributes.
    // DocType: everything between "<!DOCTYPE" and the closing ">".
    std::string_view text;
};

// One attribute of the last start or empty-element tag.
struct Attribute {
    std::string_view name;
    // As written between the quotes (`normalize_attribute` gives the value).
    std::string_view raw;
};

enum class ErrorKind : std::uint8_t {
    Syntax,     // malformed markup, mismatched end tag, nesting too deep, ...
    Attribute,  // malformed attribute syntax or a repeated attribute name
    Reference,  // a character reference in character data that names no XML character
    Encoding,   // character data that is not valid UTF-8
};

struct Error {
    ErrorKind kind = ErrorKind::Syntax;
    // Bytes of the input consumed when the reader stopped.
    std::size_t offset = 0;
    std::string description;

    // "XML error at {offset}: {description}" for syntax errors, "cannot
    // decode input using UTF-8: {description}" for encoding errors, the
    // description alone otherwise.
    [[nodiscard]] std::string text() const;
};

struct Options {
    // Most elements open at once (an empty-element tag counts as one level).
    std::size_t max_depth = 512;
};

class Reader {
public:
    Reader(std::string_view input, Options options);

    // The next event; after End, End again. After an error the reader is
    // spent: every further call gives the same error.
    [[nodiscard]] std::expected<Event, Error> next();
    // The attributes of the last start or empty-element tag, in document order.
    [[nodiscard]] std::span<const Attribute> attributes() const { return attributes_; }
    // Elements open now.
    [[nodiscard]] std::size_t depth() const { return open_.size(); }
    // Bytes consumed so far.
    [[nodiscard]] std::size_t offset() const { return pos_; }
    // The fault of an input that ends with elements still open, for callers
    // that want every element closed: "unexpected end of input: <{name}> is
    // not closed", naming the innermost one. Only meaningful after End.
    [[nodiscard]] Error unclosed_error() const;

private:
    std::expected<Event, Error> fail(ErrorKind kind, std::string description);
    std::expected<Event, Error> text_event();
    std::expected<Event, Error> reference_event();
    std::expected<Event, Error> markup_event();
    std::expected<Event, Error> start_tag();
    std::expected<Event, Error> end_tag();
    std::expected<Event, Error> pi_or_declaration();
    std::expected<Event, Error> comment();
    std::expected<Event, Error> cdata();
    std::expected<Event, Error> doctype();
    std::expected<void, Error> read_attribute();
    std::optional<Error> check_repeated_attributes();
    std::size_t name_end(std::size_t from) const;
    std::size_t skip_space(std::size_t from) const;

    std::string_view in_;
    Options options_;
    std::size_t pos_ = 0;
    std::optional<Error> error_;
    std::vector<std::string_view> open_;
    std::vector<Attribute> attributes_;
};

// Whether a code point is a character XML 1.0 can carry.
[[nodiscard]] bool is_xml_char(char32_t c);

// The character a character reference's name ("#65", "#x41") stands for, or
// none when it is malformed or names no XML character.
[[nodiscard]] std::optional<char32_t> char_reference(std::string_view name);

// The character of one of the five predefined entities ("amp", "lt", "gt",
// "quot", "apos"), or none.
[[nodiscard]] std::optional<char> predefined_entity(std::string_view name);

// Appends character data with its line ends normalized (CR LF and a lone CR
// become LF).
void append_char_data(std::string& out, std::string_view raw);

// The value of an attribute as XML 1.0 normalizes it: line ends normalized,
// then every tab, line feed and carriage return becomes one space, character
// references and the five predefined entities resolved; runs of spaces stay.
// None when it cannot be: another entity name, a reference that names no XML
// character, invalid UTF-8.
[[nodiscard]] std::optional<std::string> normalize_attribute(std::string_view raw);

}  // namespace base::xml
