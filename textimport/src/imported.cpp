#include "textimport/src/imported.hpp"

#include <fmt/format.h>

namespace velmora_textimport {

std::string ImportError::text() const {
    switch (kind) {
        case Kind::Unsupported: return fmt::format("unsupported text file: {}", message);
        case Kind::Unreadable: return fmt::format("can't read the file: {}", message);
    }
    return message;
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
