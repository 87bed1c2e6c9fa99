// Synchronising the endnote story, which runs after nearly every command.
//
// Two documents with 2,000 endnotes: a book whose 200 chapters are stories of
// their own (one frame on each page, ten endnotes each), and one long story
// holding all 2,000. Each endnote text is about 80 characters in two runs.
//
// Goal: a synchronisation after an edit that touches no endnote costs a few
// milliseconds at most and leaves the endnote story untouched (no copy, same
// revision); when an endnote changes, the story is regenerated.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "doc/document/document.hpp"
#include "doc/text/endnote_story.hpp"
#include "geom/rect.hpp"

namespace {

using velmora_doc::Document;
using velmora_doc::endnotes::sync_endnote_story;
namespace story = velmora_doc::story;
namespace ids = velmora_doc::ids;

constexpr std::size_t kEndnotes = 2000;
constexpr std::size_t kPages = 200;

struct BookDoc {
    Document doc;
    std::vector<ids::StoryId> bodies;
    ids::StoryId endnote_story = 0;
};

// `stories` body stories (one frame per page, round robin) sharing the endnotes.
BookDoc make_book(std::size_t stories) {
    velmora_doc::build::NewDocument params = velmora_doc::build::NewDocument::from_preset("Letter").value();
    params.pages = kPages + 1;
    params.facing_pages = false;
    BookDoc out{Document::make(params).value(), {}, 0};
    Document& doc = out.doc;
    const auto layer = doc.layers->front().id;
    for (std::size_t i = 0; i < stories; ++i) {
        const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(i % kPages), {36, 36, 576, 756}, layer,
                                             "Chapter text that the endnotes refer to.", {})
                              .value();
        out.bodies.push_back(made.second);
    }
    story::CharFormat italic;
    italic.style = "Italic";
    for (std::size_t n = 0; n < kEndnotes; ++n) {
        story::Story& body = *doc.story_mut(out.bodies[n % stories]);
        const auto id = body.insert_endnote(body.text.size(), "Note " + std::to_string(n) + ": see the source, ", {});
        story::Story& text = body.endnote_mut(id.value())->text;
        (void)text.insert_with(text.text.size(), "Collected Papers, volume two, pages 12 to 19.", italic);
    }
    out.endnote_story = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(kPages), {36, 36, 576, 756}, layer, "", {})
                            .value()
                            .second;
    doc.endnote_story = out.endnote_story;
    sync_endnote_story(doc);
    return out;
}

void SyncAfterUnrelatedEdit(benchmark::State& state) {
    const BookDoc book = make_book(static_cast<std::size_t>(state.range(0)));
    const auto& before = *book.doc.stories.find(book.endnote_story);
    std::size_t untouched = 0, runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = book.doc;
        (void)doc.story_mut(book.bodies[0])->insert(3, "x");
        state.ResumeTiming();
        sync_endnote_story(doc);
        state.PauseTiming();
        untouched += doc.stories.find(book.endnote_story)->ptr_eq(before) ? 1 : 0;
        ++runs;
        state.ResumeTiming();
    }
    state.counters["untouched"] = static_cast<double>(untouched) / static_cast<double>(runs);
    state.counters["endnote_story_bytes"] = static_cast<double>(before->text.size());
}

void SyncAfterEndnoteEdit(benchmark::State& state) {
    const BookDoc book = make_book(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = book.doc;
        story::Story& body = *doc.story_mut(book.bodies[0]);
        story::Story& text = body.endnote_mut(body.endnotes[0]->id)->text;
        (void)text.insert(0, "Also ");
        state.ResumeTiming();
        sync_endnote_story(doc);
        benchmark::DoNotOptimize(doc);
    }
}

}  // namespace

BENCHMARK(SyncAfterUnrelatedEdit)->Arg(200)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncAfterEndnoteEdit)->Arg(200)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
