// Files entering the application: display names, which files open as
// documents, where dropped files go, alerts and import warnings, and the
// File > Place of PDF files.
#include <fmt/format.h>

#include <mutex>

#include "ui/canvas/xf.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/files.hpp"
#include "ui/imports.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::Object;
using ui_test::Value;

// One log shared by the whole test process. The static is built on first use and outlives each
// test, so FilesApp empties it and tests clear it again between phases. The tests read it without
// the lock, which is why they call tasks.wait_all first wherever a command may still run on a
// worker.
std::vector<std::pair<std::string, std::string>>& file_calls() {
    static std::vector<std::pair<std::string, std::string>> log;
    return log;
}

// Places and IDML opens record from their workers.
std::mutex& file_calls_lock() {
    static std::mutex lock;
    return lock;
}

// The common body of the stubs: it logs the call, then picks the outcome from the text of "path"
// alone. "/in/broken.png" gives an error, "/x/warn.velmora" gives warnings, and other paths give
// an empty object. Params without a string path, such as the base64 ones of the import queue,
// succeed too.
velmora_engine::cmd::Result file_record(std::string_view name, const Value& params) {
    {
        // The inner block limits the lock to the append; the result is built after it is released.
        const std::lock_guard held(file_calls_lock());
        // Params are kept as compact JSON text so that a test can compare a whole call with one
        // string. The expected strings list their keys in alphabetical order.
        file_calls().emplace_back(std::string(name), ui_test::compact(params));
    }
    if (const Value* path = params.find("path"); path != nullptr && path->is_string()) {
        if (path->as_string().find("broken") != std::string::npos)
            return std::unexpected(velmora_engine::EngineError::doc("the file is damaged"));
        // The array mixes an empty string, a number and one real text. The tests expect just "Font
        // Minion missing" in the status and the alert, so the app has to drop the other two.
        if (path->as_string().find("warn") != std::string::npos)
            return Value(Object{{"warnings", base::json::Array{Value(""), Value(3), Value("Font Minion missing")}}});
    }
    return Value(Object{});
}
// A stub receives the session and the params but not the name it was registered under, so it
// passes that name itself. The text here has to agree with the entry in file_registry.
velmora_engine::cmd::Result file_open_stub(velmora_engine::Session&, const Value& p) { return file_record("file.open", p); }
velmora_engine::cmd::Result file_place_stub(velmora_engine::Session&, const Value& p) {
    return file_record("file.place", p);
}
velmora_engine::cmd::Result swatch_load_stub(velmora_engine::Session&, const Value& p) {
    return file_record("swatch.load", p);
}
velmora_engine::cmd::Result open_bytes_stub(velmora_engine::Session&, const Value& p) {
    return file_record("file.openBytes", p);
}
velmora_engine::cmd::Result open_idml_stub(velmora_engine::Session&, const Value& p) {
    return file_record("file.openIdml", p);
}
// Unlike the other stubs this one also does the work: it changes the active document, since the
// import tests check session.active afterwards. Params without a numeric "index" are just logged.
velmora_engine::cmd::Result activate_stub(velmora_engine::Session& s, const Value& p) {
    const Value* index = p.find("index");
    if (index != nullptr && index->is_number()) s.set_active(index->as_u64());
    return file_record("file.activate", p);
}

// Maps the command names the app sends to the recording stubs, so no real file is opened or
// placed. The array is static and stays valid after the return, even for a registry that refers to
// it.
velmora_engine::cmd::Registry file_registry() {
    using velmora_engine::cmd::CommandSpec;
    static const CommandSpec specs[] = {
        {.name = "file.open", .run = file_open_stub},
        {.name = "file.place", .run = file_place_stub},
        {.name = "swatch.load", .run = swatch_load_stub},
        {.name = "file.openBytes", .run = open_bytes_stub},
        {.name = "file.openIdml", .run = open_idml_stub},
        {.name = "file.activate", .run = activate_stub},
    };
    return specs;
}

