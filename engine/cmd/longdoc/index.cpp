// The index: marks at the insertion point, the list of marks with their
// pages, and the index story written by the index builder.
#include <fmt/format.h>

#include <algorithm>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/caret.hpp"
#include "compose/view/running.hpp"
#include "doc/attrs/language.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/index.hpp"
#include "doc/story/xref.hpp"
#include "doc/text/index_builder.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::index {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::index::IndexRange;
using velmora_doc::index::IndexRef;
using velmora_doc::index::IndexSpec;
using velmora_doc::index::Resolved;
using velmora_doc::story::Story;

// The index mark U+E00D is three bytes in UTF-8.
constexpr std::size_t kIndexMarkBytes = 3;
// Each entry of a story's index_refs has one such mark in the text, in the same order. resolve
// pairs the two by counting, so a mark must not be added or removed without its entry.
constexpr char32_t kIndexMark = U'\uE00D';
// index_styles makes its level styles with a 4 of its own, so the two limits have to change
// together.
constexpr std::size_t kIndexMostLevels = 4;

EngineError index_bad(std::string message) { return bad("index.addReference", std::move(message)); }

// Entries that are not strings are dropped without an error: ["A", 3, "B"] gives "A" and "B". The
// caller must already know that the value is an array.
std::vector<std::string> index_texts(const Value& array) {
    std::vector<std::string> out;
    for (const Value& v : array.as_array()) {
        if (v.is_string()) out.push_back(v.as_string());
    }
    return out;
}

// Builds the whole record from the parameters and the selection first, and edits the document only
// once it is valid. Topics come from the first source that applies: a `topics` array, then a
// `topic` string, then the selected text.
Result index_add_reference(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(index_bad("no insertion point"));
    const TextSel& caret = *state->selection.text;
    std::string selected;
    if (const Story* story = state->doc->story(caret.story)) {
        // Cuts an offset to the text's length and adjusts it, so that a selection reaching past
        // the end still gives a usable range.
        const auto limit = [&](std::uint64_t offset) {
            return story->adjust(static_cast<std::size_t>(std::min<std::uint64_t>(offset, story->text.size())));
        };
        selected = velmora_doc::xref::clean(
            story->text.substr(limit(std::min(caret.anchor, caret.focus)), limit(std::max(caret.anchor, caret.focus))));
    }
    const Value* topics_value = params.is_object() ? params.find("topics") : nullptr;
    IndexRef record;
    // A `topics` value that is not an array is ignored and the next source is tried. An empty
    // array is taken as given and then fails the level check below; it does not fall back to the
    // selection.
    if (topics_value && topics_value->is_array()) {
        record.topics = index_texts(*topics_value);
    } else if (const auto topic = str_param(params, "topic")) {
        // Splits at each '>' and trims the pieces: "Animals > Cats" gives two levels. Blank pieces
        // are dropped, so "Animals > > Cats" gives the same two.
        std::string_view rest = *topic;
        while (true) {
            const std::size_t cut = rest.find('>');
            const std::string_view level = base::utf8::trim_white_space(rest.substr(0, cut));
            if (!level.empty()) record.topics.emplace_back(level);
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    } else if (!selected.empty()) {
        record.topics.push_back(selected);
    } else {
        return std::unexpected(index_bad("give `topic` or select the text to index"));
    }
    // Counts the levels after blank pieces are gone, so a topic of only '>' and spaces is refused
    // here as having none.
    if (record.topics.empty() || record.topics.size() > kIndexMostLevels) {
        return std::unexpected(index_bad("1 to 4 topic levels"));
    }
    const std::string_view range = str_param(params, "range").value_or("currentPage");
    const std::string target(str_param(params, "target").value_or(""));
    if (range == "currentPage") {
        record.range = velmora_doc::index::CurrentPage{};
    } else if (range == "toEndOfStory") {
        record.range = velmora_doc::index::ToEndOfStory{};
    } else if (range == "nextParagraphs") {
        // Without `paragraphs` the range covers one following paragraph.
        const auto n = id_param(params, "paragraphs");
        record.range = velmora_doc::index::NextParagraphs{n ? static_cast<std::uint32_t>(*n & 0xFFFF'FFFFu) : 1u};
    } else if (range == "suppressPageRange") {
        record.range = velmora_doc::index::SuppressPageRange{};
    } else if (range == "see") {
        record.range = velmora_doc::index::See{target};
    } else if (range == "seeAlso") {
        record.range = velmora_doc::index::SeeAlso{target};
    } else {
        return std::unexpected(index_bad(fmt::format("unknown range `{}`", range)));
    }
    // Sort keys are optional, and a value that is not an array is ignored. Their number is not
    // compared with the number of topics.
    if (const Value* sort = params.is_object() ? params.find("sort") : nullptr; sort && sort->is_array()) {
        record.sort = index_texts(*sort);
    }
    std::size_t pos = 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        TextSel& at = *sel.text;
        if (!doc.story(at.story)) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(at.story)));
        Story& story = *doc.story_mut(at.story);
        // The mark goes before a selection, at its lower end, clamped again because the edit works
        // on the document passed to it.
        pos = story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(std::min(at.anchor, at.focus), story.text.size())));
        story.insert_index_ref(pos, record);
        // Both ends move by the mark's length, so the same text stays selected: with the selection
        // 5 to 12 the mark lands at 5 and the selection becomes 8 to 15.
        at.anchor += kIndexMarkBytes;
        at.focus += kIndexMarkBytes;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"pos", pos}});
}

}  // namespace

