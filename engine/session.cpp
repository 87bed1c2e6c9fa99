/*
 * Keeps a session's open documents, which of them is active, and the derived state that must go
 * when either changes. An edit is made on a copy: install_edit passes it through the sync hooks,
 * then puts it in place as a new snapshot and raises the revision. Opening, switching and closing
 * also end a running merge preview of the active document and drop the search state.
 * SavedXrefPages remembers cross-reference pages per saved file and recomputes them on one worker
 * thread; mutex_ guards what is kept, settle_mutex_ the jobs waiting. The worker has to be joined
 * before the state it uses is destroyed.
 */
#include "engine/session.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/heap.hpp"
#include "base/log.hpp"
#include "base/task_pool.hpp"
#include "base/utf8.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "compose/hyphenation_points.hpp"
#include "compose/view/cache.hpp"
#include "compose/word_cache.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "doc/text/endnote_story.hpp"
#include "engine/exporters.hpp"
#include "engine/guard.hpp"
#include "engine/log.hpp"
#include "engine/recovery.hpp"

namespace velmora_engine {
namespace {

// Starts at 1, so 0 is not among the first serials handed out.
std::atomic<std::uint64_t> g_next_uid{1};

// A static inside the function is built on first use, so code running during the start of the
// program can already call it.
std::mutex& scope_closer_lock() {
    static std::mutex lock;
    return lock;
}

std::function<void(std::uint32_t)>& scope_closer() {
    static std::function<void(std::uint32_t)> closer;
    return closer;
}

// The position is capped to the text's size before the cast, so a large 64-bit value can't be cut
// to a wrong small one where size_t is narrower.
std::uint64_t clamp_to_boundary(const velmora_doc::story::Story& story, std::uint64_t pos) {
    return story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(pos, story.text.size())));
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    // The size test must come first, as std::equal reads as many characters from b as a has. Only
    // A to Z are folded; bytes of other letters have to match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// An unsigned decimal number with at most one leading "+"; nothing else.
std::optional<std::uint64_t> read_page_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Refuses trailing characters, as in "3a", and numbers too large for 64 bits, so a caller
    // never gets part of a number.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Strips only these six ASCII characters; a no-break space, for one, stays.
std::string_view trim_white(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Gives 0 when the document has no layers.
LayerId first_layer(const Document& doc) { return doc.layers->empty() ? 0 : doc.layers->front().id; }

}  // namespace

std::string with_replacement_characters(std::string_view text) {
    std::string out;
    // decode moves offset past what it read, which is all that advances the loop; the text is
    // written afresh from the decoded characters.
    for (std::size_t offset = 0; offset < text.size();) base::utf8::append(out, base::utf8::decode(text, offset));
    return out;
}


// Relaxed order is enough: fetch_add alone makes each number distinct between threads, and no
// other data is published through the counter.
std::uint64_t take_serial() { return g_next_uid.fetch_add(1, std::memory_order_relaxed); }

void give_back_memory() { base::trim_heap(); }

void give_back_memory_soon() { base::trim_heap_soon(); }

base::SlabHeap& edits_heap() noexcept {
    static base::SlabHeap heap;
    return heap;
}

FontScope::~FontScope() {
    std::lock_guard guard(scope_closer_lock());
    // Runs with the lock held, so set_closer can't replace the function in the middle of a call.
    // The closer must therefore not call set_closer or destroy another FontScope, which would wait
    // for the same non-recursive mutex.
    if (scope_closer()) scope_closer()(number_);
}

// An empty function switches closing off, because the destructor tests it before the call.
void FontScope::set_closer(std::function<void(std::uint32_t)> closer) {
    std::lock_guard guard(scope_closer_lock());
    scope_closer() = std::move(closer);
}

DocState::DocState(const DocState&) = default;
DocState::DocState(DocState&&) noexcept = default;
DocState& DocState::operator=(const DocState&) = default;
DocState& DocState::operator=(DocState&&) noexcept = default;
DocState::~DocState() = default;

DocState::DocState(Document document, std::optional<std::filesystem::path> file)
    : doc(std::move(document)), path(std::move(file)), saved(doc), serial(take_serial()) {
    active_layer = first_layer(*doc);
}

std::string DocState::title() const {
    if (path && path->has_filename()) {
        std::string name = path->filename().string();
        // "." and ".." count as file names in std::filesystem but name no file, so they fall
        // through to the document's own title, as does a path ending in a separator.
        if (name != "." && name != "..") return with_replacement_characters(name);
    }
    return doc->title;
}

void DocState::bump_revision() {
    // Stops at the largest value instead of wrapping to 0, where it would repeat revisions already
    // used.
    if (revision != std::numeric_limits<std::uint64_t>::max()) ++revision;
}

void DocState::end_merge_preview() {
    merge_preview.reset();
    // A stash exists when the preview put another document in place of doc. The stash is reset
    // after the move, since an optional stays engaged when its value is moved out and a second
    // call would install the emptied value. Without a stash doc is unchanged and the revision
    // stays.
    if (preview_stash) {
        doc = std::move(*preview_stash);
        preview_stash.reset();
        bump_revision();
    }
}

void DocState::install(base::Shared<Document> snapshot, Selection sel) {
    // Must precede the moves: the selection is fitted to the incoming snapshot, not to the
    // document it replaces. The revision isn't raised here.
    clamp_selection(*snapshot, sel);
    doc = std::move(snapshot);
    selection = std::move(sel);
}

// Fits a selection to a document it may not have been made for. The cell range and the text
// selection are handled separately, and either can be absent.
void clamp_selection(const Document& doc, Selection& sel) {
    // A cell selection stays ordered and inside its table, and goes with it.
    if (sel.cells) {
        const auto* story = doc.story(sel.cells->story);
        const auto* table = story ? story->tables.find(sel.cells->table) : nullptr;
        if (!table || (*table)->rows.empty() || (*table)->columns.empty()) {
            sel.cells.reset();
        } else {
            auto& range = sel.cells->range;
            const std::uint64_t last_row = (*table)->rows.size() - 1;
            const std::uint64_t last_col = (*table)->columns.size() - 1;
            // The subtractions above can't wrap, as empty tables were ruled out. With three rows,
            // a range from 5 to 1 is first capped to 2 and 1, then swapped to run from 1 to 2.
            range.r0 = std::min(range.r0, last_row);
            range.r1 = std::min(range.r1, last_row);
            range.c0 = std::min(range.c0, last_col);
            range.c1 = std::min(range.c1, last_col);
            if (range.r0 > range.r1) std::swap(range.r0, range.r1);
            if (range.c0 > range.c1) std::swap(range.c0, range.c1);
        }
    }
    if (!sel.text) return;
    auto& text = *sel.text;
    const auto* story = doc.story(text.story);
    if (!story) {
        // With the story gone no text is left to measure against, so a caret inside a cell or note
        // loses that place and goes to 0.
        if (text.cell) {
            text.cell.reset();
            text.anchor = text.focus = 0;
        }
        return;
    }
    const velmora_doc::story::Story* inner = story;
    // For this table value the cell is a note, and its row field holds the note's id rather than a
    // row number. A note that isn't found leaves inner null, which is handled below like a lost
    // cell.
    if (text.cell && text.cell->table == kFootnoteTable) {
        inner = nullptr;
        for (const auto& note : story->notes) {
            if (note->id == text.cell->row) inner = &note->text;
        }
    } else if (text.cell) {
        const auto* table = story->tables.find(text.cell->table);
        inner = nullptr;
        if (table && !(*table)->rows.empty() && !(*table)->columns.empty()) {
            const auto& grid = **table;
            const std::uint64_t cols = grid.columns.size();
            const std::uint64_t row = std::min<std::uint64_t>(text.cell->row, grid.rows.size() - 1);
            const std::uint64_t col = std::min<std::uint64_t>(text.cell->col, cols - 1);
            // A slot now covered by a merged cell puts the caret in that cell
            // (found among the merged cells, not in a list of every slot).
            const auto owners = grid.selected_owners({row, col, row, col});
            // Without an owner the slot stands for itself.
            const auto owner = owners.empty() ? velmora_doc::table::Slot{row, col} : owners.front();
            text.cell->row = owner.first;
            text.cell->col = owner.second;
            // Cells lie row by row: with 4 columns, row 2 and column 1 give 2 * 4 + 1 = 9. An
            // index past the cells leaves inner null, and the caret moves out to the story.
            const std::uint64_t index = owner.first * cols + owner.second;
            if (index < grid.cells.size()) inner = &grid.cells[index].text;
        }
    }
    if (!inner) {
        // The cell or note is gone: a caret in the story that held it.
        text.cell.reset();
        text.anchor = text.focus = clamp_to_boundary(*story, text.anchor);
        return;
    }
    // Each end is fitted on its own, so a range that still fits stays a range.
    text.anchor = clamp_to_boundary(*inner, text.anchor);
    text.focus = clamp_to_boundary(*inner, text.focus);
}

Session::Session(cmd::Registry registry)
    : cache(std::make_shared<velmora_compose::cache::Cache>()),
      tool(tooling::create_tool("selection")),
      exporters(std::make_shared<exporters::Registry>()),
      registry_(registry) {
    install_panic_hook();
}

Session::~Session() {
    // The pages still to settle hold the cache: they are not settled past the session.
    if (saved_xref_pages) saved_xref_pages->stop_settling();
}

// Size and time of the last write together stand for one writing of the file. If either can't be
// read there is no stamp, and the callers treat the file as unknown.
std::optional<SavedXrefPages::Stamp> SavedXrefPages::stamp_of(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return Stamp{size, written};
}

// Brings different spellings of a path to one key by resolving links and dots, so a file saved
// under one and opened under another finds the same entry.
std::filesystem::path SavedXrefPages::key_of(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(file, error);
    // This call sets error anew, so the test below speaks of the last attempt; if that fails too,
    // the path is used as given.
    if (error) key = std::filesystem::absolute(file, error).lexically_normal();
    return error ? file : key;
}

// Call with mutex_ held. One entry is added at most, so dropping one is enough to stay within
// kMost; the lowest order is the file remembered longest ago.
void SavedXrefPages::keep(const std::filesystem::path& key, Kept kept) {
    kept_[key] = std::move(kept);
    if (kept_.size() <= kMost) return;
    const auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                         [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    kept_.erase(oldest);
}

std::optional<SavedXrefPages::Written> SavedXrefPages::remember(
    const std::filesystem::path& file, std::shared_ptr<const velmora_compose::xref::XrefIndex> pages) {
    // The key and the stamp are read from the file system before the lock is taken, so a slow disk
    // doesn't hold up other threads.
    const std::filesystem::path key = key_of(file);
    const std::optional<Stamp> stamp = stamp_of(key);
    std::lock_guard lock(mutex_);
    if (!stamp) {
        kept_.erase(key);
        return std::nullopt;
    }
    // (Kept without pages too, so that what is settled later for an earlier writing does not take its place.)
    Written written;
    written.stamp = *stamp;
    // The order tells two saves of one file apart even when size and time agree. The caller hands
    // it back through settle_later, and remember_if_still compares it.
    written.order = ++order_;
    keep(key, Kept{*stamp, std::move(pages), written.order});
    return written;
}

void SavedXrefPages::remember_if_still(const std::filesystem::path& file, const Written& at,
                                       std::shared_ptr<const velmora_compose::xref::XrefIndex> pages) {
    const std::filesystem::path key = key_of(file);
    const std::optional<Stamp> stamp = stamp_of(key);
    // Pages worked out for an earlier state must not be kept for a newer file. This test catches a
    // file changed or removed on disk, since a missing stamp equals no stamp; the order test below
    // catches a later remember of the same file.
    if (stamp != at.stamp) return;
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(key);
    if (found == kept_.end() || found->second.order != at.order) return;
    found->second.pages = std::move(pages);
}

std::shared_ptr<const velmora_compose::xref::XrefIndex> SavedXrefPages::of(const std::filesystem::path& file) const {
    const std::filesystem::path key = key_of(file);
    const std::optional<Stamp> stamp = stamp_of(key);
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(key);
    // The stamp is compared at every request, so a file changed by another program gives null
    // rather than pages of its former content.
    if (found == kept_.end() || stamp != found->second.stamp) return nullptr;
    return found->second.pages;
}

// The worker uses the mutexes and maps of this object, so it must have ended before they are
// destroyed.
SavedXrefPages::~SavedXrefPages() { stop_settling(); }

void SavedXrefPages::settle_later(const std::filesystem::path& file, const Written& at, base::Shared<Document> doc,
                                  std::shared_ptr<velmora_compose::cache::Cache> cache) {
    if (!cache) return;
    std::lock_guard lock(settle_mutex_);
    // After stop_settling no worker may start again, as nothing would be sure to join it.
    if (stopped_) return;
    // A newer save of the same file takes the place of a job still waiting, so only the latest
    // document is worked out.
    to_settle_.insert_or_assign(key_of(file), Settling{at, std::move(doc), std::move(cache)});
    if (!settler_.joinable()) {
        try {
            // Started at the first job only. The lock is held here, so the new thread waits at
            // settle_mutex_ until this function returns.
            settler_ = std::jthread([this](const std::stop_token& stop) { settle_on_worker(stop); });
        } catch (const std::system_error& e) {
            // The pages remembered at the save stay.
            base::log::warn("velmora_engine::session", "no worker to settle saved cross-reference pages: {}", e.what());
            to_settle_.clear();
            return;
        }
    }
    // The worker and wait_for_settling share this condition variable, so all are woken; waking
    // just one could pick the wrong thread.
    settle_changed_.notify_all();
}

void SavedXrefPages::settle_on_worker(const std::stop_token& stop) {
    base::log::set_thread_name("saved-xrefs");
    // No one waits for these pages yet: the window and the commands come first.
    base::run_as_batch();
    std::unique_lock lock(settle_mutex_);
    // When stop is requested the wait returns whether jobs remain. The loop ends then because
    // stop_settling has already emptied the map.
    while (settle_changed_.wait(lock, stop, [&] { return !to_settle_.empty(); })) {
        auto next = to_settle_.extract(to_settle_.begin());
        // Set under the same lock that took the job out, so wait_for_settling never sees an empty
        // map while a job is still running.
        settling_ = true;
        lock.unlock();
        {
            // Lives only in this block, so the document and cache it holds are let go before the
            // lock is taken again and the job is reported done.
            const Settling job = std::move(next.mapped());
            try {
                remember_if_still(next.key(), job.at, job.cache->xref_index(*job.doc));
            } catch (const std::exception& e) {
                base::log::warn("velmora_engine::session", "the cross-reference pages of {} were not settled: {}",
                                next.key().string(), e.what());
            }
        }
        lock.lock();
        settling_ = false;
        settle_changed_.notify_all();
    }
}

// Blocks until no job is waiting and none is running. The worker must not call it, as it would
// wait for itself.
void SavedXrefPages::wait_for_settling() {
    std::unique_lock lock(settle_mutex_);
    settle_changed_.wait(lock, [&] { return to_settle_.empty() && !settling_; });
}

void SavedXrefPages::stop_settling() {
    // Declared outside the locked block so that the dropped documents and caches are released
    // after the lock is gone and the worker has ended.
    std::map<std::filesystem::path, Settling> dropped;
    {
        std::lock_guard lock(settle_mutex_);
        stopped_ = true;
        dropped.swap(to_settle_);
    }
    // settler_ can be used here without the lock: stopped_ is set, so settle_later no longer
    // assigns it. A job already running is finished before join returns. A second call, as from
    // the destructor after the session's own, finds nothing to join and does no harm.
    settler_.request_stop();
    if (settler_.joinable()) settler_.join();
}

std::size_t Session::add_document(DocState state) {
    find.reset();
    // The preview has to end while its document is still the active one, as active_doc finds
    // nothing else once active moves on.
    if (DocState* current = active_doc()) current->end_merge_preview();
    if (docs.empty()) base::set_no_document(false);
    // Pointers from active_doc and doc_mut point into docs, so don't keep them across this or the
    // erase in close_document.
    docs.push_back(std::move(state));
    active = docs.size() - 1;
    note_added(docs.back());
    return *active;
}

void Session::set_active(std::size_t index) {
    // Choosing the document that is already active changes nothing, so its search and merge
    // preview stay.
    if (index >= docs.size() || active == index) return;
    find.reset();
    if (DocState* current = active_doc()) current->end_merge_preview();
    active = index;
}

void Session::close_document(std::size_t index) {
    // Before anything of it goes: a count or check still running on one of its snapshots stops.
    if (index < docs.size()) docs[index].closed->store(true, std::memory_order_relaxed);
    if (active == index && index < docs.size()) docs[index].end_merge_preview();
    recovery::discard_document(*this, index, recovery_dir);
    if (index >= docs.size()) return;
    find.reset();
    if (docs.size() == 1) base::set_no_document(true);  // before the document's memory is freed
    inspect_memo.reset();
    // The snapshots kept to spare the next edit's walks may be the closed document's: they go
    // (the next edit walks the whole document once).
    flex_synced_.reset();
    flex_synced_before_.reset();
    caption_free_.reset();
    docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
    if (docs.empty()) {
        active.reset();
    } else {
        // The document that moves into the freed place becomes active, or else the last one. With
        // three open, closing index 1 keeps 1, now the former third; closing index 2 gives min(2,
        // 1) = 1.
        active = std::min(index, docs.size() - 1);
    }
    // The compositions kept for the closed document's stories go with it, and
    // the freed memory is handed back to the system.
    std::vector<velmora_doc::ids::StoryId> open;
    for (const DocState& state : docs)
        for (const std::uint64_t id : state.doc->stories.keys()) open.push_back(id);
    // Sorted first because unique removes only equal neighbours, and two open documents may hold
    // the same story id.
    std::sort(open.begin(), open.end());
    open.erase(std::unique(open.begin(), open.end()), open.end());
    cache->retain_stories(open);
    if (docs.empty()) {
        // With no document open the process-wide caches of shaped words and
        // hyphenation answers serve nothing until the next one: they go too.
        velmora_compose::shape::WORD_CACHE.clear();
        velmora_compose::HyphenationCache::global().clear();
        // The hyphenation word list and patterns are loaded again by the next
        // document that hyphenates.
        velmora_compose::hyphen::release_loaded_data();
        // So do the working lists of the threads that break and set lines.
        velmora_compose::release_thread_rooms();
        (void)velmora_compose::release_worker_rooms();
        // What goes later (the window's copies of the document, the workers'
        // lists) is handed back once it has gone too.
        give_back_memory_soon();
    }
    give_back_memory();
}

std::expected<DocState*, EngineError> Session::doc_mut() {
    DocState* state = active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    return state;
}

const DocState* Session::active_doc() const {
    // An index beyond docs counts as no document, so callers need to test only for null.
    if (!active || *active >= docs.size()) return nullptr;
    return &docs[*active];
}

DocState* Session::active_doc() {
    if (!active || *active >= docs.size()) return nullptr;
    return &docs[*active];
}

std::string Session::page_label(std::size_t page_index) const {
    const DocState* state = active_doc();
    if (state && !prefs.absolute_page_numbers) return state->doc->page_name(page_index);
    // Page indexes count from 0, so index 0 gives "1". This form also serves when no document is
    // open.
    return std::to_string(page_index + 1);
}

// Tries three readings in turn: "+n" is a place counted from the first page, then the text is
// compared with the page labels, and last a plain number is a place too. With pages named i, ii, 1
// and 2, "1" gives index 2, "+1" gives index 0, and "4", which matches no label, gives index 3.
std::optional<std::size_t> Session::resolve_page(std::string_view text) const {
    const DocState* state = active_doc();
    if (!state) return std::nullopt;
    const std::size_t total = state->doc->page_count();
    text = trim_white(text);
    if (text.empty()) return std::nullopt;
    auto in_range = [total](std::optional<std::uint64_t> n) -> std::optional<std::size_t> {
        // 0 is refused before the subtraction, which would otherwise wrap to a huge index.
        if (!n || *n < 1 || *n > total) return std::nullopt;
        return static_cast<std::size_t>(*n - 1);
    };
    if (text.front() == '+') return in_range(read_page_number(text.substr(1)));
    if (!prefs.absolute_page_numbers) {
        for (std::size_t i = 0; i < total; ++i) {
            // The first page wins when several carry the same label.
            if (ascii_equal_ignoring_case(page_label(i), text)) return i;
        }
    }
    return in_range(read_page_number(text));
}

std::vector<cmd::CommandInfo> Session::commands() const {
    std::vector<cmd::CommandInfo> out;
    out.reserve(registry_.size());
    for (const cmd::CommandSpec& spec : registry_) out.push_back(spec.info(*this));
    return out;
}

// Puts an edited copy in place of the active snapshot. The hooks and the endnote sync change the
// copy, so they must run before it becomes state.doc.
void Session::install_edit(DocState& state, Document copy, Selection sel) {
    if (hooks.sync_placeholders) hooks.sync_placeholders(copy);
    // Compares identity, not content. Two snapshots are kept, so a document set back to the one
    // before the last edit is still recognized as synced.
    const auto synced = [&](const std::optional<base::Shared<Document>>& kept) {
        return kept && kept->ptr_eq(state.doc);
    };
    const bool from_synced = synced(flex_synced_) || synced(flex_synced_before_);
    // The old document is passed as a base to compare with only if it is known to be synced; null
    // makes the hook do without one. The pointer stays good because state.doc is replaced only
    // further down.
    if (hooks.flex_sync) hooks.flex_sync(copy, from_synced ? &state.doc.get() : nullptr);
    velmora_doc::endnotes::sync_endnote_story(copy);
    if (from_synced) {
        // Has to take the old snapshot before the assignment below overwrites it.
        flex_synced_before_ = state.doc;
    } else {
        flex_synced_before_.reset();
    }
    state.doc = base::Shared<Document>(std::move(copy));
    flex_synced_ = state.doc;
    // Taken as given, without the clamping that DocState::install does, so the caller must pass a
    // selection that fits the copy.
    state.selection = std::move(sel);
    state.bump_revision();
    find.reset();
}

void Session::refresh_find() {
    const DocState* state = active_doc();
    // Drops a search that no longer belongs to the active document as it stands, or that has no
    // document left.
    if (!find || !state || !find->is_current(*state)) find.reset();
}

}  // namespace velmora_engine
