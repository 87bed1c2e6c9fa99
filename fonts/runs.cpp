#include <algorithm>
#include <array>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/utf8.hpp"
#include "fonts/shape.hpp"

namespace velmora_fonts {

namespace {

bool removed_by_x9(UCharDirection d) {
    return d == U_BOUNDARY_NEUTRAL || d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING ||
           d == U_LEFT_TO_RIGHT_OVERRIDE || d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_POP_DIRECTIONAL_FORMAT;
}

bool runs_weak_script(UScriptCode s) {
    return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN;
}

// The bidirectional-algorithm object of this thread, opened once and reused.
struct RunsBidi {
    UBiDi* bidi = ubidi_open();
    ~RunsBidi() { ubidi_close(bidi); }
};

// The bidi class, script and paired-bracket properties of recently seen characters (a
// direct-mapped cache).
struct CharProps {
    char32_t c = 0xFFFFFFFF;
    UCharDirection direction = U_LEFT_TO_RIGHT;
    UScriptCode script = USCRIPT_COMMON;
    UBidiPairedBracketType bracket = U_BPT_NONE;
    char32_t closing = 0;  // of an opening bracket: the bracket that closes it
};

const CharProps& char_props(char32_t c) {
    thread_local std::array<CharProps, 1024> cache{};
    CharProps& slot = cache[c & 1023];
    if (slot.c != c) {
        UErrorCode status = U_ZERO_ERROR;
        slot.script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status)) slot.script = USCRIPT_UNKNOWN;
        slot.direction = u_charDirection(static_cast<UChar32>(c));
        slot.bracket = static_cast<UBidiPairedBracketType>(
            u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_BIDI_PAIRED_BRACKET_TYPE));
        slot.closing = slot.bracket == U_BPT_OPEN ? static_cast<char32_t>(u_getBidiPairedBracket(static_cast<UChar32>(c))) : 0;
        slot.c = c;
    }
    return slot;
}

// Whether the implicit rules alone resolve a text: one paragraph without explicit embeddings,
// overrides or isolates or boundary neutrals (rules X1-X10 then do nothing and the whole
// paragraph is one isolating run sequence).
bool implicit_rules_suffice(UCharDirection d) {
    switch (d) {
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
        case U_BOUNDARY_NEUTRAL:
        case U_BLOCK_SEPARATOR: return false;
        default: return true;
    }
}

// The bidi class and script of the characters below U+0800 (ASCII up to Arabic, Syriac,
// Thaana and NKo), and whether each is a paired bracket, read once.
struct DenseProps {
    std::uint8_t direction = 0;
    std::uint8_t script = 0;
    bool bracket = false;
    bool plain = false;  // neither a bracket nor a class the implicit rules leave to ICU
};
constexpr char32_t kDenseLimit = 0x800;

const std::array<DenseProps, kDenseLimit>& dense_props() {
    static const auto table = [] {
        std::array<DenseProps, kDenseLimit> t{};
        for (char32_t c = 0; c < kDenseLimit; ++c) {
            const CharProps& props = char_props(c);
            t[c] = {static_cast<std::uint8_t>(props.direction), static_cast<std::uint8_t>(props.script),
                    props.bracket != U_BPT_NONE, props.bracket == U_BPT_NONE && implicit_rules_suffice(props.direction)};
        }
        return t;
    }();
    return table;
}

// The character at `offset` of the text, which moves past it: ASCII and two-byte sequences
// read here, the rest (and anything malformed) as base::utf8::decode reads it.
inline char32_t decode_char(std::string_view text, std::size_t& offset) {
    const auto b0 = static_cast<unsigned char>(text[offset]);
    if (b0 < 0x80) {
        ++offset;
        return b0;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && offset + 1 < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[offset + 1]);
        if ((b1 & 0xC0) == 0x80) {
            offset += 2;
            return (char32_t{b0} & 0x1F) << 6 | (b1 & 0x3F);
        }
    }
    return base::utf8::decode(text, offset);
}

