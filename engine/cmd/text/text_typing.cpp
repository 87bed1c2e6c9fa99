// Typing and deleting: "text.insert" with typographer's quotes, autocorrect,
// break pairs, table paragraphs and tracked changes; "text.delete"; the
// deletion of the selected text for the clear and cut commands; and the
// input-method composition ("text.compose").
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "doc/attrs/language.hpp"
#include "doc/document/errors.hpp"
#include "doc/text/format_ops.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Object;
using base::json::Value;
namespace marks = velmora_doc::story::marks;

// The whitespace before which a quotation opens.
bool opens_after_space(char32_t c) {
    // The set takes in line ends as well as spaces, so a quote typed at the start of a paragraph
    // opens: the character before it is a line feed, 0x0A, inside the first range. No-break spaces
    // (0xA0, 0x202F) count too; the zero-width space 0x200B lies just past the 0x2000 range and
    // does not.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Asks ICU for the Unicode Alphabetic property, so letters of non-Latin scripts count as part of a
// word.
bool typing_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

// Digits are judged by general category, not by an ASCII range: Arabic-Indic digits, Roman numeral
// characters and superscript digits pass as well. curl_quotes uses this to tell an apostrophe from
// a closing quote.
bool typing_alphanumeric(char32_t c) {
    if (typing_alphabetic(c)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The four ranges are the gaps that controls, space, digits and letters leave in ASCII. Space is
// left out, so insert tests white space separately when it decides whether a typed character ends
// a word.
bool ascii_punctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// The character before an offset of a story text, or none at its start.
std::optional<char32_t> char_before(const velmora_doc::story::ChunkedText& text, std::size_t offset) {
    // offset - 1 may fall inside a multi-byte character, so it is moved back to that character's
    // first byte. With a two-byte letter at 0..2, offset 2 gives floor_boundary(1) = 0. An offset
    // past the text gives none, like the start.
    if (offset == 0 || offset > text.size()) return std::nullopt;
    return text.char_at(text.floor_boundary(offset - 1));
}

// The format of the run holding the character before an offset: the first
// run at 0, the last past all runs, the default format without runs.
CharFormat format_before(const Story& story, std::size_t offset) {
    if (story.chars.empty()) return velmora_doc::story::no_format();
    // Nothing stands before offset 0, so text typed there takes the look of what follows it.
    if (offset == 0) return story.chars[0]->format();
    // On a border between two runs the earlier one is wanted: with runs of 5 and 3 bytes, offset 5
    // takes the first run, so typing continues the format to the left of the caret.
    const auto [index, before] = story.chars.first_reaching(offset);
    if (index >= story.chars.size()) return story.chars.back()->format();
    (void)before;
    return story.chars[index]->format();
}

// The full upper-case mapping of one character.
std::string upper_full(char32_t c) {
    std::string in;
    base::utf8::append(in, c);
    const auto utf16 = base::utf8::to_utf16(in);
    // One character can grow when upper-cased (the German sharp s becomes two letters), so the
    // buffer has room for several UTF-16 units. If the mapping fails or does not fit, the
    // character comes back as it was.
    UChar out[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(out, 16, reinterpret_cast<const UChar*>(utf16.data()),
                                        static_cast<int32_t>(utf16.size()), "", &status);
    if (U_FAILURE(status) || length < 0 || length > 16) return in;
    return base::utf8::from_utf16(static_cast<std::size_t>(length), [&](std::size_t i) { return char32_t(out[i]); });
}

// Straight quotes become the language's marks (the apostrophe after a letter or digit).
std::string curl_quotes(std::string_view text, const QuoteMarks& quotes, char32_t before) {
    std::string out;
    char32_t previous = before;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = base::utf8::decode(text, at);
        // A quote opens after white space, an opening bracket, or an en or em dash; after other
        // characters it closes.
        const bool opens = opens_after_space(previous) || previous == U'(' || previous == U'[' || previous == U'{' ||
                           previous == 0x2013 || previous == 0x2014;
        char32_t written = c;
        if (c == U'"') written = opens ? quotes[0] : quotes[1];
        // After a letter or digit the single quote is U+2019 in whatever language, so a French
        // l'eau does not get a guillemet. The language's own closing single mark is used after
        // other characters, such as a full stop.
        if (c == U'\'') written = opens ? quotes[2] : (typing_alphanumeric(previous) ? char32_t{0x2019} : quotes[3]);
        base::utf8::append(out, written);
        // The next decision looks at the character as typed, not at the mark just written. Typing
        // "it's" in quotes after a space gives quotes[0], then U+2019 after the t, then quotes[1]
        // after the s.
        previous = c;
    }
    return out;
}

// The quote marks and the character before the insertion point of the text selection.
std::pair<QuoteMarks, char32_t> quotes_at_caret(const Session& session) {
    const DocState* state = session.active_doc();
    const auto& sel = state ? state->selection.text : std::nullopt;
    const Story* story = sel ? text_story(*state->doc, sel->story, sel->cell) : nullptr;
    // Without a usable text selection the English marks and a space are answered, so a leading
    // quote would open.
    if (!story) return {quote_marks(std::nullopt), U' '};
    // The lower end counts, not the focus: typed text replaces the selection, so what stands
    // before its start will stand before the new text.
    const std::size_t offset = story->adjust(static_cast<std::size_t>(std::min(sel->anchor, sel->focus)));
    // The index is held to the last paragraph; the subtraction relies on the story having at least
    // one.
    const std::size_t para = std::min(story->para_at(offset), story->paras.size() - 1);
    const auto& styles = *state->doc->styles;
    const auto resolved = styles.resolve_para(*story->paras[para]);
    // The language comes from the character format before the caret laid over the paragraph's
    // resolved style, so a foreign phrase inside a paragraph gets its own marks.
    const auto chars = styles.resolve_char(resolved.second, format_before(*story, offset));
    // At the start of the story there is no character before; a space stands in, so a quote there
    // opens.
    return {quote_marks(chars.language), char_before(story->text, offset).value_or(U' ')};
}

// The offsets of a selection on the text: clamped and moved to character starts.
std::pair<std::size_t, std::size_t> clamped_range(const Story& story, const TextSel& sel) {
    auto clamp = [&](std::uint64_t offset) {
        // The bound is applied before the move to a character start, and before the cast, so a
        // stale 64-bit offset past the end becomes the text's length.
        return story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(offset, story.text.size())));
    };
    // Anchor and focus may come in either order; the pair is answered with the lower offset first.
    return {clamp(std::min(sel.anchor, sel.focus)), clamp(std::max(sel.anchor, sel.focus))};
}

// Autocorrect: the word before the caret replaced when the list names it;
// answers the new caret.
std::size_t autocorrect_word(Story& story, std::size_t caret,
                             const std::vector<std::pair<std::string, std::string>>& list) {
    std::size_t word = caret;
    // Steps left one character at a time while letters last. In "see teh" with the caret at 7,
    // word stops at 4, after the space. Digits and apostrophes end the walk as well.
    while (auto c = char_before(story.text, word)) {
        if (!typing_alphabetic(*c)) break;
        word = story.text.floor_boundary(word - 1);
    }
    // No letter stands directly before the caret, so there is nothing to look up. Past this point
    // typed holds at least one character, which the decode below needs.
    if (word == caret) return caret;
    const std::string typed = story.text.substr(word, caret);
    // Case is folded for ASCII letters alone and byte by byte; other letters have to match the
    // entry exactly. The size test in same keeps std::equal from reading past typed.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto same = [&](const std::string& entry) {
        return entry.size() == typed.size() &&
               std::equal(entry.begin(), entry.end(), typed.begin(), [&](char a, char b) { return lower(a) == lower(b); });
    };
    // The first matching entry wins, so the order of the list matters when two entries differ only
    // in case.
    auto entry = std::find_if(list.begin(), list.end(), [&](const auto& pair) { return same(pair.first); });
    if (entry == list.end()) return caret;
    std::string replacement = entry->second;
    std::size_t first_at = 0;
    // A capital at the start of the typed word carries over to the replacement: with the pair teh
    // and the, "Teh" becomes "The". Only the first letter is looked at, so "TEH" also becomes
    // "The".
    if (u_hasBinaryProperty(static_cast<UChar32>(base::utf8::decode(typed, first_at)), UCHAR_UPPERCASE) &&
        !replacement.empty()) {
        std::size_t after = 0;
        const char32_t first = base::utf8::decode(replacement, after);
        replacement = upper_full(first) + replacement.substr(after);
    }
    // If the story refuses the change, the caret stays where it was and typing goes on without the
    // correction.
    if (!story.replace(word, caret, replacement)) return caret;
    // The replacement may be longer or shorter than the word, so the caret is counted from the
    // word's start in bytes: 4 + 3 = 7 for "the" at 4.
    return word + replacement.size();
}

