// Document type definitions: the reader of the part of the DTD language that
// structure checking needs, and the validator of an XML text against it.
//
//   auto dtd = velmora_engine::dtd::parse(text);          // or its error text
//   for (const Problem& p : validate(*dtd, xml)) ...      // empty: valid
//
// What is read: element declarations (EMPTY, ANY, mixed content and element
// content of names, sequences, choices and the suffixes ? * +), the
// #REQUIRED attributes of attribute-list declarations, parameter entities
// (replaced textually before the declarations are read) and comments. Nothing
// is ever fetched; entity expansion is bounded by eight rounds and a growth
// limit, and content models by a nesting limit, so text from outside cannot
// exhaust memory or the stack.
//
// Pure: no state, no files, no document access.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora_engine::dtd {

// Parameter entities may grow the text by at most this many bytes.
inline constexpr std::size_t kGrowthLimit = 1'048'576;
// At most this many rounds of parameter-entity replacement.
inline constexpr int kExpansionRounds = 8;
// Parenthesised groups nest at most this deep in one content model.
inline constexpr std::size_t kMaxModelDepth = 256;
// Elements open at once in a validated text.
inline constexpr std::size_t kMaxTreeDepth = 512;

// A content particle.
struct Cp {
    enum class Kind : unsigned char { Name, Seq, Choice, Rep };
    Kind kind = Kind::Name;
    std::string name;      // Name
    std::vector<Cp> items;  // Seq, Choice; Rep holds its one particle here
    char rep = 0;          // Rep: '?', '*' or '+'

    friend bool operator==(const Cp&, const Cp&) = default;
};

struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
struct Any {
    friend bool operator==(const Any&, const Any&) = default;
};
// Text with the listed elements beside it.
struct Mixed {
    std::vector<std::string> names;
    friend bool operator==(const Mixed&, const Mixed&) = default;
};
// Element content.
struct Children {
    Cp cp;
    friend bool operator==(const Children&, const Children&) = default;
};
using Model = std::variant<Empty, Any, Mixed, Children>;

struct Dtd {
    // In declaration order; a name declared twice keeps both entries and
    // validation uses the first.
    std::vector<std::pair<std::string, Model>> elements;
    // Element name → its required attribute names, in declaration order.
    std::map<std::string, std::vector<std::string>, std::less<>> required;

    // The declared element names in declaration order, repeats included.
    [[nodiscard]] std::vector<std::string> element_names() const;
};

struct DtdError {
    std::string message;
    [[nodiscard]] const std::string& text() const { return message; }
    friend bool operator==(const DtdError&, const DtdError&) = default;
};

// One finding of a validation: where (a path such as "book/chapter[2]/title[1]",
// empty for a text that is not well-formed) and what.
struct Problem {
    std::string path;
    std::string message;
    friend bool operator==(const Problem&, const Problem&) = default;
};

[[nodiscard]] std::expected<Dtd, DtdError> parse(std::string_view text);
// Never fails: a text that cannot be read gives one problem with an empty path.
[[nodiscard]] std::vector<Problem> validate(const Dtd& dtd, std::string_view xml);

// --- the pieces, exposed for their tests -----------------------------------------

// The bodies between "<!" and ">" (quotes respected), comments skipped, in order.
[[nodiscard]] std::vector<std::string_view> declarations(std::string_view text);
// The text with every parameter-entity reference replaced, or the growth error.
[[nodiscard]] std::expected<std::string, DtdError> expand_entities(std::string_view text);
// One element's content model; the error is the particle's message.
[[nodiscard]] std::expected<Model, std::string> parse_model(std::string_view model);
// Whether `names`, in order, match `cp` whole; linear in the names.
[[nodiscard]] bool matches(const Cp& cp, const std::vector<std::string>& names);
// A content model as it is written in messages: "(title, (para | note)*)".
[[nodiscard]] std::string show(const Cp& cp);

}  // namespace velmora_engine::dtd
