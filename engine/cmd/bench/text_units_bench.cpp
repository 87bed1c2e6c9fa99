// Text selection, placeholder text and autoflow:
//   - "text.extendTo" while dragging over a warm 300 KB story threaded through
//     100 frames: 1,000 calls at points across the frames (goal under 1 ms each);
//   - "type.fillWithPlaceholder" in an A3 frame set at 6 pt (the fit measured
//     after every third sentence, up to 400 sentences; goal under 1 s);
//   - "text.thread" with autoflow of a 1 MB story from one frame (goal: a few
//     seconds for 500 pages).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;

// Three benches each build a document with a primary text frame, move it into a session of their
// own and time commands through execute, so no state passes from one to the next; main stops at
// the first that fails. The dragging and autoflow benches get their text from text_of_size, which
// repeats whole paragraphs while they fit and drops the last line break, so the result is somewhat
// shorter than asked. The size must allow at least one paragraph, as pop_back needs a non-empty
// string. Ids and frame lists are read before the document is moved, and later figures come from
// the session.
std::string text_of_size(std::size_t bytes) {
    const std::string paragraph =
        "Dragging across a long story asks the composer where each point falls: the frame under the pointer, "
        "its line and the character nearest to it, all from the composition the canvas has already drawn, so "
        "that extending the selection never composes the story again while the button is held down.\n";
    std::string text;
    while (text.size() + paragraph.size() <= bytes) text += paragraph;
    text.pop_back();
    return text;
}

double since_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Picks the sample nearest to rank p, counting from 0: of 1,000 samples, 0.50 gives index 500 and
// 0.99 gives 989, so ten slower calls lie above the p99. The list must not be empty, since size()
// - 1 would wrap around.
double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

int extend_bench() {
    auto made = velmora_engine::Document::make(
        velmora_doc::build::NewDocument{.title = "Drag", .pages = 100, .primary_text_frame = true});
    if (!made) return 1;
    const auto story_id = made->stories.begin()->id;
    if (!made->set_story_text(story_id, text_of_size(300 * 1024))) return 1;
    // A copy, because the document is moved into the session below while the loop still needs the
    // frame ids.
    const std::vector<velmora_engine::ItemId> frames = made->story(story_id)->frames;
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    (void)s.cache->get(*s.active_doc()->doc, story_id);  // warm, as after the canvas drew it

    // The caret is placed first and outside the timing, so that every timed call extends a
    // selection that already has a starting point.
    const Value press(Object{{"frame", frames[0]}, {"point", Array{100.0, 100.0}}});
    if (!s.execute("text.placeCaret", press)) return 1;
    constexpr std::size_t kCalls = 1000;
    std::vector<double> millis;
    millis.reserve(kCalls);
    for (std::size_t i = 0; i < kCalls; ++i) {
        // Moves to the next frame after every ten calls, so 1,000 calls pass through 100 frames
        // once.
        const auto frame = frames[(i / 10) % frames.size()];
        // Within a frame x steps from 60 to 510 by 50, while y cycles from 60 to 708 in steps of
        // 18. The cycles of 10 and 37 share no factor, so a point repeats only after 370 calls.
        const Value point(Object{{"frame", frame},
                                 {"point", Array{60.0 + static_cast<double>(i % 10) * 50.0, 60.0 + static_cast<double>(i % 37) * 18.0}}});
        const auto start = std::chrono::steady_clock::now();
        if (!s.execute("text.extendTo", point)) return 1;
        millis.push_back(since_ms(start));
    }
    std::printf("%-36s %10.3f\n", "extendTo p50 (ms)", percentile(millis, 0.50));
    std::printf("%-36s %10.3f\n", "extendTo p99 (ms)", percentile(millis, 0.99));
    std::printf("%-36s %10s\n", "goal p99 < 1 ms", percentile(millis, 0.99) < 1.0 ? "met" : "missed");
    return 0;
}

int placeholder_bench() {
    auto made = velmora_engine::Document::make(velmora_doc::build::NewDocument{
        .title = "Placeholder", .width = 842.0, .height = 1191.0, .pages = 1, .primary_text_frame = true});
    if (!made) return 1;
    const auto story_id = made->stories.begin()->id;
    auto* story = made->story_mut(story_id);
    // Runs are held as shared records, so the size is set on a copy that then replaces the first
    // run at the same index, instead of changing a record that others may hold.
    velmora_doc::story::CharRun run = *story->chars[0];
    run.format_mut().over.size = 6.0;
    story->chars.erase(0);
    story->chars.insert(0, base::Shared<velmora_doc::story::CharRun>(std::move(run)));
    const auto frame = story->frames.front();
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    s.active_doc()->selection.items = {frame};  // the command is offered with a frame selected
    const auto start = std::chrono::steady_clock::now();
    if (auto filled = s.execute("type.fillWithPlaceholder", Value(Object{{"frame", frame}})); !filled) {
        std::fprintf(stderr, "placeholder failed: %s\n", filled.error().text().c_str());
        return 1;
    }
    const double ms = since_ms(start);
    std::printf("%-36s %10.1f\n", "fillWithPlaceholder A3 6 pt (ms)", ms);
    // Read through the session because the story pointer taken earlier belongs to the document
    // that was moved away.
    std::printf("%-36s %10zu\n", "  bytes kept", s.active_doc()->doc->story(story_id)->text.size());
    std::printf("%-36s %10s\n", "goal < 1 s", ms < 1000.0 ? "met" : "missed");
    return 0;
}

int autoflow_bench() {
    auto made = velmora_engine::Document::make(
        velmora_doc::build::NewDocument{.title = "Autoflow", .pages = 1, .primary_text_frame = true});
    if (!made) return 1;
    const auto story_id = made->stories.begin()->id;
    if (!made->set_story_text(story_id, text_of_size(1024 * 1024))) return 1;
    const auto frame = made->story(story_id)->frames.front();
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    const auto start = std::chrono::steady_clock::now();
    const auto flowed = s.execute("text.thread", Value(Object{{"from", frame},
                                                               {"rect", Array{36.0, 700.0, 576.0, 756.0}},
                                                               {"autoflow", true}}));
    // Taken before the result is examined, so that error handling and printing stay out of the
    // figure.
    const double ms = since_ms(start);
    if (!flowed) {
        std::fprintf(stderr, "autoflow failed: %s\n", flowed.error().text().c_str());
        return 1;
    }
    // find gives a pointer that is used unchecked here and for overset below, so a successful
    // text.thread result has to carry both fields.
    const auto pages = flowed->find("pagesAdded")->as_u64();
    std::printf("%-36s %10.1f\n", "thread with autoflow of 1 MB (ms)", ms);
    std::printf("%-36s %10llu\n", "  pages added", static_cast<unsigned long long>(pages));
    // Counts at least one page, so a flow that added none shows the total time instead of dividing
    // by zero.
    std::printf("%-36s %10.2f\n", "  ms per page", ms / static_cast<double>(std::max<std::uint64_t>(pages, 1)));
    // The sense is reversed: overset being true means text is left over, so the story does not
    // fit.
    std::printf("%-36s %10s\n", "  story fits afterwards", flowed->find("overset")->as_bool() ? "no" : "yes");
    return 0;
}

}  // namespace

int main() {
    std::printf("%-36s %10s\n", "measure", "value");
    if (extend_bench() != 0) return 1;
    if (placeholder_bench() != 0) return 1;
    // Runs last, and its return value becomes the exit status of the program.
    return autoflow_bench();
}