// An app over the stub registry with default services and no document. Tests that need a document
// call open, and those that need a picker, a file reader or an import queue set that service
// themselves.
struct FilesApp {
    velmora_ui::VelmoraApp app{velmora_engine::Session(file_registry()), velmora_ui::Services{}};
    // Drops what earlier tests left in the shared log. The app member is constructed before this
    // body runs, so a call made during its construction would be dropped as well.
    FilesApp() { file_calls().clear(); }
    // Takes the number of pages of each spread: {1, 2, 2} makes three spreads with pages 1, 2-3
    // and 4-5. The new document becomes the active one before its view is touched.
    void open(std::vector<std::size_t> spread_pages) {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of(std::move(spread_pages))));
        app.session.set_active(app.session.docs.size() - 1);
        // show dereferences this rectangle and counts on its size, so open has to come before
        // show.
        app.canvas_rect = velmora_ui::WindowRect{0, 0, 800, 600};
        app.view_mut()->zoom = 1;
    }
    // The window point of a spread point, the view moved there first.
    velmora_ui::canvas::ScreenPoint show(std::size_t spread, velmora_geom::Point at) {
        // The layout gives each spread a slot whose transform takes spread coordinates to canvas
        // coordinates.
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*app.session.active_doc()->doc, false);
        const velmora_geom::Point p = zavedu.slots[spread].xf.apply(at);
        // 400 and 300 are half of the 800 by 600 canvas set in open. At zoom 1 the point therefore
        // lands in the middle of the canvas, well inside it, whichever spread it is on.
        app.view_mut()->origin = {p.x - 400, p.y - 300};
        return velmora_ui::canvas::Xf::of(*app.view(), *app.canvas_rect).to_screen({p.x, p.y});
    }
};

// A PDF file of `pages` empty pages, with a correct cross-reference table.
std::string files_pdf(int pages) {
    // The position in this list fixes the object number: index 0 is object 1, the catalog, index 1
    // is object 2, the page tree, and the pages follow from 3. The literal references rely on this
    // order.
    std::vector<std::string> objects;
    std::string kids;
    // For three pages this gives "3 0 R 4 0 R 5 0 R ".
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + i);
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The header line is 9 bytes long, so object 1 starts at 9.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    // Where the "xref" keyword will begin; the number after startxref must be this one.
    const std::size_t xref = out.size();
    // One entry more than there are objects, because entry 0 heads the list of free objects. A
    // one-page file has three objects and a table of four entries.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    // PDF wants table entries of exactly 20 bytes. Ten digits, a space, five digits, a space, "n",
    // a space and the newline add up to that, so the space before the newline has to stay.
    for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
    // The percent sign means nothing to fmt, so both signs of "%%EOF" reach the file as PDF
    // requires.
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return out;
}

TEST(Files, DisplayNamesAndDocumentNames) {
    // A trailing slash or "/." is passed over to reach the last real name, while a path ending in
    // ".." has none and comes back whole. A path that is not a string gives way to "name", and
    // params with neither give an empty name.
    const std::pair<const char*, const char*> names[] = {
        {R"({"path": "/a/b/photo.jpg"})", "photo.jpg"},
        {R"({"path": "/a/b/"})", "b"},
        {R"({"path": "/a/b/."})", "b"},
        {R"({"path": "/a/b/.."})", "/a/b/.."},
        {R"({"path": "/"})", "/"},
        {R"({"name": "Scan.tif", "base64": ""})", "Scan.tif"},
        {R"({"path": 3, "name": "x"})", "x"},
        {"[]", ""},
    };
    for (const auto& [params, name] : names) EXPECT_EQ(velmora_ui::file_display_name(ui_test::json(params)), name) << params;
    // The lone byte E9 is not valid UTF-8 and has to come out as U+FFFD, the bytes EF BF BD. The
    // dot after it also ends the hex escape; a hex digit there would be read as part of it.
    EXPECT_EQ(velmora_ui::file_display_name(Value(Object{{"path", "/tmp/caf\xE9.png"}})), "caf\xEF\xBF\xBD.png");

    // The extension is matched in any case, and the last one counts, so "a.b.velmora" is a
    // document.
    for (const char* yes : {"a.velmora", "A.IDML", "x.indd", "x.INDT", "a.b.velmora"})
        EXPECT_TRUE(velmora_ui::opens_as_document(yes)) << yes;
    // "idml" is a bare name without a dot, and "a.velmora.jpg" ends in an image extension.
    for (const char* no : {"idml", ".idm", "a.pdf", "a.velmora.jpg", ""})
        EXPECT_FALSE(velmora_ui::opens_as_document(no)) << no;
}

