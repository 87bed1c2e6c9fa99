// Find/change of text and of page items. Text is searched story by story with
// a pattern built from the query; "find.next" keeps its place in the
// session's FindContext between calls.
#include "engine/cmd/text/find.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <span>
#include <utility>

#include "base/utf8.hpp"
#include "doc/text/format_ops.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::find {
namespace {

namespace rx = velmora_compose::regex;
using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::story::Story;

// A code and the text that stands for it in a story. metachars applies the rows from top to
// bottom, each to the result of the rows before it, so the order of a table is part of its
// meaning.
struct MetaCode {
    std::string_view code;
    std::string_view becomes;
};

// Codes for plain searches and their change text. "^^" is the last row, so the caret it yields is
// not taken for the start of another code.
constexpr std::array<MetaCode, 9> kPlainCodes{{
    {"^p", "\n"},
    {"^t", "\t"},
    {"^n", "\u2028"},
    {"^#", "\uE000"},
    {"^_", "\u2014"},
    {"^=", "\u2013"},
    {"^-", "\u00AD"},
    {"^s", "\u00A0"},
    {"^^", "^"},
}};

// Codes for GREP searches. The "\\r" row is a backslash and an r, turned into the newline that the
// "~b" row also gives. Backslash escapes without a row here go on to the regex compiler as they
// were typed.
constexpr std::array<MetaCode, 14> kGrepCodes{{
    {"~b", "\n"},
    {"\\r", "\n"},
    {"~#", "\uE000"},
    {"~x", "\uE001"},
    {"~M", "\uE002"},
    {"~R", "\uE003"},
    {"~P", "\uE004"},
    {"~L", "\uE011"},
    {"~E", "\uE012"},
    {"~=", "\u2014"},
    {"~_", "\u2014"},
    {"~-", "\u00AD"},
    {"~S", "\u00A0"},
    {"~n", "\u2028"},
}};

// Builds the result in one pass from left to right, going on after each code found, so text just
// put in is not searched again for the same code. `code` must not be empty: an empty one would be
// found at the same place forever.
void replace_every(std::string& text, std::string_view code, std::string_view becomes) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, from)) {
        out.append(text, from, at - from);
        out.append(becomes);
        from = at + code.size();
    }
    // Every match moves `from` past a code of at least one byte, so zero means there was none and
    // `text` can stay as it is.
    if (from == 0) return;
    out.append(text, from);
    text = std::move(out);
}

// Every ASCII punctuation character escaped, so that the text matches itself.
std::string escaped_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // Without the cast, a byte of 0x80 or more could reach std::ispunct as a negative number,
        // which is undefined behaviour. Such bytes belong to UTF-8 sequences and are copied
        // unescaped: "é." becomes "é\.".
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::ispunct(u)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The query as the parameters hold it.
struct FindQuery {
    std::string find;
    bool grep = false;
    bool case_sensitive = false;
    bool whole_word = false;

    static FindQuery of(const Value& params) {
        return FindQuery{text_param(params, "find"), true_param(params, "grep"), true_param(params, "caseSensitive"),
                         true_param(params, "wholeWord")};
    }
    // Decides in scope() whether a kept context goes on from its position: one changed letter or
    // flag makes it another search.
    [[nodiscard]] bool same_as(const FindContext& context) const {
        return find == context.find && grep == context.grep && case_sensitive == context.case_sensitive &&
               whole_word == context.whole_word;
    }
    // Writes the query alone; ranges and position stay as they were, which is why scope() calls
    // restart() after it.
    void into(FindContext& context) const {
        context.find = find;
        context.grep = grep;
        context.case_sensitive = case_sensitive;
        context.whole_word = whole_word;
    }
};

// Matcher errors and a passed deadline both go through here, so a caller sees them as the same
// kind of failure of the `find` parameter.
EngineError grep_failure(const rx::RegexError& error) { return bad("find", "bad GREP: " + error.text()); }

// The limits of each matcher call.
rx::Limits find_limits() {
    // These bound a single matcher call in steps, depth and heap. They say nothing about the sum
    // of many calls, which SearchClock bounds.
    return rx::Limits{.match = kFindMatchLimit, .depth = kFindDepthLimit, .heap_kib = kFindHeapLimitKiB};
}

// The running time a command's matching may take over ranges of `bytes` bytes
// in all; its callers look at it between matcher calls.
class SearchClock {
public:
    // The deadline is fixed here, so time spent between matcher calls, such as applying
    // replacements, counts too. Whole MiB are counted: 5,500,000 bytes shifted by 20 gives 5,
    // hence the allowance plus five times the time per MiB, while less than one MiB gets the
    // allowance alone. The cap of 2^20 MiB keeps the product bounded for huge totals.
    explicit SearchClock(std::uint64_t bytes)
        : until_(std::chrono::steady_clock::now() + kFindTimeAllowance +
                 kFindTimePerMiB * static_cast<std::int64_t>(std::min<std::uint64_t>(bytes >> 20, 1U << 20))) {}
    // A late search fails with the matcher's own budget error, so callers need no second kind of
    // error. The steady clock is not moved by changes to the system time.
    [[nodiscard]] std::expected<void, EngineError> check() const {
        if (std::chrono::steady_clock::now() > until_) return std::unexpected(grep_failure(rx::RegexError::budget()));
        return {};
    }

private:
    std::chrono::steady_clock::time_point until_;
};

