// Placing text files (style mapping, targets, links, autoflow), the links
// list and its status checks, relinking, updating and embedding.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "engine/cmd/file/file.hpp"
#include "engine/cmd/place/links.hpp"
#include "engine/cmd/place/place_text.hpp"
#include "compose/flow/compose.hpp"
#include "doc/text/story_order.hpp"
#include "geom/shapes.hpp"
#include "helpers.hpp"
#include "images/images.hpp"

namespace engine_cmd_test {
namespace {

namespace fs = std::filesystem;
using base::json::Array;
using base::json::Object;
using velmora_engine::Document;
using velmora_engine::EngineError;
using velmora_engine::Selection;

// A folder of its own for each test, removed afterwards.
class LinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folders. The removal that follows clears what an interrupted run under the
        // same id may have left.
        dir_ = fs::temp_directory_path() /
               fmt::format("velmora-links-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(std::string_view name, std::span<const std::uint8_t> bytes) const {
        const fs::path p = dir_ / std::string(name);
        // The stream is a temporary that is destroyed, and so flushed and closed, at the end of
        // this statement. A command that opens the returned path therefore finds the full content.
        // Writing a name again replaces the old file.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    std::string write(std::string_view name, std::string_view text) const {
        return write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // Moves the file's modification time `seconds` into the past.
    static void age(const std::string& path, int seconds) {
        // Tests call this after a write because the link checks remember a comparison only for a
        // file whose time has settled, and because a different age gives the file a time the
        // remembered answer does not match.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }

    fs::path dir_;
};

std::vector<std::uint8_t> links_png(std::uint32_t w, std::uint32_t h, std::uint8_t shade = 90) {
    // The callback fills one row of RGBA pixels and ignores the row number, so the picture is one
    // flat colour. Another `shade` gives a different picture of the same dimensions, which the
    // update test uses.
    return velmora_images::encode_png(w, h, [w, shade](std::uint32_t, std::uint8_t* out) {
        for (std::uint32_t x = 0; x < w; ++x) {
            out[4 * x] = shade;
            out[4 * x + 1] = 40;
            out[4 * x + 2] = 40;
            out[4 * x + 3] = 255;
        }
    });
}

Value links_b64(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    // Describes a file by its content and name with no path, so what is placed from it has nothing
    // on disk to link to.
    return Value(Object{{"base64", Value(cmd::file::base64_encode(bytes))}, {"name", Value(std::string(name))}});
}

Value place_params(std::string_view path, std::string_view extra = "") {
    // `extra` is pasted in as raw JSON members, with a comma only when there is something to add:
    // an extra of "link": true gives an object with the path and the link. The path is not
    // escaped, so it must hold no quotes or backslashes.
    return json(fmt::format(R"({{"path": "{}"{}{}}})", path, extra.empty() ? "" : ", ", extra));
}

const velmora_doc::story::Story& linked_story_of(const Session& s, std::uint64_t id) {
    // The reference belongs to the document as it is now. Commands and undo can put another
    // document state in its place, so call this again after one instead of keeping the result.
    return *s.active_doc()->doc->story(id);
}

// A paragraph style named `name` whose text is set at `size` points.
velmora_doc::styles::ParagraphStyle para_style(std::string name, double size) {
    velmora_doc::styles::ParagraphStyle style;
    style.name = std::move(name);
    // These three values are the same for each style made here. The style conflict test later
    // checks that they survive on "Heading", since redefining may change its attributes but not
    // its place among the styles.
    style.based_on = "[Basic Paragraph]";
    style.next_style = "Body";
    style.shortcut = "Ctrl+1";
    style.chars.size = size;
    return style;
}

void add_para_styles(Session& s, std::vector<velmora_doc::styles::ParagraphStyle> styles) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // without the styles.
    ASSERT_TRUE(s.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
        for (auto& style : styles) doc.styles_mut().paragraph.push_back(style);
        return true;
    }));
}

// A Word file whose one paragraph is in its style "Heading" (18 pt).
std::vector<std::uint8_t> heading_docx() {
    // Word gives w:sz in half-points, so 36 is the 18 pt that the tests expect. The paragraph
    // refers to the style by its id "H", while placing goes by the name "Heading".
    return docx_bytes(R"(<w:p><w:pPr><w:pStyle w:val="H"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>)",
                      R"(<w:style w:type="paragraph" w:styleId="H"><w:name w:val="Heading"/>)"
                      R"(<w:rPr><w:sz w:val="36"/></w:rPr></w:style>)");
}

// --- text placement --------------------------------------------------------------

