// Commands that change how the targeted text looks through its attributes:
// breaking the link to a style, bold and italic by style linking, the
// OpenType feature report and switches, warichu, swapping the text fill and
// stroke, and filling a frame with placeholder text.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/json/record.hpp"
#include "compose/flow/compose.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/document/errors.hpp"
#include "doc/text/format_ops.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "fonts/features.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_engine::cmd::text {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::attrs::CharProps;

// The stretches where a target range meets the story's paragraphs (their
// ranges without the line feed): (paragraph index, start, end), non-empty only.
std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> look_stretches(const Story& story,
                                                                              const Target& target) {
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> out;
    const auto ranges = story.para_ranges();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Each paragraph range is clipped to the target. With "hello\nworld" the paragraphs are 0
        // to 5 and 6 to 11, so a target of 3 to 8 gives (0, 3, 5) and (1, 6, 8); the line feed at
        // 5 falls in no stretch.
        const std::size_t a = std::max<std::uint64_t>(ranges[i].first, target.start);
        const std::size_t b = std::min<std::uint64_t>(ranges[i].second, target.end);
        // Empty paragraphs and bare carets end up with a equal to b and add nothing, so callers
        // that loop over the result do no work for them.
        if (a < b) out.emplace_back(i, a, b);
    }
    return out;
}

// The character half of a paragraph's resolution; the defaults past the formats.
CharProps para_char_base(const velmora_doc::styles::Styles& styles, const Story& story, std::size_t para) {
    if (para >= story.paras.size()) return CharProps{};
    return styles.resolve_para(*story.paras[para]).second;
}

// Accepts both the two-digit form such as ss07 and a short form with a plus sign such as ss+7. The
// feature report uses it to keep these tags out of its general list, because stylistic sets are
// reported separately.
bool is_set_tag(std::string_view tag) {
    if (tag.size() != 4 || tag.substr(0, 2) != "ss") return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (digit(tag[2]) && digit(tag[3])) || (tag[2] == '+' && digit(tag[3]));
}

// Zero is tested first, so an empty total also reads as "none". With a total of 10, an amount of 3
// gives "some" and 10 gives "all".
std::string_view state_word(std::uint64_t amount, std::uint64_t total) {
    if (amount == 0) return "none";
    return amount < total ? "some" : "all";
}

Value strings_json(const std::vector<std::string>& list) {
    Array out;
    for (const auto& s : list) out.emplace_back(s);
    return Value(std::move(out));
}

// The font view of the active document's scope (scope 0 without a document).
velmora_fonts::fontdb::ScopedFonts look_fonts(const DocState* state) {
    const std::uint32_t scope = state && state->font_scope ? state->font_scope->number() : 0;
    return velmora_fonts::fontdb::FontDb::global().scoped(scope);
}

// A JSON number as a float; none for other values.
std::optional<double> look_number(const Value& params, std::string_view key) {
    // A missing key and a value of the wrong type look the same to the caller, which then leaves
    // the option out instead of failing.
    const Value* v = params.find(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_f64();
}

// The filler text and how many of its sentences go into each paragraph.
constexpr std::string_view kPlaceholderText =
    "Ovra ellum quisque arcet velut tempora sint, ne veriora pareant laudemque fieri. Lorem novum strata ponet "
    "amicos, et tamen uti ferrum caelo tempus mollit. Quisque sinat oppida retro, nec tenuere longas animi semper "
    "vias. Sic erat, ut nostris ceperunt pectora verbis, mitescunt flamma solidos campos venti. Moventur iam nubes, "
    "aequora pontus, dum sidera fulgent tacito per inane meatu. Arbore sub magna ludunt pueri, linquunt aurea litora "
    "fluctus. Iamque tibi rursus ponet nova carmina vates, et longas umbras quaerit sub tegmine fagi. Omnia "
    "mutantur, nihil interit.";
// The counts are used in rotation and add up to 21 sentences a round. The filler has 8 sentences,
// so each round starts 5 sentences further on and the exact pattern returns only after 168
// sentences.
constexpr std::array<std::size_t, 7> kPlaceholderParagraphs{2, 2, 3, 3, 5, 2, 4};
// Upper bound on the filler, so the loop in fill_placeholder ends even when the text never
// overflows its frames.
constexpr std::size_t kPlaceholderSentences = 400;

// Splits the filler after each period that is followed by a space. The pieces carry no trailing
// space, because fill_placeholder adds either a space or a line feed between them itself.
std::vector<std::string> placeholder_sentences() {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < kPlaceholderText.size()) {
        std::size_t cut = kPlaceholderText.find(". ", from);
        // The cut lands past the period and the space, so the next search starts on a letter. The
        // last sentence has no space after it and takes the rest of the text, which also ends the
        // loop.
        cut = cut == std::string_view::npos ? kPlaceholderText.size() : cut + 2;
        std::string piece(kPlaceholderText.substr(from, cut - from));
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n')) piece.pop_back();
        out.push_back(std::move(piece));
        from = cut;
    }
    return out;
}

