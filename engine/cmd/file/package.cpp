// "links.copyTo" and "file.package": placed files written out and relinked,
// and a document's package folder with its fonts, IDML, PDF and report.
#include "engine/cmd/file/package.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/commit.hpp"
#include "base/json/value.hpp"
#include "base/threads.hpp"
#include "base/utf8.hpp"
#include "compose/flow/composed_story.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "format/format.hpp"
#include "idml/export/exporter.hpp"

namespace velmora_engine::cmd::package {
namespace {

namespace fs = std::filesystem;
using base::json::Array;
using base::json::Object;
using base::json::Value;

// Two commands write a document's placed files and fonts into a chosen folder through a confining
// `OutputRoot`. Both go through the same two steps: a plan gives each asset a unique file name and
// a new link in a copy of the document, then the planned files are written in parallel. One
// command puts the relinked assets back into the open document. The other leaves the open document
// alone, saves the relinked copy with fonts, exports and a report, and holds every file under a
// temporary name until the last one is made. Lists of used names and copied files are passed along
// so that names stay unique.
constexpr CommandSpec kPackageSpecs[] = {
    {.name = "file.package",
     .label = "Package…",
     .menu = menus::kMenuFile,
     .params = "{dir: folder to create, idml?: true, pdf?: false, instructions?: text} — the document (its placed files relinked to Links/), Links/, the font files that draw its text in Document Fonts/ (fallback fonts included; unless their licence restricts it), an IDML copy, an optional PDF and a report → {dir, files, report}",
     .enabled = &cmd::has_doc,
     .run = &package,
     .record = true},
    {.name = "links.copyTo",
     .label = "Copy Link(s) To…",
     .params = "{dir, assets?: [asset ids] (default: all)} — write the placed files to `dir` and relink to the copies → {copied}",
     .enabled = &cmd::has_doc,
     .run = &copy_links,
     .record = true,
     .undo = true},
};

// Nested stories deeper than this below a story are not walked.
constexpr std::size_t kMaxPackageDepth = 16;

// Path bytes need not be valid UTF-8, while links, the report and the JSON answer are text. The
// conversion can lose bytes, so files are opened through the `fs::path` and not through this text.
std::string package_text(const fs::path& p) { return base::utf8::lossy(p.native()); }

// A missing key, a value that isn't text and an entry that isn't an object all give an empty
// string, so one odd list entry leaves a blank in the report and doesn't stop the package.
std::string package_string_field(const Value& entry, std::string_view key) {
    const Value* v = entry.is_object() ? entry.find(key) : nullptr;
    return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// Only a boolean true counts; text such as "true" or the number 1 reads as false.
bool package_true_field(const Value& entry, std::string_view key) {
    const Value* v = entry.is_object() ? entry.find(key) : nullptr;
    return v != nullptr && v->is_bool() && v->as_bool();
}

// Faces are compared by `id`, not by pointer, and kept in the order they are first met. A null
// face is skipped, so callers may dereference what the list holds.
void package_add_face(std::vector<velmora_fonts::fontdb::FaceRef>& faces, const velmora_fonts::fontdb::FaceRef& face) {
    if (!face) return;
    const bool known = std::any_of(faces.begin(), faces.end(), [&](const auto& f) { return f->id == face->id; });
    if (!known) faces.push_back(face);
}

// Runs `job` for 0 … count − 1 on up to four threads (on this one when there is one job).
void package_each(std::size_t count, const std::function<void(std::size_t)>& job) {
    // The smallest of the three limits wins: 10 jobs on 8 cores give 4 threads, 3 jobs give 3, and
    // no jobs give 0, which falls into the plain loop below and runs nothing.
    const std::size_t threads = std::min<std::size_t>({count, 4, std::size_t{base::usable_cores()}});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    // Declared before the workers so that it outlives them: the `jthread` destructors join at the
    // end of the function, and until then every worker reads this counter.
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The atomic increment hands each index to exactly one worker, and a worker ends at
            // the first index past the end. `job` therefore runs at the same time for different
            // indices and must not throw, since an exception leaving a thread ends the process.
            for (std::size_t i = next++; i < count; i = next++) job(i);
        });
    }
}

}  // namespace

