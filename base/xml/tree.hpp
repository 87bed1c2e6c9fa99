// The XML element tree that the package readers and writers share: a part
// parsed whole into elements, read through a few queries, and built in memory
// to be written back out.
//
// A tree holds elements, texts, CDATA sections and processing instructions;
// what it keeps of a part (qualified or local names, merged or separate texts,
// CDATA, instructions) is the reader's choice, made with `TreeBuilder`. No
// entity is ever declared or expanded. Trees may be as deep as any reader
// allows: copying, comparing, destroying, collecting text and writing never
// recurse.
//
//   for (const base::xml::El& story : root.elements()) ...  // child elements only
//   std::optional<std::string_view> self = el.get("Self");   // an attribute
//   const base::xml::El* body = el.child("body");             // by local name
//
// All texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace base::xml {

struct Node;
class ElementRange;

// One element.
struct El {
    // The name as the reader kept it: qualified as written (idPkg:Story), or
    // its local part only.
    std::string name;
    // (name, value) in document order, values normalized by the reader.
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;

    El();
    explicit El(std::string name);
    El(const El& other);
    El(El&& other) noexcept;
    El& operator=(const El& other);
    El& operator=(El&& other) noexcept;
    ~El();

    // --- queries ---

    // The name after its last ":".
    [[nodiscard]] std::string_view local() const;
    // The value of the first attribute of exactly this name (untrimmed).
    [[nodiscard]] std::optional<std::string_view> get(std::string_view attribute) const;
    // The text and CDATA contents of the element and all its descendants, in
    // document order.
    [[nodiscard]] std::string text_content() const;
    // The child elements in document order.
    [[nodiscard]] ElementRange elements() const;
    // Deep copies of the child elements.
    [[nodiscard]] std::vector<El> cloned_elements() const;
    // The direct child elements of this local name, in document order.
    [[nodiscard]] std::vector<const El*> find_all(std::string_view local_name) const;
    // The first of `find_all`, or null.
    [[nodiscard]] const El* child(std::string_view local_name) const;

    // --- property lookups of the package formats ---

    // IDML: in the first child element whose local name is "Properties", the
    // first child element of this local name.
    [[nodiscard]] const El* prop_el(std::string_view name) const;
    // IDML: the attribute (an empty value counts), else the text content of
    // `prop_el`, untrimmed.
    [[nodiscard]] std::optional<std::string> prop(std::string_view name) const;
    // IDML: `prop` trimmed of Unicode white space and parsed by
    // `parse_number`; NaN and infinities are numbers here (readers use
    // `finite_num`).
    [[nodiscard]] std::optional<double> num(std::string_view name) const;
    // `num` without the non-finite values, so that no NaN or infinity reaches
    // a document.
    [[nodiscard]] std::optional<double> finite_num(std::string_view name) const;
    // IDML: `prop` trimmed, exactly "true" or "false".
    [[nodiscard]] std::optional<bool> boolean(std::string_view name) const;
    // Office Open XML: of the first child element of this local name, its
    // attribute "val", or "true" when it has none; none without such a child.
    [[nodiscard]] std::optional<std::string_view> val(std::string_view name) const;

    // --- building ---

    // Replaces the value of the attribute of exactly this name in place, or
    // appends the attribute.
    void set(std::string_view attribute, std::string_view value);
    void set(std::string_view attribute, const char* value) { set(attribute, std::string_view(value)); }
    void set(std::string_view attribute, bool value);
    void set(std::string_view attribute, std::uint64_t value);
    void set(std::string_view attribute, std::int32_t value);
    void set(std::string_view attribute, std::uint32_t value);
    [[nodiscard]] El attr(std::string_view attribute, std::uint8_t value) &&;
    [[nodiscard]] El attr(std::string_view attribute, std::int16_t value) &&;
    [[nodiscard]] El attr(std::string_view attribute, std::uint64_t value) &&;
    // Appends a new text node (also an empty one, also after another text node).
    [[nodiscard]] El text(std::string value) &&;
    void push(El child);

    // --- writing ---

