/*
 * Reads DTD text into element models and required attributes, and checks XML texts against them.
 * Parsing expands parameter entities over the whole text first, then cuts it into declarations and
 * turns each element's model into a tree of particles. Validation reads the XML into a tree of
 * nodes and walks it from the root, building an automaton for a content model the first time an
 * element needs it. The intermediate steps pass views into the text they were given, so that text
 * has to stay alive and unchanged until the results are copied into owned strings.
 */
#include "engine/dtd/dtd.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/cancel.hpp"
#include "base/utf8.hpp"
#include "base/xml/reader.hpp"

namespace velmora_engine::dtd {
namespace {

// Byte length of the white-space character at `at`, or 0 when there is none.
std::size_t dtd_space_at(std::string_view text, std::size_t at) {
    // Zero at the end of the text is what stops the loops that skip white space by adding this
    // result.
    if (at >= text.size()) return 0;
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return base::utf8::is_white_space(byte) ? 1 : 0;
    // The decoder moves `next` past the character, so the difference is its length in bytes.
    std::size_t next = at;
    const char32_t c = base::utf8::decode(text, next);
    return base::utf8::is_white_space(c) ? next - at : 0;
}

std::string_view dtd_trim_start(std::string_view text) {
    std::size_t at = 0;
    while (std::size_t n = dtd_space_at(text, at)) at += n;
    return text.substr(at);
}

// The text up to the first white-space character, and what follows it.
std::pair<std::string_view, std::string_view> dtd_split_word(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && dtd_space_at(text, at) == 0) ++at;
    return {text.substr(0, at), text.substr(at)};
}

// --- parameter entities ------------------------------------------------------------

struct EntityDecl {
    std::string_view name;
    std::string_view value;
};

// Collects name and value pairs in declaration order, which the expansion relies on. General
// entities, which lack the `%`, and literals with no closing delimiter are passed over without an
// error. Both views point into `text`.
std::vector<EntityDecl> dtd_parameter_entities(std::string_view text) {
    std::vector<EntityDecl> out;
    for (std::string_view body : declarations(text)) {
        if (!body.starts_with("ENTITY")) continue;
        std::string_view rest = dtd_trim_start(body.substr(6));
        if (!rest.starts_with('%')) continue;
        const auto [name, after] = dtd_split_word(dtd_trim_start(rest.substr(1)));
        const std::string_view literal = base::utf8::trim_white_space(after);
        if (literal.empty()) continue;
        // At least one byte, so that the search for the closing delimiter starts after the opening
        // one.
        const std::size_t delimiter = std::max<std::size_t>(base::utf8::sequence_length(literal), 1);
        const std::string_view quote = literal.substr(0, delimiter);
        const std::size_t close = literal.find(quote, delimiter);
        if (close == std::string_view::npos) continue;
        out.push_back({name, literal.substr(delimiter, close - delimiter)});
    }
    return out;
}

// One round of replacement, in one pass: every reference to the pair at index
// i is replaced by its value, and references inside that value to pairs after
// i are replaced in turn, as replacing the pairs one after another over the
// whole text would. The running length (written plus still to come) is
// checked after every replacement.
std::expected<std::string, DtdError> dtd_expand_round(
    std::string_view text, const std::vector<EntityDecl>& pairs,
    const std::unordered_map<std::string_view, std::vector<std::size_t>>& by_name, std::size_t longest,
    std::size_t limit) {
    // A piece of text being scanned: the input at the bottom of the stack, entity values above it.
    // Since `min` grows with each push, the stack holds at most one frame more than there are
    // pairs, even when entities refer to each other in a circle.
    struct Frame {
        std::string_view seg;
        std::size_t pos;
        std::size_t min;  // only pairs from this index on replace here
    };
    std::string out;
    out.reserve(text.size());
    std::vector<Frame> stack{{text, 0, 0}};
    // Bytes not yet written, over all frames. With `out` it gives the length the result would have
    // if nothing more were replaced: for "%a;b" with a three-byte value, 4 - 3 + 3 = 4.
    std::size_t pending = text.size();
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::size_t percent = f.seg.find('%', f.pos);
        if (percent == std::string_view::npos) {
            out.append(f.seg.substr(f.pos));
            pending -= f.seg.size() - f.pos;
            stack.pop_back();
            continue;
        }
        out.append(f.seg.substr(f.pos, percent - f.pos));
        pending -= percent - f.pos;
        f.pos = percent;
        // A reference is "%", a declared name and ";": look no further than
        // the longest name for the semicolon.
        const std::size_t semi = f.seg.substr(0, percent + 2 + longest).find(';', percent + 1);
        const auto found = semi == std::string_view::npos ? by_name.end()
                                                          : by_name.find(f.seg.substr(percent + 1, semi - percent - 1));
        std::optional<std::size_t> pair;
        if (found != by_name.end()) {
            // The index lists are ascending, so this finds the first declaration of the name that
            // may still act here. With a = "%b;" at index 0 and b = "x" at index 1, "%a;" becomes
            // "x" in one round; declared the other way round, "%b;" is left for the next round.
            const auto it = std::lower_bound(found->second.begin(), found->second.end(), f.min);
            if (it != found->second.end()) pair = *it;
        }
        if (!pair) {
            // No usable reference: the percent sign stays as text and the scan resumes one byte
            // later, so in "%%a;" the second sign still starts a reference.
            out.push_back('%');
            pending -= 1;
            f.pos = percent + 1;
            continue;
        }
        pending -= semi + 1 - percent;
        // The frame must be moved past the reference before the push below, which may reallocate
        // the stack and leave `f` dangling.
        f.pos = semi + 1;
        const std::string_view value = pairs[*pair].value;
        pending += value.size();
        // Checked before the value is copied out, so nested entities that multiply are refused
        // before their text is written.
        if (out.size() + pending > limit)
            return std::unexpected(DtdError{fmt::format("parameter entities expand the DTD beyond {} bytes", limit)});
        stack.push_back({value, 0, *pair + 1});
    }
    return out;
}

