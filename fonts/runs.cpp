#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/utf8.hpp"
#include "fonts/shape.hpp"

namespace velmora_fonts {

namespace {

struct RunChar {
    std::size_t offset;
    std::size_t unit;  // UTF-16 index
    char32_t c;
};

bool removed_by_x9(UCharDirection d) {
    return d == U_BOUNDARY_NEUTRAL || d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING ||
           d == U_LEFT_TO_RIGHT_OVERRIDE || d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_POP_DIRECTIONAL_FORMAT;
}

// Embedding levels after the implicit rules, without rule L1. ICU applies L1 to white space
// and segment separators at the end of a line or before a separator; those characters are
// handed to it as an ordinary neutral ("!"), which the weak and neutral rules treat exactly as
// white space and segment separators, so they keep their resolved levels. (Isolate
// formatting characters that L1 would also reset keep ICU's level.)
std::vector<UBiDiLevel> runs_levels(std::string_view text, const std::vector<RunChar>& chars) {
    std::vector<UChar> units;
    units.reserve(text.size());
    for (const RunChar& ch : chars) {
        const UCharDirection d = u_charDirection(static_cast<UChar32>(ch.c));
        const char32_t given = (d == U_WHITE_SPACE_NEUTRAL || d == U_SEGMENT_SEPARATOR) ? U'!' : ch.c;
        if (given <= 0xFFFF) {
            units.push_back(static_cast<UChar>(given));
        } else {
            units.push_back(static_cast<UChar>(0xD7C0 + (given >> 10)));
            units.push_back(static_cast<UChar>(0xDC00 | (given & 0x3FF)));
        }
    }
    std::vector<UBiDiLevel> levels(chars.size(), 0);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &status);
    if (U_SUCCESS(status)) {
        ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
        if (U_SUCCESS(status)) {
            for (std::size_t i = 0; i < chars.size(); ++i) {
                levels[i] = ubidi_getLevelAt(bidi, static_cast<int32_t>(chars[i].unit));
            }
        }
        ubidi_close(bidi);
    }
    for (std::size_t i = 1; i < chars.size(); ++i) {
        if (removed_by_x9(u_charDirection(static_cast<UChar32>(chars[i].c)))) levels[i] = levels[i - 1];
    }
    return levels;
}

bool runs_weak_script(UScriptCode s) {
    return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN;
}

}  // namespace

std::string_view script_tag(Script s) {
    const char* name = uscript_getShortName(static_cast<UScriptCode>(static_cast<std::uint8_t>(s)));
    return name ? std::string_view(name) : std::string_view("Zzzz");
}

std::vector<DirectionRun> direction_runs(std::string_view text) {
    std::vector<DirectionRun> runs;
    if (text.empty()) return runs;
    std::vector<RunChar> chars;
    std::size_t unit = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t at = offset;
        const char32_t c = base::utf8::decode(text, offset);
        chars.push_back({at, unit, c});
        unit += c > 0xFFFF ? 2 : 1;
    }
    const std::vector<UBiDiLevel> levels = runs_levels(text, chars);

    UScriptCode start_script = USCRIPT_COMMON;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UScriptCode> scripts(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        status = U_ZERO_ERROR;
        scripts[i] = uscript_getScript(static_cast<UChar32>(chars[i].c), &status);
        if (U_FAILURE(status)) scripts[i] = USCRIPT_UNKNOWN;
    }
    for (const UScriptCode s : scripts) {
        if (!runs_weak_script(s)) {
            start_script = s;
            break;
        }
    }
    DirectionRun current{0, 0, false, Script{}};
    bool prev_rtl = false;
    UScriptCode prev_script = start_script;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const bool rtl = (levels[i] & 1) != 0;
        const UScriptCode script = runs_weak_script(scripts[i]) ? prev_script : scripts[i];
        if (i > 0 && (rtl != prev_rtl || script != prev_script)) {
            current.end = chars[i].offset;
            current.rtl = prev_rtl;
            current.script = Script{static_cast<std::uint8_t>(prev_script)};
            runs.push_back(current);
            current.start = chars[i].offset;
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