// One character of the text: its byte offset, its UTF-16 index, its bidi class and script.
struct RunChar {
    std::uint32_t offset;
    std::uint32_t unit;
    std::uint8_t direction;
    std::uint8_t script;
};

// A stretch of characters of one bidi class and one script, as the implicit rules see them:
// its byte offset, its number of characters, the class and the script. (A paired bracket is a
// stretch of its own.)
struct RunSpan {
    std::uint32_t offset;
    std::uint32_t count;
    std::uint8_t direction;
    std::uint8_t script;
};

// A paired bracket of the text: its index among the stretches and the closing bracket it
// stands for (an opening bracket's partner, a closing bracket itself).
struct RunBracket {
    std::uint32_t index;
    char32_t closing;
    bool opening;
};

// Whether a bracket leaves the text to ICU: one that is not an ordinary neutral, or one of
// the two angle-bracket pairs that also match their canonical equivalents. (So does a mark
// right after a bracket, which follows the direction the bracket resolves to.)
bool bracket_left_to_icu(char32_t c, const CharProps& props) {
    return props.direction != U_OTHER_NEUTRAL || c == 0x2329 || c == 0x232A || c == 0x3008 || c == 0x3009;
}

// The deepest bracket nesting the pairing of brackets follows (BD16); deeper text goes to ICU.
constexpr std::size_t kMaxBracketDepth = 63;

// The character at `offset` when it is below U+0800 and well formed, and its length in bytes;
// false otherwise.
inline bool dense_char(std::string_view text, std::size_t offset, char32_t& c, std::size_t& length) {
    if (offset >= text.size()) return false;
    const auto b0 = static_cast<unsigned char>(text[offset]);
    if (b0 < 0x80) {
        c = b0;
        length = 1;
        return true;
    }
    if (b0 < 0xC2 || b0 > 0xDF || offset + 1 >= text.size()) return false;
    const auto b1 = static_cast<unsigned char>(text[offset + 1]);
    if ((b1 & 0xC0) != 0x80) return false;
    c = (char32_t{b0} & 0x1F) << 6 | (b1 & 0x3F);
    length = 2;
    return true;
}

// Moves past the characters from `offset` on that only lengthen `span`: below U+0800, not
// brackets nor of a class left to ICU, of the stretch's class and script, and single neutral
// characters between two of those when the stretch is of a strong class (the three being one
// stretch, as `absorbed_between` finds). Their count.
std::uint32_t lengthen_span(std::string_view text, std::size_t& offset, const RunSpan& span,
                            const std::array<DenseProps, kDenseLimit>& dense) {
    const bool strong = span.direction == U_LEFT_TO_RIGHT || span.direction == U_RIGHT_TO_LEFT ||
                        span.direction == U_RIGHT_TO_LEFT_ARABIC;
    const auto continues = [&](const DenseProps& props) {
        return props.plain && props.direction == span.direction && props.script == span.script;
    };
    std::uint32_t count = 0;
    char32_t c = 0;
    std::size_t length = 0;
    while (dense_char(text, offset, c, length)) {
        const DenseProps& props = dense[c];
        if (continues(props)) {
            offset += length;
            ++count;
            continue;
        }
        const UCharDirection d = static_cast<UCharDirection>(props.direction);
        const bool neutral = d == U_WHITE_SPACE_NEUTRAL || d == U_SEGMENT_SEPARATOR || d == U_OTHER_NEUTRAL ||
                             d == U_EUROPEAN_NUMBER_SEPARATOR || d == U_EUROPEAN_NUMBER_TERMINATOR ||
                             d == U_COMMON_NUMBER_SEPARATOR || d == U_DIR_NON_SPACING_MARK;
        if (!strong || !props.plain || !neutral ||
            !(runs_weak_script(static_cast<UScriptCode>(props.script)) || props.script == span.script)) {
            break;
        }
        char32_t next = 0;
        std::size_t next_length = 0;
        if (!dense_char(text, offset + length, next, next_length) || !continues(dense[next])) break;
        offset += length + next_length;
        count += 2;
    }
    return count;
}