TEST_F(LinksTest, StyleConflictsAndMapping) {
    const std::string path = write("head.docx", heading_docx());
    struct Case {
        std::string_view name;
        std::string_view options;
        std::string_view paragraph_style;  // of the placed paragraph
        double heading_size;                // of the document's "Heading" afterwards
        std::optional<double> added_size;   // of "Heading_wrd_2", none when not added
        std::map<std::string, std::string> link_map;
    };
    // Under autoRename both "Heading" and "Heading_wrd_1" are taken, so the incoming style becomes
    // "Heading_wrd_2" at 18 pt and the document's own stays at 10. A mapping is applied before the
    // policy: with "Heading" mapped to "Body" nothing is added or redefined. The entry "x": 3 is
    // no name and is left out of the kept map without an error.
    const Case cases[] = {
        {"empty policy is useExisting", R"("styleConflicts": "")", "Heading", 10.0, std::nullopt, {}},
        {"useExisting", R"("styleConflicts": "useExisting")", "Heading", 10.0, std::nullopt, {}},
        {"redefine takes the attributes", R"("styleConflicts": "redefine")", "Heading", 18.0, std::nullopt, {}},
        {"autoRename skips taken numbers", R"("styleConflicts": "autoRename")", "Heading_wrd_2", 10.0, 18.0,
         {{"Heading", "Heading_wrd_2"}}},
        {"a mapped name is never renamed", R"("styleConflicts": "autoRename", "styleMap": {"Heading": "Body"})", "Body",
         10.0, std::nullopt, {{"Heading", "Body"}}},
        {"a mapped name is not redefined", R"("styleConflicts": "redefine", "styleMap": {"Heading": "Body", "x": 3})",
         "Body", 10.0, std::nullopt, {{"Heading", "Body"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new document, because redefining or adding a style would change
        // what the next one meets.
        Session s = session_with_document();
        add_para_styles(s, {para_style("Heading", 10.0), para_style("Heading_wrd_1", 11.0), para_style("Body", 9.0)});
        auto placed = s.execute("file.place", place_params(path, fmt::format(R"("link": true, {})", c.options)));
        ASSERT_TRUE(placed) << error_text(placed);
        const auto& doc = *s.active_doc()->doc;
        const auto& story = linked_story_of(s, placed->find("story")->as_u64());
        EXPECT_EQ(story.text.str(), "Title");
        EXPECT_EQ(story.paras[0]->style, c.paragraph_style);
        const auto* heading = doc.styles->para("Heading");
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->chars.size, c.heading_size);
        // Redefining keeps the style's place in the style tree and its keys.
        EXPECT_EQ(heading->based_on, "[Basic Paragraph]");
        EXPECT_EQ(heading->next_style, "Body");
        EXPECT_EQ(heading->shortcut, "Ctrl+1");
        const auto* added = doc.styles->para("Heading_wrd_2");
        // A style that is absent and one without a size both give nullopt here; the cases expect
        // nullopt for a style that was not added.
        EXPECT_EQ(added ? added->chars.size : std::nullopt, c.added_size);
        ASSERT_TRUE(story.file_link.has_value());
        // The link keeps the names that were chosen, so that a later import of the file can use
        // the same styles again; RelinkAndUpdateText relies on this.
        EXPECT_EQ((*story.file_link)->style_map, c.link_map);
        EXPECT_EQ((*story.file_link)->path, path);
    }
    Session s = session_with_document();
    EXPECT_EQ(error_text(s.execute("file.place", place_params(path, R"("styleConflicts": "merge")"))),
              "invalid parameters for `file.place`: unknown styleConflicts `merge` (useExisting, redefine, autoRename)");
}

TEST_F(LinksTest, WhereTheTextGoes) {
    const std::string path = write("note.txt", "Placed words");
    Session s = session_with_document();
    const Document* doc = &s.active_doc()->doc.get();

    // A new frame: page 0 and 1 are the first page, a page past the end the last.
    ASSERT_TRUE(s.edit([](Document& d, Selection&) -> std::expected<bool, EngineError> {
        // Two pages go in at the front, and the last row below shows the result: page 99 lands on
        // index 2, the last of three. The `page` parameter counts from 1, so 2 means index 1.
        return d.insert_pages(0, 2, std::nullopt).has_value();
    }));
    for (const auto& [page, expect] : std::vector<std::pair<int, std::uint64_t>>{{0, 0}, {1, 0}, {2, 1}, {99, 2}}) {
        s.active_doc()->selection = Selection{};  // else the frame placed last is filled
        auto placed = s.execute("file.place", place_params(path, fmt::format(R"("page": {})", page)));
        ASSERT_TRUE(placed) << error_text(placed);
        // Taken again after each placement, as the pointer from before the command leads to the
        // earlier document state, which does not have the new frame.
        doc = &s.active_doc()->doc.get();
        const auto frame = linked_story_of(s, placed->find("story")->as_u64()).frames.front();
        EXPECT_EQ(velmora_doc::notes::page_of_item(*doc, frame), expect) << page;
        const auto at = doc->locate_page(expect);
        // A new frame fills the area inside the margins of its page. locate_page gives the
        // spread's index and the page's index within it.
        EXPECT_EQ(doc->item(frame)->bounds(), doc->spreads[at->first]->pages[at->second].margin_rect()) << page;
        EXPECT_EQ(s.active_doc()->selection.items, std::vector<std::uint64_t>{frame});
    }

    s.active_doc()->selection = Selection{};
    // A text selection wins over `frame`: the text goes in at the caret, which
    // moves past it; a link asked for there is not made.
    auto first = s.execute("file.place", place_params(path, R"("link": true)"));
    ASSERT_TRUE(first);
    const std::uint64_t story = first->find("story")->as_u64();
    s.active_doc()->selection = Selection{};
    // A caret behind the first "Placed". The 12 bytes of "Placed words" go in at 6, giving
    // "PlacedPlaced words words", and the caret ends at 6 + 12 = 18.
    s.active_doc()->selection.text = velmora_doc::selection::TextSel{story, 6, 6, std::nullopt, std::nullopt};
    auto at_caret = s.execute("file.place", place_params(path, R"("link": true, "frame": 23)"));
    ASSERT_TRUE(at_caret) << error_text(at_caret);
    EXPECT_EQ(linked_story_of(s, story).text.str(), "PlacedPlaced words words");
    EXPECT_EQ(s.active_doc()->selection.text->focus, 18u);
    EXPECT_EQ(*at_caret->find("warnings"),
              json(R"(["not linked: a linked text file fills a whole story, not an insertion point"])"));
    EXPECT_TRUE(linked_story_of(s, story).file_link.has_value()) << "the earlier link stays";

    // A graphic frame named by `frame` becomes a text frame with a new story.
    s.active_doc()->selection = Selection{};
    const std::string png = write("pic.png", links_png(4, 4));
    auto graphic = s.execute("file.place", json(fmt::format(R"({{"path": "{}"}})", png)));
    ASSERT_TRUE(graphic) << error_text(graphic);
    const std::uint64_t frame = graphic->find("id")->as_u64();
    // The frame held a picture until now; get_if below gives null unless its content has become
    // text. No "link" is passed, so the preference decides, and it is off.
    auto into = s.execute("file.place", place_params(path, fmt::format(R"("frame": {})", frame)));
    ASSERT_TRUE(into) << error_text(into);
    const auto* item = s.active_doc()->doc->item(frame);
    const auto* text = std::get_if<velmora_doc::item::TextFrame>(&item->content);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->story, into->find("story")->as_u64());
    EXPECT_EQ(linked_story_of(s, text->story).text.str(), "Placed words");
    EXPECT_FALSE(linked_story_of(s, text->story).file_link.has_value()) << "the preference is off";
    EXPECT_EQ(error_text(s.execute("file.place", place_params(path, R"("frame": 999999)"))),
              "invalid parameters for `file.place`: no such frame");

    // Base64 never links and never warns about linking.
    auto bytes = s.execute("file.place", json(R"({"base64": "aGk=", "name": "a.txt", "link": true})"));
    ASSERT_TRUE(bytes);
    // Even with "link": true there is no path to keep, so the story has no link. The reply still
    // carries its list of warnings, which is empty.
    EXPECT_FALSE(linked_story_of(s, bytes->find("story")->as_u64()).file_link.has_value());
    EXPECT_EQ(*bytes->find("warnings"), json("[]"));
}

TEST_F(LinksTest, PlacingIntoAThreadReplacesTheWholeStory) {
    const std::string path = write("new.txt", "Fresh");
    Session s = velmora_engine::new_session();
    velmora_doc::build::NewDocument spec;
    spec.pages = 3;
    spec.primary_text_frame = true;
    s.add_document(DocState(*Document::make(spec)));
    const auto& doc = *s.active_doc()->doc;
    const velmora_doc::story::Story* primary = nullptr;
    // The loop leaves the last story of the new document in `primary`. The check for three frames
    // confirms that it is the one threaded through the pages.
    for (const auto& e : doc.stories) primary = &e.value.get();
    ASSERT_EQ(primary->frames.size(), 3u);
    // Both ids are copied out before the edit below, because `primary` points into the document as
    // it was before that change.
    const std::uint64_t second = primary->frames[1];
    const std::uint64_t id = primary->id;
    ASSERT_TRUE(s.edit([&](Document& d, Selection&) -> std::expected<bool, EngineError> {
        // Two paragraphs of old text, so that a placement that replaced only the first paragraph,
        // or only what the second frame shows, would leave some of it behind.
        return d.set_story_text(id, "Old text\nacross paragraphs").has_value();
    }));
    auto placed = s.execute("file.place", place_params(path, fmt::format(R"("frame": {}, "link": true)", second)));
    ASSERT_TRUE(placed) << error_text(placed);
    // The text goes into the story the frame already belongs to, not a new one. All three frames
    // stay in the thread, and the frame that was named, not the first, ends up selected.
    EXPECT_EQ(placed->find("story")->as_u64(), id);
    EXPECT_EQ(linked_story_of(s, id).text.str(), "Fresh");
    EXPECT_EQ(linked_story_of(s, id).frames.size(), 3u);
    EXPECT_EQ(s.active_doc()->selection.items, std::vector<std::uint64_t>{second});
    // Placed again without linking, the story loses its link.
    ASSERT_TRUE(s.execute("file.place", place_params(path, fmt::format(R"("frame": {}, "link": false)", second))));
    EXPECT_FALSE(linked_story_of(s, id).file_link.has_value());
}

// A Word file of exactly `size` bytes: the small package behind a hole of
// zeros (a sparse file), its offsets moved past the hole.
void sized_docx(const std::string& path, std::uint64_t size) {
    std::vector<std::uint8_t> zip = docx_bytes(R"(<w:p><w:r><w:t>Big</w:t></w:r></w:p>)", "");
    // `size` must be at least that of the small package, or this unsigned difference wraps. With a
    // package of 1,000 bytes and a size of 10,000 the hole is 9,000 bytes, and an entry stored at
    // offset 0 is then recorded at 9,000.
    const std::uint64_t hole = size - zip.size();
    const auto u32 = [&](std::size_t at) {
        // ZIP numbers are little-endian. Each byte is widened to 32 bits before its shift, so the
        // top byte does not run into the sign bit of an int.
        return std::uint32_t{zip[at]} | std::uint32_t{zip[at + 1]} << 8 | std::uint32_t{zip[at + 2]} << 16 |
               std::uint32_t{zip[at + 3]} << 24;
    };
    const auto u16 = [&](std::size_t at) { return std::size_t{zip[at]} | std::size_t{zip[at + 1]} << 8; };
    const auto put = [&](std::size_t at, std::uint64_t v) {
        for (int k = 0; k < 4; ++k) zip[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    // Without a comment, the record that ends a ZIP archive is exactly its last 22 bytes. The
    // signature check makes sure of that before any offset is changed; if it fails, no file is
    // written.
    const std::size_t end = zip.size() - 22;  // no archive comment
    ASSERT_EQ(u32(end), 0x06054b50u);
    // Where the central directory starts. It is read before the same field is moved past the hole
    // further down, because the loop walks the package in memory, where there is no hole.
    std::size_t at = u32(end + 16);
    for (std::size_t k = 0; k < u16(end + 10); ++k) {
        // Each directory entry stores where its file begins, 42 bytes in. The entry itself takes
        // 46 bytes plus its name, extra field and comment, whose lengths stand at 28, 30 and 32;
        // the sum leads to the next entry.
        put(at + 42, u32(at + 42) + hole);
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    put(end + 16, u32(end + 16) + hole);
    std::ofstream out(path, std::ios::binary);
    // Writing starts past the beginning of an empty file. The skipped part reads as zeros and,
    // where the file system supports it, takes up no disk space.
    out.seekp(static_cast<std::streamoff>(hole));
    out.write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
}

TEST_F(LinksTest, OnlyFilesUpTo256MiBStayLinked) {
    Session s = session_with_document();
    // The limit itself is still linked and one byte more is not. In both cases the text is placed;
    // being too large costs the link alone and gives a warning.
    for (const auto& [size, linked] : std::vector<std::pair<std::uint64_t, bool>>{
             {cmd::links::kMaxTextBytes, true}, {cmd::links::kMaxTextBytes + 1, false}}) {
        const std::string path = (dir_ / fmt::format("big{}.docx", size)).string();
        sized_docx(path, size);
        ASSERT_EQ(fs::file_size(path), size);
        // Cleared so that the second file gets a frame of its own instead of going into the frame
        // that the first placement left selected.
        s.active_doc()->selection = Selection{};
        auto placed = s.execute("file.place", place_params(path, R"("link": true)"));
        ASSERT_TRUE(placed) << error_text(placed);
        const auto& story = linked_story_of(s, placed->find("story")->as_u64());
        EXPECT_EQ(story.text.str(), "Big");
        EXPECT_EQ(story.file_link.has_value(), linked) << size;
        EXPECT_EQ(*placed->find("warnings"),
                  linked ? json("[]") : json(R"(["not linked: the file is too large to keep linked"])"));
        // Removed straight away, so the two big files are not on disk at the same time.
        fs::remove(path);
    }
}

// --- autoflow ----------------------------------------------------------------------

struct FlowDoc {
    // The story and frame are kept as ids, not pointers, since ids still find them after an edit
    // has put a new document state in place.
    Session session;
    std::uint64_t story = 0;
    std::uint64_t frame = 0;
};

// A facing-pages document of `pages` pages (inside margin 20, outside 50)
// with a text frame on its first page holding `text`.
FlowDoc flow_doc(std::uint64_t pages, std::string_view text) {
    velmora_doc::build::NewDocument spec;
    spec.pages = pages;
    // The unequal inside and outside margins let a test tell a left page from a right one by where
    // a new frame begins.
    spec.margins = velmora_doc::page::Margins{36.0, 36.0, 20.0, 50.0};
    FlowDoc out{velmora_engine::new_session()};
    out.session.add_document(DocState(*Document::make(spec)));
    EXPECT_TRUE(out.session.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
        // The frame is 200 wide and 100 high, far smaller than the page area. The ids of frame and
        // story reach the caller through `out`, which the lambda holds by reference; they stay 0
        // if adding the frame fails.
        auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {100, 100, 300, 200}, doc.layers->front().id,
                                       text, velmora_doc::story::ParaFormat{});
        if (!made) return false;
        out.frame = made->first;
        out.story = made->second;
        return true;
    }));
    return out;
}

std::expected<std::uint64_t, EngineError> run_autoflow(Session& s, std::uint64_t story, std::uint64_t limit = 2000) {
    // Autoflow runs as one edit of the session, so when it returns an error the pages it had
    // already added are dropped with it. The last argument is the command name that its error
    // messages begin with.
    return s.edit([&](Document& doc, Selection&) { return cmd::place_text::autoflow(doc, story, limit, "file.place"); });
}

TEST(Autoflow, PagesFollowTheLastFrameUntilTheStoryFits) {
    // A story that fits adds nothing.
    FlowDoc fits = flow_doc(1, "short");
    EXPECT_EQ(run_autoflow(fits.session, fits.story), 0u);
    EXPECT_EQ(fits.session.active_doc()->doc->page_count(), 1u);

    // Frame breaks: no frame counts, one page per pass, one frame per break.
    const std::string breaks = "a\xEE\x80\x83" "b\xEE\x80\x83" "c\xEE\x80\x83" "d";
    FlowDoc broken = flow_doc(3, breaks);
    // The pages face each other, so the first page has a spread to itself and the second page
    // opens spread 1. Its id is noted to find it again once new pages stand in front of it.
    const auto old_second = broken.session.active_doc()->doc->spreads[1]->pages[0].id;
    auto added = run_autoflow(broken.session, broken.story);
    // error_text takes a command result, so the autoflow outcome is wrapped in one; the empty
    // value on success is not used for a message.
    ASSERT_TRUE(added) << error_text(added ? cmd::Result(Value()) : cmd::Result(std::unexpected(added.error())));
    EXPECT_EQ(*added, 3u);
    const Document& doc = *broken.session.active_doc()->doc;
    EXPECT_EQ(doc.page_count(), 6u);
    const auto& frames = doc.story(broken.story)->frames;
    ASSERT_EQ(frames.size(), 4u);
    // The new pages follow the frame's page: the document's second page is now the fifth.
    EXPECT_EQ(doc.page_at(4)->id, old_second);
    // Starts at 1 because frame 0 was placed by hand on the first page, away from the margins.
    // Frame k is expected on the page with index k.
    for (std::size_t k = 1; k < frames.size(); ++k) {
        const auto page = velmora_doc::notes::page_of_item(doc, frames[k]);
        ASSERT_EQ(page, k);
        const auto* p = doc.page_at(k);
        // On a left page the outside margin, 50, is at the left edge; on a right page the inside
        // margin, 20, is there. Frame bounds are measured across the spread, so the page's own x
        // is added.
        const double left_margin = p->side == velmora_doc::page::PageSide::Left ? 50.0 : 20.0;
        EXPECT_EQ(doc.item(frames[k])->bounds().x0, p->x + left_margin) << "page " << k;
    }
    // Makes sure that a left page was among those checked, so the loop has not tested the 20 point
    // margin alone.
    EXPECT_EQ(doc.page_at(1)->side, velmora_doc::page::PageSide::Left);
    EXPECT_FALSE(cmd::place_text::fit(doc, broken.story).overset.has_value());
}

TEST(Autoflow, Refusals) {
    // A story whose frame is on a parent spread, although it fits.
    FlowDoc parent = flow_doc(1, "x");
    std::uint64_t on_parent = 0;
    ASSERT_TRUE(parent.session.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
        // Placed on the first parent spread with a single letter that fits. Autoflow refuses it
        // all the same instead of reporting 0 added pages, so where the frame lies counts before
        // the fit does.
        auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::parent(0), {40, 40, 90, 90}, doc.layers->front().id,
                                       "y", velmora_doc::story::ParaFormat{});
        if (!made) return false;
        on_parent = made->second;
        return true;
    }));
    EXPECT_EQ(run_autoflow(parent.session, on_parent).error().text(),
              "invalid parameters for `file.place`: autoflow works only from a frame on a document page");
    // An id that no story has gives the same error as a story without frames.
    EXPECT_EQ(run_autoflow(parent.session, 999).error().text(),
              "invalid parameters for `file.place`: the story has no frame");

    // Text needing one page more than the limit: the run fails and the
    // document keeps the pages it had.
    FlowDoc big = flow_doc(1, "a\xEE\x80\x83" "b\xEE\x80\x83" "c\xEE\x80\x83" "d\xEE\x80\x83" "e");
    const auto before = big.session.active_doc()->doc;
    EXPECT_EQ(run_autoflow(big.session, big.story, 3).error().text(),
              "invalid parameters for `file.place`: autoflow stopped after 3 pages");
    // ptr_eq asks whether it is the very same document and not just an equal one: the failed run
    // must leave the session's state untouched.
    EXPECT_TRUE(big.session.active_doc()->doc.ptr_eq(before));
    EXPECT_EQ(run_autoflow(big.session, big.story, 4), 4u);
}