// Turns each index mark into its topics, sort keys, range and the pages it covers, by looking its
// position up in the composed layout. The skip pair leaves out one story; fill_index uses it for
// the index's own story, so that the index does not collect from itself.
std::vector<Mark> resolve(velmora_compose::cache::Cache& cache, const Document& doc, bool skip, StoryId skip_story) {
    std::vector<Mark> out;
    for (const auto& entry : doc.stories) {
        const Story& story = *entry.value;
        if (story.index_refs.empty() || (skip && entry.id == skip_story)) continue;
        const auto composed = cache.get(doc, entry.id);
        // A story with no composed result drops out entirely, unlike a single mark that is not on
        // a page, which is still returned without pages.
        if (!composed) continue;
        const std::string text = story.text.str();
        // The page of a byte position, when it is set in a frame of a document spread:
        // only the line's frame counts, and each frame's page is found once.
        std::vector<std::optional<std::optional<std::uint64_t>>> frame_pages(composed->frames.size());
        const auto page_of = [&](std::size_t p) -> std::optional<std::uint64_t> {
            const auto line = velmora_compose::line_of(*composed, p);
            if (!line || line->first >= composed->frames.size()) return std::nullopt;
            // A position counts as placed when it lies within its frame's end or ahead of the
            // overset text. With a frame ending at 100 and overset from 100, position 100 has a
            // page and 130 has none.
            const bool set = p <= composed->frames[line->first].end || !composed->overset_at || p < *composed->overset_at;
            if (!set) return std::nullopt;
            // The outer optional says whether this frame has been looked up, the inner one whether
            // it is on a page. A frame without a page is thus remembered too and not searched for
            // again.
            auto& page = frame_pages[line->first];
            if (!page) page = velmora_compose::vars::frame_page(doc, *composed, line->first);
            return *page;
        };
        const auto ranges = story.para_ranges();
        std::size_t k = 0;
        std::size_t paragraph = 0;
        // Walks the text once, pairing the k-th mark with the k-th record, and stops early when
        // the records run out. decode moves at forward, so here keeps the start of the mark.
        for (std::size_t at = 0; at < text.size() && k < story.index_refs.size();) {
            const std::size_t here = at;
            const char32_t c = base::utf8::decode(text, at);
            // Counts the line breaks passed so far, which gives the paragraph's index in ranges,
            // starting at 0.
            if (c == U'\n') ++paragraph;
            if (c != kIndexMark) continue;
            const IndexRef& record = *story.index_refs[k++];
            Mark mark{.story = entry.id, .pos = here, .resolved = Resolved{}};
            mark.resolved.topics = record.topics;
            mark.resolved.sort = record.sort;
            mark.resolved.range = record.range;
            // The page of the mark itself comes first. Without it the pages stay empty, but the
            // mark is still added to the result.
            if (const auto first = page_of(here)) {
                std::optional<std::size_t> end;
                if (std::holds_alternative<velmora_doc::index::ToEndOfStory>(record.range)) {
                    // The last byte stands for the end of the story, since a position at the size
                    // would lie behind the text.
                    end = text.empty() ? 0 : text.size() - 1;
                } else if (const auto* next = std::get_if<velmora_doc::index::NextParagraphs>(&record.range)) {
                    const std::size_t last = ranges.empty() ? 0 : ranges.size() - 1;
                    // Cut to the last paragraph: from paragraph 2 with a count of 3 in a story of
                    // four paragraphs, the target is 3, not 5.
                    const std::size_t target = std::min<std::size_t>(paragraph + next->count, last);
                    const auto [start, stop] = ranges.empty() ? std::pair<std::size_t, std::size_t>{0, 0} : ranges[target];
                    // Uses the start of the paragraph's last character. An empty paragraph uses
                    // its own start, because stepping back from there would land in the paragraph
                    // before.
                    end = stop > start ? base::utf8::prev_boundary(text, stop) : start;
                }
                std::uint64_t last_page = *first;
                if (end) {
                    // If the end has no page, for instance in overset text, the range shrinks to
                    // the first page. The max keeps the pair in order when the text runs on to an
                    // earlier page. Ranges without an end also stay on one page.
                    if (const auto last = page_of(*end)) last_page = std::max(*first, *last);
                }
                mark.resolved.pages = std::pair<std::size_t, std::size_t>{*first, last_page};
            }
            out.push_back(std::move(mark));
        }
    }
    return out;
}