// The paragraph holding a table keeps nothing but its table: typed text gets
// a line feed between it and the table marker. Answers whether the line feed
// went after the text (the caret then stops before it).
bool keep_table_paragraph(const Story& story, std::size_t start, std::string& text) {
    // The caller must pass text that is not empty, as front() and back() are read below.
    const std::size_t para = std::min(story.para_at(start), story.paras.size() - 1);
    if (!story.paras[para]->table) return false;
    const auto [para_start, para_end] = story.para_range(para);
    std::size_t marker = story.text.find(marks::kTable, para_start, para_end);
    // Without a marker in the paragraph its start stands in for the table's place.
    if (marker == velmora_doc::story::ChunkedText::npos) marker = para_start;
    // Past the marker the text belongs after the table, so the line feed goes in front and starts
    // a new paragraph. The caret then belongs at the end of the text, hence false.
    if (start > marker) {
        if (text.front() != '\n') text.insert(0, "\n");
        return false;
    }
    // Text already ending in a line feed separates itself from the table, and the caret may stay
    // after it.
    if (text.back() == '\n') return false;
    text += '\n';
    return true;
}

}  // namespace

// Tells whether removing start..end would merge a paragraph with a table's paragraph. Each line
// feed in the range ends one paragraph, so its removal would join that paragraph and the next; if
// either holds a table the answer is true. A range without a line feed joins nothing.
bool joins_table_paragraph(const Story& story, std::size_t start, std::size_t end) {
    if (story.paras.total_measure() == 0) return false;  // no paragraph holds a table
    // The smaller of the two counts bounds the lookup, so para + 1 after the last paragraph reads
    // as no table instead of running off the list.
    const std::size_t count = std::min(story.paras.size(), story.paragraph_count());
    auto holds_table = [&](std::size_t para) { return para < count && story.paras[para]->table.has_value(); };
    for (std::size_t at = story.text.find(U'\n', start, end); at != velmora_doc::story::ChunkedText::npos;
         at = story.text.find(U'\n', at + 1, end)) {
        const std::size_t para = story.para_at(at);
        if (holds_table(para) || holds_table(para + 1)) return true;
    }
    return false;
}