// A story of one paragraph holding a table of `rows` rows of two columns, in
// the small frame of a one-page document.
FlowDoc table_flow_doc(std::uint64_t rows) {
    FlowDoc out = flow_doc(1, "x");
    // table.insert works at the caret, so a caret at the start of the story's one paragraph is set
    // first.
    out.session.active_doc()->selection.text =
        velmora_doc::selection::TextSel{.story = out.story, .anchor = 0, .focus = 0};
    auto made = out.session.execute("table.insert", json(fmt::format(R"({{"rows": {}, "cols": 2}})", rows)));
    EXPECT_TRUE(made) << error_text(made);
    return out;
}

TEST(Autoflow, TablesRunOnUntilTheirLastRowIsPlaced) {
    // The table's rows take the new frames while the overset text stays at
    // its marker: pages are added until the last row is placed, and no more.
    FlowDoc flow = table_flow_doc(300);
    auto added = run_autoflow(flow.session, flow.story);
    ASSERT_TRUE(added) << error_text(added ? cmd::Result(Value()) : cmd::Result(std::unexpected(added.error())));
    const Document& doc = *flow.session.active_doc()->doc;
    EXPECT_FALSE(cmd::place_text::fit(doc, flow.story).overset.has_value());
    // Nothing but the added pages may change the count. How many rows fit on a page depends on the
    // default row height, so only a range is checked for the number of pages; the frames are
    // examined one by one afterwards.
    EXPECT_EQ(doc.page_count(), 1u + *added);
    EXPECT_GE(*added, 2u);
    EXPECT_LE(*added, 20u);
    // Every added frame holds rows: the last page was needed.
    const auto composed = velmora_compose::compose_story(doc, flow.story, velmora_compose::ComposeOptions{});
    // One composed frame for the small frame on page one and one for each added page. A frame
    // without table rows would mean that autoflow added a page too many.
    ASSERT_EQ(composed.frames.size(), 1u + *added);
    for (std::size_t k = 1; k < composed.frames.size(); ++k) {
        EXPECT_FALSE(composed.frames[k].tables.empty()) << "frame " << k;
    }

    // A row taller than any frame is never placed: autoflow still stops and says so.
    FlowDoc tall = table_flow_doc(3);
    // The story holds one table, so the first key is the id that table.setRowHeight needs.
    const std::uint64_t table = tall.session.active_doc()->doc->story(tall.story)->tables.keys().front();
    auto high = tall.session.execute(
        "table.setRowHeight",
        json(fmt::format(R"({{"story": {}, "table": {}, "row": 1, "height": 5000, "mode": "exactly"}})", tall.story, table)));
    ASSERT_TRUE(high) << error_text(high);
    // No new page can ever hold the row, so nothing but the limit ends the run. Passing 50 instead
    // of the default 2000 keeps the number of pages made here small.
    EXPECT_EQ(run_autoflow(tall.session, tall.story, 50).error().text(),
              "invalid parameters for `file.place`: autoflow stopped after 50 pages");
}