namespace {

// Lists the marks of every composed story, the index story included, as nothing is skipped here.
// The page shown is the first of the range by its name, and null when the mark is not on a page.
Result index_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    Array out;
    for (const Mark& mark : resolve(*session.cache, doc, false, 0)) {
        auto range = base::json::to_value(mark.resolved.range);
        out.push_back(Value(Object{
            {"story", mark.story},
            {"pos", mark.pos},
            {"topics", Value(Array(mark.resolved.topics.begin(), mark.resolved.topics.end()))},
            {"range", range ? std::move(*range) : Value()},
            {"page", mark.resolved.pages ? Value(doc.page_name(mark.resolved.pages->first)) : Value()},
        }));
    }
    return Value(std::move(out));
}

// Styles for the paragraphs the index builder writes. The "Index Level" prefix matters: fill_index
// recognises entries by it, both for the total and for the overset count.
std::vector<velmora_doc::styles::ParagraphStyle> index_styles() {
    std::vector<velmora_doc::styles::ParagraphStyle> out;
    const auto based = [&](std::string name) {
        velmora_doc::styles::ParagraphStyle style;
        style.name = std::move(name);
        style.based_on = "[Basic Paragraph]";
        return style;
    };
    auto title = based("Index Title");
    title.para.space_after = 12.0;
    title.chars.size = 16.0;
    out.push_back(std::move(title));
    auto head = based("Index Section Head");
    head.para.space_before = 8.0;
    head.para.space_after = 2.0;
    head.para.keep_with_next = 2;
    head.chars.size = 11.0;
    out.push_back(std::move(head));
    for (int n = 1; n <= 4; ++n) {
        auto level = based(fmt::format("Index Level {}", n));
        // Each level hangs its first line one step to the left: level 2 has a left indent of 24
        // and starts its first line at 12, so wrapped lines stand in from the entry's start.
        level.para.left_indent = 12.0 * n;
        level.para.first_line_indent = -12.0;
        out.push_back(std::move(level));
    }
    return out;
}

// The language the index files its topics in: the document's, as its basic paragraph style sets it.
std::string_view index_language(const Document& doc) {
    // The second part of the resolved style carries the language; without a tag for it, "en-US" is
    // used.
    const auto resolved = doc.styles->resolve_para_style("[Basic Paragraph]");
    return velmora_doc::attrs::language_tag(resolved.second.language).value_or(std::string_view("en-US"));
}

