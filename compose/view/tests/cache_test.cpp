#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/cancel.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/caret.hpp"
#include "compose/view/tests/helpers.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose::cache {
namespace {

using namespace view_testing;
using namespace flow_testing;
using velmora_doc::item::WrapMode;

// A document of `pages` single-page spreads, story A in a frame on page 0 and
// story B in a frame on the last page.
struct Fixture {
    Document doc;
    velmora_doc::ids::ItemId frame_a = 0, frame_b = 0;
    velmora_doc::ids::StoryId a = 0, b = 0;

    explicit Fixture(std::uint64_t pages = 2, std::string_view text_a = "alpha", std::string_view text_b = "beta")
        : doc(blank_document(pages)) {
        std::tie(frame_a, a) = add_frame(doc, {36, 36, 300, 300}, text_a, 0);
        std::tie(frame_b, b) = add_frame(doc, {36, 36, 300, 300}, text_b, pages - 1);
    }
};

TEST(Cache, UnknownStoriesGiveEmptyCompositionsThatAreNotCached) {
    Fixture f;
    FakeComposer composer;
    Cache cache(composer);
    const auto first = cache.get(f.doc, 9999);
    const auto second = cache.get(f.doc, 9999);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->story, 9999u);
    EXPECT_TRUE(first->frames.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(*composer.calls, 0);
    EXPECT_EQ(cache.composed_for(f.doc, 9999), nullptr);
}

TEST(Cache, EntriesLiveAsLongAsWhatTheyRead) {
    Fixture f;
    FakeComposer composer;
    Cache cache(composer);
    const auto plain = add_wrap_item(f.doc, {400, 400, 420, 420}, WrapMode::None);
    const auto wrapping = add_wrap_item(f.doc, {400, 500, 420, 520}, WrapMode::BoundingBox);
    auto composed = cache.get(f.doc, f.a);
    EXPECT_EQ(*composer.calls, 1);
    EXPECT_EQ(cache.get(f.doc, f.a), composed);  // a hit
    EXPECT_EQ(*composer.calls, 1);

    struct Step {
        const char* what;
        std::function<void(Document&)> edit;
        bool recomposes;
    };
    const Step steps[] = {
        {"edit another story's text", [&](Document& d) { (void)d.story_mut(f.b)->insert(0, "x"); }, false},
        {"move an item without wrap", [&](Document& d) { d.item_mut(plain)->xf = velmora_geom::Affine::translate({5, 0}); },
         false},
        {"move an item with wrap", [&](Document& d) { d.item_mut(wrapping)->xf = velmora_geom::Affine::translate({5, 0}); },
         true},
        {"hide the wrapping item's layer", [&](Document& d) { d.layers.make_mut().front().visible = false; }, true},
        {"move the frame", [&](Document& d) { d.item_mut(f.frame_a)->xf = velmora_geom::Affine::translate({0, 5}); },
         true},
        {"edit the story", [&](Document& d) { (void)d.story_mut(f.a)->insert(0, "x"); }, true},
        {"thread a frame on another page",
         [&](Document& d) {
             auto [next, own] = add_frame(d, {36, 36, 300, 300}, "", 1);
             (void)own;
             ASSERT_TRUE(d.thread(f.frame_a, next));
         },
         true},
        {"edit another story on that page", [&](Document& d) { (void)d.story_mut(f.b)->insert(0, "y"); }, false},
        {"change the styles", [&](Document& d) { (void)d.styles_mut(); }, true},  // a new styles record
    };
    for (const auto& step : steps) {
        const int before = *composer.calls;
        Document next = f.doc;
        step.edit(next);
        const auto again = cache.get(next, f.a);
        EXPECT_EQ(*composer.calls - before, step.recomposes ? 1 : 0) << step.what;
        f.doc = std::move(next);
    }
}

TEST(Cache, CrossReferencesAndVariablesFollowTheDocument) {
    Fixture f;
    FakeComposer composer;
    Cache cache(composer);
    f.doc.story_mut(f.a)->insert_xref(0, velmora_doc::xref::CrossRef{1, "Full Paragraph"});
    (void)cache.get(f.doc, f.a);
    EXPECT_TRUE(composer.last->xrefs);
    const int before = *composer.calls;
    (void)f.doc.story_mut(f.b)->insert(0, "x");  // another story: the document signature changes
    (void)cache.get(f.doc, f.a);
    EXPECT_EQ(*composer.calls, before + 1);

    // A text variable: adding a page at the end changes the page count.
    Fixture v(2, "page \xEE\x84\x80 of", "plain");
    Cache vcache(composer);
    (void)vcache.get(v.doc, v.a, 1);
    EXPECT_EQ(composer.last->page, 1u);  // the page goes to compositions that show variables
    (void)vcache.get(v.doc, v.a);
    (void)vcache.get(v.doc, v.b, 1);
    EXPECT_FALSE(composer.last->page);  // and only to them
    EXPECT_EQ(composer.last->page_name, "2");
    const int counted = *composer.calls;
    ASSERT_TRUE(v.doc.insert_pages(1, 1, std::nullopt));
    (void)vcache.get(v.doc, v.a);
    EXPECT_EQ(*composer.calls, counted + 1);
}

// A story showing a variable, a cross-reference or a note is composed again
// once the definitions it shows change, and only then.
TEST(Cache, EditedDefinitionsRecomposeTheStoriesShowingThem) {
    struct Case {
        const char* what;
        void (*show)(Fixture&);
        void (*edit)(Document&);
    };
    const Case cases[] = {
        {"text variable", [](Fixture&) {}, [](Document& d) { d.text_variables.make_mut()[0].after += "!"; }},
        {"cross-reference format",
         [](Fixture& f) { f.doc.story_mut(f.a)->insert_xref(0, velmora_doc::xref::CrossRef{1, "Full Paragraph"}); },
         [](Document& d) { d.xref_formats.make_mut()[0].definition += "!"; }},
        {"footnote options", [](Fixture& f) { ASSERT_TRUE(f.doc.story_mut(f.a)->insert_note(1, "n", {})); },
         [](Document& d) { d.footnote_options.make_mut().prefix += "!"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(2, "page \xEE\x84\x80 of");
        c.show(f);
        FakeComposer composer;
        Cache cache(composer);
        (void)cache.get(f.doc, f.a);
        const int before = *composer.calls;
        (void)cache.get(f.doc, f.a);
        EXPECT_EQ(*composer.calls, before);
        c.edit(f.doc);
        (void)cache.get(f.doc, f.a);
        EXPECT_EQ(*composer.calls, before + 1);
    }
}

// A text variable typed into a story of many chunks, and erased again, is
// found (or missed) wherever it goes: only stories showing variables get the page.
TEST(Cache, VariablesTypedIntoALongStoryAreFoundWhereverTheyGo) {
    std::string text;
    for (int p = 0; p < 400; ++p) text += "plain paragraph " + std::to_string(p) + "\n";
    Fixture f(2, text);
    FakeComposer composer;
    Cache cache(composer);
    (void)cache.get(f.doc, f.a, 1);
    EXPECT_FALSE(composer.last->page);
    const std::string variable = "\xEE\x84\x80";  // U+E100
    for (const std::size_t at : {std::size_t{0}, text.size() / 2, text.size()}) {
        (void)f.doc.story_mut(f.a)->insert(at, variable);
        (void)cache.get(f.doc, f.a, 1);
        EXPECT_EQ(composer.last->page, 1u) << at;
        f.doc.story_mut(f.a)->erase(at, at + variable.size());
        (void)cache.get(f.doc, f.a, 1);
        EXPECT_FALSE(composer.last->page) << at;
    }
}

TEST(Cache, PagesInsertedBeforeASpreadRecomposeItsPageTexts) {
    // Three pages; a page number on page 3, plain text on page 1.
    Fixture f(3, "plain", "page \xEE\x80\x80");
    FakeComposer composer;
    Cache cache(composer);
    (void)cache.get(f.doc, f.a);
    (void)cache.get(f.doc, f.b);
    ASSERT_EQ(*composer.calls, 2);
    ASSERT_TRUE(f.doc.insert_pages(0, 1, std::nullopt));  // after page 1: the frame of B moves to page 4
    (void)cache.get(f.doc, f.a);
    EXPECT_EQ(*composer.calls, 2);
    (void)cache.get(f.doc, f.b);
    EXPECT_EQ(*composer.calls, 3);
    // Deleting the new page puts B back on page 3.
    ASSERT_TRUE(f.doc.delete_pages(std::vector<std::uint64_t>{1}));
    (void)cache.get(f.doc, f.b);
    EXPECT_EQ(*composer.calls, 4);
}

TEST(Signature, FramesFoundAndNotFound) {
    Fixture f;
    const auto wrap = add_wrap_item(f.doc, {400, 500, 420, 520}, WrapMode::BoundingBox);
    auto [second, own] = add_frame(f.doc, {36, 400, 300, 500}, "", 0);
    (void)own;
    ASSERT_TRUE(f.doc.thread(f.frame_a, second));
    const auto sig = signature(f.doc, *f.doc.story(f.a));
    // Two frames on one spread list its wrapping item once, closed by one all-ones word.
    EXPECT_EQ(std::count(sig.words.begin(), sig.words.end(), ~std::uint64_t{0}), 1);
    EXPECT_EQ(std::count(sig.words.begin(), sig.words.end(),
                         static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f.doc.item(wrap)))),
              1);
    EXPECT_EQ(sig.held.size(), 3u);  // both frames and the wrapping item

    f.doc.story_mut(f.a)->frames = {123456};
    const auto missing = signature(f.doc, *f.doc.story(f.a));
    ASSERT_EQ(missing.words.size(), 8u);
    EXPECT_EQ(missing.words[7], 0u);
    EXPECT_TRUE(missing.held.empty());
    EXPECT_EQ(missing.words[0], static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f.doc.story(f.a))));
}