std::string_view trim_trailing_space(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

// --- style links -------------------------------------------------------------------

Result break_link(Session& session, const Value& params) {
    const std::string kind(str_param(params, "kind").value_or("paragraph"));
    // The kind is checked before the edit starts, so an unknown one changes nothing.
    if (kind != "paragraph" && kind != "character") {
        return std::unexpected(bad("style.breakLink", fmt::format("unknown kind `{}`", kind)));
    }
    const std::vector<Target> targets = format_targets(session);
    return session.edit([&](Document& doc, Selection&) -> Result {
        // A separate handle to the styles is held because the callbacks below read them while the
        // story, which belongs to the same document, is being modified.
        const auto styles = doc.styles;
        for (const Target& target : targets) {
            Story* story = text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            // Paragraph links are broken over the whole target in one call. Character links go
            // paragraph by paragraph, since the values a run falls back on depend on the paragraph
            // it stands in.
            if (kind == "paragraph") {
                story->format_paras(target.start, target.end,
                                    [&](velmora_doc::story::ParaFormat& f) { velmora_doc::story::ops::break_para_link(f, *styles); });
                continue;
            }
            for (const auto& [para, a, b] : look_stretches(*story, target)) {
                // The base must be that of this very paragraph: two paragraphs in one target can
                // have different styles and so give the same character format different results.
                const CharProps base = para_char_base(*styles, *story, para);
                story->format_chars(a, b, [&](CharFormat& f) { velmora_doc::story::ops::break_char_link(f, *styles, base); });
            }
        }
        return Value();
    });
}

// Bold and italic share this path and differ only in which toggle is set. The new state is decided
// once from the selection's attributes, then each run looks up the linked style for its own family
// and style.
Result link_style(Session& session, const Value& params, bool bold) {
    const std::string_view command = bold ? "type.bold" : "type.italic";
    auto attrs = selection_attrs(session, Value());
    if (!attrs) return std::unexpected(attrs.error());
    // Both names stay empty when the selection reports no character attributes or no value for
    // them.
    std::string family, style;
    if (const Value* chars = attrs->find("chars")) {
        family = std::string(str_param(*chars, "fontFamily").value_or(""));
        style = std::string(str_param(*chars, "fontStyle").value_or(""));
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto fonts = look_fonts(state);
    const auto [italic_now, weight_now] = fonts.traits_of(family, style);
    // An explicit "on" wins. Otherwise the state flips: a weight of 400 turns bold on, 700 turns
    // it off, and 650 itself already counts as bold. Italic simply reverses its current trait.
    const bool on = bool_param(params, "on").value_or(bold ? weight_now < 650 : !italic_now);
    using velmora_fonts::fontdb::Toggle;
    const Toggle want = on ? Toggle::On : Toggle::Off;
    // The other axis is passed as Unchanged, so making italic text bold asks for a style that
    // keeps its italic.
    const Toggle bold_toggle = bold ? want : Toggle::Unchanged;
    const Toggle italic_toggle = bold ? Toggle::Unchanged : want;

    const std::vector<Target> targets = format_targets(session);
    // A single caret covers no characters to reformat. The partner style is looked up here from
    // the selection's family and style and handed to format_chars as an ordinary fontStyle
    // attribute.
    if (targets.size() == 1 && targets[0].start >= targets[0].end) {
        const auto partner = fonts.linked_style(family, style, bold_toggle, italic_toggle);
        if (!partner) return std::unexpected(bad(command, fmt::format("{} has no style for that", family)));
        auto done = format_chars(session, Value(Object{{"fontStyle", *partner}}));
        if (!done) return std::unexpected(done.error());
        return Value(Object{{"fontStyle", *partner}, {"on", on}});
    }
    // The toggles are fixed but the family and style come from the run at hand, so a selection
    // that mixes fonts can end up with a different partner style in each.
    const velmora_doc::story::ops::LinkedStyle linked = [&](std::string_view f, std::string_view s) {
        return fonts.linked_style(f, s, bold_toggle, italic_toggle);
    };
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto styles = doc.styles;
        std::uint64_t changed = 0;
        for (const Target& target : targets) {
            Story* story = text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            for (const auto& [para, a, b] : look_stretches(*story, target)) {
                const CharProps base = para_char_base(*styles, *story, para);
                story->format_chars(a, b, [&](CharFormat& f) {
                    // This counts the formats that link_font_style reports as changed, not
                    // characters. Runs without a suitable partner therefore don't stop the others.
                    if (velmora_doc::story::ops::link_font_style(f, *styles, base, linked)) ++changed;
                });
            }
        }
        // The command fails only if no run at all could be changed; one changed run is enough for
        // success.
        if (changed == 0) return std::unexpected(bad(command, "nothing to change"));
        return Value(Object{{"changed", changed}, {"on", on}});
    });
}