// --- the links list ------------------------------------------------------------------

std::optional<Value> entry_of(const Value& list, std::string_view key, std::uint64_t id) {
    // Graphics are listed under "asset" and linked stories under "story", so the key picks the
    // kind of entry and an entry without it is passed over. The match is returned as a copy, so it
    // may outlive the list.
    for (const auto& e : list.as_array()) {
        if (const Value* v = e.find(key); v && v->as_u64() == id) return e;
    }
    return std::nullopt;
}

TEST_F(LinksTest, GraphicLinkStatusAndResolution) {
    Session s = session_with_document();
    const auto png = links_png(900, 30);
    const std::string path = write("wide.png", png);
    // 216 points are 3 inches, so 900 pixels across give the 300 ppi expected below. The height
    // follows the picture's shape: 216 x 30 / 900 = 7.2 points.
    auto placed = s.execute("file.place", json(fmt::format(R"({{"path": "{}", "width": 216}})", path)));
    ASSERT_TRUE(placed) << error_text(placed);
    const std::uint64_t asset = placed->find("asset")->as_u64();
    const std::uint64_t frame = placed->find("id")->as_u64();
    // An embedded asset no item shows is not listed.
    ASSERT_TRUE(s.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
        // The loose asset has the same path and bytes as the placed one, so the lack of an item
        // showing it is what keeps it off the list. status_now checks on each call that there is
        // one entry.
        velmora_doc::Asset loose;
        loose.id = doc.take_id();
        loose.name = "loose.png";
        loose.mime = "image/png";
        loose.link = path;
        loose.bytes = velmora_doc::Bytes(png);
        doc.assets.insert_or_assign(loose.id, base::Shared<velmora_doc::Asset>(std::move(loose)));
        return true;
    }));
    const auto status_now = [&] {
        auto listed = s.execute("links.list", json("{}"));
        EXPECT_TRUE(listed) << error_text(listed);
        EXPECT_EQ(listed->as_array().size(), 1u);
        return entry_of(*listed, "asset", asset).value_or(Value());
    };
    const Value ok = status_now();
    EXPECT_EQ(*ok.find("status"), Value("ok"));
    EXPECT_EQ(*ok.find("name"), Value("wide.png"));
    EXPECT_EQ(*ok.find("pixels"), json("[900, 30]"));
    EXPECT_EQ(*ok.find("uses"), json(fmt::format(R"([{{"id": {}, "page": "1", "ppi": 300.0}}])", frame)));

    auto changed = png;
    // Flipping bits of a single byte keeps the length, so the change can't be noticed by comparing
    // sizes.
    changed[changed.size() - 20] ^= 0x55;
    // A file done being written is compared once; the answer is kept while
    // its size and time stay, and only for the very same bytes.
    age(path, 60);
    EXPECT_EQ(*status_now().find("status"), Value("ok"));
    // Asked twice on purpose: the first call compares the bytes, the second is there for the
    // remembered answer.
    EXPECT_EQ(*status_now().find("status"), Value("ok"));
    write("wide.png", changed);
    // Another age than the 60 seconds before. With the same length and the same time the
    // remembered "ok" would still be believed.
    age(path, 30);
    EXPECT_EQ(*status_now().find("status"), Value("modified"));
    write("wide.png", png);
    age(path, 90);
    EXPECT_EQ(*status_now().find("status"), Value("ok"));
    const auto set_bytes = [&](const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(s.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
            // The asset is copied, changed and put back under its id, because the stored one is
            // shared and other document states, such as those kept for undo, may hold it too.
            auto edited = **doc.assets.find(asset);
            edited.bytes = velmora_doc::Bytes(bytes);
            doc.assets.insert_or_assign(asset, base::Shared<velmora_doc::Asset>(std::move(edited)));
            return true;
        }));
    };
    // Now the document changes while the file keeps its size and time. An answer remembered for
    // the file alone would wrongly say "ok" here.
    set_bytes(changed);
    EXPECT_EQ(*status_now().find("status"), Value("modified")) << "other bytes than those the file was compared with";
    set_bytes(png);
    EXPECT_EQ(*status_now().find("status"), Value("ok"));

    // Same length, one byte changed; then gone.
    write("wide.png", changed);
    EXPECT_EQ(*status_now().find("status"), Value("modified"));
    fs::remove(path);
    EXPECT_EQ(*status_now().find("status"), Value("missing"));
    fs::create_directory(path);
    EXPECT_EQ(*status_now().find("status"), Value("missing")) << "a folder holds no graphic";
    fs::remove(path);

    // Turned by 90 degrees the frame is measured across its new width (its
    // former height, 7.2 pt), still against the pixel width.
    ASSERT_TRUE(s.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
        auto* item = doc.item_mut(frame);
        // Multiplied from the left, the turn comes after the item's own transform. The picture's
        // 900 pixels now run across 7.2 points, a tenth of an inch, which gives 9000 ppi.
        item->xf = velmora_geom::Affine::from_coeffs(0.0, 1.0, -1.0, 0.0, 300.0, 0.0) * item->xf;
        return true;
    }));
    EXPECT_EQ(*status_now().find("uses")->as_array()[0].find("ppi"), Value(9000.0));

    // Embedded: no path; an SVG has no resolution.
    ASSERT_TRUE(s.execute("links.embed", json(fmt::format(R"({{"asset": {}}})", asset))));
    // The file was removed above, yet the status is not "missing": an embedded graphic has no file
    // to look for. The entry keeps its "path" key, with null in it.
    EXPECT_EQ(*status_now().find("status"), Value("embedded"));
    EXPECT_TRUE(status_now().find("path")->is_null());
    auto svg = s.execute("file.place", links_b64(std::vector<std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="20"/>)"),
        reinterpret_cast<const std::uint8_t*>(R"(<svg xmlns="http://www.w3.org/2000/svg" width="90" height="20"/>)") + 65), "a.svg"));
    ASSERT_TRUE(svg) << error_text(svg);
    // Two graphics are listed from here on, so status_now, which insists on one entry, no longer
    // serves and the list is read directly.
    auto listed = s.execute("links.list", json("{}"));
    const auto svg_entry = entry_of(*listed, "asset", svg->find("asset")->as_u64());
    ASSERT_TRUE(svg_entry);
    EXPECT_TRUE(svg_entry->find("uses")->as_array()[0].find("ppi")->is_null());
}

// An EPS file is held as the picture made from it. One this program can't draw is placed with a warning that
// names it, and the links list and preflight say so too; either kind is "ok" while its file stays as it was and
// "modified" once it changes what it shows (more squares; a larger bounding box).
TEST_F(LinksTest, PlacedEpsFilesAreWarnedAboutAndCompareAsTheirPictures) {
    Session s = session_with_document();
    struct Case {
        std::string_view name;
        std::string_view program;
        bool drawn;
    };
    // The first program fills a flat rectangle, which can be drawn; the second shows text, which
    // can't. Both files have the same bounding box, so the program alone makes the difference.
    const Case cases[] = {
        {"squares.eps", "0 0 1 setrgbcolor\n10 10 20 20 rectfill", true},
        {"words.eps", "/Times-Roman findfont 12 scalefont setfont 10 10 moveto (Hi) show", false},
    };
    for (const Case& c : cases) {
        const std::string text = fmt::format("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n{}\n%%EOF\n", c.program);
        const std::string path = write(c.name, text);
        age(path, 60);
        auto placed = s.execute("file.place", json(fmt::format(R"({{"path": "{}", "width": 100}})", path)));
        ASSERT_TRUE(placed) << error_text(placed);
        const std::uint64_t asset = placed->find("asset")->as_u64();
        const Value* warnings = placed->find("warnings");
        if (c.drawn) {
            // For a graphic that can be drawn the key is absent from the reply altogether, not an
            // empty list.
            EXPECT_EQ(warnings, nullptr) << c.name;
        } else {
            ASSERT_NE(warnings, nullptr) << c.name;
            EXPECT_EQ(warnings->as_array().front(),
                      Value(fmt::format("{} can't be drawn: only an EPS file's TIFF preview or its flat-colour rectangles "
                                        "can be drawn, and it has neither; the frame shows it crossed out",
                                        c.name)));
        }
        // Both files are placed in one session, so the second round lists two graphics; the asset
        // id picks the one being tested.
        const auto entry = [&] {
            auto listed = s.execute("links.list", json("{}"));
            EXPECT_TRUE(listed) << error_text(listed);
            return entry_of(*listed, "asset", asset).value_or(Value());
        };
        EXPECT_EQ(*entry().find("status"), Value("ok")) << c.name;
        EXPECT_EQ(entry().find("bad") != nullptr, !c.drawn) << c.name;
        const auto preflight = s.execute("preflight.run", json("{}"));
        ASSERT_TRUE(preflight);
        // The report is searched as plain text, so this holds wherever in the report the message
        // stands. It must appear exactly when the file can't be drawn.
        EXPECT_EQ(base::json::to_compact(*preflight).value_or("").find(fmt::format("Can't draw graphic: {}", c.name)) !=
                      std::string::npos,
                  !c.drawn)
            << c.name;
        std::string changed = text;
        if (c.drawn) {
            changed += "10 10 30 30 rectfill\n";
        } else {
            // For a file that can't be drawn, the bounding box is what its picture depends on.
            // "100 50" first occurs in the box line, and its replacement is just as long, so the
            // file keeps its size.
            changed.replace(changed.find("100 50"), 6, "200 50");
        }
        write(c.name, changed);
        age(path, 30);
        EXPECT_EQ(*entry().find("status"), Value("modified")) << c.name;
    }
}

TEST_F(LinksTest, TextLinkStatusEditsAndTheHashCache) {
    Session s = session_with_document();
    const std::string path = write("story.txt", "First words");
    // The file gets a time 10 seconds back before it is placed. The later 5 and 7 seconds then
    // differ from the recorded time and force a look at the content.
    age(path, 10);
    auto placed = s.execute("file.place", place_params(path, R"("link": true)"));
    ASSERT_TRUE(placed) << error_text(placed);
    const std::uint64_t story = placed->find("story")->as_u64();
    const auto entry = [&] {
        auto listed = s.execute("links.list", json("{}"));
        EXPECT_TRUE(listed) << error_text(listed);
        return entry_of(*listed, "story", story).value_or(Value());
    };
    const Value first = entry();
    EXPECT_EQ(*first.find("status"), Value("ok"));
    EXPECT_EQ(*first.find("edited"), Value(false));
    EXPECT_EQ(*first.find("name"), Value("story.txt"));
    EXPECT_NE((*linked_story_of(s, story).file_link)->mtime, 0);

    // Touched, same bytes: read, found equal, and remembered once settled.
    // (One time point for both touches, so a second passing between them
    // does not give the file two times.)
    const auto touched = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    fs::last_write_time(path, touched);
    EXPECT_EQ(*entry().find("status"), Value("ok"));
    // The touched file had to be read, since its time no longer matched the link's. Its hash is
    // now kept, and the next line checks that it is the hash of the very bytes in the file.
    ASSERT_EQ(s.link_hashes.size(), 1u);
    EXPECT_EQ(s.link_hashes.begin()->second.second, cmd::links::fnv_hex(std::vector<std::uint8_t>{
                                                          'F', 'i', 'r', 's', 't', ' ', 'w', 'o', 'r', 'd', 's'}));
    // The cache is believed while length and time agree, even over the file.
    write("story.txt", "Other words");
    fs::last_write_time(path, touched);
    EXPECT_EQ(*entry().find("status"), Value("ok"));
    age(path, 7);
    EXPECT_EQ(*entry().find("status"), Value("modified"));
    // A file changed just now is compared but not remembered.
    s.link_hashes.clear();
    write("story.txt", "First words");
    EXPECT_EQ(*entry().find("status"), Value("ok"));
    EXPECT_TRUE(s.link_hashes.empty());

    // An edit in the layout, then its undo.
    s.active_doc()->selection = Selection{};
    s.active_doc()->selection.text = velmora_doc::selection::TextSel{story, 0, 0, std::nullopt, std::nullopt};
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "X"})")));
    EXPECT_EQ(*entry().find("edited"), Value(true));
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    // "edited" is not a flag that stays set after the first change: once undo has restored the
    // imported text it is false again.
    EXPECT_EQ(*entry().find("edited"), Value(false));

    // Too large to check: same length as recorded, over 256 MiB, new time.
    const std::string big = (dir_ / "big.txt").string();
    { std::ofstream(big, std::ios::binary); }
    fs::resize_file(big, cmd::links::kMaxTextBytes + 1);
    ASSERT_TRUE(s.edit([&](Document& doc, Selection&) -> std::expected<bool, EngineError> {
        auto& link = doc.story_mut(story)->file_link->make_mut();
        link.path = big;
        // The recorded length is made equal to the file's and the time different. Length can then
        // not settle the matter and the content would have to be read, which the limit forbids.
        link.size = cmd::links::kMaxTextBytes + 1;
        link.mtime = 1;
        return true;
    }));
    EXPECT_EQ(*entry().find("status"), Value("tooLarge"));
    fs::resize_file(big, 10);
    // With 10 bytes the length differs from the recorded one, so the file has changed, and its
    // size is no longer over the limit.
    EXPECT_EQ(*entry().find("status"), Value("modified"));
    fs::remove(big);
    fs::create_directory(big);
    EXPECT_EQ(*entry().find("status"), Value("missing"));
}

