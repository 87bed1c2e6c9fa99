// Placing text files: style mapping, filling stories, the link to the file,
// re-importing it, and autoflow.
#include "engine/cmd/place/place_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "compose/flow/compose.hpp"
#include "doc/document/errors.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/text/story_order.hpp"
#include "engine/cmd/place/links.hpp"
#include "engine/cmd/place/place_memo.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "textimport/src/entry.hpp"

namespace velmora_engine::cmd::place_text {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::story::Story;
using velmora_textimport::Imported;
using velmora_textimport::ImportedStyle;

namespace {

constexpr std::string_view kPlaceCommand = "file.place";
constexpr std::string_view kUpdateCommand = "links.update";
// Pages "file.place" may add with autoflow.
constexpr std::uint64_t kPlaceAutoflowPages = 2000;
// The bytes of a table's marker character in a story's text.
constexpr std::size_t kTableMarker = 3;

bool text_para_style_exists(const velmora_doc::styles::Styles& styles, std::string_view name) {
    return styles.para(name) != nullptr;
}

bool text_char_style_exists(const velmora_doc::styles::Styles& styles, std::string_view name) {
    return std::ranges::any_of(styles.character, [&](const auto& s) { return s.name == name; });
}

// "{name}_wrd_{n}" with the smallest n from 1 that no style of the list has.
template <class Taken>
std::string text_free_name(std::string_view name, Taken&& taken) {
    // The number restarts at 1 on each call: for "Body", with "Body_wrd_1" already taken, the
    // answer is "Body_wrd_2". The loop ends because a style list is finite.
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = fmt::format("{}_wrd_{}", name, n);
        if (!taken(candidate)) return candidate;
    }
}

// The byte range holds a column, frame or page break (U+E002 to U+E004).
bool text_holds_break(std::string_view text) {
    // The three marks are encoded as EE 80 82 to EE 80 84. Other characters share the lead byte
    // EE, so a hit counts only when the two bytes after it match too; otherwise the search goes on
    // one byte further.
    for (std::size_t at = text.find('\xEE'); at != std::string_view::npos; at = text.find('\xEE', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] == '\x80' && text[at + 2] >= '\x82' && text[at + 2] <= '\x84') {
            return true;
        }
    }
    return false;
}

bool text_on_boundary(std::string_view text, std::size_t at) {
    // In UTF-8 the bytes inside a character have 10 as their top bits, so any other byte starts
    // one. The end of the text, or an offset past it, counts as a boundary.
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

LayerId text_first_layer(const Document& doc) { return doc.layers->empty() ? 0 : doc.layers->front().id; }

// Threads a new frame, made on top of document spread `spread` with an empty
// story of its own, after `last`, the last frame of story `story_id`: what the
// document's threading does for such a frame, without looking frames up by
// id (which makes a long autoflow quadratic). Anything else goes the general way.
std::expected<void, velmora_doc::DocError> autoflow_thread(Document& doc, std::size_t spread, StoryId story_id,
                                                           ItemId last, ItemId frame, StoryId own) {
    const Story* target = doc.story(story_id);
    const Story* fresh = doc.story(own);
    auto& items = doc.spread_mut(velmora_doc::edit::SpreadRef::doc(spread))->items;
    const auto made = std::ranges::find_if(items, [&](const auto& item) { return item->id == frame; });
    // The short way holds only when `last` really ends the target's thread and the new frame's own
    // story is still empty. Appending to the list is then the whole change, and no text has to be
    // merged or moved.
    const bool plain = target && !target->frames.empty() && target->frames.back() == last && fresh &&
                       fresh->text.empty() && made != items.end();
    if (!plain) return doc.thread(last, frame);
    auto& content = std::get<velmora_doc::item::TextFrame>(items.mut(made.index()).make_mut().content);
    // The frame's story id and the story's list of frames must agree in both directions. The frame
    // is pointed at the target first, then its own empty story is dropped, then the target lists
    // the frame. `fresh` must not be used after the erase.
    content.story = story_id;
    doc.stories.erase(own);
    Story* story = doc.story_mut(story_id);
    story->frames.push_back(frame);
    // The revision goes up by hand because the frame list is changed directly here, not through
    // one of the story's own editing methods.
    story->rev += 1;
    return {};
}

}  // namespace

// An empty text means the default, so callers pass "" when the parameter is missing. The match is
// exact, including upper and lower case.
std::expected<Conflict, EngineError> parse_conflict(std::string_view text) {
    if (text.empty() || text == "useExisting") return Conflict::UseExisting;
    if (text == "redefine") return Conflict::Redefine;
    if (text == "autoRename") return Conflict::AutoRename;
    return std::unexpected(
        bad(kPlaceCommand, fmt::format("unknown styleConflicts `{}` (useExisting, redefine, autoRename)", text)));
}

// The inverse of parse_conflict: text_link stores this name with the story, and reimport parses it
// back, so the two must keep the same spellings.
std::string_view conflict_name(Conflict conflict) {
    switch (conflict) {
        case Conflict::Redefine: return "redefine";
        case Conflict::AutoRename: return "autoRename";
        case Conflict::UseExisting: break;
    }
    return "useExisting";
}