// The first character boundary after `offset` (the subject's end at most).
std::size_t boundary_after(std::string_view subject, std::size_t offset) {
    // Moves on by at least one byte, then past UTF-8 continuation bytes (10xxxxxx). In "aéb" the
    // bytes are a, C3, A9, b: from offset 1 the next byte is A9, so the answer is 3. An offset at
    // or past the end gives the end.
    std::size_t at = offset + 1;
    while (at < subject.size() && (static_cast<unsigned char>(subject[at]) & 0xC0) == 0x80) ++at;
    return std::min(at, subject.size());
}

// Each range must have start <= end, since the difference is unsigned and would wrap round.
std::uint64_t bytes_of(const std::vector<SearchRange>& ranges) {
    std::uint64_t total = 0;
    for (const SearchRange& r : ranges) total += r.end - r.start;
    return total;
}

// One match of a range: offsets into the subject.
struct SubjectMatch {
    std::size_t start = 0;
    std::size_t end = 0;
};

// Calls `hit(match)` for every successive non-overlapping match of the
// matcher's subject, left to right; an empty match right after the previous
// match is not one. Stops early when `hit` answers false.
// Each call tries at most kFindStartsPerCall starting points, and the clock is
// read between calls.
template <class F>
std::expected<void, EngineError> each_match(rx::Matcher& matcher, std::string_view subject, const SearchClock& clock,
                                            F&& hit) {
    // With the pattern "a*" on "baac" this reports 0–0, 1–3 and 4–4. The empty match at 3 is
    // dropped because it touches the match ending there, and the one at 4 is found because the
    // loop also runs with `at` equal to the size.
    std::size_t at = 0;
    // Empty until a match has been reported, so that an empty match at offset 0 counts.
    std::optional<std::size_t> last_end;
    while (at <= subject.size()) {
        if (auto in_time = clock.check(); !in_time) return in_time;
        // find() tries starting points up to this offset. That keeps one call short on a long
        // subject, so the clock is read often enough to matter.
        const std::size_t last_start = at + kFindStartsPerCall;
        auto found = matcher.find(at, {.last_start = last_start});
        if (!found) return std::unexpected(grep_failure(found.error()));
        if (!*found) {
            // No match here means none starts up to last_start. If that covers the subject the
            // search is over, otherwise it goes on at the next character, since a call must not
            // start in the middle of a UTF-8 sequence.
            if (last_start >= subject.size()) return {};
            at = boundary_after(subject, last_start);
            continue;
        }
        const auto [s, e] = *matcher.group(0);
        if (s == e) {
            const bool after_match = last_end == s;
            // An empty match at the very end is the last one possible; there is no character left
            // to step over.
            if (s >= subject.size()) {
                if (!after_match) (void)hit(SubjectMatch{s, e});
                return {};
            }
            // Searching again from `s` would give the same empty match without end, so the next
            // call starts one character further on.
            at = base::utf8::next_boundary(subject, s);
            if (after_match) continue;
        } else {
            at = e;
        }
        // Set for reported matches and not for skipped ones, so it is the end of the last match
        // that `hit` saw.
        last_end = e;
        if (!hit(SubjectMatch{s, e})) return {};
    }
    return {};
}

// The range of the selection for story and selection scope.
std::expected<SearchRange, EngineError> selection_range(const Document& doc, const Selection& sel, bool whole_story) {
    constexpr std::string_view kUnsupported = "Story/Selection search in table cells or notes is not supported";
    // Cells are ruled out before the text selection is looked at, so a cell selection gets the
    // message about tables and not "no text selected".
    if (sel.cells) return std::unexpected(bad("find", std::string(kUnsupported)));
    if (!sel.text) return std::unexpected(bad("find", "no text selected"));
    if (sel.text->cell) return std::unexpected(bad("find", std::string(kUnsupported)));
    const auto* story = doc.story(sel.text->story);
    if (!story) return std::unexpected(bad("find", "no such story"));
    SearchRange range{sel.text->story, 0, story->text.size()};
    if (!whole_story) {
        // The focus lies before the anchor in a selection made backwards, and a range needs start
        // <= end: anchor 12 and focus 5 give 5 to 12. A mere caret gives an empty range.
        range.start = std::min(sel.text->anchor, sel.text->focus);
        range.end = std::max(sel.text->anchor, sel.text->focus);
    }
    if (auto fits = check_range(doc, range); !fits) return std::unexpected(fits.error());
    return range;
}

// An offset limited to the text and moved forward to a character boundary.
std::uint64_t ceil_boundary(const velmora_doc::story::ChunkedText& text, std::uint64_t offset) {
    // The offset is limited while still 64 bits wide and narrowed after that. The loop stops at
    // the text's end, so the result is never past it.
    std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
    while (at < text.size() && !text.is_boundary(at)) ++at;
    return at;
}