// --- OpenType features -----------------------------------------------------------------

Result open_type_features(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto& styles = *doc.styles;
    // One piece of text with a single resolved format. The weight is its number of selected
    // characters, or 1 for a caret, so that the totals are never zero.
    struct Segment {
        std::string family, style;
        std::vector<std::string> features;
        std::uint64_t weight = 1;
    };
    std::vector<Segment> segments;
    for (const Target& target : format_targets(session)) {
        const Story* story = text_story(doc, target.story, target.cell);
        if (!story) continue;
        std::vector<std::tuple<std::size_t, std::uint64_t, const CharFormat*>> entries;
        if (target.start >= target.end) {
            // A caret takes the first run that ends after it. With runs 0 to 4 and 4 to 9,
            // position 4 picks the second. At the end of the text the last run is used, and with
            // no runs the empty format.
            const CharFormat* format = &velmora_doc::story::no_format();
            const auto spans = story->runs();
            if (!spans.empty()) format = &spans.back().run->format();
            for (const auto& span : spans) {
                if (span.start + span.run->len > target.start) {
                    format = &span.run->format();
                    break;
                }
            }
            entries.emplace_back(static_cast<std::size_t>(target.start), 1, format);
        } else {
            for (const auto& span : story->runs()) {
                // The weight is the overlap only: a run from 0 to 10 against a target from 6 to 20
                // counts as 4.
                const std::uint64_t a = std::max<std::uint64_t>(span.start, target.start);
                const std::uint64_t b = std::min<std::uint64_t>(span.start + span.run->len, target.end);
                if (a < b) entries.emplace_back(span.start, b - a, &span.run->format());
            }
        }
        for (const auto& [pos, weight, format] : entries) {
            // The number of line feeds before a position is its paragraph index. In "ab\ncd",
            // position 3 has one before it and so lies in paragraph 1.
            const std::size_t para = story->text.count(U'\n', 0, std::min(pos, story->text.size()));
            if (para >= story->paras.size()) continue;
            const CharProps props = styles.resolve_char(styles.resolve_para(*story->paras[para]).second, *format);
            segments.push_back(Segment{props.font_family, props.font_style, props.otf_features, weight});
        }
    }
    // With nothing to inspect, the report describes the basic paragraph style, so it still names a
    // font and its features.
    if (segments.empty()) {
        const CharProps props =
            styles.resolve_char(styles.resolve_para_style("[Basic Paragraph]").second, velmora_doc::story::no_format());
        segments.push_back(Segment{props.font_family, props.font_style, props.otf_features, 1});
    }
    auto fonts = velmora_fonts::fontdb::FontDb::global().scoped(0);
    std::map<std::pair<std::string, std::string>, velmora_fonts::features::FontFeatures> offers;
    std::uint64_t total = 0;
    for (const Segment& s : segments) {
        total += s.weight;
        // Fonts are looked up once per family and style, however many segments use them. The
        // ordered map also gives the font list in the result a stable order.
        const auto key = std::pair{s.family, s.style};
        if (offers.contains(key)) continue;
        const auto face = fonts.face(s.family, s.style);
        // A face that can't be found is recorded as offering nothing. The entry is still needed,
        // because the lookups below use at() with the key of every segment.
        offers.emplace(key, face ? velmora_fonts::features::font_features(*face) : velmora_fonts::features::FontFeatures{});
    }
    auto offered = [&](const Segment& s, const std::string& tag) { return offers.at({s.family, s.style}).tags.contains(tag); };

    // The union over all fonts, without duplicates and in sorted order. A tag offered by just one
    // of several fonts is still listed.
    std::set<std::string> tags;
    for (const auto& [key, offer] : offers) {
        for (const auto& tag : offer.tags) {
            if (!is_set_tag(tag)) tags.insert(tag);
        }
    }
    Array features;
    for (const auto& tag : tags) {
        // Applied and available are counted independently, so a feature can be applied to text
        // whose font lacks it. If 6 of 10 characters use a font that offers the tag, available is
        // "some"; it can't be "none" here, since each listed tag comes from a segment's font.
        std::uint64_t applied = 0, available = 0;
        for (const Segment& s : segments) {
            if (velmora_doc::otf::is_on(s.features, tag)) applied += s.weight;
            if (offered(s, tag)) available += s.weight;
        }
        features.emplace_back(Object{{"applied", std::string(state_word(applied, total))},
                                     {"available", std::string(state_word(available, total))},
                                     {"tag", tag}});
    }
    Array sets;
    // OpenType defines twenty stylistic sets, ss01 to ss20, hence the zero-padded number in the
    // tag.
    for (std::uint32_t n = 1; n <= 20; ++n) {
        const std::string tag = fmt::format("ss{:02}", n);
        std::set<std::string> names;
        bool any = false;
        for (const auto& [key, offer] : offers) {
            if (!offer.tags.contains(tag)) continue;
            any = true;
            // A font may offer a set without naming it. Such a font adds no name and so doesn't
            // count as a disagreement between fonts.
            if (auto name = offer.set_names.find(n); name != offer.set_names.end()) names.insert(name->second);
        }
        if (!any) continue;
        std::uint64_t applied = 0, available = 0;
        for (const Segment& s : segments) {
            if (std::ranges::find(s.features, tag) != s.features.end()) applied += s.weight;
            if (offered(s, tag)) available += s.weight;
        }
        // The name is filled in only when the fonts that name the set agree on one. With two
        // different names, or none, it is null and the caller has to fall back on the number or
        // tag.
        sets.emplace_back(Object{{"applied", std::string(state_word(applied, total))},
                                 {"available", std::string(state_word(available, total))},
                                 {"name", names.size() == 1 ? Value(*names.begin()) : Value()},
                                 {"set", n},
                                 {"tag", tag}});
    }
    Array font_list;
    for (const auto& [key, offer] : offers) font_list.emplace_back(Object{{"family", key.first}, {"style", key.second}});
    return Value(Object{{"features", std::move(features)}, {"fonts", std::move(font_list)}, {"stylisticSets", std::move(sets)}});
}

