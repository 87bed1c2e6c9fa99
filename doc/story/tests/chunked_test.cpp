// The chunked containers against plain strings and vectors.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doc/story/chunked_text.hpp"
#include "doc/story/chunked_vec.hpp"
#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;

// Counts of c in s[a, b) the slow way.
std::size_t slow_count(const std::string& s, char32_t c, std::size_t a, std::size_t b) {
    const std::string needle = ch(c);
    std::size_t n = 0;
    const std::string_view view = std::string_view(s).substr(a, b - a);
    for (std::size_t at = view.find(needle); at != std::string_view::npos; at = view.find(needle, at + needle.size()))
        ++n;
    return n;
}

TEST(ChunkedText, RandomEditsMatchAString) {
    std::mt19937 rng(7);
    const std::vector<std::string> pieces = {"a", "bc", "\n", ch(0xE00A), ch(0xE009), "\u00e9", "\U0001F600",
                                             std::string(5000, 'x'), "line\nline\n"};
    std::string model;
    ChunkedText text;
    for (int step = 0; step < 3000; ++step) {
        const std::size_t at = model.empty() ? 0 : base::utf8::floor_boundary(model, rng() % (model.size() + 1));
        if (rng() % 3 != 0 || model.empty()) {
            const std::string& piece = pieces[rng() % pieces.size()];
            model.insert(at, piece);
            text.insert(at, piece);
        } else {
            const std::size_t end = base::utf8::floor_boundary(model, at + rng() % 6000);
            if (end > at) {
                model.erase(at, end - at);
                text.erase(at, end);
            }
        }
        ASSERT_EQ(text.size(), model.size());
        if (step % 97 == 0) {
            ASSERT_TRUE(text == model);
            const std::size_t a = base::utf8::floor_boundary(model, rng() % (model.size() + 1));
            const std::size_t b = std::max(a, base::utf8::floor_boundary(model, rng() % (model.size() + 1)));
            for (char32_t c : {U'\n', char32_t{0xE00A}, char32_t{0xE009}, U'x', U'\u00e9'}) {
                ASSERT_EQ(text.count(c, a, b), slow_count(model, c, a, b)) << step;
                const std::size_t want = std::string_view(model).substr(a, b - a).find(ch(c));
                ASSERT_EQ(text.find(c, a, b), want == std::string::npos ? ChunkedText::npos : a + want);
            }
            ASSERT_EQ(text.substr(a, b), model.substr(a, b - a));
            const std::size_t lines = slow_count(model, U'\n', 0, model.size());
            if (lines > 0) {
                const std::size_t k = rng() % lines;
                std::size_t at_lf = std::string::npos;
                for (std::size_t i = 0, seen = 0; i < model.size(); ++i) {
                    if (model[i] == '\n' && seen++ == k) {
                        at_lf = i;
                        break;
                    }
                }
                ASSERT_EQ(text.nth(U'\n', k), at_lf);
            }
            ASSERT_EQ(text.nth(U'\n', lines), ChunkedText::npos);
            ASSERT_TRUE(text.slice(a, b) == model.substr(a, b - a));
        }
    }
    // Chunks stay within their size limit and never split a character.
    std::size_t total = 0;
    text.for_each_piece(0, text.size(), [&](std::string_view piece) {
        EXPECT_LE(piece.size(), ChunkedText::kMaxChunk);
        EXPECT_TRUE(base::utf8::is_boundary(model, total));
        total += piece.size();
    });
}

TEST(ChunkedText, BoundariesAndCharacters) {
    const std::string s = "a\u00e9" + ch(0xE00A) + "b";
    ChunkedText text(s);
    EXPECT_EQ(text.floor_boundary(2), 1u);  // inside é
    EXPECT_EQ(text.floor_boundary(5), 3u);  // inside the marker
    EXPECT_EQ(text.floor_boundary(99), s.size());
    EXPECT_FALSE(text.is_boundary(99));
    std::size_t length = 0;
    EXPECT_EQ(text.char_at(3, &length), char32_t{0xE00A});
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(text.has_at(3, 0xE00A));
    EXPECT_FALSE(text.has_at(4, 0xE00A));
    EXPECT_TRUE(text.has_markers());
    EXPECT_FALSE(text.has_markers(0, 3));
}

