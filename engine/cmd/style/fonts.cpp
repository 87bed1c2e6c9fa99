// The fonts a document's text uses: listing them with their character counts,
// availability and source, and replacing one family (and style) by another in
// the text and the styles.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_engine::cmd::fonts {

using base::json::Value;
using velmora_doc::attrs::CharAttrs;
using velmora_doc::story::Story;

// Declared ahead of the table, which takes the addresses of both handlers before their
// definitions.
Result list_fonts(Session& session, const Value& params);
Result replace_font(Session& session, const Value& params);

namespace {

// font.list is a pure query; font.replace edits the document and so is recorded and undoable.
constexpr CommandSpec kFontsSpecs[] = {
    {.name = "font.list",
     .label = "Fonts in Document",
     .params = "{} → [{family, style, characters, missing, styleMissing, source: bundled|installed|document|added (null when missing)}] (missing first)",
     .enabled = &cmd::has_doc,
     .run = &list_fonts},
    {.name = "font.replace",
     .label = "Find/Replace Font…",
     .menu = menus::kMenuType,
     .params = "{family, style?, toFamily, toStyle?, redefineStyles?: true} — replaces the font in text and (by default) in paragraph and character styles",
     .enabled = &cmd::has_doc,
     .run = &replace_font,
     .record = true,
     .undo = true},
};

// The prefix by which a family names a composite font of the document.
constexpr std::string_view kCompositePrefix = "CompositeFont/";

// Ranges of different length compare unequal, so "Arial" matches "ARIAL" but not "Arial Black".
// The casts to unsigned char are required: std::tolower is undefined for negative values, which
// bytes of non-ASCII UTF-8 can be when char is signed.
bool fonts_ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Letters and digits only, lower-cased: "Semi-Bold Italic" and "semibolditalic" match.
std::string fonts_style_key(std::string_view style) {
    std::string key;
    for (const char c : style) {
        if (std::isalnum(static_cast<unsigned char>(c))) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return key;
}

// Calls `visit` on the story, the stories of its table cells and of its
// footnotes, at any depth (endnotes are not walked).
void fonts_walk(const Story& root, const std::function<void(const Story&)>& visit) {
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack. It
    // holds pointers into the stories being walked, so `visit` must not modify them.
    std::vector<const Story*> pending{&root};
    while (!pending.empty()) {
        // The reference is to the story itself and not to the vector's slot, so it survives the
        // pop_back.
        const Story& story = *pending.back();
        pending.pop_back();
        visit(story);
        std::vector<const Story*> nested;
        for (const auto& entry : story.tables) {
            for (const auto& cell : entry.table->cells) nested.push_back(&cell.text);
        }
        for (const auto& note : story.notes) nested.push_back(&note->text);
        // Pushed in reverse so that the first nested text is popped first: cells A and B and note
        // N go on as N, B, A. A is visited next, followed by whatever is nested in A, before B.
        pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
}

using FontCounts = std::map<std::pair<std::string, std::string>, std::uint64_t>;

// Counts the characters of one text under the fonts they are set in.
void fonts_count_text(const velmora_doc::styles::Styles& styles, const Story& story, FontCounts& counts) {
    const std::vector<velmora_doc::story::ByteRange> paras = story.para_ranges();
    const std::vector<Story::RunSpan> runs = story.runs();
    // This cursor only moves forward across the paragraphs, which saves searching the runs from
    // the start for each one.
    std::size_t next_run = 0;
    for (std::size_t p = 0; p < paras.size() && p < story.paras.size(); ++p) {
        const auto [first, last] = paras[p];
        const auto resolved = styles.resolve_para(*story.paras[p]);
        // Runs and paragraphs both come in text order: skip the runs that end before this paragraph.
        while (next_run < runs.size() && runs[next_run].start + runs[next_run].run->len <= first) ++next_run;
        // A separate index is used because the last run may continue into the next paragraph;
        // advancing next_run here would lose the rest of it.
        for (std::size_t r = next_run; r < runs.size() && runs[r].start < last; ++r) {
            const Story::RunSpan& span = runs[r];
            // Clips the run to the paragraph: with a paragraph at 10 to 20 and a run at 15 to 30,
            // bytes 15 to 20 are counted here and the remainder is left to later paragraphs. Runs
            // with nothing inside are skipped below.
            const std::size_t from = std::max(first, span.start);
            const std::size_t to = std::min<std::size_t>(last, span.start + span.run->len);
            if (from >= to) continue;
            const std::string piece = story.text.substr(from, to);
            // The run's format is resolved on top of the paragraph's character attributes, so text
            // that sets no font of its own is counted under the one it inherits.
            const auto props = styles.resolve_char(resolved.second, span.run->format());
            std::string_view family = props.font_family;
            while (family.starts_with(kCompositePrefix)) family.remove_prefix(kCompositePrefix.size());
            // The lookup uses the name without its prefix, so a composite font is found whether or
            // not the family carries it.
            const auto composite = std::ranges::find(styles.composite_fonts, family, &velmora_doc::cjk::CompositeFont::name);
            if (composite == styles.composite_fonts.end()) {
                // An ordinary font takes the whole piece at once, counted in characters rather
                // than bytes and keyed by the full family name.
                counts[{props.font_family, props.font_style}] += base::utf8::count_chars(piece);
                continue;
            }
            // Each character under the last entry that covers it, else the first base entry.
            const auto& entries = composite->entries;
            // An entry with an empty character set is the base entry; the first such entry is the
            // fallback.
            const auto base_entry = std::ranges::find_if(entries, [](const auto& e) { return e.characters.empty(); });
            std::size_t at = 0;
            while (at < piece.size()) {
                const std::size_t start = at;
                (void)base::utf8::decode(piece, at);
                // If decoding did not advance, one byte is stepped over so that the loop still
                // ends.
                if (at <= start) at = start + 1;
                const std::string_view character = std::string_view(piece).substr(start, at - start);
                // Searching from the back gives later entries precedence: if entries 1 and 2 both
                // list "5", the digit is counted under entry 2. The whole encoded character is
                // looked up, so a multi-byte one is not matched by a single byte.
                const auto covering = std::ranges::find_if(entries.rbegin(), entries.rend(), [&](const auto& e) {
                    return !e.characters.empty() && e.characters.find(character) != std::string::npos;
                });
                if (covering != entries.rend()) {
                    counts[{covering->family, covering->style}] += 1;
                } else if (base_entry != entries.end()) {
                    // A character that no entry covers adds to the counts only when there is a
                    // base entry.
                    counts[{base_entry->family, base_entry->style}] += 1;
                }
            }
        }
    }
}

const char* fonts_source_name(const velmora_fonts::fontdb::FontSource& source) {
    using Kind = velmora_fonts::fontdb::FontSource::Kind;
    // Kinds without a case of their own leave the switch and are reported as "added".
    switch (source.kind) {
        case Kind::CompiledIn: return "bundled";
        case Kind::SystemFile: return "installed";
        case Kind::DocumentFile: return "document";
    }
    return "added";
}

// The swap on one attribute set: its own family (and, when asked, its own
// style) must match, ASCII case aside.
bool fonts_swap(CharAttrs& attrs, std::string_view family, std::optional<std::string_view> style,
                std::string_view to_family, std::optional<std::string_view> to_style) {
    // Both tests come before the first write, so a mismatch leaves the attributes untouched. A set
    // without its own family does not match, as it inherits the font from elsewhere; likewise,
    // when a style is asked for, a set without its own style does not match.
    if (!attrs.font_family || !fonts_ascii_iequal(*attrs.font_family, family)) return false;
    if (style && (!attrs.font_style || !fonts_ascii_iequal(*attrs.font_style, *style))) return false;
    attrs.font_family = std::string(to_family);
    // Without a target style the old one stays: replacing Arial by Inter on a bold run gives Inter
    // with its style still "Bold".
    if (to_style) attrs.font_style = std::string(*to_style);
    return true;
}

}  // namespace

std::span<const CommandSpec> specs() { return kFontsSpecs; }

Result list_fonts(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    // One map collects the counts of the whole document; being ordered, it also yields the entries
    // sorted by family and then style.
    FontCounts counts;
    for (const StoryId id : doc.stories.keys()) {
        const Story* story = doc.story(id);
        if (!story) continue;
        fonts_walk(*story, [&](const Story& text) { fonts_count_text(*doc.styles, text, counts); });
    }

    auto& db = velmora_fonts::fontdb::FontDb::global();
    // Availability is judged within the document's font scope; a document without one uses scope
    // number 0.
    const velmora_fonts::fontdb::ScopedFonts fonts = db.scoped(state->font_scope ? state->font_scope->number() : 0);
    base::json::Array missing;
    base::json::Array present;
    for (const auto& [font, characters] : counts) {
        const auto& [family, style] = font;
        const auto stripped = velmora_fonts::fontdb::without_format_suffix(family);
        // The family counts as present under its stored name or under the name without its format
        // suffix; the result still lists the stored name.
        const bool has_family = fonts.has_exact_family(family) || (stripped && fonts.has_exact_family(*stripped));
        base::json::Object entry;
        entry.insert_or_assign("family", Value(family));
        entry.insert_or_assign("style", Value(style));
        entry.insert_or_assign("characters", Value(characters));
        entry.insert_or_assign("missing", Value(!has_family));
        // Stays false for a missing family, so such an entry reports `missing` and not
        // `styleMissing` as well.
        bool style_missing = false;
        if (has_family) {
            const std::string wanted = fonts_style_key(style);
            const auto traits = fonts.style_traits(family);
            // Compared by reduced key, so a document's "Semi Bold" is satisfied by a face called
            // "SemiBold".
            style_missing = std::ranges::none_of(traits, [&](const auto& t) { return fonts_style_key(t.name) == wanted; });
            entry.insert_or_assign("source", Value(fonts_source_name(fonts.face(family, style)->source)));
        } else {
            entry.insert_or_assign("source", Value());
        }
        entry.insert_or_assign("styleMissing", Value(style_missing));
        (!has_family || style_missing ? missing : present).push_back(Value(std::move(entry)));
    }
    // The missing fonts are already in front; appending the others keeps the sorted order within
    // both groups.
    for (Value& entry : present) missing.push_back(std::move(entry));
    return Value(std::move(missing));
}

Result replace_font(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "font.replace";
    const auto family = str_param(params, "family");
    if (!family) return std::unexpected(bad(kCommand, "missing family"));
    const auto to_family = str_param(params, "toFamily");
    if (!to_family) return std::unexpected(bad(kCommand, "missing toFamily"));
    const auto style = str_param(params, "style");
    const auto to_style = str_param(params, "toStyle");
    // Styles are redefined unless the caller passes false, since text that inherits the font from
    // a style is not changed by the run pass below.
    const bool redefine = bool_param(params, "redefineStyles").value_or(true);

    // Counts changed attribute sets, not characters: one paragraph style, one composite entry and
    // three runs give 5.
    std::uint64_t changed = 0;
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const auto swap = [&](CharAttrs& attrs) {
            if (fonts_swap(attrs, *family, style, *to_family, to_style)) ++changed;
        };
        // styles_mut is called only on this path, so with redefineStyles false the edit does not
        // ask for writable styles.
        if (redefine) {
            auto& styles = doc.styles_mut();
            for (auto& paragraph : styles.paragraph) swap(paragraph.chars);
            for (auto& character : styles.character) swap(character.chars);
            for (auto& font : styles.composite_fonts) {
                for (auto& entry : font.entries) {
                    // Composite entries hold family and style as plain strings rather than
                    // optionals, so they are compared here directly instead of through fonts_swap,
                    // with the same matching rules.
                    if (!fonts_ascii_iequal(entry.family, *family)) continue;
                    if (style && !fonts_ascii_iequal(entry.style, *style)) continue;
                    entry.family = std::string(*to_family);
                    if (to_style) entry.style = std::string(*to_style);
                    ++changed;
                }
            }
        }
        // Only the texts with a matching run are made private to the new snapshot.
        const auto matches = [&](const Story& story) {
            return std::ranges::any_of(story.chars, [&](const auto& run) {
                // The swap is tried on a copy, so this test and the real replacement cannot
                // disagree about what matches.
                CharAttrs probe = run->format().over;
                return fonts_swap(probe, *family, style, *to_family, to_style);
            });
        };
        for (const StoryId id : doc.stories.keys()) {
            const Story* shared = doc.story(id);
            if (!shared) continue;
            bool wanted = false;
            // The walk has no early exit; once a match is found, the short-circuit merely skips
            // the test for the remaining texts.
            fonts_walk(*shared, [&](const Story& text) { wanted = wanted || matches(text); });
            if (!wanted) continue;
            Story* story = doc.story_mut(id);
            story->for_each_text_mut([&](Story& text) {
                // A match may sit in just one cell or note of the story, so the other texts are
                // left as they are, revision included.
                if (!matches(text)) return;
                for (std::size_t i = 0; i < text.chars.size(); ++i) {
                    // Runs are held through shared handles, so the change is made on a copy that
                    // replaces the old handle at the same index; a copy that does not match is
                    // dropped.
                    velmora_doc::story::CharRun run = *text.chars[i];
                    if (!fonts_swap(run.format_mut().over, *family, style, *to_family, to_style)) continue;
                    ++changed;
                    text.chars.set(i, base::Shared<velmora_doc::story::CharRun>(std::move(run)));
                }
                // Raised once per changed text, however many of its runs were swapped.
                ++text.rev;
            });
        }
        return {};
    });
    // An error from the edit is passed on; a replacement that matches nothing is not an error and
    // reports 0.
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("changed", Value(changed));
    return Value(std::move(out));
}

}  // namespace velmora_engine::cmd::fonts