// Starts from the selection's current feature list, applies the requested switches to that copy
// and writes the whole list back. In contrast, set_features works out a separate list for each
// run.
Result open_type(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "type.openType";
    auto attrs = selection_attrs(session, Value());
    if (!attrs) return std::unexpected(attrs.error());
    std::vector<std::string> list;
    if (const Value* chars = attrs->find("chars")) {
        if (const Value* given = chars->find("otfFeatures"); given && given->is_array()) {
            for (const Value& entry : given->as_array()) {
                // Entries that are not strings are dropped without an error.
                if (const auto* s = entry.if_string()) list.push_back(*s);
            }
        }
    }
    if (params.is_object()) {
        // The three options act on the same list in this order, so figures and stylistic sets work
        // on the outcome of the feature switch. An error returns before format_chars, leaving the
        // document as it was.
        if (auto tag = str_param(params, "feature")) {
            // One to four ASCII letters or digits. This is stricter than set_features, which takes
            // other printable characters too.
            const bool valid = !tag->empty() && tag->size() <= 4 && std::ranges::all_of(*tag, [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            if (!valid) return std::unexpected(bad(kCommand, fmt::format("bad feature tag `{}`", *tag)));
            // Without an explicit "on" the feature flips, judged by the list read from the
            // selection.
            const bool on = bool_param(params, "on").value_or(!velmora_doc::otf::is_on(list, *tag));
            velmora_doc::otf::set(list, *tag, on);
        }
        if (auto figures = str_param(params, "figures")) {
            if (!velmora_doc::otf::set_figures(list, *figures)) {
                return std::unexpected(bad(kCommand, fmt::format("unknown figure style `{}`", *figures)));
            }
        }
        if (const Value* chosen = params.find("stylisticSets"); chosen && chosen->is_array()) {
            // Set n is bit n - 1, so [1, 3] becomes binary 101, which is 5. Numbers outside 1 to
            // 20 and values that aren't unsigned integers are skipped; the range check also keeps
            // the shift within 32 bits. An empty array is passed on as mask 0.
            std::uint32_t mask = 0;
            for (const Value& n : chosen->as_array()) {
                if (n.kind() == base::json::Kind::U64 && n.as_u64() >= 1 && n.as_u64() <= 20) mask |= 1u << (n.as_u64() - 1);
            }
            velmora_doc::otf::set_stylistic_sets(list, mask);
        }
    }
    auto done = format_chars(session, Value(Object{{"otfFeatures", strings_json(list)}}));
    if (!done) return std::unexpected(done.error());
    const std::string figures(velmora_doc::otf::figures(list));
    return Value(Object{{"features", strings_json(list)}, {"figures", figures}});
}

Result set_features(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "type.feature";
    const Value* given = params.find("features");
    if (!given || !given->is_object()) {
        return std::unexpected(bad(kCommand, "missing features: a map of tags to true or false"));
    }
    // All tags and values are checked and collected before the edit, so one bad entry rejects the
    // request without applying the others.
    std::vector<std::pair<std::string, bool>> pairs;
    for (const auto& [tag, value] : given->as_object()) {
        // An OpenType tag: one to four printable ASCII characters, as fonts and writers expect.
        const bool printable = std::ranges::all_of(tag, [](char c) { return c >= 0x20 && c <= 0x7e; });
        if (tag.empty() || tag.size() > 4 || !printable) {
            return std::unexpected(bad(kCommand, fmt::format("bad feature tag `{}`", tag)));
        }
        if (!value.is_bool()) return std::unexpected(bad(kCommand, fmt::format("`{}` needs true or false", tag)));
        pairs.emplace_back(tag, value.as_bool());
    }
    std::vector<Target> targets = format_targets(session);
    // Carets are removed, because this command changes only existing characters. If nothing
    // remains, the caller is told to select text.
    std::erase_if(targets, [](const Target& t) { return t.start >= t.end; });
    if (targets.empty()) return std::unexpected(bad(kCommand, "select text"));
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto styles = doc.styles;
        for (const Target& target : targets) {
            Story* story = text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            // Bounds and formats are copied out first, since format_chars below changes the runs
            // of the story that this loop would otherwise be walking.
            std::vector<std::tuple<std::size_t, std::size_t, CharFormat>> listed;
            for (const auto& span : story->runs()) {
                const std::size_t end = span.start + span.run->len;
                // Ranges are half-open: a run from 4 to 9 doesn't meet a target that starts at 9.
                if (span.start < target.end && end > target.start) listed.emplace_back(span.start, end, span.run->format());
            }
            for (const auto& [start, end, format] : listed) {
                const std::size_t para = story->text.count(U'\n', 0, start);
                if (para >= story->paras.size()) continue;
                // The override replaces the entire list, so it is built from the resolved one.
                // Starting from an empty list would lose the features that come from the paragraph
                // or character style.
                auto list = styles->resolve_char(styles->resolve_para(*story->paras[para]).second, format).otf_features;
                for (const auto& [tag, on] : pairs) velmora_doc::otf::set(list, tag, on);
                // Only the selected part of a run changes: for a run from 0 to 10 and a target
                // from 4 to 6, the rest keeps its format.
                story->format_chars(std::max<std::uint64_t>(start, target.start), std::min<std::uint64_t>(end, target.end),
                                    [&](CharFormat& f) { f.over.otf_features = list; });
            }
        }
        return Value();
    });
}

