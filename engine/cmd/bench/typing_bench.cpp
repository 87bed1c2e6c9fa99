// Typing into a long story: a 300 KB story threaded through 100 frames takes
// 1,000 single-character "text.insert" calls, each with its document edit,
// its undo entry and the recomposition of the story through the session's
// composition cache (what the canvas asks for before it draws). Goal: p99
// under 16 ms per keystroke. Also reported: the heap an undo entry keeps.
// Then the generated 528-page novel (a frame a page, threaded), typed into at
// its start 200 times as the program's restyling run does: the heap each
// keystroke and each undo entry keeps there (the run's goal of 5 MB for the
// 200 characters leaves about 25 KB a keystroke for everything the program
// keeps).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "pdf/bench/novel.hpp"

namespace {

using velmora_engine::DocState;
using velmora_engine::Session;

constexpr std::size_t kKeystrokes = 1000;
constexpr std::size_t kStoryBytes = 300 * 1024;

std::string long_text() {
    const std::string paragraph =
        "Typesetting a long story means that every keystroke edits one paragraph while the hundred frames "
        "around it keep their lines. The composer reuses the paragraphs it has already set and the snapshot "
        "shares every chunk of text that the keystroke did not touch, so that the undo history can keep a "
        "thousand versions of the story without a thousand copies of it.\n";
    std::string text;
    while (text.size() + paragraph.size() <= kStoryBytes) text += paragraph;
    text.pop_back();
    return text;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

// The heap the keystrokes and the undo entries of `keystrokes` characters
// typed at the start of the novel keep, in KB each.
int novel_heap(std::size_t keystrokes) {
    constexpr std::size_t kPages = 528;
    velmora_engine::Document doc = velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(kPages * 1400), kPages);
    if (doc.stories.empty()) return 1;
    const auto story_id = doc.stories.at_index(0).id;
    const std::size_t bytes = doc.story(story_id)->text.size();
    const std::size_t frames = doc.story(story_id)->frames.size();
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = story_id, .anchor = 0, .focus = 0};
    const base::json::Value params(base::json::Object{{"text", "x"}});
    // One keystroke first, so that what the first edit sets up once is not counted.
    if (!s.execute("text.insert", params)) return 1;
    const std::size_t heap_before = heap_in_use();
    for (std::size_t i = 0; i < keystrokes; ++i) {
        if (!s.execute("text.insert", params)) {
            std::fprintf(stderr, "novel keystroke %zu failed\n", i);
            return 1;
        }
    }
    const std::size_t heap_after = heap_in_use();
    s.active_doc()->history.make_mut().undo.clear();
    const std::size_t heap_without_history = heap_in_use();
    const double kb = 1024.0 * static_cast<double>(keystrokes);
    std::printf("novel: %zu bytes in %zu frames; %zu keystrokes at its start\n", bytes, frames, keystrokes);
    std::printf("%-28s %10.2f\n", "novel heap per keystroke (KB)",
                static_cast<double>(heap_after - std::min(heap_after, heap_before)) / kb);
    std::printf("%-28s %10.2f\n", "novel heap per undo entry (KB)",
                static_cast<double>(heap_after - std::min(heap_after, heap_without_history)) / kb);
    return 0;
}

}  // namespace

int main() {
    auto made = velmora_engine::Document::make(
        velmora_doc::build::NewDocument{.title = "Typing", .pages = 100, .primary_text_frame = true});
    if (!made) {
        std::fprintf(stderr, "cannot make the document: %s\n", made.error().text().c_str());
        return 1;
    }
    const auto story_id = made->stories.begin()->id;
    if (!made->set_story_text(story_id, long_text())) return 1;
    const auto frames = made->story(story_id)->frames.size();

    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    DocState& state = *s.active_doc();
    const std::uint64_t middle = state.doc->story(story_id)->text.size() / 2;
    state.selection.text = velmora_engine::TextSel{.story = story_id, .anchor = middle, .focus = middle};
    const auto first = s.cache->get(*s.active_doc()->doc, story_id);
    std::size_t lines = 0;
    for (const auto& frame : first->frames) lines += frame.lines.size();

    const base::json::Value params(base::json::Object{{"text", "x"}});
    std::vector<double> millis, edit_millis, reflow_millis;
    std::size_t last_lines = lines;
    millis.reserve(kKeystrokes);
    edit_millis.reserve(kKeystrokes);
    const std::size_t heap_before = heap_in_use();
    for (std::size_t i = 0; i < kKeystrokes; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto typed = s.execute("text.insert", params);
        const auto edited = std::chrono::steady_clock::now();
        auto composed = s.cache->get(*s.active_doc()->doc, story_id);
        const auto stop = std::chrono::steady_clock::now();
        if (!typed || !composed) {
            std::fprintf(stderr, "keystroke %zu failed\n", i);
            return 1;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        edit_millis.push_back(std::chrono::duration<double, std::milli>(edited - start).count());
        std::size_t now_lines = 0;
        for (const auto& frame : composed->frames) now_lines += frame.lines.size();
        if (now_lines != last_lines) reflow_millis.push_back(millis.back());
        last_lines = now_lines;
    }
    const std::size_t heap_after = heap_in_use();
    const std::size_t entries = s.active_doc()->history->undo.size();
    s.active_doc()->history.make_mut().undo.clear();
    const std::size_t heap_without_history = heap_in_use();

    std::printf("story: %zu bytes in %zu frames, %zu lines; %zu keystrokes, %zu undo entries\n",
                s.active_doc()->doc->story(story_id)->text.size(), frames, lines, kKeystrokes, entries);
    std::printf("%-28s %10s\n", "measure", "value");
    std::printf("%-28s %10.3f\n", "keystroke p50 (ms)", percentile(millis, 0.50));
    std::printf("%-28s %10.3f\n", "keystroke p99 (ms)", percentile(millis, 0.99));
    std::printf("%-28s %10.3f\n", "keystroke max (ms)", percentile(millis, 1.0));
    std::printf("%-28s %10.3f\n", "command alone p50 (ms)", percentile(edit_millis, 0.50));
    std::printf("%-28s %10.3f\n", "command alone p99 (ms)", percentile(edit_millis, 0.99));
    std::printf("%-28s %10zu\n", "keystrokes adding a line", reflow_millis.size());
    if (!reflow_millis.empty()) {
        std::printf("%-28s %10.3f\n", "  their p50 (ms)", percentile(reflow_millis, 0.50));
    }
    std::printf("%-28s %10.1f\n", "heap per keystroke (KB)",
                static_cast<double>(heap_after - std::min(heap_after, heap_before)) / 1024.0 / kKeystrokes);
    std::printf("%-28s %10.1f\n", "heap per undo entry (KB)",
                entries ? static_cast<double>(heap_after - std::min(heap_after, heap_without_history)) / 1024.0 /
                              static_cast<double>(entries)
                        : 0.0);
    std::printf("%-28s %10s\n", "goal p99 < 16 ms", percentile(millis, 0.99) < 16.0 ? "met" : "missed");
    return novel_heap(200);
}
