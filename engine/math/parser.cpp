/*
 * Turns TeX-like math source into a tree of nodes by recursive descent over decoded code points.
 * `list` gathers the items of a row and binds `^` and `_` to the item before them, `atom` reads
 * one item, `command_node` builds the node for a backslash command, and `arg` fetches its
 * operands. They share the cursor `pos_`, which moves only forward, and `depth_`, which caps the
 * recursion. Malformed input raises no error: missing parts become empty rows or strings, and
 * unknown commands become text.
 */
#include <algorithm>

#include "base/utf8.hpp"
#include "compose/hyphen/letters.hpp"
#include "engine/math/math.hpp"

namespace velmora_engine::math {

NodeBox::NodeBox() : node_(std::make_unique<Node>(Node{Row{}})) {}
NodeBox::NodeBox(Node node) : node_(std::make_unique<Node>(std::move(node))) {}
NodeBox::NodeBox(const NodeBox& other) : node_(std::make_unique<Node>(*other.node_)) {}
NodeBox& NodeBox::operator=(const NodeBox& other) {
    // The copy is finished before the old node is released, so assigning from a box inside this
    // box's own subtree works, and a failed allocation leaves the old node in place.
    if (this != &other) node_ = std::make_unique<Node>(*other.node_);
    return *this;
}
NodeBox::~NodeBox() = default;

namespace {

bool math_is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool math_is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::string math_utf8(char32_t c) {
    std::string out;
    base::utf8::append(out, c);
    return out;
}

std::string math_utf8(std::u32string_view chars) {
    std::string out;
    for (const char32_t c : chars) base::utf8::append(out, c);
    return out;
}

Node math_sym(std::string text, MathClass cls) { return Node{Sym{std::move(text), cls}}; }

struct MathSymbol {
    std::string_view name;
    std::string_view text;
    MathClass cls;
};

constexpr MathSymbol kMathSymbols[] = {
    {"alpha", "α", MathClass::Letter},      {"beta", "β", MathClass::Letter},
    {"gamma", "γ", MathClass::Letter},      {"delta", "δ", MathClass::Letter},
    {"epsilon", "ε", MathClass::Letter},    {"varepsilon", "ε", MathClass::Letter},
    {"zeta", "ζ", MathClass::Letter},       {"eta", "η", MathClass::Letter},
    {"theta", "θ", MathClass::Letter},      {"iota", "ι", MathClass::Letter},
    {"kappa", "κ", MathClass::Letter},      {"lambda", "λ", MathClass::Letter},
    {"mu", "μ", MathClass::Letter},         {"nu", "ν", MathClass::Letter},
    {"xi", "ξ", MathClass::Letter},         {"pi", "π", MathClass::Letter},
    {"rho", "ρ", MathClass::Letter},        {"sigma", "σ", MathClass::Letter},
    {"tau", "τ", MathClass::Letter},        {"phi", "φ", MathClass::Letter},
    {"varphi", "φ", MathClass::Letter},     {"chi", "χ", MathClass::Letter},
    {"psi", "ψ", MathClass::Letter},        {"omega", "ω", MathClass::Letter},
    {"Gamma", "Γ", MathClass::Ordinary},    {"Delta", "Δ", MathClass::Ordinary},
    {"Theta", "Θ", MathClass::Ordinary},    {"Lambda", "Λ", MathClass::Ordinary},
    {"Pi", "Π", MathClass::Ordinary},       {"Sigma", "Σ", MathClass::Ordinary},
    {"Phi", "Φ", MathClass::Ordinary},      {"Psi", "Ψ", MathClass::Ordinary},
    {"Omega", "Ω", MathClass::Ordinary},    {"pm", "±", MathClass::Binary},
    {"mp", "∓", MathClass::Binary},         {"times", "×", MathClass::Binary},
    {"div", "÷", MathClass::Binary},        {"cdot", "·", MathClass::Binary},
    {"le", "≤", MathClass::Relation},       {"leq", "≤", MathClass::Relation},
    {"ge", "≥", MathClass::Relation},       {"geq", "≥", MathClass::Relation},
    {"ne", "≠", MathClass::Relation},       {"neq", "≠", MathClass::Relation},
    {"equiv", "≡", MathClass::Relation},    {"approx", "≈", MathClass::Relation},
    {"in", "∈", MathClass::Relation},       {"to", "→", MathClass::Relation},
    {"rightarrow", "→", MathClass::Relation}, {"leftarrow", "←", MathClass::Relation},
    {"Rightarrow", "⇒", MathClass::Relation}, {"infty", "∞", MathClass::Ordinary},
    {"nabla", "∇", MathClass::Ordinary},    {"partial", "∂", MathClass::Ordinary},
    {"ldots", "…", MathClass::Ordinary},    {"dots", "…", MathClass::Ordinary},
    {"cdots", "⋯", MathClass::Ordinary},    {"prime", "′", MathClass::Ordinary},
    {"degree", "°", MathClass::Ordinary},
};

// Widths in em: `\,` is 3/18, `\:` and `\>` are 4/18, `\;` is 5/18. `\!` is negative and takes
// space away.
constexpr std::pair<std::string_view, double> kMathSpaces[] = {
    {" ", 0.25}, {",", 1.0 / 6.0}, {":", 2.0 / 9.0}, {">", 2.0 / 9.0}, {";", 5.0 / 18.0},
    {"!", -1.0 / 6.0}, {"quad", 1.0}, {"qquad", 2.0},
};

constexpr std::pair<std::string_view, std::string_view> kMathBigOps[] = {
    {"sum", "∑"}, {"prod", "∏"}, {"int", "∫"}, {"oint", "∮"}};

constexpr std::string_view kMathOperatorNames[] = {"ln", "sin", "cos", "tan", "log", "exp", "lim", "max", "min"};

// Raises the depth for the lifetime of the guard.
struct MathDepth {
    // Refers to the parser's own counter, so early returns and breaks restore it too. A copied
    // guard would lower the depth twice, hence the deleted copies.
    std::size_t& depth;
    explicit MathDepth(std::size_t& d) : depth(d) { ++depth; }
    ~MathDepth() { --depth; }
    MathDepth(const MathDepth&) = delete;
    MathDepth& operator=(const MathDepth&) = delete;
};

}  // namespace

Parser::Parser(std::string_view source, std::size_t depth) : depth_(depth) {
    chars_.reserve(source.size());
    // `decode` advances `offset` past each code point it reads, which is what ends the loop.
    std::size_t offset = 0;
    while (offset < source.size()) chars_.push_back(base::utf8::decode(source, offset));
}

// Used for the index of a root: `depth` carries the outer parser's level over, so nesting through
// indices counts against the same limit.
Parser::Parser(std::u32string chars, std::size_t depth) : chars_(std::move(chars)), depth_(depth) {}

Node Parser::parse() { return Node{Row{list(std::nullopt)}}; }

Node parse(std::string_view source) { return Parser(source).parse(); }

void Parser::skip_ws() {
    while (!at_end() && base::utf8::is_white_space(peek())) ++pos_;
}

// Gives the last item of `list` a superscript or subscript, with an empty row as base if nothing
// precedes, as in `^2`. An item that is already Scripts is filled in and not wrapped, so `x_1^2`
// yields one node; a repeated side replaces the earlier one, so `x^2^3` keeps 3.
void Parser::attach_script(std::vector<Node>& list, char32_t which, Node script) {
    Node last = Node{Row{}};
    if (!list.empty()) {
        last = std::move(list.back());
        list.pop_back();
    }
    if (auto* scripts = std::get_if<Scripts>(&last.v)) {
        (which == U'^' ? scripts->sup : scripts->sub) = NodeBox(std::move(script));
        list.push_back(std::move(last));
        return;
    }
    Scripts made{.base = NodeBox(std::move(last)), .sup = std::nullopt, .sub = std::nullopt};
    (which == U'^' ? made.sup : made.sub) = NodeBox(std::move(script));
    list.push_back(Node{std::move(made)});
}

// Reads items until `end`, which it consumes, or until the input runs out, so an unclosed group
// ends quietly. At the depth limit it returns an empty list and consumes nothing; a caller that
// opened a brace has already stepped past it, so parsing still advances.
std::vector<Node> Parser::list(std::optional<char32_t> end) {
    std::vector<Node> out;
    if (depth_ >= kMaxDepth) return out;
    MathDepth guard(depth_);
    while (true) {
        skip_ws();
        if (at_end()) break;
        const char32_t c = peek();
        if (end && c == *end) {
            ++pos_;
            break;
        }
        // Scripts are handled here and not in `atom`, because they need the item already stored in
        // `out`.
        if (c == U'^' || c == U'_') {
            ++pos_;
            Node script = arg();
            attach_script(out, c, std::move(script));
            continue;
        }
        if (auto node = atom()) out.push_back(std::move(*node));
    }
    return out;
}

// Reads the body of `\left` up to `\right`, leaving the cursor just after that word so that the
// caller can read the closing delimiter. Without `\right` the body can run to the end of the
// input.
std::vector<Node> Parser::list_until_right() {
    std::vector<Node> out;
    if (depth_ >= kMaxDepth) return out;
    MathDepth guard(depth_);
    static constexpr std::u32string_view kRight = U"\\right";
    while (true) {
        skip_ws();
        if (at_end()) break;
        // `\right` closes the body only as a whole command name, so that
        // `\rightarrow` inside the body stays the arrow.
        if (std::u32string_view(chars_).substr(pos_, kRight.size()) == kRight) {
            const std::size_t after = pos_ + kRight.size();
            // The size test comes first because `after` equals the size when `\right` ends the
            // input.
            if (after >= chars_.size() || !math_is_ascii_letter(chars_[after])) {
                pos_ = after;
                break;
            }
        }
        std::optional<Node> node;
        {
            // The body holds one level and the item being read another, so a `\left` directly
            // inside a `\left` costs two levels of the limit.
            MathDepth deeper(depth_);
            node = atom();
        }
        if (!node) break;
        out.push_back(std::move(*node));
        while (true) {
            skip_ws();
            if (at_end() || (peek() != U'^' && peek() != U'_')) break;
            const char32_t which = peek();
            ++pos_;
            MathDepth deeper(depth_);
            Node script = arg();
            attach_script(out, which, std::move(script));
        }
    }
    return out;
}

// Reads one operand: a braced group or a single atom. A run of digits is one atom, so `\frac12`
// gets 12 as numerator and an empty denominator. The guard bounds chains such as `\sqrt\sqrt x`,
// which recurse without passing through `list`.
Node Parser::arg() {
    if (depth_ >= kMaxDepth) return Node{Row{}};
    MathDepth guard(depth_);
    skip_ws();
    if (!at_end() && peek() == U'{') {
        ++pos_;
        return Node{Row{list(U'}')}};
    }
    if (auto node = atom()) return std::move(*node);
    return Node{Row{}};
}

// Expects the cursor just after the backslash and skips no whitespace, since a backslash and a
// space form a command of their own. Letters are taken as a run, so `\alpha2` gives `alpha` and
// leaves 2; any other character stands alone.
std::string Parser::command() {
    if (at_end()) return {};
    if (!math_is_ascii_letter(peek())) return math_utf8(chars_[pos_++]);
    const std::size_t start = pos_;
    while (!at_end() && math_is_ascii_letter(peek())) ++pos_;
    return math_utf8(std::u32string_view(chars_).substr(start, pos_ - start));
}

// An empty string means no delimiter: `.` asks for that, and the end of input or a command not
// listed here gives the same.
std::string Parser::delimiter() {
    skip_ws();
    if (at_end()) return {};
    const char32_t c = chars_[pos_++];
    if (c == U'.') return {};
    if (c != U'\\') return math_utf8(c);
    const std::string name = command();
    if (name == "{" || name == "}") return name;
    if (name == "|") return "‖";
    if (name == "langle") return "⟨";
    if (name == "rangle") return "⟩";
    return {};
}

// Takes the text verbatim, spaces included, without parsing it as math. `open` counts braces, so
// for `{a {b} c}` it goes 1, 2, 1, 0 and the inner pair stays in the text. Without a brace a
// single character is taken.
std::string Parser::raw_group() {
    skip_ws();
    if (at_end()) return {};
    if (peek() != U'{') return math_utf8(chars_[pos_++]);
    ++pos_;
    const std::size_t start = pos_;
    std::size_t open = 1;
    while (!at_end()) {
        const char32_t c = peek();
        if (c == U'{') {
            ++open;
        } else if (c == U'}' && --open == 0) {
            break;
        }
        ++pos_;
    }
    std::string text = math_utf8(std::u32string_view(chars_).substr(start, pos_ - start));
    if (!at_end()) ++pos_;  // the closing brace
    return text;
}

std::optional<Node> Parser::atom() {
    skip_ws();
    if (at_end()) return std::nullopt;
    const char32_t c = peek();
    if (c == U'\\') {
        ++pos_;
        return command_node(command());
    }
    if (c == U'{') {
        ++pos_;
        return Node{Row{list(U'}')}};
    }
    // Dots join the run wherever they stand, so `1.2.3` is one Number.
    if (math_is_digit(c) || c == U'.') {
        const std::size_t start = pos_;
        while (!at_end() && (math_is_digit(peek()) || peek() == U'.')) ++pos_;
        return math_sym(math_utf8(std::u32string_view(chars_).substr(start, pos_ - start)), MathClass::Number);
    }
    // Stepping past the character before classifying it means that a call which finds input always
    // consumes some, so the loops in `list` and `list_until_right` end.
    ++pos_;
    if (math_is_ascii_letter(c) || velmora_compose::hyphen::is_letter(c)) return math_sym(math_utf8(c), MathClass::Letter);
    switch (c) {
        case U'\'': return math_sym("′", MathClass::Ordinary);
        case U'*': return math_sym("∗", MathClass::Binary);
        case U'+': return math_sym("+", MathClass::Binary);
        case U'-': return math_sym("−", MathClass::Binary);
        case U',':
        case U';': return math_sym(math_utf8(c), MathClass::Punct);
        case U'<':
        case U'=':
        case U'>': return math_sym(math_utf8(c), MathClass::Relation);
        default: return math_sym(math_utf8(c), MathClass::Ordinary);
    }
}

Node Parser::command_node(const std::string& name) {
    if (name == "frac" || name == "dfrac" || name == "tfrac") {
        Node num = arg();
        Node den = arg();
        return Node{Frac{NodeBox(std::move(num)), NodeBox(std::move(den))}};
    }
    if (name == "sqrt") {
        skip_ws();
        std::optional<NodeBox> index;
        if (!at_end() && peek() == U'[') {
            ++pos_;
            // The index ends at the first `]`, without counting brackets: `\sqrt[a[b]]{x}` takes
            // `a[b` as index and the second `]` as its body.
            const std::size_t start = pos_;
            while (!at_end() && peek() != U']') ++pos_;
            std::u32string inner = chars_.substr(start, pos_ - start);
            if (!at_end()) ++pos_;
            Parser nested(std::move(inner), depth_ + 1);
            index = NodeBox(nested.parse());
        }
        Node body = arg();
        return Node{Sqrt{NodeBox(std::move(body)), std::move(index)}};
    }
    if (name == "left") {
        // These three calls must keep this order, as each starts where the previous one left the
        // cursor.
        std::string left = delimiter();
        std::vector<Node> body = list_until_right();
        std::string right = delimiter();
        return Node{Delimited{std::move(left), std::move(right), NodeBox(Node{Row{std::move(body)}})}};
    }
    if (name == "text" || name == "mathrm" || name == "textrm" || name == "operatorname") {
        return Node{Text{raw_group()}};
    }
    if (std::ranges::find(kMathOperatorNames, name) != std::end(kMathOperatorNames)) return Node{Text{name}};
    for (const auto& [op, text] : kMathBigOps) {
        if (name == op) return Node{BigOp{std::string(text)}};
    }
    for (const auto& [space, em] : kMathSpaces) {
        if (name == space) return Node{Space{em}};
    }
    if (name == "#" || name == "$" || name == "%" || name == "&" || name == "_") return math_sym(name, MathClass::Ordinary);
    if (name == "{" || name == "}") return math_sym(name, MathClass::Punct);
    for (const MathSymbol& symbol : kMathSymbols) {
        if (name == symbol.name) return math_sym(std::string(symbol.text), symbol.cls);
    }
    // An unknown command shows its own source, backslash included; a lone backslash at the end of
    // input has an empty name and shows as itself. What follows is left for the caller, so
    // `\mathbf{x}` gives the text and then a row.
    return Node{Text{"\\" + name}};
}

}  // namespace velmora_engine::math
