// The element tree: its life cycle without recursion, its queries and builders.
#include "base/xml/tree.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace base::xml {

namespace {

// An element with the name and attributes of `from` and no children.
El tree_shallow_copy(const El& from) {
    El out(from.name);
    out.attrs = from.attrs;
    return out;
}

// Copies `from` into the empty `to`, level by level: a child list is filled
// whole before any of its elements is filled, so the addresses taken stay put.
void tree_copy_children(const std::vector<Node>& from, std::vector<Node>& to) {
    // Pairs of a source list and the empty list that receives its copy. Jobs are taken from the
    // back; their order does not matter, since each one fills a list of its own.
    std::vector<std::pair<const std::vector<Node>*, std::vector<Node>*>> jobs{{&from, &to}};
    while (!jobs.empty()) {
        const auto [source, target] = jobs.back();
        jobs.pop_back();
        target->reserve(source->size());
        for (const Node& node : *source) {
            if (const El* el = node.el()) {
                // Pushing the node itself would run the copy constructor of `El`, which calls this
                // function again, one call deeper per level. The shallow copy leaves the children
                // to a later job.
                target->emplace_back(tree_shallow_copy(*el));
            } else {
                target->push_back(node);
            }
        }
        // Each source node gave one target node, so the index matches on both sides. Pointers into
        // the target are taken here, after its last insertion; taken during the loop above, they
        // would depend on the reserved capacity.
        for (std::size_t i = 0; i < source->size(); ++i) {
            const El* el = (*source)[i].el();
            if (el != nullptr && !el->children.empty()) jobs.emplace_back(&el->children, &(*target)[i].el()->children);
        }
    }
}

// Empties a child list without recursion: grandchildren are moved out before
// their parents are destroyed, so every element destroyed has no children.
void tree_release_children(std::vector<Node>& children) {
    // A list whose elements are all childless needs no work list. It then stays in place, and the
    // caller destroys or replaces it.
    const bool deep = std::any_of(children.begin(), children.end(), [](const Node& node) {
        const El* el = node.el();
        return el != nullptr && !el->children.empty();
    });
    if (!deep) return;  // the children's own lists are empty: destroying them recurses no further
    std::vector<std::vector<Node>> pending;
    pending.push_back(std::move(children));
    children.clear();
    while (!pending.empty()) {
        // For a > b > c, releasing a's children starts with the list [b]. The loop moves [c] out
        // of b, b is destroyed childless when `list` goes out of scope, and the next round does
        // the same for [c].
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

}  // namespace

// The special members are defined here because `Node`, the element type of `children`, is still
// incomplete inside the class body.
El::El() = default;
El::El(std::string name) : name(std::move(name)) {}

El::El(const El& other) : name(other.name), attrs(other.attrs) { tree_copy_children(other.children, children); }

El::El(El&& other) noexcept = default;

El& El::operator=(const El& other) {
    if (this != &other) {
        // The copy is finished before anything here changes, so a failed allocation leaves this
        // element as it was, and `other` may even be one of its descendants.
        El copy(other);
        *this = std::move(copy);
    }
    return *this;
}

El& El::operator=(El&& other) noexcept {
    if (this != &other) {
        // From here on the old descendants may be gone, so `other` must not be one of them.
        tree_release_children(children);
        name = std::move(other.name);
        attrs = std::move(other.attrs);
        children = std::move(other.children);
    }
    return *this;
}

El::~El() { tree_release_children(children); }

// Attributes compare in order, so the same pairs in another order make two elements unequal.
// Adjacent texts are not joined: "ab" differs from "a" followed by "b".
bool operator==(const El& a, const El& b) {
    std::vector<std::pair<const El*, const El*>> stack{{&a, &b}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x->name != y->name || x->attrs != y->attrs || x->children.size() != y->children.size()) return false;
        for (std::size_t i = 0; i < x->children.size(); ++i) {
            const Node& m = x->children[i];
            const Node& n = y->children[i];
            // Once the kinds agree, `n.el()` below cannot be null. A text and a CDATA section with
            // the same characters count as different.
            if (m.value.index() != n.value.index()) return false;
            // Elements go on the stack instead of through the variant's own comparison, which
            // would call this operator again for each level.
            if (const El* el = m.el()) {
                stack.emplace_back(el, n.el());
            } else if (m.value != n.value) {
                return false;
            }
        }
    }
    return true;
}

// "idPkg:Story" gives "Story", and a name without a colon is returned whole. The view points into
// `name` and lasts only while that is unchanged.
std::string_view El::local() const {
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
}

std::optional<std::string_view> El::get(std::string_view attribute) const {
    for (const auto& [key, value] : attrs) {
        if (key == attribute) return std::string_view(value);
    }
    return std::nullopt;
}

// Only the first "Properties" child is searched: if it lacks the name, a later one is not tried.
const El* El::prop_el(std::string_view name_) const {
    const El* properties = child("Properties");
    return properties == nullptr ? nullptr : properties->child(name_);
}

// Returns an owned string because the text content is built on the spot, so there is nothing
// lasting for a view to point to.
std::optional<std::string> El::prop(std::string_view name_) const {
    if (const auto value = get(name_)) return std::string(*value);
    if (const El* el = prop_el(name_)) return el->text_content();
    return std::nullopt;
}

std::optional<double> El::num(std::string_view name_) const {
    const auto text = prop(name_);
    if (!text) return std::nullopt;
    return parse_number(base::utf8::trim_white_space(*text));
}

// "1e999" parses as infinity in `num` and so gives none here, just like a missing or malformed
// value.
std::optional<double> El::finite_num(std::string_view name_) const {
    const auto value = num(name_);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<bool> El::boolean(std::string_view name_) const {
    const auto text = prop(name_);
    if (!text) return std::nullopt;
    const std::string_view trimmed = base::utf8::trim_white_space(*text);
    if (trimmed == "true") return true;
    if (trimmed == "false") return false;
    return std::nullopt;
}

// With the name "b", <b/> gives "true", <b val="0"/> gives "0" uninterpreted, and no such child
// gives none. The child is matched by local name but "val" exactly, so a prefixed attribute name
// is not found.
std::optional<std::string_view> El::val(std::string_view name_) const {
    const El* el = child(name_);
    if (el == nullptr) return std::nullopt;
    if (const auto value = el->get("val")) return value;
    return std::string_view("true");
}

std::string El::text_content() const {
    std::string out;
    std::vector<std::pair<const std::vector<Node>*, std::size_t>> stack{{&children, 0}};
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before a nested list is pushed: the push may reallocate the stack and
        // invalidate `list` and `index`. It also makes the outer list resume after the element, so
        // "x", <b>y</b>, "z" gives "xyz".
        const Node& node = (*list)[index++];
        if (const El* el = node.el()) {
            if (!el->children.empty()) stack.emplace_back(&el->children, 0);
        } else if (const auto* text = std::get_if<Text>(&node.value)) {
            out += text->text;
        } else if (const auto* cdata = std::get_if<CData>(&node.value)) {
            out += cdata->text;
        }
    }
    return out;
}

ElementRange El::elements() const {
    return {children.data(), children.data() + children.size()};
}

std::vector<El> El::cloned_elements() const {
    std::vector<El> out;
    for (const El& el : elements()) out.push_back(el);
    return out;
}

std::vector<const El*> El::find_all(std::string_view local_name) const {
    std::vector<const El*> out;
    for (const El& el : elements()) {
        if (el.local() == local_name) out.push_back(&el);
    }
    return out;
}

const El* El::child(std::string_view local_name) const {
    for (const El& el : elements()) {
        if (el.local() == local_name) return &el;
    }
    return nullptr;
}

void El::set(std::string_view attribute, std::string_view value) {
    for (auto& [key, existing] : attrs) {
        if (key == attribute) {
            // The new string is built before the old one is replaced, so `value` may be a view of
            // the old value.
            existing = std::string(value);
            return;
        }
    }
    attrs.emplace_back(std::string(attribute), std::string(value));
}

void El::set(std::string_view attribute, bool value) { set(attribute, std::string_view(value ? "true" : "false")); }
void El::set(std::string_view attribute, std::uint64_t value) { set(attribute, std::to_string(value)); }
void El::set(std::string_view attribute, std::int32_t value) { set(attribute, std::to_string(value)); }
void El::set(std::string_view attribute, std::uint32_t value) { set(attribute, std::to_string(value)); }

// Works on a temporary so that calls can be chained. The explicit move hands the whole element on;
// returning `*this` plainly would copy the subtree.
El El::attr(std::string_view attribute, std::uint8_t value) && {
    set(attribute, static_cast<std::uint32_t>(value));
    return std::move(*this);
}

El El::attr(std::string_view attribute, std::int16_t value) && {
    set(attribute, static_cast<std::int32_t>(value));
    return std::move(*this);
}

El El::attr(std::string_view attribute, std::uint64_t value) && {
    set(attribute, value);
    return std::move(*this);
}

El El::text(std::string value) && {
    children.emplace_back(Text{std::move(value)});
    return std::move(*this);
}

void El::push(El child_) { children.emplace_back(std::move(child_)); }

void push_text(El& el, std::string_view data) {
    if (data.empty()) return;
    // Only the last child can take the data: text after an element or a CDATA section starts a new
    // node.
    if (!el.children.empty()) {
        if (auto* text = std::get_if<Text>(&el.children.back().value)) {
            text->text += data;
            return;
        }
    }
    el.children.emplace_back(Text{std::string(data)});
}

// The bottom element and its start 0 stay for the builder's lifetime, so `starts_.back()` is valid
// even with no element open.
TreeBuilder::TreeBuilder() : open_(1), starts_{0} {}

// `el` should come without children: `close` overwrites its list with the nodes gathered in
// `pending_`.
void TreeBuilder::open(El el) {
    open_.push_back(std::move(el));
    starts_.push_back(pending_.size());
}

void TreeBuilder::add(Node node) { pending_.push_back(std::move(node)); }

void TreeBuilder::add_merged_text(std::string_view data) {
    if (data.empty()) return;
    // Without this test, the text of a just opened element would be appended to a text of its
    // parent, which is then the last pending node.
    if (pending_.size() > starts_.back()) {
        if (auto* text = std::get_if<Text>(&pending_.back().value)) {
            text->text += data;
            return;
        }
    }
    pending_.emplace_back(Text{std::string(data)});
}

bool TreeBuilder::close() {
    if (!inside()) return false;
    El done = std::move(open_.back());
    open_.pop_back();
    // After open a, text x, open b, text y, `pending_` is [x, y] and b starts at 1. Closing b
    // takes y and leaves [x, b]; closing a, which starts at 0, takes both and leaves [a].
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
    return true;
}

// Call it with no element open: `pending_` then holds top-level nodes only, whereas finished
// children of an open element would be found too. Texts before the first element are skipped, and
// whatever follows it is dropped.
std::optional<El> TreeBuilder::take() {
    std::optional<El> out;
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

std::optional<double> parse_number(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    // The sign is taken off here because `std::from_chars` accepts no leading plus. A second sign
    // fails below for want of a digit.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // Only `s` is folded to lower case, so `word` must be given in lower case.
    auto lower_equals = [](std::string_view s, std::string_view word) {
        if (s.size() != word.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] + 32) : s[i];
            if (c != word[i]) return false;
        }
        return true;
    };
    if (lower_equals(body, "inf") || lower_equals(body, "infinity")) {
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (lower_equals(body, "nan")) return std::nan("");
    // digits [. digits] | . digits, then [eE [sign] digits]
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
        return i - from;
    };
    std::size_t count = digits();
    if (i < body.size() && body[i] == '.') {
        ++i;
        count += digits();
    }
    // "5." and ".5" both count one digit and pass; "." counts none and is refused.
    if (count == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    // The whole text must fit the grammar, so "12px" is refused rather than read as 12.
    if (i != body.size()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // On this error `value` is left unset by the conversion, so the text decides: "1e999" becomes
    // infinity and "1e-999" becomes zero.
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: the nearest is an infinity or zero.
        const std::size_t e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        const bool zero = body.substr(0, e).find_first_of("123456789") == std::string_view::npos;
        value = (tiny || zero) ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // The sign is applied last, so "-1e999" gives negative infinity and "-0" gives negative zero.
    return negative ? -value : value;
}

}  // namespace base::xml
