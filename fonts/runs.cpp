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

// The bidi class and script of recently seen characters (a direct-mapped cache).
struct CharProps {
    char32_t c = 0xFFFFFFFF;
    UCharDirection direction = U_LEFT_TO_RIGHT;
    UScriptCode script = USCRIPT_COMMON;
    bool bracket = false;  // an opening or closing paired bracket
};

const CharProps& char_props(char32_t c) {
    thread_local std::array<CharProps, 1024> cache{};
    CharProps& slot = cache[c & 1023];
    if (slot.c != c) {
        UErrorCode status = U_ZERO_ERROR;
        slot.script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status)) slot.script = USCRIPT_UNKNOWN;
        slot.direction = u_charDirection(static_cast<UChar32>(c));
        slot.bracket = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE;
        slot.c = c;
    }
    return slot;
}

// One character of the text: its byte offset, its UTF-16 index, its bidi class and script.
struct RunChar {
    std::uint32_t offset;
    std::uint32_t unit;
    std::uint8_t direction;
    std::uint8_t script;
};

// Whether the implicit rules alone resolve a text: one paragraph without explicit embeddings,
// overrides or isolates, boundary neutrals or paired brackets (rules X1-X10 and N0 then do
// nothing and the whole paragraph is one isolating run sequence).
bool implicit_rules_suffice(UCharDirection d, bool bracket) {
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
        default: return !bracket;
    }
}

// Levels of such a text by the weak, neutral and implicit rules of UAX #9 (W1-W7, N1, N2,
// I1, I2) from ICU's bidi classes; no line rules. White space and segment separators are
// neutrals like any other.
void implicit_levels(const std::vector<RunChar>& chars, std::vector<UBiDiLevel>& levels) {
    const std::size_t n = chars.size();
    thread_local std::vector<UCharDirection> t;
    t.resize(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<UCharDirection>(chars[i].direction);
    UBiDiLevel e = 0;  // P2, P3: the first strong character
    for (const UCharDirection d : t) {
        if (d == U_LEFT_TO_RIGHT) break;
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) {
            e = 1;
            break;
        }
    }
    const UCharDirection sos = e ? U_RIGHT_TO_LEFT : U_LEFT_TO_RIGHT;
    // W1: a mark takes the type of the character before it.
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] == U_DIR_NON_SPACING_MARK) t[i] = i == 0 ? sos : t[i - 1];
    }
    // W2, W3: European numbers after Arabic letters are Arabic numbers; Arabic letters are R.
    UCharDirection strong = sos;
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] == U_LEFT_TO_RIGHT || t[i] == U_RIGHT_TO_LEFT || t[i] == U_RIGHT_TO_LEFT_ARABIC) strong = t[i];
        if (t[i] == U_EUROPEAN_NUMBER && strong == U_RIGHT_TO_LEFT_ARABIC) t[i] = U_ARABIC_NUMBER;
    }
    for (UCharDirection& d : t) {
        if (d == U_RIGHT_TO_LEFT_ARABIC) d = U_RIGHT_TO_LEFT;
    }
    // W4: a single separator between two numbers of one type.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (t[i] == U_EUROPEAN_NUMBER_SEPARATOR && t[i - 1] == U_EUROPEAN_NUMBER && t[i + 1] == U_EUROPEAN_NUMBER) {
            t[i] = U_EUROPEAN_NUMBER;
        } else if (t[i] == U_COMMON_NUMBER_SEPARATOR && t[i - 1] == t[i + 1] &&
                   (t[i - 1] == U_EUROPEAN_NUMBER || t[i - 1] == U_ARABIC_NUMBER)) {
            t[i] = t[i - 1];
        }
    }
    // W5: terminators next to European numbers become European numbers.
    for (std::size_t i = 0; i < n;) {
        if (t[i] != U_EUROPEAN_NUMBER_TERMINATOR) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && t[end] == U_EUROPEAN_NUMBER_TERMINATOR) ++end;
        if ((i > 0 && t[i - 1] == U_EUROPEAN_NUMBER) || (end < n && t[end] == U_EUROPEAN_NUMBER)) {
            std::fill(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end),
                      U_EUROPEAN_NUMBER);
        }
        i = end;
    }
    // W6: the remaining separators and terminators are neutral. W7: European numbers after L are L.
    strong = sos;
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] == U_EUROPEAN_NUMBER_SEPARATOR || t[i] == U_EUROPEAN_NUMBER_TERMINATOR ||
            t[i] == U_COMMON_NUMBER_SEPARATOR) {
            t[i] = U_OTHER_NEUTRAL;
        }
        if (t[i] == U_LEFT_TO_RIGHT || t[i] == U_RIGHT_TO_LEFT) strong = t[i];
        if (t[i] == U_EUROPEAN_NUMBER && strong == U_LEFT_TO_RIGHT) t[i] = U_LEFT_TO_RIGHT;
    }
    // N1, N2: neutrals between two of one direction take it (numbers count as R), else the embedding's.
    const auto neutral = [](UCharDirection d) {
        return d == U_OTHER_NEUTRAL || d == U_WHITE_SPACE_NEUTRAL || d == U_SEGMENT_SEPARATOR;
    };
    const auto as_strong = [](UCharDirection d) { return d == U_LEFT_TO_RIGHT ? U_LEFT_TO_RIGHT : U_RIGHT_TO_LEFT; };
    for (std::size_t i = 0; i < n;) {
        if (!neutral(t[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && neutral(t[end])) ++end;
        const UCharDirection before = i == 0 ? sos : as_strong(t[i - 1]);
        const UCharDirection after = end == n ? sos : as_strong(t[end]);
        const UCharDirection resolved = before == after ? before : sos;
        std::fill(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end), resolved);
        i = end;
    }
    // I1, I2.
    levels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (e == 0) {
            levels[i] = t[i] == U_RIGHT_TO_LEFT ? 1 : (t[i] == U_ARABIC_NUMBER || t[i] == U_EUROPEAN_NUMBER) ? 2 : 0;
        } else {
            levels[i] = t[i] == U_RIGHT_TO_LEFT ? 1 : 2;
        }
    }
}

}  // namespace