TEST(Links, FileNamesAndGoTo) {
    // A trailing slash is ignored, so "/a/b/" gives "b". Paths that end in no usable name, such as
    // "/", the empty one and "rel/..", come back whole.
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/a/b/", "b"}, {"/", "/"}, {"", ""}, {"/x/y.txt", "y.txt"}, {"rel/..", "rel/.."}}) {
        EXPECT_EQ(cmd::links::file_name(path), name) << path;
    }
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    const std::string png(R"({"base64": ")" + cmd::file::base64_encode(links_png(3, 3)) + R"(", "name": "p.png"})");
    auto a = s.execute("file.place", json(png));
    auto b = s.execute("file.place", json(png));
    ASSERT_TRUE(a && b);
    const std::uint64_t asset = a->find("asset")->as_u64();
    // Placing the same bytes again reuses the asset, so one asset id now stands for several frames
    // and links.goTo has more than one to select.
    ASSERT_EQ(b->find("asset")->as_u64(), asset);
    auto c = s.execute("file.place", json(png));
    ASSERT_TRUE(c);
    // The first placement goes into a group behind the third: the group's
    // place in the stacking list decides the order.
    auto grouped = s.execute("object.group", json(fmt::format(R"({{"ids": [{}, 23]}})", a->find("id")->as_u64())));
    ASSERT_TRUE(grouped) << error_text(grouped);
    auto went = s.execute("links.goTo", json(fmt::format(R"({{"asset": {}}})", asset)));
    ASSERT_TRUE(went) << error_text(went);
    const auto& items = s.active_doc()->doc->spreads[0]->items;
    std::vector<std::uint64_t> expect;
    // The expected order is read off the stacking list itself: the group stands for the first
    // placement inside it, and the other two count where they lie. Item 23 shares the group but
    // shows another content, so it is not expected.
    for (const auto& item : items) {
        if (item->id == grouped->find("id")->as_u64()) expect.push_back(a->find("id")->as_u64());
        if (item->id == b->find("id")->as_u64() || item->id == c->find("id")->as_u64()) expect.push_back(item->id);
    }
    Array ids;
    for (auto id : expect) ids.emplace_back(Value(id));
    EXPECT_EQ(*went->find("ids"), Value(std::move(ids)));
    EXPECT_EQ(s.active_doc()->selection.items, expect);

    // "story" wins over "asset"; the thread's frames in order.
    auto story = s.execute("links.goTo", json(fmt::format(R"({{"story": 21, "asset": {}}})", asset)));
    ASSERT_TRUE(story);
    EXPECT_EQ(*story->find("ids"), json("[20, 22]"));
    // The id has to be a number; the string "1" is treated as if no asset had been given.
    EXPECT_EQ(error_text(s.execute("links.goTo", json(R"({"asset": "1"})"))),
              "invalid parameters for `links.goTo`: missing asset");
    EXPECT_EQ(error_text(s.execute("links.goTo", json(R"({"story": 9999})"))),
              "invalid parameters for `links.goTo`: the graphic isn't placed");
}