// Writes the index of `spec` into its story, or into a new frame placed by
// `placement` (page index, rectangle); answers {story, entries, overset}.
Result fill_index(Session& session, IndexSpec spec,
                  std::optional<std::pair<std::uint64_t, std::optional<std::array<double, 4>>>> placement,
                  std::string_view command) {
    // Marks are resolved and the paragraphs built before the edit starts, so the page names are
    // those of the layout as it stood before this index was written. Only the finished paragraphs
    // go into the edit.
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& current = *state->doc;
    std::optional<StoryId> skip;
    // The old story is reused only if it still exists. If it was deleted, the index is treated as
    // new and gets a frame again.
    if (current.index && current.story(current.index->story)) skip = current.index->story;
    std::vector<Resolved> marks;
    for (Mark& mark : resolve(*session.cache, current, skip.has_value(), skip.value_or(0))) {
        marks.push_back(std::move(mark.resolved));
    }
    const auto paragraphs = velmora_doc::index::build(
        spec, marks, [&](std::size_t page) { return current.page_name(page); }, index_language(current));
    std::size_t entries = 0;
    // Title and section heads are not entries, so only paragraphs in a level style are counted.
    for (const auto& [style, text] : paragraphs) entries += style.starts_with("Index Level") ? 1 : 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        toc::add_missing_styles(doc, index_styles());
        // An existing index is rewritten in its own story and placement is ignored; placement
        // matters only when a new frame is needed, with page index 0 and no rectangle as its
        // default.
        if (skip) {
            spec.story = *skip;
        } else {
            const auto where = placement.value_or(std::pair{std::uint64_t{0}, std::optional<std::array<double, 4>>{}});
            auto made = toc::new_frame(doc, sel, where.first, where.second, command);
            if (!made) return std::unexpected(made.error());
            spec.story = made->second;
        }
        if (auto written = toc::write_paragraphs(doc, spec.story, paragraphs); !written) {
            return std::unexpected(written.error());
        }
        // Stored last, when spec.story is known and the text is written, so the next generate or
        // update finds this story and these settings.
        doc.index = spec;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // Measured after the edit, as it concerns how the new text fits its frames. spec was captured
    // by reference, so its story id is the one the edit chose.
    const std::size_t overset = toc::unshown_paragraphs(
        session, spec.story, [](std::size_t, std::string_view style) { return style.starts_with("Index Level"); });
    return Value(Object{{"story", spec.story}, {"entries", entries}, {"overset", overset}});
}

// Starts from the stored settings, so a parameter left out keeps its value from the last run; a
// document without an index starts from the defaults of IndexSpec. A bad rectangle is refused
// before anything is changed.
Result index_generate(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    IndexSpec spec = state->doc->index.value_or(IndexSpec{});
    if (const auto title = str_param(params, "title")) spec.title = std::string(*title);
    if (const auto on = bool_param(params, "sectionHeadings")) spec.section_headings = *on;
    if (const auto on = bool_param(params, "runIn")) spec.run_in = *on;
    const auto rect = toc::positive_rect(params, "index.generate");
    if (!rect) return std::unexpected(rect.error());
    return fill_index(session, std::move(spec), std::pair{toc::page_index_param(params), *rect}, "index.generate");
}

// Runs again with the stored settings unchanged and passes no placement, as the index normally
// goes back into its own story.
Result index_update(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->doc->index) return std::unexpected(bad("index.update", "no index"));
    return fill_index(session, *state->doc->index, std::nullopt, "index.update");
}

// Generate works in any open document because it can make its own frame, while update is offered
// only when has_index finds an index to rewrite.
constexpr CommandSpec kIndexSpecs[] = {
    {.name = "index.addReference",
     .label = "New Page Reference…",
     .menu = menus::kMenuZaveduIndex,
     .params = "{topics?: [level 1..4] | topic?: \"Level 1 > Level 2\" (default: the selected text), sort?: [keys], range?: currentPage|toEndOfStory|suppressPageRange|nextParagraphs|see|seeAlso, paragraphs?: n, target?: topic for see/seeAlso} — a marker at the insertion point",
     .enabled = &cmd::index::in_story_text,
     .run = &index_add_reference,
     .record = true,
     .undo = true},
    {.name = "index.list",
     .label = "Index Page References",
     .params = "{} → [{story, pos, topics, range, page}]",
     .enabled = &cmd::has_doc,
     .run = &index_list},
    {.name = "index.generate",
     .label = "Generate Index…",
     .menu = menus::kMenuZaveduIndex,
     .params = "{title?: \"Index\", sectionHeadings?: true, runIn?: false, page?: 1-based page for a new frame, rect?: [x0,y0,x1,y1]} — replaces the existing index → {story, entries, overset: entries that do not show (the story is overset)}",
     .enabled = &cmd::has_doc,
     .run = &index_generate,
     .record = true,
     .undo = true},
    {.name = "index.update",
     .label = "Update Index",
     .menu = menus::kMenuZaveduIndex,
     .params = "{} — regenerate the existing index → {story, entries, overset}",
     .enabled = &cmd::index::has_index,
     .run = &index_update,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kIndexSpecs; }

// The table cell test is made here and not repeated in index_add_reference, so the command depends
// on this check to keep marks in story text.
Availability in_story_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    if (state->selection.text->cell) return std::unexpected("index markers go in story text");
    return {};
}

// A stored index whose story has been deleted counts as none, which matches fill_index: it too
// reuses the story only while it exists.
Availability has_index(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || !state->doc->index || !state->doc->story(state->doc->index->story)) {
        return std::unexpected("the document has no index");
    }
    return {};
}

}  // namespace velmora_engine::cmd::index
