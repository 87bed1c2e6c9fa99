// The chunked containers against plain strings and vectors.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Both bounds are byte offsets and `b` is exclusive. The count is of the character's encoded
    // bytes: for "a\nb\n" with a line feed, a = 1 and b = 4, the view is "\nb\n" and the result is
    // 2. `a` must not exceed the size, or substr throws.
    const std::string needle = ch(c);
    std::size_t n = 0;
    const std::string_view view = std::string_view(s).substr(a, b - a);
    for (std::size_t at = view.find(needle); at != std::string_view::npos; at = view.find(needle, at + needle.size()))
        ++n;
    return n;
}

TEST(ChunkedText, RandomEditsMatchAString) {
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // edits on every run, so a failing step can be reproduced.
    std::mt19937 rng(7);
    // The pieces take one, two, three and four bytes a character. The two markers share their
    // first two bytes and differ only in the third, so a search that looked at less than the whole
    // character would mix them up.
    const std::vector<std::string> pieces = {"a", "bc", "\n", ch(0xE00A), ch(0xE009), "\u00e9", "\U0001F600",
                                             std::string(5000, 'x'), "line\nline\n"};
    std::string model;
    ChunkedText text;
    for (int step = 0; step < 3000; ++step) {
        // The remainder by size + 1 lets the end of the text come up as a position. Rounding down
        // keeps an insertion from landing inside a multi-byte character.
        const std::size_t at = model.empty() ? 0 : base::utf8::floor_boundary(model, rng() % (model.size() + 1));
        // About two steps in three insert, so the text grows over the run. An empty model has
        // nothing to erase and takes this branch whatever was drawn.
        if (rng() % 3 != 0 || model.empty()) {
            const std::string& piece = pieces[rng() % pieces.size()];
            model.insert(at, piece);
            text.insert(at, piece);
        } else {
            const std::size_t end = base::utf8::floor_boundary(model, at + rng() % 6000);
            // Rounding can bring the end back onto `at`, for example when `at` starts a four-byte
            // character and 3 was drawn. Nothing is erased then. Note the two forms below: the
            // string takes a length, the chunked text an end offset.
            if (end > at) {
                model.erase(at, end - at);
                text.erase(at, end);
            }
        }
        ASSERT_EQ(text.size(), model.size());
        // Comparing contents reads the whole text, so it is done at one step in 97, while the
        // sizes are compared after every edit.
        if (step % 97 == 0) {
            ASSERT_TRUE(text == model);
            const std::size_t a = base::utf8::floor_boundary(model, rng() % (model.size() + 1));
            // Taking the larger offset keeps the range from being reversed, where `b - a` would
            // wrap. A second draw below `a` gives an empty range, which the queries must handle
            // too.
            const std::size_t b = std::max(a, base::utf8::floor_boundary(model, rng() % (model.size() + 1)));
            for (char32_t c : {U'\n', char32_t{0xE00A}, char32_t{0xE009}, U'x', U'\u00e9'}) {
                ASSERT_EQ(text.count(c, a, b), slow_count(model, c, a, b)) << step;
                // The string search runs inside the cut-out range, so its result is relative to
                // `a`, while the chunked text reports offsets from the start of the whole text.
                // Hence the `a + want` below.
                const std::size_t want = std::string_view(model).substr(a, b - a).find(ch(c));
                ASSERT_EQ(text.find(c, a, b), want == std::string::npos ? ChunkedText::npos : a + want);
            }
            ASSERT_EQ(text.substr(a, b), model.substr(a, b - a));
            const std::size_t lines = slow_count(model, U'\n', 0, model.size());
            if (lines > 0) {
                // `k` counts from zero and stays below the number of line feeds, so the occurrence
                // must exist.
                const std::size_t k = rng() % lines;
                std::size_t at_lf = std::string::npos;
                for (std::size_t i = 0, seen = 0; i < model.size(); ++i) {
                    // The counter moves only on a line feed, because the second operand is skipped
                    // for other bytes. With k = 2 the loop stops at the third line feed.
                    if (model[i] == '\n' && seen++ == k) {
                        at_lf = i;
                        break;
                    }
                }
                ASSERT_EQ(text.nth(U'\n', k), at_lf);
            }
            // With zero-based numbering, the count itself is the first index without an
            // occurrence. This also covers a text with no line feeds at all, where index 0 must
            // find nothing.
            ASSERT_EQ(text.nth(U'\n', lines), ChunkedText::npos);
            ASSERT_TRUE(text.slice(a, b) == model.substr(a, b - a));
        }
    }
    // Chunks stay within their size limit and never split a character.
    std::size_t total = 0;
    text.for_each_piece(0, text.size(), [&](std::string_view piece) {
        EXPECT_LE(piece.size(), ChunkedText::kMaxChunk);
        // `total` is advanced after this check, so here it is the offset where the piece starts.
        EXPECT_TRUE(base::utf8::is_boundary(model, total));
        total += piece.size();
    });
}

