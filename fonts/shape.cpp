#include "fonts/shape.hpp"

#include <array>

#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "fonts/vertical.hpp"

namespace velmora_fonts {

namespace {

// Frees a shaper buffer at the end of a scope.
struct BufferGuard {
    hb_buffer_t* buffer;
    ~BufferGuard() { hb_buffer_destroy(buffer); }
};

thread_local bool glyph_caches = true;

// One input buffer per thread, emptied before each run (its storage is kept). Of the settings
// a reset would also restore, only the flags are ever changed, and every run sets them.
hb_buffer_t* thread_buffer() {
    thread_local BufferGuard guard{hb_buffer_create()};
    hb_buffer_clear_contents(guard.buffer);
    return guard.buffer;
}

bool features_cover_whole_text(const std::vector<FeatureSetting>& features) {
    return std::all_of(features.begin(), features.end(),
                       [](const FeatureSetting& f) { return f.start == 0 && f.end == 0xFFFFFFFF; });
}

std::vector<hb_feature_t> shape_features(const std::vector<FeatureSetting>& features) {
    std::vector<hb_feature_t> out;
    out.reserve(features.size());
    for (const FeatureSetting& f : features) out.push_back({f.tag, f.value, f.start, f.end});
    return out;
}

// Fills the buffer with the mapped characters of text[start, end) (clusters from `start`) and
// the context around them.
void fill_buffer(hb_buffer_t* buffer, std::string_view text, std::size_t start, std::size_t end, CharMap char_map,
                 std::string_view before, std::string_view after) {
    hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
    // The pre-context is taken while the buffer is still empty, the post-context after the text.
    hb_buffer_add_utf8(buffer, before.data(), static_cast<int>(before.size()), static_cast<unsigned>(before.size()), 0);
    for (std::size_t offset = start; offset < end;) {
        const std::size_t at = offset;
        const char32_t c = base::utf8::decode(text.substr(0, end), offset);
        hb_buffer_add(buffer, char_map(c), static_cast<unsigned>(at - start));
    }
    hb_buffer_add_utf8(buffer, after.data(), static_cast<int>(after.size()), 0, 0);
}

// The shaper's language of a context: the one it asks for, else the shaper's default.
hb_language_t shaper_language(const ShapeContext& context) {
    if (!context.language || context.language->empty()) return hb_language_get_default();
    // The shaper's language of the last tag this thread asked for (its languages live for the
    // whole process): words of one paragraph share one tag.
    thread_local std::string last_tag;
    thread_local hb_language_t last_language = HB_LANGUAGE_INVALID;
    if (last_language == HB_LANGUAGE_INVALID || *context.language != last_tag) {
        last_language = hb_language_from_string(context.language->data(), static_cast<int>(context.language->size()));
        last_tag = *context.language;
    }
    return last_language;
}

void set_language(hb_buffer_t* buffer, const ShapeContext& context) {
    if (context.language && !context.language->empty()) hb_buffer_set_language(buffer, shaper_language(context));
}

// The shaper's script of a script code, worked out once per thread and script.
hb_script_t shaper_script(Script s) {
    thread_local std::array<hb_script_t, 256> scripts{};
    thread_local std::array<bool, 256> known{};
    const auto index = static_cast<std::uint8_t>(s);
    if (!known[index]) {
        const std::string_view tag = script_tag(s);
        scripts[index] = hb_script_from_string(tag.data(), static_cast<int>(tag.size()));
        known[index] = true;
    }
    return scripts[index];
}

// Nominal setting for a face the shaper has no glyphs for: character map and advances only.
void shape_nominal(const fontdb::FontFace& face, std::string_view text, std::size_t start, std::size_t end,
                   CharMap char_map, std::vector<ShapedGlyph>& out) {
    for (std::size_t offset = start; offset < end;) {
        const std::size_t at = offset;
        const char32_t c = base::utf8::decode(text.substr(0, end), offset);
        const std::uint32_t glyph = face.glyph_for(char_map(c));
        out.push_back({at - start, glyph, base::saturating_round<std::int32_t>(face.advance(glyph)), 0, 0, 0, false, false});
    }
}

// Puts the glyphs from `first` on in logical order: groups of equal clusters (as the shaper
// made them), sorted stably by cluster, each group in the shaper's order.
void put_in_logical_order(std::vector<ShapedGlyph>& glyphs, std::size_t first) {
    const auto begin = glyphs.begin() + static_cast<std::ptrdiff_t>(first);
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // [start, end) in `glyphs`
    for (std::size_t i = first; i < glyphs.size(); ++i) {
        if (groups.empty() || glyphs[i].cluster != glyphs[groups.back().first].cluster) {
            groups.emplace_back(i, i + 1);
        } else {
            groups.back().second = i + 1;
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const auto& a, const auto& b) { return glyphs[a.first].cluster < glyphs[b.first].cluster; });
    std::vector<ShapedGlyph> ordered;
    ordered.reserve(glyphs.size() - first);
    for (const auto& [from, to] : groups) ordered.insert(ordered.end(), glyphs.begin() + from, glyphs.begin() + to);
    std::copy(ordered.begin(), ordered.end(), begin);
}

std::int32_t add_saturating(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

namespace detail {
void use_glyph_caches(bool on) { glyph_caches = on; }
}  // namespace detail

char32_t identity_map(char32_t c) { return c; }

char32_t all_caps_map(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    UChar in[2];
    int32_t len = 0;
    U16_APPEND_UNSAFE(in, len, static_cast<UChar32>(c));
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(upper, 8, in, len, "", &status);
    if (U_FAILURE(status) || n <= 0 || n > 8) return c;
    UChar32 first = 0;
    int32_t i = 0;
    U16_NEXT(upper, i, n, first);
    return static_cast<char32_t>(first);
}

std::vector<ShapedGlyph> shape_with_context(const fontdb::FontFace& face, std::string_view text,
                                            const std::vector<FeatureSetting>& features, CharMap char_map,
                                            const ShapeContext& context) {
    std::vector<ShapedGlyph> result;
    if (text.empty()) return result;
    result.reserve(text.size());
    shape_with_context_into(result, face, text, features, char_map, context);
    return result;
}

void shape_with_context_into(std::vector<ShapedGlyph>& result, const fontdb::FontFace& face, std::string_view text,
                             const std::vector<FeatureSetting>& features, CharMap char_map,
                             const ShapeContext& context) {
    if (text.empty()) return;
    // The runs of this thread's calls, kept for their room (nothing shaped here calls back in).
    thread_local std::vector<DirectionRun> runs;
    direction_runs_into(runs, text);
    if (face.glyph_count() == 0) {
        for (const DirectionRun& run : runs) {
            const std::size_t first = result.size();
            shape_nominal(face, text, run.start, run.end, char_map, result);
            for (std::size_t i = first; i < result.size(); ++i) result[i].cluster += run.start;
        }
        return;
    }
    const std::vector<hb_feature_t> hb_features = shape_features(features);
    const auto* const feature_data = hb_features.data();
    const auto feature_count = static_cast<unsigned>(hb_features.size());
    // Unmapped text with settings over the whole text can be handed to the shaper as UTF-8
    // with the text around it as context; clusters then count from the text's start.
    const bool whole_text = char_map == identity_map && features_cover_whole_text(features);
    hb_font_t* const font = glyph_caches ? face.caching_shaper_instance() : face.shaper_instance();
    // What every run tells the shaper but its direction and script: the language asked for, or
    // the shaper's default, as it would guess it.
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.language = shaper_language(context);
    hb_buffer_t* const buffer = thread_buffer();
    for (const DirectionRun& run : runs) {
        const std::string_view before = run.start == 0 ? std::string_view(context.before) : text.substr(0, run.start);
        const std::string_view after = run.end == text.size() ? std::string_view(context.after) : text.substr(run.end);
        hb_buffer_clear_contents(buffer);
        std::uint64_t cluster_base = run.start;
        if (whole_text) {
            hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
            if (run.start == 0) {
                hb_buffer_add_utf8(buffer, before.data(), static_cast<int>(before.size()), static_cast<unsigned>(before.size()),
                                   0);
            }
            hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.start),
                               static_cast<int>(run.end - run.start));
            if (run.end == text.size()) hb_buffer_add_utf8(buffer, after.data(), static_cast<int>(after.size()), 0, 0);
            cluster_base = 0;
        } else {
            fill_buffer(buffer, text, run.start, run.end, char_map, before, after);
        }
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL);
        props.direction = run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
        props.script = shaper_script(run.script);
        if (props.script != HB_SCRIPT_INVALID && props.script != HB_SCRIPT_UNKNOWN) {
            hb_buffer_set_segment_properties(buffer, &props);
        } else {
            // A script the shaper does not know: it guesses one from the text.
            hb_buffer_set_language(buffer, props.language);
            hb_buffer_guess_segment_properties(buffer);
            hb_buffer_set_direction(buffer, props.direction);
        }
        hb_shape(font, buffer, feature_data, feature_count);
        unsigned count = 0;
        const hb_glyph_info_t* const infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* const positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        // The run's glyphs are written in place (the list grows once per run).
        const std::size_t first = result.size();
        result.resize(first + count);
        ShapedGlyph* out = result.data() + first;
        const bool rtl = run.rtl;
        const auto put = [&](unsigned i) {
            const hb_glyph_info_t& info = infos[i];
            const hb_glyph_position_t& pos = positions[i];
            out->cluster = info.cluster + cluster_base;
            out->glyph_id = info.codepoint;
            out->x_advance = pos.x_advance;
            out->x_offset = pos.x_offset;
            out->y_offset = pos.y_offset;
            out->safe_to_insert_tatweel = (info.mask & HB_GLYPH_FLAG_SAFE_TO_INSERT_TATWEEL) != 0;
            out->rtl = rtl;
            ++out;
        };
        if (!rtl) {
            for (unsigned i = 0; i < count; ++i) put(i);
            continue;
        }
        // Right-to-left output whose clusters never rise is put in logical order as it is read:
        // its groups of equal clusters from the last, each in the shaper's order.
        const bool in_reverse =
            std::adjacent_find(infos, infos + count, [](const auto& a, const auto& b) { return b.cluster > a.cluster; }) ==
            infos + count;
        if (!in_reverse) {
            for (unsigned i = 0; i < count; ++i) put(i);
            put_in_logical_order(result, first);
            continue;
        }
        for (unsigned end = count; end > 0;) {
            const std::uint32_t cluster = infos[end - 1].cluster;
            unsigned begin = end - 1;
            while (begin > 0 && infos[begin - 1].cluster == cluster) --begin;
            for (unsigned i = begin; i < end; ++i) put(i);
            end = begin;
        }
    }
}