std::string_view script_tag(Script s) {
    const char* name = uscript_getShortName(static_cast<UScriptCode>(static_cast<std::uint8_t>(s)));
    return name ? std::string_view(name) : std::string_view("Zzzz");
}

namespace {

void split_runs(std::string_view text, bool with_icu, std::vector<DirectionRun>& runs) {
    runs.clear();
    if (text.empty()) return;
    // ASCII text resolves to level 0 throughout, and its only script is Latin (letters) or
    // Common: one run.
    bool ascii = true;
    bool letters = false;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        ascii = ascii && b < 0x80;
        letters = letters || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    }
    if (ascii && !with_icu) {
        runs.push_back({0, text.size(), false, Script{static_cast<std::uint8_t>(letters ? USCRIPT_LATIN : USCRIPT_COMMON)}});
        return;
    }
    if (text.size() > 0xFFFFFFFFu / 2) {
        runs.push_back({0, text.size(), false, Script{}});
        return;
    }
    thread_local std::vector<RunChar> chars;
    thread_local std::vector<UChar> units;
    chars.clear();
    units.clear();
    UScriptCode start_script = USCRIPT_COMMON;
    bool start_found = false;
    bool implicit = !with_icu;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto at = static_cast<std::uint32_t>(offset);
        const char32_t c = base::utf8::decode(text, offset);
        const CharProps& props = char_props(c);
        if (!start_found && !runs_weak_script(props.script)) {
            start_script = props.script;
            start_found = true;
        }
        chars.push_back({at, 0, static_cast<std::uint8_t>(props.direction), static_cast<std::uint8_t>(props.script)});
        implicit = implicit && implicit_rules_suffice(props.direction, props.bracket);
    }
    if (!implicit) {
        // For ICU: UTF-16, with white space and segment separators handed over as an ordinary
        // neutral ("!"), which the weak and neutral rules treat exactly as white space and
        // segment separators, so they keep their resolved levels and ICU's rule L1 has nothing
        // to act on. (Isolate formatting characters that L1 would also reset keep ICU's level.)
        for (RunChar& ch : chars) {
            ch.unit = static_cast<std::uint32_t>(units.size());
            std::size_t at = ch.offset;
            const char32_t c = base::utf8::decode(text, at);
            const auto d = static_cast<UCharDirection>(ch.direction);
            const char32_t given = (d == U_WHITE_SPACE_NEUTRAL || d == U_SEGMENT_SEPARATOR) ? U'!' : c;
            if (given <= 0xFFFF) {
                units.push_back(static_cast<UChar>(given));
            } else {
                units.push_back(static_cast<UChar>(0xD7C0 + (given >> 10)));
                units.push_back(static_cast<UChar>(0xDC00 | (given & 0x3FF)));
            }
        }
    }
    thread_local RunsBidi holder;
    thread_local std::vector<UBiDiLevel> own_levels;
    UErrorCode status = U_ZERO_ERROR;
    const UBiDiLevel* levels = nullptr;
    if (implicit) {
        implicit_levels(chars, own_levels);
        levels = own_levels.data();
    } else if (holder.bidi) {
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
        bool rtl = levels ? (levels[implicit ? i : ch.unit] & 1) != 0 : false;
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
