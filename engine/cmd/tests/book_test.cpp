// Books: the book file, the commands that change and list it, continuous page
// numbering and style synchronisation over chapter files in a scratch folder,
// the rewrite checks and the chapter batch.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/cmd/longdoc/book.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/file_access.hpp"
#include "format/format.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;
namespace book = velmora_engine::cmd::book;

// Makes a new folder with a unique name and returns its path, or an empty path when the folder
// cannot be made. mkdtemp writes the final name over the X characters, so it needs a string it can
// change.
fs::path book_scratch(std::string_view stem) {
    std::string pattern = "/tmp/" + std::string(stem) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    // Resolves links on the way to the folder, such as a /tmp that is itself a link, so that paths
    // built from the result compare equal to resolved ones.
    return fs::canonical(pattern);
}

// Returns the exact bytes of the file, with no newline translation, so tests can compare a file
// before and after a command. A file that cannot be opened reads as an empty string.
std::string book_read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Value book_path_param(const fs::path& path) { return Value(base::json::Object{{"path", path.string()}}); }

// A native document of `pages` pages (none at all for 0) written at `path`.
void write_chapter(const fs::path& path, std::uint64_t pages, std::string_view title = "Chapter") {
    velmora_doc::build::NewDocument params;
    // The builder is asked for at least one page; for a chapter without pages, the spreads it made
    // are replaced by an empty list further down.
    params.pages = pages == 0 ? 1 : pages;
    params.title = std::string(title);
    auto doc = velmora_engine::Document::make(params);
    // A fatal assertion needs a function that returns nothing. It leaves only this helper, so the
    // calling test goes on after the failure is recorded.
    ASSERT_TRUE(doc);
    if (pages == 0) doc->spreads = velmora_doc::SpreadList();
    auto bytes = velmora_format::save(*doc);
    ASSERT_TRUE(bytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// Loads a chapter straight from its bytes, without the session. Because it returns a value it can
// only record a non-fatal failure, and then hands back an empty document so that the caller can go
// on.
velmora_engine::Document read_chapter(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = velmora_engine::cmd::file::from_bytes(bytes);
    EXPECT_TRUE(doc) << path;
    return doc ? std::move(*doc) : velmora_engine::Document();
}

std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // The order of a directory listing is unspecified, so the names are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own scratch folder and a new session. The open book lives in that session,
// so commands run one after another in a test act on the same book, and none carries over to the
// next test.
class BookTest : public ::testing::Test {
protected:
    void SetUp() override { dir = book_scratch("velmora-book"); }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up cannot hide the
        // result of the test.
        fs::remove_all(dir, ec);
    }

    // A book at dir/book.vmbook holding the chapters given.
    void open_book_of(std::initializer_list<std::string> chapters) {
        // Creating a book also opens it, and the adds that follow go to that open book. Chapters
        // must already exist on disk, since adding a missing file is refused. With no place given
        // they are appended, so the book keeps the order of the list.
        ASSERT_TRUE(s.execute("book.new", book_path_param(dir / "book.vmbook")));
        for (const auto& chapter : chapters) {
            auto added = s.execute("book.add", Value(base::json::Object{{"path", chapter}}));
            ASSERT_TRUE(added) << error_text(added);
        }
    }

    // Takes the parameters as JSON text. Paths that need escaping are better passed through a
    // built object, as the calls with book_path_param do.
    cmd::Result run(std::string_view name, std::string_view params = "{}") { return s.execute(name, json(params)); }

    Session s = velmora_engine::new_session();
    fs::path dir;
};

TEST_F(BookTest, TheBookFileReadsAndWritesItsTwoKeys) {
    ASSERT_TRUE(s.execute("book.new", book_path_param(dir / "empty.vmbook")));
    // The comparison is byte for byte: two-space indentation, an empty list on one line and no
    // newline at the end.
    EXPECT_EQ(book_read_text(dir / "empty.vmbook"), "{\n  \"documents\": [],\n  \"styleSource\": 0\n}");
    // Absent keys take their defaults, unknown keys are ignored, an array is read by position, and
    // the last of two equal keys wins. Parsing alone keeps a repeated chapter and accepts source 7
    // for two documents; those are dealt with when a book is opened or synchronised.
    const struct {
        const char* text;
        std::vector<std::string> documents;
        std::uint64_t source;
    } read_cases[] = {
        {"{}", {}, 0},
        {R"({"documents": ["a.vmd", "a.vmd"], "styleSource": 7, "extra": {"x": 1}})", {"a.vmd", "a.vmd"}, 7},
        {R"([["b.vmd"], 1])", {"b.vmd"}, 1},
        {R"({"documents": ["x"], "documents": ["y"]})", {"y"}, 0},
    };
    for (const auto& c : read_cases) {
        auto read = book::parse(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        EXPECT_EQ(read->documents, c.documents) << c.text;
        EXPECT_EQ(read->style_source, c.source) << c.text;
    }
    // In turn: a value that is no book at all, a negative source, a fractional source, a document
    // that is not a string, and JSON that ends too early.
    for (const char* bad : {"5", R"({"styleSource": -1})", R"({"styleSource": 1.5})", R"({"documents": [1]})", "{"}) {
        EXPECT_FALSE(book::parse(bad)) << bad;
    }
    EXPECT_NE(book::parse("5").error().find("expected struct Book"), std::string::npos) << book::parse("5").error();

    {
        // The stream lives in its own block so that it is closed, and its text written out, before
        // the command reads the file.
        std::ofstream out(dir / "list.vmbook");
        out << R"({"documents": ["one.vmd", "/abs/two.vmd"], "styleSource": 1})";
    }
    auto opened = s.execute("book.open", book_path_param(dir / "list.vmbook"));
    ASSERT_TRUE(opened) << error_text(opened);
    // No one.vmd exists in the scratch folder, yet the book opens: opening does not require the
    // chapters to be there. Comparing the whole object also shows that no warnings are given.
    EXPECT_EQ(*opened, json(R"({"documents": 2})"));
    {
        std::ofstream out(dir / "bad.vmbook");
        out << "[1, 2, 3]";
    }
    // Only the start is compared, since the parser's own explanation follows it.
    EXPECT_TRUE(error_text(s.execute("book.open", book_path_param(dir / "bad.vmbook")))
                    .starts_with("invalid parameters for `book.open`: not a book: "));
    EXPECT_EQ(s.book->documents.size(), 2u);  // the failed open kept the open book
    EXPECT_EQ(error_text(run("book.open")), "invalid parameters for `book.open`: `path` required");
    ASSERT_TRUE(run("book.close"));
    EXPECT_FALSE(s.book);
    EXPECT_TRUE(error_text(run("book.list")).ends_with("no book open"));
}

TEST_F(BookTest, AddingAndRemovingChaptersKeepsTheFileAndTheStyleSourceInStep) {
    for (const char* name : {"A.vmd", "B.vmd", "C.vmd", "D.vmd"}) write_chapter(dir / name, 1);
    open_book_of({"B.vmd"});
    // `at` 0 puts a chapter first; -1, 1.5 and a place past the end append.
    ASSERT_TRUE(run("book.add", R"({"path": "A.vmd", "at": 0})"));
    // A place that is not a whole number from 0 up counts as no place at all.
    ASSERT_TRUE(run("book.add", R"({"path": "C.vmd", "at": -1})"));
    // Were 1.5 cut down to 1, D would land between A and B; the order checked next shows it went
    // to the end.
    ASSERT_TRUE(run("book.add", R"({"path": "D.vmd", "at": 1.5})"));
    EXPECT_EQ(s.book->documents, (std::vector<std::string>{"A.vmd", "B.vmd", "C.vmd", "D.vmd"}));
    // A file problem is reported under the chapter's name, not as an invalid parameter of the
    // command.
    EXPECT_TRUE(error_text(run("book.add", R"({"path": "missing.vmd"})")).starts_with("missing.vmd: "));
    // Takes D off again, leaving A, B and C for the style source steps.
    ASSERT_TRUE(run("book.remove", R"({"index": 3})"));

    // Style source 2, B removed: 2 names nothing any more, so it becomes 0.
    ASSERT_TRUE(run("book.styleSource", R"({"index": 2})"));
    ASSERT_TRUE(run("book.remove", R"({"index": 1})"));
    EXPECT_EQ(s.book->style_source, 0u);
    // With A, C, B and style source 1, removing A leaves 1, which now names B.
    ASSERT_TRUE(run("book.add", R"({"path": "B.vmd"})"));
    ASSERT_TRUE(run("book.styleSource", R"({"index": 1})"));
    ASSERT_TRUE(run("book.remove", R"({"index": 0})"));
    EXPECT_EQ(s.book->style_source, 1u);
    EXPECT_EQ(s.book->documents, (std::vector<std::string>{"C.vmd", "B.vmd"}));
    // Reads the file itself, to show that the commands saved the change and did not merely alter
    // the book in memory.
    EXPECT_EQ(book_read_text(dir / "book.vmbook"),
              "{\n  \"documents\": [\n    \"C.vmd\",\n    \"B.vmd\"\n  ],\n  \"styleSource\": 1\n}");
    // Leaving out the index sets the source back to the first chapter.
    ASSERT_TRUE(run("book.styleSource"));
    EXPECT_EQ(s.book->style_source, 0u);

    // The book now holds two chapters, at places 0 and 1. A negative index is treated like an
    // absent one, while 2 and 5 are well formed but name nothing, so their messages quote the
    // number.
    const struct {
        const char* command;
        const char* params;
        const char* error;
    } refusals[] = {
        {"book.remove", "{}", "invalid parameters for `book.remove`: `index` required"},
        {"book.remove", R"({"index": -1})", "invalid parameters for `book.remove`: `index` required"},
        {"book.remove", R"({"index": 2})", "invalid parameters for `book.remove`: no document 2"},
        {"book.styleSource", R"({"index": 5})", "invalid parameters for `book.styleSource`: no document 5"},
        {"book.add", R"({"path": 3})", "invalid parameters for `book.add`: `path` required"},
    };
    for (const auto& r : refusals) EXPECT_EQ(error_text(run(r.command, r.params)), r.error) << r.params;

    // A book file that cannot be written leaves the open book as it was.
    EXPECT_FALSE(s.execute("book.new", book_path_param(dir / "no-such-folder" / "x.vmbook")));
    EXPECT_EQ(s.book->documents.size(), 2u);
    EXPECT_EQ(s.book->path, (dir / "book.vmbook").string());
}

TEST_F(BookTest, AChapterIsListedOnceAndAStyleSourcePastTheEndIsNamed) {
    write_chapter(dir / "A.vmd", 1);
    open_book_of({"A.vmd"});
    // The same file by another name is the same chapter.
    for (const std::string& again : {std::string("A.vmd"), (dir / "A.vmd").string(), std::string("./A.vmd")}) {
        // The message repeats the path as the caller spelled it, although the match is made on the
        // file it leads to. All three spellings lead to chapter 0.
        EXPECT_EQ(error_text(s.execute("book.add", Value(base::json::Object{{"path", again}}))),
                  "invalid parameters for `book.add`: " + again + " is already chapter 0 of the book");
    }
    EXPECT_EQ(s.book->documents.size(), 1u);

    // A book file written elsewhere with a chapter twice and a style source past its end.
    {
        std::ofstream out(dir / "twice.vmbook");
        out << R"({"documents": ["A.vmd", "A.vmd"], "styleSource": 4})";
    }
    auto opened = s.execute("book.open", book_path_param(dir / "twice.vmbook"));
    ASSERT_TRUE(opened) << error_text(opened);
    // The file lists two entries, but the count is taken after the repeated one is dropped.
    EXPECT_EQ(opened->find("documents")->as_u64(), 1u);
    EXPECT_EQ(opened->find("warnings")->as_array()[0].as_string().str(), "A.vmd is listed twice; only chapter 0 is kept");
    // Opening leaves the source of 4 in place without failing; the command that needs it refuses.
    // With one chapter, 0 is the one valid place.
    EXPECT_EQ(error_text(run("book.syncStyles")),
              "invalid parameters for `book.syncStyles`: the style source 4 names no document (the book has 1)");
}

TEST_F(BookTest, ListingCountsPagesFromTheFilesAndKeepsCountsOfUnchangedFiles) {
    write_chapter(dir / "one.vmd", 3);
    write_chapter(dir / "three.vmd", 5);
    write_chapter(dir / "two.vmd", 2);
    open_book_of({"one.vmd", "two.vmd", "three.vmd"});
    // The file is removed after the book is built, because adding it while missing would be
    // refused.
    fs::remove(dir / "two.vmd");
    // A missing chapter counts as 0 pages and does not stop the listing: one.vmd takes pages 1 to
    // 3, two.vmd would start at 4, and three.vmd starts at 4 as well. Doubled braces are the
    // formatter's way of writing one brace.
    const Value expected = json(fmt::format(
        R"({{"path": "{}", "styleSource": 0, "documents": [{{"path": "one.vmd", "pages": 3, "firstPage": 1}},)"
        R"( {{"path": "two.vmd", "pages": 0, "firstPage": 4}}, {{"path": "three.vmd", "pages": 5, "firstPage": 4}}]}})",
        (dir / "book.vmbook").string()));
    // The second round can use the counts kept from the first and must give the same answer.
    for (int round = 0; round < 2; ++round) {
        auto listed = run("book.list");
        ASSERT_TRUE(listed) << error_text(listed);
        EXPECT_EQ(*listed, expected) << round;
    }
    // Two counts are kept for three chapters: the missing file leaves none.
    EXPECT_EQ(s.book->page_counts->size(), 2u);
    // A chapter that changes is read again.
    write_chapter(dir / "one.vmd", 7);
    // Moves the modification time on by five seconds, so the change shows even if the file was
    // rewritten within the resolution of the file system's clock.
    fs::last_write_time(dir / "one.vmd", fs::last_write_time(dir / "one.vmd") + std::chrono::seconds(5));
    auto listed = run("book.list");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->find("documents")->as_array()[0].find("pages")->as_u64(), 7u);
    // 7 pages in one.vmd and still none in two.vmd put the third chapter at 1 + 7 + 0 = 8.
    EXPECT_EQ(listed->find("documents")->as_array()[2].find("firstPage")->as_u64(), 8u);
}

TEST_F(BookTest, RelativeChaptersResolveAgainstTheBookFolderFromAnyCurrentFolder) {
    fs::create_directories(dir / "parts");
    write_chapter(dir / "parts" / "a.vmd", 2);
    // The current folder belongs to the whole process, so it is put back before the assertion that
    // could leave the test early.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    open_book_of({"parts/a.vmd"});
    // Resolved from here, the chapter would be /parts/a.vmd and count no pages; a count of 2 shows
    // that the book's folder was used.
    fs::current_path("/");
    auto listed = run("book.list");
    fs::current_path(before);
    ASSERT_TRUE(listed) << error_text(listed);
    EXPECT_EQ(listed->find("documents")->as_array()[0].find("pages")->as_u64(), 2u);
    // The book keeps the path as it was given, not the resolved one.
    EXPECT_EQ(s.book->documents[0], "parts/a.vmd");
}

TEST_F(BookTest, PaginationNumbersChaptersContinuously) {
    write_chapter(dir / "a.vmd", 3);
    // A chapter without pages adds nothing to the count but still has its first section numbered.
    write_chapter(dir / "b.vmd", 0);
    write_chapter(dir / "c.vmd", 5);
    // c's only section starts on its second page: it gains one on its first, arabic.
    {
        auto doc = read_chapter(dir / "c.vmd");
        // A section's start counts pages from 0, so 1 is the second page. Its number 40 and its
        // Roman style differ from what pagination writes, so the added section can be told from
        // this one.
        doc.sections.make_mut() = {velmora_doc::page::Section{.start = 1, .start_number = 40,
                                                              .style = velmora_doc::attrs::NumberStyle::UpperRoman}};
        auto bytes = velmora_format::save(doc);
        std::ofstream out(dir / "c.vmd", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    open_book_of({"a.vmd", "b.vmd", "c.vmd"});
    auto paginated = run("book.paginate");
    ASSERT_TRUE(paginated) << error_text(paginated);
    // 3 + 0 + 5 pages.
    EXPECT_EQ(*paginated, json(R"({"pages": 8})"));
    // Each chapter starts at 1 plus the pages before it: a at 1, b at 1 + 3 = 4, and c at 4 + 0 =
    // 4.
    const std::pair<const char*, std::uint32_t> firsts[] = {{"a.vmd", 1}, {"b.vmd", 4}, {"c.vmd", 4}};
    for (const auto& [name, number] : firsts) {
        const auto doc = read_chapter(dir / name);
        ASSERT_FALSE(doc.sections->empty()) << name;
        EXPECT_EQ(doc.sections->front().start, 0u) << name;
        EXPECT_EQ(doc.sections->front().start_number, number) << name;
        EXPECT_EQ(doc.sections->front().style, velmora_doc::attrs::NumberStyle::Arabic) << name;
    }
    // The section that began on the second page stays beside the one added in front of it.
    EXPECT_EQ(read_chapter(dir / "c.vmd").sections->size(), 2u);
    // Rewriting leaves no temporary files beside the chapters.
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"a.vmd", "b.vmd", "book.vmbook", "c.vmd"}));

    ASSERT_TRUE(s.execute("book.new", book_path_param(dir / "empty.vmbook")));
    // An empty book paginates successfully, whereas synchronising styles in one is refused.
    EXPECT_EQ(*run("book.paginate"), json(R"({"pages": 0})"));
}

