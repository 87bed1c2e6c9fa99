// The composition cache: composed stories kept per (story, optional page)
// and reused while a signature of everything their composition read is
// unchanged; the previous composition of every story, from which the renderer
// finds the frames whose text changed; and the document-wide running-header
// and cross-reference indexes, rebuilt when the document signature changes.
//
// A document is a tree of shared immutable records, so an unchanged story,
// style set or page item keeps its identity from one snapshot to the next.
// Signatures hold the identities (addresses) of the large records and hashes
// (SipHash-1-3, zero key) of the small settings; an entry holds the records it
// names so that their addresses cannot be reused while it lives. Besides the
// words for the frames' and wrapping items' records, every frame found on a
// document spread contributes its page index and side, and, when the story
// shows page numbers or section markers, its page name: inserting or removing
// pages before an unchanged spread then recomposes the stories whose page
// texts change.
//
// A call that will replace a story's entry lets the story's previous
// composition go before composing, since the entry's becomes the previous
// one: the new composition then finds that room free.
//
// Each entry also keeps the composition run's memo for its key, so that
// recomposing after an edit reuses every unchanged paragraph. A memo serves
// one composition at a time: a miss takes it out of its entry and the new
// entry puts it back (a second miss racing on the key starts a memo of its own).
//
// The window's frames first. After an edit that moves every later line of a
// long thread, `get_in_view` has a worker compose the story from the
// document's snapshot and answers as soon as the frames in view are set; the
// rest of the thread follows on the worker, in thread order, with the story's
// memo, once the edits have paused (kRestQuiet). A call for the frames in
// view of a newer snapshot stops it where it is: typing fast, each key has
// its frames in view set, and the rest of the thread is composed once, for
// the text as it is when the typing pauses. Every other call for the story
// (`get` for any snapshot) has the rest go on at once and waits for it, so
// whatever a command reads (an inspection, an export, a save) is the whole
// composition of its snapshot, and the memo serves the next edit whole. The
// window reads without waiting (`try_in_view`, `composed_now`, `last_whole`):
// a rest that does not stop at once has the next edit's frames composed
// once it ends (`on_rest_composed`), from the memo it leaves.
//
// Thread safety: every operation may be called from several threads at once.
// The maps and slots each have their own mutex; no operation holds two at
// once, and none holds one while composing or building an index. Two calls
// missing on one key both compose; the later insertion wins and the earlier
// composition moves to `previous`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/brief_mutex.hpp"
#include "base/shared.hpp"
#include "compose/flow/compose.hpp"
#include "compose/flow/composed_story.hpp"
#include "compose/view/running.hpp"
#include "compose/view/xref_index.hpp"
#include "doc/item/ids.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_doc::page {
struct Section;
}
namespace velmora_doc::item {
struct Item;
}
namespace velmora_doc::story {
struct Story;
}
namespace velmora_doc::styles {
struct Styles;
}

