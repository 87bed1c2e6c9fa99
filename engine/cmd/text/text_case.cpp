// "type.changeCase": the letters of the targeted text rewritten in upper,
// lower, title or sentence case, every character keeping its run's format.
//
// Each character is mapped on its own by its full Unicode case mapping, with
// ICU's root locale: the mapping must not depend on the user's locale (a
// Turkish, Azerbaijani or Lithuanian default would apply its own rules) nor
// on the characters around it (final sigma is not special).
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Value;

// The full upper- or lower-case mapping of one character, as UTF-8.
std::string full_case_of(char32_t c, bool upper) {
    UChar src[2];
    std::int32_t src_len = 0;
    UBool overflow = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), overflow);
    (void)overflow;
    UChar dest[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t n = upper ? u_strToUpper(dest, 8, src, src_len, "", &status)
                                 : u_strToLower(dest, 8, src, src_len, "", &status);
    std::string out;
    if (U_FAILURE(status) || n <= 0 || n > 8) {
        base::utf8::append(out, c);
        return out;
    }
    for (std::int32_t i = 0; i < n;) {
        UChar32 u = 0;
        U16_NEXT(dest, i, n, u);
        base::utf8::append(out, static_cast<char32_t>(u));
    }
    return out;
}

bool case_is_alnum(char32_t c) { return c != U'\'' && c != 0x2019 && is_word_char(c); }

bool case_is_georgian(char32_t c) {
    return (c >= 0x10A0 && c <= 0x10FF) || (c >= 0x1C90 && c <= 0x1CBF) || (c >= 0x2D00 && c <= 0x2D2F);
}

// A capital where title or sentence case asks for one: Georgian letters keep
// their lower-case form (Mtavruli is not used to start words or sentences).
std::string capital_of(char32_t c) { return full_case_of(c, !case_is_georgian(c)); }

bool is_sentence_break(char32_t c) { return c == U'\n' || c == U'!' || c == U'.' || c == U'?' || c == 0x2028; }

std::optional<CaseKind> case_kind_named(std::string_view name) {
    if (name == "upper") return CaseKind::Upper;
    if (name == "lower") return CaseKind::Lower;
    if (name == "title") return CaseKind::Title;
    if (name == "sentence") return CaseKind::Sentence;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> case_map(std::string_view text, CaseKind kind) {
    std::vector<std::string> out;
    bool after_word = false;  // title: the character before was a word character
    bool capital = true;      // sentence: the next alphanumeric character is capitalised
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = base::utf8::decode(text, at);
        switch (kind) {
            case CaseKind::Upper:
                out.push_back(full_case_of(c, true));
                break;
            case CaseKind::Lower:
                out.push_back(full_case_of(c, false));
                break;
            case CaseKind::Title:
                out.push_back(after_word ? full_case_of(c, false) : capital_of(c));
                after_word = is_word_char(c);
                break;
            case CaseKind::Sentence:
                out.push_back(capital && case_is_alnum(c) ? capital_of(c) : full_case_of(c, false));
                if (case_is_alnum(c)) capital = false;
                else if (is_sentence_break(c)) capital = true;
                break;
        }
    }
    return out;
}

Result change_case(Session& session, const Value& params) {
    const std::string name(str_param(params, "case").value_or("upper"));
    const auto kind = case_kind_named(name);
    if (!kind) return std::unexpected(bad("type.changeCase", fmt::format("unknown case `{}`", name)));
    const std::vector<Target> targets = format_targets(session);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        for (const Target& target : targets) {
            Story* story = text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            const std::size_t start = story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(target.start, story->text.size())));
            const std::size_t end = std::max(start, story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(target.end, story->text.size()))));
            if (start >= end) continue;
            const std::string slice = story->text.substr(start, end);
            const std::vector<std::string> mapped = case_map(slice, *kind);
            std::vector<std::size_t> offsets;  // of each character, from the story start
            offsets.reserve(mapped.size());
            for (std::size_t at = 0; at < slice.size(); at = base::utf8::next_boundary(slice, at)) offsets.push_back(start + at);

            std::vector<std::pair<std::size_t, std::size_t>> parts;
            for (const auto& span : story->runs()) {
                const std::size_t a = std::max(span.start, start);
                const std::size_t b = std::min<std::size_t>(span.start + span.run->len, end);
                if (a < b) parts.emplace_back(a, b);
            }
            std::int64_t delta = 0;
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
                std::string replaced;
                const auto from = std::lower_bound(offsets.begin(), offsets.end(), part->first);
                const auto to = std::lower_bound(from, offsets.end(), part->second);
                for (auto i = from; i != to; ++i) replaced += mapped[static_cast<std::size_t>(i - offsets.begin())];
                if (replaced == story->text.substr(part->first, part->second)) continue;
                const auto done = story->replace(part->first, part->second, replaced);
                if (!done) return std::unexpected(bad("type.changeCase", done.error().text()));
                delta += static_cast<std::int64_t>(replaced.size()) - static_cast<std::int64_t>(part->second - part->first);
            }
            if (sel.text && sel.text->story == target.story && sel.text->cell == target.cell &&
                sel.text->anchor != sel.text->focus) {
                std::uint64_t& larger = sel.text->anchor > sel.text->focus ? sel.text->anchor : sel.text->focus;
                const std::int64_t moved = static_cast<std::int64_t>(end) + delta;
                larger = static_cast<std::uint64_t>(std::max<std::int64_t>(static_cast<std::int64_t>(start), moved));
            }
        }
        return Value();
    });
}

}  // namespace velmora_engine::cmd::text