TEST(Cache, PagesAreCachedApartAndTheMapIsCutPastItsLimit) {
    Fixture f;
    FakeComposer composer;
    Cache cache(composer);
    (void)cache.get(f.doc, f.a, 3);
    (void)cache.get(f.doc, f.a, 4);
    (void)cache.get(f.doc, f.a);
    (void)cache.get(f.doc, f.a, 3);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(*composer.calls, 3);

    // 4096 beyond the two stories and two pages.
    const std::size_t limit = entry_limit(2, 2);
    ASSERT_EQ(limit, 4100u);
    Cache big(composer);
    for (std::uint64_t p = 0; p < limit; ++p) (void)big.get(f.doc, f.a, p);
    ASSERT_EQ(big.size(), limit);
    (void)big.get(f.doc, f.a, 5000);  // finds the limit: removes nothing
    EXPECT_EQ(big.size(), limit + 1);
    (void)big.get(f.doc, f.a, 5001);  // finds one more: keeps the 63 used within the last 64 calls, adds one
    EXPECT_EQ(big.size(), 64u);
}

// A catalogue of more stories than the cut's base allowance: each story
// composed once (as the overset check before an export does) is found again
// when the export writes its page, never composed a second time.
TEST(Cache, EveryStoryOfACatalogueIsComposedOnce) {
    constexpr std::uint64_t kPages = 4200;
    Document doc = blank_document(kPages);
    std::vector<velmora_doc::ids::StoryId> stories;
    for (std::uint64_t p = 0; p < kPages; ++p) stories.push_back(add_frame(doc, {36, 36, 300, 300}, "a story", p).second);
    FakeComposer composer;
    Cache cache(composer);
    for (const auto id : stories) (void)cache.get(doc, id);
    for (const auto id : stories) (void)cache.get(doc, id);
    EXPECT_EQ(*composer.calls, static_cast<int>(kPages));
    EXPECT_EQ(cache.size(), kPages);
}