// The first match in `range` starting at or after `from`, as story offsets.
// Only a window of the text is taken (and checked for UTF-8) at a time, from
// just before `from` (as far back as the pattern looks) to a bound that grows
// while the answer could depend on the text beyond it; so a step costs in
// proportion to the text up to the match, not to the rest of the story.
std::expected<std::optional<std::pair<std::uint64_t, std::uint64_t>>, EngineError> next_match(
    const velmora_doc::story::ChunkedText& text, const SearchRange& range, std::uint64_t from,
    const rx::Pattern& pattern, rx::Matcher& matcher, std::string& window, const SearchClock& clock) {
    // The first window is small because the next match is usually near. After windows without a
    // match the size doubles up to the largest, so long stretches take fewer rounds while memory
    // stays bounded.
    constexpr std::uint64_t kFirstWindow = 16 * 1024;
    constexpr std::uint64_t kLargestWindow = 4 * 1024 * 1024;
    // The added one puts at least one character before `from` into the window unless `from` is the
    // range's start, so that tests such as "\b" see what stands there. A pattern looking back two
    // characters gets three.
    const std::uint32_t look_back = pattern.max_lookbehind() + 1;
    std::uint64_t size = kFirstWindow;
    while (true) {
        std::uint64_t begin = from;
        for (std::uint32_t k = 0; k < look_back && begin > range.start; ++k) {
            // Goes back one whole character per round and stops at the range's start, so text
            // outside the range cannot influence a match.
            begin = std::max<std::uint64_t>(range.start, text.floor_boundary(static_cast<std::size_t>(begin - 1)));
        }
        const std::uint64_t end = std::min(range.end, ceil_boundary(text, from + size));
        if (auto in_time = clock.check(); !in_time) return std::unexpected(in_time.error());
        window = text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
        matcher.set_subject(window);
        // Tells the matcher that the window's end is not the range's end, so a match reaching it
        // must not be taken as complete.
        const bool more_follows = end < range.end;
        // From here on offsets count from the window's first byte; `begin` is added again when a
        // match is returned.
        const std::size_t start = static_cast<std::size_t>(from - begin);
        const std::size_t last_start = start + kFindStartsPerCall;
        // When the window begins inside the range, its first byte is not the start of a line
        // merely for being first. Without not_line_start, "^" could match there.
        auto found = matcher.find(
            start, {.more_follows = more_follows, .not_line_start = begin > range.start, .last_start = last_start});
        // This has to come before the general error test, as a partial match is a wish for more
        // text and not a failure. The size goes from 16 KiB to 64 and 256 KiB and is not held to
        // kLargestWindow here, since one match may be longer than that.
        if (!found && found.error().partial()) {
            size *= 4;  // the match may go on past the window: look again at more text
            continue;
        }
        if (!found) return std::unexpected(grep_failure(found.error()));
        if (*found) {
            const auto [s, e] = *matcher.group(0);
            return std::pair<std::uint64_t, std::uint64_t>(begin + s, begin + e);
        }
        if (last_start < window.size()) {
            // No match starts up to the call's last starting point: on from there.
            from = begin + boundary_after(window, last_start);
            continue;
        }
        if (!more_follows) return std::nullopt;
        // No match starts in the window, whatever follows it: on from its end.
        from = end;
        // After a long partial match this also brings the size back down to the largest regular
        // window.
        size = std::min(size * 2, kLargestWindow);
    }
}

// A caret or selection in a changed story brought into its new text.
void bring_selection_into(const Story& story, Selection& sel) {
    // A selection in a cell or in another story has offsets that do not refer to this text, so it
    // stays as it is.
    if (!sel.text || sel.text->cell || sel.text->story != story.id) return;
    TextSel& text = *sel.text;
    const std::uint64_t size = story.text.size();
    // The lower end moves back to a character boundary and the upper end moves forward, so
    // characters cut through are covered whole. If the text is now 10 bytes long, anchor 14 and
    // focus 4 become 10 and 4, given that 4 is a boundary; the direction is kept.
    const std::uint64_t low = story.text.floor_boundary(static_cast<std::size_t>(std::min(std::min(text.anchor, text.focus), size)));
    // A caret is handled by itself: rounding it both ways inside a character would turn it into a
    // selection.
    if (text.anchor == text.focus) {
        text.anchor = text.focus = low;
        return;
    }
    const std::uint64_t high = ceil_boundary(story.text, std::max(text.anchor, text.focus));
    if (text.anchor < text.focus) {
        text.anchor = low;
        text.focus = high;
    } else {
        text.anchor = high;
        text.focus = low;
    }
}

using Replacement = Story::Replacement;

// Whether a marker character carries a record of the story (a table, a note,
// an anchored item, a text anchor, a cross-reference or an index mark):
// U+E009 to U+E010, three bytes each, EE 80 89 to EE 80 90.
bool holds_record_mark(std::string_view text) {
    // Looks for the lead byte EE and then tests the two bytes after it. U+E000 (EE 80 80) and
    // U+E011 (EE 80 91) lie just outside the range, so text matched through "~#" or "~L" can still
    // be replaced. The length test keeps both reads inside the text.
    for (std::size_t at = text.find('\xEE'); at != std::string_view::npos && at + 2 < text.size();
         at = text.find('\xEE', at + 1)) {
        const auto second = static_cast<unsigned char>(text[at + 1]);
        const auto third = static_cast<unsigned char>(text[at + 2]);
        if (second == 0x80 && third >= 0x89 && third <= 0x90) return true;
    }
    return false;
}

