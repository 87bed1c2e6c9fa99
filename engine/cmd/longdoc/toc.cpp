// The table of contents: rules that name heading styles, the entries they
// find in composed text (in page order), and the TOC story written from them.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "compose/flow/compose.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/caret.hpp"
#include "compose/view/running.hpp"
#include "doc/document/errors.hpp"
#include "doc/document/toc.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::toc {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::Toc;
using velmora_doc::TocEntry;
using velmora_doc::TocPageNumber;
using velmora_doc::story::Story;

// Applies to `entries` and `styles` alike. The limits on names, separators and titles below count
// characters, not bytes.
constexpr std::size_t kTocMostRules = 64;
constexpr std::size_t kTocMostStyleChars = 256;
constexpr std::size_t kTocMostSeparatorChars = 64;
constexpr std::size_t kTocMostTitleChars = 1024;
// The lower bound for the tab stop of the level styles: a text area 20 wide still gets its tab at
// 36.
constexpr double kTocLeastTab = 36.0;
// Used by `fill` when the story has no frame that can be measured.
constexpr double kTocTabWithoutFrame = 300.0;

EngineError toc_bad(std::string message) { return bad("toc.generate", std::move(message)); }

// Line feeds, carriage returns and paragraph separators become spaces.
std::string toc_one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // `decode` moves `at` past the character, so its start is kept in order to copy the
        // original bytes unchanged.
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        // Each character is replaced on its own, so a carriage return followed by a line feed
        // becomes two spaces. The number of characters stays the same.
        if (c == U'\n' || c == U'\r' || c == U'\u2029') {
            out.push_back(' ');
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

// The width of a frame's text area, never below 0; 0 without bounds.
double toc_text_width(const velmora_doc::item::Item& frame) {
    const velmora_geom::Rect area = frame.text_area();
    const double width = area.width();
    // An infinite width would pass through std::max and end up as a tab position, so it is turned
    // into 0 first.
    return std::isfinite(width) ? std::max(0.0, width) : 0.0;
}

// The paragraph's text as an entry: inline markers dropped, tabs and forced
// line breaks as spaces, trimmed.
std::string toc_entry_text(std::string_view para) {
    std::string out;
    for (std::size_t at = 0; at < para.size();) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(para, at);
        // This private-use range holds the inline markers, among them the footnote mark U+E00A, so
        // a heading with a footnote is listed without its reference.
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == U'\t' || c == U'\u2028') {
            out.push_back(' ');
        } else {
            out.append(para.substr(start, at - start));
        }
    }
    // Trimming comes last, so spaces left at the ends once markers are dropped go as well. A
    // paragraph made only of markers and white space ends up empty, and `collect` then leaves it
    // out.
    return std::string(base::utf8::trim_white_space(out));
}

}  // namespace

