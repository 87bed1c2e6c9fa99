// The editing session: the open documents, the active one, the preferences,
// the current tool and the little state commands keep between calls. One per
// process, owned by the interface thread; every engine call goes through it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json/fwd.hpp"
#include "base/shared.hpp"
#include "base/slab_heap.hpp"
#include "doc/vars/datamerge.hpp"
#include "engine/action_log.hpp"
#include "engine/book.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/find_context.hpp"
#include "engine/history.hpp"
#include "engine/placing.hpp"
#include "engine/prefs.hpp"
#include "engine/tooling.hpp"

namespace velmora_compose::xref {
struct XrefIndex;
}
namespace velmora_compose::cache {
class Cache;
}
namespace velmora_engine::exporters {
class Registry;
}

namespace velmora_engine {

class Session;
struct DocState;

// The process-wide counter of serial numbers of open documents, from 1.
std::uint64_t take_serial();
// The heap the records a document edit makes (`Session::edit`) are taken
// from. They stay as long as the undo history holds their snapshot, while
// the blocks the commands, the port and the window make around them on the
// same thread go at once: made among those, each keystroke's records kept
// pages of the main heap that held little else (200 characters typed fast
// into the 528-page novel held 1.9 MB there, 0.8 MB with their records
// apart, which took 1.0 MB of slabs).
[[nodiscard]] base::SlabHeap& edits_heap() noexcept;
// Hands the allocator's free pages back to the system (after a close).
void give_back_memory();
// `give_back_memory` once the frees that follow a close have settled: half a
// second after the last call (each call moves the time on), on a thread of its own.
void give_back_memory_soon();

// One font scope of the font database, closed when the last holder drops it.
// The font database installs the closer (`FontScope::set_closer`).
class FontScope {
public:
    explicit FontScope(std::uint32_t number) : number_(number) {}
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
    ~FontScope();
    [[nodiscard]] std::uint32_t number() const { return number_; }
    static void set_closer(std::function<void(std::uint32_t)> closer);

private:
    std::uint32_t number_;
};


namespace cmd::text {
// Character formatting chosen at a bare caret and held for the text typed
// next, without changing the document: valid only while the text selection of
// the open document with `serial` covers the same story, cell and range.
struct TypingFormat {
    TextSel sel;
    velmora_doc::attrs::CharAttrs attrs;
    std::vector<std::string> cleared;  // attribute keys whose overrides typed text loses
    std::uint64_t serial = 0;
};
}  // namespace cmd::text

namespace cmd::xml {
struct StructureMemo;
}
namespace cmd::inspect {
struct InspectMemo;
}
namespace cmd::file {
struct PlaceMemo;
}
namespace cmd::links {
struct GraphicCheckMemo;
}

using Journal = std::vector<std::pair<std::string, base::json::Value>>;

struct TransformJournal {
    Journal entries;
    std::vector<ItemId> items;
    bool previewed = false;
};

struct DocState {
    base::Shared<Document> doc;
    Selection selection;
    std::optional<Interaction> interaction;
    base::Shared<History> history;
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> recovery_entries;
    std::optional<std::filesystem::path> path;
    std::optional<std::uint32_t> merge_preview;
    base::Shared<Document> saved;
    std::uint64_t revision = 1;
    std::uint64_t saved_revision = 1;
    LayerId active_layer = 0;
    std::uint64_t serial = 0;
    std::optional<base::Shared<Document>> preview_stash;
    std::shared_ptr<const FontScope> font_scope;
    // Set once the document is closed: work on its snapshots in the
    // background reads it (as a request's stop flag) and stops.
    std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
    bool show_parents = false;

    DocState(Document document, std::optional<std::filesystem::path> file = std::nullopt);
    // Made where the values a state journals are whole, so that moving and
    // dropping states needs no more than this header.
    DocState(const DocState&);
    DocState(DocState&&) noexcept;
    DocState& operator=(const DocState&);
    DocState& operator=(DocState&&) noexcept;
    ~DocState();

    [[nodiscard]] std::string title() const;
    [[nodiscard]] bool dirty() const { return !doc.ptr_eq(saved); }
    // Raises the revision by one, saturating.
    void bump_revision();
    // Ends a data-merge preview: the stashed document comes back.
    void end_merge_preview();
    // Installs a snapshot and its selection, the selection's text offsets kept
    // inside the snapshot's text and on character boundaries.
    void install(base::Shared<Document> snapshot, Selection sel);
};

// What the PDF export hands back to "file.exportPdf".
struct PdfExport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    std::uint64_t pages = 0;
};