// Resolved bidi classes, one byte each (ICU's UCharDirection values).
using BidiClass = std::uint8_t;
constexpr BidiClass kBidiL = U_LEFT_TO_RIGHT;
constexpr BidiClass kBidiR = U_RIGHT_TO_LEFT;
constexpr BidiClass kBidiAL = U_RIGHT_TO_LEFT_ARABIC;
constexpr BidiClass kBidiEN = U_EUROPEAN_NUMBER;
constexpr BidiClass kBidiES = U_EUROPEAN_NUMBER_SEPARATOR;
constexpr BidiClass kBidiET = U_EUROPEAN_NUMBER_TERMINATOR;
constexpr BidiClass kBidiAN = U_ARABIC_NUMBER;
constexpr BidiClass kBidiCS = U_COMMON_NUMBER_SEPARATOR;
constexpr BidiClass kBidiNSM = U_DIR_NON_SPACING_MARK;
constexpr BidiClass kBidiON = U_OTHER_NEUTRAL;
constexpr BidiClass kBidiWS = U_WHITE_SPACE_NEUTRAL;
constexpr BidiClass kBidiS = U_SEGMENT_SEPARATOR;

// Whether the last stretch is a neutral one (white space, separators, terminators, other
// neutrals, marks; no bracket) between a stretch of the strong class `direction` in `script` and
// a character of the same: the weak rules leave it neutral (a mark takes the class before it)
// and the neutral rules give it that direction, so the three are one stretch.
bool absorbed_between(const std::vector<RunSpan>& spans, BidiClass direction, std::uint8_t script) {
    if ((direction != kBidiL && direction != kBidiR && direction != kBidiAL) || spans.size() < 2) return false;
    const RunSpan& first = spans[spans.size() - 2];
    const RunSpan& middle = spans.back();
    if (first.direction != direction || first.script != script) return false;
    const BidiClass d = middle.direction;
    const bool neutral = d == kBidiWS || d == kBidiS || d == kBidiON || d == kBidiES || d == kBidiET || d == kBidiCS ||
                         d == kBidiNSM;
    return neutral && (runs_weak_script(static_cast<UScriptCode>(middle.script)) || middle.script == script);
}

// The direction that resolved types count as for the bracket rule: L, R (numbers too), or
// neutral (ON).
BidiClass bracket_strong(BidiClass d) {
    if (d == kBidiL) return kBidiL;
    if (d == kBidiR || d == kBidiEN || d == kBidiAN) return kBidiR;
    return kBidiON;
}

