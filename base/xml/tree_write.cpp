// Writing an element tree as XML text.
#include "base/xml/tree.hpp"

#include <algorithm>

namespace base::xml {

namespace {

// Depth counts tabs, one per level, so the element passed to El::write with depth 0 starts at the
// margin and its children at one tab.
void xml_write_tabs(std::string& out, std::size_t depth) { out.append(depth, '\t'); }

// Writes the start of an element; whether it stays open (has children).
bool xml_write_open(std::string& out, const El& el, std::size_t depth) {
    xml_write_tabs(out, depth);
    out += '<';
    out += el.name;
    for (const auto& [key, value] : el.attrs) {
        out += ' ';
        out += key;
        out += "=\"";
        escape_into(out, value, true);
        out += '"';
    }
    // An element without children ends here, newline included, so the caller must push no frame
    // for it. With children the line stays open, and the caller decides whether a newline follows
    // the tag.
    if (el.children.empty()) {
        out += "/>\n";
        return false;
    }
    out += '>';
    return true;
}

// Chooses the layout of an element: with an element among its children, the closing tag gets its
// own indented line; with text or other nodes alone, no whitespace is added, because it would
// become part of the content.
bool xml_has_element_child(const El& el) {
    for (const Node& node : el.children) {
        if (node.el() != nullptr) return true;
    }
    return false;
}

}  // namespace

// Copies unchanged bytes in runs: `plain` marks where the pending run starts, and flush(i) appends
// it and steps over byte i. For "a<b", flush(1) appends "a", "&lt;" follows, and the last append
// adds "b".
void escape_into(std::string& out, std::string_view text, bool attribute) {
    std::size_t plain = 0;
    auto flush = [&](std::size_t i) {
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '&' && byte != '<' && byte != '>' && byte != '"' && byte != 0xEF) continue;
        switch (byte) {
            case '&': flush(i); out += "&amp;"; break;
            case '<': flush(i); out += "&lt;"; break;
            case '>': flush(i); out += "&gt;"; break;
            case '"':
                // Outside an attribute the quote is not flushed, so it stays in the pending run
                // and is copied literally; tab, newline and carriage return below work the same
                // way.
                if (attribute) {
                    flush(i);
                    out += "&quot;";
                }
                break;
            case '\t':
            case '\n':
            case '\r':
                if (attribute) {
                    flush(i);
                    // A parser turns literal tabs and line breaks in attribute values into spaces,
                    // so character references are needed to keep them.
                    out += byte == '\t' ? "&#x9;" : byte == '\n' ? "&#xa;" : "&#xd;";
                }
                break;
            case 0xEF:
                // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are left out.
                if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                    // The flush skips the first byte alone; `i` and `plain` must then both move
                    // past the other two. Other sequences starting with EF stay in the run.
                    flush(i);
                    i += 2;
                    plain = i + 1;
                }
                break;
            default:
                flush(i);  // another control character: left out
                break;
        }
    }
    out.append(text.substr(std::min(plain, text.size())));
}

// Walks the tree with its own stack instead of recursion, so deep nesting uses heap memory, not
// the call stack.
void El::write(std::string& out, std::size_t depth) const {
    struct Frame {
        const El* el;
        std::size_t next;
        std::size_t depth;
        bool block;
    };
    if (!xml_write_open(out, *this, depth)) return;
    std::vector<Frame> stack;
    const bool block = xml_has_element_child(*this);
    if (block) out += '\n';
    stack.push_back({this, 0, depth, block});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.el->children.size()) {
            // The index advances before a child is pushed, so the parent resumes at the following
            // sibling once that child is popped.
            const Node& node = frame.el->children[frame.next++];
            if (const El* child = node.el()) {
                const std::size_t child_depth = frame.depth + 1;
                if (xml_write_open(out, *child, child_depth)) {
                    const bool child_block = xml_has_element_child(*child);
                    if (child_block) out += '\n';
                    // The push may reallocate the stack and leave `frame` dangling, so nothing may
                    // use it after this in the same pass.
                    stack.push_back({child, 0, child_depth, child_block});
                }
            } else if (const auto* text = std::get_if<Text>(&node.value)) {
                escape_into(out, text->text, false);
            } else if (const auto* cdata = std::get_if<CData>(&node.value)) {
                out += "<![CDATA[";
                std::string_view rest = cdata->text;
                // A CDATA section cannot contain its own terminator, so it is split between "]]"
                // and ">": "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which reads back as
                // the same text.
                for (std::size_t at = rest.find("]]>"); at != std::string_view::npos; at = rest.find("]]>")) {
                    out.append(rest.substr(0, at));
                    out += "]]]]><![CDATA[>";
                    rest.remove_prefix(at + 3);
                }
                out.append(rest);
                out += "]]>";
            } else if (const auto* pi = std::get_if<Pi>(&node.value)) {
                out += "<?";
                out += pi->target;
                if (!pi->data.empty()) {
                    out += ' ';
                    out += pi->data;
                }
                out += "?>";
            }
            continue;
        }
        if (frame.block) xml_write_tabs(out, frame.depth);
        out += "</";
        out += frame.el->name;
        out += ">\n";
        stack.pop_back();
    }
}

std::string document_with_pi(const El& root, std::string_view pi) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    // Appended unescaped, so `pi` must already be complete markup.
    out += pi;
    out += '\n';
    root.write(out, 0);
    return out;
}

}  // namespace base::xml