// The booklet a "file.printBooklet" call asks for.
struct BookletRequest {
    bool two_up_consecutive = false;
    // Points between the two pages of a sheet.
    double space_between = 0.0;
};

// A print job as "file.print" fills it (always collated and scaled to the paper).
struct PrintJob {
    std::optional<std::string> printer;
    std::string title;
    std::uint32_t copies = 1;
};

// A destination of the print spooler.
struct PrinterEntry {
    std::string name;
    bool is_default = false;
};

// One chapter's PDF and the size in points of each of its pages.
struct ChapterPdf {
    std::vector<std::uint8_t> bytes;
    std::vector<std::array<float, 2>> sizes;
    // The export's warnings, overset stories among them.
    std::vector<std::string> warnings;
};

// A book's PDF written as one file, its chapters added in book order (the
// pages of each written straight into the file, the faces they share embedded
// once), where the join of the chapters' own files would give the same pages.
struct ChapterPages {
    std::uint64_t pages = 0;
    // The export's warnings, overset stories among them.
    std::vector<std::string> warnings;
    // The pages its cross-references settled on, when it has any.
    std::shared_ptr<const velmora_compose::xref::XrefIndex> xref_pages;
};
class BookPdfWriter {
public:
    virtual ~BookPdfWriter() = default;
    // The chapter's pages added, exported as `export_chapter_pdf` does; none,
    // with nothing of it written, for a chapter that needs a file of its own.
    // `upcoming`, the chapters after it already loaded, in book order (none
    // for the last), may be composed meanwhile; each lives until its own
    // `add` or the writer's end.
    virtual std::expected<std::optional<ChapterPages>, EngineError> add(const Document& doc,
                                                                        std::span<const Document* const> upcoming) = 0;
    // The pages an earlier composition of the chapter settled its cross-references on
    // (`SavedXrefPages`), given before the `add` of the chapter or the one it is upcoming in:
    // its composition starts from them.
    virtual void start_xref_pages_from(const Document& doc,
                                       std::shared_ptr<const velmora_compose::xref::XrefIndex> pages) = 0;
    virtual std::expected<std::vector<std::uint8_t>, EngineError> finish() = 0;
};

// The story writers of "file.exportText": plain text, RTF and tagged text of
// one story of a document. They never fail.
struct StoryWriters {
    std::string (*plain)(const velmora_doc::story::Story&) = nullptr;
    std::string (*rtf)(const Document&, const velmora_doc::story::Story&) = nullptr;
    std::string (*tagged)(const Document&, const velmora_doc::story::Story&) = nullptr;
};

// The services of higher subsystems the session calls at fixed points. Each is
// empty until its subsystem installs it; an empty hook does nothing.
struct EngineHooks {
    // Run on every edited copy, in this order, before it becomes the snapshot
    // (the endnote story is brought up to date after them).
    std::function<void(Document&)> sync_placeholders;
    // With the document as it left the last copy, when this copy was made
    // from it (then only what changed since needs laying out); else null.
    std::function<void(Document&, const Document*)> flex_sync;
    // Smart Text Reflow on a copy of the active document for its primary story:
    // composes the story (composition cache) and adds or removes pages; answers
    // whether it ran (then the copy is installed).
    std::function<bool(Session&, Document&, StoryId)> reflow_primary_story;
    // Refreshes the live captions of a copy; answers whether anything changed.
    std::function<bool(Document&)> refresh_live_captions;
    // The booklet writer of "file.printBooklet": the active document's pages
    // imposed on printer spreads; `pages` of the answer counts the sheets.
    std::function<std::expected<PdfExport, EngineError>(Session&, const BookletRequest&)> print_booklet;
    // The PDF of "file.print": the active document with the options of
    // "file.exportPdf" as it stands (no flattening, no viewer settings);
    // `pages` of the answer is the number of pages selected.
    std::function<std::expected<PdfExport, EngineError>(Session&, const base::json::Value&)> print_pdf;
    // The print spooler: the command line of a job ("lp" first), its
    // submission (the error is the spooler's message) and the printers.
    std::function<std::vector<std::string>(const PrintJob&)> print_command;
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t>, const PrintJob&)> submit_print;
    // The submission itself, on the calling thread, where `submit_print` may
    // hand it to another (the window's); unset when they are the same.
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t>, const PrintJob&)> submit_print_here;
    std::function<std::vector<PrinterEntry>()> printers;
    // "book.exportPdf": one chapter's PDF with default options and a fresh
    // composition cache, and the join of the chapters' PDFs in order, both
    // under a standard ("" or "none", "x4", "a2b") and checked against it.
    std::function<std::expected<ChapterPdf, EngineError>(const Document&, std::string_view standard)>
        export_chapter_pdf;
    std::function<std::expected<std::vector<std::uint8_t>, EngineError>(std::span<const ChapterPdf>,
                                                                        std::string_view standard)>
        merge_pdfs;
    // The book written as one file, for a book without a standard; unset
    // where only the join is available.
    std::function<std::unique_ptr<BookPdfWriter>()> book_pdf_writer;
    // The text export's writers (installed by the application and test
    // harnesses, since the text exporters sit above the engine).
    StoryWriters story_writers;
};