// The four marks are opening double, closing double, opening single and closing single, in the
// order curl_quotes indexes them. The tests run from whole tags to bare language subtags, and a
// missing, unreadable or unlisted language falls back to the English set.
QuoteMarks quote_marks(std::optional<std::string_view> language) {
    constexpr QuoteMarks kEnglish{0x201C, 0x201D, 0x2018, 0x2019};
    constexpr QuoteMarks kGuillemets{0x00AB, 0x00BB, 0x2039, 0x203A};
    constexpr QuoteMarks kCorners{0x300C, 0x300D, 0x300E, 0x300F};
    const auto tag = language ? velmora_doc::attrs::language_tag(*language) : std::nullopt;
    if (!tag) return kEnglish;
    // This has to come before the subtag tests: de-CH would otherwise match "de" below and get the
    // low German marks.
    if (tag->ends_with("-CH")) return kGuillemets;
    if (*tag == "zh" || *tag == "zh-Hant") return kCorners;
    if (*tag == "zh-Hans") return kEnglish;
    const std::string_view sub = velmora_doc::attrs::language_subtag(*tag);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The lists below hold two-letter codes, so longer subtags go straight to the English set.
    if (sub.size() != 2 || !letter(sub[0]) || !letter(sub[1])) return kEnglish;
    auto any_of = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), sub) != names.end();
    };
    // The closing double mark here, U+201C, is the one English opens with, so these sets can't be
    // told apart by a single mark.
    if (any_of({"de", "cs", "sk", "bg", "lt"})) return {0x201E, 0x201C, 0x201A, 0x2018};
    if (any_of({"fr", "ru", "uk", "no", "nb", "nn", "el"})) return kGuillemets;
    if (any_of({"es", "it", "pt", "ca"})) return {0x00AB, 0x00BB, 0x201C, 0x201D};
    if (any_of({"nl", "pl", "ro", "hu", "hr"})) return {0x201E, 0x201D, 0x201A, 0x2019};
    // Both sides use the same mark, so here it makes no difference whether curl_quotes takes a
    // quote as opening or closing.
    if (any_of({"sv", "fi"})) return {0x201D, 0x201D, 0x2019, 0x2019};
    // The guillemets point inwards, the reverse of the French order.
    if (sub == "da") return {0x00BB, 0x00AB, 0x203A, 0x2039};
    if (sub == "ja") return kCorners;
    return kEnglish;
}