// Whether replacing a match would take away what the story's text holds: a
// record's marker character, a paragraph mark beside a table's paragraph, or
// the table's paragraph alone (new text put into it, where only the table is
// drawn). `matched` is the match's own text.
bool breaks_structure(const Story& story, const Replacement& edit, std::string_view matched) {
    if (holds_record_mark(matched)) return true;
    if (text::joins_table_paragraph(story, edit.start, edit.end)) return true;
    // This case is an insertion: an empty match with text to put in. An empty match with empty
    // replacement text changes nothing and passes. The paragraph's index is checked before use.
    if (edit.start == edit.end && !edit.text.empty() && story.paras.total_measure() > 0) {
        const std::size_t para = story.para_at(edit.start);
        return para < story.paras.size() && story.paras[para]->table.has_value();
    }
    return false;
}

// From this many replacements on, a story's text and runs are rebuilt once
// rather than edited once per replacement.
constexpr std::size_t kRebuildFrom = 64;

// The replacements of one story, in ascending order, as if applied from the last to the first.
std::expected<void, EngineError> apply_replacements(Story& story, const std::vector<Replacement>& edits,
                                                    const velmora_doc::attrs::CharAttrs& attrs) {
    // Stays empty when there are no attributes; the loop below tests it to decide whether the new
    // text needs formatting.
    std::function<void(velmora_doc::story::CharFormat&)> merge;
    if (!attrs.is_empty()) {
        merge = [&](velmora_doc::story::CharFormat& format) {
            velmora_doc::story::ops::merge_and_clear(format, attrs, {});
        };
    }
    // If replace_many answers false, the loop below makes the same edits one at a time.
    if (edits.size() >= kRebuildFrom && story.replace_many(edits, merge)) return {};
    // Going backwards keeps the remaining offsets right, as an edit shifts only the text after it.
    // With edits at 2–4 and 10–12, replacing 2–4 first by longer text would leave 10–12 pointing
    // at the wrong bytes.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        if (auto put = story.replace(it->start, it->end, it->text); !put) {
            return std::unexpected(EngineError::from(put.error()));
        }
        // The attributes go on the new text only, whose length can differ from that of the match.
        // A deletion leaves nothing to format.
        if (merge && !it->text.empty()) story.format_chars(it->start, it->start + it->text.size(), merge);
    }
    return {};
}

// --- objects ---

struct ObjectCriteria {
    // A criterion without a value does not restrict the search, so an empty set matches every
    // item. The strings are views into the command's parameters, which must outlive this object.
    std::optional<std::string_view> fill;
    std::optional<std::string_view> stroke;
    std::optional<double> stroke_weight;
    std::optional<double> opacity;
    std::optional<std::string_view> kind;
    std::optional<std::string_view> label;
    std::optional<LayerId> layer;
};

// The order decides for items that fit two kinds: a group is "group" whatever its content, and a
// line-shaped item holding text is "text" and not "line".
std::string_view kind_of(const Item& item) {
    using velmora_doc::item::Shape;
    if (item.shape == Shape::Group) return "group";
    if (std::holds_alternative<velmora_doc::item::TextFrame>(item.content)) return "text";
    if (std::holds_alternative<velmora_doc::item::Graphic>(item.content)) return "graphic";
    if (item.shape == Shape::GraphicLine) return "line";
    return "shape";
}

// All criteria given must hold at once.
bool meets(const Item& item, const ObjectCriteria& c) {
    if (c.fill && item.fill->swatch != *c.fill) return false;
    // A swatch on a stroke of weight 0 does not count as that stroke. Written as a negated
    // comparison, the test also turns away a weight that is not a number.
    if (c.stroke && (item.stroke->swatch != *c.stroke || !(item.stroke->weight > 0))) return false;
    if (c.stroke_weight && !(std::abs(item.stroke->weight - *c.stroke_weight) < 1e-6)) return false;
    // The item's opacity is a float, so exact comparison would fail for ordinary values: 0.3
    // stored as float is about 0.30000001 as a double.
    if (c.opacity && !(std::abs(static_cast<double>(item.opacity) - *c.opacity) < 0.001)) return false;
    if (c.kind && kind_of(item) != *c.kind) return false;
    if (c.layer && item.layer != *c.layer) return false;
    if (c.label && item.label != *c.label) return false;
    return true;
}

}  // namespace

// Used for the search text and the change text alike, so a code means the same character in both
// fields.
std::string metachars(std::string_view text, bool grep) {
    std::string out(text);
    for (const MetaCode& row : grep ? std::span<const MetaCode>(kGrepCodes) : std::span<const MetaCode>(kPlainCodes)) {
        replace_every(out, row.code, row.becomes);
    }
    return out;
}

// The variant for commands that run through whole ranges, where compiling to machine code can pay
// off.
std::expected<rx::Pattern, EngineError> build(const Value& params) { return build_pattern(params, true); }

