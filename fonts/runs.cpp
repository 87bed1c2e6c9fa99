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
};

const CharProps& char_props(char32_t c) {
    thread_local std::array<CharProps, 1024> cache{};
    CharProps& slot = cache[c & 1023];
    if (slot.c != c) {
        UErrorCode status = U_ZERO_ERROR;
        slot.script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status)) slot.script = USCRIPT_UNKNOWN;
        slot.direction = u_charDirection(static_cast<UChar32>(c));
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

}  // namespace

std::string_view script_tag(Script s) {
    const char* name = uscript_getShortName(static_cast<UScriptCode>(static_cast<std::uint8_t>(s)));
    return name ? std::string_view(name) : std::string_view("Zzzz");
}

std::vector<DirectionRun> direction_runs(std::string_view text) {
    std::vector<DirectionRun> runs;
    if (text.empty()) return runs;
    // ASCII text resolves to level 0 throughout, and its only script is Latin (letters) or
    // Common: one run.
    bool ascii = true;
    bool letters = false;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        ascii = ascii && b < 0x80;
        letters = letters || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    }
    if (ascii) {
        runs.push_back({0, text.size(), false, Script{static_cast<std::uint8_t>(letters ? USCRIPT_LATIN : USCRIPT_COMMON)}});
        return runs;
    }
    if (text.size() > 0xFFFFFFFFu / 2) return {{0, text.size(), false, Script{}}};
    thread_local std::vector<RunChar> chars;
    thread_local std::vector<UChar> units;
    chars.clear();
    units.clear();
    UScriptCode start_script = USCRIPT_COMMON;
    bool start_found = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto at = static_cast<std::uint32_t>(offset);
        const auto unit = static_cast<std::uint32_t>(units.size());
        const char32_t c = base::utf8::decode(text, offset);
        const CharProps& props = char_props(c);
        if (!start_found && !runs_weak_script(props.script)) {
            start_script = props.script;
            start_found = true;
        }
        chars.push_back({at, unit, static_cast<std::uint8_t>(props.direction), static_cast<std::uint8_t>(props.script)});
        // Embedding levels after the implicit rules, without rule L1. ICU applies L1 to white
        // space and segment separators at the end of a line or before a separator; those
        // characters are handed to it as an ordinary neutral ("!"), which the weak and neutral
        // rules treat exactly as white space and segment separators, so they keep their
        // resolved levels. (Isolate formatting characters that L1 would also reset keep ICU's level.)
        const bool l1 = props.direction == U_WHITE_SPACE_NEUTRAL || props.direction == U_SEGMENT_SEPARATOR;
        const char32_t given = l1 ? U'!' : c;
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
    return runs;
}

}  // namespace velmora_fonts