// Settles which name each imported style goes by and rewrites `imported` to match: its style
// lists, their parents and the formats in its text. It must run before add_styles, which compares
// names with the document's. The result holds the caller's entries plus the renames made here, and
// text_link keeps it for the next import.
StyleMap map_styles(const velmora_doc::styles::Styles& styles, Imported& imported, const StyleMap& caller,
                    Conflict conflict) {
    StyleMap mapping = caller;
    if (conflict == Conflict::AutoRename) {
        for (const ImportedStyle& style : imported.para_styles) {
            // A name the caller mapped is left to that mapping, and a name the document lacks
            // needs no new one. With "Body" in both and "Quote" only in the file, "Body" becomes
            // "Body_wrd_1" and "Quote" stays.
            if (caller.contains(style.name) || !text_para_style_exists(styles, style.name)) continue;
            mapping.insert_or_assign(style.name, text_free_name(style.name, [&](std::string_view n) {
                                         return text_para_style_exists(styles, n);
                                     }));
        }
        for (const ImportedStyle& style : imported.char_styles) {
            if (caller.contains(style.name) || !text_char_style_exists(styles, style.name)) continue;
            mapping.insert_or_assign(style.name, text_free_name(style.name, [&](std::string_view n) {
                                         return text_char_style_exists(styles, n);
                                     }));
        }
    }
    // With nothing mapped or renamed, names, parents and formats are right as they are, so the
    // passes over the text are spared.
    if (mapping.empty()) return mapping;

    // A name the caller mapped uses the document's style: its imported
    // definition goes.
    const auto mapped_by_caller = [&](const ImportedStyle& s) { return caller.contains(s.name); };
    std::erase_if(imported.para_styles, mapped_by_caller);
    std::erase_if(imported.char_styles, mapped_by_caller);
    const auto renamed = [&](std::string& name) {
        if (const auto found = mapping.find(name); found != mapping.end()) name = found->second;
    };
    // Parents are renamed along with the styles. If "Body" became "Body_wrd_1", a "Quote" based on
    // it must follow, or it would inherit from the document's "Body" instead of the file's.
    for (auto* list : {&imported.para_styles, &imported.char_styles}) {
        for (ImportedStyle& style : *list) {
            renamed(style.name);
            if (style.based_on) renamed(*style.based_on);
        }
    }
    Story& story = imported.story;
    const std::size_t end = story.text.size();
    story.format_paras(0, end, [&](velmora_doc::story::ParaFormat& format) { renamed(format.style); });
    story.format_chars(0, end, [&](velmora_doc::story::CharFormat& format) { renamed(format.style); });
    return mapping;
}

// Brings the imported styles into the document under the names map_styles left them. Styles the
// document has are overwritten only with Redefine. With the other choices they stay, and only
// missing names are added.
void add_styles(Document& doc, const Imported& imported, Conflict conflict) {
    if (imported.para_styles.empty() && imported.char_styles.empty()) return;
    auto& styles = doc.styles_mut();
    // Redefining replaces the paragraph and character attributes in place. The style's own parent
    // is kept, so its position in the document's hierarchy doesn't change.
    if (conflict == Conflict::Redefine) {
        for (const ImportedStyle& style : imported.para_styles) {
            for (auto& own : styles.paragraph) {
                if (own.name != style.name) continue;
                own.para = style.para;
                own.chars = style.chars;
            }
        }
        for (const ImportedStyle& style : imported.char_styles) {
            for (auto& own : styles.character) {
                if (own.name == style.name) own.chars = style.chars;
            }
        }
    }
    for (const ImportedStyle& style : imported.para_styles) {
        // The check runs against the list as it grows, so a name that comes twice in the import is
        // added once, with its first definition. Styles just redefined are passed over here as
        // well.
        if (text_para_style_exists(styles, style.name)) continue;
        velmora_doc::styles::ParagraphStyle added;
        added.name = style.name;
        // An imported paragraph style without a parent is hung under the basic paragraph style.
        // Character styles, below, may stay without one.
        added.based_on = style.based_on.value_or("[Basic Paragraph]");
        added.para = style.para;
        added.chars = style.chars;
        styles.paragraph.push_back(std::move(added));
    }
    for (const ImportedStyle& style : imported.char_styles) {
        if (text_char_style_exists(styles, style.name)) continue;
        velmora_doc::styles::CharacterStyle added;
        added.name = style.name;
        added.based_on = style.based_on;
        added.chars = style.chars;
        styles.character.push_back(std::move(added));
    }
}

// Replaces everything the story holds with the imported text. The frames the story runs through
// are not touched, so a threaded story keeps its thread. On a failed insertion the old text is
// already gone from `story`.
std::expected<void, EngineError> fill(Story& story, const Story& imported) {
    story.erase(0, story.text.size());
    if (auto placed = story.insert_story(0, imported); !placed) return std::unexpected(EngineError::from(placed.error()));
    const velmora_doc::story::ParaFormat first =
        imported.paras.empty() ? velmora_doc::story::ParaFormat{} : *imported.paras[0];
    // The range 0 to 0 reaches the story's first paragraph, which was there before the insertion
    // and would otherwise keep its old format. Style, paragraph and character attributes are taken
    // from the import one by one, and the table field is left as the insertion set it.
    story.format_paras(0, 0, [&](velmora_doc::story::ParaFormat& format) {
        format.style = first.style;
        format.para = first.para;
        format.chars = first.chars;
    });
    return {};
}