std::expected<rx::Pattern, EngineError> build_pattern(const Value& params, bool machine_code) {
    const auto find = str_param(params, "find");
    if (!find) return std::unexpected(bad("find", "missing `find`"));
    // An empty pattern would match at every position, so it is refused here.
    if (find->empty()) return std::unexpected(bad("find", "empty search"));
    const bool grep = true_param(params, "grep");
    // Plain text has its codes replaced before it is escaped: the other way round "^#" would
    // already be "\^\#", and no row would find it. So "a.b^p" becomes "a\.b" and a newline. GREP
    // text is not escaped, since its punctuation is the pattern.
    std::string pattern = grep ? metachars(*find, true) : escaped_literal(metachars(*find, false));
    // The group makes both boundaries apply to every alternative: "cat|dog" would otherwise read
    // as "\bcat" or "dog\b". It captures nothing, so "$1" in the change text still means the
    // user's first group.
    if (true_param(params, "wholeWord")) pattern = "\\b(?:" + pattern + ")\\b";
    auto compiled = rx::Pattern::compile(pattern, rx::Options{.caseless = !true_param(params, "caseSensitive"),
                                                              .multiline = true,
                                                              .unicode_classes = true,
                                                              .jit = machine_code,
                                                              .bounded_starts = true});
    if (!compiled) return std::unexpected(bad("find", "bad GREP: " + compiled.error()));
    return std::move(*compiled);
}

// Returns a context by value and leaves the session's own untouched. Callers store it once their
// search has succeeded, so a failed search does not lose the kept place.
std::expected<FindContext, EngineError> scope(const Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const FindQuery query = FindQuery::of(params);
    const Domain domain = Domain::from_params(params);
    // A kept context is used again when it is current for this state and covers the same domain.
    // In selection scope this matters: find_next selects each match, and ranges built anew would
    // then cover just that match.
    if (session.find && session.find->is_current(*state) && session.find->domain == domain) {
        FindContext context = *session.find;
        // The same query goes on from the kept position. Another query keeps the ranges but begins
        // again at their start.
        if (query.same_as(context)) return context;
        query.into(context);
        if (auto restarted = context.restart(*state); !restarted) return std::unexpected(restarted.error());
        return context;
    }
    const Document& doc = *state->doc;
    FindContext context;
    switch (domain.kind) {
    case Domain::Kind::Document:
        // Each story is one range over its full length, in the document's story order, so a match
        // cannot run from one story into the next.
        for (const auto& entry : doc.stories) context.ranges.push_back({entry.id, 0, entry.value->text.size()});
        break;
    case Domain::Kind::Story:
    case Domain::Kind::Selection: {
        auto range = selection_range(doc, state->selection, domain.kind == Domain::Kind::Story);
        if (!range) return std::unexpected(range.error());
        context.ranges.push_back(*range);
        break;
    }
    case Domain::Kind::StoryId: {
        const auto* story = doc.story(domain.story);
        if (!story) return std::unexpected(bad("find", "no such story"));
        context.ranges.push_back({domain.story, 0, story->text.size()});
        break;
    }
    }
    // The ranges are offsets into the text as it is now, so the context also records the document,
    // serial and revision they were taken from.
    context.selection = state->selection;
    context.document = &doc;
    context.serial = state->serial;
    context.revision = state->revision;
    context.domain = domain;
    query.into(context);
    if (auto restarted = context.restart(*state); !restarted) return std::unexpected(restarted.error());
    return context;
}

std::expected<std::string, EngineError> target_text(const velmora_doc::StoryMap& stories, StoryId story,
                                                    std::uint64_t start, std::uint64_t end) {
    const auto* found = stories.find(story);
    if (!found) return std::unexpected(bad("find", "no such story"));
    const auto& text = (*found)->text;
    // Bounds are tested before boundaries, so is_boundary is asked only about offsets within the
    // text. A range cutting through a character is refused and not rounded, as the result must be
    // valid UTF-8.
    if (start > end || end > text.size() || !text.is_boundary(start) || !text.is_boundary(end)) {
        return std::unexpected(bad("find", "invalid selection bounds or UTF-8 boundary"));
    }
    return text.substr(start, end);
}