namespace velmora_compose::cache {

// Composes a story of a document: the composition run, or a stand-in in tests.
using Composer = std::function<SharedComposed(const velmora_doc::Document&, velmora_doc::ids::StoryId,
                                              const ComposeOptions&)>;
// ... with the memory of that story's earlier compositions (null: none).
using MemoComposer = std::function<SharedComposed(const velmora_doc::Document&, velmora_doc::ids::StoryId,
                                                  const ComposeOptions&, FlowMemo*)>;

using Words = std::vector<std::uint64_t>;
using ItemRef = base::Shared<velmora_doc::item::Item>;

// The base signature of a story and the item records it names.
struct Signature {
    Words words;
    std::vector<ItemRef> held;
};

[[nodiscard]] Signature signature(const velmora_doc::Document& doc, const velmora_doc::story::Story& story);
[[nodiscard]] std::uint64_t doc_signature(const velmora_doc::Document& doc);
[[nodiscard]] std::uint64_t sections_hash(std::span<const velmora_doc::page::Section> sections);

// The records an entry keeps alive so that the identities in its words stay unique.
struct Holds {
    base::Shared<velmora_doc::story::Story> story;
    base::Shared<velmora_doc::styles::Styles> styles;
    std::vector<ItemRef> items;
};

struct Entry {
    Words signature;
    Holds holds;
    SharedComposed composed;
    std::uint64_t used = 0;
    // What the composition run keeps for the next composition of this key
    // (absent while a composition has it out, or when the entry lost it).
    std::shared_ptr<FlowMemo> memo;
};

// A story composed with the frames in view first (see `Cache::get_in_view`).
struct InView {
    SharedComposed composed;
    // False while the rest of the thread is being composed: only the frames
    // up to the last one in view hold their lines, and nothing is overset yet.
    bool whole = true;
};

// Entries are cut only when more than this many are held beyond one for each
// story and each page of the document asked about: a catalogue's export
// composes every one of its stories once, and must find each composition
// again when it writes that story's page.
inline constexpr std::size_t kMaxEntries = 4096;
// The number of entries held before a cut, for a document of `stories`
// stories and `pages` pages.
[[nodiscard]] constexpr std::size_t entry_limit(std::size_t stories, std::size_t pages) {
    return kMaxEntries + stories + pages;
}
// ... and then only those not used during this many calls.
inline constexpr std::uint64_t kRecentCalls = 64;
// At most this many entries keep a composition memo; beyond it, the least
// recently used entry's memo is dropped (the entry itself stays).
inline constexpr std::size_t kMaxMemos = 64;
// The longest the rest of a thread composed after its frames in view waits for the window to draw them.
inline constexpr std::chrono::milliseconds kRestPause{30};
// How long the rest of a thread waits after the edit whose frames in view were asked for, for a newer one:
// a typist's next key comes sooner, and stops it (see `Cache::get_in_view`).
inline constexpr std::chrono::milliseconds kRestQuiet{200};
// How long the window's call for a newer snapshot waits for the rest it stopped to end.
inline constexpr std::chrono::milliseconds kStopWait{10};

class Cache {
public:
    // A cache that composes with the composition run, keeping each entry's
    // memo so that a recomposition reuses the unchanged paragraphs.
    Cache();
    explicit Cache(Composer compose);
    explicit Cache(MemoComposer compose);
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    ~Cache();

