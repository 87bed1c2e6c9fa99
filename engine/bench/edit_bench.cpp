// The edit menu on a 500-page document (one story of about 1.2 MB threaded
// through a frame on every page, 5,000 items in all): copying the whole
// story and pasting it at a caret in another story, the clipboard document
// of one frame, pasting 1,000 copied frames (100 of them threaded text
// frames), and clearing 5,000 items with undo and redo.
// Goals: copy under 20 ms, paste under 100 ms; clip_doc of one frame under
// 1 ms whatever the document's size; the 1,000-frame paste under 50 ms;
// clear, undo and redo each under 1 ms with no document copied.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::ItemId;
using velmora_engine::Session;

// Used both for the page count of the new document and, through kItems, as part of a total: the
// text frames and the short frame count towards the 5,000, and rectangles fill the rest.
constexpr std::size_t kPages = 500;
constexpr std::size_t kItems = 5000;

// The ids refer to objects inside doc and stay valid in copies of it, so a session can work on its
// own copy while the benchmarks pick their targets from here. A story id of 0 means that its frame
// was not made.
struct EditBenchDoc {
    Document doc;
    velmora_engine::StoryId story = 0;       // the long story
    velmora_engine::StoryId other = 0;       // a short story to paste into
    std::vector<ItemId> shapes;              // the rectangles
    std::vector<ItemId> text_frames;         // the long story's frames, in thread order
};

// Text frames come first, one per spread, then the short story, then rectangles until the count is
// reached.
EditBenchDoc edit_bench_document() {
    EditBenchDoc out;
    out.doc = *Document::make(velmora_doc::build::NewDocument{.pages = kPages});
    Document& doc = out.doc;
    // Whole 62-byte sentences are added until the limit is met: 19,355 of them, 1,200,010 bytes.
    std::string text;
    while (text.size() < 1'200'000) text += "The quick brown fox jumps over the lazy dog, again and again.\n";
    velmora_doc::story::ParaFormat format;
    format.style = doc.styles->default_paragraph;
    const auto layer = doc.layers->front().id;
    std::size_t made = 0;
    for (std::size_t s = 0; s < doc.spreads.size() && made < kItems; ++s) {
        const auto ref = velmora_doc::edit::SpreadRef::doc(s);
        // Only the first frame made carries the text; later ones start empty and join its story
        // when threaded.
        auto frame = doc.add_text_frame(ref, {36, 36, 576, 756}, layer, out.text_frames.empty() ? text : "", format);
        if (!frame) continue;
        ++made;
        // This has to run before the push_back below, while back() is still the previous frame in
        // the thread.
        if (out.text_frames.empty()) {
            out.story = frame->second;
        } else {
            (void)doc.thread(out.text_frames.back(), frame->first);
        }
        out.text_frames.push_back(frame->first);
    }
    auto other = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 700, 200, 780}, layer, "Short.", format);
    if (other) out.other = other->second;
    ++made;
    // A rectangle that fails still counts in made, so the loop ends regardless.
    for (std::size_t i = 0; made < kItems; ++i, ++made) {
        // Twenty positions repeat along a diagonal: i = 23 gives x = 60, a square from 60 to 70
        // both ways.
        const double x = static_cast<double>(i % 20) * 20;
        auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, x, x + 10, x + 10}));
        const auto ref = velmora_doc::edit::SpreadRef::doc(i % doc.spreads.size());
        // The item is passed without std::move because its id is read afterwards.
        if (item && doc.insert_item(ref, *item, std::nullopt)) out.shapes.push_back(item->id);
    }
    return out;
}

// Built on the first call and then shared by every benchmark, which calls it ahead of its timing
// loop so that the build is not measured. It is const: changes belong in a session.
const EditBenchDoc& edit_bench_shared() {
    static const EditBenchDoc doc = edit_bench_document();
    return doc;
}

Session edit_bench_session(const EditBenchDoc& doc) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(doc.doc));
    return s;
}

// Replaces the whole selection, so items or text selected earlier do not linger. The session must
// have an active document.
void edit_bench_select(Session& s, velmora_engine::Selection sel) { s.active_doc()->selection = std::move(sel); }

void BM_CopyWholeStory(benchmark::State& state) {
    const EditBenchDoc& doc = edit_bench_shared();
    Session s = edit_bench_session(doc);
    const auto length = doc.doc.story(doc.story)->text.size();
    velmora_engine::Selection sel;
    sel.text = velmora_engine::TextSel{.story = doc.story, .anchor = 0, .focus = length};
    edit_bench_select(s, sel);
    for (auto _ : state) {
        auto copied = s.execute("edit.copy", Value());
        benchmark::DoNotOptimize(copied);
    }
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_CopyWholeStory)->Unit(benchmark::kMillisecond);