// Fills in a GREP change text: "$1", "$name" and "${name}" give a group's text and "$$" a dollar
// sign. The matcher must still hold the match in question, so this is called from within `hit`,
// before the next find().
std::string expand(std::string_view templ, const rx::Pattern& pattern, const rx::Matcher& matcher,
                   std::string_view subject) {
    auto is_name_char = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    // A group that does not exist or took no part in the match gives empty text and no error.
    auto group_text = [&](std::string_view name) -> std::string_view {
        std::optional<std::uint32_t> number;
        // At most nine digits are read as a number, so the value, up to 999,999,999, fits 32 bits
        // and std::stoul cannot overflow. Longer runs of digits are looked up as names.
        if (!name.empty() && name.size() <= 9 && std::all_of(name.begin(), name.end(), [](char c) {
                return c >= '0' && c <= '9';
            })) {
            number = static_cast<std::uint32_t>(std::stoul(std::string(name)));
        } else if (!name.empty()) {
            number = pattern.group_number(name);
        }
        if (!number) return {};
        const auto bounds = matcher.group(*number);
        if (!bounds) return {};
        return subject.substr(bounds->first, bounds->second - bounds->first);
    };
    std::string out;
    std::size_t at = 0;
    while (at < templ.size()) {
        const std::size_t dollar = templ.find('$', at);
        if (dollar == std::string_view::npos) break;
        out.append(templ.substr(at, dollar - at));
        at = dollar + 1;
        if (at < templ.size() && templ[at] == '$') {
            out.push_back('$');
            ++at;
            continue;
        }
        // Braces mark where a name ends: "${1}0" is group 1 followed by a zero, while "$10" is
        // group 10. Without a closing brace the dollar sign is plain text, and the rest is copied
        // as it stands.
        if (at < templ.size() && templ[at] == '{') {
            const std::size_t close = templ.find('}', at + 1);
            if (close != std::string_view::npos) {
                out.append(group_text(templ.substr(at + 1, close - at - 1)));
                at = close + 1;
                continue;
            }
        } else {
            // Takes the longest run of name characters, so "$1st" asks for a group named "1st" and
            // not for group 1.
            std::size_t stop = at;
            while (stop < templ.size() && is_name_char(templ[stop])) ++stop;
            if (stop > at) {
                out.append(group_text(templ.substr(at, stop - at)));
                at = stop;
                continue;
            }
        }
        out.push_back('$');  // no reference follows: the dollar sign itself
    }
    // The text after the last reference, or the whole template when it has no dollar sign.
    out.append(templ.substr(std::min(at, templ.size())));
    return out;
}

// Lists matches without changing the selection or the document. One matcher and one clock serve
// all ranges, so the time limit is for the command as a whole.
Result find(Session& session, const Value& params) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    auto context = scope(session, params);
    if (!context) return std::unexpected(context.error());
    const Document& doc = *session.active_doc()->doc;
    rx::Matcher matcher(*pattern, find_limits());
    const SearchClock clock(bytes_of(context->ranges));
    Array out;
    for (const SearchRange& range : context->ranges) {
        // Tested before the next story's text is copied, as that copy would be wasted once the
        // list is full.
        if (out.size() >= kMostListedMatches) break;
        auto text = target_text(doc.stories, range.story, range.start, range.end);
        if (!text) return std::unexpected(text.error());
        matcher.set_subject(*text);
        auto listed = each_match(matcher, *text, clock, [&](SubjectMatch m) {
            // Keys in ascending order: the object is made without sorting them.
            out.push_back(Value(Object{{"end", range.start + m.end},
                                       {"start", range.start + m.start},
                                       {"story", range.story},
                                       {"text", text->substr(m.start, m.end - m.start)}}));
            // Answering false makes each_match stop without an error, so a full list is a normal
            // result.
            return out.size() < kMostListedMatches;
        });
        if (!listed) return std::unexpected(listed.error());
    }
    // Stored last, so an error above leaves the session's earlier context in place. A find.next
    // with the same query and scope can then go on with these ranges.
    session.find = std::move(*context);
    return Value(std::move(out));
}

// Moves from the context's position to the next match, selects it and returns it. The same rule
// for empty matches as in each_match is kept across calls through last_match_end.
Result find_next(Session& session, const Value& params) {
    // A step usually stops at a match close by: compiling to machine code would cost more than it saves.
    auto pattern = build_pattern(params, false);
    if (!pattern) return std::unexpected(pattern.error());
    auto scoped = scope(session, params);
    if (!scoped) return std::unexpected(scoped.error());
    FindContext& context = *scoped;
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    rx::Matcher matcher(*pattern, find_limits());
    const SearchClock clock(bytes_of(context.ranges));
    std::string window;
    // Ranges without a further match are passed over until one has a match or none is left.
    while (const SearchRange* current = context.current()) {
        // A copy, since `range` is still read for the reply after the context has been moved into
        // the session.
        const SearchRange range = *current;
        if (auto fits = check_range(doc, range); !fits) return std::unexpected(fits.error());
        if (context.position < range.start) return std::unexpected(bad("find", "invalid search cursor"));
        const auto& text = doc.story(range.story)->text;
        // The position comes from an earlier call, so it is checked against the present text
        // before it is used as an offset.
        if (context.position > range.end || !text.is_boundary(context.position)) {
            return std::unexpected(bad("find", "invalid UTF-8 search cursor"));
        }
        auto found = next_match(text, range, context.position, *pattern, matcher, window, clock);
        if (!found) return std::unexpected(found.error());
        if (!*found) {
            context.next_range();
            continue;
        }
        const auto [s, e] = **found;
        // After a match at 1–3 the position and last_match_end are both 3, so an empty match found
        // at 3 by the next call is recognised and skipped.
        if (e > s) {
            context.last_match_end = e;
            context.position = e;
        } else if (context.last_match_end != s) {
            context.last_match_end = s;
            context.advance_empty(doc, s);
        } else {
            // An empty match right after the match just reported is no match.
            if (s < range.end) {
                std::size_t length = 1;
                (void)text.char_at(static_cast<std::size_t>(s), &length);
                // At least one byte is added whatever length char_at reports, so the loop cannot
                // stand still.
                context.position = s + std::max<std::size_t>(length, 1);
            } else {
                context.next_range();
            }
            continue;
        }
        Selection sel;
        const auto* story = doc.story(range.story);
        std::optional<ItemId> frame;
        if (!story->frames.empty()) frame = story->frames.front();
        sel.text = TextSel{range.story, s, e, frame, std::nullopt};
        state->selection = std::move(sel);
        // The order counts: the new selection raises the revision, and acknowledge then brings the
        // context up to that state. Acknowledged earlier, it would be out of date at the next
        // call, and scope() would start over.
        state->bump_revision();
        context.acknowledge(*state);
        session.find = std::move(context);
        return Value(Object{{"story", range.story}, {"start", s}, {"end", e}});
    }
    // Every range is used up. The exhausted context is kept, the selection stays, and the reply is
    // null.
    session.find = std::move(context);
    return Value();
}