// Stories composed ahead of a reader take no memo once the memo slots are
// full: the memos of the stories composed before stay, and a story asked for
// as usual still takes one.
TEST(Cache, StoriesComposedAheadKeepNoMemoOnceTheSlotsAreFull) {
    constexpr std::uint64_t kPages = kMaxMemos + 8;
    Document doc = blank_document(kPages);
    std::vector<velmora_doc::ids::StoryId> stories;
    for (std::uint64_t p = 0; p < kPages; ++p) stories.push_back(add_frame(doc, {36, 36, 300, 300}, "a story", p).second);
    FakeComposer inner;
    std::map<velmora_doc::ids::StoryId, std::vector<const FlowMemo*>> memos;  // by story, in order
    Cache cache([&](const Document& d, velmora_doc::ids::StoryId id, const ComposeOptions& r, FlowMemo* memo) {
        memos[id].push_back(memo);
        return inner(d, id, r);
    });
    // Ahead of any other, a story takes a memo while there is room.
    (void)cache.get_ahead(doc, stories[0]);
    for (std::size_t i = 1; i < kMaxMemos; ++i) (void)cache.get(doc, stories[i]);
    for (std::size_t i = 0; i < kMaxMemos; ++i) ASSERT_NE(memos[stories[i]].front(), nullptr) << i;
    for (std::size_t i = kMaxMemos; i < kMaxMemos + 4; ++i) {
        EXPECT_TRUE(cache.get_ahead(doc, stories[i]));
        EXPECT_EQ(memos[stories[i]].front(), nullptr) << i;
    }
    // The first story's memo stayed: an edit of it is composed with the very one.
    (void)doc.story_mut(stories[0])->insert(0, "x");
    const SharedComposed edited = cache.get(doc, stories[0]);
    ASSERT_EQ(memos[stories[0]].size(), 2u);
    EXPECT_EQ(memos[stories[0]][1], memos[stories[0]][0]);
    EXPECT_EQ(edited->text_len, doc.story(stories[0])->text.size());
    // Asked for as usual, a story takes a memo, the oldest one going for it.
    (void)cache.get(doc, stories[kMaxMemos + 4]);
    EXPECT_NE(memos[stories[kMaxMemos + 4]].front(), nullptr);
    // A story composed without one is found again like any other.
    const std::size_t calls = memos[stories[kMaxMemos]].size();
    (void)cache.get_ahead(doc, stories[kMaxMemos]);
    EXPECT_EQ(memos[stories[kMaxMemos]].size(), calls);
}

