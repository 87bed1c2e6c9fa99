// Office Open XML packages (DOCX, XLSX): one part read as text under a size
// limit, and parsed into the shared element tree (base/xml/tree.hpp) that the
// Word and Excel readers walk.
//
// Namespaces play no part: elements and attributes are known by their local
// names only ("w:p" is "p"). The tree keeps elements, attributes and character
// data; comments, CDATA sections, processing instructions and declarations are
// dropped. Adjacent texts are not merged: each run of character data and each
// entity or character reference is a text node of its own.
//
//   auto part = docx::part_capped(archive, "word/document.xml", 64 << 20);
//   if (!part) return part.error();                 // larger than the limit
//   if (!*part) ...                                 // absent or unreadable
//   auto root = docx::parse(**part);                // the document element
//   for (const docx::El& p : root->elements()) if (p.name == "p") ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/xml/reader.hpp"
#include "base/xml/tree.hpp"
#include "base/zip/reader.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_textimport::docx {

// The most elements open at once that `parse` accepts.
inline constexpr std::size_t kMaxDepth = 256;
inline constexpr std::uint64_t kMiB = 1'048'576;
// The size limits of the parts, in bytes of uncompressed text.
inline constexpr std::uint64_t kPartLimit = 64 * kMiB;
// The footnote text a Word document may make at least, whatever its size; a
// larger document may make twice the size of its body and footnote parts.
inline constexpr std::uint64_t kSmallestNoteBudget = 8 * kMiB;
inline constexpr std::uint64_t kNumberingLimit = 16 * kMiB;

using base::xml::El;
using base::xml::ElementRange;
using base::xml::Node;

// The text of a part, kept in the bytes it was inflated into (valid UTF-8).
class PartText {
public:
    explicit PartText(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }
    operator std::string_view() const { return view(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The text after the last colon of a qualified name (the whole name without
// one); malformed UTF-8 becomes U+FFFD.
[[nodiscard]] std::string local(std::string_view qualified);

// One part of the package as text: none when it is absent or cannot be read
// (encrypted, damaged, not UTF-8); an error, "{} is larger than {} MiB
// uncompressed", when it inflates to more than `limit` bytes. At most limit + 1
// bytes are ever inflated.
[[nodiscard]] std::expected<std::optional<PartText>, ImportError> part_capped(const base::zip::Archive& archive,
                                                                              std::string_view name,
                                                                              std::uint64_t limit);

// The document element of a part; an element with an empty name when there is
// none. Fails with the XML reader's description of the first fault, elements
// nested deeper than kMaxDepth included.
[[nodiscard]] std::expected<El, ImportError> parse(std::string_view text);

// Builds element trees from the pull reader's events by the rules of `parse`;
// one builder may build many trees in turn.
class TreeBuilder {
public:
    // A start tag opens an element; an empty-element tag adds a whole one.
    void start(std::string_view qualified, std::span<const base::xml::Attribute> attributes);
    void empty(std::string_view qualified, std::span<const base::xml::Attribute> attributes);
    // Closes the innermost open element.
    void end();
    // Character data as written, and an entity or character reference by name;
    // each a text node of its own (none outside every element).
    void text(std::string_view raw);
    void reference(std::string_view name);
    // The first element finished at the top, or an element with an empty name;
    // the builder starts afresh.
    [[nodiscard]] El take();

private:
    base::xml::TreeBuilder tree_;
};

// The archive over a file's bytes, or the archive reader's description of why it cannot be opened.
[[nodiscard]] std::expected<base::zip::Archive, ImportError> open_package(std::span<const std::uint8_t> bytes);

// A decimal floating-point number written without surrounding white space (an
// optional sign, digits with an optional fraction, an optional exponent).
[[nodiscard]] std::optional<double> decimal(std::string_view text);

// An on/off value: off only for "false", "none" and "0".
[[nodiscard]] constexpr bool toggle_on(std::string_view value) {
    return value != "false" && value != "none" && value != "0";
}

}  // namespace velmora_textimport::docx

namespace velmora_textimport::docx {

// An optional "+" and ASCII digits, nothing else, within 64 bits.
[[nodiscard]] std::optional<std::uint64_t> unsigned_decimal(std::string_view text);
// An optional "+" or "-" and ASCII digits, nothing else, within 64 bits.
[[nodiscard]] std::optional<std::int64_t> signed_decimal(std::string_view text);

}  // namespace velmora_textimport::docx