// --- relink, update, embed ----------------------------------------------------------

TEST_F(LinksTest, RelinkAndUpdateGraphics) {
    Session s = session_with_document();
    const std::string one = write("one.png", links_png(10, 10));
    const std::string two = write("two.png", links_png(12, 12));
    auto first = s.execute("file.place", json(fmt::format(R"({{"path": "{}"}})", one)));
    auto second = s.execute("file.place", json(fmt::format(R"({{"path": "{}"}})", two)));
    ASSERT_TRUE(first && second);
    const std::uint64_t a1 = first->find("asset")->as_u64();
    const std::uint64_t a2 = second->find("asset")->as_u64();
    // Looks the asset up in the current document on each call and returns a copy, so a value read
    // before a command is never mistaken for the state after it.
    const auto asset = [&](std::uint64_t id) { return s.active_doc()->doc->assets.find(id)->get(); };

    // Another format: type, name and size follow the new file; the frame keeps its graphic.
    const std::string svg = write("art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"/>)");
    const auto graphic_before = s.active_doc()->doc->item(first->find("id")->as_u64())->content;
    auto relinked = s.execute("links.relink", json(fmt::format(R"({{"asset": {}, "path": "{}"}})", a1, svg)));
    ASSERT_TRUE(relinked) << error_text(relinked);
    EXPECT_EQ(*relinked, json(R"({"name": "art.svg"})"));
    EXPECT_EQ(asset(a1).mime, "image/svg+xml");
    EXPECT_EQ(asset(a1).name, "art.svg");
    EXPECT_EQ(asset(a1).pixels, (std::pair<std::uint32_t, std::uint32_t>{30, 15}));  // 40 x 20 px in points
    EXPECT_EQ(s.active_doc()->doc->item(first->find("id")->as_u64())->content, graphic_before);

    const std::string text = write("words.txt", "not a picture");
    EXPECT_EQ(error_text(s.execute("links.relink", json(fmt::format(R"({{"asset": {}, "path": "{}"}})", a1, text)))),
              fmt::format("invalid parameters for `links`: {}: unsupported or corrupt image", text));
    // The path is checked before the asset: with an asset and no path the path is what is missing,
    // and the error about the asset needs a path to be given.
    EXPECT_EQ(error_text(s.execute("links.relink", json(R"({"asset": 1})"))),
              "invalid parameters for `links.relink`: missing path");
    EXPECT_EQ(error_text(s.execute("links.relink", json(fmt::format(R"({{"path": "{}"}})", svg)))),
              "invalid parameters for `links.relink`: missing asset");
    EXPECT_EQ(error_text(s.execute("links.relink", json(fmt::format(R"({{"asset": 999999, "path": "{}"}})", svg)))),
              "invalid parameters for `links.relink`: no such graphic");

    // Update: ok links are left alone; one unreadable of two stops both.
    EXPECT_EQ(*s.execute("links.update", json(fmt::format(R"({{"asset": {}}})", a2))), json(R"({"updated": 0})"));
    write("art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="41" height="20"/>)");
    const auto png_grown = links_png(12, 12, 200);
    write("two.png", png_grown);
    // One of two modified files no longer an image: neither is updated.
    write("art.svg", "no picture here");
    const auto before = s.active_doc()->doc;
    EXPECT_EQ(error_text(s.execute("links.update", json("{}"))),
              fmt::format("invalid parameters for `links`: {}: unsupported or corrupt image", svg));
    // Both files were read as modified but one is no picture, so the document stays the very same
    // one. The good file is not taken over on its own.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    write("art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="41" height="20"/>)");
    auto updated = s.execute("links.update", json("{}"));
    ASSERT_TRUE(updated) << error_text(updated);
    EXPECT_EQ(*updated, json(R"({"updated": 2, "warnings": []})"));
    // 41 px are 30.75 points, stored as 31, while the height stays at 15. This shows that the size
    // was taken anew from the changed file.
    EXPECT_EQ(asset(a1).pixels, (std::pair<std::uint32_t, std::uint32_t>{31, 15}));
    EXPECT_EQ(asset(a2).bytes->size(), png_grown.size());

    // Embedding drops the path only.
    ASSERT_TRUE(s.execute("links.embed", json(fmt::format(R"({{"asset": {}}})", a2))));
    EXPECT_FALSE(asset(a2).link.has_value());
    EXPECT_EQ(asset(a2).name, "two.png");
    for (const auto& [params, error] : std::vector<std::pair<std::string, std::string>>{
             {"{}", "missing asset"}, {R"({"asset": 999999})", "no such graphic"}, {R"({"story": 999999})", "no such story"}}) {
        EXPECT_EQ(error_text(s.execute("links.embed", json(params))), "invalid parameters for `links.embed`: " + error);
    }
}