TEST(Files, DroppedFilesGoToTheirCommands) {
    FilesApp f;
    f.open({1, 2, 2});
    // The second page of the third spread is page 5.
    const auto page = f.app.session.active_doc()->doc->spreads[2]->pages[1];
    // The point is 30 right of the page's left edge and 40 down, in the coordinates of the spread.
    // The "x" and "y" of the place call are expected in the same coordinates.
    const auto at = f.show(2, {page.x + 30, 40});
    (void)f.app.open_dropped_at("/in/Colours.ASE", at);
    (void)f.app.open_dropped_at("/in/Story.IDML", at);
    // Waiting here puts the call for Story.IDML into the log before the next file is dropped, so
    // the indices below do not depend on how fast a worker is.
    f.app.tasks.wait_all(f.app);  // opened beside the window
    (void)f.app.open_dropped_at("/in/book.VELMORA", at);
    for (int i = 0; i < 3; ++i) (void)f.app.open_dropped_at(fmt::format("/in/p{}.jpg", i), at);
    f.app.tasks.wait_all(f.app);  // placed beside the window, one after another
    const auto& log = file_calls();
    // One swatch load, two opens and three places. The assertion ends the test before a short log
    // could be indexed past its end.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], (std::pair<std::string, std::string>{"swatch.load", R"({"path":"/in/Colours.ASE"})"}));
    EXPECT_EQ(log[1].first, "file.open");
    EXPECT_EQ(log[2].first, "file.open");
    const Value placed = ui_test::json(log[3].second.c_str());
    EXPECT_EQ(log[3].first, "file.place");
    // Page numbers count from 1 and spread indices from 0: page 5 belongs to spread index 2.
    EXPECT_EQ(placed.find("page")->as_u64(), 5u);
    EXPECT_EQ(ui_test::compact(*placed.find("spread")), R"({"index":2,"kind":"doc"})");
    // The point has gone to window pixels and back, so a small rounding error is allowed. The
    // later images are compared exactly, because they start from the same window point.
    EXPECT_NEAR(placed.find("x")->as_f64(), page.x + 30, 1e-3);
    EXPECT_NEAR(placed.find("y")->as_f64(), 40, 1e-3);
    EXPECT_EQ(placed.find("loadCursor"), nullptr);
    // All three images of one drop land at the same point, in order.
    for (int i = 1; i < 3; ++i) {
        const Value next = ui_test::json(log[3 + i].second.c_str());
        EXPECT_EQ(next.find("path")->as_string(), fmt::format("/in/p{}.jpg", i));
        EXPECT_EQ(next.find("x")->as_f64(), placed.find("x")->as_f64());
        EXPECT_EQ(next.find("page")->as_u64(), 5u);
    }

    // A parent spread: its reference, no page.
    {
        // A copy of the second spread serves as the only parent spread. It gets another id, since
        // the copy would otherwise carry that of the spread it came from.
        velmora_doc::page::Spread parent = *f.app.session.docs[0].doc->spreads[1];
        parent.id = 700;
        f.app.session.docs[0].doc.make_mut().parents =
            velmora_doc::SpreadList{base::Shared<velmora_doc::page::Spread>(std::move(parent))};
    }
    f.app.session.docs[0].show_parents = true;
    file_calls().clear();
    (void)f.app.open_dropped_at("/in/p.jpg", std::nullopt);
    f.app.tasks.wait_all(f.app);
    // The drop had no window point, yet the call still has to name the parent spread. at() throws
    // if nothing was logged, where an index would be undefined behaviour.
    const Value parent = ui_test::json(file_calls().at(0).second.c_str());
    EXPECT_EQ(parent.find("spread")->find("kind")->as_string(), "parent");
    EXPECT_EQ(parent.find("page"), nullptr);
}