// Story `a` composed, then edited and composed again.
struct EditedOnce {
    Fixture f;
    FakeComposer composer;
    Cache cache{composer};
    const Document old_doc = f.doc;
    const SharedComposed old_composed = cache.get(old_doc, f.a);
    const SharedComposed new_composed = [this] {
        (void)f.doc.story_mut(f.a)->insert(0, "x");
        return cache.get(f.doc, f.a);
    }();
};

TEST(Cache, ThePreviousCompositionIsFound) {
    EditedOnce e;
    auto& [f, composer, cache, old_doc, old_composed, new_composed] = e;
    ASSERT_NE(old_composed, new_composed);
    EXPECT_EQ(cache.composed_for(old_doc, f.a), old_composed);  // moved to `previous`
    EXPECT_EQ(cache.composed_for(f.doc, f.a), new_composed);
    EXPECT_EQ(*composer.calls, 2);  // never composing

    // A composition made with a page never moves to `previous`.
    Document third = f.doc;
    (void)third.story_mut(f.a)->insert(0, "y");
    (void)cache.get(f.doc, f.a, 0);
    (void)cache.get(third, f.a, 0);
    EXPECT_EQ(cache.previous_of(f.a), old_composed);
    EXPECT_EQ(cache.composed_for(third, f.a), nullptr);
}

// Once the window shows a snapshot whose composition is the current one,
// the composition before it is let go (the next edit is told from the one
// shown); shown an older snapshot, or a newer one not yet composed, the
// cache keeps what comparing with it needs.
TEST(Cache, ThePreviousCompositionGoesOnceTheCurrentOneIsShown) {
    EditedOnce e;
    auto& [f, composer, cache, old_doc, old_composed, new_composed] = e;
    ASSERT_EQ(cache.previous_of(f.a), old_composed);

    EXPECT_TRUE(cache.drop_previous_before(old_doc));  // the older snapshot shown: still compared with
    EXPECT_EQ(cache.previous_of(f.a), old_composed);
    Document newer = f.doc;
    (void)newer.story_mut(f.a)->insert(0, "y");
    EXPECT_TRUE(cache.drop_previous_before(newer));  // not composed yet
    EXPECT_EQ(cache.previous_of(f.a), old_composed);

    EXPECT_TRUE(cache.drop_previous_before(f.doc));
    EXPECT_EQ(cache.previous_of(f.a), nullptr);
    EXPECT_EQ(cache.composed_for(f.doc, f.a), new_composed);
    EXPECT_EQ(*composer.calls, 2);
}

