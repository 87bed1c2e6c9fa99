/*
 * Turns a stretch of story text into a short readable label and wraps such a label in a phrase for
 * messages. Characters are decoded one by one, with blank ones held back as a single pending
 * space.
 */
#include "doc/text/first_words.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace velmora_doc::text {

std::string first_words(std::string_view text) {
    constexpr std::size_t kMostChars = 40;
    std::string out;
    std::size_t chars = 0;
    bool space = false;
    bool cut = false;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = base::utf8::decode(text, at);
        // Breaks, tabs, anchors and other marks read as a space.
        const bool blank = c < 0x20 || (c >= 0x7F && c <= 0x9F) || base::utf8::is_white_space(c) || c == 0xFFFC ||
                           (c >= 0xE000 && c <= 0xF8FF) || c == 0xFEFF || (c >= 0x200B && c <= 0x200F);
        if (blank) {
            // Leading blanks leave no space, a run of them gives one, and trailing ones are never
            // written.
            space = !out.empty();
            continue;
        }
        // Tested only at a visible character, so blanks after the fortieth do not cause a cut.
        if (chars >= kMostChars) {
            cut = true;
            break;
        }
        if (space) {
            out += ' ';
            ++chars;
            space = false;
        }
        base::utf8::append(out, c);
        ++chars;
    }
    if (!cut) return out;
    // Cut at the last space of the second half, where there is one.
    if (const std::size_t last = out.rfind(' '); last != std::string::npos && last >= out.size() / 2) out.resize(last);
    return out + "\u2026";
}

std::string named_story(std::string_view words) {
    return words.empty() ? std::string("a story without words") : fmt::format("the story \u201C{}\u201D", words);
}

}  // namespace velmora_doc::text
