// Footnotes and endnotes, and the document's footnote options.
//
// Footnote: one note of a story's `notes` (U+E00A marks) or `endnotes`
// (U+E00F) list: its story-local id and its text as a nested story (id 0).
// JSON: {"id": ..., "text": story}, both required; also [id, text].
//
// FootnoteOptions and NoteRule: every field always written in field order;
// every key optional on reading (an absent key takes the default of
// FootnoteOptions::default, or of the rule); also the arrays of their values.
#pragma once

#include <cstdint>
#include <string>

#include "base/json/record_form.hpp"
#include "doc/attrs/char_enums.hpp"
#include "doc/attrs/para_enums.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/story/story.hpp"

namespace velmora_doc::notes {

struct Footnote {
    std::uint64_t id = 0;  // unique in its list, local to its story
    story::Story text;
    friend bool operator==(const Footnote&, const Footnote&) = default;
};

// When footnote numbering starts again.
enum class NoteRestart : std::uint8_t { Never, Page, Spread, Section };

// Where the prefix and suffix of a note number are shown.
enum class AffixIn : std::uint8_t { None, Reference, Text, Both };

// The rule drawn above the footnotes.
struct NoteRule {
    bool on = true;
    double weight = 1.0;
    std::string color = "[Black]";
    float tint = 1.0f;
    double width = 72.0;
    double offset = 0.0;
    double left_indent = 0.0;
    friend bool operator==(const NoteRule&, const NoteRule&) = default;
};

struct FootnoteOptions {
    attrs::NumberStyle style = attrs::NumberStyle::Arabic;
    std::uint32_t start_at = 1;
    NoteRestart restart = NoteRestart::Never;
    std::string prefix;
    std::string suffix;
    AffixIn affix_in = AffixIn::None;
    attrs::Position ref_position = attrs::Position::Superscript;
    std::string ref_char_style = "[None]";
    std::string para_style = "[Basic Paragraph]";
    std::string separator = "\t";
    double space_before = 0.0;
    double space_between = 0.0;
    item::FirstBaseline first_baseline = item::FirstBaseline::Leading;
    double first_baseline_min = 0.0;
    bool span_columns = false;
    NoteRule rule;

    // The label of note number n: at the start of the note text when
    // `note_text` is true, else at the reference in the body text.
    [[nodiscard]] std::string label(std::uint32_t n, bool note_text) const;

    friend bool operator==(const FootnoteOptions&, const FootnoteOptions&) = default;
};

constexpr auto json_form(base::json::Tag<Footnote>) {
    using namespace base::json;
    return record<Footnote>("Footnote", field("id", &Footnote::id), field("text", &Footnote::text));
}
BASE_JSON_DECLARE_CODEC(Footnote);

constexpr auto json_form(base::json::Tag<NoteRestart>) {
    using namespace base::json;
    return enumeration<NoteRestart>("NoteRestart", value("never", NoteRestart::Never), value("page", NoteRestart::Page),
                                    value("spread", NoteRestart::Spread), value("section", NoteRestart::Section));
}

constexpr auto json_form(base::json::Tag<AffixIn>) {
    using namespace base::json;
    return enumeration<AffixIn>("AffixIn", value("none", AffixIn::None), value("reference", AffixIn::Reference),
                                value("text", AffixIn::Text), value("both", AffixIn::Both));
}

constexpr auto json_form(base::json::Tag<NoteRule>) {
    using namespace base::json;
    using R = NoteRule;
    return record<R>("NoteRule", field("on", &R::on).or_default(), field("weight", &R::weight).or_default(),
                     field("color", &R::color).or_default(), field("tint", &R::tint).or_default(),
                     field("width", &R::width).or_default(), field("offset", &R::offset).or_default(),
                     field("leftIndent", &R::left_indent).or_default());
}
BASE_JSON_DECLARE_CODEC(NoteRule);

constexpr auto json_form(base::json::Tag<FootnoteOptions>) {
    using namespace base::json;
    using O = FootnoteOptions;
    return record<O>("FootnoteOptions", field("style", &O::style).or_default(),
                     field("startAt", &O::start_at).or_default(), field("restart", &O::restart).or_default(),
                     field("prefix", &O::prefix).or_default(), field("suffix", &O::suffix).or_default(),
                     field("affixIn", &O::affix_in).or_default(),
                     field("refPosition", &O::ref_position).or_default(),
                     field("refCharStyle", &O::ref_char_style).or_default(),
                     field("paraStyle", &O::para_style).or_default(),
                     field("separator", &O::separator).or_default(),
                     field("spaceBefore", &O::space_before).or_default(),
                     field("spaceBetween", &O::space_between).or_default(),
                     field("firstBaseline", &O::first_baseline).or_default(),
                     field("firstBaselineMin", &O::first_baseline_min).or_default(),
                     field("spanColumns", &O::span_columns).or_default(), field("rule", &O::rule).or_default());
}
BASE_JSON_DECLARE_CODEC(FootnoteOptions);

}  // namespace velmora_doc::notes