// Widens the range when it covers exactly one character that is half of a break marker and line
// feed pair, so that a deletion takes both halves. With a marker at 10..13 and its line feed at
// 13, both 10..13 and 13..14 become 10..14. Other ranges come back unchanged.
std::pair<std::size_t, std::size_t> with_break_pair(const velmora_doc::story::ChunkedText& text, std::size_t start,
                                                    std::size_t end) {
    // An empty range, one past the text or one cutting a character is answered as given, since
    // char_at needs a character start.
    if (start >= end || end > text.size() || !text.is_boundary(start) || !text.is_boundary(end)) return {start, end};
    std::size_t length = 0;
    const char32_t c = text.char_at(start, &length);
    if (start + length != end) return {start, end};
    if (marks::is_break(c) && end < text.size() && text[end] == '\n') return {start, end + 1};
    if (c == U'\n') {
        if (auto before = char_before(text, start); before && marks::is_break(*before)) {
            // The marker takes three bytes in UTF-8, so its start lies three before the line feed.
            return {start >= 3 ? start - 3 : 0, end};
        }
    }
    return {start, end};
}

// True when the offset sits on an empty paragraph closed by a line feed. The range of such a
// paragraph has no length, so both its ends equal the offset. An empty last paragraph has no line
// feed after it and answers false.
bool empty_para_mark(const Story& story, std::size_t offset) {
    const std::size_t at = story.adjust(offset);
    const std::size_t para = story.para_at(at);
    if (para >= story.paras.size() || para >= story.paragraph_count()) return false;
    const auto [start, end] = story.para_range(para);
    return start == at && end == at && at < story.text.size() && story.text[at] == '\n';
}