// Turns either form of the parameters into one list of checked rules; `entries` wins when both are
// given. An empty list is accepted here: toc_generate refuses it, while toc_entries answers with
// no entries.
std::expected<std::vector<TocEntry>, EngineError> entries_param(const Value& params) {
    std::vector<TocEntry> rules;
    const Value* entries = params.is_object() ? params.find("entries") : nullptr;
    const Value* styles = params.is_object() ? params.find("styles") : nullptr;
    if (entries) {
        if (!entries->is_array()) {
            // The value is refused in any case. It is read only to obtain the reader's own message
            // about the wrong type, with a general message in case the reader accepts it.
            auto read = base::json::read<std::vector<TocEntry>>(*entries);
            return std::unexpected(toc_bad(read ? std::string("give `entries` or `styles`") : read.error().text()));
        }
        // The count is checked before any element is read, so an overlong list is turned down
        // without parsing it.
        if (entries->as_array().size() > kTocMostRules) return std::unexpected(toc_bad(fmt::format("at most {} entries", kTocMostRules)));
        for (const Value& element : entries->as_array()) {
            auto read = base::json::read<TocEntry>(element);
            // Rules come as JSON values, not text, so the reader reports no line.
            if (!read) return std::unexpected(toc_bad(read.error().text()));
            rules.push_back(std::move(*read));
        }
    } else if (styles && styles->is_array()) {
        if (styles->as_array().size() > kTocMostRules) return std::unexpected(toc_bad(fmt::format("at most {} styles", kTocMostRules)));
        std::size_t position = 0;
        for (const Value& element : styles->as_array()) {
            // The position advances for elements that are not strings too, so a skipped element
            // still uses up a level: ["A", 5, "B"] gives A level 1 and B level 3.
            ++position;
            if (!element.is_string()) continue;
            TocEntry rule;
            rule.style = element.as_string();
            // Levels follow the position and stop at 9, so the twelfth style also gets level 9.
            rule.level = static_cast<std::uint8_t>(std::min<std::size_t>(position, 9));
            rules.push_back(std::move(rule));
        }
    } else {
        return std::unexpected(toc_bad("give `entries` or `styles`"));
    }
    // Both forms pass through these checks. Levels derived from `styles` are in range already, so
    // the level test matters for `entries`.
    for (TocEntry& rule : rules) {
        if (rule.level < 1 || rule.level > 9) {
            return std::unexpected(toc_bad(fmt::format("level {} of `{}` is not 1–9", rule.level, rule.style)));
        }
        if (base::utf8::count_chars(rule.style) > kTocMostStyleChars ||
            (rule.entry_style && base::utf8::count_chars(*rule.entry_style) > kTocMostStyleChars)) {
            return std::unexpected(toc_bad(fmt::format("style names are at most {} characters", kTocMostStyleChars)));
        }
        if (rule.separator && base::utf8::count_chars(*rule.separator) > kTocMostSeparatorChars) {
            return std::unexpected(toc_bad(fmt::format("the separator is at most {} characters", kTocMostSeparatorChars)));
        }
        // An entry has to stay one paragraph, and a line feed in the separator would split it when
        // the story is written.
        if (rule.separator) rule.separator = toc_one_line(*rule.separator);
        // An empty name means no name, so `fill` falls back to the "TOC Level n" style instead of
        // looking for a style called "".
        if (rule.entry_style && rule.entry_style->empty()) rule.entry_style.reset();
        // A tab is the default separator, so an explicit one is stored as unset. `fill` puts the
        // tab back, and both spellings give equal rules.
        if (rule.separator == "\t") rule.separator.reset();
    }
    return rules;
}

// Covers heading styles, entry styles and the title style, so a wrong name gives the same message
// wherever it was given.
std::expected<void, EngineError> para_style_exists(const Document& doc, std::string_view name) {
    if (doc.styles->para(name)) return {};
    return std::unexpected(toc_bad(fmt::format("no paragraph style `{}`", name)));
}