// --- content models ------------------------------------------------------------------

bool dtd_is_punct(char c) {
    return c == '(' || c == ')' || c == ',' || c == '|' || c == '?' || c == '*' || c == '+';
}

// Cuts a model into punctuation marks of one character and the runs between them; white space
// separates and is dropped. "(a, b)*" gives "(", "a", ",", "b", ")" and "*".
std::vector<std::string_view> dtd_tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    std::size_t start = 0;
    // Emits the run from `start` to `at`. An empty run gives no token, as between ")" and "*".
    auto flush = [&] {
        if (at > start) out.push_back(text.substr(start, at - start));
    };
    while (at < text.size()) {
        if (std::size_t n = dtd_space_at(text, at)) {
            flush();
            at += n;
            start = at;
        } else if (dtd_is_punct(text[at])) {
            flush();
            out.push_back(text.substr(at, 1));
            ++at;
            start = at;
        } else {
            ++at;
        }
    }
    flush();
    return out;
}

// Reads one particle from a token list that has to outlive the reader. Afterwards `pos` stands at
// the first token not used.
struct ParticleReader {
    const std::vector<std::string_view>& toks;
    std::size_t pos = 0;

    // The word "end" serves the error messages. An element may bear that name too, so callers
    // compare `pos` with the token count rather than trust the word.
    [[nodiscard]] std::string_view peek() const { return pos < toks.size() ? toks[pos] : std::string_view("end"); }

    static std::string unexpected_token(std::string_view token) {
        return fmt::format("unexpected `{}` in a content model", token);
    }

