// Math expressions: a subset of LaTeX math notation parsed into a tree of
// nodes, set into boxes of glyph runs, rules and polylines, and written as a
// self-contained SVG whose size in points is the typeset size.
//
// The parser never fails: unknown commands show as their own source text,
// unbalanced braces close at the end of the input, and nesting deeper than
// 255 levels is flattened into level 255.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fonts/face.hpp"

namespace velmora_engine::math {

enum class MathClass : std::uint8_t { Letter, Number, Binary, Relation, Punct, Ordinary };

struct Node;

// A child node held alone; copying copies the subtree.
class NodeBox {
public:
    NodeBox();
    NodeBox(Node node);  // NOLINT(google-explicit-constructor)
    NodeBox(const NodeBox& other);
    NodeBox(NodeBox&&) noexcept = default;
    NodeBox& operator=(const NodeBox& other);
    NodeBox& operator=(NodeBox&&) noexcept = default;
    ~NodeBox();

    [[nodiscard]] const Node& operator*() const { return *node_; }
    [[nodiscard]] Node& operator*() { return *node_; }
    [[nodiscard]] const Node* operator->() const { return node_.get(); }
    [[nodiscard]] Node* operator->() { return node_.get(); }

private:
    std::unique_ptr<Node> node_;
};

struct Sym {
    std::string text;
    MathClass cls = MathClass::Ordinary;
};
struct Row {
    std::vector<Node> items;
};
struct Frac {
    NodeBox num;
    NodeBox den;
};
struct Sqrt {
    NodeBox body;
    std::optional<NodeBox> index;
};
struct Scripts {
    NodeBox base;
    std::optional<NodeBox> sup;
    std::optional<NodeBox> sub;
};
struct Text {
    std::string text;
};
struct Space {
    double em = 0.0;
};
struct BigOp {
    std::string op;
};
struct Delimited {
    std::string left;
    std::string right;
    NodeBox body;  // always a Row
};

struct Node {
    std::variant<Sym, Row, Frac, Sqrt, Scripts, Text, Space, BigOp, Delimited> v;
};

class Parser {
public:
    // Groups, arguments and bodies deeper than this are read as empty.
    static constexpr std::size_t kMaxDepth = 256;

    explicit Parser(std::string_view source, std::size_t depth = 0);
    Parser(std::u32string chars, std::size_t depth);

    // The whole input as one Row.
    [[nodiscard]] Node parse();

    std::vector<Node> list(std::optional<char32_t> end);
    std::vector<Node> list_until_right();
    std::optional<Node> atom();
    Node arg();
    std::string command();
    std::string delimiter();
    std::string raw_group();
    void skip_ws();

    [[nodiscard]] std::size_t pos() const { return pos_; }

private:
    std::u32string chars_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;

    [[nodiscard]] bool at_end() const { return pos_ >= chars_.size(); }
    [[nodiscard]] char32_t peek() const { return chars_[pos_]; }
    void attach_script(std::vector<Node>& list, char32_t which, Node script);
    Node command_node(const std::string& name);
};

// Parses a whole expression.
[[nodiscard]] Node parse(std::string_view source);

// --- layout ---------------------------------------------------------------

// The three faces: 0 regular serif, 1 italic serif, 2 sans (the fallback for
// characters the serif faces lack).
struct Fonts {
    std::array<velmora_fonts::fontdb::FacePtr, 3> faces;
};
// The faces of the process-wide font database (document fonts never take part).
[[nodiscard]] Fonts default_fonts();

struct Glyphs {
    std::string text;
    double x = 0, y = 0;  // left end of the baseline
    double size = 0;
    std::uint8_t font = 0;
};
struct Rule {
    double x = 0, y = 0, width = 0, height = 0;  // y: the top edge
};
struct Polyline {
    std::vector<std::pair<double, double>> points;
    double width = 0;
};
using Elem = std::variant<Glyphs, Rule, Polyline>;

// x grows right from the left edge, y down from the baseline.
struct MBox {
    std::vector<Elem> elems;
    double width = 0, height = 0, depth = 0;
};

struct MathSvg {
    std::string svg;
    double width = 0;
    double height = 0;
};

[[nodiscard]] MBox text_box(const Fonts& fonts, std::string_view text, std::uint8_t face, double size);
[[nodiscard]] MBox hbox(std::vector<std::pair<MBox, double>> parts);
[[nodiscard]] MBox zavedu(const Fonts& fonts, const Node& node, double size);
// Typesets the source at `size` points; never fails.
[[nodiscard]] MathSvg to_svg(std::string_view source, double size);
[[nodiscard]] MathSvg to_svg(const Fonts& fonts, std::string_view source, double size);

}  // namespace velmora_engine::math