// Quotes, the autocorrect list and the typing format are worked out from the session first; the
// edit then settles the range, adapts the text to breaks and tables and writes it, tracked or
// directly. Answers the new caret as "pos".
Result insert(Session& session, const Value& params) {
    std::string text = text_param(params, "text");
    const bool raw = true_param(params, "raw");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& sel = state->selection.text;
    // A lone tab in a table cell moves to the next cell instead of being typed. Footnote text is
    // also addressed as a cell, under kFootnoteTable, and there the tab is inserted.
    if (text == "\t" && sel && sel->cell && sel->cell->table != kFootnoteTable) return table::step_cell(session, 1);

    if (!raw && session.prefs.typographers_quotes && text.find_first_of("\"'") != std::string::npos) {
        const auto [quotes, before] = quotes_at_caret(session);
        text = curl_quotes(text, quotes, before);
    }
    std::optional<std::vector<std::pair<std::string, std::string>>> autocorrect;
    // Autocorrect replaces the word outright, without marking the old one as deleted, so it stays
    // off while changes are tracked.
    if (session.prefs.autocorrect && !raw && !state->doc->settings->track_changes) {
        autocorrect = session.prefs.autocorrect_list;
    }
    std::optional<TypingFormat> typing;
    if (const TypingFormat* held = typing_format(session)) typing = *held;

    auto caret = session.edit([&](Document& doc, Selection& selection) -> std::expected<std::size_t, EngineError> {
        if (!selection.text) return std::unexpected(bad("text.insert", "no insertion point"));
        TextSel& where = *selection.text;
        Story* story = text_story_mut(doc, where.story, where.cell);
        if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(where.story)));
        auto [start, end] = clamped_range(*story, where);

        const std::size_t length = story->text.size();
        // A caret between a break marker and its line feed would split the pair, so it moves past
        // the line feed: with the marker at 10..13, caret 13 becomes 14. A selection is left
        // alone.
        if (start == end && start > 0 && start < length && story->text[start] == '\n') {
            if (auto before = char_before(story->text, start); before && marks::is_break(*before)) end = ++start;
        }
        // The word is corrected when a single typed character ends it, and before that character
        // goes in. Pasted text and typing over a selection skip this.
        if (autocorrect && start == end && !text.empty() && base::utf8::sequence_length(text) == text.size()) {
            std::size_t at = 0;
            const char32_t typed = base::utf8::decode(text, at);
            if (base::utf8::is_white_space(typed) || ascii_punctuation(typed)) {
                // The replacement can change the text's length, so both ends take the new caret.
                start = end = autocorrect_word(*story, start, *autocorrect);
            }
        }
        std::string written = text;
        // The byte 0xEE begins the UTF-8 form of U+E000 to U+EFFF; text without it skips the
        // pairing of breaks with line feeds.
        if (std::any_of(written.begin(), written.end(), [](char c) { return static_cast<unsigned char>(c) == 0xEE; })) {
            std::optional<char32_t> following;
            // Read at end, not start: the selected text is about to go, so this is the character
            // that will follow the insertion.
            if (end < story->text.size()) following = story->text.char_at(end);
            written = velmora_doc::story::end_paragraphs_at_breaks(written, following);
        }
        bool line_feed_after = false;
        // Runs after the step above because it looks at the final first and last characters, and
        // is skipped for empty text, which has neither.
        if (!where.cell && !written.empty()) line_feed_after = keep_table_paragraph(*story, start, written);

        std::size_t at = start;
        if (doc.settings->track_changes && !where.cell) {
            // The insertion point is taken from mark_deleted's answer, and the format is read
            // there after the marking.
            at = changes::mark_deleted(*story, start, end);
            CharFormat format = format_before(*story, at);
            if (typing) apply_typing_format(format.over, *typing);
            // Set after the typing format is applied, so the new text carries the insertion mark
            // whatever that format holds.
            format.over.change = velmora_doc::attrs::ChangeMark::Inserted;
            if (auto put = story->insert_with(at, written, format); !put) {
                return std::unexpected(EngineError::from(put.error()));
            }
        } else {
            if (auto put = story->replace(start, end, written); !put) {
                return std::unexpected(EngineError::from(put.error()));
            }
            if (typing && !written.empty()) {
                // Covers exactly the bytes written, including a line feed added for a table;
                // replace must come first so that they exist.
                story->format_chars(start, start + written.size(), [&](CharFormat& format) {
                    velmora_doc::story::ops::merge_and_clear(format, typing->attrs, typing->cleared);
                });
            }
        }
        // Steps back over a line feed added in front of a table, so typing goes on in the new
        // paragraph: at 5, "ab" plus the line feed gives 5 + 3 - 1 = 7.
        const std::size_t caret_at = at + written.size() - (line_feed_after ? 1 : 0);
        where.anchor = where.focus = caret_at;
        return caret_at;
    });
    if (!caret) return std::unexpected(caret.error());
    // The held format is spent by one successful insertion; after an error it remains for the next
    // try.
    session.typing_format.reset();
    return Value(Object{{"pos", *caret}});
}