// --- warichu -----------------------------------------------------------------------------

Result warichu_cmd(Session& session, const Value& params) {
    static constexpr std::array<std::string_view, 6> kOptionKeys{"lines",        "size",
                                                                 "lineSpacing",  "align",
                                                                 "charsBeforeBreak", "charsAfterBreak"};
    // Without any option key the command acts as a switch. If options are given but no "on",
    // warichu is turned on with them.
    const bool toggle = !params.is_object() ||
                        std::ranges::none_of(kOptionKeys, [&](std::string_view key) { return params.find(key) != nullptr; });
    bool on = true;
    if (auto given = bool_param(params, "on")) {
        on = *given;
    } else if (toggle) {
        const DocState* state = session.active_doc();
        const auto targets = format_targets(session);
        const Story* story = state && !targets.empty() ? text_story(*state->doc, targets[0].story, targets[0].cell) : nullptr;
        if (story) {
            // Only the start of the choice matters here: the first target decides for the whole
            // selection. A run with no warichu override of its own counts as off, so the switch
            // turns it on.
            const auto* run = run_at_target(*story, targets[0].start, targets[0].end);
            const auto& format = run ? run->format() : velmora_doc::story::no_format();
            on = !(format.over.warichu && *format.over.warichu);
        }
    }
    Object attrs{{"warichu", on}};
    // When warichu is turned off, the options are ignored and only the flag is written.
    if (on && params.is_object()) {
        // Accepts unsigned integers only. A value such as -1 or 2.5 gives none, and its attribute
        // is left out of the change.
        auto count = [&](std::string_view key) -> std::optional<std::uint64_t> {
            const Value* v = params.find(key);
            if (!v || v->kind() != base::json::Kind::U64) return std::nullopt;
            return v->as_u64();
        };
        // The line count is kept between 2 and 16: 1 becomes 2, 5 stays 5 and 40 becomes 16.
        if (auto lines = count("lines")) attrs.insert_or_assign("warichuLines", Value(*lines < 3 ? 2 : std::min<std::uint64_t>(*lines, 16)));
        if (auto size = look_number(params, "size")) attrs.insert_or_assign("warichuSize", Value(std::clamp(*size, 1.0, 1000.0)));
        if (auto spacing = look_number(params, "lineSpacing")) {
            attrs.insert_or_assign("warichuLineSpacing", Value(std::clamp(*spacing, -10000.0, 10000.0)));
        }
        if (auto align = str_param(params, "align")) attrs.insert_or_assign("warichuAlignment", Value(std::string(*align)));
        if (auto before = count("charsBeforeBreak")) {
            attrs.insert_or_assign("warichuCharsBeforeBreak", Value(std::min<std::uint64_t>(*before, 100)));
        }
        if (auto after = count("charsAfterBreak")) {
            attrs.insert_or_assign("warichuCharsAfterBreak", Value(std::min<std::uint64_t>(*after, 100)));
        }
    }
    return format_chars(session, Value(std::move(attrs)));
}