TEST(ChunkedText, EditsShareUntouchedChunks) {
    std::string big;
    for (int i = 0; i < 200'000; ++i) big += "word" + std::string(i % 50 == 0 ? "\n" : " ");
    const ChunkedText before(big);
    ChunkedText after = before;
    after.insert(500'000, "Z");
    EXPECT_EQ(before.size() + 1, after.size());
    EXPECT_TRUE(before == big);  // the copy taken before the edit is unchanged
    EXPECT_GE(after.shared_chunks(before) + 2, before.chunk_count());
    ChunkedText joined = before;
    joined.append(after);
    EXPECT_EQ(joined.size(), before.size() + after.size());
    EXPECT_TRUE(joined.substr(before.size() - 10, before.size() + 10) ==
                big.substr(big.size() - 10) + big.substr(0, 10));
}

struct Weight {
    static std::uint64_t of(const int& v) { return static_cast<std::uint64_t>(v); }
};

TEST(ChunkedVec, RandomEditsMatchAVector) {
    std::mt19937 rng(11);
    std::vector<int> model;
    ChunkedVec<int, Weight> vec;
    for (int step = 0; step < 5000; ++step) {
        const std::size_t at = rng() % (model.size() + 1);
        switch (rng() % 5) {
            case 0:
            case 1: {
                const int v = static_cast<int>(rng() % 4);
                const std::size_t count = rng() % 3 == 0 ? rng() % 200 : 1;
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), count, v);
                vec.insert(at, count, v);
                break;
            }
            case 2: {
                const std::size_t end = std::min(model.size(), at + rng() % 150);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at),
                            model.begin() + static_cast<std::ptrdiff_t>(end));
                vec.erase(at, end);
                break;
            }
            case 3:
                if (at < model.size()) {
                    model[at] += 5;
                    vec.update(at, [](int& v) { v += 5; });
                }
                break;
            default: {
                const std::size_t end = std::min(model.size(), at + rng() % 100);
                const auto piece = vec.slice(at, end);
                vec.insert(at / 2, piece, 0, piece.size());
                const std::vector<int> copied(model.begin() + static_cast<std::ptrdiff_t>(at),
                                              model.begin() + static_cast<std::ptrdiff_t>(end));
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at / 2), copied.begin(), copied.end());
            }
        }
        ASSERT_EQ(vec.size(), model.size());
        if (step % 61 == 0) {
            ASSERT_EQ(vec.to_vector(), model);
            std::uint64_t sum = 0;
            for (int v : model) sum += static_cast<std::uint64_t>(v);
            ASSERT_EQ(vec.total_measure(), sum);
            if (!model.empty()) {
                const std::size_t i = rng() % model.size();
                std::uint64_t before = 0;
                for (std::size_t k = 0; k < i; ++k) before += static_cast<std::uint64_t>(model[k]);
                ASSERT_EQ(vec.measure_before(i), before);
                // first_reaching finds the first element whose running sum reaches m.
                const std::uint64_t m = sum == 0 ? 0 : rng() % (sum + 1);
                std::size_t want = model.size();
                std::uint64_t running = 0, want_before = sum;
                for (std::size_t k = 0; k < model.size(); ++k) {
                    if (running + static_cast<std::uint64_t>(model[k]) >= m) {
                        want = k;
                        want_before = running;
                        break;
                    }
                    running += static_cast<std::uint64_t>(model[k]);
                }
                ASSERT_EQ(vec.first_reaching(m), std::pair(want, want_before)) << m;
            }
        }
    }
}

TEST(ChunkedVec, CopiesShareChunksAndTidyIsClearedByChanges) {
    std::vector<int> values(10'000, 1);
    ChunkedVec<int> vec(values);
    vec.mark_tidy();
    const ChunkedVec<int> snapshot = vec;
    EXPECT_TRUE(snapshot.tidy());
    vec.mut(5000) = 9;
    EXPECT_FALSE(vec.tidy());
    EXPECT_EQ(snapshot[5000], 1);
    EXPECT_EQ(vec[5000], 9);
    EXPECT_EQ(vec.shared_chunks(snapshot) + 1, snapshot.chunk_count());
    EXPECT_FALSE(vec == snapshot);
    vec.mut(5000) = 1;
    EXPECT_TRUE(vec == snapshot);
}

}  // namespace
}  // namespace velmora_doc::story