TEST_F(LinksTest, RelinkFolderFindsFilesByName) {
    Session s = session_with_document();
    const fs::path old_dir = dir_ / "old";
    const fs::path new_dir = dir_ / "new";
    fs::create_directories(old_dir);
    fs::create_directories(new_dir);
    // All three files hold the same picture, yet each keeps its own link: later checks see a.png
    // move while b.png stays.
    const auto png = links_png(6, 6);
    std::vector<std::uint64_t> assets;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        const std::string p = (old_dir / name).string();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        auto placed = s.execute("file.place", json(fmt::format(R"({{"path": "{}"}})", p)));
        ASSERT_TRUE(placed) << error_text(placed);
        assets.push_back(placed->find("asset")->as_u64());
    }
    const auto link_of = [&](std::uint64_t id) { return s.active_doc()->doc->assets.find(id)->get().link.value_or(""); };
    const auto in_new = [&](std::string_view name) { return (new_dir / std::string(name)).string(); };
    const auto put = [&](std::string_view name) {
        std::ofstream(in_new(name), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    };

    EXPECT_EQ(error_text(s.execute("links.relinkFolder", json("{}"))),
              "invalid parameters for `links.relinkFolder`: give `dir` and/or `extension`");
    // An empty "assets" list means no graphics at all and not all of them, so nothing is looked
    // for and nothing is reported.
    EXPECT_EQ(*s.execute("links.relinkFolder", json(fmt::format(R"({{"dir": "{}", "assets": []}})", new_dir.string()))),
              json(R"({"relinked": 0, "notFound": []})"));
    // With `dir` alone only missing links move.
    put("a.png");
    put("b.png");
    // The new folder now offers both a.png and b.png, but only a.png is gone from the old one. The
    // link to b.png still works and stays where it is, and c.png is not reported although the new
    // folder lacks it.
    fs::remove(old_dir / "a.png");
    auto moved = s.execute("links.relinkFolder", json(fmt::format(R"({{"dir": "{}"}})", new_dir.string())));
    ASSERT_TRUE(moved) << error_text(moved);
    EXPECT_EQ(*moved, json(R"({"relinked": 1, "notFound": []})"));
    EXPECT_EQ(link_of(assets[0]), in_new("a.png"));
    EXPECT_EQ(link_of(assets[1]), (old_dir / "b.png").string());

    // An extension looks beside each link, and "" or "." drops the extension.
    fs::copy_file(old_dir / "b.png", old_dir / "b.tif");
    fs::copy_file(old_dir / "c.png", old_dir / "c");
    // The leading dot is optional, as the later "tif" shows, and "x" in the list is passed over
    // since it is no id. Nothing called c.tif exists, so that name, the one looked for, is
    // reported while b moves.
    auto tif = s.execute("links.relinkFolder",
                         json(fmt::format(R"({{"extension": ".tif", "assets": [{}, "x", {}]}})", assets[1], assets[2])));
    ASSERT_TRUE(tif) << error_text(tif);
    EXPECT_EQ(*tif, json(R"({"relinked": 1, "notFound": ["c.tif"]})"));
    EXPECT_EQ(link_of(assets[1]), (old_dir / "b.tif").string());
    auto bare = s.execute("links.relinkFolder", json(fmt::format(R"({{"extension": ".", "assets": [{}]}})", assets[2])));
    ASSERT_TRUE(bare) << error_text(bare);
    EXPECT_EQ(link_of(assets[2]), (old_dir / "c").string());

    // A folder among the candidates: the command fails and nothing moves.
    put("c.png");
    fs::create_directory(new_dir / "b.tif");
    const auto before = s.active_doc()->doc;
    // A command that fails must not leave an undo step either, so the depth of the history is
    // noted along with the document.
    const std::size_t undo_depth = s.active_doc()->history->undo.size();
    auto failed = s.execute("links.relinkFolder",
                            json(fmt::format(R"({{"dir": "{}", "extension": "tif"}})", new_dir.string())));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
    EXPECT_EQ(s.active_doc()->history->undo.size(), undo_depth);
}

