#include "textimport/src/imported.hpp"

#include <fmt/format.h>

#include <cctype>

namespace velmora_textimport {

std::string ImportError::text() const {
    switch (kind) {
        case Kind::Unsupported: return fmt::format("unsupported text file: {}", message);
        case Kind::Unreadable: return fmt::format("can't read the file: {}", message);
    }
    return message;
}

std::optional<LinkInstruction> link_instruction(std::string_view instruction) {
    // Words of the instruction: quoted texts (a backslash escapes the next
    // character) or runs of characters up to white space.
    struct Word {
        std::string text;
        bool quoted = false;  // a quoted word never passes for a switch
    };
    std::vector<Word> words;
    std::size_t i = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < instruction.size()) {
        if (space(instruction[i])) {
            ++i;
            continue;
        }
        Word word;
        if (instruction[i] == '"') {
            word.quoted = true;
            for (++i; i < instruction.size() && instruction[i] != '"'; ++i) {
                if (instruction[i] == '\\' && i + 1 < instruction.size()) ++i;
                word.text.push_back(instruction[i]);
            }
            ++i;
        } else {
            while (i < instruction.size() && !space(instruction[i])) word.text.push_back(instruction[i++]);
        }
        words.push_back(std::move(word));
    }
    if (words.empty()) return std::nullopt;
    std::string head = words[0].text;
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A page number or a bookmark's text shown as a link to the bookmark (\h).
    if (head == "PAGEREF" || head == "REF") {
        const bool linked = std::ranges::any_of(words, [](const Word& w) { return !w.quoted && w.text == "\\h"; });
        if (!linked || words.size() < 2 || words[1].text.empty() || (!words[1].quoted && words[1].text.starts_with('\\'))) {
            return std::nullopt;
        }
        return LinkInstruction{{}, words[1].text};
    }
    if (head != "HYPERLINK") return std::nullopt;
    LinkInstruction out;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const Word& word = words[k];
        const bool is_switch = !word.quoted && word.text.starts_with('\\');
        if (is_switch && word.text == "\\l" && k + 1 < words.size()) {
            out.bookmark = words[++k].text;
        } else if (is_switch && (word.text == "\\o" || word.text == "\\t") && k + 1 < words.size()) {
            ++k;  // a tooltip or a target window
        } else if (!is_switch && out.url.empty()) {
            out.url = word.text;
        }
    }
    // An address that is only a fragment names a place in the file itself (as LibreOffice writes links to bookmarks).
    if (out.url.starts_with('#')) {
        if (out.bookmark.empty()) out.bookmark = out.url.substr(1);
        out.url.clear();
    }
    if (out.url.empty() && out.bookmark.empty()) return std::nullopt;
    return out;
}

Imported plain(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines.push_back(text[i]);
        }
    }
    Imported out;
    // with_text fails only on more anchor marks than a story has identifiers
    // for; such a text is kept as it is in an empty-format story instead.
    auto story = velmora_doc::story::Story::with_text(0, lines, velmora_doc::story::ParaFormat());
    if (story) {
        out.story = std::move(*story);
    } else {
        out.story = velmora_doc::story::Story(0);
        (void)out.story.insert_raw(0, lines);
    }
    return out;
}

}  // namespace velmora_textimport