TEST(Files, FailuresAndWarningsBecomeAlerts) {
    FilesApp f;
    // No document: only the path, and the refusal is an alert in place of the open dialog.
    f.app.dialog = velmora_ui::dialogs::Dialog::create("preferences", Value());
    (void)f.app.open_dropped_at("/in/broken.png", std::nullopt);
    // Read without a wait: with no document open, the place has already run when open_dropped_at
    // returns.
    EXPECT_EQ(file_calls().at(0).second, R"({"path":"/in/broken.png"})");
    ASSERT_TRUE(f.app.dialog.has_value());
    EXPECT_EQ(f.app.dialog->id, "alert");
    // The title follows the command, place here and open further down, and the message is worded
    // for the user instead of repeating the engine's "the file is damaged".
    EXPECT_EQ(f.app.dialog->s("title"), "Can't Place the File");
    EXPECT_EQ(f.app.dialog->s("file"), "broken.png");
    EXPECT_EQ(f.app.dialog->s("message"),
              "\u201Cbroken.png\u201D is damaged and can't be read. Try opening it in its own program and saving it "
              "again.");
    (void)f.app.open_file("file.open", ui_test::json(R"({"name": "broken.velmora", "path": "/x/broken.velmora"})"));
    // The alert of the failed place is still open at this point, so the new one has to replace it.
    EXPECT_EQ(f.app.dialog->s("title"), "Can't Open the File");

    // Without this reset the old alert would satisfy the check for a dialog below.
    f.app.dialog.reset();
    auto done = f.app.open_file("file.open", ui_test::json(R"({"path": "/x/warn.velmora"})"));
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->find("warnings") != nullptr) << "the result is the command's";
    EXPECT_EQ(f.app.ui.status, "warn.velmora: Font Minion missing");
    ASSERT_TRUE(f.app.dialog.has_value());
    EXPECT_EQ(f.app.dialog->s("title"), "Import Warnings");
    EXPECT_EQ(f.app.dialog->s("message"), "Font Minion missing");
    // No warnings: no alert.
    f.app.dialog.reset();
    (void)f.app.open_file("file.open", ui_test::json(R"({"path": "/x/fine.velmora"})"));
    EXPECT_FALSE(f.app.dialog.has_value());

    // An IDML package opens beside the window: its failure and its warnings come when it ends.
    for (const char* name : {"broken", "warn"}) {
        // The second round must start without the alert of the first, or the check straight after
        // the call would fail.
        f.app.dialog.reset();
        (void)f.app.open_file("file.open", Value(Object{{"path", fmt::format("/x/{}.idml", name)}}));
        // This holds for a fast worker too only if the alert is raised during wait_all, not by the
        // worker itself.
        EXPECT_FALSE(f.app.dialog.has_value()) << name;
        f.app.tasks.wait_all(f.app);
        ASSERT_TRUE(f.app.dialog.has_value()) << name;
        // name is a char pointer, so it is wrapped in a string_view to compare the text and not
        // the address.
        EXPECT_EQ(f.app.dialog->s("title"), std::string_view(name) == "broken" ? "Can't Open the File" : "Import Warnings");
    }
    EXPECT_EQ(f.app.ui.status, "warn.idml: Font Minion missing");
}

TEST(Files, PlacingPdfFilesFromThePicker) {
    FilesApp f;
    f.open({1});
    std::map<std::string, std::string> files{
        {"/in/one.pdf", files_pdf(1)}, {"/in/three.PDF", files_pdf(3)}, {"/in/fake.pdf", "not a pdf"}};
    std::string picked;
    // picked is captured by reference, so a round chooses its file by assigning to it before
    // pick_and_open.
    f.app.services.pick_file = [&](std::string_view) { return std::optional<std::string>(picked); };
    f.app.services.read_file = [&](std::string_view path) -> std::expected<std::string, std::string> {
        // at() throws for an unknown path. "/in/photo.jpg" is left out of the map, so the Open
        // case at the end also shows that its file is not read through this service.
        return files.at(std::string(path));
    };
    // A PDF with one page offers no choice of page, and one that can't be parsed has no page
    // count. Both go straight to the command, which is left to judge the file.
    for (const char* path : {"/in/one.pdf", "/in/fake.pdf"}) {
        file_calls().clear();
        picked = path;
        (void)f.app.pick_and_open("place");
        f.app.tasks.wait_all(f.app);
        ASSERT_EQ(file_calls().size(), 1u) << path;
        EXPECT_EQ(file_calls()[0].first, "file.place");
        // Doubled braces in a fmt string print as single ones, giving
        // {"loadCursor":true,"path":"/in/one.pdf"}.
        EXPECT_EQ(file_calls()[0].second, fmt::format(R"({{"loadCursor":true,"path":"{}"}})", path));
    }
    file_calls().clear();
    picked = "/in/three.PDF";
    // The pick succeeds with a null value, because with three pages nothing is placed until the
    // dialog is answered.
    EXPECT_TRUE(f.app.pick_and_open("place")->is_null());
    EXPECT_TRUE(file_calls().empty());
    ASSERT_TRUE(f.app.dialog.has_value());
    EXPECT_EQ(f.app.dialog->id, "pdfImport");
    EXPECT_EQ(f.app.dialog->s("page"), "1");
    EXPECT_EQ(f.app.dialog->n("pages"), 3);
    // The dialog remembers the document by serial and not by index, since an index shifts when an
    // earlier document closes. n() yields a double, hence the cast.
    EXPECT_EQ(f.app.dialog->n("target"), static_cast<double>(f.app.session.active_doc()->serial));
    // Open takes any file to "file.open".
    picked = "/in/photo.jpg";
    (void)f.app.pick_and_open("open");
    EXPECT_EQ(file_calls().back(), (std::pair<std::string, std::string>{"file.open", R"({"path":"/in/photo.jpg"})"}));
}

