// Text frames with their stories, replacing a story's text, and threads: the
// checks, joining with and without keeping the second story, breaking, and
// moving references from a merged story.
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/document/link_follow.hpp"
#include "geom/shapes.hpp"

namespace velmora_doc {

namespace {

// Null means the item holds something else, be it a graphic, a group or nothing. The pointer leads
// into the item's content, so it is of no use once that content is replaced.
const item::TextFrame* text_frame_of(const item::Item& it) { return std::get_if<item::TextFrame>(&it.content); }
bool is_empty_frame(const item::Item& it) { return std::holds_alternative<item::Unassigned>(it.content); }
bool holds_text_or_nothing(const item::Item& it) { return text_frame_of(it) != nullptr || is_empty_frame(it); }

DocError cannot_thread_kind() { return DocError::other("can only thread text frames or empty frames"); }
DocError linked_story() { return DocError::other("unlink the linked story before merging its text"); }

// The position of the first `frame` in a thread, or none.
std::optional<std::size_t> position_in(const std::vector<ids::ItemId>& frames, ids::ItemId frame) {
    auto it = std::find(frames.begin(), frames.end(), frame);
    if (it == frames.end()) return std::nullopt;
    return static_cast<std::size_t>(it - frames.begin());
}

// Inserts `added` right after the first `after` in a thread, at the end when it is not there.
void insert_after(std::vector<ids::ItemId>& frames, ids::ItemId after, std::span<const ids::ItemId> added) {
    const auto at = position_in(frames, after);
    // With a thread of 4, 7 and after = 4, the place is index 1, and adding 5 gives 4, 5, 7. The
    // span must not point into the same vector, since insert may move its elements.
    auto where = at ? frames.begin() + static_cast<std::ptrdiff_t>(*at + 1) : frames.end();
    frames.insert(where, added.begin(), added.end());
}

}  // namespace

namespace {

// Puts a story with an id that no story holds into the document.
std::expected<void, DocError> put_new_story(Document& doc, story::Story s) {
    // insert_or_assign would replace a story with the same id without a word, so the id is tested
    // first.
    if (doc.stories.contains(s.id)) {
        return std::unexpected(DocError::other(fmt::format("story {} already exists", ids::show_story(s.id))));
    }
    // The id is copied before the story is moved: the order in which the arguments of the call
    // below are evaluated is not fixed.
    const ids::StoryId id = s.id;
    doc.stories.insert_or_assign(id, base::Shared<story::Story>(std::move(s)));
    return {};
}

// A new empty story (id from the counter) for frames that leave a thread;
// each of them that is a text frame names it.
std::expected<void, DocError> give_new_story(Document& doc, std::vector<ids::ItemId> frames,
                                             attrs::TextDirection direction, bool vertical) {
    story::Story fresh(doc.take_id());
    // The list is copied, not moved, because the loop below still goes through it.
    fresh.frames = frames;
    fresh.direction = direction;
    fresh.vertical = vertical;
    const ids::StoryId id = fresh.id;
    // The frames are pointed at the new story only once it is in the document, so a refused id
    // leaves their bindings alone.
    if (auto ok = put_new_story(doc, std::move(fresh)); !ok) return ok;
    for (const ids::ItemId f : frames) {
        if (item::Item* it = doc.item_mut(f)) {
            if (auto* frame = std::get_if<item::TextFrame>(&it->content)) frame->story = id;
        }
    }
    return {};
}

// These stories are filled from elsewhere in the document: endnotes, contents and index.
// check_thread keeps body text from being merged with them.
bool is_generated(const Document& doc, ids::StoryId id) {
    return doc.endnote_story == id || (doc.toc && doc.toc->story == id) || (doc.index && doc.index->story == id);
}

}  // namespace

std::expected<std::pair<ids::ItemId, ids::StoryId>, DocError> Document::add_text_frame(
    const edit::SpreadRef& ref, const velmora_geom::Rect& rect, ids::LayerId layer, std::string_view text,
    const story::ParaFormat& format) {
    // The two ids are worked out before the counter moves, so a call refused for a story id in use
    // leaves next_id as it was. With next_id at 9 they are 10 and 11.
    const ids::ItemId frame_id = next_id + 1;
    const ids::StoryId story_id = next_id + 2;
    if (stories.contains(story_id)) {
        return std::unexpected(DocError::other(fmt::format("story {} already exists", ids::show_story(story_id))));
    }
    next_id += 2;
    auto made = story::Story::with_text(story_id, text, format);
    if (!made) return std::unexpected(DocError::other(made.error().text()));
    // The direction is fixed here from the binding setting; the story holds its own copy from then
    // on.
    made->direction =
        settings->right_to_left_binding ? attrs::TextDirection::RightToLeft : attrs::TextDirection::LeftToRight;
    // The story lists the frame, and the frame's content names the story further down. Both ends
    // are needed, as next_frame and prev_frame go from frame to story and back to the list.
    made->frames = {frame_id};
    stories.insert_or_assign(story_id, base::Shared<story::Story>(std::move(*made)));

    auto frame = item::Item::make(frame_id, layer, item::Shape::Rectangle, velmora_geom::shapes::rectangle(rect));
    if (!frame) return std::unexpected(DocError::other(frame.error().text()));
    frame->object_style = styles->default_text_frame;
    const auto& objects = styles->object;
    // The style is looked up by name. If no style has that name, the frame keeps the fill and
    // stroke it was made with; otherwise only the values that the style sets are copied.
    const auto style = std::ranges::find(objects, frame->object_style, &styles::ObjectStyle::name);
    if (style != objects.end()) {
        if (style->fill) frame->fill = *style->fill;
        if (style->stroke) frame->stroke = *style->stroke;
    }
    // The content has to be set before insertion, which moves the frame into the document.
    frame->content = item::TextFrame{story_id, item::TextFrameOptions{}};
    if (auto inserted = insert_item(ref, std::move(*frame), std::nullopt); !inserted) {
        return std::unexpected(std::move(inserted.error()));
    }
    return std::pair{frame_id, story_id};
}

// Replaces the whole text but keeps the story's id, frames and direction. The first paragraph's
// and first run's formats are saved, the text and its lists are rebuilt, and then the records are
// matched to the marks in the new text.
std::expected<void, DocError> Document::set_story_text(ids::StoryId id, std::string_view text) {
    story::Story* s = story_mut(id);
    if (s == nullptr) return std::unexpected(DocError::no_such_story(id));
    // This is a copy, since the list it comes from is cleared below. A story without paragraphs
    // falls back on the default format.
    story::ParaFormat para = s->paras.empty() ? story::ParaFormat{} : *s->paras[0];
    // The story's tables are dropped further down, so the format to be repeated must not carry
    // table data into the new paragraphs.
    para.table.reset();
    const story::CharFormat run = s->chars.empty() ? story::CharFormat{} : s->chars[0]->format();
    // Paragraphs are separated by line feeds, so there is one more than their number: "a\nb" has
    // two, and an empty text still has one.
    const std::size_t paragraphs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;

    // The journal entry needs the old revision and the old length, so it is written before either
    // changes. It describes one edit at 0 that takes out the whole old text and puts in the new.
    s->journal.note(s->rev, s->text.size(), story::TextEdit{0, s->text.size(), text.size()});
    s->text = story::ChunkedText(text);
    s->paras.clear();
    s->paras.insert(0, paragraphs, base::Shared<story::ParaFormat>(para));
    s->chars.clear();
    // One run covers the whole text, its length counted in bytes. For an empty text that is a run
    // of length 0.
    s->chars.push_back(base::Shared<story::CharRun>(story::CharRun(text.size(), run)));

    // The records of inline objects follow the marks of the new text: tables
    // and footnotes start over, the other lists are brought to their marks'
    // counts, endnotes included.
    s->tables.clear();
    s->notes.clear();
    // Footnotes are rebuilt after the text is in place and the old list is empty, so the new
    // records come from the new marks.
    s->fix_notes();
    s->anchors.clear();
    s->xrefs.clear();
    s->index_refs.clear();
    s->objects.clear();
    // The lists cleared above are filled again from the marks here, which needs the new text to be
    // in place.
    if (auto ok = s->fix_marks(); !ok) return std::unexpected(DocError::other(ok.error().text()));
    // Endnotes are not cleared like the other lists: those at the front are kept up to the number
    // of marks. With three records and one mark two are cut off; with none and two marks two empty
    // ones are added.
    const std::size_t endnote_marks = s->text.count(story::marks::kEndnote);
    if (s->endnotes.size() > endnote_marks) s->endnotes.truncate(endnote_marks);
    while (s->endnotes.size() < endnote_marks) {
        // The id is asked for anew on each turn, after the previous endnote has joined the list.
        // The note's body is an empty story with id 0, held by the record itself.
        s->endnotes.push_back(base::Shared<notes::Footnote>(notes::Footnote{s->next_endnote_id(), story::Story(0)}));
    }
    // The whole replacement counts as one step, whatever number of lists changed.
    s->rev += 1;
    return {};
}

// Turns a frame into a text frame with a new empty story. The frame's content is replaced
// outright, which is why thread() calls this only for a frame that holds nothing, and item
// pointers read earlier should be fetched again afterwards.
std::expected<ids::StoryId, DocError> Document::give_empty_story(ids::ItemId frame) {
    story::Story fresh(take_id());
    fresh.frames = {frame};
    item::Item* it = item_mut(frame);
    if (it == nullptr) return std::unexpected(DocError::no_such_item(frame));
    const ids::StoryId id = fresh.id;
    if (stories.contains(id)) {
        return std::unexpected(DocError::other(fmt::format("story {} already exists", ids::show_story(id))));
    }
    it->content = item::TextFrame{id, item::TextFrameOptions{}};
    stories.insert_or_assign(id, base::Shared<story::Story>(std::move(fresh)));
    return id;
}

// Goes from the frame to its story and takes the entry after it in the story's list. A missing
// item, an item without text, a missing story, a frame not in the list and the last frame all give
// none.
std::optional<ids::ItemId> Document::next_frame(ids::ItemId frame) const {
    const item::Item* it = item(frame);
    const item::TextFrame* tf = it == nullptr ? nullptr : text_frame_of(*it);
    const story::Story* s = tf == nullptr ? nullptr : story(tf->story);
    if (s == nullptr) return std::nullopt;
    const auto at = position_in(s->frames, frame);
    if (!at || *at + 1 >= s->frames.size()) return std::nullopt;
    return s->frames[*at + 1];
}

std::optional<ids::ItemId> Document::prev_frame(ids::ItemId frame) const {
    const item::Item* it = item(frame);
    const item::TextFrame* tf = it == nullptr ? nullptr : text_frame_of(*it);
    const story::Story* s = tf == nullptr ? nullptr : story(tf->story);
    if (s == nullptr) return std::nullopt;
    const auto at = position_in(s->frames, frame);
    // The first frame is caught before the subtraction, which would wrap round on an unsigned
    // index.
    if (!at || *at == 0) return std::nullopt;
    return s->frames[*at - 1];
}

// Tells whether b may follow a, without changing anything. The first broken rule gives the error,
// so the order of the tests decides the message. thread() itself repeats only the tests for the
// kind of item, for equal frames and for links; locks, spreads, generated stories and a frame
// already flowing into b are judged here alone.
std::expected<void, DocError> Document::check_thread(ids::ItemId a, ids::ItemId b) const {
    if (a == b) return std::unexpected(DocError::other("cannot thread a frame to itself"));
    auto frame_rules = [&](ids::ItemId id) -> std::expected<const item::Item*, DocError> {
        const item::Item* it = item(id);
        if (it == nullptr) return std::unexpected(DocError::no_such_item(id));
        // A line is refused by its shape, even when it holds nothing and would otherwise pass as
        // an empty frame.
        if (std::holds_alternative<item::Graphic>(it->content) || std::holds_alternative<item::Group>(it->content) ||
            it->shape == item::Shape::GraphicLine) {
            return std::unexpected(
                DocError::other(fmt::format("{} is not a text frame or an empty frame", ids::show_item(id))));
        }
        const auto& layer_list = *layers;
        auto layer = std::find_if(layer_list.begin(), layer_list.end(), [&](const Layer& l) { return l.id == it->layer; });
        // A layer id that is not in the list counts as unlocked, so then only the item's own lock
        // matters.
        if (it->locked || (layer != layer_list.end() && layer->locked)) {
            return std::unexpected(
                DocError::other(fmt::format("{} is locked or on a locked layer", ids::show_item(id))));
        }
        return it;
    };
    auto fa = frame_rules(a);
    if (!fa) return std::unexpected(std::move(fa.error()));
    auto fb = frame_rules(b);
    if (!fb) return std::unexpected(std::move(fb.error()));
    const item::Item& ia = **fa;
    const item::Item& ib = **fb;

    const auto la = find(a);
    const auto lb = find(b);
    // Two frames on document spreads may be on different ones. On a parent the spread must be the
    // very same: parent 0 to parent 1 is refused, and so is any pair of a parent and a document
    // spread.
    const bool same_place = la->spread.is_parent() ? la->spread == lb->spread : !lb->spread.is_parent();
    if (!same_place) return std::unexpected(DocError::other("frames on a parent spread thread only to frames on the same parent"));

    const item::TextFrame* ta = text_frame_of(ia);
    const item::TextFrame* tb = text_frame_of(ib);
    if (ta != nullptr && tb != nullptr && ta->story == tb->story) {
        return std::unexpected(DocError::other("the frames are already in the same thread"));
    }
    // A null story stands for an empty frame, or for a text frame whose story is not found. The
    // tests below rely on that to skip rules about text.
    const story::Story* sa = ta == nullptr ? nullptr : story(ta->story);
    const story::Story* sb = tb == nullptr ? nullptr : story(tb->story);
    // A generated story may still flow on into an empty frame or one whose story has no text; only
    // text brought along by b is refused.
    if (ta != nullptr && is_generated(*this, ta->story) && sb != nullptr && !sb->text.empty()) {
        return std::unexpected(DocError::other("cannot merge body text into a generated story"));
    }
    // In front of a generated story only a frame with nothing to merge may go: an empty frame, for
    // which sa is null, or the only frame of a story without text.
    if (tb != nullptr && is_generated(*this, tb->story) && sa != nullptr &&
        !(sa->text.empty() && sa->frames == std::vector<ids::ItemId>{a})) {
        return std::unexpected(DocError::other("a generated story can only take a new empty first frame"));
    }
    // These two conditions are the ones under which thread_keeping_story keeps b's story. They
    // must stay in step with it, or the link rules would be asked about the wrong surviving story.
    const bool b_leads = sb != nullptr && !sb->frames.empty() && sb->frames.front() == b;
    const bool a_fresh = is_empty_frame(ia) ||
                         (sa != nullptr && sa->text.empty() && sa->frames == std::vector<ids::ItemId>{a});
    if (auto ok = check_thread_links(a, b, b_leads && a_fresh); !ok) return ok;
    // This comes last, so a pair that breaks another rule gets that message first. Joining at a
    // frame in mid-thread would split the thread, which thread() does but this check refuses.
    if (prev_frame(b)) {
        return std::unexpected(DocError::other(
            fmt::format("text already flows into {} from another frame: break that thread first", ids::show_item(b))));
    }
    return {};
}

// Says whether the links between stories allow the join. With keep false a's story survives and
// b's is merged into it; with keep true b's story survives and a's is dropped. A linked story may
// not be the one that disappears.
std::expected<void, DocError> Document::check_thread_links(ids::ItemId a, ids::ItemId b, bool keep) const {
    const item::Item* ia = item(a);
    if (ia == nullptr) return std::unexpected(DocError::no_such_item(a));
    if (!holds_text_or_nothing(*ia)) return std::unexpected(cannot_thread_kind());
    const item::Item* ib = item(b);
    if (ib == nullptr) return std::unexpected(DocError::no_such_item(b));
    if (!holds_text_or_nothing(*ib)) return std::unexpected(cannot_thread_kind());
    const item::TextFrame* ta = text_frame_of(*ia);
    const item::TextFrame* tb = text_frame_of(*ib);
    const story::Story* sa = ta == nullptr ? nullptr : story(ta->story);
    const story::Story* sb = tb == nullptr ? nullptr : story(tb->story);
    if (!keep) {
        if (sb != nullptr && sb->link) return std::unexpected(linked_story());
        // A linked story that survives may take on frames but not text from b. It also may not
        // absorb the story it is linked to, since it would then follow itself.
        if (sa != nullptr && sa->link && sb != nullptr && (!sb->text.empty() || sa->link->first == sb->id)) {
            return std::unexpected(linked_story());
        }
    } else {
        if (sa != nullptr && sa->link) return std::unexpected(linked_story());
        // The kept story follows the one about to be dropped, so after the references are moved it
        // would be linked to itself.
        if (ta != nullptr && sb != nullptr && sb->link && sb->link->first == ta->story) {
            return std::unexpected(linked_story());
        }
    }
    return {};
}

// Joins b, and the frames after it, to a's thread directly behind a. An empty b just enters the
// list. Otherwise b's story is taken out, its text is appended to a's story, references are moved,
// and frames that stood before b get a new empty story.
std::expected<void, DocError> Document::thread(ids::ItemId a, ids::ItemId b) {
    if (a == b) return std::unexpected(DocError::other("cannot thread a frame to itself"));
    if (auto ok = check_thread_links(a, b, false); !ok) return ok;
    const item::Item* ib = item(b);
    if (ib == nullptr) return std::unexpected(DocError::no_such_item(b));
    if (!holds_text_or_nothing(*ib)) return std::unexpected(cannot_thread_kind());
    const item::Item* ia = item(a);
    if (ia == nullptr) return std::unexpected(DocError::no_such_item(a));
    if (is_empty_frame(*ia)) {
        if (auto made = give_empty_story(a); !made) return std::unexpected(std::move(made.error()));
        // The frame's content has just been replaced, so the item is read again before its story
        // is looked up.
        ia = item(a);
    }
    const item::TextFrame* ta = text_frame_of(*ia);
    if (ta == nullptr) return std::unexpected(cannot_thread_kind());
    const ids::StoryId s = ta->story;

    ib = item(b);
    if (is_empty_frame(*ib)) {
        // With no story on b's side there is no text to join, so only the frame list, the revision
        // and b's content change.
        story::Story* st = story_mut(s);
        if (st == nullptr) return std::unexpected(DocError::no_such_story(s));
        insert_after(st->frames.edit(), a, std::span<const ids::ItemId>(&b, 1));
        st->rev += 1;
        item_mut(b)->content = item::TextFrame{s, item::TextFrameOptions{}};
        return {};
    }
    const ids::StoryId t = text_frame_of(*ib)->story;
    // Two frames of one story are refused here in either order, since joining would append the
    // story to itself.
    if (t == s) return std::unexpected(DocError::other("frames are already in the same story"));

    auto taken = stories.erase(t);
    if (!taken) return std::unexpected(DocError::no_such_story(t));
    // A copy is made to work on, because its text is moved into the other story below while its
    // frames are still needed first.
    story::Story other = **taken;
    // Where the marks of the notes and tables that hyperlinks lie in stand in
    // the joined text: joining renumbers them.
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> nested_marks;  // hyperlink index → mark
    // Only links into a note or cell of b's story are gathered, and before the join, while their
    // marks can still be found in the separate text. Links in the main text need just an offset
    // and are left to remap_thread_story_refs. The index is stored, not a pointer, as the list may
    // be opened for change in between.
    for (std::size_t i = 0; i < hyperlinks->size(); ++i) {
        const auto* src = std::get_if<hyperlink::TextSource>(&(*hyperlinks)[i].source);
        if (src != nullptr && src->story == t && !src->in.empty()) {
            nested_marks.emplace_back(i, step_mark(other, src->in.front()));
        }
    }
    // For a thread x, y and b = y the split is 1: x goes to the head and y to the tail. If the
    // list does not hold b, the split is 0 and the whole list is the tail.
    const std::size_t split = position_in(other.frames, b).value_or(0);
    std::vector<ids::ItemId> head(other.frames.begin(), other.frames.begin() + static_cast<std::ptrdiff_t>(split));
    std::vector<ids::ItemId> tail(other.frames.begin() + static_cast<std::ptrdiff_t>(split), other.frames.end());
    // Read now because the story is moved away below, and the head's new story should run the same
    // way as the old one.
    const attrs::TextDirection t_direction = other.direction;
    const bool t_vertical = other.vertical;

    story::Story* st = story_mut(s);
    if (st == nullptr) return std::unexpected(DocError::no_such_story(s));
    // The direction settings of a's story are saved and put back after the append, so the story
    // that leads decides how the joined text runs.
    const attrs::TextDirection s_direction = st->direction;
    const bool s_vertical = st->vertical;
    // This is where b's text begins in the joined text, so it has to be read before the append.
    // "Hello" gives 5 + 1 for the line feed, and an empty text gives 0 as no line feed is put in.
    const std::uint64_t offset = st->text.size() + (st->text.empty() ? 0 : 1);
    st->append_story(std::move(other));
    st->direction = s_direction;
    st->vertical = s_vertical;
    // The tail goes behind a, not at the end: a thread a, c joined with b, d becomes a, b, d, c.
    insert_after(st->frames.edit(), a, tail);
    st->rev += 1;

    // The revision has been raised before this call, which derives the number stored in links from
    // it.
    remap_thread_story_refs(t, s, offset);
    if (!nested_marks.empty()) {
        const story::Story& joined = *story(s);
        auto& links = hyperlinks.make_mut();
        for (const auto& [i, mark] : nested_marks) {
            auto& src = std::get<hyperlink::TextSource>(links[i].source);
            // The mark moves by the same offset as the text, so the note or table is found again
            // by its place and the path gets its new identity. Only the first step is redone; any
            // deeper steps stay as they are.
            const auto step = mark ? step_at_mark(joined, offset + *mark, src.in.front()) : std::nullopt;
            // A mark that cannot be found again leaves the source naming nothing, as a removed note does.
            if (step) {
                src.in.front() = *step;
            } else {
                src.in.front() = hyperlink::NoteStep{0};
            }
        }
    }
    // Only the tail is bound to a's story; the head is bound to its own story below.
    for (const ids::ItemId f : tail) {
        if (item::Item* it = item_mut(f)) {
            if (auto* frame = std::get_if<item::TextFrame>(&it->content)) frame->story = s;
        }
    }
    // The text went with the tail, so the head's frames share a story that starts out empty.
    if (!head.empty()) return give_new_story(*this, std::move(head), t_direction, t_vertical);
    return {};
}

// Joins the frames so that b's story, with its id and text, survives. That is possible only when a
// has nothing to lose and b leads its story; any other pair goes to thread(), where a's story
// survives.
std::expected<void, DocError> Document::thread_keeping_story(ids::ItemId a, ids::ItemId b) {
    const item::Item* ia = item(a);
    if (ia == nullptr) return std::unexpected(DocError::no_such_item(a));
    if (!holds_text_or_nothing(*ia)) return std::unexpected(cannot_thread_kind());
    const item::TextFrame* ta = text_frame_of(*ia);
    bool busy = false;
    if (ta != nullptr) {
        const story::Story* sa = story(ta->story);
        // A story that cannot be found counts as busy too, which leaves the error to thread().
        busy = sa == nullptr || !sa->text.empty() || sa->frames != std::vector<ids::ItemId>{a};
    }
    const item::Item* ib = item(b);
    if (ib == nullptr) return std::unexpected(DocError::no_such_item(b));
    if (!holds_text_or_nothing(*ib)) return std::unexpected(cannot_thread_kind());
    const item::TextFrame* tb = text_frame_of(*ib);
    const story::Story* sb = tb == nullptr ? nullptr : story(tb->story);
    // Equal frames are also sent on, since thread() has the error for them.
    if (sb == nullptr || sb->frames.empty() || sb->frames.front() != b || a == b || busy) return thread(a, b);

    if (auto ok = check_thread_links(a, b, true); !ok) return ok;
    const ids::StoryId kept = tb->story;
    if (ta != nullptr) {
        const ids::StoryId dropped = ta->story;
        stories.erase(dropped);
        // The offset is 0 because the dropped story had no text, so nothing in the kept text
        // moves.
        remap_thread_story_refs(dropped, kept, 0);
    }
    story::Story* st = story_mut(kept);
    if (st == nullptr) return std::unexpected(DocError::no_such_story(kept));
    // The frame goes to the very front, as b was the first one until now.
    st->frames.insert(st->frames.begin(), a);
    st->rev += 1;
    item::Item* first = item_mut(a);
    if (first == nullptr) return std::unexpected(DocError::no_such_item(a));
    // A frame that already was a text frame keeps its options and changes only its story; an empty
    // one starts with the default options.
    if (auto* frame = std::get_if<item::TextFrame>(&first->content)) {
        frame->story = kept;
    } else {
        first->content = item::TextFrame{kept, item::TextFrameOptions{}};
    }
    return {};
}

// Breaks the thread behind a. All the text stays with a's story, and the frames after it move
// together to one new empty story. Breaking after the last frame succeeds without making a story.
std::expected<void, DocError> Document::unthread_after(ids::ItemId a) {
    const item::Item* ia = item(a);
    const item::TextFrame* ta = ia == nullptr ? nullptr : text_frame_of(*ia);
    if (ta == nullptr) return std::unexpected(DocError::no_such_item(a));
    const ids::StoryId s = ta->story;
    story::Story* st = story_mut(s);
    if (st == nullptr) return std::unexpected(DocError::no_such_story(s));
    const auto at = position_in(st->frames, a);
    if (!at) return std::unexpected(DocError::no_such_item(a));
    // For a, b, c broken after a, the cut list is b, c. It must be copied out before the resize
    // drops those entries.
    std::vector<ids::ItemId> cut(st->frames.begin() + static_cast<std::ptrdiff_t>(*at + 1), st->frames.end());
    st->frames.resize(*at + 1);
    st->rev += 1;
    if (cut.empty()) return {};
    // Direction and vertical are passed by value, so they are read from the old story before the
    // new one enters the document.
    return give_new_story(*this, std::move(cut), st->direction, st->vertical);
}

// Takes a single frame out of its thread, wherever it stands. The other frames keep the story, its
// text and their order, and a gets an empty story with the same direction.
std::expected<void, DocError> Document::remove_from_thread(ids::ItemId a) {
    const item::Item* ia = item(a);
    const item::TextFrame* ta = ia == nullptr ? nullptr : text_frame_of(*ia);
    if (ta == nullptr) return std::unexpected(DocError::no_such_item(a));
    const ids::StoryId s = ta->story;
    story::Story* st = story_mut(s);
    if (st == nullptr) return std::unexpected(DocError::no_such_story(s));
    // A frame alone in its story has no thread to leave, and taking it out would leave the text
    // without a frame.
    if (st->frames.size() <= 1) {
        return std::unexpected(
            DocError::other(fmt::format("frame {} is not threaded to another frame", ids::show_item(a))));
    }
    st->frames.remove(a);
    st->rev += 1;
    return give_new_story(*this, {a}, st->direction, st->vertical);
}

// Points whatever names the old story at the new one: links between stories, hyperlink sources,
// data merge placeholders and the primary story. Positions in the main text move by offset, the
// place where the old text now begins.
void Document::remap_thread_story_refs(ids::StoryId old_story, ids::StoryId new_story, std::uint64_t offset) {
    const story::Story* target = story(new_story);
    // One less than the current revision, so that a story linked to the target does not record it
    // as already up to date.
    const std::uint64_t rev = target == nullptr ? 0 : target->rev - 1;  // wraps at 0
    for (const ids::StoryId id : stories.keys()) {
        const story::Story& s = **stories.find(id);
        // Stories are looked at read-only, and only those with a matching link are opened for
        // change.
        if (s.link && s.link->first == old_story) story_mut(id)->link = std::pair{new_story, rev};
    }
    // The sum stops at the largest value instead of wrapping round to a small position. With
    // offset 6, position 5 becomes 11, while a position within 6 of the limit ends at the limit.
    auto moved = [&](std::uint64_t at) {
        return at > std::numeric_limits<std::uint64_t>::max() - offset ? std::numeric_limits<std::uint64_t>::max()
                                                                       : at + offset;
    };
    // The list is searched read-only first, so make_mut is called only when there is a link to
    // change.
    const bool any_link = std::any_of(hyperlinks->begin(), hyperlinks->end(), [&](const Hyperlink& h) {
        const auto* src = std::get_if<hyperlink::TextSource>(&h.source);
        return src != nullptr && src->story == old_story;
    });
    if (any_link) {
        for (Hyperlink& h : hyperlinks.make_mut()) {
            auto* src = std::get_if<hyperlink::TextSource>(&h.source);
            if (src == nullptr || src->story != old_story) continue;
            src->story = new_story;
            // A note's or cell's text keeps its own offsets; the path to it goes along.
            if (src->in.empty()) {
                src->start = moved(src->start);
                src->end = moved(src->end);
            }
        }
    }
    const bool any_placeholder =
        std::any_of(data_merge->placeholders.begin(), data_merge->placeholders.end(), [&](const auto& p) {
            const auto* text = std::get_if<datamerge::PlaceholderAnchor::Text>(&p.anchor.kind);
            return text != nullptr && text->story == old_story;
        });
    if (any_placeholder) {
        for (auto& p : data_merge.make_mut().placeholders) {
            auto* text = std::get_if<datamerge::PlaceholderAnchor::Text>(&p.anchor.kind);
            // A placeholder holds no path into notes or cells, so both its ends move in every
            // matching case.
            if (text == nullptr || text->story != old_story) continue;
            *text = {new_story, moved(text->start), moved(text->end)};
        }
    }
    if (settings->primary_story == old_story) settings.make_mut().primary_story = new_story;
}

}  // namespace velmora_doc
