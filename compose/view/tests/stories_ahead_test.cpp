// Stories composed ahead on workers: the reader gets what it would have
// composed itself, every story is composed once whoever gets to it first, and
// the workers can be let go of at any moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compose/view/ahead.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/tests/helpers.hpp"

namespace velmora_compose {
namespace stories_ahead_test {

using namespace flow_testing;
using velmora_doc::ids::StoryId;

// A catalogue's shape: a page each with a story of its own, the stories differing.
Document catalogue(std::size_t pages, std::vector<StoryId>& stories) {
    Document doc = blank_document(pages);
    for (std::size_t p = 0; p < pages; ++p) {
        std::string text = "Item " + std::to_string(p) + ": ";
        for (std::size_t w = 0; w < 12 + p % 7; ++w) text += "lorem ipsum dolor sit amet ";
        stories.push_back(add_frame(doc, {36, 36, 236, 300}, text, p).second);
    }
    return doc;
}

// The glyph ids and baselines of a composition, line by line.
std::vector<std::pair<double, std::vector<std::uint32_t>>> lines_of(const ComposedStory& composed) {
    std::vector<std::pair<double, std::vector<std::uint32_t>>> out;
    for (const auto& frame : composed.frames)
        for (const auto& line : frame.lines) {
            out.push_back({line.baseline, {}});
            for (const PlacedGlyph& g : line.glyphs) out.back().second.push_back(g.glyph);
        }
    return out;
}

TEST(StoriesAhead, TheReaderGetsWhatItWouldComposeAndEachStoryIsComposedOnce) {
    std::vector<StoryId> stories;
    const Document doc = catalogue(60, stories);
    cache::Cache alone;
    cache::Cache shared;
    {
        cache::StoriesAhead ahead(doc, shared, stories, 3);
        EXPECT_EQ(ahead.worker_count(), 0U) << "started only when asked";
        EXPECT_EQ(lines_of(*shared.get(doc, stories[0])), lines_of(*alone.get(doc, stories[0])));
        ahead.start(1);
        EXPECT_TRUE(ahead.started());
        EXPECT_EQ(ahead.worker_count(), 3U);
        for (std::size_t i = 1; i < stories.size(); ++i) {
            const auto composed = shared.get(doc, stories[i]);
            ASSERT_TRUE(composed);
            EXPECT_EQ(lines_of(*composed), lines_of(*alone.get(doc, stories[i]))) << "story " << i;
        }
    }
    EXPECT_EQ(shared.compositions(), stories.size());
    // Read again: found, none composed.
    for (const StoryId id : stories) (void)shared.get(doc, id);
    EXPECT_EQ(shared.compositions(), stories.size());
}

TEST(StoriesAhead, LetGoOfAtOnceOrWithNothingLeftToDo) {
    std::vector<StoryId> stories;
    const Document doc = catalogue(40, stories);
    cache::Cache cache;
    {
        cache::StoriesAhead ahead(doc, cache, stories, 4);
        ahead.start(0);
    }  // the workers stop between stories and are waited for
    EXPECT_LE(cache.compositions(), stories.size());
    for (const std::size_t from : {stories.size(), stories.size() + 5}) {
        cache::StoriesAhead ahead(doc, cache, stories, 4);
        ahead.start(from);
        EXPECT_EQ(ahead.worker_count(), 0U);
    }
    cache::StoriesAhead none(doc, cache, stories, 0);
    none.start(0);
    EXPECT_EQ(none.worker_count(), 0U);
}

// Stopped, the workers read nothing more of the document or the cache: the document may go before
// their threads are joined (which a sanitizer build would catch), and nothing is composed after.
TEST(StoriesAhead, StoppedTheWorkersReadNothingMore) {
    std::vector<StoryId> stories;
    auto doc = std::make_unique<Document>(catalogue(40, stories));
    cache::Cache cache;
    auto ahead = std::make_unique<cache::StoriesAhead>(*doc, cache, stories, 4);
    ahead->start(0);
    // Stopped with compositions under way.
    while (cache.compositions() == 0) std::this_thread::yield();
    ahead->stop();
    const std::uint64_t composed = cache.compositions();
    doc.reset();
    ahead.reset();
    EXPECT_EQ(cache.compositions(), composed);
    EXPECT_LE(composed, stories.size());
}

// Kept within a window ahead of the reader, the workers compose no story
// past it until the reader comes on, hand each composition over, and are let
// go of while they wait.
TEST(StoriesAhead, TheWorkersKeepWithinTheWindowAheadOfTheReader) {
    std::vector<StoryId> stories;
    const Document doc = catalogue(40, stories);
    cache::Cache cache;
    std::mutex mutex;
    std::vector<std::size_t> handed;
    std::atomic<std::size_t> count{0};
    const auto settled = [&](std::size_t n) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             count.load() < n && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Time enough for a worker that does not keep to the window to take another story.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    {
        cache::StoriesAhead ahead(doc, cache, stories, 3, 8, [&](std::size_t at, const SharedComposed& composed) {
            EXPECT_EQ(composed->story, stories[at]);
            const std::lock_guard lock(mutex);
            handed.push_back(at);
            ++count;
        });
        ahead.start(0);
        settled(8);
        EXPECT_EQ(count.load(), 8u) << "stories 0 to 7 lie within the window";
        ahead.reached(20);
        settled(28);
        EXPECT_EQ(count.load(), 28u);
        {
            const std::lock_guard lock(mutex);
            std::sort(handed.begin(), handed.end());
            for (std::size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(handed[i], i);
        }
    }  // let go of while three workers wait for the reader
    EXPECT_EQ(cache.compositions(), 28u);
}

}  // namespace stories_ahead_test
}  // namespace velmora_compose
