// The resolution cache: the same answers as the style set's own operations,
// never an answer for another style set, and one cache read by many threads.
#include "doc/style/resolve_cache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"

namespace velmora_doc::styles {
namespace {

// The style set is the oracle: for every awkward name the cache and `s` are asked the same
// question and must agree. `cache` is built on the handle that `s` refers to, so lookups that
// return pointers are compared by address, which means the cache has to point into that set and
// not into a copy.
TEST(ResolveCache, AnswersAsTheStyleSetDoes) {
    const base::Shared<Styles> shared(testing::awkward_styles());
    const Styles& s = *shared;
    const ResolveCache cache(shared);
    attrs::CharProps base;
    base.fill = "Base";
    base.otf_features = {"kern"};
    for (const std::string& name : testing::awkward_names()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cache.para(name), s.para(name));
        // A chain runs root first, so back() is the named style itself; a name that isn't found
        // gives an empty chain, matched by a null pointer.
        EXPECT_EQ(cache.character(name), s.char_chain(name).empty() ? nullptr : s.char_chain(name).back());
        EXPECT_EQ(cache.char_style_attrs(name), s.char_style_attrs(name));
        EXPECT_EQ(cache.resolve_para_style(name), s.resolve_para_style(name));

        story::ParaFormat para = testing::para_format(name);
        // Overrides of the format's own, so an answer built from the style alone would not match.
        para.para.left_indent = 50;
        para.chars.size = 5;
        para.chars.underline_offset = attrs::AutoNumber::automatic();
        EXPECT_EQ(cache.resolve_para(para), s.resolve_para(para));
        story::CharFormat run = testing::char_format(name);
        EXPECT_EQ(cache.resolve_char(base, run), s.resolve_char(base, run));
        run.over.fill = "Own";
        // A list that is set but empty is not the same as one left unset. `base` holds "kern", so
        // both sides must agree on what becomes of it.
        run.over.otf_features = std::vector<std::string>{};
        EXPECT_EQ(cache.resolve_char(base, run), s.resolve_char(base, run));
    }
    // Asked again, the same published records.
    EXPECT_EQ(&cache.char_style_attrs("S1"), &cache.char_style_attrs("S1"));
    EXPECT_EQ(&cache.resolve_para_style("Child"), &cache.resolve_para_style("Child"));
}

// Follows one slot through an edit: the same handle gives the same cache, and make_mut() moves
// `current` to a new set while `first` keeps the old one alive and unchanged.
TEST(ResolveCache, AChangedStyleSetIsNeverServedFromAnOldCache) {
    base::Shared<Styles> current(testing::awkward_styles());
    ResolveCacheSlot slot;
    const auto first = slot.get(current);
    EXPECT_EQ(slot.get(current), first);
    EXPECT_TRUE(first->serves(current));
    EXPECT_EQ(first->char_style_attrs("Child").size, 4.0);

    // The document held the only other handle: the edit must not happen in
    // place while the cache still looks at the set.
    const Styles* before = &*current;
    Styles& edited = current.make_mut();
    // The index counts back from the end of awkward_styles(), so appending a style there shifts it
    // off "Child".
    edited.character[edited.character.size() - 3].chars.size = 44.0;  // "Child"
    EXPECT_NE(&*current, before);
    EXPECT_FALSE(first->serves(current));
    EXPECT_EQ(first->char_style_attrs("Child").size, 4.0);  // still the old set's answer

    const auto second = slot.get(current);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->char_style_attrs("Child").size, 44.0);

    // An equal but separate set is another key too.
    const base::Shared<Styles> copy(*current);
    // The contents are equal here, so it is the identity of the set and not its value that the
    // slot goes by.
    EXPECT_NE(slot.get(copy), second);
}

TEST(ResolveCache, SlotKeepsTheLastFewStyleSets) {
    ResolveCacheSlot slot;
    std::vector<base::Shared<Styles>> sets;
    // One set more than the slot keeps, each in its own handle though the contents are alike. The
    // indexes used below need kKept to be at least 3.
    for (std::size_t i = 0; i <= ResolveCacheSlot::kKept; ++i) sets.emplace_back(Styles::make_default());
    std::vector<std::shared_ptr<const ResolveCache>> caches;
    for (std::size_t i = 0; i < ResolveCacheSlot::kKept; ++i) caches.push_back(slot.get(sets[i]));
    EXPECT_EQ(slot.get(sets[0]), caches[0]);                     // now the most recent
    static_cast<void>(slot.get(sets[ResolveCacheSlot::kKept]));  // pushes out sets[1], the least recent
    EXPECT_EQ(slot.get(sets[0]), caches[0]);
    // sets[1] has to be asked for last: it is a miss, and storing its new cache pushes out another
    // one.
    EXPECT_EQ(slot.get(sets[2]), caches[2]);
    const auto again = slot.get(sets[1]);
    // caches[1] still owns the old cache, so the new one can't reuse its address and the pointers
    // must differ.
    EXPECT_NE(again, caches[1]);
    EXPECT_TRUE(again->serves(sets[1]));
    EXPECT_TRUE(caches[1]->serves(sets[1]));  // a cache handed out stays usable
}

TEST(ResolveCache, ManyThreadsShareOneCache) {
    const base::Shared<Styles> shared(testing::awkward_styles());
    ResolveCacheSlot slot;
    const std::vector<std::string> names = testing::awkward_names();
    // One result list per thread, sized before any thread starts, so no two threads write to the
    // same vector.
    std::vector<std::vector<attrs::CharProps>> got(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it; the rest is by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const auto cache = slot.get(shared);
            for (int round = 0; round < 20; ++round) {
                for (std::size_t k = 0; k < names.size(); ++k) {
                    // Each thread starts five names further on, thread 1 at names[5], so different
                    // names are asked for at the same moment.
                    const std::string& name = names[(k + t * 5) % names.size()];
                    const auto para = cache->resolve_para(testing::para_format(name));
                    const auto run = cache->resolve_char(para.second, testing::char_format(name));
                    // Keeping the first round alone leaves one result per name, so got[t][k] lines
                    // up with the same index formula below.
                    if (round == 0) got[t].push_back(run);
                }
            }
        });
    }
    // The results may be read only after the join.
    for (std::thread& t : threads) t.join();
    for (std::size_t t = 0; t < got.size(); ++t) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[(k + t * 5) % names.size()];
            const auto para = shared->resolve_para(testing::para_format(name));
            EXPECT_EQ(got[t][k], shared->resolve_char(para.second, testing::char_format(name))) << name;
        }
    }
}

}  // namespace
}  // namespace velmora_doc::styles