TEST_F(BookTest, RewritingRefusesOpenAndImportedChaptersWritingNothing) {
    write_chapter(dir / "a.vmd", 1);
    write_chapter(dir / "b.vmd", 1);
    {
        // The upper-case ending shows that IDML files are recognised whatever the case of their
        // extension.
        std::ofstream out(dir / "c.IDML");
        out << "not a package";
    }
    // Gives the same file a second name, so a comparison of path text alone would not find that
    // the chapter is open.
    fs::create_symlink(dir / "b.vmd", dir / "link.vmd");
    open_book_of({"a.vmd", "link.vmd"});
    // a.vmd comes first and could be rewritten by itself, so its unchanged bytes show that the
    // chapters are checked before the first is written.
    const std::string a_before = book_read_text(dir / "a.vmd");
    // b is open under its own name; the book names it through a link.
    s.add_document(DocState(read_chapter(dir / "b.vmd"), dir / "b.vmd"));
    EXPECT_EQ(error_text(run("book.paginate")),
              "invalid parameters for `book.paginate`: chapter link.vmd is open; close it before updating the book");
    EXPECT_EQ(error_text(run("book.syncStyles")),
              "invalid parameters for `book.syncStyles`: chapter link.vmd is open; close it before updating the book");
    EXPECT_EQ(book_read_text(dir / "a.vmd"), a_before);

    // The checks one by one, in their order.
    const book::Book b = book::make((dir / "book.vmbook").string());
    fs::create_directories(dir / "folder.vmd");
    const std::vector<velmora_engine::DocState> none;
    // missing.IDML is refused for being imported although it does not exist, so that check comes
    // before the file is looked up. A missing file is reported before the kind of file, and an
    // open document after it.
    const struct {
        std::string chapter;
        std::string error;
    } cases[] = {
        {"missing.IDML", "invalid parameters for `book.paginate`: cannot change imported IDML chapter missing.IDML; "
                         "convert it to a native Ambrel Zavedu document first"},
        {"missing.vmd", "missing.vmd: No such file or directory"},
        {"folder.vmd", "invalid parameters for `book.paginate`: chapter folder.vmd is not a regular file"},
        {"./b.vmd", "invalid parameters for `book.paginate`: chapter ./b.vmd is open; close it before updating the book"},
    };
    for (const auto& c : cases) {
        // The open documents are passed for the last case alone; the others run with none open, so
        // their errors come from the earlier checks.
        auto checked = book::writable_chapter(c.chapter == "./b.vmd" ? std::span(s.docs) : std::span(none), b,
                                              c.chapter, "book.paginate");
        EXPECT_EQ(checked ? std::string("(passed)") : checked.error().text(), c.error) << c.chapter;
    }
    // a.vmd is a native, regular file that is not open, so it passes all the checks.
    EXPECT_TRUE(book::writable_chapter(none, b, "a.vmd", "book.paginate"));
    // The probe file the last check makes is gone again.
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"a.vmd", "b.vmd", "book.vmbook", "c.IDML", "folder.vmd",
                                                           "link.vmd"}));

    // An IDML chapter is read through the importer, whose error names it.
    EXPECT_TRUE(book::load(b, "c.IDML").error().text().starts_with("c.IDML: "));
}