// Finds the paragraphs whose style a rule names, takes the printed page and position of each from
// the composed story, and sorts them into page order. Paragraphs with no text or no place in the
// layout are left out. The document is only read.
std::vector<Found> collect(const Document& doc, std::span<const TocEntry> rules, bool skip, StoryId toc_story) {
    std::vector<Found> found;
    if (rules.empty()) return found;
    // The first rule for a style wins, so a second rule naming the same style has no effect. The
    // index is kept, and not just the level, because `fill` needs the rule's separator and entry
    // style.
    const auto rule_of = [&](std::string_view style) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (rules[i].style == style) return i;
        }
        return std::nullopt;
    };
    // The cache lives for this call only. `fill` calls in the middle of an edit, so the stories
    // are composed from the document passed in and not taken from the session's cache.
    velmora_compose::cache::Cache printed;
    for (const auto& entry : doc.stories) {
        // Without this, a rule naming a style used inside the table of contents would list the
        // contents in itself. When `skip` is false the id is not looked at.
        if (skip && entry.id == toc_story) continue;
        const Story& story = *entry.value;
        bool any = false;
        // Styles are compared before composing, so stories without a matching paragraph cost no
        // layout.
        for (const auto& para : story.paras) any = any || rule_of(para->style).has_value();
        if (!any) continue;
        // As it prints: its cross-references and variables show their texts.
        const velmora_compose::SharedComposed shared = printed.get(doc, entry.id);
        if (!shared) continue;
        const velmora_compose::ComposedStory& composed = *shared;
        const auto ranges = story.para_ranges();
        const std::string text = story.text.str();
        // The index goes into both the ranges and the paragraphs, so the loop stops at the shorter
        // of the two.
        for (std::size_t p = 0; p < ranges.size() && p < story.paras.size(); ++p) {
            const auto rule = rule_of(story.paras[p]->style);
            if (!rule) continue;
            const auto [start, end] = ranges[p];
            std::string entry_text = toc_entry_text(std::string_view(text).substr(start, end - start));
            if (entry_text.empty()) continue;
            const auto caret = velmora_compose::caret(composed, start);
            if (!caret || caret->frame >= composed.frames.size()) continue;
            const auto& frame_text = composed.frames[caret->frame];
            // A heading at or past the end of its frame's text is not shown there. For a frame
            // holding 0 to 120, a start at 119 counts and one at 120 does not. The second test
            // keeps a start that is also the frame's own start, which covers a frame whose range
            // is empty.
            if (!(start < frame_text.end || start == frame_text.start)) continue;
            // The page and the position on the spread, as running headers find them.
            const auto at = velmora_compose::vars::place(doc, composed, start);
            if (!at) continue;
            // `page` is the number used for sorting, while `page_label` is the name printed in the
            // entry; the two need not look alike. The level is copied here so that later steps
            // need not look it up.
            found.push_back(Found{.text = std::move(entry_text),
                                  .page_label = doc.page_name(at->page),
                                  .rule = *rule,
                                  .page = at->page,
                                  .vertical = at->vertical,
                                  .horizontal = at->horizontal,
                                  .level = rules[*rule].level});
        }
    }
    // Compares page first, then vertical, then horizontal position. The sort is stable, so
    // headings at the same place keep the order of stories and paragraphs in which they were
    // found.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.page, a.vertical, a.horizontal) < std::tie(b.page, b.vertical, b.horizontal);
    });
    return found;
}

namespace {

// The title and level styles a TOC needs, appended when missing.
void toc_ensure_styles(Document& doc, std::uint8_t deepest, double tab) {
    // Builds the full set of styles and leaves it to add_missing_styles to drop those already
    // present. An existing style therefore keeps its settings, its tab position included.
    std::vector<velmora_doc::styles::ParagraphStyle> wanted;
    velmora_doc::styles::ParagraphStyle title;
    title.name = "TOC Title";
    title.based_on = "[Basic Paragraph]";
    title.para.space_after = 12.0;
    title.chars.size = 16.0;
    wanted.push_back(std::move(title));
    // Each level down to the deepest is built, even one no rule uses: rules for levels 1 and 3
    // also bring in level 2.
    for (std::uint8_t n = 1; n <= deepest; ++n) {
        velmora_doc::styles::ParagraphStyle level;
        level.name = fmt::format("TOC Level {}", n);
        level.based_on = "[Basic Paragraph]";
        // Each level is indented 12 more than the one above it, so level 1 starts at 0 and level 3
        // at 24.
        level.para.left_indent = (n - 1) * 12.0;
        level.para.space_before = n == 1 ? 4.0 : 0.0;
        velmora_doc::attrs::TabStop stop;
        // A right-aligned stop at the given width makes page numbers after the default tab end at
        // the same edge, with the leader filling the gap.
        stop.position = tab;
        stop.align = velmora_doc::attrs::TabAlign::Right;
        stop.leader = ". ";
        level.para.tabs = std::vector<velmora_doc::attrs::TabStop>{stop};
        wanted.push_back(std::move(level));
    }
    add_missing_styles(doc, std::move(wanted));
}

}  // namespace