std::span<const CommandSpec> specs() { return kPackageSpecs; }

// `only` left unset means every used asset, while an empty list selects none. The result holds
// pointers into `doc`, so `doc` must outlive it; the returned copy can be changed freely.
std::expected<WrittenLinks, EngineError> plan_links(const velmora_doc::Document& doc, const OutputRoot& root,
                                                    const fs::path& folder,
                                                    const std::optional<std::vector<velmora_doc::ids::AssetId>>& only) {
    if (auto made = root.validate_directory(folder); !made) return std::unexpected(made.error());
    WrittenLinks out{doc, {}, {}, {}};
    std::vector<std::string> used_names;
    for (const velmora_doc::ids::AssetId id : doc.used_assets()) {
        if (only && std::find(only->begin(), only->end(), id) == only->end()) continue;
        const base::Shared<velmora_doc::Asset>* found = doc.assets.find(id);
        // An asset with no bytes has nothing to write out, so it gets no file and keeps the link
        // it had.
        if (found == nullptr || (*found)->bytes->empty()) continue;
        const velmora_doc::Asset& asset = **found;
        const std::string source = asset.link.value_or(asset.name);
        // Assets from different folders can share a file name: links ending in "a/pic.png" and
        // "b/pic.png" become "pic.png" and "pic 2.png". The id in the fallback gives a name to an
        // asset whose own name leaves nothing usable.
        const std::string name = unique_name(safe_component(source, fmt::format("asset-{}", id)), used_names);
        const fs::path path = folder / fs::path(name);
        // The whole asset is copied and put back under the same id with only its link changed, so
        // whatever refers to that id in the document still finds it.
        velmora_doc::Asset relinked = asset;
        relinked.link = package_text(path);
        out.doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(std::move(relinked)));
        // These three lists run in parallel: index i names the path, the asset and the source of
        // one file. `write_planned` and `package` rely on that, so they must grow together.
        out.files.push_back(path);
        out.assets.push_back(id);
        // Points at the asset in the caller's document, not at the relinked one in `out.doc`, so
        // later changes to the links of the copy can't disturb the bytes being written.
        out.sources.push_back(&asset);
    }
    return out;
}

std::expected<void, EngineError> write_planned(const WrittenLinks& plan, const OutputRoot& root) {
    // The files are written side by side: most of the time goes to flushing
    // each one to the disk, which several at once do in less.
    std::vector<std::optional<EngineError>> failed(plan.files.size());
    // Each job writes only its own slot of `failed`, so the slots need no lock. After a stop the
    // remaining jobs still run, but each just records the stop and writes nothing.
    package_each(plan.files.size(), [&](std::size_t i) {
        if (base::cancel::ending()) {
            failed[i] = EngineError::doc(std::string(base::cancel::kStoppedText));
            return;
        }
        if (auto written = root.write(plan.files[i], *plan.sources[i]->bytes); !written) failed[i] = written.error();
    });
    // Looked through by index, not by time: if file 3 fails before file 1 does, the error of file
    // 1 is the one returned, so the answer doesn't depend on thread timing.
    for (const auto& failure : failed) {
        if (failure) return std::unexpected(*failure);
    }
    return {};
}

// The returned plan still points into `doc`, as after `plan_links`. An error from the writing step
// drops the plan, so the caller never gets links to files that failed.
std::expected<WrittenLinks, EngineError> write_links(const velmora_doc::Document& doc, const OutputRoot& root,
                                                     const fs::path& folder,
                                                     const std::optional<std::vector<velmora_doc::ids::AssetId>>& only) {
    auto plan = plan_links(doc, root, folder, only);
    if (!plan) return plan;
    if (auto written = write_planned(*plan, root); !written) return std::unexpected(written.error());
    return plan;
}