void BM_PasteWholeStoryAtACaret(benchmark::State& state) {
    const EditBenchDoc& doc = edit_bench_shared();
    Session s = edit_bench_session(doc);
    const auto length = doc.doc.story(doc.story)->text.size();
    velmora_engine::Selection sel;
    sel.text = velmora_engine::TextSel{.story = doc.story, .anchor = 0, .focus = length};
    edit_bench_select(s, sel);
    (void)s.execute("edit.copy", Value());
    // Equal anchor and focus make a caret; offset 2 lies between "Sh" and "ort." in the short
    // story. It replaces the selection only after the copy has run.
    velmora_engine::Selection caret;
    caret.text = velmora_engine::TextSel{.story = doc.other, .anchor = 2, .focus = 2};
    for (auto _ : state) {
        // Each pass starts from the original document, with the reset untimed; otherwise the
        // target story would grow by about 1.2 MB per paste.
        state.PauseTiming();
        s.active_doc()->doc = base::Shared<Document>(doc.doc);
        edit_bench_select(s, caret);
        state.ResumeTiming();
        auto pasted = s.execute("edit.paste", Value());
        if (!pasted) state.SkipWithError(pasted.error().text().c_str());
    }
}
BENCHMARK(BM_PasteWholeStoryAtACaret)->Unit(benchmark::kMillisecond);

// Calls clip_doc directly, leaving command dispatch out of the time. One rectangle is selected
// among thousands of items, so any cost that grows with the document shows up here.
void BM_ClipDocOfOneFrame(benchmark::State& state) {
    const EditBenchDoc& doc = edit_bench_shared();
    Session s = edit_bench_session(doc);
    velmora_engine::Selection sel;
    sel.items = {doc.shapes.front()};
    edit_bench_select(s, sel);
    for (auto _ : state) {
        auto clip = velmora_engine::cmd::edit::clip_doc(s);
        benchmark::DoNotOptimize(clip);
    }
}
BENCHMARK(BM_ClipDocOfOneFrame)->Unit(benchmark::kMicrosecond);

void BM_PasteThousandFrames(benchmark::State& state) {
    const EditBenchDoc& doc = edit_bench_shared();
    Session s = edit_bench_session(doc);
    velmora_engine::Selection sel;
    // Takes the first 100 frames of the thread, then 900 rectangles. Both lists must be at least
    // that long, as the iterators are not checked.
    sel.items.assign(doc.text_frames.begin(), doc.text_frames.begin() + 100);
    sel.items.insert(sel.items.end(), doc.shapes.begin(), doc.shapes.begin() + 900);
    edit_bench_select(s, sel);
    (void)s.execute("edit.copy", Value());
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset every pass would paste into a document already holding the earlier
        // pastes.
        s.active_doc()->doc = base::Shared<Document>(doc.doc);
        state.ResumeTiming();
        auto pasted = s.execute("edit.paste", Value());
        if (!pasted) state.SkipWithError(pasted.error().text().c_str());
    }
}
BENCHMARK(BM_PasteThousandFrames)->Unit(benchmark::kMillisecond);

// The argument picks the timed step: 0 clears, 1 undoes, 2 redoes.
void BM_ClearUndoRedo(benchmark::State& state) {
    const EditBenchDoc& doc = edit_bench_shared();
    Session s = edit_bench_session(doc);
    base::json::Array ids;
    // Only rectangles are listed, and they go in as parameters, so no selection is set.
    for (ItemId id : doc.shapes) ids.push_back(Value(id));
    const Value params(Object{{"ids", Value(std::move(ids))}});
    const std::string_view step = state.range(0) == 0 ? "edit.clear" : state.range(0) == 1 ? "edit.undo" : "edit.redo";
    for (auto _ : state) {
        state.PauseTiming();
        s.active_doc()->doc = base::Shared<Document>(doc.doc);
        // An empty history leaves the clear below as the sole entry to undo, and stops entries
        // piling up over the passes.
        s.active_doc()->history = base::Shared<velmora_engine::History>(velmora_engine::History{});
        // Untimed preparation, in this order: undo needs a clear to revert, and redo needs that
        // clear already undone. For argument 2 both run, leaving only the redo to be timed.
        if (state.range(0) >= 1) (void)s.execute("edit.clear", params);
        if (state.range(0) == 2) (void)s.execute("edit.undo", Value());
        state.ResumeTiming();
        // Only the clear takes the ids; undo and redo work from the history.
        auto done = step == "edit.clear" ? s.execute(step, params) : s.execute(step, Value());
        if (!done) state.SkipWithError(done.error().text().c_str());
    }
    state.SetLabel(std::string(step));
}
BENCHMARK(BM_ClearUndoRedo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