// A composition that will stop being the previous one is let go when the
// entry is replaced, on a preparation worker while the new composition is
// made; the entry's own composition stays until it becomes the previous one,
// and one a caller still holds stays with the caller.
TEST(Cache, TheCompositionBeforeThePreviousOneIsLetGoWhenReplaced) {
    Fixture f;
    FakeComposer inner;
    std::vector<std::weak_ptr<const ComposedStory>> made;
    Cache cache([&](const Document& doc, velmora_doc::ids::StoryId id, const ComposeOptions& options) {
        SharedComposed out = inner(doc, id, options);
        made.push_back(out);
        return out;
    });
    std::vector<SharedComposed> kept;  // a caller may still hold one: it then stays
    for (int edit = 0; edit < 4; ++edit) {
        (void)f.doc.story_mut(f.a)->insert(0, "x");
        const auto now = cache.get(f.doc, f.a);
        if (edit == 1) kept.push_back(now);
        // Every worker has finished what was posted to it before.
        velmora_compose::release_worker_rooms().wait();
        const auto e = static_cast<std::size_t>(edit);
        EXPECT_FALSE(made[e].expired()) << edit;
        if (edit > 0) {
            EXPECT_EQ(cache.previous_of(f.a), made[e - 1].lock()) << edit;
        }
        if (edit > 1) {
            EXPECT_EQ(made[e - 2].expired(), e - 2 != 1) << edit;
        }
    }
    EXPECT_FALSE(made[1].expired());
}

// What a closed document's stories left behind is dropped; the stories
// still open keep their entries, memos and previous compositions.
TEST(Cache, RetainingStoriesDropsWhatClosedDocumentsLeft) {
    Fixture f;
    Cache cache;
    (void)cache.get(f.doc, f.a);
    (void)cache.get(f.doc, f.a, 0);
    (void)cache.get(f.doc, f.b);
    (void)f.doc.story_mut(f.b)->insert(0, "x");
    const auto b_now = cache.get(f.doc, f.b);
    const auto a_now = cache.get(f.doc, f.a);
    ASSERT_EQ(cache.size(), 3u);
    ASSERT_NE(cache.previous_of(f.b), nullptr);

    const std::vector<velmora_doc::ids::StoryId> open{f.a};
    cache.retain_stories(open);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.previous_of(f.b), nullptr);
    EXPECT_FALSE(cache.last_run(f.b).has_value());
    EXPECT_EQ(cache.composed_for(f.doc, f.a), a_now);  // kept, never composing
    EXPECT_TRUE(cache.last_run(f.a).has_value());
    // A dropped story composes again, to what it was.
    EXPECT_EQ(*cache.get(f.doc, f.b), *b_now);

    cache.retain_stories({});
    EXPECT_EQ(cache.size(), 0u);
}

// Work on a closed document's snapshot: what it composed goes, and nothing of
// another document whose story has the same number; once its run is stopped it
// composes nothing, though it still reads what is there.
TEST(Cache, AClosedDocumentsCompositionsGoAndAStoppedRunComposesNothing) {
    Fixture closed;
    Fixture open(2, "gamma delta", "epsilon");
    ASSERT_EQ(closed.a, open.a);
    FakeComposer composer;
    Cache cache(composer);
    const auto kept = cache.get(open.doc, open.a);
    cache.forget_compositions_of(closed.doc);
    EXPECT_EQ(cache.composed_for(open.doc, open.a), kept);
    (void)cache.get(closed.doc, closed.b);
    cache.forget_compositions_of(closed.doc);
    EXPECT_EQ(cache.composed_for(closed.doc, closed.b), nullptr);
    EXPECT_EQ(cache.composed_for(open.doc, open.a), kept);

    std::atomic<bool> stop{true};
    const base::cancel::RequestScope stopped(&stop);
    const int calls = *composer.calls;
    EXPECT_EQ(cache.get_unless_stopped(open.doc, open.a), kept);
    EXPECT_EQ(cache.get_unless_stopped(closed.doc, closed.b), nullptr);
    EXPECT_EQ(*composer.calls, calls);
    stop = false;
    EXPECT_NE(cache.get_unless_stopped(closed.doc, closed.b), nullptr);
}

