// What every reader of the text importer returns: a new story with the styles
// the file defines and the warnings that arose, or an error; and the
// plain-text reader, which every file falls back to.
//
// Every reader is a pure conversion: it gets bytes, touches no file and no
// document, and returns a new story. The calling command adds the styles to
// its document and places the story.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/document/links.hpp"
#include "doc/story/story.hpp"

namespace velmora_textimport {

// One style carried over from a file.
struct ImportedStyle {
    std::string name;
    // The style of the same kind this one is based on; none when the file names no parent.
    std::optional<std::string> based_on;
    velmora_doc::attrs::ParaAttrs para;  // only what the file sets
    velmora_doc::attrs::CharAttrs chars;

    friend bool operator==(const ImportedStyle&, const ImportedStyle&) = default;
};

// A hyperlink of the file: a range of the story's text and where it leads.
struct ImportedLink {
    std::size_t start = 0;  // byte offsets in the story's text, start < end
    std::size_t end = 0;
    // A web address, or "mailto:" and an e-mail address; empty for a link to
    // a place in the file itself.
    std::string url;
    // For a link to a place in the file: the byte offset of that place in the
    // story (of the mark of the note or table holding it, for a place there).
    std::optional<std::size_t> place;
    // For text in a footnote or a table cell: the steps from the story to it;
    // `start` and `end` are then offsets of that text.
    std::vector<velmora_doc::hyperlink::StoryStep> in;

    friend bool operator==(const ImportedLink&, const ImportedLink&) = default;
};

// The target of a field instruction "HYPERLINK "address" \l "bookmark" …"
// (Word and RTF spell it alike): the address, and the bookmark of a link to
// a place in the file (an address "#bookmark" is one too); a page or text
// reference made a link ("PAGEREF bookmark \h", "REF bookmark \h") leads to
// its bookmark; none when the instruction is no hyperlink.
struct LinkInstruction {
    std::string url;
    std::string bookmark;
};
[[nodiscard]] std::optional<LinkInstruction> link_instruction(std::string_view instruction);

// The result of every reader.
struct Imported {
    velmora_doc::story::Story story;
    // The styles the file defines, in the order the reader met them.
    std::vector<ImportedStyle> para_styles;
    std::vector<ImportedStyle> char_styles;
    // The story's hyperlinks, in the order of their text.
    std::vector<ImportedLink> links;
    // What was not carried over, each text at most once, in the order it arose.
    std::vector<std::string> warnings;
};

// The failure of a reader; nothing partial survives one.
struct ImportError {
    enum class Kind : std::uint8_t {
        Unsupported,  // a kind of file the importer refuses
        Unreadable,   // a damaged or foreign package, a part over its limit, malformed XML, a missing main part
    };
    Kind kind = Kind::Unreadable;
    std::string message;

    static ImportError unsupported(std::string message) { return {Kind::Unsupported, std::move(message)}; }
    static ImportError unreadable(std::string message) { return {Kind::Unreadable, std::move(message)}; }

    // "unsupported text file: {}" or "can't read the file: {}".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const ImportError&, const ImportError&) = default;
};

// Plain text as a story: leading U+FEFF characters removed, CR LF and CR made
// line feeds, every paragraph in the default formats. Nothing else is
// interpreted. Cannot fail.
[[nodiscard]] Imported plain(std::string_view text);

}  // namespace velmora_textimport