// Files go out first and the document is edited last, so a failed write or flush leaves its links
// as they were. This command doesn't hold its writes, so each file takes its place as soon as it
// is written.
Result copy_links(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "links.copyTo";
    const auto dir = params.is_object() ? str_param(params, "dir") : std::nullopt;
    if (!dir) return std::unexpected(bad(kCommand, "missing `dir`"));
    std::optional<std::vector<velmora_doc::ids::AssetId>> only;
    // Without an `assets` array `only` stays unset and all used assets are copied; an empty array
    // copies none. The lookup is good here because a `params` that isn't an object has already
    // failed for want of `dir`.
    if (const Value* list = params.find("assets"); list != nullptr && list->is_array()) {
        only.emplace();
        for (const Value& v : list->as_array()) {
            // Entries of another kind are passed over without an error: ["7", 7] selects just
            // asset 7.
            if (v.kind() == base::json::Kind::U64) only->push_back(v.as_u64());
        }
    }
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    // Keeps hold of the document the plan is made from, because the plan's sources point into its
    // assets while they are written.
    const auto snapshot = state->doc;
    auto root = OutputRoot::make(fs::path(std::string(*dir)));
    if (!root) return std::unexpected(root.error());
    auto written = write_links(*snapshot, *root, root->requested(), only);
    if (!written) return std::unexpected(written.error());
    // The renames must reach the disk before the edit, or a crash could leave a document that
    // links to files the folder doesn't have.
    if (auto flushed = root->flush_folders(); !flushed) return std::unexpected(flushed.error());
    const std::size_t copied = written->files.size();
    auto edited = session.edit([&](Document& doc, Selection&) -> Result {
        // Replaces the whole asset table with the plan's, which also carries the assets that were
        // not copied, unchanged.
        doc.assets = written->doc.assets;
        return Value();
    });
    if (!edited) return std::unexpected(edited.error());
    return Value(Object{{"copied", Value(static_cast<std::uint64_t>(copied))}});
}

void drawn_faces(const velmora_compose::ComposedStory& story, std::size_t depth,
                 std::vector<velmora_fonts::fontdb::FaceRef>& faces) {
    // The top story is depth 0 and each table cell or note adds one, so depth 16 is still walked
    // and 17 returns at once.
    if (depth > kMaxPackageDepth) return;
    for (const velmora_compose::FrameText& frame : story.frames) {
        for (const velmora_compose::Line& line : frame.lines) {
            for (const velmora_compose::PlacedGlyph& g : line.glyphs) {
                // Invisible glyphs put nothing on the page, so a face used by them alone isn't
                // collected.
                if (g.visible) package_add_face(faces, g.face);
            }
        }
        for (const auto& table : frame.tables) {
            for (const auto& cell : table.cells) {
                if (cell.story) drawn_faces(*cell.story, depth + 1, faces);
            }
        }
        for (const auto& note : frame.notes) {
            if (note.text) drawn_faces(*note.text, depth + 1, faces);
        }
    }
}

// The answer is the tail of a report line, and an empty one means the font's file is in the
// package. A copy that fails becomes a note and not an error, so one unreadable font doesn't stop
// the package. `copied`, `used` and `written` must be the same lists for every call of one
// package.
std::string copy_font(const OutputRoot& root, const velmora_fonts::fontdb::FontFace& face, const fs::path& folder,
                      std::vector<fs::path>& copied, std::vector<std::string>& used, std::vector<fs::path>& written) {
    using Kind = velmora_fonts::fontdb::FontSource::Kind;
    if (face.source.kind == Kind::CompiledIn) return " — included with Ambrel Zavedu";
    const fs::path* file = face.source.file();
    if (file == nullptr || file->empty()) return " — not copied: no font file";
    if (face.restricted_licence()) return " — not copied: its licence doesn't allow it";
    // Several faces can live in one font file, as in a collection: the first copies it, and the
    // others find it here and need no second copy.
    if (std::find(copied.begin(), copied.end(), *file) != copied.end()) return {};
    const std::string name = unique_name(safe_component(package_text(file->filename()), "font"), used);
    const fs::path destination = folder / fs::path(name);
    // The folder is made ready only once a font is really to be copied, so a package without any
    // needs no fonts folder.
    if (auto made = root.validate_directory(folder); !made) return fmt::format(" — not copied: {}", made.error().text());
    if (auto done = root.copy(*file, destination); !done) return fmt::format(" — not copied: {}", done.error().text());
    // Recorded only after the copy succeeds, so a later face from the same file isn't reported as
    // packaged when it is not.
    copied.push_back(*file);
    written.push_back(destination);
    return {};
}