// Files that arrive later through the import queue.
struct ImportApp : FilesApp {
    std::shared_ptr<velmora_ui::ImportQueue> queue = std::make_shared<velmora_ui::ImportQueue>();
    ImportApp() {
        // The rig and the app share one queue: arrive pushes into it and import_step takes from
        // it.
        app.services.imports = queue;
        app.started = true;
        open({1});
        open({1});  // two documents; the second is active
    }
    [[nodiscard]] std::uint64_t serial(std::size_t i) const { return app.session.docs[i].serial; }
    // Plays one whole arrival: queue the file, run a step, then wait for workers, so the log can
    // be read on return. target is a document's serial; nullopt stands for a file without one.
    void arrive(std::string kind, std::string name, std::string bytes, std::optional<std::uint64_t> target) {
        queue->push({target, std::move(kind), std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        velmora_ui::imports::import_step(app);
        app.tasks.wait_all(app);  // a file placed lands beside the window
    }
};

TEST(Imports, FilesAreRoutedByKindAndName) {
    ImportApp f;
    const std::string b64 = "YWJj";  // "abc"
    struct Case {
        const char* kind;
        const char* name;
        std::vector<std::pair<std::string, std::string>> calls;
    };
    const auto activate = [](int index) {
        return std::pair<std::string, std::string>{"file.activate", fmt::format(R"({{"index":{}}})", index)};
    };
    // "YWJj" is "abc" in base64. Documents open without activating the target and lose just their
    // last extension, so "a.b.velmora" is named "a.b". The other files activate the target first,
    // even in the later rows where it is active already. "Inks.ASE" reaches swatch.load by its
    // name, "inks.act" by its kind.
    const Case cases[] = {
        {"open", "a.b.velmora", {{"file.openBytes", R"({"base64":"YWJj","name":"a.b"})"}}},
        {"other", "README", {{"file.openBytes", R"({"base64":"YWJj","name":"README"})"}}},
        {"drop", "Story.IDML", {{"file.openIdml", R"({"base64":"YWJj","name":"Story"})"}}},
        {"open", "photo.jpg", {activate(0), {"file.place", R"({"base64":"YWJj","name":"photo.jpg"})"}}},
        {"place", "photo.jpg",
         {activate(0), {"file.place", R"({"base64":"YWJj","loadCursor":true,"name":"photo.jpg"})"}}},
        {"place", "Inks.ASE", {activate(0), {"swatch.load", R"({"base64":"YWJj"})"}}},
        {"swatches", "inks.act", {activate(0), {"swatch.load", R"({"base64":"YWJj"})"}}},
    };
    for (const Case& c : cases) {
        file_calls().clear();
        f.arrive(c.kind, c.name, "abc", f.serial(0));
        EXPECT_EQ(file_calls(), c.calls) << c.kind << " " << c.name;
        // A dialog left open would make the next arrival be discarded, as checked further down.
        f.app.dialog.reset();
    }
    // A one-page PDF opened: placed at once.
    file_calls().clear();
    f.arrive("open", "one.pdf", files_pdf(1), f.serial(0));
    EXPECT_EQ(file_calls().back().first, "file.place");

    // While a dialog is open, arrivals are discarded with a status.
    file_calls().clear();
    f.app.dialog = velmora_ui::dialogs::Dialog::create("preferences", Value());
    // Pushed without a step of its own, so the step inside arrive finds two files. It discards
    // both, and the status names the last one.
    f.queue->push({f.serial(0), "place", "x.jpg", {}});
    f.arrive("place", "y.jpg", "", f.serial(0));
    EXPECT_TRUE(file_calls().empty());
    EXPECT_EQ(f.app.ui.status, "y.jpg: import cancelled while a dialog is open; choose the file again");
    EXPECT_EQ(f.app.dialog->id, "preferences");

    // No target: nothing lands anywhere.
    f.app.dialog.reset();
    f.arrive("place", "z.jpg", "", std::nullopt);
    EXPECT_TRUE(file_calls().empty());
    EXPECT_EQ(f.app.ui.status, "z.jpg: Import cancelled: the originating document has closed");
}

TEST(Imports, MultiPagePdfWaitsForItsPage) {
    ImportApp f;
    f.arrive("place", "three.PDF", files_pdf(3), f.serial(0));
    // ImportApp leaves the second document active, so index 0 can come only from the file.activate
    // call, which the stub carries out.
    EXPECT_EQ(f.app.session.active, std::optional<std::size_t>(0)) << "the target is active again";
    ASSERT_TRUE(f.app.dialog.has_value());
    EXPECT_EQ(f.app.dialog->id, "pdfImport");
    EXPECT_TRUE(f.app.dialog->b("async"));
    EXPECT_EQ(f.app.dialog->s("page"), "1");
    EXPECT_EQ(f.app.dialog->n("pages"), 3);
    ASSERT_TRUE(f.app.pending_pdf_import.has_value());
    // A step compares the pending file with its dialog and its target. With both still there it
    // must change nothing.
    velmora_ui::imports::import_step(f.app);
    EXPECT_TRUE(f.app.pending_pdf_import.has_value()) << "kept while its dialog is open";

    file_calls().clear();
    // Another document is made active so that confirming has to activate the target again before
    // it places.
    f.app.session.set_active(1);
    // The dialog is closed and the import confirmed with no step between them. A step that finds
    // the dialog gone drops the pending file, as the end of this test shows.
    f.app.dialog.reset();
    auto placed = velmora_ui::imports::confirm_pdf_import(f.app, 2, "crop");
    ASSERT_TRUE(placed.has_value());
    f.app.tasks.wait_all(f.app);
    ASSERT_EQ(file_calls().size(), 2u);
    EXPECT_EQ(file_calls()[0].first, "file.activate");
    const Value params = ui_test::json(file_calls()[1].second.c_str());
    EXPECT_EQ(file_calls()[1].first, "file.place");
    EXPECT_EQ(params.find("pdfPage")->as_u64(), 2u);
    // The file arrived with kind "place", and that is still honoured after the detour through the
    // dialog.
    EXPECT_TRUE(params.find("loadCursor")->as_bool());
    // The first confirmation used up the pending file, so a second one has nothing to place.
    EXPECT_EQ(velmora_ui::imports::confirm_pdf_import(f.app, 1, "crop").error(), "PDF import cancelled: no pending file");

    // The target closes while the dialog is open: the dialog goes, with a status.
    f.arrive("drop", "three.pdf", files_pdf(3), f.serial(0));
    ASSERT_TRUE(f.app.pending_pdf_import.has_value());
    // This removes the target. Index 0 then belongs to the document that was second, and the next
    // arrival is aimed at that one.
    f.app.session.close_document(0);
    velmora_ui::imports::import_step(f.app);
    EXPECT_FALSE(f.app.pending_pdf_import.has_value());
    EXPECT_FALSE(f.app.dialog.has_value());
    EXPECT_EQ(f.app.ui.status, "PDF import cancelled: the originating document has closed");

    // Cancelled dialog: the pending file goes quietly.
    f.arrive("drop", "three.pdf", files_pdf(3), f.serial(0));
    ASSERT_TRUE(f.app.pending_pdf_import.has_value());
    f.app.dialog.reset();
    // Clears the message of the previous phase, so that an empty status afterwards shows the step
    // wrote none.
    f.app.ui.status.clear();
    velmora_ui::imports::import_step(f.app);
    EXPECT_FALSE(f.app.pending_pdf_import.has_value());
    EXPECT_TRUE(f.app.ui.status.empty());
}

}  // namespace