// Turns the file's links into hyperlinks of the document. `imported` must already be in the story
// at `offset`: a link at 10 to 15 in text inserted at 200 covers 210 to 215. Links to places also
// need the text composed into frames, because their target is a page. Links that can't be kept are
// counted and reported in `warnings`, one line for each reason.
void add_links(Document& doc, StoryId story_id, std::size_t offset, const Story& imported,
               const std::vector<velmora_textimport::ImportedLink>& links, std::vector<std::string>& warnings) {
    if (links.empty()) return;
    const Story* story = doc.story(story_id);
    if (!story) return;
    const std::size_t size = story->text.size();
    // The pages the story's text is set on, composed once for every link to a place.
    std::vector<std::pair<std::size_t, std::uint64_t>> frame_pages;  // frame's end offset → page
    // Composing is costly, so it is done only when at least one link leads to a place.
    if (std::ranges::any_of(links, [](const auto& link) { return link.place.has_value(); })) {
        const auto composed = velmora_compose::compose_story(doc, story_id, velmora_compose::ComposeOptions{});
        for (const auto& frame : composed.frames) {
            // A frame that took no text can't hold a link's place, so it gets no entry.
            if (frame.end <= frame.start) continue;
            if (const auto page = velmora_doc::notes::page_of_item(doc, frame.item)) {
                frame_pages.emplace_back(frame.end, *page);
            }
        }
    }
    const auto page_at = [&](std::size_t at) -> std::optional<std::uint64_t> {
        // The entries follow the order of the thread, so the first end past the position is the
        // match. With ends at 500 and 1200, position 499 is in the first entry and 500 in the
        // second. Text beyond the last end, such as overset text, has no page.
        for (const auto& [end, page] : frame_pages) {
            if (at < end) return page;
        }
        return std::nullopt;
    };
    std::size_t unplaced = 0;
    auto& made = doc.hyperlinks.make_mut();
    std::size_t unkept = 0;
    for (const auto& link : links) {
        std::size_t start = offset + link.start;
        std::size_t end = offset + link.end;
        std::vector<velmora_doc::hyperlink::StoryStep> in = link.in;
        if (!in.empty()) {
            // The note or table in the placed text, found by where its mark went.
            const auto mark = velmora_doc::step_mark(imported, in.front());
            // Only the first step is translated: it names a note or table of the placed story,
            // which is looked up again by the position of its mark. The deeper steps are kept as
            // the import gave them.
            const auto step = mark ? velmora_doc::step_at_mark(*story, offset + *mark, in.front()) : std::nullopt;
            if (step) in.front() = *step;
            const Story* text = step ? velmora_doc::nested_story(*story, in) : nullptr;
            // If the nested text can't be reached, or is shorter than the link, the link is
            // dropped and counted, so that no hyperlink covers a range that doesn't exist.
            if (text == nullptr || link.end > text->text.size()) {
                ++unkept;
                continue;
            }
            // Within a note or cell the offsets count in that nested text, so the insertion offset
            // must not be added.
            start = link.start;
            end = link.end;
        } else if (end > size || start >= end) {
            // An empty range, or one past the end of the story, can't carry a hyperlink and is
            // passed over without a warning.
            continue;
        }
        velmora_doc::Hyperlink added;
        if (link.place) {
            const auto page = page_at(offset + *link.place);
            if (!page) {
                ++unplaced;
                continue;
            }
            added.dest = velmora_doc::hyperlink::Page{*page};
            // The target keeps the page index counted from 0 while the name shown counts from 1,
            // so index 0 reads "Page 1".
            added.name = fmt::format("Page {}", *page + 1);
        } else if (link.url.starts_with("mailto:")) {
            // The prefix "mailto:" is seven characters long; what follows it is kept as both name
            // and target.
            std::string address = link.url.substr(7);
            added.name = address;
            added.dest = velmora_doc::hyperlink::Email{std::move(address)};
        } else {
            added.name = link.url;
            added.dest = velmora_doc::hyperlink::Url{link.url};
        }
        added.id = doc.take_id();
        added.source = velmora_doc::hyperlink::TextSource{story_id, start, end, std::move(in)};
        made.push_back(std::move(added));
    }
    if (unkept > 0) {
        warnings.push_back(fmt::format(
            "{} hyperlinks in footnotes or table cells kept their text but not their target.", unkept));
    }
    if (unplaced > 0) {
        warnings.push_back(fmt::format(
            "{} hyperlinks lead to places in the file whose text is on no page: their text was kept without a link.",
            unplaced));
    }
}

// Leaves the bare text: formats go back to their defaults and the style lists are emptied, so that
// add_styles later has nothing to add from this import.
void strip_styles(Imported& imported) {
    Story& story = imported.story;
    const std::size_t end = story.text.size();
    story.format_paras(0, end, [](velmora_doc::story::ParaFormat& format) {
        // The table field is carried over the reset because it says what the paragraph holds, not
        // how it looks. Without it the paragraph would lose its table.
        const auto table = format.table;
        format = velmora_doc::story::ParaFormat{};
        format.table = table;
    });
    story.format_chars(0, end, [](velmora_doc::story::CharFormat& format) { format = velmora_doc::story::CharFormat{}; });
    imported.para_styles.clear();
    imported.char_styles.clear();
}

