// Parsing a part into an element tree over the pull reader.
#include <deque>
#include <unordered_set>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/xml/reader.hpp"
#include "idml/xml.hpp"

namespace velmora_idml::xml {

namespace {

std::string lossy_utf8(std::string_view raw) { return base::utf8::lossy(raw); }

std::expected<El, std::string> element_of(std::string_view name, std::span<const base::xml::Attribute> attributes) {
    El el(lossy_utf8(name));
    el.attrs.reserve(attributes.size());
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
        std::unordered_set<std::string_view> seen;
        for (const auto& attribute : el.attrs)
            if (!seen.insert(attribute.first).second)
                return std::unexpected(fmt::format("attribute `{}` is repeated", attribute.first));
    }
    return el;
}

}  // namespace

std::expected<El, std::string> parse(std::string_view bytes) {
    base::xml::Reader reader(bytes, {.max_depth = kMaxDepth});
    // The open elements, without their children; the bottom one is the
    // document node. The children of all open elements wait in `pending` (in
    // blocks, so it never holds a long list twice), each element's from its
    // entry in `starts` on, and move into a list of exactly their number when
    // the element closes.
    std::vector<El> open;
    open.emplace_back("#document");
    std::deque<Node> pending;
    std::vector<std::size_t> starts{0};
    std::string scratch;
    auto push_data = [&](std::string_view data) {
        if (data.empty()) return;
        if (pending.size() > starts.back()) {
            if (auto* text = std::get_if<Text>(&pending.back().value)) {
                text->text += data;
                return;
            }
        }
        pending.emplace_back(Text{std::string(data)});
    };
    for (;;) {
        auto event = reader.next();
        if (!event) return std::unexpected(event.error().text());
        switch (event->kind) {
            case base::xml::EventKind::StartTag:
            case base::xml::EventKind::EmptyTag: {
                auto el = element_of(event->name, reader.attributes());
                if (!el) return std::unexpected(std::move(el.error()));
                if (event->kind == base::xml::EventKind::EmptyTag) {
                    pending.emplace_back(std::move(*el));
                    break;
                }
                open.push_back(std::move(*el));
                starts.push_back(pending.size());
                break;
            }
            case base::xml::EventKind::EndTag: {
                if (open.size() <= 1) return std::unexpected(std::string("unbalanced end tag"));
                El done = std::move(open.back());
                open.pop_back();
                const std::size_t from = starts.back();
                starts.pop_back();
                // Filled from the back while `pending` gives its blocks back, so
                // a long list is never held twice.
                const std::size_t count = pending.size() - from;
                done.children.resize(count);
                for (std::size_t i = count; i-- > 0;) {
                    done.children[i] = std::move(pending.back());
                    pending.pop_back();
                }
                pending.emplace_back(std::move(done));
                break;
            }
            case base::xml::EventKind::Text:
                if (open.size() > 1) {
                    scratch.clear();
                    base::xml::append_char_data(scratch, event->text);
                    push_data(scratch);
                }
                break;
            case base::xml::EventKind::CData:
                scratch.clear();
                base::xml::append_char_data(scratch, lossy_utf8(event->text));
                push_data(scratch);
                break;
            case base::xml::EventKind::Reference:
                if (open.size() > 1) {
                    scratch.clear();
                    if (event->name.starts_with('#')) {
                        if (const auto c = base::xml::char_reference(event->name)) base::utf8::append(scratch, *c);
                    } else if (const auto c = base::xml::predefined_entity(event->name)) {
                        scratch.push_back(*c);
                    }
                    push_data(scratch);
                }
                break;
            case base::xml::EventKind::Pi:
                if (open.size() > 1) {
                    pending.emplace_back(
                        Pi{lossy_utf8(event->name), lossy_utf8(base::utf8::trim_white_space(event->text))});
                }
                break;
            case base::xml::EventKind::Comment:
            case base::xml::EventKind::Declaration:
            case base::xml::EventKind::DocType: break;
            case base::xml::EventKind::End: {
                if (open.size() > 1) return std::unexpected(std::string("unexpected end of document"));
                for (Node& node : pending) {
                    if (El* el = node.el()) return std::move(*el);
                }
                return std::unexpected(std::string("empty document"));
            }
        }
    }
}

}  // namespace velmora_idml::xml