TEST(ChunkedText, BoundariesAndCharacters) {
    // Byte layout: "a" at 0, the two-byte letter at 1 and 2, the three-byte marker at 3 to 5, "b"
    // at 6, seven bytes in all. The offsets below rest on this.
    const std::string s = "a\u00e9" + ch(0xE00A) + "b";
    ChunkedText text(s);
    EXPECT_EQ(text.floor_boundary(2), 1u);  // inside é
    EXPECT_EQ(text.floor_boundary(5), 3u);  // inside the marker
    // An offset past the end is treated differently by the two calls: rounding down clamps it to
    // the size, 7, while the boundary test answers false.
    EXPECT_EQ(text.floor_boundary(99), s.size());
    EXPECT_FALSE(text.is_boundary(99));
    std::size_t length = 0;
    EXPECT_EQ(text.char_at(3, &length), char32_t{0xE00A});
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(text.has_at(3, 0xE00A));
    EXPECT_FALSE(text.has_at(4, 0xE00A));
    EXPECT_TRUE(text.has_markers());
    // The end is exclusive: bytes 0 to 2 hold only the two letters, and the marker starts at 3.
    EXPECT_FALSE(text.has_markers(0, 3));
}

TEST(ChunkedText, EditsShareUntouchedChunks) {
    std::string big;
    // Five bytes a round make 1,000,000 bytes, so the insertion at 500,000 below falls in the
    // middle, at the start of a word.
    for (int i = 0; i < 200'000; ++i) big += "word" + std::string(i % 50 == 0 ? "\n" : " ");
    const ChunkedText before(big);
    ChunkedText after = before;
    after.insert(500'000, "Z");
    EXPECT_EQ(before.size() + 1, after.size());
    EXPECT_TRUE(before == big);  // the copy taken before the edit is unchanged
    // The edit may cost at most two of the old chunks; the others must be the very same chunks in
    // both texts.
    EXPECT_GE(after.shared_chunks(before) + 2, before.chunk_count());
    ChunkedText joined = before;
    joined.append(after);
    EXPECT_EQ(joined.size(), before.size() + after.size());
    // Twenty bytes across the joint, ten from each side. `after` begins like `big`, since its
    // extra letter lies far behind the first ten bytes.
    EXPECT_TRUE(joined.substr(before.size() - 10, before.size() + 10) ==
                big.substr(big.size() - 10) + big.substr(0, 10));
}

// A text of many index nodes, edited, sliced and joined at random places
// (many of them at the seams between chunks and between nodes), against a
// string: the queries that skip whole nodes and chunks by their counts give
// what the string gives, copies taken before an edit keep what they held,
// and an edit leaves all but a few chunks shared with the copy.
TEST(ChunkedText, EditsAcrossNodesMatchAString) {
    std::mt19937 rng(29);
    std::string model;
    for (int i = 0; model.size() < 1'000'000; ++i) {
        // The tests apply in order, so i = 91, divisible by both 7 and 13, gives a paragraph end.
        model += i % 7 == 0 ? "para\n" : i % 31 == 0 ? ch(0xE00A) : i % 13 == 0 ? "\u00e9t\u00e9 " : "word ";
    }
    ChunkedText text(model);
    // Without several index nodes the edits below could not cross from one node to another, and
    // the test would pass without trying what it is for.
    ASSERT_GT(text.group_count(), 3u);
    // The byte offsets where chunks meet, which the edits aim at half the time.
    const auto seams = [&text] {
        std::vector<std::size_t> out;
        std::size_t at = 0;
        // Pushes the running total after adding the piece, so each entry is a piece's end: pieces
        // of 3000 and 2000 bytes give 3000 and 5000. The last entry is the size of the text.
        text.for_each_piece(0, text.size(), [&](std::string_view piece) { out.push_back(at += piece.size()); });
        return out;
    };
    const auto pick = [&](const std::vector<std::size_t>& at_seams) {
        std::size_t at = rng() % 2 == 0 && !at_seams.empty() ? at_seams[rng() % at_seams.size()]
                                                            : rng() % (model.size() + 1);
        if (rng() % 4 == 0 && at > 0) --at;  // just before a seam
        // A seam is already a character start, but the step back by one or a random offset may
        // fall inside a character, so the position is rounded down last.
        return base::utf8::floor_boundary(model, std::min(at, model.size()));
    };
    const std::vector<std::string> pieces = {"x", "\n", ch(0xE00A), "\u00e9", std::string(3000, 'y'),
                                             std::string(70'000, 'z') + "\n"};
    for (int step = 0; step < 600; ++step) {
        const std::vector<std::size_t> at_seams = seams();
        const std::size_t a = pick(at_seams);
        const std::size_t b = std::max(a, pick(at_seams));
        // The chunked copy and the plain copy of the string are both taken before the edit and
        // compared after it, which shows an edit that wrote into a chunk still shared with the
        // copy.
        const ChunkedText before = text;
        const std::string before_model = model;
        switch (rng() % 5) {
            case 0:
            case 1: {
                const std::string& piece = pieces[rng() % pieces.size()];
                text.insert(a, piece);
                model.insert(a, piece);
                break;
            }
            case 2:
                // Long erasures are let through only once the text has passed 1,200,000 bytes.
                // This bounds its growth without letting one early draw remove most of it and
                // leave few nodes to cross.
                if (b - a < 100'000 || model.size() > 1'200'000) {
                    text.erase(a, b);
                    model.erase(a, b - a);
                }
                break;
            case 3: {
                const std::size_t c = b - a > 50'000 ? a + 50'000 : b;
                // Capping the length at 50,000 bytes can put the end inside a character. Since `a`
                // is itself a character start, rounding down cannot go below it, and `end - a`
                // does not wrap. Unlike erase, splice takes a length.
                const std::size_t end = base::utf8::floor_boundary(model, c);
                text.splice(a, end - a, "<>");
                model.replace(a, end - a, "<>");
                break;
            }
            default: {
                // A slice of the text joined to a slice of its start: chunks
                // shared at both ends of the seam.
                ChunkedText joined = text.slice(a, b);
                joined.append(text.slice(0, a));
                ASSERT_TRUE(joined == model.substr(a, b - a) + model.substr(0, a)) << step;
                // The joined text is appended only while it is short, as it can be about as long
                // as the text itself and would otherwise double it. The join is checked at any
                // length.
                if (joined.size() < 150'000) {
                    text.append(joined);
                    model += model.substr(a, b - a) + model.substr(0, a);
                }
            }
        }
        ASSERT_EQ(text.size(), model.size()) << step;
        ASSERT_TRUE(before == before_model) << step;
        // Growth by exactly one byte marks a small edit, such as inserting "x" or replacing one
        // byte with "<>". Only then is a fixed allowance of three changed chunks demanded; longer
        // edits may replace many.
        if (text.size() == before.size() + 1) {
            ASSERT_GE(text.shared_chunks(before) + 3, before.chunk_count()) << step;
        }
        if (step % 20 != 0) continue;
        ASSERT_TRUE(text == model) << step;
        for (char32_t c : {U'\n', char32_t{0xE00A}, U'z', U'\u00e9'}) {
            ASSERT_EQ(text.count(c, a, b), slow_count(model, c, a, b)) << step;
            ASSERT_EQ(text.count(c), slow_count(model, c, 0, model.size())) << step;
            const std::size_t want = std::string_view(model).substr(a, b - a).find(ch(c));
            ASSERT_EQ(text.find(c, a, b), want == std::string::npos ? ChunkedText::npos : a + want) << step;
            // The n-th occurrence from `a`, for an n past a few nodes' worth.
            const std::size_t after_a = slow_count(model, c, a, model.size());
            // `n` counts from zero among the occurrences at or after `a`. When there are none, n =
            // 0 asks for one that does not exist and `want_nth` stays npos.
            const std::size_t n = after_a == 0 ? 0 : rng() % after_a;
            std::size_t want_nth = ChunkedText::npos;
            // Going on one byte later is enough: the encoding of a character cannot begin again
            // inside itself, so no occurrence is counted twice.
            for (std::size_t at = model.find(ch(c), a), k = 0; at != std::string::npos; at = model.find(ch(c), at + 1)) {
                if (k++ == n) {
                    want_nth = at;
                    break;
                }
            }
            ASSERT_EQ(text.nth_from(c, a, n), want_nth) << step;
        }
        // Ranges ending at, just before and just after every seam, where the
        // counts of whole chunks and nodes are taken or left.
        {
            // Entry i is the number of line feeds in the first i bytes: "a\nb" gives 0, 0, 1, 1.
            // The count in a range is then one subtraction, which makes it affordable to try every
            // seam.
            std::vector<std::size_t> lines_before(model.size() + 1, 0);
            for (std::size_t i = 0; i < model.size(); ++i) lines_before[i + 1] = lines_before[i] + (model[i] == '\n');
            // This offset, like a seam plus or minus one, may lie inside a character. That does
            // not disturb the count, since a line feed is a single byte that never occurs within a
            // longer character.
            const std::size_t from = a / 2;
            for (const std::size_t seam : seams()) {
                for (const std::size_t end : {seam - 1, seam, seam + 1}) {
                    // The last seam is the end of the text, so one byte after it is out of range
                    // and is skipped.
                    if (end < from || end > model.size()) continue;
                    ASSERT_EQ(text.count(U'\n', from, end), lines_before[end] - lines_before[from]) << step;
                }
                // The line feed that the lines before the seam lead to.
                const std::size_t k = lines_before[std::min(seam, model.size())];
                ASSERT_EQ(text.nth(U'\n', k), model.find('\n', seam) == std::string::npos
                                                   ? ChunkedText::npos
                                                   : model.find('\n', seam))
                    << step;
            }
        }
        // Every footnote mark with its line.
        const auto hits = text.find_all_with_lines(0xE00A);
        ASSERT_EQ(hits.size(), slow_count(model, 0xE00A, 0, model.size()));
        // Each check recounts lines from the start of the text, so only about fifty hits are
        // sampled: 1000 hits give a stride of 21 and 48 checks. The total number is compared in
        // full above.
        for (std::size_t k = 0; k < hits.size(); k += 1 + hits.size() / 50) {
            ASSERT_EQ(model.compare(hits[k].offset, 3, ch(0xE00A)), 0);
            // Lines count from zero: a mark's line is the number of line feeds before it.
            ASSERT_EQ(hits[k].line, slow_count(model, U'\n', 0, hits[k].offset));
        }
        ASSERT_EQ(text.substr(a, b), model.substr(a, b - a));
        // `a` may be the end of the text, where there is no byte to read; index 0 is compared
        // instead.
        ASSERT_EQ(text[a == model.size() ? 0 : a], model[a == model.size() ? 0 : a]);
        std::size_t total = 0;
        text.for_each_piece(0, text.size(), [&](std::string_view piece) {
            ASSERT_LE(piece.size(), ChunkedText::kMaxChunk);
            ASSERT_TRUE(base::utf8::is_boundary(model, total));
            total += piece.size();
        });
    }
}

struct Weight {
    // The measure of an element is its own value, so the sums the vector keeps can be checked
    // against plain additions. Values must not be negative, as the cast would turn them into huge
    // weights; the test only inserts 0 to 3 and adds 5.
    static std::uint64_t of(const int& v) { return static_cast<std::uint64_t>(v); }
};

// Whether two vectors hold the same chunks, chunk for chunk, by looking at each.
template <class V>
bool same_chunks(const V& a, const V& b) {
    // Chunks are compared by address, in order. Equal elements held in separate chunks count as
    // different, which is what tells sharing from mere equality.
    std::vector<const void*> ca, cb;
    a.for_each_chunk_start([&](const void* chunk, std::size_t) { ca.push_back(chunk); });
    b.for_each_chunk_start([&](const void* chunk, std::size_t) { cb.push_back(chunk); });
    return ca == cb;
}

TEST(ChunkedVec, RandomEditsMatchAVector) {
    std::mt19937 rng(11);
    std::vector<int> model;
    ChunkedVec<int, Weight> vec;
    for (int step = 0; step < 5000; ++step) {
        // What the edit leaves shared with the vector before it, asked at once
        // and found chunk by chunk, agree.
        const ChunkedVec<int, Weight> before = vec;
        ASSERT_TRUE(before.shares_all(vec));
        // The destructor runs at the end of every step, after the edit, and also when a failed
        // ASSERT leaves the test early. `before` is declared ahead of it and so outlives it.
        // EXPECT is used because the fatal macros cannot return from a destructor.
        struct Check {
            const ChunkedVec<int, Weight>& vec;
            const ChunkedVec<int, Weight>& before;
            ~Check() {
                EXPECT_EQ(vec.shares_all(before), same_chunks(vec, before));
                // One stamp, one set of chunks: what a holder of the stamp alone relies on.
                if (vec.stamp() != 0 && vec.stamp() == before.stamp()) {
                    EXPECT_TRUE(same_chunks(vec, before));
                }
            }
        } check{vec, before};
        const std::size_t at = rng() % (model.size() + 1);
        switch (rng() % 5) {
            case 0:
            case 1: {
                const int v = static_cast<int>(rng() % 4);
                // One insertion in three is a run of 0 to 199 copies, so an insertion of nothing
                // occurs as well.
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
                    // The change is made in place through a callback, and the vector's sums must
                    // take in the extra 5; the total and prefix checks below would show a stale
                    // one.
                    vec.update(at, [](int& v) { v += 5; });
                }
                break;
            default: {
                const std::size_t end = std::min(model.size(), at + rng() % 100);
                const auto piece = vec.slice(at, end);
                vec.insert(at / 2, piece, 0, piece.size());
                // The elements are copied out first, because a std::vector may not be given
                // iterators into itself as the range to insert.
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
                // Inside this block the name hides the outer `before`, the vector kept from ahead
                // of the edit.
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
    // Asking for a mutable element clears the mark on this vector only; the snapshot keeps both
    // its mark and its old value.
    vec.mut(5000) = 9;
    EXPECT_FALSE(vec.tidy());
    EXPECT_EQ(snapshot[5000], 1);
    EXPECT_EQ(vec[5000], 9);
    // Exactly one chunk, the one holding index 5000, was replaced.
    EXPECT_EQ(vec.shared_chunks(snapshot) + 1, snapshot.chunk_count());
    EXPECT_FALSE(vec == snapshot);
    // Writing the old value back makes the vectors equal again, since equality goes by elements
    // and not by chunk identity.
    vec.mut(5000) = 1;
    EXPECT_TRUE(vec == snapshot);

    // A vector moved from holds nothing of what it held.
    ChunkedVec<int> copy = snapshot;
    const ChunkedVec<int> taken = std::move(copy);
    EXPECT_TRUE(taken.shares_all(snapshot));
    EXPECT_FALSE(copy.shares_all(snapshot));  // NOLINT(bugprone-use-after-move): the state it is left in
    copy = snapshot;
    EXPECT_TRUE(copy.shares_all(taken));
    EXPECT_EQ(copy.stamp(), taken.stamp());
    // Setting a value does not compare it with the old one first: the chunk is detached and the
    // stamp changes even when nothing differs.
    copy.set(0, 1);  // the same value, in a chunk of its own
    EXPECT_FALSE(copy.shares_all(taken));
    EXPECT_NE(copy.stamp(), taken.stamp());
    EXPECT_TRUE(copy == taken);
}

// A list of shared records, as a spread holds its items, edited through the
// vector-like forms against a plain vector; before every edit a snapshot is
// kept, which must still hold its very records afterwards and share every
// chunk the edit did not reach.
TEST(ChunkedVec, SharedRecordsFollowAVectorAndSnapshotsKeepTheirChunks) {
    using Handle = base::Shared<int>;
    using List = ChunkedVec<Handle>;
    std::mt19937 rng(23);
    std::vector<Handle> model;
    List list;
    int next = 0;
    const auto fresh = [&] { return Handle(next++); };
    // Compares identity, not value: two records holding the same number are still different here.
    const auto same = [](const Handle& a, const Handle& b) { return a.ptr_eq(b); };
    for (int step = 0; step < 2000; ++step) {
        const List snapshot = list;
        const std::vector<Handle> before = model;
        const std::size_t at = rng() % (model.size() + 1);
        const auto list_at = list.begin() + static_cast<std::ptrdiff_t>(at);
        const auto model_at = model.begin() + static_cast<std::ptrdiff_t>(at);
        // The snapshot's chunks an edit of [first, last) may change: those it
        // overlaps or borders, and a neighbour a small remainder joins.
        const auto touching = [&](std::size_t first, std::size_t last) {
            // The count starts at one for the neighbour that a remainder may join. Both
            // comparisons include equality, so bordering chunks count: with chunks of 100 and the
            // range 100 to 101, the first two match and the result is 3.
            std::size_t n = 1, start = 0;
            for (const auto& piece : snapshot.spans()) {
                if (start <= last && first <= start + piece.size()) ++n;
                start += piece.size();
            }
            return n;
        };
        std::size_t reached = touching(at, at + 1);
        const unsigned kind = rng() % 8;
        switch (kind) {
            case 0:
            case 1: {  // insert one, or a run
                // Past 1500 items only single insertions are made, which holds the size down. A
                // run may also be empty.
                std::vector<Handle> run(kind == 0 || model.size() > 1500 ? 1 : rng() % 150);
                for (Handle& h : run) h = fresh();
                list.insert(list_at, run.begin(), run.end());
                model.insert(model_at, run.begin(), run.end());
                break;
            }
            case 2: {  // erase one or a range
                if (at == model.size()) break;
                const std::size_t end = std::min(model.size(), at + 1 + (rng() % 2 == 0 ? 0 : rng() % 120));
                list.erase(list_at, list.begin() + static_cast<std::ptrdiff_t>(end));
                model.erase(model_at, model.begin() + static_cast<std::ptrdiff_t>(end));
                // The default covers one position; an erased range can reach many chunks, so the
                // allowance is worked out again from its real end.
                reached = touching(at, end);
                break;
            }
            case 3: {  // replace one
                if (at == model.size()) break;
                const Handle h = fresh();
                list.set(at, h);
                *model_at = h;
                break;
            }
            case 4: {  // change one in place
                if (at == model.size()) break;
                // The snapshot still holds this record, so make_mut must give the list a copy of
                // its own; the check below relies on the old record keeping its number.
                list.mut(at).make_mut() += 1000;
                ASSERT_EQ(*list[at], *before[at] + 1000);
                // The model takes the list's own handle instead of making an equal record.
                // Otherwise the comparison by identity of the next step's snapshot would fail.
                model[at] = list[at];
                break;
            }
            case 5: {  // reorder: one item to another place
                if (model.empty() || at == model.size()) break;
                // Drawn from the size before the removal, so `to` can equal the size after it,
                // which is the end: of 5 items, 4 remain, and 4 is a valid place to insert.
                const std::size_t to = rng() % model.size();
                const Handle h = list[at];
                list.erase(at);
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), h);
                model.erase(model_at);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), h);
                // `to` is counted after the removal, so in the snapshot the place is `to` or one
                // further on. The range spans both, and is added to the chunks reached by the
                // removal.
                reached += touching(to, to + 2);
                break;
            }
            case 6:  // the last one off, a new one on
                if (!model.empty()) {
                    list.pop_back();
                    model.pop_back();
                }
                list.emplace_back(fresh());
                model.push_back(list.back());
                // The guard keeps `size() - 1` from wrapping when there was nothing to remove.
                reached = touching(before.empty() ? 0 : before.size() - 1, before.size());
                break;
            default: {  // every record changed, as a remapping does
                list.for_each_mut([](Handle& h) { h.make_mut() += 1; });
                model = list.to_vector();
                ASSERT_TRUE(std::ranges::equal(model, before, [](const Handle& a, const Handle& b) { return *a == *b + 1; }));
                // Every record gets a new handle, so no chunk is required to stay shared after
                // this edit.
                reached = snapshot.chunk_count();
            }
        }
        ASSERT_EQ(list.size(), model.size());
        ASSERT_TRUE(std::ranges::equal(snapshot, before, same)) << "step " << step << ", edit " << kind << ": the snapshot changed";
        ASSERT_GE(list.shared_chunks(snapshot) + reached, snapshot.chunk_count()) << "step " << step;
        if (step % 13 == 0) {
            ASSERT_TRUE(std::ranges::equal(list, model, [](const Handle& a, const Handle& b) { return *a == *b; }));
            ASSERT_TRUE(std::equal(list.rbegin(), list.rend(), model.rbegin(), model.rend(),
                                   [](const Handle& a, const Handle& b) { return *a == *b; }));
            if (!model.empty()) {
                const std::size_t i = rng() % model.size();
                // `at` returns an iterator here, not an element, hence the `[0]`.
                ASSERT_EQ(*list.at(i)[0], *model[i]);
                ASSERT_EQ((list.begin() + static_cast<std::ptrdiff_t>(i)).index(), i);
                ASSERT_EQ(list.end() - list.at(i), static_cast<std::ptrdiff_t>(model.size() - i));
            }
            std::size_t spans = 0;
            for (const auto& piece : list.spans()) spans += piece.size();
            ASSERT_EQ(spans, model.size());
        }
        // What the edit left alone at both ends, as damage finds it.
        std::size_t head = 0;
        while (head < before.size() && head < model.size() && same(before[head], model[head])) ++head;
        // The tail is counted without regard to the head, so the two may overlap: when a step
        // changes nothing, both equal the full size. Removing index 2 of 5 gives 2 and 2.
        std::size_t tail = 0;
        while (tail < before.size() && tail < model.size() &&
               same(before[before.size() - 1 - tail], model[model.size() - 1 - tail]))
            ++tail;
        ASSERT_EQ(snapshot.common_prefix(list, same), head) << "step " << step;
        ASSERT_EQ(snapshot.common_suffix(list, same), tail) << "step " << step;
    }
}

}  // namespace
}  // namespace velmora_doc::story