// Two passes: the first only looks, so styles_mut is not called when nothing is missing. The
// second adds the missing styles and leaves existing ones of the same name alone.
void add_missing_styles(Document& doc, std::vector<velmora_doc::styles::ParagraphStyle> wanted) {
    bool missing = false;
    for (const auto& style : wanted) missing = missing || !doc.styles->para(style.name);
    if (!missing) return;
    auto& styles = doc.styles_mut();
    for (auto& style : wanted) {
        if (!styles.para(style.name)) styles.paragraph.push_back(std::move(style));
    }
}

// Replaces the whole content of a story with (style, text) pairs. The texts are joined into one
// string, and a parallel list holds one style for each resulting paragraph. The style pointers
// refer to the caller's pairs, which must live until the call returns.
std::expected<void, EngineError> write_paragraphs(Document& doc, StoryId story_id,
                                                  std::span<const std::pair<std::string, std::string>> paragraphs) {
    std::string text;
    std::vector<const std::string*> styles;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // The line feed goes between paragraphs and not after the last, which would otherwise add
        // an empty paragraph at the end.
        if (i) text.push_back('\n');
        const auto& [style, body] = paragraphs[i];
        text += body;
        // A line feed inside one paragraph's text makes more story paragraphs;
        // each of them takes that paragraph's style.
        styles.push_back(&style);
        // A body of "A\nB" becomes two story paragraphs and so needs two entries in the list; with
        // only one, each later paragraph would take the style of its successor.
        for (const char c : body) {
            if (c == '\n') styles.push_back(&style);
        }
    }
    if (!doc.story(story_id)) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(story_id)));
    Story& story = *doc.story_mut(story_id);
    if (auto replaced = story.replace(0, story.text.size(), text); !replaced) {
        return std::unexpected(EngineError::from(replaced.error()));
    }
    std::size_t index = 0;
    // The callback pairs formats with `styles` by counting its calls, so it relies on paragraphs
    // being visited in story order. Each format starts afresh, which drops earlier local settings
    // but keeps `table`. With no paragraphs given the list is empty, and the bounds test leaves
    // the default style.
    story.format_paras(0, story.text.size(), [&](velmora_doc::story::ParaFormat& format) {
        velmora_doc::story::ParaFormat fresh;
        if (index < styles.size()) fresh.style = *styles[index];
        fresh.table = format.table;
        format = std::move(fresh);
        ++index;
    });
    ++story.rev;
    return {};
}

// Adds a text frame on a page counted from 0, at `rect` or, without one, at the page's margins.
// Returns the ids of the frame and of its story.
std::expected<std::pair<ItemId, StoryId>, EngineError> new_frame(Document& doc, Selection& sel, std::uint64_t page,
                                                                  const std::optional<std::array<double, 4>>& rect,
                                                                  std::string_view command) {
    const auto located = doc.locate_page(page);
    const velmora_doc::page::Page* on = doc.page_at(page);
    // The message counts pages from 1 as the parameters do, so index 4 is reported as page 5.
    if (!located || !on) return std::unexpected(bad(command, fmt::format("no page {}", page + 1)));
    const velmora_geom::Rect frame_rect =
        rect ? velmora_geom::Rect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]} : on->margin_rect();
    // The frame goes on the first layer in the list, or gets layer id 0 when the document has
    // none.
    const velmora_doc::ids::LayerId layer = doc.layers->empty() ? 0 : doc.layers->front().id;
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(located->first), frame_rect, layer, "",
                                   velmora_doc::story::ParaFormat());
    if (!made) return std::unexpected(EngineError::from(made.error()));
    // The selection is replaced only once the frame exists, so a failure above leaves it alone.
    // Any text caret is dropped, and the new frame becomes the only selected item.
    sel = Selection{};
    sel.items = {made->first};
    return *made;
}