std::vector<ShapedGlyph> shape_vertical(const fontdb::FontFace& face, std::string_view text,
                                        const std::vector<FeatureSetting>& features, CharMap char_map,
                                        const ShapeContext& context) {
    std::vector<ShapedGlyph> result;
    if (text.empty()) return result;
    result.reserve(text.size());
    const vertical::VerticalFuncs funcs(face);
    if (face.glyph_count() == 0) {
        for (std::size_t offset = 0; offset < text.size();) {
            const std::size_t at = offset;
            const char32_t c = base::utf8::decode(text, offset);
            const std::uint32_t glyph = face.glyph_for(char_map(c));
            const auto [ox, oy] = funcs.origin(glyph);
            result.push_back({at, glyph, 0, funcs.advance_height(glyph), -ox, -oy, false, false});
        }
    } else {
        BufferGuard guard{hb_buffer_create()};
        hb_buffer_t* buffer = guard.buffer;
        fill_buffer(buffer, text, 0, text.size(), char_map, context.before, context.after);
        set_language(buffer, context);
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
        const std::vector<hb_feature_t> hb_features = shape_features(features);
        hb_shape(funcs.font(), buffer, hb_features.data(), static_cast<unsigned>(hb_features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (unsigned i = 0; i < count; ++i) {
            result.push_back({infos[i].cluster, infos[i].codepoint, positions[i].x_advance, positions[i].y_advance,
                              positions[i].x_offset, positions[i].y_offset, false, false});
        }
    }
    for (ShapedGlyph& g : result) {
        const auto [ox, oy] = funcs.origin(g.glyph_id);
        g.x_offset = add_saturating(g.x_offset, ox);
        g.y_offset = add_saturating(g.y_offset, oy);
    }
    return result;
}

}  // namespace velmora_fonts