// --- text fill and stroke swap ----------------------------------------------------------

Result swap_fill_stroke(Session& session, const Value&) {
    constexpr std::string_view kCommand = "type.swapFillStroke";
    const std::vector<Target> targets = format_targets(session);
    // JSON has no number for infinity or NaN, so a tint that isn't finite is passed as null.
    auto tint = [](float t) { return std::isfinite(t) ? Value(static_cast<double>(t)) : Value(); };
    auto swapped = [](const CharProps& p) {
        velmora_doc::attrs::CharAttrs a;
        a.fill = p.stroke;
        a.fill_tint = p.stroke_tint;
        a.stroke = p.fill;
        a.stroke_tint = p.fill_tint;
        return a;
    };
    const DocState* state = session.active_doc();
    // This branch needs a live text selection as well as a single empty target. Other empty
    // targets go on to the general path below.
    if (targets.size() == 1 && targets[0].start >= targets[0].end && state && state->selection.text) {
        const Document& doc = *state->doc;
        const Story* story = text_story(doc, targets[0].story, targets[0].cell);
        if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(targets[0].story)));
        // The position is limited to the text length before it is adjusted and turned into a
        // paragraph index, so a caret beyond the end resolves to a position inside the story.
        const std::size_t para = story->para_at(story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(targets[0].start, story->text.size()))));
        if (para >= story->paras.size()) return std::unexpected(bad(kCommand, "missing paragraph"));
        auto format = effective_char_format(session, targets[0]);
        if (!format) return std::unexpected(format.error());
        const CharProps p = doc.styles->resolve_char(doc.styles->resolve_para(*story->paras[para]).second, *format);
        return format_chars(session, Value(Object{{"fill", p.stroke},
                                                  {"fillTint", tint(p.stroke_tint)},
                                                  {"stroke", p.fill},
                                                  {"strokeTint", tint(p.fill_tint)}}));
    }
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto& styles = *doc.styles;
    // Everything is computed and checked before the first change. A rejected fill therefore leaves
    // the text untouched, and no run is read after it has already been swapped.
    std::vector<std::pair<Target, velmora_doc::attrs::CharAttrs>> listed;
    auto check_fill = [&](const velmora_doc::attrs::CharAttrs& a) -> std::expected<void, EngineError> {
        return validate_char_fill(doc, a, kCommand);
    };
    for (const Target& target : targets) {
        const Story* story = text_story(doc, target.story, target.cell);
        if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(target.story)));
        // An empty story has no characters to intersect with, so its format is taken from the
        // first run with a length, or else from the last run. It is resolved against the first
        // paragraph.
        if (story->text.empty()) {
            if (story->paras.size() == 0) return std::unexpected(bad(kCommand, "missing paragraph"));
            const CharFormat* format = &velmora_doc::story::no_format();
            for (const auto& run : story->chars) {
                format = &run->format();
                if (run->len > 0) break;
            }
            const auto a = swapped(styles.resolve_char(styles.resolve_para(*story->paras[0]).second, *format));
            if (auto ok = check_fill(a); !ok) return std::unexpected(ok.error());
            listed.emplace_back(target, a);
            continue;
        }
        const auto ranges = story->para_ranges();
        const auto spans = story->runs();
        std::size_t first_span = 0;  // runs ending before the current paragraph are passed for good
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const std::uint64_t a = std::max<std::uint64_t>(ranges[i].first, target.start);
            // Unlike look_stretches, this includes the line feed, so paragraph ends are swapped
            // too. In "ab\ncd" the first paragraph covers 0 to 3; the last has no line feed, and
            // the text size limits it to 5.
            const std::uint64_t b = std::min<std::uint64_t>({ranges[i].second + 1, story->text.size(), target.end});
            if (a >= b) continue;
            if (i >= story->paras.size()) return std::unexpected(bad(kCommand, "missing paragraph"));
            const CharProps base = styles.resolve_para(*story->paras[i]).second;
            while (first_span < spans.size() && spans[first_span].start + spans[first_span].run->len <= a) ++first_span;
            // The walk uses its own index and leaves first_span alone, because a run that crosses
            // a paragraph end must be visited again with the next paragraph's base.
            for (std::size_t k = first_span; k < spans.size() && spans[k].start < b; ++k) {
                const auto& span = spans[k];
                const std::uint64_t sa = std::max<std::uint64_t>(span.start, a);
                const std::uint64_t sb = std::min<std::uint64_t>(span.start + span.run->len, b);
                if (sa >= sb) continue;
                const auto attrs = swapped(styles.resolve_char(base, span.run->format()));
                if (auto ok = check_fill(attrs); !ok) return std::unexpected(ok.error());
                listed.emplace_back(Target{target.cell, target.story, sa, sb}, attrs);
            }
        }
    }
    return session.edit([&](Document& d, Selection&) -> Result {
        // Swapping attributes doesn't change the text length, so the positions recorded earlier
        // still fit after each step.
        for (const auto& [target, attrs] : listed) apply_char_attrs(d, std::span(&target, 1), attrs, {});
        return Value();
    });
}