    // Iterative over groups, so that the depth limit, not the stack, bounds a
    // model's nesting.
    std::expected<Cp, std::string> particle() {
        struct Group {
            Cp cp;
            char sep = 0;
        };
        // Groups begun and not yet closed, innermost last. For "(a, b*)" the bracket opens a
        // group, "a" joins it, the comma sets its separator, "b" is wrapped in a repetition and
        // joins, and the closing bracket turns the group into the finished particle.
        std::vector<Group> open;
        for (;;) {
            // Begin a particle: open groups until a name.
            Cp done;
            for (;;) {
                const std::string_view t = peek();
                if (pos < toks.size() && t == "(") {
                    // With 256 groups open, one more opening bracket is refused.
                    if (open.size() >= kMaxModelDepth) return std::unexpected(std::string("content model nested too deeply"));
                    ++pos;
                    open.push_back({Cp{.kind = Cp::Kind::Seq}, 0});
                    continue;
                }
                // A name is required here, so "()" and "(a,)" fail at the closing bracket, and a
                // model that breaks off fails with "end".
                if (pos >= toks.size() || (t.size() == 1 && dtd_is_punct(t[0])))
                    return std::unexpected(unexpected_token(t));
                done = Cp{.kind = Cp::Kind::Name, .name = std::string(t)};
                ++pos;
                break;
            }
            // Finish particles: suffix, then separators and closing brackets.
            for (;;) {
                const std::string_view t = peek();
                // One suffix at most is taken for each particle. A second one, as in "a?*", is
                // left over and reported as unexpected.
                if (pos < toks.size() && (t == "?" || t == "*" || t == "+")) {
                    ++pos;
                    Cp rep{.kind = Cp::Kind::Rep, .rep = t[0]};
                    rep.items.push_back(std::move(done));
                    done = std::move(rep);
                }
                // Outside all groups the particle is complete, but tokens may remain; the caller
                // has to check for them.
                if (open.empty()) return done;
                Group& g = open.back();
                g.cp.items.push_back(std::move(done));
                const std::string_view next = peek();
                if (pos < toks.size() && next == ")") {
                    ++pos;
                    // A group with one member has no separator and stays a sequence, which matches
                    // the same as a choice of one.
                    if (g.sep == '|') g.cp.kind = Cp::Kind::Choice;
                    // Moved out before the pop, which destroys the group `g` refers to. The loop
                    // then goes round again, so a suffix after the bracket applies to the whole
                    // group.
                    done = std::move(g.cp);
                    open.pop_back();
                    continue;
                }
                if (pos < toks.size() && (next == "," || next == "|")) {
                    // The first separator fixes the group's kind; "(a, b | c)" is refused, while
                    // "(a, (b | c))" is two groups and passes.
                    if (g.sep != 0 && g.sep != next[0])
                        return std::unexpected(std::string("mixed `,` and `|` in one group"));
                    g.sep = next[0];
                    ++pos;
                    break;  // read the group's next particle
                }
                return std::unexpected(unexpected_token(next));
            }
        }
    }
};

// --- attribute lists ---------------------------------------------------------------------

std::vector<std::string_view> dtd_attlist_words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    std::size_t start = 0;
    char quote = 0;
    long depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) quote = 0;
            ++at;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth <= 0) {
            if (std::size_t n = dtd_space_at(text, at)) {
                if (at > start) out.push_back(text.substr(start, at - start));
                at += n;
                start = at;
                continue;
            }
        }
        ++at;
    }
    if (at > start) out.push_back(text.substr(start, at - start));
    return out;
}

// --- validation ------------------------------------------------------------------------------

struct Node {
    std::string name;
    std::vector<std::string> attributes;
    std::vector<Node> children;
    bool has_text = false;
};

// Tells indentation between elements from real text. A no-break space counts as visible, because
// none of its bytes is in the list.
bool dtd_has_visible_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f'; });
}

Node dtd_read_node(const base::xml::Event& event, const base::xml::Reader& reader) {
    Node node{.name = base::utf8::lossy(event.name)};
    for (const base::xml::Attribute& a : reader.attributes()) node.attributes.push_back(base::utf8::lossy(a.name));
    return node;
}