// Records what a later import of the same file needs, and what shows whether the file or the story
// changed since. Call it after the story is filled: the story's hash is taken here, and one taken
// earlier would describe other text.
velmora_doc::story::TextFileLink text_link(std::string_view path, std::span<const std::uint8_t> bytes,
                                           std::optional<Fingerprint> fingerprint, const StyleMap& mapping,
                                           Conflict conflict, bool remove_styles, const Story& story) {
    velmora_doc::story::TextFileLink link;
    link.path = std::string(path);
    link.size = bytes.size();
    link.hash = links::fnv_hex(bytes);
    // A time is kept only for a file done being written: one still changing
    // within its recorded second would otherwise pass for unchanged.
    if (fingerprint && fingerprint->size == bytes.size() && links::settled(*fingerprint)) link.mtime = fingerprint->mtime;
    link.style_map = mapping;
    link.style_conflicts = std::string(conflict_name(conflict));
    link.remove_styles = remove_styles;
    link.story_hash = links::story_hash(story);
    return link;
}

// --- fitting and autoflow ------------------------------------------------------

FitReport fit(const Document& doc, StoryId story_id, velmora_compose::FlowMemo* memo) {
    // Composes the story and measures how far it got. autoflow steers by this report: where the
    // text became overset, how many frames at the end stayed empty, the average text in a frame,
    // and the progress within tables. Passing the same `memo` to successive calls lets them reuse
    // earlier work.
    const auto composed = velmora_compose::compose_story(doc, story_id, velmora_compose::ComposeOptions{}, memo);
    FitReport report;
    report.overset = composed.overset_at;
    for (auto frame = composed.frames.rbegin(); frame != composed.frames.rend(); ++frame) {
        // Counting goes from the last frame backwards and stops at the first one that shows lines,
        // tables, notes or objects. An empty frame in the middle of the thread is therefore not
        // counted.
        if (!frame->lines.empty() || !frame->tables.empty() || !frame->notes.empty() || !frame->objects.empty()) break;
        report.empty_tail += 1;
    }
    const Story* story = doc.story(story_id);
    const std::string text = story ? story->text.str() : std::string();
    const std::string_view view(text);
    for (const auto& frame : composed.frames) {
        // Frames without text would pull the average down, and a range beyond the text or within a
        // character can't be cut out of it.
        if (frame.start >= frame.end || frame.end > view.size()) continue;
        if (!text_on_boundary(view, frame.start) || !text_on_boundary(view, frame.end)) continue;
        // A frame that ends early because of a break says nothing about how much a full frame
        // holds, so it stays out of the average.
        if (text_holds_break(view.substr(frame.start, frame.end - frame.start))) continue;
        report.placed += frame.end - frame.start;
        report.frames += 1;
    }
    // A table runs on through frames that take no text while its rows are
    // placed: the rows count as progress of their own. A table cut short
    // leaves the text overset from just past its marker.
    std::set<std::pair<std::uint64_t, std::uint64_t>> rows;
    std::map<std::uint64_t, std::uint64_t> rows_of_overset;  // table -> rows placed
    for (const auto& frame : composed.frames) {
        for (const auto& frag : frame.tables) {
            // The text may be overset right at the table's marker or just past it, three bytes on.
            // With a marker at 100, an overset position of 100 or 103 belongs to this table.
            const bool overset_table =
                report.overset && (frag.position == *report.overset || frag.position + kTableMarker == *report.overset);
            for (const auto& row : frag.cells.rows()) {
                // Each row counts once: repeated rows are passed over, and the set drops a row met
                // again in a later frame, as when it is split. The row number alone wouldn't do,
                // since several tables have a row 0.
                if (row.cells->size() == 0 || row.repeated || !rows.emplace(frag.table, row.row).second) continue;
                if (overset_table) rows_of_overset[frag.table] += 1;
            }
        }
    }
    report.rows = rows.size();
    for (const auto& [id, placed] : rows_of_overset) {
        const auto* table = story ? story->tables.find(id) : nullptr;
        const std::uint64_t count = table ? (*table)->row_count() : 0;
        // Unsigned numbers would wrap below zero, so the difference is taken only when rows are
        // left. A table of 40 rows with 15 placed leaves 25.
        report.rows_left = std::max(report.rows_left, count > placed ? count - placed : std::uint64_t{0});
    }
    return report;
}