    // The story composed for the document (and the page, for page-dependent
    // text), from the cache or composed now. An unknown story gives an empty
    // composition with its id and is not cached. When another thread is
    // composing this very snapshot, the call waits for that composition and
    // answers with it instead of composing the story a second time; when it
    // is composing another snapshot, the call waits for the memo it leaves.
    [[nodiscard]] SharedComposed get(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                                     std::optional<std::uint64_t> page = std::nullopt);
    // As `get`, but null instead of composing once the request this thread
    // serves is stopped (`base::cancel::ending()`): work whose answer no one
    // will take (a count of a closed document) composes nothing more. Looked
    // at as the miss is found, so a document closed before (whose close let
    // its compositions go) is not composed again.
    [[nodiscard]] SharedComposed get_unless_stopped(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story);
    // `get` for the workers composing stories ahead of a reader (an export's):
    // a story with no memo is composed without one once kMaxMemos entries
    // hold one. A catalogue's thousands of stories, each composed once, would
    // otherwise each push out the memo of a story being edited, and each be
    // let go of kMaxMemos compositions later, on another thread.
    [[nodiscard]] SharedComposed get_ahead(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story);
    // The story composed for the document (without a page), the frames in
    // view (`frames`, with the caret's) set first: when the cache holds no
    // composition of this snapshot, it answers once those frames are set and
    // a worker composes the rest; asked again for this snapshot and some of
    // those frames meanwhile, it answers with them at once. A story whose text
    // shows variables or cross-references (whose indexes compose other
    // stories) is composed whole. The rest of another snapshot of the story
    // under way is stopped (see `ViewFirst::stop`), or, when it cannot be
    // stopped, waited for.
    [[nodiscard]] InView get_in_view(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                                     std::span<const velmora_doc::ids::ItemId> frames);
    // As `get_in_view`, but never waiting for the rest of another snapshot of
    // the story: that rest is stopped, and while it has not ended within
    // kStopWait, none (the window keeps what it shows and asks again once
    // `composing` turns false).
    [[nodiscard]] std::optional<InView> try_in_view(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                                                    std::span<const velmora_doc::ids::ItemId> frames);
    // The window has drawn the frames in view it was handed. Until then (for at most kRestPause), and until
    // kRestQuiet has passed since their edit, the rest of the thread waits, unless a reader waits for the
    // whole: the window's drawing of those frames has the cores to itself, and a newer edit comes first.
    void view_drawn();
    // Whether the rest of a story asked for by `get_in_view` is being composed still.
    [[nodiscard]] bool composing(velmora_doc::ids::StoryId story) const;
    // What is composed of the story for this document (without a page), never
    // waiting and never composing: the whole composition when the cache holds
    // it, else the frames in view of the composition under way for this very
    // snapshot (not whole); null when there is neither.
    [[nodiscard]] InView composed_now(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story);
    // The last whole composition of the story (without a page) the cache
    // holds, of whichever snapshot; null when none.
    [[nodiscard]] SharedComposed last_whole(velmora_doc::ids::StoryId story) const;
    // Called on the worker, with the story, each time the rest of a story
    // asked for by `get_in_view` has been composed (the window draws again).
    void on_rest_composed(std::function<void(velmora_doc::ids::StoryId)> done);
    // How many times a call went on to compose (a miss), so far.
    [[nodiscard]] std::uint64_t compositions() const { return compositions_.load(std::memory_order_relaxed); }
    // The composition already made for this document (without a page), never composing.
    [[nodiscard]] SharedComposed composed_for(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story);
    // The frames whose composed content differs: those of the new composition
    // in its order, then those only the old one has.
    [[nodiscard]] static std::vector<velmora_doc::ids::ItemId> changed_frames(const ComposedStory& old_story,
                                                                             const ComposedStory& new_story);
    [[nodiscard]] std::shared_ptr<const vars::RunningIndex> running_index(const velmora_doc::Document& doc);
    [[nodiscard]] std::shared_ptr<const xref::XrefIndex> xref_index(const velmora_doc::Document& doc);
    // The cross-reference index of the document when it is built already; null otherwise (nothing is composed).
    [[nodiscard]] std::shared_ptr<const xref::XrefIndex> xref_index_built(const velmora_doc::Document& doc);
    // The cross-reference index built last, of whichever document; null when none is held.
    [[nodiscard]] std::shared_ptr<const xref::XrefIndex> last_xref_index();
    // The pages an earlier composition of the document (before it was saved
    // and read again) settled its cross-references on: the settling of its
    // index starts from them (see `XrefIndex::settle`).
    void start_xref_index_from(std::shared_ptr<const xref::XrefIndex> pages);

    // Drops everything kept for stories not among `open` (entries with their
    // compositions and memos, previous compositions, signature memos): what
    // a closed document left behind, which nothing would ask for again.
    void retain_stories(std::span<const velmora_doc::ids::StoryId> open);
    // Drops the entries composed from this document's very story records:
    // what work on a closed document's snapshot composed after the close let
    // the rest go. (Another document's story of the same number stays.)
    void forget_compositions_of(const velmora_doc::Document& doc);

    // Lets go of the previous compositions of the stories whose current
    // composition is this document's: a window that shows `doc` compares its
    // next snapshot with that one, so the one before it is no longer asked
    // for. (After a line added near a long story's start the two share no
    // line, and the older one held on is as large as the composition.) False
    // while a story of the document is still being composed: asked again later.
    bool drop_previous_before(const velmora_doc::Document& doc);
    // Compacts the memos of the stories not being composed now (see
    // `FlowMemo::compact`): once typing has paused, what they kept only
    // for quicker edits goes, freed on a worker.
    void compact_memos();

