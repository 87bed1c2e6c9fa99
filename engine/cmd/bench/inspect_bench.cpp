// "document.inspect" on a 500-page document: 20 stories, each threaded
// through 25 frames, and 4,500 further items (5,000 in all). The control
// port's pointer requests run it after every batch of events, so its warm
// time matters most. Goals: at most 50 ms with a warm composition cache, and
// cold at most 1.1 times one cold composition of the same stories, measured
// in the same run. Also reported: the size of the answer as compact JSON.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

// These counts fix the document's shape: 500 / 20 gives 25 frames to a story, and one frame plus
// nine shapes on each of 500 pages gives 5,000 items.
constexpr std::size_t kPages = 500;
constexpr std::size_t kStories = 20;
constexpr std::size_t kShapesPerPage = 9;
constexpr int kWarmRuns = 20;
constexpr int kColdRounds = 3;

double millis_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's samples in order. It needs at least one sample. For
// an even count it answers the upper of the two middle values: index 10 of the 20 warm runs.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Repeats the sentence until the body reaches 9,000 characters; the opening "Story n." makes each
// story's text different.
std::string story_text(std::size_t n) {
    std::string text;
    const std::string sentence = "Every frame of this story holds a few lines of text that the composer sets. ";
    while (text.size() < 9000) {
        text += sentence;
        // Breaks the text into paragraphs by length. The sentence has 76 characters, so five of
        // them make 380 and a newline follows; from 381 on, every four more sentences reach a
        // multiple of 5 again (685, then 990).
        if (text.size() % 5 == 0) text += "\n";
    }
    return "Story " + std::to_string(n) + ". " + text;
}

std::expected<Document, std::string> make_document() {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Inspect", .pages = kPages});
    if (!made) return std::unexpected(made.error().text());
    Document doc = std::move(*made);
    const auto layer = doc.layers->front().id;
    // The last frame made for each story, where 0 means none yet. This relies on no real item
    // having the id 0.
    std::vector<velmora_engine::ItemId> last(kStories, 0);
    for (std::size_t p = 0; p < kPages; ++p) {
        const auto located = doc.locate_page(p);
        if (!located) return std::unexpected("no page " + std::to_string(p));
        const auto [spread, position] = *located;
        // Coordinates are those of the spread, so the page's own x is added to keep frames and
        // shapes on their page.
        const double x = doc.spreads[spread]->pages[position].x;
        const auto ref = velmora_doc::edit::SpreadRef::doc(spread);
        // Pages are dealt to the stories in turn: story 3 gets pages 3, 23, 43 and so on up to
        // 483. Its frames are thus spread over the whole document instead of lying on neighbouring
        // pages.
        const std::size_t k = p % kStories;
        const velmora_geom::Rect rect{x + 36, 36, x + 336, 336};
        // Only a story's first frame brings text; the later ones start empty and are threaded on
        // behind the previous frame.
        auto frame = doc.add_text_frame(ref, rect, layer, last[k] == 0 ? story_text(k) : "", velmora_doc::story::ParaFormat{});
        if (!frame) return std::unexpected(frame.error().text());
        if (last[k] != 0) {
            if (auto threaded = doc.thread(last[k], frame->first); !threaded) return std::unexpected(threaded.error().text());
        }
        last[k] = frame->first;
        for (std::size_t i = 0; i < kShapesPerPage; ++i) {
            // Nine squares of 50 with gaps of 10, in a row below the text frame, which ends at
            // 336.
            const double left = x + 36 + 60 * static_cast<double>(i);
            auto item = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                      velmora_geom::shapes::rectangle({left, 400, left + 50, 450}));
            if (!item) return std::unexpected(item.error().text());
            if (auto put = doc.insert_item(ref, std::move(*item), std::nullopt); !put) {
                return std::unexpected(put.error().text());
            }
        }
    }
    return doc;
}

}  // namespace