// Adds pages after the one with the story's last frame, with a new threaded frame on each, until
// nothing is overset. Each pass guesses a number of pages, adds them, composes again and corrects
// the guess from what they took. The answer is the number of pages that stay; 0 means the story
// already fitted. On an error the pages added so far are still in `doc`, so the caller has to
// discard it.
std::expected<std::uint64_t, EngineError> autoflow(Document& doc, StoryId story_id, std::uint64_t page_limit,
                                                   std::string_view command) {
    const auto no_frame = [&] { return std::unexpected(bad(command, "the story has no frame")); };
    const Story* story = doc.story(story_id);
    if (!story || story->frames.empty()) return no_frame();
    const auto where = doc.find(story->frames.back());
    if (!where || where->spread.is_parent()) {
        return std::unexpected(bad(command, "autoflow works only from a frame on a document page"));
    }
    // The passes compose the same story into more frames each time: the
    // memo carries the earlier frames' lines and the tables' cells over.
    velmora_compose::FlowMemo memo;
    FitReport report = fit(doc, story_id, &memo);
    if (!report.overset) return 0;

    std::uint64_t added = 0;
    // A new frame that took none of the text: every further page, shaped and
    // framed alike, would take none either.
    bool stuck = false;
    // The rows of the overset table the last pages took each, while that table stays overset.
    std::uint64_t rows_per_page = 0;
    while (true) {
        // Tested before adding, not after: a story that fits on exactly the last page allowed has
        // already returned below. Arriving here with the limit used up means that text is still
        // left over.
        if (added >= page_limit) return std::unexpected(bad(command, fmt::format("autoflow stopped after {} pages", page_limit)));
        // The story is fetched anew in each pass, because the threading below changes it and an
        // earlier pointer may no longer hold.
        story = doc.story(story_id);
        if (!story || story->frames.empty()) return no_frame();
        // As many pages as the text left over needs at what a frame held so far.
        const std::uint64_t length = story->text.size();
        const std::uint64_t left = length > *report.overset ? length - *report.overset : 0;
        std::uint64_t count = 1;
        // Pages estimated from a table's rows may be one or two too many where
        // the rows left are lower: those left empty go again.
        bool by_rows = false;
        if (report.rows_left > 0 && rows_per_page > 0) {
            // Within a table: as many pages as its rows left need at what the last pages held.
            count = (report.rows_left + rows_per_page - 1) / rows_per_page;
            by_rows = true;
        } else if (report.frames > 0) {
            // The average is at least 1, so the division below can't be by zero. With 4000 bytes
            // placed in 2 frames the average is 2000, and 6001 bytes left over give 4 pages.
            const std::uint64_t average = std::max<std::uint64_t>(1, report.placed / report.frames);
            count = (left + average - 1) / average;
        }
        // At least one page, since the estimate is 0 when the overset position is at the end of
        // the text. At most what the limit leaves, which is 1 or more after the test at the top of
        // the loop.
        count = std::max<std::uint64_t>(1, std::min(count, page_limit - added));
        // Then the passes left would each add one page and compose in vain:
        // the pages are added together, as those passes would leave them.
        if (stuck) count = page_limit - added;

        ItemId previous = story->frames.back();
        const std::size_t pages = doc.page_count();
        // If the last frame is on no page, the new pages go after the document's last one.
        const std::uint64_t after =
            velmora_doc::notes::page_of_item(doc, previous).value_or(pages == 0 ? 0 : pages - 1);
        const velmora_doc::page::Page* page = doc.page_at(after);
        // The new pages take the parent of the page they follow, so they get the same layout.
        const auto parent = page ? page->parent : std::nullopt;
        if (auto inserted = doc.insert_pages(after, count, parent); !inserted) {
            return std::unexpected(EngineError::from(inserted.error()));
        }
        const LayerId layer = text_first_layer(doc);
        for (std::uint64_t i = 1; i <= count; ++i) {
            // `after` counts from 0 and the pages were inserted behind it, so the new ones are
            // after + 1 to after + count.
            const auto at = doc.locate_page(after + i);
            if (!at) return std::unexpected(bad(command, "page insert failed"));
            const velmora_geom::Rect area = doc.spreads[at->first]->pages[at->second].margin_rect();
            auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(at->first), area, layer, "",
                                           velmora_doc::story::ParaFormat{});
            if (!made) return std::unexpected(EngineError::from(made.error()));
            if (auto threaded = autoflow_thread(doc, at->first, story_id, previous, made->first, made->second); !threaded) {
                return std::unexpected(EngineError::from(threaded.error()));
            }
            // Each frame is threaded after the one before it. Without this step the second new
            // frame would be joined to a frame that is no longer the last.
            previous = made->first;
        }
        added += count;
        // The limit is used up now, so the next turn of the loop ends with its error and composing
        // would change nothing.
        if (stuck) continue;
        const FitReport before = report;
        report = fit(doc, story_id, &memo);
        if (!report.overset) {
            // At least one of the pages just added is kept, and pages of earlier passes are never
            // removed. With 3 pages added by rows and the last 2 empty, spare is 2 and pages after
            // + 2 and after + 3 go. An estimate made from text removes none.
            const std::uint64_t spare = by_rows ? std::min(report.empty_tail, count - 1) : 0;
            if (spare > 0) {
                std::vector<std::uint64_t> unused;
                for (std::uint64_t i = count - spare + 1; i <= count; ++i) unused.push_back(after + i);
                if (auto deleted = doc.delete_pages(unused); !deleted) {
                    return std::unexpected(EngineError::from(deleted.error()));
                }
            }
            return added - spare;
        }
        const std::uint64_t gained = report.rows > before.rows ? report.rows - before.rows : 0;
        // A rate by rows makes sense only while the same spot stays overset, that is, while one
        // table is still running. Once that position moves, the rate is 0 and the next estimate
        // goes by text. The division rounds down: 5 rows on 3 pages count as 1 a page.
        rows_per_page = report.overset == before.overset ? gained / count : 0;
        // Both signs of progress must be missing. In a long table the overset position stands
        // still while rows are placed, and that is not being stuck.
        stuck = report.overset == before.overset && gained == 0;
    }
}

// --- placing and re-importing ----------------------------------------------------