std::expected<Node, std::string> dtd_read_tree(std::string_view xml) {
    base::xml::Reader reader(xml, {.max_depth = kMaxTreeDepth});
    // The elements not yet closed, outermost first. A node joins its parent's children only when
    // its end tag comes, so no pointer into a growing vector is ever held.
    std::vector<Node> open;
    for (;;) {
        auto event = reader.next();
        if (!event) return std::unexpected(event.error().text());
        switch (event->kind) {
            case base::xml::EventKind::StartTag: open.push_back(dtd_read_node(*event, reader)); break;
            case base::xml::EventKind::EmptyTag: {
                Node node = dtd_read_node(*event, reader);
                if (open.empty()) return node;
                open.back().children.push_back(std::move(node));
                break;
            }
            case base::xml::EventKind::EndTag: {
                if (open.empty()) return std::unexpected(std::string("unbalanced end tag"));
                Node node = std::move(open.back());
                open.pop_back();
                // The stack running empty means that the root has closed, which ends the reading.
                if (open.empty()) return node;
                open.back().children.push_back(std::move(node));
                break;
            }
            case base::xml::EventKind::Text:
                if (!open.empty() && dtd_has_visible_byte(event->text)) open.back().has_text = true;
                break;
            case base::xml::EventKind::CData:
            // Both count as text whatever they hold, so a character reference to a space makes the
            // element non-empty where a plain space wouldn't.
            case base::xml::EventKind::Reference:
                if (!open.empty()) open.back().has_text = true;
                break;
            case base::xml::EventKind::End: return std::unexpected(std::string("no root element"));
            default: break;
        }
    }
}

// A content model as an automaton: states joined by empty moves, some with
// one move on an element name. Matching a list of children walks the set of
// states reachable so far, so it takes time linear in the children (times the
// model's size) and never backtracks.
class ModelAutomaton {
public:
    // The start is state 0, where `accepts` begins. States keep views of the names in `cp`, so the
    // particle has to outlive the automaton and stay where it is.
    explicit ModelAutomaton(const Cp& cp) {
        const std::uint32_t start = add();
        end_ = build(cp, start, 0);
    }

    [[nodiscard]] bool accepts(const std::vector<std::string>& names) const {
        std::vector<std::uint32_t> current{0};
        // Marks the states already in the set. It is cleared for each name, as a repetition may
        // enter the same state again on a later child.
        std::vector<char> in(states_.size(), 0);
        close(current, in);
        for (const std::string& name : names) {
            std::vector<std::uint32_t> next;
            for (const std::uint32_t at : current) {
                const State& state = states_[at];
                if (state.named && state.name == name) next.push_back(state.to);
            }
            // No state can move on this name, so no later name can save the match.
            if (next.empty()) return false;
            std::fill(in.begin(), in.end(), 0);
            close(next, in);
            current = std::move(next);
        }
        // Being able to end here is what counts: for "(a, b)" the single child "a" leaves the set
        // short of the end state. With no names at all, only the empty moves from the start
        // decide, so "a*" accepts and "a+" doesn't.
        return std::find(current.begin(), current.end(), end_) != current.end();
    }

private:
    // `name` and `to` mean something only when `named` is set; `empty` lists the states reached
    // without using up a child.
    struct State {
        bool named = false;
        std::string_view name;
        std::uint32_t to = 0;
        std::vector<std::uint32_t> empty;
    };

    // States are referred to by index, because growing the vector moves them; a reference held
    // across this call would dangle.
    std::uint32_t add() {
        states_.emplace_back();
        return static_cast<std::uint32_t>(states_.size() - 1);
    }
    void link(std::uint32_t from, std::uint32_t to) { states_[from].empty.push_back(to); }

    // Adds the states of `cp` entered from `from`; answers the state where a
    // match of it ends. Each particle has an entry state of its own, so a
    // repetition's way back never reaches a neighbour's states. The reader
    // nests groups at most kMaxModelDepth deep; a deeper particle matches nothing.
    std::uint32_t build(const Cp& cp, std::uint32_t from, std::size_t depth) {
        const std::uint32_t entry = add();
        link(from, entry);
        // Each group adds at most two levels, itself and its suffix, so models from the reader
        // stay well below this bound. The new state has no link leading to it, which is why
        // nothing matches.
        if (depth > 4 * kMaxModelDepth) return add();
        switch (cp.kind) {
            case Cp::Kind::Name: {
                const std::uint32_t done = add();
                states_[entry].named = true;
                states_[entry].name = cp.name;
                states_[entry].to = done;
                return done;
            }
            case Cp::Kind::Seq: {
                std::uint32_t at = entry;
                // Each member starts where the one before ended. An empty sequence ends at its own
                // entry and so matches no children.
                for (const Cp& member : cp.items) at = build(member, at, depth + 1);
                return at;
            }
            case Cp::Kind::Choice: {
                const std::uint32_t done = add();
                // All alternatives leave from the same entry and meet in `done`. With no
                // alternatives `done` can't be reached, so an empty choice matches nothing.
                for (const Cp& alternative : cp.items) link(build(alternative, entry, depth + 1), done);
                return done;
            }
            case Cp::Kind::Rep: {
                if (cp.items.empty()) return entry;
                const std::uint32_t inner = build(cp.items.front(), entry, depth + 1);
                const std::uint32_t done = add();
                link(inner, done);
                // The suffix decides which links exist: "?" may skip the particle, "+" may repeat
                // it, "*" may do both.
                if (cp.rep != '+') link(entry, done);
                if (cp.rep != '?') link(inner, entry);
                return done;
            }
        }
        return entry;
    }