namespace script {
struct Step;
struct ScriptRun;
}  // namespace script

// The pages the cross-references of documents written to files (saved, or
// exported as a book's chapters) settled on, by file, with the file's size
// and time of writing then: a book's export of such a file starts composing
// it from them. At most kMost files, the oldest forgotten first. Safe to
// use from several threads at once.
//
// A document saved before its index is built (its composition is under way)
// has its pages settled afterwards, on one batch worker (see `settle_later`).
class SavedXrefPages {
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

public:
    static constexpr std::size_t kMost = 256;
    // What a file was when it was last remembered: its size and time of
    // writing, and which remembering that was.
    class Written {
        friend class SavedXrefPages;
        Stamp stamp;
        std::uint64_t order = 0;
    };

    SavedXrefPages() = default;
    SavedXrefPages(const SavedXrefPages&) = delete;
    SavedXrefPages& operator=(const SavedXrefPages&) = delete;
    ~SavedXrefPages();

    // Remembers the pages of the file as it is now (none forgets them); what
    // the file was then, none when it is not there.
    std::optional<Written> remember(const std::filesystem::path& file,
                                    std::shared_ptr<const velmora_compose::xref::XrefIndex> pages);
    // Remembers them only while nothing was remembered of the file since
    // `at` and the file is still as it was then.
    void remember_if_still(const std::filesystem::path& file, const Written& at,
                           std::shared_ptr<const velmora_compose::xref::XrefIndex> pages);
    // Those of the file as it is now: none when it was written since, or never.
    [[nodiscard]] std::shared_ptr<const velmora_compose::xref::XrefIndex> of(const std::filesystem::path& file) const;

    // Builds the index of `doc` in `cache` (joining the composition under way)
    // on the batch worker, then remembers its pages for the file if it is
    // still as it was at `at`. A newer call for the same file replaces one
    // not started yet.
    void settle_later(const std::filesystem::path& file, const Written& at, base::Shared<Document> doc,
                      std::shared_ptr<velmora_compose::cache::Cache> cache);
    // Returns once nothing is left to settle.
    void wait_for_settling();
    // Drops what is not started yet and waits for what is; nothing is settled afterwards.
    void stop_settling();

private:
    [[nodiscard]] static std::optional<Stamp> stamp_of(const std::filesystem::path& file);
    struct Kept {
        Stamp stamp;
        std::shared_ptr<const velmora_compose::xref::XrefIndex> pages;
        std::uint64_t order = 0;
    };
    // The file as a key: its absolute path, its links resolved.
    [[nodiscard]] static std::filesystem::path key_of(const std::filesystem::path& file);
    void keep(const std::filesystem::path& key, Kept kept);
    void settle_on_worker(const std::stop_token& stop);
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Kept> kept_;
    std::uint64_t order_ = 0;

    struct Settling {
        Written at;
        base::Shared<Document> doc;
        std::shared_ptr<velmora_compose::cache::Cache> cache;
    };
    std::mutex settle_mutex_;
    std::condition_variable_any settle_changed_;
    std::map<std::filesystem::path, Settling> to_settle_;
    bool settling_ = false;  // the worker is at one
    bool stopped_ = false;
    std::jthread settler_;
};

class Session {
public:
    // A session over a command registry (the full one comes from cmd::command_specs()).
    explicit Session(cmd::Registry registry);
    Session(Session&&) = default;
    Session& operator=(Session&&) = default;
    ~Session();