// Rule N0 on the resolved types `t`: the bracket pairs (BD16), in the order of their opening
// brackets, take the embedding direction when it occurs between them, else the opposite
// direction found there when the context before the opening bracket is of that direction too.
// False when the nesting is deeper than the pairing follows.
bool resolve_brackets(const std::vector<RunBracket>& brackets, BidiClass e, BidiClass sos, std::vector<BidiClass>& t) {
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // opening, closing index
    thread_local std::vector<const RunBracket*> open;
    pairs.clear();
    open.clear();
    for (const RunBracket& b : brackets) {
        if (b.opening) {
            if (open.size() == kMaxBracketDepth) return false;
            open.push_back(&b);
            continue;
        }
        for (std::size_t k = open.size(); k-- > 0;) {
            if (open[k]->closing == b.closing) {
                pairs.emplace_back(open[k]->index, b.index);
                open.resize(k);
                break;
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    const BidiClass opposite = e == kBidiL ? kBidiR : kBidiL;
    for (const auto& [o, c] : pairs) {
        bool embedding = false;
        bool other = false;
        for (std::uint32_t k = o + 1; k < c && !embedding; ++k) {
            const BidiClass s = bracket_strong(t[k]);
            embedding = s == e;
            other = other || s == opposite;
        }
        BidiClass resolved = e;
        if (!embedding) {
            if (!other) continue;
            BidiClass before = sos;
            for (std::uint32_t k = o; k-- > 0;) {
                const BidiClass s = bracket_strong(t[k]);
                if (s != kBidiON) {
                    before = s;
                    break;
                }
            }
            resolved = before == opposite ? opposite : e;
        }
        t[o] = resolved;
        t[c] = resolved;
    }
    return true;
}

// Levels of such a text by the weak, bracket, neutral and implicit rules of UAX #9 (W1-W7,
// N0-N2, I1, I2) from ICU's bidi classes, one a stretch; no line rules. White space and
// segment separators are neutrals like any other. The rules act on sequences of one type
// and the nearest strong type, so a stretch stands for its characters, but for rule W4,
// which only changes a single separator. False when the brackets are nested too deep to
// follow.
bool implicit_levels(const std::vector<RunSpan>& spans, const std::vector<RunBracket>& brackets,
                     std::vector<UBiDiLevel>& levels) {
    const std::size_t n = spans.size();
    thread_local std::vector<BidiClass> t;
    t.resize(n);
    UBiDiLevel e = 0;  // P2, P3: the first strong character
    for (const RunSpan& span : spans) {
        if (span.direction == kBidiL) break;
        if (span.direction == kBidiR || span.direction == kBidiAL) {
            e = 1;
            break;
        }
    }
    const BidiClass sos = e ? kBidiR : kBidiL;
    // W1: a mark takes the type of the character before it. W2, W3: European numbers after
    // Arabic letters are Arabic numbers; Arabic letters are R. (A mark copies the type before
    // W2 and W3, which then change it as they change that type.)
    BidiClass strong = sos;
    BidiClass before = sos;
    for (std::size_t i = 0; i < n; ++i) {
        BidiClass d = spans[i].direction;
        if (d == kBidiNSM) d = before;
        before = d;
        if (d == kBidiL || d == kBidiR || d == kBidiAL) strong = d;
        if (d == kBidiEN && strong == kBidiAL) d = kBidiAN;
        if (d == kBidiAL) d = kBidiR;
        t[i] = d;
    }
    // W4: a single separator between two numbers of one type.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (spans[i].count != 1) continue;
        if (t[i] == kBidiES && t[i - 1] == kBidiEN && t[i + 1] == kBidiEN) {
            t[i] = kBidiEN;
        } else if (t[i] == kBidiCS && t[i - 1] == t[i + 1] && (t[i - 1] == kBidiEN || t[i - 1] == kBidiAN)) {
            t[i] = t[i - 1];
        }
    }
    // W5: terminators next to European numbers become European numbers.
    for (std::size_t i = 0; i < n;) {
        if (t[i] != kBidiET) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && t[end] == kBidiET) ++end;
        if ((i > 0 && t[i - 1] == kBidiEN) || (end < n && t[end] == kBidiEN)) {
            std::fill(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end), kBidiEN);
        }
        i = end;
    }
    // W6: the remaining separators and terminators are neutral. W7: European numbers after L are L.
    strong = sos;
    for (std::size_t i = 0; i < n; ++i) {
        BidiClass& d = t[i];
        if (d == kBidiES || d == kBidiET || d == kBidiCS) d = kBidiON;
        if (d == kBidiL || d == kBidiR) strong = d;
        if (d == kBidiEN && strong == kBidiL) d = kBidiL;
    }
    if (!brackets.empty() && !resolve_brackets(brackets, sos, sos, t)) return false;
    // N1, N2: neutrals between two of one direction take it (numbers count as R), else the
    // embedding's. I1, I2: the levels.
    const auto neutral = [](BidiClass d) { return d == kBidiON || d == kBidiWS || d == kBidiS; };
    const auto as_strong = [](BidiClass d) { return d == kBidiL ? kBidiL : kBidiR; };
    const auto level_of = [e](BidiClass d) -> UBiDiLevel {
        if (e == 0) return d == kBidiR ? 1 : (d == kBidiAN || d == kBidiEN) ? 2 : 0;
        return d == kBidiR ? 1 : 2;
    };
    levels.resize(n);
    for (std::size_t i = 0; i < n;) {
        if (!neutral(t[i])) {
            levels[i] = level_of(t[i]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && neutral(t[end])) ++end;
        const BidiClass after = end == n ? sos : as_strong(t[end]);
        const BidiClass resolved = (i == 0 ? sos : as_strong(t[i - 1])) == after ? after : sos;
        std::fill(levels.begin() + static_cast<std::ptrdiff_t>(i), levels.begin() + static_cast<std::ptrdiff_t>(end),
                  level_of(resolved));
        i = end;
    }
    return true;
}

}  // namespace