TEST_F(LinksTest, UpdatingALinkedFileReplacesItsHyperlinks) {
    const auto rtf_with_link = [](std::string_view url, std::string_view before) {
        // Doubled braces come out as single ones, which RTF uses for its groups. The field's
        // result, "here", is the text that shows; the text in `before` shifts where the link
        // starts.
        return fmt::format("{{\\rtf1 {}{{\\field{{\\*\\fldinst HYPERLINK \"{}\"}}{{\\fldrslt here}}}} and more}}", before,
                           url);
    };
    Session s = session_with_document();
    const std::string path = write("linked.rtf", rtf_with_link("https://one.example/", "Go "));
    auto placed = s.execute("file.place", place_params(path, R"("link": true)"));
    ASSERT_TRUE(placed) << error_text(placed);
    const std::uint64_t story = placed->find("story")->as_u64();
    const auto links = [&] {
        std::vector<std::string> out;
        const std::string text = linked_story_of(s, story).text.str();
        // Goes through all hyperlinks of the document and not just the expected one, so a link
        // left over from the first import would show up as an extra entry.
        for (const auto& link : *s.active_doc()->doc->hyperlinks) {
            const auto& source = std::get<velmora_doc::hyperlink::TextSource>(link.source);
            out.push_back(text.substr(source.start, source.end - source.start) + " " +
                          std::get<velmora_doc::hyperlink::Url>(link.dest).value);
        }
        return out;
    };
    EXPECT_EQ(links(), std::vector<std::string>{"here https://one.example/"});
    // The file changes: its link moves and leads elsewhere; the old one goes with the text it covered.
    write("linked.rtf", rtf_with_link("https://two.example/", "Now go "));
    auto updated = s.execute("links.update", json(fmt::format(R"({{"story": {}}})", story)));
    ASSERT_TRUE(updated) << error_text(updated);
    EXPECT_EQ(linked_story_of(s, story).text.str(), "Now go here and more");
    EXPECT_EQ(links(), std::vector<std::string>{"here https://two.example/"});
}

TEST_F(LinksTest, RelinkAndUpdateText) {
    Session s = session_with_document();
    add_para_styles(s, {para_style("Heading", 10.0)});
    const std::string path = write("head.docx", heading_docx());
    auto placed = s.execute("file.place", place_params(path, R"("link": true, "styleConflicts": "autoRename")"));
    ASSERT_TRUE(placed) << error_text(placed);
    const std::uint64_t story = placed->find("story")->as_u64();
    // "Heading" is taken by the document's own style and nothing has the number 1 yet, so this is
    // the first free name.
    EXPECT_EQ(linked_story_of(s, story).paras[0]->style, "Heading_wrd_1");

    // Re-imported with the kept options: the renamed style is used again.
    const std::string other = write("other.docx", docx_bytes(
        R"(<w:p><w:pPr><w:pStyle w:val="H"/></w:pPr><w:r><w:t>New title</w:t></w:r></w:p>)",
        R"(<w:style w:type="paragraph" w:styleId="H"><w:name w:val="Heading"/></w:style>)"));
    s.active_doc()->selection = Selection{};
    s.active_doc()->selection.text = velmora_doc::selection::TextSel{story, 0, 0, std::nullopt, std::nullopt};
    // An edit in the layout before the relink, so that the reply has something to warn about: the
    // file's text replaces the whole story, including this "X".
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "X"})")));
    auto relinked = s.execute("links.relink", json(fmt::format(R"({{"story": {}, "path": "{}"}})", story, other)));
    ASSERT_TRUE(relinked) << error_text(relinked);
    EXPECT_EQ(*relinked->find("name"), Value("other.docx"));
    EXPECT_EQ(relinked->find("warnings")->as_array().front(),
              Value(fmt::format("other.docx: edits made to story {} in the layout were replaced by the file's text", story)));
    EXPECT_EQ(linked_story_of(s, story).text.str(), "New title");
    // Importing with autoRename afresh would have made "Heading_wrd_2", since the number 1 is now
    // taken. The map kept with the link sends "Heading" to the style made the first time.
    EXPECT_EQ(linked_story_of(s, story).paras[0]->style, "Heading_wrd_1");
    EXPECT_EQ((*linked_story_of(s, story).file_link)->path, other);
    EXPECT_EQ((*linked_story_of(s, story).file_link)->style_map, (cmd::place_text::StyleMap{{"Heading", "Heading_wrd_1"}}));

    // Nothing to update, then a modified file; undo brings the old text back.
    EXPECT_EQ(*s.execute("links.update", json("{}")), json(R"({"updated": 0})"));
    write("other.docx", docx_bytes(R"(<w:p><w:r><w:t>Third text</w:t></w:r></w:p>)", ""));
    auto updated = s.execute("links.update", json(fmt::format(R"({{"story": {}}})", story)));
    ASSERT_TRUE(updated) << error_text(updated);
    EXPECT_EQ(updated->find("updated")->as_u64(), 1u);
    EXPECT_EQ(linked_story_of(s, story).text.str(), "Third text");
    // One undo takes back the whole update and returns to the text of the relinked file, not to
    // that of the first one.
    ASSERT_TRUE(s.execute("edit.undo", json("{}")));
    EXPECT_EQ(linked_story_of(s, story).text.str(), "New title");

    // Story 25 has no file link, and relinking does not create one: it only points an existing
    // link at another file.
    EXPECT_EQ(error_text(s.execute("links.relink", json(fmt::format(R"({{"story": 25, "path": "{}"}})", other)))),
              "invalid parameters for `links.update`: story 25 isn't linked to a file");
    // Embedding a story: null, the text stays, no longer listed.
    auto embedded = s.execute("links.embed", json(fmt::format(R"({{"story": {}}})", story)));
    ASSERT_TRUE(embedded);
    EXPECT_TRUE(embedded->is_null());
    EXPECT_EQ(linked_story_of(s, story).text.str(), "New title");
    EXPECT_FALSE(entry_of(*s.execute("links.list", json("{}")), "story", story));
}

}  // namespace
}  // namespace engine_cmd_test