    // Diagnostics: the number of entries, and the composition kept as a story's previous one.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] SharedComposed previous_of(velmora_doc::ids::StoryId story) const;
    // What the last composition of a key reused; none without a memo.
    [[nodiscard]] std::optional<MemoStats> last_run(velmora_doc::ids::StoryId story,
                                                    std::optional<std::uint64_t> page = std::nullopt) const;

private:
    struct Key {
        velmora_doc::ids::StoryId story = 0;
        std::uint64_t page = 0;  // page index + 1; 0 for none
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Memo;
    struct Computed;
    // A composition under way (between the miss and the insertion), which
    // another call for the same snapshot waits for; `composed` is null when it failed.
    struct Flight {
        std::mutex mutex;
        std::condition_variable ended;
        Words words;
        bool done = false;
        SharedComposed composed;
    };
    // A composition `get_in_view` started, on its worker.
    struct Pending {
        std::mutex mutex;
        std::condition_variable changed;
        Words words;  // the signature of the snapshot composed
        std::vector<velmora_doc::ids::ItemId> frames;  // the frames in view it was asked for
        std::chrono::steady_clock::time_point asked;  // when the frames in view were asked for
        SharedComposed shown;  // the frames in view, once set
        bool done = false;
        bool drawn = false;         // the window has drawn the frames in view (see `view_drawn`)
        bool whole_wanted = false;  // a reader waits for the whole
        std::atomic<bool> stop{false};  // a newer snapshot's frames in view are asked for
        std::thread worker;
    };

    // The story's whole composition (without a page) the entry holds, when it
    // is of the snapshot whose base words these are; null otherwise.
    [[nodiscard]] SharedComposed current_of(velmora_doc::ids::StoryId story, const Words& base) const;
    // The base words of a story, with the memo that made them (holding their
    // records); `remember` keeps that memo for the story's next call.
    [[nodiscard]] std::pair<Words, std::shared_ptr<const Memo>> base_words(
        const velmora_doc::Document& doc, const base::Shared<velmora_doc::story::Story>& story, bool remember);
    [[nodiscard]] Computed compute(const velmora_doc::Document& doc, const base::Shared<velmora_doc::story::Story>& story,
                                   std::optional<std::uint64_t> page);
    // Who asks: `get`, `get_unless_stopped` or `get_ahead`.
    enum class Asker : std::uint8_t { Reader, Stoppable, Ahead };
    SharedComposed get_or_stop(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                               std::optional<std::uint64_t> page, Asker asker);
    // Composes the story and keeps the result as the key's entry (`c` computed
    // for that key). `Asker::Stoppable`: null instead of composing once the
    // request this thread serves is stopped; `Asker::Ahead`: as `get_ahead` composes.
    SharedComposed compose_entry(const velmora_doc::Document& doc, const base::Shared<velmora_doc::story::Story>& story,
                                 Computed c, std::optional<std::uint64_t> page, const ViewFirst* view,
                                 Asker asker = Asker::Reader);
    // What compose_entry finds for its key before composing: the entry or another
    // caller's composition of the same snapshot (`answered`; a null answer when
    // the request was stopped), or the key claimed for this call (`flight`, unless
    // another caller's flight is joined), with the memo taken out of the entry it replaces.
    struct Claim {
        bool answered = false;
        SharedComposed answer;
        std::shared_ptr<FlowMemo> memo;
        bool replacing = false;
        bool memo_slots_full = false;
        std::shared_ptr<Flight> flight;
    };
    Claim claim_entry(const Key& key, const Words& words, Asker asker);
    // Keeps a composition made for the key as its entry, with its memo; the entry
    // it replaces becomes the story's previous composition when `whole` (no page).
    void keep_entry(const velmora_doc::Document& doc, const Key& key,
                    const base::Shared<velmora_doc::story::Story>& story, Computed&& c, const SharedComposed& composed,
                    const std::shared_ptr<FlowMemo>& memo, bool whole);
    // Waits for the composition `get_in_view` started for the story, if any, to end.
    void finish_pending(velmora_doc::ids::StoryId story);
    // Waits for every such composition of a story `which` picks.
    void finish_pendings(const std::function<bool(velmora_doc::ids::StoryId)>& which);
    // The composition `get_in_view` started for the story, if any (ended or not).
    [[nodiscard]] std::shared_ptr<Pending> pending_of(velmora_doc::ids::StoryId story) const;
    // Stops the rest of the story's composition under way when it is of another snapshot than `words`, and
    // waits for it to end for at most `wait`; whether none is under way any more.
    bool stop_other_snapshot(velmora_doc::ids::StoryId story, const Words& words, std::chrono::milliseconds wait);
    // A composition stopped before its end: its memo goes back to the key's entry for the next run.
    void keep_stopped_memo(const Key& key, std::shared_ptr<FlowMemo> memo);
    // `get_in_view`; when `wait` is false, none instead of waiting for the
    // rest of another snapshot of the story.
    [[nodiscard]] std::optional<InView> in_view(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story,
                                                std::span<const velmora_doc::ids::ItemId> frames, bool wait);
    // The frames in view of the composition under way for the story, when it
    // composes the snapshot of `words` and was asked for all of `frames`.
    [[nodiscard]] std::optional<InView> join_pending(velmora_doc::ids::StoryId story, const Words& words,
                                                     std::span<const velmora_doc::ids::ItemId> frames);