std::expected<std::optional<std::array<double, 4>>, EngineError> positive_rect(const Value& params,
                                                                               std::string_view command) {
    // An absent rectangle is not an error: the result then holds an empty optional, and new_frame
    // uses the margins.
    const auto rect = rect_param(params, "rect");
    // Finiteness is tested separately because an infinite right edge would satisfy the order test.
    // Both comparisons are strict, so [10, 10, 10, 50] is refused for having no width.
    if (rect && !(std::all_of(rect->begin(), rect->end(), [](double v) { return std::isfinite(v); }) &&
                  (*rect)[0] < (*rect)[2] && (*rect)[1] < (*rect)[3])) {
        return std::unexpected(bad(command, "`rect` must be finite with a positive size"));
    }
    return rect;
}

// Turns a page number counted from 1 into an index from 0, so 3 gives 2. A missing page and page 0
// both mean the first page; the test for 0 also keeps the unsigned subtraction from wrapping
// round.
std::uint64_t page_index_param(const Value& params) {
    const auto n = id_param(params, "page");
    return n && *n > 0 ? *n - 1 : 0;
}

// Writes the story of `record` anew; toc_generate and toc_update both call it inside their edit.
// Entries are collected before styles are added or text is written. Returns the number of entries,
// without the title.
std::expected<std::size_t, EngineError> fill(Document& doc, const Toc& record, std::optional<double> tab_width) {
    const auto found = collect(doc, record.entries, true, record.story);
    std::uint8_t deepest = 1;
    // Starts at 1, so the "TOC Level 1" style is provided in any case.
    for (const auto& rule : record.entries) deepest = std::max(deepest, rule.level);
    // The width comes from the caller for a new frame, otherwise from the first frame of the
    // story, and stays at the fallback when there is none.
    double width = kTocTabWithoutFrame;
    if (tab_width) {
        width = *tab_width;
    } else if (const Story* story = doc.story(record.story); story && !story->frames.empty()) {
        if (const auto* frame = doc.item(story->frames.front())) width = toc_text_width(*frame);
    }
    // This comes before the checks below, so an entry style or title style may name one of the
    // styles added here, such as "TOC Level 2", in a document that did not have it yet.
    toc_ensure_styles(doc, deepest, std::max(width, kTocLeastTab));
    for (const auto& rule : record.entries) {
        if (rule.entry_style) {
            if (auto ok = para_style_exists(doc, *rule.entry_style); !ok) return std::unexpected(ok.error());
        }
    }
    if (record.title_style) {
        if (auto ok = para_style_exists(doc, *record.title_style); !ok) return std::unexpected(ok.error());
    }
    std::vector<std::pair<std::string, std::string>> paragraphs;
    // An empty title writes no paragraph at all, so the entries then start at paragraph 0.
    // toc_answer relies on this when it counts.
    if (!record.title.empty()) paragraphs.emplace_back(record.title_style.value_or("TOC Title"), record.title);
    for (const Found& entry : found) {
        const TocEntry& rule = record.entries[entry.rule];
        const std::string separator = rule.separator.value_or("\t");
        // Switching page numbers off for the whole table overrides the setting of each rule.
        const TocPageNumber where = record.page_numbers ? rule.page_number : TocPageNumber::None;
        std::string line;
        // With the default tab, the heading "Intro" on page 7 becomes "Intro", tab, "7" for After
        // and "7", tab, "Intro" for Before. With None the separator is left out too.
        switch (where) {
            case TocPageNumber::After: line = entry.text + separator + entry.page_label; break;
            case TocPageNumber::Before: line = entry.page_label + separator + entry.text; break;
            case TocPageNumber::None: line = entry.text; break;
        }
        // The fallback style is sure to exist: toc_ensure_styles has covered each level down to
        // the deepest rule.
        paragraphs.emplace_back(rule.entry_style.value_or(fmt::format("TOC Level {}", entry.level)), std::move(line));
    }
    if (auto written = write_paragraphs(doc, record.story, paragraphs); !written) return std::unexpected(written.error());
    return found.size();
}

