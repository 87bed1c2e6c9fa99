// The text of a threaded story's later frames set out on worker threads while
// the sheets before them are written: the file and its warnings are those of
// the export that sets out every frame in place, whatever the document.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "engine/sample/sample.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/tests/helpers.hpp"
#include "pdf/text.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;

// Pages of one threaded story, words with ligatures and a character no font
// has among them, and a second story threaded through a small frame on every
// page; a hyperlink over words of the first story, one to a page, and
// bookmarks.
velmora_doc::Document threaded_book(std::size_t pages) {
    std::string text = velmora_pdf::bench::novel_text(pages * 1300);
    for (std::size_t at = 500; at + 40 < text.size(); at += 2100) text.insert(at, " office affine \U0010FFFD waffle ");
    velmora_doc::Document doc = velmora_pdf::bench::novel(text, pages);
    std::optional<velmora_doc::ids::ItemId> last;
    velmora_doc::ids::StoryId side = 0;
    for (std::size_t spread = 0; spread < doc.spreads.size(); ++spread) {
        const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(spread), {40, 520, 320, 548},
                                             doc.layers->front().id, spread == 0 ? text.substr(0, 3000) : "",
                                             velmora_doc::story::ParaFormat{});
        EXPECT_TRUE(made.has_value());
        if (!made) break;
        if (last) {
            EXPECT_TRUE(doc.thread(*last, made->first).has_value());
        } else {
            side = made->second;
        }
        last = made->first;
    }
    const velmora_doc::ids::StoryId main = doc.stories.at_index(0).id;
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        doc.take_id(), "Site", velmora_doc::hyperlink::TextSource{main, 2000, 2600},
        velmora_doc::hyperlink::Url{"https://example.com/"}});
    doc.hyperlinks.make_mut().push_back(velmora_doc::Hyperlink{
        doc.take_id(), "Back", velmora_doc::hyperlink::TextSource{side, 10, 400}, velmora_doc::hyperlink::Page{1}});
    doc.bookmarks.make_mut().push_back(velmora_doc::Bookmark{"Start", 0, {velmora_doc::Bookmark{"Later", 3, {}}}});
    return doc;
}

// Pages of one threaded story set vertically: Japanese with Latin words and
// numbers among it, turned or upright.
velmora_doc::Document vertical_book(std::size_t pages) {
    std::string text;
    while (text.size() < pages * 900) text += "\u7e26\u66f8\u304d\u306e\u6587\u7ae0 2027 ABC \u3053\u3093\u306b\u3061\u306f\u4e16\u754c\u3002";
    velmora_doc::Document doc = velmora_pdf::bench::novel(text, pages);
    doc.story_mut(doc.stories.at_index(0).id)->vertical = true;
    return doc;
}

// A catalogue: one-page spreads, each with a frame of a story of its own,
// some showing their page's number, and every twentieth story threaded on
// through a second frame.
velmora_doc::Document story_a_page(std::size_t pages) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    const std::string words = velmora_pdf::bench::novel_text(900);
    const std::string page_number = "\uE000";
    for (std::size_t page = 0; page < pages; ++page) {
        std::string text = "Item " + std::to_string(page + 1) + (page % 7 == 3 ? " on page " + page_number : "") + "\n" +
                           words.substr(page % 300, 200 + page % 200);
        const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(page), {36, 36, 300, 140},
                                             doc.layers->front().id, text, velmora_doc::story::ParaFormat{});
        EXPECT_TRUE(made.has_value());
        if (!made || page % 20 != 0) continue;
        const auto next = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(page), {36, 160, 300, 200},
                                             doc.layers->front().id, "", velmora_doc::story::ParaFormat{});
        EXPECT_TRUE(next.has_value());
        if (next) {
            EXPECT_TRUE(doc.thread(made->first, next->first).has_value());
        }
    }
    return doc;
}