namespace {

// Where placed text goes: the insertion point, else an empty frame, else a new frame.
struct TextAim {
    std::optional<TextSel> caret;
    std::optional<ItemId> target;
};

// Whether a frame can take placed text: it shows nothing yet, or an empty story.
bool text_takes_text(const Document& doc, ItemId id) {
    const auto* item = doc.item(id);
    const auto* text = item ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
    const Story* story = text ? doc.story(text->story) : nullptr;
    return (item && !item->is_group() && std::holds_alternative<velmora_doc::item::Unassigned>(item->content)) ||
           (story && story->text.size() == 0);
}

TextAim text_aim(const DocState& state, const Value& params) {
    TextAim aim;
    aim.caret = state.selection.text;
    // A caret in a table cell isn't used as an insertion point; the choice then falls to a frame,
    // as if there were no caret.
    if (aim.caret && aim.caret->cell) aim.caret.reset();
    // A placement on a rectangle makes its own frame; otherwise a selected
    // frame receives the text only when it shows nothing yet.
    aim.target = id_param(params, "frame");
    // With a rectangle but no frame named, `target` stays empty on purpose, and place_imported
    // makes the new frame from the rectangle.
    if (aim.target || rect_param(params, "rect")) return aim;
    // The first selected frame that can take text wins. Selected frames that already show
    // something are left alone.
    for (const ItemId id : state.selection.items) {
        if (text_takes_text(*state.doc, id)) {
            aim.target = id;
            break;
        }
    }
    return aim;
}

// Where `offset` of the text `before` lies in `after`, the text it became:
// past what the edit changed it moves with the end, within it it goes to
// the end of what the edit put there.
std::size_t text_carried(std::string_view before, std::string_view after, std::size_t offset) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head]) ++head;
    // The common end is measured only in what the common start left over, so the two never
    // overlap. From "aa" to "aaa" the start takes both bytes and the end takes none.
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    if (offset <= head) return offset;
    // If "abcXYZ" became "abc12XYZ", the common start is 3 and the common end is 3, so offset 4
    // becomes 4 + 8 - 6 = 6. The sum is right for a shortened text too, since unsigned arithmetic
    // wraps round and back.
    if (offset >= before.size() - tail) return std::min(offset + after.size() - before.size(), after.size());
    // The offset was inside the replaced part. If "abcdef" became "abXef", offset 3 lay in "cd"
    // and goes to 5 - 2 = 3, just behind the "X". The result counts bytes, so the caller adjusts
    // it to a valid position.
    return after.size() - tail;
}