    std::vector<DocState> docs;
    std::optional<std::size_t> active;
    Prefs prefs;
    // The composition cache shared by the engine, the interface's renderers
    // and the exporters; never null.
    std::shared_ptr<velmora_compose::cache::Cache> cache;
    std::unique_ptr<tooling::Tool> tool;
    ActionLog action_log;
    std::optional<cmd::find::FindContext> find;
    std::optional<base::Shared<Document>> clipboard;
    std::optional<std::filesystem::path> recovery_dir;
    // While set, "file.recovery.save" leaves the encoding and writing of each
    // checkpoint to the background writer (recovery::wait_for_background) and
    // answers at once: the interface's timer sets it, so that no frame waits
    // for a long document to be written out and flushed.
    bool checkpoints_in_background = false;
    std::optional<std::pair<base::Shared<velmora_doc::story::Story>, std::string>> clipboard_text;
    // The document the copied text came from, for the assets and anchored
    // objects inside it; set with the text clipboard.
    std::optional<base::Shared<Document>> clipboard_text_source;
    // The hyperlinks over the copied text, their sources as ranges of the
    // copied story (story 0), set with the text clipboard.
    std::vector<velmora_doc::Hyperlink> clipboard_text_links;
    // The serial numbers of the documents the copied text and the copied
    // objects came from: a link to a page leads there only within them.
    std::uint64_t clipboard_text_serial = 0;
    std::uint64_t clipboard_serial = 0;
    std::vector<tooling::UiRequest> ui_requests;
    TransformJournal transform_journal;
    std::optional<cmd::text::TypingFormat> typing_format;
    std::optional<cmd::library::Library> library;    // the open object library
    std::optional<cmd::book::Book> book;             // the open book
    std::shared_ptr<SavedXrefPages> saved_xref_pages = std::make_shared<SavedXrefPages>();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> conveyor;
    std::map<std::string, std::pair<base::json::Value, std::string>> source_fingerprints;
    // Content hashes of linked text files by where they lie, with the
    // fingerprint each was taken at (only files done being written).
    std::map<std::string, std::pair<velmora_doc::datamerge::Fingerprint, std::string>> link_hashes;
    // What the last links listing found comparing linked graphics with their bytes.
    std::shared_ptr<cmd::links::GraphicCheckMemo> link_checks;
    // What the last XML structure was read from (made by its first reading).
    std::shared_ptr<cmd::xml::StructureMemo> xml_structure_memo;
    // What the last document report written out kept of its parts' text (dropped when a document closes).
    std::shared_ptr<cmd::inspect::InspectMemo> inspect_memo;
    // The hyperlinks the last "hyperlink.list" listed, held, with its answer as JSON text.
    std::optional<std::pair<velmora_doc::SharedVec<velmora_doc::Hyperlink>, std::string>> hyperlink_listing;
    // The text-input composition: the document's serial number and the byte length of the pre-edit text.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> composition;
    // The graphic loaded for the place-gun tool.
    std::optional<cmd::file::PlaceCursor> place_load;
    // What "file.place" keeps of its reading and decoding (an empty memo asks
    // it to keep them), or takes from instead of doing them again (a memo
    // filled for the same parameters): a place made beside the window runs
    // its insertion again on the document the user changed meanwhile.
    std::shared_ptr<cmd::file::PlaceMemo> place_memo;
    bool caret_drag = false;
    // How many documents "file.new" has numbered ("Untitled-{n}").
    std::uint64_t untitled = 0;
    EngineHooks hooks;
    // The exporters by name (engine/exporters.hpp), installed by the formats;
    // shared with the interface's background tasks; never null.
    std::shared_ptr<exporters::Registry> exporters;

    [[nodiscard]] cmd::Registry registry() const { return registry_; }

    // Documents.
    std::size_t add_document(DocState state);
    void set_active(std::size_t index);
    void close_document(std::size_t index);
    std::expected<DocState*, EngineError> doc_mut();
    [[nodiscard]] const DocState* active_doc() const;
    [[nodiscard]] DocState* active_doc();
    [[nodiscard]] std::string page_label(std::size_t page_index) const;
    [[nodiscard]] std::optional<std::size_t> resolve_page(std::string_view text) const;