namespace {

// What a change-all did: the matches replaced, and those left alone because
// replacing them would have removed a table, a note or another marked record.
struct Changed {
    std::uint64_t count = 0;
    std::uint64_t left_alone = 0;
};

}  // namespace

// Parameters, attributes and scope are all checked before session.edit begins, so a bad request
// fails without opening an edit.
Result change(Session& session, const Value& params) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    const bool grep = true_param(params, "grep");
    const std::string templ = metachars(text_param(params, "change"), grep);
    velmora_doc::attrs::CharAttrs attrs;
    if (const Value* given = params.find("attrs"); given && given->is_object()) {
        for (const auto& [key, value] : given->as_object()) {
            if (auto set = attrs.set_json(key, value); !set) return std::unexpected(bad("find.change", set.error().text()));
        }
    }
    if (auto fits = velmora_engine::reach::char_attrs_fit(attrs); !fits) return std::unexpected(bad("find.change", fits.error()));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (auto fill = text::validate_char_fill(*state->doc, attrs, "find.change"); !fill) {
        return std::unexpected(fill.error());
    }
    auto context = scope(session, params);
    if (!context) return std::unexpected(context.error());
    const bool first = true_param(params, "first");
    rx::Matcher matcher(*pattern, find_limits());
    const SearchClock clock(bytes_of(context->ranges));
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<Changed, EngineError> {
        Changed changed;
        // Each range belongs to a different story, so edits made in one do not shift the offsets
        // of the ranges still to come.
        for (const SearchRange& range : context->ranges) {
            const Story* held = doc.story(range.story);
            if (!held) continue;
            auto text = target_text(doc.stories, range.story, range.start, range.end);
            if (!text) return std::unexpected(text.error());
            matcher.set_subject(*text);
            // Edits are collected first and applied after the search, because the match offsets
            // and `held` describe the unchanged text.
            std::vector<Replacement> edits;
            auto listed = each_match(matcher, *text, clock, [&](SubjectMatch m) {
                // Only GREP change text has "$" references; in plain text a dollar sign stays as
                // typed. range.start turns subject offsets into story offsets: in a range starting
                // at 100, a match at 5–8 is replaced at 105–108.
                Replacement edit{range.start + m.start, range.start + m.end,
                                 grep ? expand(templ, *pattern, matcher, *text) : templ};
                // Tables, notes, anchored items and the like stay whole: such a match is left alone.
                if (breaks_structure(*held, edit, std::string_view(*text).substr(m.start, m.end - m.start))) {
                    // Answering true goes on searching even with `first`, which thus means the
                    // first match that can be replaced and not the first one found.
                    ++changed.left_alone;
                    return true;
                }
                edits.push_back(std::move(edit));
                return !first;
            });
            if (!listed) return std::unexpected(listed.error());
            Story& story = *doc.story_mut(range.story);
            if (!edits.empty()) {
                if (auto applied = apply_replacements(story, edits, attrs); !applied) {
                    return std::unexpected(applied.error());
                }
            }
            changed.count += edits.size();
            // The replacements may have shortened the text or moved its character boundaries, so
            // the selection's old offsets must be fitted to it.
            bring_selection_into(story, sel);
            // A range whose matches were all left alone does not end the command; the next one is
            // tried.
            if (first && !edits.empty()) break;
        }
        return changed;
    });
    if (!done) return std::unexpected(done.error());
    Object reply{{"count", done->count}};
    // The key is present only when something was skipped, so its absence means every match found
    // was replaced.
    if (done->left_alone > 0) reply.insert_or_assign("leftAlone", Value(done->left_alone));
    return Value(std::move(reply));
}