    // Adds to `set` every state its states reach by empty moves.
    void close(std::vector<std::uint32_t>& set, std::vector<char>& in) const {
        std::vector<std::uint32_t> work;
        std::vector<std::uint32_t> out;
        for (const std::uint32_t at : set) {
            // Testing the mark before queueing keeps each state in the set once and ends the walk
            // where empty moves form a circle, as in "(a*)*".
            if (!in[at]) {
                in[at] = 1;
                work.push_back(at);
            }
        }
        while (!work.empty()) {
            const std::uint32_t at = work.back();
            work.pop_back();
            out.push_back(at);
            for (const std::uint32_t to : states_[at].empty) {
                if (!in[to]) {
                    in[to] = 1;
                    work.push_back(to);
                }
            }
        }
        set = std::move(out);
    }

    std::vector<State> states_;
    std::uint32_t end_ = 0;
};

// Walks the node tree and gathers problems, a parent's before its children's. It keeps pointers
// and views into the DTD, which has to stay unchanged while the checker lives.
struct Checker {
    const Dtd& dtd;
    std::unordered_map<std::string_view, const Model*> first;
    std::vector<Problem> problems;
    // The automaton of each content model met so far.
    std::unordered_map<const Cp*, ModelAutomaton> automata;

    explicit Checker(const Dtd& d) : dtd(d) {
        // `try_emplace` leaves an existing entry alone, so the first declaration of a name wins.
        for (const auto& [name, model] : dtd.elements) first.try_emplace(name, &model);
    }

    void add(const std::string& path, std::string message) { problems.push_back({path, std::move(message)}); }

    // Recursion follows the tree, which the reader keeps within kMaxTreeDepth.
    // `path` is the node's path; children extend it and restore it.
    void check(const Node& node, std::string& path) {
        // A program asked to end stops here; the caller reports the stop.
        if (base::cancel::ending()) return;
        // An undeclared element is reported once for itself, and its children are still checked
        // below. The same goes for ANY, which has no branch here because it allows whatever it
        // contains.
        const auto declared = first.find(node.name);
        if (declared == first.end()) {
            add(path, fmt::format("`{}` isn't declared in the DTD", node.name));
        } else if (std::holds_alternative<Empty>(*declared->second)) {
            if (node.has_text || !node.children.empty()) add(path, fmt::format("`{}` should be empty", node.name));
        } else if (const auto* mixed = std::get_if<Mixed>(declared->second)) {
            // Mixed content limits only which elements appear, not their order or number, so no
            // automaton is needed.
            for (const Node& child : node.children)
                if (std::find(mixed->names.begin(), mixed->names.end(), child.name) == mixed->names.end())
                    add(path, fmt::format("`{}` isn't allowed in `{}`", child.name, node.name));
        } else if (const auto* children = std::get_if<Children>(declared->second)) {
            if (node.has_text) add(path, fmt::format("`{}` can't contain text", node.name));
            std::vector<std::string> names;
            names.reserve(node.children.size());
            for (const Node& child : node.children) names.push_back(child.name);
            // Keyed by the address of the model inside the DTD, so a name used a thousand times in
            // the text has its automaton built once.
            auto automaton = automata.find(&children->cp);
            if (automaton == automata.end()) automaton = automata.emplace(&children->cp, ModelAutomaton(children->cp)).first;
            if (!automaton->second.accepts(names)) {
                const std::string found = names.empty() ? std::string("nothing") : fmt::format("{}", fmt::join(names, ", "));
                add(path, fmt::format("`{}` contains {}; the DTD asks for {}", node.name, found, show(children->cp)));
            }
        }
        // Looked up apart from the model, so attributes are also required of an element that has
        // an attribute list but no element declaration.
        if (const auto req = dtd.required.find(node.name); req != dtd.required.end())
            for (const std::string& attribute : req->second)
                if (std::find(node.attributes.begin(), node.attributes.end(), attribute) == node.attributes.end())
                    add(path, fmt::format("`{}` is missing the required attribute `{}`", node.name, attribute));
        std::unordered_map<std::string_view, std::size_t> seen;
        const std::size_t keep = path.size();
        for (const Node& child : node.children) {
            path += '/';
            path += child.name;
            path += '[';
            // Positions count siblings of the same name from 1: children a, b, a give "a[1]",
            // "b[1]" and "a[2]".
            path += std::to_string(++seen[child.name]);
            path += ']';
            check(child, path);
            path.resize(keep);
        }
    }
};

}  // namespace

