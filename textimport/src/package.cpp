// Reading package parts and building their element trees over the pull reader.
#include "textimport/src/package.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace velmora_textimport::docx {

namespace {

// Names lose their prefix, so "w:val" becomes "val", and attributes that differ only in their
// prefix end up with the same name. A value that cannot be normalized becomes an empty string,
// which keeps the attribute present rather than failing the part.
El office_element(std::string_view qualified, std::span<const base::xml::Attribute> attributes) {
    El el(local(qualified));
    el.attrs.reserve(attributes.size());
    for (const base::xml::Attribute& attribute : attributes) {
        auto value = base::xml::normalize_attribute(attribute.raw);
        el.attrs.emplace_back(local(attribute.name), value ? std::move(*value) : std::string());
    }
    return el;
}

}  // namespace

// Cuts after the last colon, so "a:b:c" gives "c"; a name without a colon is kept whole.
std::string local(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    if (colon != std::string_view::npos) qualified.remove_prefix(colon + 1);
    return base::utf8::lossy(qualified);
}

// Only a part over `limit` is an error. A part that is absent, cannot be read for another reason
// or is not valid UTF-8 gives an empty optional, and the caller cannot tell these three apart.
std::expected<std::optional<PartText>, ImportError> part_capped(const base::zip::Archive& archive,
                                                                std::string_view name, std::uint64_t limit) {
    const base::zip::Entry* entry = archive.find(name);
    if (entry == nullptr) return std::nullopt;
    auto bytes = archive.read(*entry, limit);
    if (!bytes) {
        if (bytes.error().kind == base::zip::ErrorKind::TooLarge) {
            return std::unexpected(
                ImportError::unreadable(fmt::format("{} is larger than {} MiB uncompressed", name, limit / kMiB)));
        }
        return std::nullopt;
    }
    PartText text(std::move(*bytes));
    if (!base::utf8::is_valid(text.view())) return std::nullopt;
    return std::optional<PartText>(std::move(text));
}

std::expected<base::zip::Archive, ImportError> open_package(std::span<const std::uint8_t> bytes) {
    auto archive = base::zip::Archive::open(bytes);
    if (!archive) return std::unexpected(ImportError::unreadable(archive.error().text()));
    return std::move(*archive);
}

// The element stays open, taking in what follows as its content, until the matching `end`; `empty`
// adds a finished element instead.
void TreeBuilder::start(std::string_view qualified, std::span<const base::xml::Attribute> attributes) {
    tree_.open(office_element(qualified, attributes));
}

void TreeBuilder::empty(std::string_view qualified, std::span<const base::xml::Attribute> attributes) {
    tree_.add(office_element(qualified, attributes));
}

void TreeBuilder::end() { (void)tree_.close(); }

// Text outside the root element, such as the line break after an XML declaration, has no element
// to belong to and is dropped.
void TreeBuilder::text(std::string_view raw) {
    if (!tree_.inside()) return;
    std::string data;
    base::xml::append_char_data(data, raw);
    tree_.add(std::move(data));
}

// Character references such as "#65" and predefined names such as "amp" take separate lookups. A
// name that neither resolves adds an empty string, so the text around it survives.
void TreeBuilder::reference(std::string_view name) {
    if (!tree_.inside()) return;
    std::string data;
    if (name.starts_with('#')) {
        if (const auto c = base::xml::char_reference(name)) base::utf8::append(data, *c);
    } else if (const auto c = base::xml::predefined_entity(name)) {
        data.push_back(*c);
    }
    tree_.add(std::move(data));
}

// Without a root the result is a default element, not an error.
El TreeBuilder::take() {
    std::optional<El> root = tree_.take();
    return root ? std::move(*root) : El();
}

// Drives the builder with one reader event at a time until the input ends or the reader reports an
// error; in the latter case the partly built tree is discarded with the builder.
std::expected<El, ImportError> parse(std::string_view text) {
    base::xml::Reader reader(text, {.max_depth = kMaxDepth});
    TreeBuilder builder;
    for (;;) {
        auto event = reader.next();
        if (!event) return std::unexpected(ImportError::unreadable(event.error().text()));
        switch (event->kind) {
            case base::xml::EventKind::StartTag: builder.start(event->name, reader.attributes()); break;
            case base::xml::EventKind::EmptyTag: builder.empty(event->name, reader.attributes()); break;
            case base::xml::EventKind::EndTag: builder.end(); break;
            case base::xml::EventKind::Text: builder.text(event->text); break;
            case base::xml::EventKind::Reference: builder.reference(event->name); break;
            // CDATA content is dropped with comments, declarations and instructions.
            case base::xml::EventKind::CData:
            case base::xml::EventKind::Comment:
            case base::xml::EventKind::Declaration:
            case base::xml::EventKind::Pi:
            case base::xml::EventKind::DocType: break;
            case base::xml::EventKind::End:
                // Input can end while elements are still open, as in a part cut short; without
                // this test its incomplete tree would pass for a whole one.
                if (reader.depth() > 0) return std::unexpected(ImportError::unreadable(reader.unclosed_error().text()));
                return builder.take();
        }
    }
}

// Accepts one optional sign and needs the whole text to be a number: "+1.5" gives 1.5 and "-.5"
// gives -0.5, but "12pt" gives none.
std::optional<double> decimal(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    const std::string_view body = digits.starts_with('-') ? digits.substr(1) : digits;
    // `from_chars` also reads "inf" and "nan"; asking for a digit or a point first keeps them out.
    // A lone "." passes here and fails in the conversion.
    if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return std::nullopt;
    // The sizes differ only when a plus was removed above.
    if (digits.size() != text.size() && digits.starts_with('-')) return std::nullopt;  // "+-1"
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace velmora_textimport::docx

namespace velmora_textimport::docx {

// The plus is removed by hand because `from_chars` takes none. It takes no minus for an unsigned
// type either, so "-1" gives none, as does 18446744073709551616, one more than 64 bits hold.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> signed_decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // With the plus gone, `from_chars` would read the rest of "+-5" as -5.
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty() || text == "-") return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number outside the 64-bit range sets `ec`, and trailing characters leave `end` short of
    // the text's end, so "5 " gives none rather than 5.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace velmora_textimport::docx