std::string_view script_tag(Script s) {
    const char* name = uscript_getShortName(static_cast<UScriptCode>(static_cast<std::uint8_t>(s)));
    return name ? std::string_view(name) : std::string_view("Zzzz");
}

namespace {

// The runs of a text by ICU's bidi algorithm, character by character: UTF-16, with white
// space and segment separators handed over as an ordinary neutral ("!"), which the weak and
// neutral rules treat exactly as white space and segment separators, so they keep their
// resolved levels and ICU's rule L1 has nothing to act on. (Isolate formatting characters
// that L1 would also reset keep ICU's level.)
void split_runs_with_icu(std::string_view text, std::vector<DirectionRun>& runs) {
    thread_local std::vector<RunChar> chars;
    thread_local std::vector<UChar> units;
    chars.clear();
    units.clear();
    UScriptCode start_script = USCRIPT_COMMON;
    bool start_found = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto at = static_cast<std::uint32_t>(offset);
        const char32_t c = decode_char(text, offset);
        const CharProps& props = char_props(c);
        if (!start_found && !runs_weak_script(props.script)) {
            start_script = props.script;
            start_found = true;
        }
        chars.push_back({at, static_cast<std::uint32_t>(units.size()), static_cast<std::uint8_t>(props.direction),
                         static_cast<std::uint8_t>(props.script)});
        const char32_t given =
            (props.direction == U_WHITE_SPACE_NEUTRAL || props.direction == U_SEGMENT_SEPARATOR) ? U'!' : c;
        if (given <= 0xFFFF) {
            units.push_back(static_cast<UChar>(given));
        } else {
            units.push_back(static_cast<UChar>(0xD7C0 + (given >> 10)));
            units.push_back(static_cast<UChar>(0xDC00 | (given & 0x3FF)));
        }
    }
    thread_local RunsBidi holder;
    UErrorCode status = U_ZERO_ERROR;
    const UBiDiLevel* levels = nullptr;
    if (holder.bidi) {
        ubidi_setPara(holder.bidi, units.data(), static_cast<int32_t>(units.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
        if (U_SUCCESS(status)) levels = ubidi_getLevels(holder.bidi, &status);
        if (U_FAILURE(status)) levels = nullptr;
    }

    DirectionRun current{0, 0, false, Script{}};
    bool prev_rtl = false;
    UScriptCode prev_script = start_script;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const RunChar& ch = chars[i];
        // Characters that rule X9 removes take the level of the character before them.
        bool rtl = levels ? (levels[ch.unit] & 1) != 0 : false;
        if (i > 0 && removed_by_x9(static_cast<UCharDirection>(ch.direction))) rtl = prev_rtl;
        const auto own = static_cast<UScriptCode>(ch.script);
        const UScriptCode script = runs_weak_script(own) ? prev_script : own;
        if (i > 0 && (rtl != prev_rtl || script != prev_script)) {
            current.end = ch.offset;
            current.rtl = prev_rtl;
            current.script = Script{static_cast<std::uint8_t>(prev_script)};
            runs.push_back(current);
            current.start = ch.offset;
        }
        prev_rtl = rtl;
        prev_script = script;
    }
    current.end = text.size();
    current.rtl = prev_rtl;
    current.script = Script{static_cast<std::uint8_t>(prev_script)};
    runs.push_back(current);
}

void split_runs(std::string_view text, bool with_icu, std::vector<DirectionRun>& runs) {
    runs.clear();
    if (text.empty()) return;
    // ASCII text resolves to level 0 throughout, and its only script is Latin (letters) or
    // Common: one run.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (ascii && !with_icu) {
        const bool letters = std::any_of(text.begin(), text.end(), [](char ch) {
            const auto b = static_cast<unsigned char>(ch | 0x20);
            return b >= 'a' && b <= 'z';
        });
        runs.push_back({0, text.size(), false, Script{static_cast<std::uint8_t>(letters ? USCRIPT_LATIN : USCRIPT_COMMON)}});
        return;
    }
    if (text.size() > 0xFFFFFFFFu / 2) {
        runs.push_back({0, text.size(), false, Script{}});
        return;
    }
    thread_local std::vector<RunSpan> spans;
    thread_local std::vector<RunBracket> brackets;
    spans.clear();
    brackets.clear();
    const std::array<DenseProps, kDenseLimit>& dense = dense_props();
    UScriptCode start_script = USCRIPT_COMMON;
    bool start_found = false;
    bool implicit = !with_icu;
    bool after_bracket = false;
    for (std::size_t offset = 0; offset < text.size() && implicit;) {
        const auto at = static_cast<std::uint32_t>(offset);
        const char32_t c = decode_char(text, offset);
        DenseProps props;
        if (c < kDenseLimit && dense[c].plain) {
            props = dense[c];
        } else {
            const CharProps& full = char_props(c);
            props = {static_cast<std::uint8_t>(full.direction), static_cast<std::uint8_t>(full.script),
                     full.bracket != U_BPT_NONE, false};
            if (props.bracket) {
                implicit = !bracket_left_to_icu(c, full);
                brackets.push_back({static_cast<std::uint32_t>(spans.size()), full.bracket == U_BPT_OPEN ? full.closing : c,
                                    full.bracket == U_BPT_OPEN});
            }
            implicit = implicit && implicit_rules_suffice(full.direction);
        }
        if (after_bracket && props.direction == U_DIR_NON_SPACING_MARK) implicit = false;
        if (!start_found && !runs_weak_script(static_cast<UScriptCode>(props.script))) {
            start_script = static_cast<UScriptCode>(props.script);
            start_found = true;
        }
        if (!props.bracket && !after_bracket && !spans.empty() && spans.back().direction == props.direction &&
            spans.back().script == props.script) {
            ++spans.back().count;
        } else if (!props.bracket && !after_bracket && absorbed_between(spans, props.direction, props.script)) {
            // The stretch before resolves to the direction on both its sides: one stretch.
            const std::uint32_t middle = spans.back().count;
            spans.pop_back();
            spans.back().count += middle + 1;
        } else {
            spans.push_back({at, 1, props.direction, props.script});
        }
        after_bracket = props.bracket;
        if (!after_bracket) spans.back().count += lengthen_span(text, offset, spans.back(), dense);
    }
    thread_local std::vector<UBiDiLevel> own_levels;
    if (implicit && implicit_levels(spans, brackets, own_levels)) {
        DirectionRun current{0, 0, (own_levels[0] & 1) != 0, Script{static_cast<std::uint8_t>(start_script)}};
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto own = static_cast<UScriptCode>(spans[i].script);
            const bool rtl = (own_levels[i] & 1) != 0;
            const Script script = runs_weak_script(own) ? current.script : Script{static_cast<std::uint8_t>(own)};
            if (rtl != current.rtl || script != current.script) {
                current.end = spans[i].offset;
                runs.push_back(current);
                current = {spans[i].offset, 0, rtl, script};
            }
        }
        current.end = text.size();
        runs.push_back(current);
        return;
    }
    split_runs_with_icu(text, runs);
}

}  // namespace

std::vector<DirectionRun> direction_runs(std::string_view text) {
    std::vector<DirectionRun> runs;
    split_runs(text, false, runs);
    return runs;
}

void direction_runs_into(std::vector<DirectionRun>& runs, std::string_view text) { split_runs(text, false, runs); }

namespace detail {
std::vector<DirectionRun> direction_runs_with_icu(std::string_view text) {
    std::vector<DirectionRun> runs;
    split_runs(text, true, runs);
    return runs;
}
}  // namespace detail

}  // namespace velmora_fonts