std::vector<std::string> Dtd::element_names() const {
    std::vector<std::string> out;
    out.reserve(elements.size());
    for (const auto& [name, model] : elements) out.push_back(name);
    return out;
}

std::vector<std::string_view> declarations(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find("<!", pos);
        if (open == std::string_view::npos) break;
        // A comment is skipped whole, so declarations and quotes inside it have no effect. One
        // that never closes ends the search.
        if (text.substr(open).starts_with("<!--")) {
            const std::size_t close = text.find("-->", open);
            if (close == std::string_view::npos) break;
            pos = close + 3;
            continue;
        }
        std::size_t at = open + 2;
        char quote = 0;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            // Inside quotes only the same quote character counts, so the ">" in an entity value
            // such as "a>b" doesn't end the declaration.
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // A declaration that runs to the end of the text without ">" is still handed on, as the
        // last one.
        out.push_back(text.substr(open + 2, at - open - 2));
        if (at >= text.size()) break;
        pos = at + 1;
    }
    return out;
}

std::expected<std::string, DtdError> expand_entities(std::string_view text) {
    // The pairs are read once, from the caller's text, and their views point there. Replacing
    // `current` below therefore leaves them valid.
    const std::vector<EntityDecl> pairs = dtd_parameter_entities(text);
    std::string current(text);
    if (pairs.empty()) return current;
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        by_name[pairs[i].name].push_back(i);
        longest = std::max(longest, pairs[i].name.size());
    }
    // Measured from the original text and used for every round, so the rounds together can't grow
    // the text beyond it.
    const std::size_t limit = text.size() + kGrowthLimit;
    for (int round = 0; round < kExpansionRounds; ++round) {
        auto next = dtd_expand_round(current, pairs, by_name, longest, limit);
        if (!next) return std::unexpected(next.error());
        // A round that changes nothing ends the work early. An entity whose value is a reference
        // to itself gets here at once, since the reference is replaced by the same characters.
        // References left after the last round stay in the text as they are.
        if (*next == current) break;
        current = std::move(*next);
    }
    return current;
}

std::expected<Model, std::string> parse_model(std::string_view model) {
    // The two keywords are compared exactly, so the caller has to trim the model first.
    if (model == "ANY") return Any{};
    if (model == "EMPTY") return Empty{};
    if (model.find("#PCDATA") != std::string_view::npos) {
        std::string spaced;
        for (std::size_t at = 0; at < model.size();) {
            if (model.substr(at).starts_with("#PCDATA")) {
                // The added spaces make the keyword a token of its own even when a name stands
                // directly against it.
                spaced += " #PCDATA ";
                at += 7;
            } else {
                spaced += model[at++];
            }
        }
        Mixed mixed;
        // The names are copied, because the tokens point into `spaced`, which ends with this
        // block. "(#PCDATA | b | i)*" leaves b and i; "(#PCDATA)" leaves no names, so child
        // elements aren't allowed.
        for (std::string_view t : dtd_tokens(spaced))
            if (t != "(" && t != ")" && t != "|" && t != "*" && t != "#PCDATA") mixed.names.emplace_back(t);
        return mixed;
    }
    const std::vector<std::string_view> toks = dtd_tokens(model);
    ParticleReader reader{toks};
    auto cp = reader.particle();
    if (!cp) return std::unexpected(cp.error());
    // The reader stops after one complete particle; for "(a) b" this reports the "b".
    if (reader.pos < toks.size())
        return std::unexpected(fmt::format("unexpected `{}` after the content model", toks[reader.pos]));
    return Children{std::move(*cp)};
}

