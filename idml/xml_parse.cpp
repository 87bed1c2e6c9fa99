// Parsing a part into an element tree over the pull reader.
#include <unordered_set>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/xml/reader.hpp"
#include "idml/xml.hpp"

namespace velmora_idml::xml {

namespace {

std::string lossy_utf8(std::string_view raw) { return base::utf8::lossy(raw); }

// Builds one element from a tag. Values that normalize_attribute rejects do not fail the element:
// the raw text is kept instead, converted by lossy_utf8. The one error returned is a name repeated
// after conversion.
std::expected<El, std::string> element_of(std::string_view name, std::span<const base::xml::Attribute> attributes) {
    El el(lossy_utf8(name));
    el.attrs.reserve(attributes.size());
    // Stays false while each name comes through conversion unchanged, so the search for repeats,
    // with its hash set, runs just for elements where a name was altered.
    bool replaced = false;
    for (const base::xml::Attribute& attribute : attributes) {
        auto value = base::xml::normalize_attribute(attribute.raw);
        std::string attribute_name = lossy_utf8(attribute.name);
        replaced = replaced || attribute_name != attribute.name;
        el.attrs.emplace_back(std::move(attribute_name), value ? std::move(*value) : lossy_utf8(attribute.raw));
    }
    // Names told apart only by bytes that are not UTF-8 become one name once those bytes are replaced; the
    // element would be written with a repeated attribute, so it is refused as the reader refuses a repeat.
    if (replaced) {
        // The set holds views into the strings of el.attrs, so el.attrs must not grow or be moved
        // while it is in use.
        std::unordered_set<std::string_view> seen;
        for (const auto& attribute : el.attrs)
            if (!seen.insert(attribute.first).second)
                return std::unexpected(fmt::format("attribute `{}` is repeated", attribute.first));
    }
    return el;
}

}  // namespace

// Pulls events until End or the first error. The builder keeps the open elements, so the tree
// grows in document order, and a failure returns the error text without a partial tree.
std::expected<El, std::string> parse(std::string_view bytes) {
    base::xml::Reader reader(bytes, {.max_depth = kMaxDepth});
    base::xml::TreeBuilder builder;
    // One buffer serves all character data; each case clears it first, or text from an earlier
    // event would be added again.
    std::string scratch;
    for (;;) {
        auto event = reader.next();
        if (!event) return std::unexpected(event.error().text());
        switch (event->kind) {
            case base::xml::EventKind::StartTag:
            case base::xml::EventKind::EmptyTag: {
                auto el = element_of(event->name, reader.attributes());
                if (!el) return std::unexpected(std::move(el.error()));
                if (event->kind == base::xml::EventKind::EmptyTag) {
                    // An empty tag goes in as a finished child. A start tag is opened instead and
                    // takes in what follows until its end tag closes it.
                    builder.add(std::move(*el));
                } else {
                    builder.open(std::move(*el));
                }
                break;
            }
            case base::xml::EventKind::EndTag:
                if (!builder.close()) return std::unexpected(std::string("unbalanced end tag"));
                break;
            case base::xml::EventKind::Text:
                // Character data outside the root, such as the line break after an XML
                // declaration, is dropped.
                if (builder.inside()) {
                    scratch.clear();
                    base::xml::append_char_data(scratch, event->text);
                    builder.add_merged_text(scratch);
                }
                break;
            case base::xml::EventKind::CData:
                scratch.clear();
                base::xml::append_char_data(scratch, lossy_utf8(event->text));
                builder.add_merged_text(scratch);
                break;
            case base::xml::EventKind::Reference:
                if (builder.inside()) {
                    scratch.clear();
                    // The name comes without "&" and ";": "#65" appends "A", "amp" appends "&".
                    // Another name leaves scratch empty and adds no characters.
                    if (event->name.starts_with('#')) {
                        if (const auto c = base::xml::char_reference(event->name)) base::utf8::append(scratch, *c);
                    } else if (const auto c = base::xml::predefined_entity(event->name)) {
                        scratch.push_back(*c);
                    }
                    builder.add_merged_text(scratch);
                }
                break;
            case base::xml::EventKind::Pi:
                if (builder.inside()) {
                    builder.add(Pi{lossy_utf8(event->name), lossy_utf8(base::utf8::trim_white_space(event->text))});
                }
                break;
            case base::xml::EventKind::Comment:
            case base::xml::EventKind::Declaration:
            case base::xml::EventKind::DocType: break;
            case base::xml::EventKind::End: {
                // Input that stops with an element still open is an error, even if all events
                // before it were well formed.
                if (builder.inside()) return std::unexpected(std::string("unexpected end of document"));
                auto root = builder.take();
                if (!root) return std::unexpected(std::string("empty document"));
                return std::move(*root);
            }
        }
    }
}

}  // namespace velmora_idml::xml