// The part that place_text and place_text_again share. Parameters are read and style names settled
// first, then one session edit adds the styles, puts the text in and flows it. `imported` is taken
// by value because map_styles rewrites it, while a kept memo must stay as it was imported.
Result place_imported(Session& session, const Value& params, velmora_textimport::Imported imported,
                      std::span<const std::uint8_t> bytes, const std::optional<std::string>& path,
                      const std::optional<Fingerprint>& fingerprint, const TextAim& aim) {
    const bool remove_styles = bool_param(params, "removeStyles").value_or(false);
    auto conflict = parse_conflict(str_param(params, "styleConflicts").value_or(""));
    if (!conflict) return std::unexpected(conflict.error());
    StyleMap caller;
    if (const Value* given = params.is_object() ? params.find("styleMap") : nullptr; given && given->is_object()) {
        for (const auto& [key, value] : given->as_object()) {
            // Entries of the style map whose value isn't a string are ignored rather than refused.
            if (value.is_string()) caller.insert_or_assign(key, std::string(value.as_string()));
        }
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const StyleMap mapping = map_styles(*state->doc->styles, imported, caller, *conflict);

    std::vector<std::string> warnings = imported.warnings;
    // Only a file with a path can be linked. The "link" parameter decides if given, otherwise the
    // user's preference does.
    bool linked = path && bool_param(params, "link").value_or(session.prefs.link_text_files);
    if (linked && bytes.size() > links::kMaxTextBytes) {
        linked = false;
        warnings.emplace_back("not linked: the file is too large to keep linked");
    }
    const std::optional<TextSel>& caret = aim.caret;
    const std::optional<ItemId>& target = aim.target;
    const auto page_number = id_param(params, "page");
    const auto rect = rect_param(params, "rect");
    const bool autoflow_wanted = bool_param(params, "autoflow").value_or(false);

    return session.edit([&](Document& doc, Selection& sel) -> Result {
        add_styles(doc, imported, *conflict);
        StoryId story_id = 0;
        if (caret) {
            story_id = caret->story;
            Story* story = doc.story_mut(story_id);
            if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(story_id)));
            // The selection may have been made backwards, so the anchor can lie behind the focus.
            // Selected text is replaced; for a bare caret both ends are equal and nothing is
            // erased.
            const std::size_t lo = std::min(caret->anchor, caret->focus);
            const std::size_t hi = std::max(caret->anchor, caret->focus);
            story->erase(lo, hi);
            std::size_t after = 0;
            if (story->text.size() == 0) {
                // A caret in an empty frame: the file's text fills the story,
                // its first paragraph in its own format.
                if (auto filled = fill(*story, imported.story); !filled) return std::unexpected(filled.error());
                after = story->text.size();
            } else {
                auto inserted = story->insert_story(lo, imported.story);
                if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
                after = *inserted;
            }
            // `lo` is still where the text went in, because the erased range began there. The
            // links go in after the text, since their offsets are checked against the filled
            // story.
            add_links(doc, story_id, lo, imported.story, imported.links, warnings);
            // The caret ends up behind the placed text, with nothing selected.
            sel.text = TextSel{story_id, after, after, caret->frame, std::nullopt};
            if (linked) warnings.emplace_back("not linked: a linked text file fills a whole story, not an insertion point");
        } else {
            ItemId frame_id = 0;
            if (target) {
                frame_id = *target;
            } else {
                const std::size_t pages = doc.page_count();
                if (pages == 0) return std::unexpected(bad(kPlaceCommand, "no such page"));
                // The "page" parameter counts from 1, so 0 or none gives the first page, and a
                // number beyond the last page gives the last: page 99 of 12 becomes index 11.
                const std::uint64_t wanted = page_number && *page_number > 0 ? *page_number - 1 : 0;
                const auto at = doc.locate_page(std::min<std::uint64_t>(wanted, pages - 1));
                if (!at) return std::unexpected(bad(kPlaceCommand, "no such page"));
                const velmora_geom::Rect area =
                    rect ? velmora_geom::Rect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]}
                         : doc.spreads[at->first]->pages[at->second].margin_rect();
                auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(at->first), area,
                                               text_first_layer(doc), "", velmora_doc::story::ParaFormat{});
                if (!made) return std::unexpected(EngineError::from(made.error()));
                frame_id = made->first;
            }
            const velmora_doc::item::Item* found = doc.item(frame_id);
            if (!found) return std::unexpected(bad(kPlaceCommand, "no such frame"));
            if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&found->content)) {
                // The frame's story is filled as a whole. If a frame named outright is part of a
                // thread, the text in the thread's other frames is replaced as well.
                story_id = text->story;
            } else {
                // Whatever else the frame showed (a graphic, a group's
                // members) gives way to a new story.
                story_id = doc.take_id();
                Story fresh(story_id);
                // The new story lists the frame, and the frame's content names the story a few
                // lines below. Both sides are needed, as composing and autoflow start from the
                // story's frames.
                fresh.frames = {frame_id};
                fresh.direction = doc.settings->right_to_left_binding ? velmora_doc::attrs::TextDirection::RightToLeft
                                                                     : velmora_doc::attrs::TextDirection::LeftToRight;
                doc.stories.insert_or_assign(story_id, base::Shared<Story>(std::move(fresh)));
                velmora_doc::item::Item* frame = doc.item_mut(frame_id);
                if (frame->is_group() || frame->shape == velmora_doc::item::Shape::Group) {
                    // A group has no outline of its own: the frame takes the
                    // box its members covered.
                    const velmora_geom::Rect box = frame->bounds();
                    // The box must be read before the shape and content change, while the members
                    // still define it. The transform is then reset, because the box goes into the
                    // path as it stands and would otherwise be moved a second time.
                    frame->shape = velmora_doc::item::Shape::Rectangle;
                    frame->path = velmora_geom::shapes::rectangle(box);
                    frame->xf = velmora_geom::Affine{};
                }
                frame->content = velmora_doc::item::TextFrame{story_id, velmora_doc::item::TextFrameOptions{}};
            }
            Story* story = doc.story_mut(story_id);
            if (!story) return std::unexpected(EngineError::from(velmora_doc::DocError::no_such_story(story_id)));
            if (auto filled = fill(*story, imported.story); !filled) return std::unexpected(filled.error());
            if (linked) {
                // The link is made after the filling, so that its hash describes the text as
                // placed.
                story->file_link = text_link(*path, bytes, fingerprint, mapping, *conflict, remove_styles, *story);
            } else {
                // An earlier link would tie this text to a file it didn't come from, and reimport
                // would later replace it with that file's content.
                story->file_link.reset();
            }
            sel = Selection{};
            sel.items = {frame_id};
        }
        std::uint64_t pages_added = 0;
        if (autoflow_wanted) {
            auto flowed = autoflow(doc, story_id, kPlaceAutoflowPages, kPlaceCommand);
            if (!flowed) return std::unexpected(flowed.error());
            pages_added = *flowed;
        }
        // A story that autoflow ended with fits: only one placed without it is composed to tell.
        const bool overset = !autoflow_wanted && fit(doc, story_id).overset.has_value();
        // Links to places in the file find their pages once the text has flowed.
        if (!caret) add_links(doc, story_id, 0, imported.story, imported.links, warnings);
        Array warning_list;
        for (const auto& w : warnings) warning_list.emplace_back(Value(w));
        return Value(Object{{"story", Value(story_id)},
                            {"pagesAdded", Value(pages_added)},
                            {"overset", Value(overset)},
                            {"warnings", Value(std::move(warning_list))}});
    });
}

}  // namespace