    // The element and its subtree at `depth` tabs, appended to `out`.
    void write(std::string& out, std::size_t depth) const;

    friend bool operator==(const El& a, const El& b);
};

struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};

struct CData {
    std::string text;
    friend bool operator==(const CData&, const CData&) = default;
};

struct Pi {
    std::string target;
    std::string data;
    friend bool operator==(const Pi&, const Pi&) = default;
};

// One child of an element.
struct Node {
    using El = xml::El;
    using Text = xml::Text;
    using CData = xml::CData;
    using Pi = xml::Pi;

    std::variant<El, Text, CData, Pi> value;

    // An empty text.
    Node() : value(Text{}) {}
    Node(El el) : value(std::move(el)) {}
    Node(Text text) : value(std::move(text)) {}
    Node(std::string text) : value(Text{std::move(text)}) {}
    Node(CData text) : value(std::move(text)) {}
    Node(Pi pi) : value(std::move(pi)) {}

    [[nodiscard]] const El* el() const { return std::get_if<El>(&value); }
    [[nodiscard]] El* el() { return std::get_if<El>(&value); }
    // The characters of a text node, or null for any other node.
    [[nodiscard]] const std::string* text() const {
        const auto* text = std::get_if<Text>(&value);
        return text == nullptr ? nullptr : &text->text;
    }
};

// The child elements of an element, skipping the other nodes.
class ElementRange {
public:
    class iterator {
    public:
        using value_type = El;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Node* at, const Node* end) : at_(at), end_(end) { settle(); }
        const El& operator*() const { return *at_->el(); }
        const El* operator->() const { return at_->el(); }
        iterator& operator++() {
            ++at_;
            settle();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

    private:
        void settle() {
            while (at_ != end_ && at_->el() == nullptr) ++at_;
        }
        const Node* at_ = nullptr;
        const Node* end_ = nullptr;
    };

    ElementRange(const Node* begin, const Node* end) : begin_(begin), end_(end) {}
    [[nodiscard]] iterator begin() const { return {begin_, end_}; }
    [[nodiscard]] iterator end() const { return {end_, end_}; }

private:
    const Node* begin_;
    const Node* end_;
};

// Builds element trees from a reader's events, without recursion: a reader
// opens and closes elements and adds the other nodes as its format keeps
// them. One builder may build many trees in turn.
class TreeBuilder {
public:
    TreeBuilder();
    // Whether an element is open.
    [[nodiscard]] bool inside() const { return open_.size() > 1; }
    // A start tag: the element, its children still to come.
    void open(El el);
    // A whole child of the innermost open element (or a node at the top).
    void add(Node node);
    // Character data for the innermost open element, merged into a text that
    // ends its children so far; empty data is ignored.
    void add_merged_text(std::string_view data);
    // Closes the innermost open element; false when none is open.
    bool close();
    // The first element finished at the top, if any; the builder starts afresh.
    [[nodiscard]] std::optional<El> take();

private:
    // The open elements without their children; the bottom one is the
    // nameless document. The children of all open elements wait in `pending_`
    // (in blocks, so it never holds a long list twice), each element's from
    // its entry in `starts_` on, and move into a list of exactly their number
    // when the element closes.
    std::vector<El> open_;
    std::deque<Node> pending_;
    std::vector<std::size_t> starts_;
};

// The number grammar of `El::num`, on untrimmed text: an optional sign, then
// digits with an optional decimal point (a digit on at least one side) and an
// optional exponent, or "inf", "infinity" or "nan" in any letter case.
[[nodiscard]] std::optional<double> parse_number(std::string_view text);

// Appends character data to an element, merging it into a text node that ends
// the element; empty data is ignored.
void push_text(El& el, std::string_view data);

// Appends text escaped for an attribute value (`attribute`) or for character
// data. Characters XML cannot carry are left out.
void escape_into(std::string& out, std::string_view text, bool attribute);

// The XML declaration line, `pi` and a line feed, then the root at depth 0.
[[nodiscard]] std::string document_with_pi(const El& root, std::string_view pi);

}  // namespace base::xml
