// Reading package parts and building the element tree over the pull reader.
#include "textimport/src/package.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace velmora_textimport::docx {

namespace {

// Copies `from` into the empty `to` level by level: a child list is filled
// whole before any of its elements is filled, so the addresses taken stay put.
void office_copy_children(const std::vector<Node>& from, std::vector<Node>& to) {
    std::vector<std::pair<const std::vector<Node>*, std::vector<Node>*>> jobs{{&from, &to}};
    while (!jobs.empty()) {
        const auto [source, target] = jobs.back();
        jobs.pop_back();
        target->reserve(source->size());
        for (const Node& node : *source) {
            if (const El* el = node.el()) {
                El shallow(el->name);
                shallow.attrs = el->attrs;
                target->emplace_back(std::move(shallow));
            } else {
                target->push_back(node);
            }
        }
        for (std::size_t i = 0; i < source->size(); ++i) {
            const El* el = (*source)[i].el();
            if (el != nullptr && !el->children.empty()) jobs.emplace_back(&el->children, &(*target)[i].el()->children);
        }
    }
}

// Empties a child list without recursion: grandchildren are moved out before
// their parents are destroyed, so every element destroyed has no children.
void office_release_children(std::vector<Node>& children) {
    const bool deep = std::any_of(children.begin(), children.end(), [](const Node& node) {
        const El* el = node.el();
        return el != nullptr && !el->children.empty();
    });
    if (!deep) return;  // the children's own lists are empty: destroying them recurses no further
    std::vector<std::vector<Node>> pending;
    pending.push_back(std::move(children));
    children.clear();
    while (!pending.empty()) {
        std::vector<Node> list = std::move(pending.back());
        pending.pop_back();
        for (Node& node : list) {
            El* el = node.el();
            if (el != nullptr && !el->children.empty()) {
                pending.push_back(std::move(el->children));
                el->children.clear();
            }
        }
    }
}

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

El::El() = default;
El::El(std::string name) : name(std::move(name)) {}
El::El(const El& other) : name(other.name), attrs(other.attrs) { office_copy_children(other.children, children); }
El::El(El&& other) noexcept = default;

El& El::operator=(const El& other) {
    if (this != &other) {
        El copy(other);
        *this = std::move(copy);
    }
    return *this;
}

El& El::operator=(El&& other) noexcept {
    if (this != &other) {
        office_release_children(children);
        name = std::move(other.name);
        attrs = std::move(other.attrs);
        children = std::move(other.children);
    }
    return *this;
}

El::~El() { office_release_children(children); }

bool operator==(const El& a, const El& b) {
    std::vector<std::pair<const El*, const El*>> stack{{&a, &b}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x->name != y->name || x->attrs != y->attrs || x->children.size() != y->children.size()) return false;
        for (std::size_t i = 0; i < x->children.size(); ++i) {
            const Node& m = x->children[i];
            const Node& n = y->children[i];
            if (m.value.index() != n.value.index()) return false;
            if (const El* el = m.el()) {
                stack.emplace_back(el, n.el());
            } else if (*m.text() != *n.text()) {
                return false;
            }
        }
    }
    return true;
}

const El* El::child(std::string_view wanted) const {
    for (const Node& node : children) {
        if (const El* el = node.el(); el != nullptr && el->name == wanted) return el;
    }
    return nullptr;
}

ElementRange El::els() const {
    const Node* data = children.data();
    return {data, data + children.size()};
}

std::optional<std::string_view> El::attr(std::string_view wanted) const {
    for (const auto& [key, value] : attrs) {
        if (key == wanted) return std::string_view(value);
    }
    return std::nullopt;
}

std::optional<std::string_view> El::val(std::string_view wanted) const {
    const El* el = child(wanted);
    if (el == nullptr) return std::nullopt;
    if (const auto value = el->attr("val")) return value;
    return std::string_view("true");
}

std::string El::text() const {
    std::string out;
    // Child lists still to visit, each with the index of its next node.
    std::vector<std::pair<const std::vector<Node>*, std::size_t>> stack{{&children, 0}};
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        const Node& node = (*list)[index++];
        if (const std::string* text = node.text()) {
            out += *text;
        } else if (const El* el = node.el(); !el->children.empty()) {
            stack.emplace_back(&el->children, 0);
        }
    }
    return out;
}

std::string local(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    if (colon != std::string_view::npos) qualified.remove_prefix(colon + 1);
    return base::utf8::lossy(qualified);
}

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

TreeBuilder::TreeBuilder() : open_(1), starts_{0} {}

void TreeBuilder::start(std::string_view qualified, std::span<const base::xml::Attribute> attributes) {
    open_.push_back(office_element(qualified, attributes));
    starts_.push_back(pending_.size());
}

void TreeBuilder::empty(std::string_view qualified, std::span<const base::xml::Attribute> attributes) {
    pending_.emplace_back(office_element(qualified, attributes));
}

void TreeBuilder::end() {
    if (open_.size() <= 1) return;
    El done = std::move(open_.back());
    open_.pop_back();
    const std::size_t from = starts_.back();
    starts_.pop_back();
    // Filled from the back while `pending_` gives its blocks back, so a long
    // list is never held twice.
    const std::size_t count = pending_.size() - from;
    done.children.resize(count);
    for (std::size_t i = count; i-- > 0;) {
        done.children[i] = std::move(pending_.back());
        pending_.pop_back();
    }
    pending_.emplace_back(std::move(done));
}

void TreeBuilder::text(std::string_view raw) {
    if (open_.size() <= 1) return;
    std::string data;
    base::xml::append_char_data(data, raw);
    pending_.emplace_back(std::move(data));
}

void TreeBuilder::reference(std::string_view name) {
    if (open_.size() <= 1) return;
    std::string data;
    if (name.starts_with('#')) {
        if (const auto c = base::xml::char_reference(name)) base::utf8::append(data, *c);
    } else if (const auto c = base::xml::predefined_entity(name)) {
        data.push_back(*c);
    }
    pending_.emplace_back(std::move(data));
}

El TreeBuilder::take() {
    El out;
    for (Node& node : pending_) {
        if (El* el = node.el()) {
            out = std::move(*el);
            break;
        }
    }
    pending_.clear();
    open_.resize(1);
    starts_.assign(1, 0);
    return out;
}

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
                if (reader.depth() > 0) return std::unexpected(ImportError::unreadable(reader.unclosed_error().text()));
                return builder.take();
        }
    }
}

std::optional<double> decimal(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    const std::string_view body = digits.starts_with('-') ? digits.substr(1) : digits;
    if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return std::nullopt;
    if (digits.size() != text.size() && digits.starts_with('-')) return std::nullopt;  // "+-1"
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace velmora_textimport::docx

namespace velmora_textimport::docx {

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
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty() || text == "-") return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace velmora_textimport::docx