    MemoComposer compose_;
    bool keeps_memos_ = false;  // whether entries keep composition memos

    mutable base::BriefMutex entries_mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    // The keys of the entries that were given a memo, some since let go of it
    // (passed over and forgotten when next read): at most kMaxMemos + 1 that
    // still hold one, so that finding the oldest memo costs that many look-ups
    // and not a walk through a catalogue's thousands of entries.
    std::vector<Key> memo_keys_;
    std::uint64_t clock_ = 0;
    // Compositions under way by key (under `entries_mutex_`).
    std::unordered_map<Key, std::shared_ptr<Flight>, KeyHash> flights_;

    mutable std::mutex pending_mutex_;
    std::unordered_map<velmora_doc::ids::StoryId, std::shared_ptr<Pending>> pending_;
    std::function<void(velmora_doc::ids::StoryId)> rest_composed_;  // (under `pending_mutex_`)

    mutable std::mutex previous_mutex_;
    std::unordered_map<velmora_doc::ids::StoryId, std::pair<Words, SharedComposed>> previous_;
    // The frames in view of the last snapshot whose rest was stopped, which the window may show: the next
    // edit's damage is found from them. Kept until a whole composition of the story is (under `previous_mutex_`).
    std::unordered_map<velmora_doc::ids::StoryId, std::pair<Words, SharedComposed>> stopped_views_;

    std::mutex running_mutex_;
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const vars::RunningIndex>>> running_slot_;

    std::mutex xref_mutex_;
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const xref::XrefIndex>>> xref_slot_;
    std::shared_ptr<const xref::XrefIndex> xref_start_;  // see `start_xref_index_from`
    // The memos the settling of the last index composed its stories with: the
    // first composition of such a story with that index starts from one.
    std::map<velmora_doc::ids::StoryId, std::shared_ptr<FlowMemo>> settled_memos_;
    // The compositions the last round of that settling made with the index it
    // settled on, with the signature of their story then: `get` takes one
    // over in place of composing the story again.
    std::map<velmora_doc::ids::StoryId, std::pair<Words, SharedComposed>> settled_compositions_;
    // The calls that went on to compose (see `compositions`).
    std::atomic<std::uint64_t> compositions_{0};

    // What the signature of a story found last time: the marker characters its
    // text holds and where its frames were, so that a hit need not search the
    // text or the spreads again. Its own mutex, held only to swap a pointer.
    mutable base::BriefMutex memo_mutex_;
    std::unordered_map<velmora_doc::ids::StoryId, std::shared_ptr<const Memo>> memos_;
};

}  // namespace velmora_compose::cache