TEST(Cache, ACallWaitsForTheCompositionUnderWayOfItsSnapshot) {
    Fixture f;
    Document edited = f.doc;
    (void)edited.story_mut(f.a)->insert(0, "x");
    FakeComposer inner;
    std::latch started(1);
    std::latch release(1);
    std::atomic<int> first_snapshot{0};  // compositions of story A as `f.doc` has it
    Cache cache([&](const Document& d, velmora_doc::ids::StoryId id, const ComposeOptions& r) {
        if (id == f.a && d.story(id)->text.size() == f.doc.story(f.a)->text.size() && first_snapshot++ == 0) {
            started.count_down();
            release.wait();
        }
        return inner(d, id, r);
    });
    SharedComposed first;
    std::thread composing([&] { first = cache.get(f.doc, f.a); });
    started.wait();
    // Another snapshot, or another story, is composed at once beside it.
    EXPECT_EQ(cache.get(edited, f.a)->text_len, edited.story(f.a)->text.size());
    EXPECT_TRUE(cache.get(f.doc, f.b));
    EXPECT_EQ(*inner.calls, 2);
    SharedComposed joined;
    std::thread joining([&] { joined = cache.get(f.doc, f.a); });
    // A second call that composed on its own would show here; one that waits never does.
    for (int i = 0; i < 100 && first_snapshot.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    release.count_down();
    composing.join();
    joining.join();
    EXPECT_EQ(first_snapshot.load(), 1);
    EXPECT_EQ(joined, first);
    // Nothing under way: a hit.
    EXPECT_EQ(cache.get(f.doc, f.a), first);
    EXPECT_EQ(*inner.calls, 3);
}

TEST(Cache, ACallForAnotherSnapshotWaitsForTheMemoOfTheCompositionUnderWay) {
    // The first composition of a story takes its memo; an edit's snapshot asked
    // for meanwhile is composed once that one ends, with the memo it leaves,
    // not from nothing beside it.
    Fixture f;
    Document edited = f.doc;
    (void)edited.story_mut(f.a)->insert(0, "x");
    FakeComposer inner;
    std::latch started(1);
    std::latch release(1);
    std::atomic<int> calls{0};
    std::vector<const FlowMemo*> memos;  // of story A's compositions, in order
    std::mutex memos_mutex;
    Cache cache([&](const Document& d, velmora_doc::ids::StoryId id, const ComposeOptions& r, FlowMemo* memo) {
        if (id == f.a) {
            {
                std::lock_guard lock(memos_mutex);
                memos.push_back(memo);
            }
            if (calls++ == 0) {
                started.count_down();
                release.wait();
            }
        }
        return inner(d, id, r);
    });
    SharedComposed first;
    std::thread composing([&] { first = cache.get(f.doc, f.a); });
    started.wait();
    SharedComposed second;
    std::thread editing([&] { second = cache.get(edited, f.a); });
    // A call that composed beside the first would show here; one that waits never does.
    for (int i = 0; i < 100 && calls.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(calls.load(), 1);
    release.count_down();
    composing.join();
    editing.join();
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_EQ(memos[0], memos[1]);
    EXPECT_EQ(second->text_len, edited.story(f.a)->text.size());
    EXPECT_EQ(cache.get(edited, f.a), second);
}

TEST(Cache, CompositionsAskingForEachOthersStoryDoNotWaitOnEachOther) {
    // Composing A asks for B and composing B asks for A (as a running index
    // does), on two threads at once: neither may wait for the other.
    Fixture f;
    FakeComposer inner;
    std::latch both(2);
    std::atomic<bool> outer{true};
    Cache* self = nullptr;
    Cache cache([&](const Document& d, velmora_doc::ids::StoryId id, const ComposeOptions& r) {
        if (outer.load()) {
            both.arrive_and_wait();  // both compositions are under way
            outer = false;
            (void)self->get(d, id == f.a ? f.b : f.a);
        }
        return inner(d, id, r);
    });
    self = &cache;
    SharedComposed a, b;
    std::thread ta([&] { a = cache.get(f.doc, f.a); });
    std::thread tb([&] { b = cache.get(f.doc, f.b); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->story, f.a);
    EXPECT_EQ(b->story, f.b);
}

TEST(Cache, ConcurrentCallsOnTwoSnapshotsAgree) {
    // Threads asking for two snapshots, with and without pages, and for the indexes, at once
    // (under scripts/tsan this also checks the locking).
    Fixture f;
    f.doc.story_mut(f.b)->insert_xref(0, velmora_doc::xref::CrossRef{1, "Full Paragraph"});
    Document second = f.doc;
    (void)second.story_mut(f.a)->insert(0, "x");
    FakeComposer composer;
    Cache cache(composer);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                const Document& doc = (i + t) % 2 ? second : f.doc;
                const auto got = cache.get(doc, f.a, i % 3 == 0 ? std::optional<std::uint64_t>(i % 2) : std::nullopt);
                ASSERT_TRUE(got);
                ASSERT_EQ(got->text_len, doc.story(f.a)->text.size());
                (void)cache.get(doc, f.b);
                if (const auto before = cache.composed_for(doc, f.a)) {
                    ASSERT_EQ(before->text_len, doc.story(f.a)->text.size());
                }
                (void)cache.xref_index(doc);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(cache.size(), 6u);  // two stories, A with pages 0 and 1 and without
}

TEST(ChangedFrames, WhatCountsAsAChange) {
    auto story_with = [](std::vector<FrameText> frames) {
        ComposedStory s = story_of(std::move(frames));
        return s;
    };
    const ComposedStory base = story_with({frame_of({line(run(0, 3), 0, 3, 20, 30)}, 1),
                                           frame_of({line(run(3, 3), 3, 6, 20, 30)}, 2)});
    EXPECT_TRUE(Cache::changed_frames(base, base).empty());

    struct Case {
        const char* what;
        std::function<void(ComposedStory&)> change;
        std::vector<velmora_doc::ids::ItemId> reported;
    };
    const Case cases[] = {
        {"lines down by 0.5 pt", [](ComposedStory& s) { s.frames[1].lines[0].baseline += 0.5; }, {2}},
        {"glyphs moved by 1e-10",
         [](ComposedStory& s) {
             auto& g = s.frames[0].lines[0].glyphs.edit();
             for (auto& glyph : g) glyph.x += 1e-10;
         },
         {}},
        {"a glyph moved by 0.5 pt", [](ComposedStory& s) { s.frames[0].lines[0].glyphs.edit()[1].y += 0.5; }, {1}},
        {"x1 and ascent do not count",
         [](ComposedStory& s) {
             s.frames[0].lines[0].x1 += 5;
             s.frames[0].lines[0].ascent += 1;
         },
         {}},
        {"a frame only in the old composition comes last",
         [](ComposedStory& s) {
             s.frames.erase(s.frames.begin());
             s.frames[0].lines[0].baseline += 1;
         },
         {2, 1}},
        {"an anchored object", [](ComposedStory& s) { s.frames[0].objects.push_back(PlacedObject{}); }, {1}},
        {"a note", [](ComposedStory& s) { s.frames[1].notes.push_back(PlacedNote{}); }, {2}},
        {"a table fragment", [](ComposedStory& s) { s.frames[0].tables.push_back(table::TableFrag{}); }, {1}},
        {"a decoration's tint that is not a number",
         [](ComposedStory& s) {
             for (auto& f : s.frames) f.decos.push_back(Deco{"Black", {}, 1.0f});
             s.frames[0].decos[0].tint = std::numeric_limits<float>::quiet_NaN();
         },
         {1}},
        {"run styles", [](ComposedStory& s) { s.styles[0].fill = "Red"; }, {1, 2}},
    };
    for (const auto& c : cases) {
        ComposedStory changed = base;
        c.change(changed);
        ComposedStory old_one = base;
        if (std::string_view(c.what).starts_with("a decoration")) {
            for (auto& f : old_one.frames) f.decos.push_back(Deco{"Black", {}, 1.0f});
            old_one.frames[0].decos[0].tint = std::numeric_limits<float>::quiet_NaN();
        }
        EXPECT_EQ(Cache::changed_frames(old_one, changed), c.reported) << c.what;
    }
    // Frames are matched by id wherever they stand in either thread.
    const auto frame_n = [](velmora_doc::ids::ItemId id) {
        const auto at = static_cast<std::uint32_t>(3 * id);
        return frame_of({line(run(at, 3), at, at + 3, 20, 30)}, id);
    };
    const ComposedStory four = story_with({frame_n(1), frame_n(2), frame_n(3), frame_n(4)});
    struct Thread {
        const char* what;
        std::vector<FrameText> frames;
        std::vector<velmora_doc::ids::ItemId> reported;
    };
    const Thread threads[] = {
        {"reordered", {frame_n(3), frame_n(1), frame_n(4), frame_n(2)}, {}},
        {"one added in the middle, one removed", {frame_n(1), frame_n(7), frame_n(2), frame_n(4)}, {7, 3}},
        {"reversed, the first left out, two new", {frame_n(9), frame_n(4), frame_n(3), frame_n(2), frame_n(8)}, {9, 8, 1}},
        {"none left", {}, {1, 2, 3, 4}},
    };
    for (const Thread& t : threads) {
        EXPECT_EQ(Cache::changed_frames(four, story_with(t.frames)), t.reported) << t.what;
    }
    ComposedStory moved = story_with({frame_n(2), frame_n(1), frame_n(3), frame_n(4)});
    moved.frames[0].lines[0].baseline += 1;
    EXPECT_EQ(Cache::changed_frames(four, moved), (std::vector<velmora_doc::ids::ItemId>{2})) << "moved and changed";

    // A frame with an anchored object is reported even against itself.
    ComposedStory busy = base;
    busy.frames[1].objects.push_back(PlacedObject{});
    EXPECT_EQ(Cache::changed_frames(busy, busy), (std::vector<velmora_doc::ids::ItemId>{2}));
    // A table fragment holding the very cells and strokes of the old one is
    // unchanged; its cells placed anew, though equal, count as a change.
    ComposedStory tabled = base;
    table::TableFrag frag;
    frag.cells = std::vector<table::PlacedCell>{table::PlacedCell{}};
    tabled.frames[0].tables.push_back(frag);
    EXPECT_TRUE(Cache::changed_frames(tabled, tabled).empty());
    ComposedStory placed_again = tabled;
    placed_again.frames[0].tables[0].cells = std::vector<table::PlacedCell>{table::PlacedCell{}};
    EXPECT_EQ(Cache::changed_frames(tabled, placed_again), (std::vector<velmora_doc::ids::ItemId>{1}));
}

}  // namespace
}  // namespace velmora_compose::cache

namespace velmora_compose::cache {
namespace {

TEST(Cache, ComposesWithTheCompositionRun) {
    Fixture f(1, "Hello world\nSecond paragraph");
    Cache cache;
    const auto composed = cache.get(f.doc, f.a);
    ASSERT_TRUE(composed);
    ASSERT_EQ(composed->frames.size(), 1u);
    ASSERT_EQ(composed->frames[0].lines.size(), 2u);
    EXPECT_EQ(cache.get(f.doc, f.a), composed);
    // Carets and hits agree on the composed text.
    const auto c = caret(*composed, 6);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->frame, 0u);
    EXPECT_EQ(hit(*composed, 0, c->x + 0.01, c->baseline), 6u);
    const auto end = caret(*composed, f.doc.story(f.a)->text.size());
    ASSERT_TRUE(end);
    EXPECT_GT(end->baseline, c->baseline);
}

}  // namespace
}  // namespace velmora_compose::cache