// Counts the paragraphs that do not fit in the story's frames and that `counts` accepts. The
// layout comes from the session's cache, so this belongs after an edit, not inside one. Without a
// document, a cache, a story or any overset text the answer is 0.
std::size_t unshown_paragraphs(Session& session, StoryId story,
                               const std::function<bool(std::size_t, std::string_view)>& counts) {
    const DocState* state = session.active_doc();
    if (state == nullptr || !session.cache) return 0;
    const Document& doc = *state->doc;
    const Story* record = doc.story(story);
    if (record == nullptr) return 0;
    const velmora_compose::SharedComposed composed = session.cache->get(doc, story);
    if (!composed || !composed->overset_at) return 0;
    const std::size_t cut = *composed->overset_at;
    const auto ranges = record->para_ranges();
    std::size_t unshown = 0;
    for (std::size_t i = 0; i < ranges.size() && i < record->paras.size(); ++i) {
        const auto [start, end] = ranges[i];
        // A paragraph cut in the middle counts as unshown. With the cut at 100, a range of 80 to
        // 110 counts and 60 to 100 does not. The test on `start` matters for an empty paragraph
        // lying exactly at the cut, whose end is not beyond it.
        if ((start >= cut || end > cut) && counts(i, record->paras[i]->style)) ++unshown;
    }
    return unshown;
}

namespace {

// {story, entries, overset}: `overset` counts the entries that do not show
// (every paragraph after the title is an entry).
Value toc_answer(Session& session, StoryId story, std::size_t entries, bool titled) {
    // With a title, paragraph 0 is left out of the count. This holds because toc_one_line has kept
    // the title to a single paragraph.
    const std::size_t overset =
        unshown_paragraphs(session, story, [titled](std::size_t para, std::string_view) { return !titled || para > 0; });
    return Value(Object{{"story", story}, {"entries", entries}, {"overset", overset}});
}

// Reads and checks the parameters first and then does all the work in one edit: choosing or making
// the story, filling it and storing the record that toc_update later works from.
Result toc_generate(Session& session, const Value& params) {
    auto rules = entries_param(params);
    if (!rules) return std::unexpected(rules.error());
    if (rules->empty()) return std::unexpected(toc_bad("no entries"));
    // The default applies only when no title is given. An empty string is kept and means a table
    // without a title.
    std::string title = "Contents";
    if (const auto given = str_param(params, "title")) title = std::string(*given);
    if (base::utf8::count_chars(title) > kTocMostTitleChars) {
        return std::unexpected(toc_bad(fmt::format("the title is at most {} characters", kTocMostTitleChars)));
    }
    // The length was checked before this, which is fine because each replaced character becomes
    // exactly one space.
    title = toc_one_line(title);
    std::optional<std::string> title_style;
    if (const auto given = str_param(params, "titleStyle")) title_style = std::string(*given);
    if (title_style && base::utf8::count_chars(*title_style) > kTocMostStyleChars) {
        return std::unexpected(toc_bad(fmt::format("style names are at most {} characters", kTocMostStyleChars)));
    }
    const bool page_numbers = bool_param(params, "pageNumbers").value_or(true);
    const bool replace = bool_param(params, "replace").value_or(true);
    const auto rect = positive_rect(params, "toc.generate");
    if (!rect) return std::unexpected(rect.error());
    const std::uint64_t page = page_index_param(params);
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());

    StoryId story_id = 0;
    std::size_t count = 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        // Heading styles are checked before a frame is made. Only this command insists on them; in
        // toc_update and toc_entries a heading style the document lacks just matches nothing.
        for (const auto& rule : *rules) {
            if (auto ok = para_style_exists(doc, rule.style); !ok) return std::unexpected(ok.error());
        }
        std::optional<double> tab;
        // The existing story is reused only if it is still in the document; otherwise a new frame
        // is made even with `replace`. On reuse, `page` and `rect` have no effect and `tab` stays
        // empty, so `fill` measures the story's own frame.
        if (doc.toc && replace && doc.story(doc.toc->story)) {
            story_id = doc.toc->story;
        } else {
            auto made = new_frame(doc, sel, page, *rect, "toc.generate");
            if (!made) return std::unexpected(made.error());
            story_id = made->second;
            const auto* frame = doc.item(made->first);
            // A frame that cannot be looked up gives 0, which `fill` raises to the least tab
            // position.
            tab = frame ? toc_text_width(*frame) : 0.0;
        }
        Toc record{.story = story_id, .title = title, .entries = *rules, .page_numbers = page_numbers, .title_style = title_style};
        auto written = fill(doc, record, tab);
        if (!written) return std::unexpected(written.error());
        count = *written;
        // The record is stored last, after the story has been written, so a failed fill does not
        // reach this assignment.
        doc.toc = std::move(record);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return toc_answer(session, story_id, count, !title.empty());
}