int main() {
    auto made = make_document();
    if (!made) {
        std::fprintf(stderr, "cannot make the document: %s\n", made.error().c_str());
        return 1;
    }
    // Counted before the document is moved into the session, since made must not be read after
    // that. Only items placed directly on a spread are counted.
    std::size_t items = 0;
    for (std::size_t s = 0; s < made->spreads.size(); ++s) items += made->spreads[s]->items.size();
    const std::size_t stories = made->stories.size();

    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    const base::json::Value none(base::json::Object{});

    std::vector<double> compose_ms, cold_ms;
    for (int round = 0; round < kColdRounds; ++round) {
        // One cold composition of every story, then one cold inspection.
        velmora_compose::cache::Cache fresh;
        // Both halves of a round use the same document, so the ratio compares the same stories.
        const Document& doc = *s.active_doc()->doc;
        auto start = std::chrono::steady_clock::now();
        for (const auto& entry : doc.stories) (void)fresh.get(doc, entry.id);
        compose_ms.push_back(millis_since(start));

        // A new cache, set before the clock starts, makes this inspection cold as well. The one
        // from the last round stays in the session and is what the warm runs find.
        s.cache = std::make_shared<velmora_compose::cache::Cache>();
        start = std::chrono::steady_clock::now();
        auto cold = s.execute("document.inspect", none);
        cold_ms.push_back(millis_since(start));
        if (!cold) {
            std::fprintf(stderr, "document.inspect failed: %s\n", cold.error().text().c_str());
            return 1;
        }
    }

    std::vector<double> warm_ms;
    std::size_t answer_bytes = 0;
    for (int run = 0; run < kWarmRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto warm = s.execute("document.inspect", none);
        warm_ms.push_back(millis_since(start));
        if (!warm) return 1;
        // The encoding comes after the time is taken, so it does not count towards the inspection.
        // An answer that cannot be encoded is reported as 0 bytes.
        answer_bytes = base::json::to_compact(*warm).value_or("").size();
    }

    // The part of a warm inspection that is the composition cache's lookups.
    std::vector<double> lookup_ms;
    // Asks the session's cache for the same stories directly, to show how much of the warm time
    // above goes into lookups.
    for (int run = 0; run < kWarmRuns; ++run) {
        const Document& doc = *s.active_doc()->doc;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& entry : doc.stories) (void)s.cache->get(doc, entry.id);
        lookup_ms.push_back(millis_since(start));
    }

    // Divides the two medians instead of averaging per-round ratios, so one disturbed round out of
    // three does not shift the result.
    const double ratio = median(cold_ms) / median(compose_ms);
    std::printf("document: %zu pages, %zu stories, %zu top-level items\n", kPages, stories, items);
    std::printf("%-36s %10s\n", "measure", "value");
    std::printf("%-36s %10.2f\n", "cold composition of the stories (ms)", median(compose_ms));
    std::printf("%-36s %10.2f\n", "cold document.inspect (ms)", median(cold_ms));
    std::printf("%-36s %10.3f\n", "cold ratio (goal <= 1.1)", ratio);
    std::printf("%-36s %10.2f\n", "warm document.inspect p50 (ms)", median(warm_ms));
    std::printf("%-36s %10.2f\n", "warm document.inspect max (ms)", *std::max_element(warm_ms.begin(), warm_ms.end()));
    std::printf("%-36s %10.2f\n", "  of which warm cache lookups (ms)", median(lookup_ms));
    std::printf("%-36s %10zu\n", "answer size (bytes, compact JSON)", answer_bytes);
    // The goals are only printed: a missed one still ends with exit status 0, so a script has to
    // read the output.
    std::printf("%-36s %10s\n", "goal warm <= 50 ms", median(warm_ms) <= 50.0 ? "met" : "missed");
    std::printf("%-36s %10s\n", "goal cold <= 1.1 x composition", ratio <= 1.1 ? "met" : "missed");
    return 0;
}