// --- placeholder text ----------------------------------------------------------------------

Result fill_placeholder(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "type.fillWithPlaceholder";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::optional<ItemId> frame = id_param(params, "frame");
    // An explicit frame comes first, then the first selected item, then the frame that holds the
    // text selection.
    if (!frame && !state->selection.items.empty()) frame = state->selection.items.front();
    if (!frame && state->selection.text) frame = state->selection.text->frame;
    std::optional<StoryId> story;
    if (frame) {
        const auto* item = state->doc->item(*frame);
        const auto* text = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        if (text) {
            story = text->story;
        } else {
            // A frame without text content is converted first by running another command. The
            // story is still unset after that and is looked up through story_of.
            Object convert{{"ids", Array{Value(*frame)}}, {"type", "text"}};
            if (auto done = session.execute("object.content", Value(std::move(convert))); !done) {
                return std::unexpected(done.error());
            }
        }
    }
    if (!story) story = story_of(session, params);
    if (!story) return std::unexpected(bad(kCommand, "select a text frame"));

    const std::vector<std::string> sentences = placeholder_sentences();
    // The state is fetched again because the conversion may have changed the document since the
    // first look.
    state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Trial texts are composed in this copy, so the real document never holds an intermediate
    // version.
    Document scratch = *state->doc;
    std::string text;
    // The counters are the next sentence, the current paragraph and the number of sentences
    // already followed by a space in that paragraph.
    std::size_t s = 0, p = 0, c = 0;
    for (std::size_t i = 0; i < kPlaceholderSentences; ++i) {
        text += sentences[s];
        s = (s + 1) % sentences.size();
        // For a paragraph of 2 sentences, the first has c at 0 and gets a space; the second has c
        // at 1, fails the test and gets a line feed, which starts the next paragraph.
        if (c + 1 < kPlaceholderParagraphs[p % kPlaceholderParagraphs.size()]) {
            text += ' ';
            ++c;
        } else {
            text += '\n';
            ++p;
            c = 0;
        }
        // Each trial composes the whole story again, so it is done only after every third
        // sentence, at i = 2, 5, 8 and so on. The overshoot is removed by the cut below.
        if (i % 3 != 2) continue;
        if (auto set = scratch.set_story_text(*story, text); !set) return std::unexpected(EngineError::from(set.error()));
        const auto composed = velmora_compose::compose_story(scratch, *story, velmora_compose::ComposeOptions{});
        if (!composed.overset_at) continue;
        std::size_t e = std::min(text.size(), *composed.overset_at);
        // Cuts after the last period before the overflow: "Aa bb. Cc dd." overflowing at 9 is kept
        // up to 6, as "Aa bb.". Without a period the cut stays at the overflow point. The filler
        // is plain ASCII, so character and byte offsets agree.
        if (const std::size_t stop = std::string_view(text).substr(0, e).rfind('.'); stop != std::string_view::npos) e = stop + 1;
        text.resize(e);
        break;
    }
    // Removes a line feed or space left by the loop, which would otherwise add an empty last
    // paragraph.
    const std::string kept(trim_trailing_space(text));
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (auto set = doc.set_story_text(*story, kept); !set) return std::unexpected(EngineError::from(set.error()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

}  // namespace velmora_engine::cmd::text