TEST_F(BookTest, AnImportedIdmlChapterIsListedButNeverRewritten) {
    write_chapter(dir / "one.vmd", 2);
    {
        const std::vector<std::uint8_t> package = idml_package();
        std::ofstream out(dir / "flyer.idml", std::ios::binary);
        out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    open_book_of({"one.vmd", "flyer.idml"});
    auto listed = run("book.list");
    ASSERT_TRUE(listed) << error_text(listed);
    const auto& documents = listed->find("documents")->as_array();
    ASSERT_EQ(documents.size(), 2u);
    // The importer finds one page in the package, so imported chapters take part in the page
    // count.
    EXPECT_EQ(documents[1].find("pages")->as_u64(), 1u);
    // One.vmd fills pages 1 and 2.
    EXPECT_EQ(documents[1].find("firstPage")->as_u64(), 3u);
    // The imported chapter comes second. Unchanged bytes here show that its refusal came before
    // the first chapter was renumbered.
    const std::string one_before = book_read_text(dir / "one.vmd");
    EXPECT_EQ(error_text(run("book.paginate")),
              "invalid parameters for `book.paginate`: cannot change imported IDML chapter flyer.idml; convert it to "
              "a native Ambrel Zavedu document first");
    EXPECT_EQ(book_read_text(dir / "one.vmd"), one_before);
}

TEST_F(BookTest, SynchronisingCopiesStylesAndSwatchesByName) {
    write_chapter(dir / "source.vmd", 1);
    write_chapter(dir / "other.vmd", 1);
    {
        auto source = read_chapter(dir / "source.vmd");
        auto& styles = source.styles_mut();
        velmora_doc::styles::ParagraphStyle body;
        body.name = "Body";
        // Styles refer to each other by name. This link is missing from the other chapter's Body,
        // so finding it there later shows that the source's definition was copied.
        body.next_style = "Body";
        styles.paragraph.push_back(body);
        velmora_doc::styles::CharacterStyle strong;
        strong.name = "Strong";
        styles.character.push_back(strong);
        auto& swatches = source.swatches.make_mut();
        for (auto& sw : swatches) sw.hidden = true;  // marks the source's copies
        auto bytes = velmora_format::save(source);
        std::ofstream out(dir / "source.vmd", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    std::string locked_name;
    {
        auto other = read_chapter(dir / "other.vmd");
        auto& styles = other.styles_mut();
        velmora_doc::styles::ParagraphStyle body;
        body.name = "Body";
        // Body goes in twice, to show that both entries give way to a single copy from the source.
        styles.paragraph.push_back(body);
        styles.paragraph.push_back(body);
        velmora_doc::styles::ParagraphStyle own;
        own.name = "Own";
        // A style the source lacks, which must survive the synchronisation.
        styles.paragraph.push_back(own);
        auto& swatches = other.swatches.make_mut();
        // Locks one swatch and remembers its name, so the check can tell it from those overwritten
        // by the source.
        swatches.back().locked = true;
        locked_name = swatches.back().name;
        auto bytes = velmora_format::save(other);
        std::ofstream out(dir / "other.vmd", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    open_book_of({"other.vmd", "source.vmd"});
    // The source is the second chapter, so the result does not rest on the default of place 0.
    ASSERT_TRUE(run("book.styleSource", R"({"index": 1})"));
    const std::string source_before = book_read_text(dir / "source.vmd");
    auto synced = run("book.syncStyles");
    ASSERT_TRUE(synced) << error_text(synced);
    // The count covers rewritten chapters and leaves out the source: two chapters, one rewritten.
    EXPECT_EQ(*synced, json(R"({"synced": 1})"));
    EXPECT_EQ(book_read_text(dir / "source.vmd"), source_before);
    const auto other = read_chapter(dir / "other.vmd");
    std::vector<std::string> names;
    for (const auto& style : other.styles->paragraph) names.push_back(style.name);
    const auto source = read_chapter(dir / "source.vmd");
    // The other chapter held Body, Body and Own. Both Body entries give way to the source's, so
    // Own comes first and a single Body follows.
    std::vector<std::string> expected{"Own"};
    for (const auto& style : source.styles->paragraph) expected.push_back(style.name);
    // The chapter's own styles first, then the source's in its order, each name once.
    std::erase_if(names, [](const std::string& n) { return n == "[No Paragraph Style]" || n == "[Basic Paragraph]"; });
    // The two bracketed styles are dropped from both lists, so the comparison covers just the
    // styles added by this test.
    std::erase_if(expected, [](const std::string& n) { return n == "[No Paragraph Style]" || n == "[Basic Paragraph]"; });
    EXPECT_EQ(names, expected);
    // The last style is the source's Body, recognised by the link that the chapter's own copies
    // lacked.
    EXPECT_EQ(other.styles->paragraph.back().next_style, "Body");
    EXPECT_EQ(other.styles->character.back().name, "Strong");
    EXPECT_TRUE(other.swatch(locked_name)->locked);
    for (const auto& sw : *other.swatches) {
        EXPECT_EQ(sw.hidden, !sw.locked) << sw.name;  // a locked swatch keeps its own value
    }

    // Removing the other chapter leaves the source alone. The source number 1 then names nothing
    // and falls back to 0, which is that same chapter, so there is nothing left to rewrite.
    ASSERT_TRUE(run("book.remove", R"({"index": 0})"));
    EXPECT_EQ(*run("book.syncStyles"), json(R"({"synced": 0})"));
    ASSERT_TRUE(s.execute("book.new", book_path_param(dir / "empty.vmbook")));
    EXPECT_EQ(error_text(run("book.syncStyles")), "invalid parameters for `book.syncStyles`: the book is empty");
}

TEST_F(BookTest, BatchesAreBoundedAndLeaveNoTemporaryFiles) {
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    // The variable is process-wide and is put back at the end. Its text is copied at once, because
    // the pointer may no longer hold the old value after the variable is set.
    const char* old = ::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    {
        // A batch of exactly the largest size is allowed. It makes its own folder under TMPDIR and
        // removes it when the block ends, even though nothing was staged or committed.
        auto full = book::ChapterBatch::make(book::kMaxBatchChapters, "book.paginate");
        ASSERT_TRUE(full) << full.error().text();
        EXPECT_EQ(full->folder().parent_path(), temp);
        EXPECT_TRUE(full->folder().filename().string().starts_with(".velmora-book-"));
    }
    EXPECT_TRUE(folder_names(temp).empty());
    // One chapter too many is refused, and no folder is left behind.
    auto over = book::ChapterBatch::make(book::kMaxBatchChapters + 1, "book.paginate");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "invalid parameters for `book.paginate`: a book update supports at most 4096 chapters");
    EXPECT_TRUE(folder_names(temp).empty());

    // Five chapters; the third lies outside the folder automation may write.
    fs::create_directories(dir / "w");
    fs::create_directories(dir / "x");
    const std::vector<std::string> chapters = {(dir / "w/1.vmd").string(), (dir / "w/2.vmd").string(),
                                               (dir / "x/3.vmd").string(), (dir / "w/4.vmd").string(),
                                               (dir / "w/5.vmd").string()};
    for (const auto& c : chapters) write_chapter(c, 1, "Old");
    // Names a path for the book without writing a file there, which is why no book.vmbook shows up
    // in the folder listing below.
    const book::Book b = book::make((dir / "w/book.vmbook").string());
    {
        auto batch = book::ChapterBatch::make(chapters.size(), "book.syncStyles");
        ASSERT_TRUE(batch);
        for (const auto& c : chapters) {
            auto chapter = book::load(b, c);
            ASSERT_TRUE(chapter) << chapter.error().text();
            chapter->document.title = "New";
            // Staging takes over the document and saves it in the batch's folder; the chapter
            // itself is untouched until the commit. The stamp from loading goes along so that the
            // commit can tell whether the file has changed since.
            ASSERT_TRUE(batch->stage(b, c, std::move(chapter->document), chapter->stamp));
        }
        EXPECT_EQ(folder_names(batch->folder()).size(), 5u);
        // Only w may be written, so the third chapter, in x, will be refused. The limit is set up
        // after staging, so it is the commit that meets it.
        auto roots = velmora_engine::file_access::AutomationRoots::from_folders(dir, dir / "w");
        ASSERT_TRUE(roots);
        velmora_engine::file_access::Scope scope(
            std::make_shared<velmora_engine::file_access::AutomationRoots>(std::move(*roots)));
        // Committing uses up the batch, hence the move. Chapters are replaced in the order they
        // were staged, and the first failure ends the run.
        auto committed = std::move(*batch).commit();
        ASSERT_FALSE(committed);
        EXPECT_TRUE(committed.error().text().starts_with(fmt::format("book.syncStyles: failed to save chapter {}: ", chapters[2])))
            << committed.error().text();
        // Chapters already replaced are not rolled back. The error lists them, so the caller knows
        // which files hold the new content.
        EXPECT_TRUE(committed.error().text().ends_with(
            fmt::format("; completed chapter paths: [\"{}\", \"{}\"]", chapters[0], chapters[1])))
            << committed.error().text();
    }
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // Chapters 1 and 2 were saved, 3 failed, and 4 and 5 were never reached.
        EXPECT_EQ(read_chapter(chapters[i]).title, i < 2 ? "New" : "Old") << chapters[i];
    }
    EXPECT_EQ(folder_names(dir / "w"), (std::vector<std::string>{"1.vmd", "2.vmd", "4.vmd", "5.vmd"}));
    EXPECT_TRUE(folder_names(temp).empty());

    // A chapter changed by another program after it was read: nothing is written.
    {
        auto batch = book::ChapterBatch::make(2, "book.paginate");
        ASSERT_TRUE(batch);
        // The fourth and fifth chapters still hold their old content, as the failed commit never
        // got to them.
        for (const auto& c : {chapters[3], chapters[4]}) {
            auto chapter = book::load(b, c);
            ASSERT_TRUE(chapter);
            chapter->document.title = "Newer";
            ASSERT_TRUE(batch->stage(b, c, std::move(chapter->document), chapter->stamp));
        }
        // Stands in for another program: the file is replaced between staging and committing, with
        // a different title and page count.
        write_chapter(chapters[4], 2, "Theirs");
        auto committed = std::move(*batch).commit();
        ASSERT_FALSE(committed);
        // The changed chapter comes second, yet the completed list is empty. The stamps are
        // therefore compared for the whole batch before the first file is replaced, unlike a save
        // that fails half-way.
        EXPECT_EQ(committed.error().text(), fmt::format("book.paginate: failed to save chapter {}: changed on disk since "
                                                     "it was read; completed chapter paths: []",
                                                     chapters[4]));
    }
    EXPECT_EQ(read_chapter(chapters[3]).title, "Old");
    EXPECT_EQ(read_chapter(chapters[4]).title, "Theirs");
    EXPECT_TRUE(folder_names(temp).empty());
    // A variable that was unset before must be removed, since an empty value is not the same as
    // none.
    if (old) ::setenv("TMPDIR", kept.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace engine_cmd_test