TEST(TextAhead, FilesAreTheSameAsWithEveryFrameSetOutInPlace) {
    const velmora_doc::Document book = threaded_book(12);
    const velmora_doc::Document vertical = vertical_book(6);
    const velmora_doc::Document magazine = velmora_engine::sample::magazine();
    // More stories than the workers compose ahead of the writer.
    const velmora_doc::Document stories = story_a_page(400);
    struct Case {
        const char* name;
        const velmora_doc::Document* doc;
        std::function<void(PdfOptions&)> options;
    };
    const Case cases[] = {
        {"threaded pages", &book, [](PdfOptions&) {}},
        {"threaded pages, compressed", &book, [](PdfOptions& o) { o.compress_streams = true; }},
        {"threaded pages, tagged", &book, [](PdfOptions& o) { o.tagged = true; }},
        {"threaded pages, PDF/X-4", &book, [](PdfOptions& o) { o.standard = Standard::PdfX4; }},
        {"threaded pages, PDF/A-2b", &book, [](PdfOptions& o) { o.standard = Standard::PdfA2b; }},
        {"threaded pages, spreads from the third page, marks", &book,
         [](PdfOptions& o) {
             o.pages = std::vector<std::uint64_t>{2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
             o.marks.crop = true;
             o.marks.page_info = true;
         }},
        {"vertical text", &vertical, [](PdfOptions&) {}},
        {"images, a table and notes", &magazine, [](PdfOptions&) {}},
        {"images, a table and notes, tagged", &magazine, [](PdfOptions& o) { o.tagged = true; }},
        {"a story a page", &stories, [](PdfOptions&) {}},
        {"a story a page, some pages twice, backwards", &stories,
         [](PdfOptions& o) {
             o.pages = std::vector<std::uint64_t>{};
             for (std::uint64_t p = 300; p-- > 0;) o.pages->push_back(p % 150);
         }},
    };
    for (const Case& c : cases) {
        PdfOptions in_place = plain_options();
        c.options(in_place);
        in_place.text_workers = 0;
        PdfOptions ahead = in_place;
        ahead.text_workers = 3;
        const ExportReport expected = exported(*c.doc, in_place);
        const ExportReport got = exported(*c.doc, ahead);
        ASSERT_FALSE(expected.bytes.empty()) << c.name;
        EXPECT_TRUE(got.bytes == expected.bytes) << c.name;
        EXPECT_EQ(got.warnings, expected.warnings) << c.name;
    }
    // What the threaded pages hold is what the cases meant them to: the
    // missing character's warning, links and a structure tree.
    PdfOptions tagged = plain_options();
    tagged.tagged = true;
    const ExportReport report = exported(book, tagged);
    expect_valid(report.bytes);
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_NE(report.warnings.back().find("U+10FFFD"), std::string::npos) << report.warnings.back();
    const std::string file = text_of(report.bytes);
    EXPECT_GE(count_of(file, "/Subtype/Link"), 2u);
    EXPECT_NE(file.find("/StructTreeRoot"), std::string::npos);
}

TEST(TextAhead, FramesAreSetOutAheadOnceACompositionIsMetAgain) {
    const velmora_doc::Document book = threaded_book(6);
    velmora_compose::cache::Cache cache;
    const velmora_doc::ids::StoryId id = book.stories.at_index(0).id;
    const velmora_compose::SharedComposed story = cache.get(book, id);
    ASSERT_TRUE(story);
    ASSERT_GE(story->frames.size(), 6u);
    const auto text = std::make_shared<const std::string>(book.story(id)->text.str());
    export_::TextPrep prep(2);
    // Met once, a composition may never be met again: nothing is set out for it.
    EXPECT_EQ(prep.take(story, 0, text), nullptr);
    EXPECT_EQ(prep.take(story, 1, text), nullptr);
    for (std::size_t i = 2; i < story->frames.size(); ++i) {
        const auto frame = prep.take(story, i, text);
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_EQ(frame->lines.size(), story->frames[i].lines.size()) << i;
    }
    // A frame passed over is let go; those after it still come.
    export_::TextPrep skipping(2);
    (void)skipping.take(story, 0, text);
    (void)skipping.take(story, 1, text);
    EXPECT_NE(skipping.take(story, 4, text), nullptr);
    EXPECT_EQ(skipping.take(story, 3, text), nullptr);
    // Without workers nothing is set out.
    export_::TextPrep none(0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(none.take(story, i, text), nullptr) << i;
}

// The frames of a story set out whole on the worker that composed it are
// handed out for that composition alone, each once, and let go once the
// writer has passed the story.
TEST(TextAhead, AStorySetOutWholeIsTakenOnceForItsOwnComposition) {
    const velmora_doc::Document doc = story_a_page(40);
    velmora_compose::cache::Cache cache;
    velmora_compose::cache::Cache other;
    const velmora_doc::ids::StoryId one = doc.stories.at_index(1).id;
    const velmora_doc::ids::StoryId threaded = doc.stories.at_index(20).id;
    const auto text = [&](velmora_doc::ids::StoryId id) {
        return std::make_shared<const std::string>(doc.story(id)->text.str());
    };
    const velmora_compose::SharedComposed story = cache.get(doc, one);
    const velmora_compose::SharedComposed two_frames = cache.get(doc, threaded);
    ASSERT_EQ(story->frames.size(), 1u);
    ASSERT_EQ(two_frames->frames.size(), 2u);

    export_::TextPrep prep(1);
    ASSERT_TRUE(prep.sets_out());
    // Stories the writer is about to come to are left to it.
    prep.set_out_whole(3, story, text(one));
    EXPECT_EQ(prep.take(story, 0, text(one)), nullptr);
    const std::shared_ptr<const std::string> one_text = text(one);
    prep.set_out_whole(100, story, one_text);
    prep.set_out_whole(120, two_frames, text(threaded));
    // Another composition of the same story is not the one set out.
    EXPECT_EQ(prep.take(other.get(doc, one), 0, text(one)), nullptr);
    EXPECT_EQ(prep.text_of(other.get(doc, one)), nullptr);
    // The text it was set out with is the writer's while a frame is to be taken.
    EXPECT_EQ(prep.text_of(story), one_text);
    const auto frame = prep.take(story, 0, text(one));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->lines.size(), story->frames[0].lines.size());
    EXPECT_EQ(prep.take(story, 0, text(one)), nullptr) << "handed out once";
    EXPECT_EQ(prep.text_of(story), nullptr);
    prep.written_text(one_text);
    prep.written(frame);
    // Passed, the threaded story's frames go.
    prep.passed(121);
    EXPECT_EQ(prep.take(two_frames, 0, text(threaded)), nullptr);
    prep.set_out_whole(140, two_frames, text(threaded));
    EXPECT_NE(prep.take(two_frames, 1, text(threaded)), nullptr);
    EXPECT_NE(prep.take(two_frames, 0, text(threaded)), nullptr);

    export_::TextPrep none(0);
    EXPECT_FALSE(none.sets_out());
    none.set_out_whole(1, story, text(one));
    EXPECT_EQ(none.text_of(story), nullptr);
    EXPECT_EQ(none.take(story, 0, text(one)), nullptr);
}

// The first frames of a book chapter's story, set out by the worker that
// composed it, are handed out from its first frame on, for that composition
// alone and each once; the pool sets out those after them, and after a frame
// the chapter's worker did not set out. A chapter let go hands out nothing.
TEST(TextAhead, AChaptersFirstFramesAreTakenFromItsWorkerAndThePoolGoesOn) {
    const velmora_doc::Document book = threaded_book(24);
    velmora_compose::cache::Cache cache;
    velmora_compose::cache::Cache other;
    const velmora_doc::ids::StoryId id = book.stories.at_index(0).id;
    const velmora_compose::SharedComposed story = cache.get(book, id);
    ASSERT_TRUE(story);
    ASSERT_GE(story->frames.size(), 24u);
    const auto text = std::make_shared<const std::string>(book.story(id)->text.str());
    const auto lines_of = [&](const std::shared_ptr<const export_::PreparedFrame>& frame, std::size_t i) {
        return frame != nullptr && frame->lines.size() == story->frames[i].lines.size();
    };

    export_::TextPrep prep(2);
    prep.set_out_chapter(&book, story, *text);
    EXPECT_EQ(prep.take(other.get(book, id), 0, text), nullptr) << "another composition of the story";
    for (std::size_t i = 0; i < story->frames.size(); ++i) EXPECT_TRUE(lines_of(prep.take(story, i, text), i)) << i;

    // Taken already, frame 5 is set out here; the pool sets out those after it.
    export_::TextPrep behind(2);
    behind.set_out_chapter(&book, story, *text);
    EXPECT_TRUE(lines_of(behind.take(story, 5, text), 5));
    EXPECT_EQ(behind.take(story, 5, text), nullptr);
    for (std::size_t i = 6; i < 12; ++i) EXPECT_TRUE(lines_of(behind.take(story, i, text), i)) << i;

    export_::TextPrep let_go(2);
    let_go.set_out_chapter(&book, story, *text);
    let_go.let_go_of_chapter(&book);
    EXPECT_EQ(let_go.take(story, 0, text), nullptr);

    export_::TextPrep none(0);
    none.set_out_chapter(&book, story, *text);
    EXPECT_EQ(none.take(story, 0, text), nullptr);
}

// A job is done once, by the worker or by the thread waiting for it, whichever comes first; a job a worker
// has under way is waited for, unless the worker takes longer than the patience given: then the waiting
// thread does it too.
TEST(TextAhead, AJobIsDoneOnceByWhicheverThreadComesFirst) {
    std::atomic<int> made{0};
    const auto count = [&] { return ++made; };
    export_::FirstComer<int> unbegun(count);
    EXPECT_EQ(unbegun.get(), 1);
    unbegun.run_on_worker();
    EXPECT_EQ(unbegun.get(), 1);
    EXPECT_EQ(made.load(), 1);

    export_::FirstComer<int> done_on_worker(count);
    done_on_worker.run_on_worker();
    EXPECT_EQ(done_on_worker.get(), 2);
    EXPECT_EQ(made.load(), 2);

    // A job held on the worker until released, begun there: the worker's answer is 7, the waiting thread's 8.
    struct Held {
        std::latch begun{1};
        std::latch release{1};
        std::atomic<int> calls{0};
        export_::FirstComer<int> job;
        std::thread worker;
        explicit Held(std::chrono::microseconds patience)
            : job(
                  [this] {
                      if (++calls > 1) return 8;
                      begun.count_down();
                      release.wait();
                      return 7;
                  },
                  patience),
              worker([this] { job.run_on_worker(); }) {
            begun.wait();
        }
        ~Held() {
            if (!release.try_wait()) release.count_down();
            worker.join();
        }
    };
    {
        Held under_way(std::chrono::hours(1));
        std::thread releaser([&] { under_way.release.count_down(); });
        EXPECT_EQ(under_way.job.get(), 7);
        releaser.join();
        EXPECT_EQ(under_way.calls.load(), 1);
    }
    Held slow(std::chrono::milliseconds(1));
    EXPECT_EQ(slow.job.get(), 8) << "done here while the worker is held";
    EXPECT_EQ(slow.job.get(), 8);
}

}  // namespace