// Runs the stored rules again over the current document. The record itself is not changed, so
// title, rules and story stay as they were generated.
Result toc_update(Session& session, const Value&) {
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    StoryId story_id = 0;
    std::size_t count = 0;
    bool titled = false;
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (!doc.toc) return std::unexpected(bad("toc.update", "no table of contents"));
        // A copy, so that `fill` does not read its instructions from the document it is changing.
        const Toc record = *doc.toc;
        story_id = record.story;
        auto written = fill(doc, record, std::nullopt);
        if (!written) return std::unexpected(written.error());
        count = *written;
        titled = !record.title.empty();
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return toc_answer(session, story_id, count, titled);
}

// Shows what a table of contents would list, without making an edit. It takes the same rules as
// toc_generate but reads neither title nor frame parameters.
Result toc_entries(Session& session, const Value& params) {
    auto rules = entries_param(params);
    if (!rules) return std::unexpected(rules.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    Array out;
    // An existing table of contents is skipped as it is when regenerating. Without one `skip` is
    // false, and the 0 passed as its story is not used. `page` in the answer is the page's label,
    // not its index.
    for (const Found& entry : collect(doc, *rules, doc.toc.has_value(), doc.toc ? doc.toc->story : 0)) {
        out.push_back(Value(Object{{"level", entry.level}, {"text", entry.text}, {"page", entry.page_label}}));
    }
    return Value(std::move(out));
}

// Generating and updating change the document and are recorded and undoable; listing the entries
// is neither. Only toc.update needs an existing table, so it has a stricter `enabled` test than
// the others.
constexpr CommandSpec kTocSpecs[] = {
    {.name = "toc.generate",
     .label = "Table of Contents…",
     .menu = menus::kMenuZavedu,
     .params = "{entries: [{style, level?: 1 (1-9), entryStyle?: paragraph style of its entries (default \"TOC Level n\"), pageNumber?: \"after\"|\"before\"|\"none\", separator?: text between entry and number (default a tab)}] | styles: [names] (levels 1, 2, …), title?: \"Contents\", titleStyle?: paragraph style of the title (default \"TOC Title\"), pageNumbers?: true, replace?: true (regenerate the existing table of contents in place; false makes a new frame), page?: 1-based page for a new frame (its margins), rect?: [x0,y0,x1,y1] (spread coords)} → {story, entries, overset: entries that do not show (the story is overset)}",
     .enabled = &cmd::has_doc,
     .run = &toc_generate,
     .record = true,
     .undo = true},
    {.name = "toc.update",
     .label = "Update Table of Contents",
     .menu = menus::kMenuZavedu,
     .params = "{} — regenerate the existing table of contents → {story, entries, overset}",
     .enabled = &cmd::toc::has_toc,
     .run = &toc_update,
     .record = true,
     .undo = true},
    {.name = "toc.entries",
     .label = "Table of Contents Entries",
     .params = "{entries | styles} → [{level, text, page}] without changing the document",
     .enabled = &cmd::has_doc,
     .run = &toc_entries},
};

}  // namespace

std::span<const CommandSpec> specs() { return kTocSpecs; }

// A record whose story has been deleted counts as no table of contents. toc_generate applies the
// same test when it decides whether to reuse the story.
Availability has_toc(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || !state->doc->toc || !state->doc->story(state->doc->toc->story)) {
        return std::unexpected("the document has no table of contents");
    }
    return {};
}

}  // namespace velmora_engine::cmd::toc