    // Runs a command by its exact name; the only way a command runs. Calls
    // nest (a handler may run commands); deeper than kMostNestedCalls fails
    // with "scripts nested too deeply" before anything runs.
    static constexpr std::size_t kMostNestedCalls = 64;
    cmd::Result execute(std::string_view name, const base::json::Value& params);
    // Runs script steps one after another through execute (engine/script.hpp).
    script::ScriptRun run_script(const std::vector<script::Step>& steps);
    // The "script.run" calls in progress (they nest at most
    // script::kMostNestedScripts deep).
    std::size_t script_depth = 0;
    // Every command's description, in registry order.
    [[nodiscard]] std::vector<cmd::CommandInfo> commands() const;

    // Copy-on-write edit of the active document: `fn(Document&, Selection&)`
    // works on copies and answers std::expected<R, EngineError>; on success the
    // copies become the snapshot and the selection.
    template <class F>
    auto edit(F&& fn) -> decltype(fn(std::declval<Document&>(), std::declval<Selection&>())) {
        const base::HeapScope in_edits(&edits_heap());
        DocState* state = active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        Document copy = *state->doc;
        Selection sel = state->selection;
        auto result = fn(copy, sel);
        if (!result) return result;
        install_edit(*state, std::move(copy), std::move(sel));
        return result;
    }

    // Tools and interactions.
    std::expected<void, EngineError> pointer(const tooling::PointerEvent& event, const tooling::ViewInfo& view);
    std::expected<bool, EngineError> tool_key(tooling::ToolKey key, tooling::Mods mods, const tooling::ViewInfo& view);
    [[nodiscard]] tooling::Cursor cursor(tooling::Mods mods, const tooling::ViewInfo& view, tooling::Point point) const;
    [[nodiscard]] std::vector<tooling::Overlay> overlays(const tooling::ViewInfo& view) const;
    [[nodiscard]] bool wants_text() const;
    void set_tool(std::string_view id);
    std::expected<void, EngineError> run_actions(std::vector<tooling::Action> actions);
    std::expected<void, EngineError> begin_interaction(std::string label);
    std::expected<void, EngineError> preview(std::string_view command, const base::json::Value& params);
    std::expected<void, EngineError> commit_interaction();
    void cancel_interaction();
    struct CompositionRange {
        StoryId story;
        std::optional<CellAddr> cell;
        std::uint64_t start;
        std::uint64_t end;
    };
    [[nodiscard]] std::optional<CompositionRange> composition_range() const;
    // Drops the text being composed: the document goes back to what it was before.
    void end_composition();
    // Keeps the text being composed as typed text, one undo step ("Type").
    void commit_composition();

    // Clears the find context unless it still belongs to the active document as it is.
    void refresh_find();

private:
    // The composition's document and its interaction, taken out of it; none when nothing is composed.
    std::optional<Interaction> take_composition(DocState*& state);

    cmd::Registry registry_;
    std::size_t execute_depth_ = 0;
    // The last snapshot the flexible-layout sync made, and the last one found
    // without a live caption: the next edit of either looks only at what it changed.
    std::optional<base::Shared<Document>> flex_synced_;
    // The synced snapshot that last edit started from: an undo goes back to it,
    // and the edit after the undo looks only at what it changed as well.
    std::optional<base::Shared<Document>> flex_synced_before_;
    std::optional<base::Shared<Document>> caption_free_;

    void install_edit(DocState& state, Document copy, Selection sel);
    // A document just added: when it holds no flex container or no live
    // caption, it is kept as the snapshot the first edit's sync or caption
    // search starts from, so that edit looks only at what it changed.
    void note_added(const DocState& state);
    [[nodiscard]] std::optional<tooling::ToolContext> tool_context(const tooling::ViewInfo& view) const;
    cmd::Result dispatch(std::string_view name, const base::json::Value& params);
    void journal_transform(std::string_view name, const base::json::Value& params);
    void smart_reflow(const cmd::CommandSpec& spec);
    void refresh_captions(const cmd::CommandSpec& spec);
};

// The text with every malformed UTF-8 sequence replaced by U+FFFD: how file
// paths and names are shown.
[[nodiscard]] std::string with_replacement_characters(std::string_view text);

// Keeps a text selection's offsets inside the story text of `doc` and on UTF-8
// character boundaries (after undo the selection may point past the text).
// A caret in a table cell moves into the cell that now owns its (clamped)
// slot and its offsets stay inside that cell's text, a caret in a footnote
// inside the note's text; when the table or note is gone the caret falls back
// to the story. A cell selection is limited to its table's grid and put in
// order, and dropped with its table.
void clamp_selection(const Document& doc, Selection& sel);

}  // namespace velmora_engine