std::vector<ItemId> find_objects(const Document& doc, const Value& params) {
    ObjectCriteria criteria;
    criteria.fill = str_param(params, "fill");
    criteria.stroke = str_param(params, "stroke");
    criteria.stroke_weight = object::number_of(params, "strokeWeight");
    criteria.opacity = object::number_of(params, "opacity");
    criteria.kind = str_param(params, "kind");
    criteria.label = str_param(params, "label");
    // An unknown layer name gives no items at all. Dropping the criterion instead would widen the
    // search to all layers. If several layers share the name, the first one counts.
    if (const auto name = str_param(params, "layer")) {
        const auto& layers = *doc.layers;
        const auto layer = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.name == *name; });
        if (layer == layers.end()) return {};
        criteria.layer = layer->id;
    }
    std::vector<ItemId> out;
    auto visit_spreads = [&](const velmora_doc::SpreadList& spreads) {
        for (const auto& spread : spreads) {
            for (const auto& top : spread->items) {
                top->walk([&](const Item& item) {
                    if (meets(item, criteria)) out.push_back(item.id);
                });
            }
        }
    };
    // Items on the document's spreads come first in the result, then those on its parents.
    visit_spreads(doc.spreads);
    visit_spreads(doc.parents);
    return out;
}

Result objects(Session& session, const Value& params) {
    // An object search ends the text search in progress, so a later find.next sets up its scope
    // afresh.
    session.find.reset();
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::vector<ItemId> ids = find_objects(*state->doc, params);
    Array listed;
    for (ItemId id : ids) listed.push_back(Value(id));
    // Selecting is the default. With no item found the present selection stays, rather than being
    // replaced by an empty one.
    if (bool_param(params, "select").value_or(true) && !ids.empty()) {
        Selection sel;
        // Moves the ids away, which is why the reply's list is filled before this.
        sel.items = std::move(ids);
        state->selection = std::move(sel);
        state->bump_revision();
    }
    return Value(Object{{"ids", Value(std::move(listed))}});
}

// Collects the ids with the same criteria as find.objects before the edit starts, so a change to
// fill or opacity cannot affect which items are met on the way.
Result change_objects(Session& session, const Value& params) {
    session.find.reset();
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::vector<ItemId> ids = find_objects(*state->doc, params);
    const Value* change = params.find("change");
    if (!change || !change->is_object()) return std::unexpected(bad("find.changeObjects", "`change` required"));
    const auto fill = str_param(*change, "fill");
    const auto stroke = str_param(*change, "stroke");
    const auto weight = object::number_of(*change, "strokeWeight");
    const auto opacity = object::number_of(*change, "opacity");
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (ItemId id : ids) {
            // Items are looked up again by id inside the edit, as the search read them through the
            // const document.
            Item* item = doc.item_mut(id);
            if (!item) continue;
            if (fill) item->fill = velmora_doc::item::Fill::from_swatch(std::string(*fill));
            // Changes the swatch alone and keeps the stroke's weight, whereas a new fill replaces
            // the old one whole.
            if (stroke) item->stroke.make_mut().swatch = std::string(*stroke);
            // Values out of range are limited and not refused: a weight of -2 becomes 0, and an
            // opacity of 1.5 becomes 1.
            if (weight) item->stroke.make_mut().weight = std::max(*weight, 0.0);
            if (opacity) item->opacity = static_cast<float>(std::clamp(*opacity, 0.0, 1.0));
        }
        return Value(Object{{"changed", ids.size()}});
    });
}

namespace {

// The two commands that write through session.edit carry `undo`. find.next and find.objects can
// change the selection and are recorded without it; find.find changes neither and has neither
// flag.
constexpr CommandSpec kFindSpecs[] = {
    {.name = "find.objects",
     .label = "Find Object",
     .params = "{fill?, stroke?: swatch, strokeWeight?, opacity? (0–1), kind?: text|graphic|shape|line|group, layer?, label?, select?: bool (default true)} → {ids} — Find/Change › Object, through the document",
     .enabled = &cmd::has_doc,
     .run = &objects,
     .record = true},
    {.name = "find.changeObjects",
     .label = "Change All (Object)",
     .params = "{…find.objects criteria, change: {fill?, stroke?, strokeWeight?, opacity?}} → {changed}",
     .enabled = &cmd::has_doc,
     .run = &change_objects,
     .record = true,
     .undo = true},
    {.name = "find.find",
     .label = "Find",
     .menu = menus::kMenuEditFindChange,
     .params = "{find, grep?: bool, caseSensitive?: bool, wholeWord?: bool, scope?: document|story|selection, story?} → matches [{story, start, end, text}]",
     .enabled = &cmd::has_doc,
     .run = &find},
    {.name = "find.change",
     .label = "Change All",
     .menu = menus::kMenuEditFindChange,
     .params = "{find, change, grep?, caseSensitive?, wholeWord?, scope?, story?, first?: bool (change only the first match), attrs?: {character attributes applied to changed text}} → {count}",
     .enabled = &cmd::has_doc,
     .run = &change,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+Alt+F",
     .name = "find.next",
     .label = "Find Next",
     .menu = menus::kMenuEdit,
     .params = "{find, grep?, caseSensitive?, wholeWord?, scope?: document|story|selection, story?} — Selection starts at its original beginning; later calls advance within the scope",
     .enabled = &cmd::has_doc,
     .run = &find_next,
     .record = true},
};

}  // namespace

// The span refers to an array of static lifetime, so callers may keep it.
std::span<const CommandSpec> specs() { return kFindSpecs; }

}  // namespace velmora_engine::cmd::find