// Imports the file, finds where it should go and places it. Everything that can fail without
// touching the document comes first. With `keep` set, the import and the aim are recorded as well,
// so that place_text_again can repeat the insertion without reading or importing again.
Result place_text(Session& session, const Value& params, std::string_view name, std::span<const std::uint8_t> bytes,
                  std::optional<std::string> path, std::optional<Fingerprint> fingerprint, file::PlaceMemo* keep) {
    auto imported = velmora_textimport::import(name, bytes);
    if (!imported) return std::unexpected(bad(kPlaceCommand, imported.error().text()));
    if (bool_param(params, "removeStyles").value_or(false)) strip_styles(*imported);
    // Checked before the memo is filled, so that a place with an unknown choice leaves no work
    // behind to be repeated. place_imported parses the value again for its own use.
    if (auto conflict = parse_conflict(str_param(params, "styleConflicts").value_or("")); !conflict) {
        return std::unexpected(conflict.error());
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const TextAim aim = text_aim(*state, params);
    if (keep != nullptr) {
        keep->params = params;
        // The import is copied here and moved only afterwards into place_imported, which changes
        // its style names. The memo needs the names as the file had them, because the document may
        // have other styles by the time it is used.
        keep->work = file::PreparedText{*imported, std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                        std::string(name), path, fingerprint, aim.caret, aim.target, *state->doc};
    }
    return place_imported(session, params, std::move(*imported), bytes, path, fingerprint, aim);
}

// Repeats the insertion on the document as it is now. The aim is carried over from `aimed_in`: a
// caret is moved along with edits to its story, and a target that can no longer be used is given
// up for a new frame, with a warning on the answer.
Result place_text_again(Session& session, const Value& params, const file::PreparedText& prepared) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    TextAim aim{prepared.caret, prepared.target};
    bool gone = false;
    if (aim.caret) {
        const Story* now = state->doc->story(aim.caret->story);
        const Story* then = prepared.aimed_in.story(aim.caret->story);
        if (now == nullptr) {
            gone = true;
        } else if (then != nullptr && then != now) {
            const std::string before = then->text.str();
            const std::string after = now->text.str();
            // The carried offset counts bytes and may fall inside a character, so the story as it
            // is now adjusts it.
            aim.caret->anchor = now->adjust(text_carried(before, after, aim.caret->anchor));
            aim.caret->focus = now->adjust(text_carried(before, after, aim.caret->focus));
        }
    } else if (aim.target) {
        // A frame named outright takes the text whatever it shows, as long as it is there.
        gone = state->doc->item(*aim.target) == nullptr ||
               (text_takes_text(prepared.aimed_in, *aim.target) && !text_takes_text(*state->doc, *aim.target));
    }
    // An empty aim makes place_imported create a frame, on the page and rectangle the parameters
    // give, or else within the first page's margins.
    if (gone) aim = TextAim{};
    auto placed = place_imported(session, params, prepared.imported, prepared.bytes, prepared.path,
                                 prepared.fingerprint, aim);
    if (gone) file::add_place_warning(placed, file::kAimGoneNote);
    return placed;
}

// Fills a linked story again from its file, with the choices recorded when it was placed. The
// result is the list of warnings. Edits made to the story's text since the last import are
// overwritten, because fill replaces all of it.
std::expected<std::vector<std::string>, EngineError> reimport(Document& doc, StoryId story_id, std::string_view path,
                                                              std::span<const std::uint8_t> bytes,
                                                              std::optional<Fingerprint> fingerprint) {
    const Story* found = doc.story(story_id);
    if (!found || !found->file_link) {
        return std::unexpected(bad(kUpdateCommand, fmt::format("story {} isn't linked to a file", story_id)));
    }
    // A copy, not a reference: the story is changed and its link replaced below, while the old
    // choices are still being read.
    const velmora_doc::story::TextFileLink link = **found->file_link;
    const std::string name = links::file_name(path);
    auto imported = velmora_textimport::import(name, bytes);
    if (!imported) return std::unexpected(bad(kUpdateCommand, fmt::format("{}: {}", name, imported.error().text())));
    if (link.remove_styles) strip_styles(*imported);
    auto conflict = parse_conflict(link.style_conflicts);
    if (!conflict) return std::unexpected(conflict.error());
    // Mapped styles the document no longer has are imported as they come.
    StyleMap caller;
    for (const auto& [from, to] : link.style_map) {
        // The recorded map includes names made by autoRename. If "Body" became "Body_wrd_1" the
        // first time, that entry now counts as the caller's and the same style is used again,
        // instead of a "Body_wrd_2" being added with each import.
        if (doc.styles->para(to) != nullptr || text_char_style_exists(*doc.styles, to)) caller.insert_or_assign(from, to);
    }
    const StyleMap mapping = map_styles(*doc.styles, *imported, caller, *conflict);
    add_styles(doc, *imported, *conflict);
    Story* story = doc.story_mut(story_id);
    if (auto filled = fill(*story, imported->story); !filled) return std::unexpected(filled.error());
    // The mapping now in use is stored, not the old one, so renames made in this import also hold
    // for the next. The path is the one given here and may differ from the one recorded before.
    story->file_link = text_link(path, bytes, fingerprint, mapping, *conflict, link.remove_styles, *story);
    // The text the story's hyperlinks covered is gone: the file's own come in their place.
    if (std::ranges::any_of(*doc.hyperlinks, [&](const velmora_doc::Hyperlink& h) {
            // The list is searched before make_mut is called, so that a document without
            // hyperlinks in this story doesn't have its list marked or copied for a change that
            // removes nothing.
            const auto* text = std::get_if<velmora_doc::hyperlink::TextSource>(&h.source);
            return text && text->story == story_id;
        })) {
        std::erase_if(doc.hyperlinks.make_mut(), [&](const velmora_doc::Hyperlink& h) {
            const auto* text = std::get_if<velmora_doc::hyperlink::TextSource>(&h.source);
            return text && text->story == story_id;
        });
    }
    // This comes after the old hyperlinks are erased; done before, the new ones would be erased
    // with them, since both carry this story's id.
    add_links(doc, story_id, 0, imported->story, imported->links, imported->warnings);
    return std::move(imported->warnings);
}

}  // namespace velmora_engine::cmd::place_text