// The first model that can't be read ends the parse with its element's name in the message.
// Declarations other than ELEMENT and ATTLIST are ignored here, parameter entities having done
// their work in the expansion.
std::expected<Dtd, DtdError> parse(std::string_view text) {
    auto expanded = expand_entities(text);
    if (!expanded) return std::unexpected(expanded.error());
    Dtd dtd;
    for (std::string_view body : declarations(*expanded)) {
        if (body.starts_with("ELEMENT")) {
            const auto [name, rest] = dtd_split_word(dtd_trim_start(body.substr(7)));
            auto model = parse_model(base::utf8::trim_white_space(rest));
            if (!model) return std::unexpected(DtdError{fmt::format("<!ELEMENT {}>: {}", name, model.error())});
            dtd.elements.emplace_back(std::string(name), std::move(*model));
        } else if (body.starts_with("ATTLIST")) {
            const std::vector<std::string_view> words = dtd_attlist_words(body.substr(7));
            // Without this, the span below would start past the end of an empty list.
            if (words.empty()) continue;
            const std::span<const std::string_view> defs(words.begin() + 1, words.end());
            std::size_t i = 0;
            // The words after the element name come in threes: attribute, type and default. "id ID
            // #REQUIRED kind CDATA #IMPLIED" is read at 0 and 3, and adds only id. An incomplete
            // definition at the end is ignored.
            while (i + 2 < defs.size()) {
                if (defs[i + 2] == "#FIXED") {
                    // "#FIXED" is followed by its value, which makes this definition four words
                    // long.
                    i += 4;
                } else {
                    if (defs[i + 2] == "#REQUIRED") {
                        auto slot = dtd.required.find(words[0]);
                        if (slot == dtd.required.end()) slot = dtd.required.emplace(std::string(words[0]), std::vector<std::string>{}).first;
                        slot->second.emplace_back(defs[i]);
                    }
                    i += 3;
                }
            }
        }
    }
    if (dtd.elements.empty()) return std::unexpected(DtdError{"no element declarations"});
    return dtd;
}

// Sets of positions, never backtracking: each result is sorted and free of
// duplicates, and each position of a repetition is expanded once. The
// recursion follows the particle, whose depth the reader bounds.
bool matches(const Cp& cp, const std::vector<std::string>& names) { return ModelAutomaton(cp).accepts(names); }

std::string show(const Cp& cp) {
    switch (cp.kind) {
        case Cp::Kind::Name: return cp.name;
        case Cp::Kind::Seq:
        case Cp::Kind::Choice: {
            std::vector<std::string> parts;
            parts.reserve(cp.items.size());
            for (const Cp& item : cp.items) parts.push_back(show(item));
            return fmt::format("({})", fmt::join(parts, cp.kind == Cp::Kind::Seq ? ", " : " | "));
        }
        // The suffix follows the particle directly. A group brings its own brackets, so "(a | b)*"
        // needs no extra pair.
        case Cp::Kind::Rep: return (cp.items.empty() ? std::string() : show(cp.items.front())) + cp.rep;
    }
    return {};
}

std::vector<Problem> validate(const Dtd& dtd, std::string_view xml) {
    auto root = dtd_read_tree(xml);
    if (!root) return {Problem{"", fmt::format("not well-formed XML: {}", root.error())}};
    Checker checker(dtd);
    // The root's name stands without a position, as there is one root; the checker extends this
    // string and cuts it back as it goes.
    std::string path = root->name;
    checker.check(*root, path);
    // A member of a local object isn't moved by a plain return, so without the move the list would
    // be copied.
    return std::move(checker.problems);
}

}  // namespace velmora_engine::dtd