// A selection is deleted as it stands; with a bare caret the range is first stretched by one
// character or word, forward or backward. Break pairs are then completed, and the text is marked
// or erased.
Result delete_text(Session& session, const Value& params) {
    const bool forward = true_param(params, "forward");
    const bool word = true_param(params, "word");
    auto done = session.edit([&](Document& doc, Selection& selection) -> std::expected<void, EngineError> {
        if (!selection.text) return std::unexpected(bad("text.delete", "no text"));
        TextSel& where = *selection.text;
        Story* story = text_story_mut(doc, where.story, where.cell);
        if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(where.story)));
        // A stale selection may lie past the text: the steps below and the
        // tracked deletion work on character starts within it.
        auto [start, end] = clamped_range(*story, where);
        const auto& text = story->text;
        if (start >= end) {
            if (forward) {
                end = word ? next_word(text, start) : next_char(text, start);
            } else {
                start = word ? prev_word(text, start) : prev_char(text, start);
            }
            // At a table's edge a step removes nothing.
            if (joins_table_paragraph(*story, start, end)) return {};
        }
        // Comes after the range is settled, so it serves a step and a one-character selection
        // alike.
        std::tie(start, end) = with_break_pair(text, start, end);
        std::size_t caret = start;
        if (doc.settings->track_changes && !where.cell) {
            const std::size_t kept = changes::mark_deleted(*story, start, end);
            // A forward step puts the caret behind the marked text, so that repeating it goes on
            // to what follows; a backward one stays at the front. The bound uses the text's size
            // as it is after marking.
            caret = forward ? std::max(kept, std::min(story->text.size(), end)) : std::min(kept, start);
        } else {
            story->erase(start, end);
        }
        where.anchor = where.focus = caret;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Works on the selection alone: a bare caret removes nothing, as there is no step to a
// neighbouring character. Afterwards the caret stands at the start of the range.
Result delete_selection(Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const bool tracked = state->doc->settings->track_changes;
    auto done = session.edit([&](Document& doc, Selection& selection) -> std::expected<void, EngineError> {
        if (!selection.text) return std::unexpected(bad("text.delete", "no text"));
        TextSel& where = *selection.text;
        std::uint64_t caret = std::min(where.anchor, where.focus);
        // If the story can't be found, the selection still collapses to its lower offset and no
        // error is given, unlike in delete_text.
        if (Story* story = text_story_mut(doc, where.story, where.cell)) {
            const auto [start, end] = clamped_range(*story, where);
            if (tracked && !where.cell) {
                (void)changes::mark_deleted(*story, start, end);
            } else {
                story->erase(start, end);
            }
            caret = start;
        }
        where.anchor = where.focus = caret;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Shows the input method's unfinished text as a preview of "text.insert" inside an open
// interaction. A call first ends the composition before it, then starts a new one; empty text just
// ends it. Answers the byte range the text takes up.
Result compose_text(Session& session, const Value& params) {
    const std::string text = text_param(params, "text");
    session.end_composition();
    if (text.empty()) return Value();
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(bad("text.compose", "no document open"));
    if (!state->selection.text) return std::unexpected(bad("text.compose", "no text insertion point"));
    // The insertion clears the typing format when it succeeds. It is put back after the preview so
    // that the next composed text, or the final one, still gets it.
    std::optional<TypingFormat> kept = session.typing_format;
    if (auto begun = session.begin_interaction("Type"); !begun) return std::unexpected(begun.error());
    // raw keeps quotes and autocorrect off, so the text appears as the input method gave it.
    auto previewed = session.preview("text.insert", Value(Object{{"text", text}, {"raw", true}}));
    session.typing_format = std::move(kept);
    if (!previewed) {
        // The interaction was opened above, so a failed preview has to close it before leaving.
        session.cancel_interaction();
        return std::unexpected(previewed.error());
    }
    // Looked up again because the preview ran an edit since the pointer was taken.
    state = session.active_doc();
    session.composition = std::pair{state->serial, static_cast<std::uint64_t>(text.size())};
    const std::uint64_t focus = state->selection.text ? state->selection.text->focus : 0;
    // The insertion leaves the caret at the end of the text, so the start lies its byte length
    // before: 6 bytes with the focus at 16 give 10. The test keeps the unsigned subtraction from
    // wrapping.
    const std::uint64_t start = focus >= text.size() ? focus - text.size() : 0;
    return Value(Object{{"range", base::json::Array{Value(start), Value(focus)}}});
}

}  // namespace velmora_engine::cmd::text