// Removes the folders it holds when they are empty, unless disarmed.
struct PackageFolderCleanup {
    // Removed front to back, so inner folders must stand before the one that holds them. An empty
    // path marks a folder that was there before and must stay.
    std::vector<fs::path> folders;
    bool armed = true;
    explicit PackageFolderCleanup(std::vector<fs::path> made) : folders(std::move(made)) {}
    // A copy would run the destructor a second time on the same folders.
    PackageFolderCleanup(const PackageFolderCleanup&) = delete;
    PackageFolderCleanup& operator=(const PackageFolderCleanup&) = delete;
    ~PackageFolderCleanup() {
        if (!armed) return;
        for (const fs::path& folder : folders) {
            // `rmdir` refuses a folder with anything in it, so files already there survive; its
            // result is ignored because nothing more can be done at this point.
            if (!folder.empty()) ::rmdir(folder.c_str());  // only an empty folder goes
        }
    }
};

// Gathers the lists for the report, takes a snapshot, then makes the files in turn. Until the held
// files are released, any early return leaves the targets untouched and lets the destructors of
// `root` and `cleanup` tidy up.
Result package(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "file.package";
    const auto dir_text = params.is_object() ? str_param(params, "dir") : std::nullopt;
    if (!dir_text) return std::unexpected(bad(kCommand, "missing `dir`"));
    const fs::path dir{std::string(*dir_text)};
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    // A package that fails (a full disk) leaves no empty folders of its own
    // behind: the package folder when this command made it, and its two
    // folders inside (listed first, as they go first).
    std::error_code ignored;
    // Must come before `root`, for two reasons: whether the folder exists has to be asked before
    // anything makes it, and locals are destroyed in reverse order, so the held files go before
    // their folders are removed.
    PackageFolderCleanup cleanup({fs::exists(dir, ignored) ? fs::path() : dir});
    auto root = OutputRoot::make(dir);
    if (!root) return std::unexpected(root.error());
    // Every file of the package waits under its temporary name until all are
    // made: a package that fails or is stopped half-way leaves each file at
    // the folder as it was (and the files it held are removed with the root,
    // before the cleanup takes its empty folders).
    root->hold_writes();
    const std::string title = session.active_doc()->doc->title;
    // Shared by the document, the IDML and the PDF, which differ only in extension. The report's
    // heading uses the title as it stands.
    const std::string base_name = safe_component(title, "Untitled");

    const Value empty(Object{});
    auto fonts = session.execute("font.list", empty);
    if (!fonts) return std::unexpected(fonts.error());
    auto links = session.execute("links.list", empty);
    if (!links) return std::unexpected(links.error());
    // Unlike the font and link lists, a failed preflight isn't fatal: `checked` becomes a null
    // value and the report leaves the section out.
    auto preflight = session.execute("preflight.run", empty);
    if (base::cancel::ending()) return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
    const Value checked = preflight ? std::move(*preflight) : Value();

    // Fetched again after the commands above have run, and not kept from the first check. The
    // snapshot then feeds the links, the fonts and the exports, so they all describe one state of
    // the document.
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    const auto snapshot = state->doc;
    const std::uint32_t scope = state->font_scope ? state->font_scope->number() : 0;

    auto links_dir = root->child("Links");
    if (!links_dir) return std::unexpected(links_dir.error());
    auto fonts_dir = root->child("Document Fonts");
    if (!fonts_dir) return std::unexpected(fonts_dir.error());
    cleanup.folders.insert(cleanup.folders.begin(), {fs::exists(*links_dir, ignored) ? fs::path() : *links_dir,
                                                     fs::exists(*fonts_dir, ignored) ? fs::path() : *fonts_dir});
    auto relinked = plan_links(*snapshot, *root, *links_dir, std::nullopt);
    if (!relinked) return std::unexpected(relinked.error());
    // The copy inside the package finds its placed files beside it, wherever the package goes.
    for (std::size_t i = 0; i < relinked->assets.size(); ++i) {
        const base::Shared<velmora_doc::Asset>* found = relinked->doc.assets.find(relinked->assets[i]);
        if (found == nullptr) continue;
        velmora_doc::Asset asset = **found;
        // The plan's link holds the full output path; this replaces it with a relative one. For a
        // package in "/out/Book" the file stays "/out/Book/Links/pic.png" in `files`, while the
        // document says "Links/pic.png".
        asset.link = package_text(fs::path("Links") / relinked->files[i].filename());
        relinked->doc.assets.insert_or_assign(relinked->assets[i], base::Shared<velmora_doc::Asset>(std::move(asset)));
    }

    std::vector<fs::path> files = relinked->files;
    auto doc_path = package_output_path(dir, base_name, "velmora");
    if (!doc_path) return std::unexpected(doc_path.error());
    // The placed files are written while the document is encoded and written
    // beside them: both wait mostly on the disk.
    std::expected<void, EngineError> links_written;
    {
        // The writer and this thread both read `relinked`, so nothing may change it until the
        // block ends and the thread is joined. `links_written` is declared outside the block and
        // read only after that join.
        std::jthread link_writer([&] { links_written = write_planned(*relinked, *root); });
        auto native = velmora_format::save(relinked->doc);
        if (!native) {
            link_writer.join();
            return std::unexpected(
                EngineError::doc(fmt::format("can't write the packaged document: {}", native.error().text())));
        }
        if (auto done = root->write(*doc_path, *native); !done) {
            link_writer.join();
            return std::unexpected(done.error());
        }
    }
    if (!links_written) return std::unexpected(links_written.error());
    // Put at the front so that the answer lists the document first, followed by its links, fonts,
    // exports and report.
    files.insert(files.begin(), *doc_path);

    // Fonts of the font list.
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const velmora_fonts::fontdb::ScopedFonts scoped = db.scoped(scope);
    std::vector<std::uint32_t> listed;
    std::vector<fs::path> copied;
    std::vector<std::string> used_names;
    std::string font_lines;
    if (fonts->is_array()) {
        for (const Value& entry : fonts->as_array()) {
            const std::string family = package_string_field(entry, "family");
            const std::string style = package_string_field(entry, "style");
            const bool missing = package_true_field(entry, "missing") || package_true_field(entry, "styleMissing");
            const velmora_fonts::fontdb::FacePtr face = scoped.face(family, style);
            // Noted by id so that the fallback pass below can leave out the faces this list
            // already covers.
            listed.push_back(face->id);
            const std::string note =
                missing ? std::string(" — MISSING") : copy_font(*root, *face, *fonts_dir, copied, used_names, files);
            font_lines += fmt::format("  {} {}{}\n", family, style, note);
        }
    }

    // Fallback fonts that draw what the listed fonts lack.
    std::vector<velmora_fonts::fontdb::FaceRef> drawn;
    for (const auto id : snapshot->stories.keys()) {
        if (const auto composed = session.cache->get(*snapshot, id)) drawn_faces(*composed, 0, drawn);
    }
    // What remains are faces that drew glyphs without being in the font list, which are the
    // fallbacks.
    std::erase_if(drawn, [&](const auto& f) { return std::find(listed.begin(), listed.end(), f->id) != listed.end(); });
    // By family, then style, so the report reads the same whatever order the stories were walked
    // in: "Alpha Bold", "Alpha Regular", "Beta Bold".
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) {
        return std::pair<std::string_view, std::string_view>(a->family, a->style) <
               std::pair<std::string_view, std::string_view>(b->family, b->style);
    });
    std::string fallback_lines;
    for (const auto& face : drawn) {
        const std::string note = copy_font(*root, *face, *fonts_dir, copied, used_names, files);
        fallback_lines += fmt::format("  {} {}{}\n", face->family, face->style, note);
    }

    const Value* idml = params.find("idml");
    // On by default: only a boolean false turns the IDML off, so a missing `idml` or one of
    // another type still writes it.
    if (!(idml != nullptr && idml->is_bool() && !idml->as_bool())) {
        auto path = package_output_path(dir, base_name, "idml");
        if (!path) return std::unexpected(path.error());
        // Images are embedded here, so the IDML copy carries them itself, whereas the native
        // document refers to Links/.
        auto bytes = velmora_idml::export_::export_idml_with(relinked->doc, {.embed_images = true});
        if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
        if (auto done = root->write(*path, *bytes); !done) return std::unexpected(done.error());
        files.push_back(*path);
    }
    if (true_param(params, "pdf")) {
        auto path = package_output_path(dir, base_name, "pdf");
        if (!path) return std::unexpected(path.error());
        // The hook may be unset. Asking for a PDF then fails the whole command, and nothing held
        // so far reaches its target.
        if (!session.hooks.export_chapter_pdf) return std::unexpected(EngineError::doc("PDF export is not available"));
        auto pdf = session.hooks.export_chapter_pdf(relinked->doc, "");
        if (!pdf) return std::unexpected(pdf.error());
        if (auto done = root->write(*path, pdf->bytes); !done) return std::unexpected(done.error());
        files.push_back(*path);
    }

    std::string report = fmt::format("Package report: {}\n\n", title);
    // Instructions of white space alone are left out; others are printed as given, not trimmed.
    if (const auto instructions = str_param(params, "instructions");
        instructions && !base::utf8::trim_white_space(*instructions).empty()) {
        report += fmt::format("Instructions\n{}\n\n", *instructions);
    }
    report += "Fonts\n" + font_lines;
    if (!fallback_lines.empty()) report += "\nFallback fonts (for characters the fonts above lack)\n" + fallback_lines;
    report += "\nLinks\n";
    if (links->is_array()) {
        for (const Value& entry : links->as_array()) {
            report += fmt::format("  {} ({})\n", package_string_field(entry, "name"), package_string_field(entry, "status"));
        }
    }
    if (const Value* issues = checked.is_object() ? checked.find("issues") : nullptr; issues != nullptr && issues->is_array()) {
        // A preflight that ran and found nothing still gets its heading, with 0 issues, which
        // tells it apart from one that failed.
        report += fmt::format("\nPreflight: {} issue(s)\n", issues->as_array().size());
        for (const Value& issue : issues->as_array()) report += fmt::format("  {}\n", package_string_field(issue, "message"));
    }
    const fs::path report_path = dir / "Instructions.txt";
    // A view of the report's own storage, so the text must not change before the write; it is
    // moved into the answer only at the end.
    const auto report_bytes = std::span(reinterpret_cast<const std::uint8_t*>(report.data()), report.size());
    if (auto done = root->write(report_path, report_bytes); !done) return std::unexpected(done.error());
    files.push_back(report_path);
    // The last point at which the command can stop. A stop already under way is checked first, so
    // no claim is made then; once the claim succeeds, the files are renamed into place without
    // another check.
    if (base::cancel::ending() || !base::commit::claim())
        return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
    if (auto placed = root->release_held(); !placed) return std::unexpected(placed.error());
    if (auto flushed = root->flush_folders(); !flushed) return std::unexpected(flushed.error());
    // Disarmed only after the renames and the flush have succeeded; if either fails, the cleanup
    // still removes those of its folders that are empty.
    cleanup.armed = false;

    Array listed_files;
    for (const fs::path& f : files) listed_files.emplace_back(Value(package_text(f)));
    return Value(Object{{"dir", Value(std::string(*dir_text))},
                        {"files", Value(std::move(listed_files))},
                        {"report", Value(std::move(report))}});
}

}  // namespace velmora_engine::cmd::package
