// Composition speed of a story with a long table and many footnotes: body
// paragraphs threaded through 100 two-column pages, a table of 2,000 rows
// (a repeated header row, three columns) in the middle and 500 footnote
// references spread over the paragraphs.
//   - cold: a composition with an empty memo;
//   - edit: one character inserted in a paragraph before the table, then
//     composed with the memo of the previous run.
// Prints one table; times are the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/flow/compose.hpp"
#include "compose/hyphen/dict.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "doc/style/styles.hpp"
#include "fonts/fontdb.hpp"

namespace {

using namespace velmora_compose;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 100;
constexpr int kParagraphs = 500;
constexpr int kWords = 70;
constexpr int kRows = 2000;
constexpr int kNotes = 500;

std::vector<std::string> generated_paragraphs() { return bench_text::generated_paragraphs(kParagraphs, kWords); }

struct Book {
    velmora_doc::Document doc;
    velmora_doc::ids::StoryId story = 0;
    std::size_t edit_at = 0;
};

Book make_book(const std::vector<std::string>& paras, bool notes_and_table = true) {
    bench_text::Book made = bench_text::justified_book(kPages, paras);
    Book book{std::move(made.doc), made.story, 0};
    if (!notes_and_table) return book;
    auto* story = book.doc.story_mut(book.story);

    // Footnotes: references at the ends of paragraphs, from the last backwards so offsets stay valid.
    const auto ranges = story->para_ranges();
    for (int n = kNotes - 1; n >= 0; --n) {
        const std::size_t p = static_cast<std::size_t>(n) * ranges.size() / kNotes;
        (void)story->insert_note(story->para_ranges()[p].second, "A note of a few words on the matter at hand.", {});
    }
    book.edit_at = story->para_ranges()[kParagraphs / 4].first + 10;

    // The table, in the middle.
    auto table = velmora_doc::table::Table::create(1, kRows, 3, 1, 0, 220).value();
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            auto cell = velmora_doc::table::Cell::with_text(
                r == 0 ? "Heading" : "row " + std::to_string(r) + " cell " + std::to_string(c), {});
            if (cell) table.cells[r * 3 + c] = std::move(*cell);
        }
    story->insert_table(story->para_ranges()[kParagraphs / 2].first, std::move(table));
    return book;
}

using bench_text::median;
using bench_text::ms_since;

}  // namespace

int main() {
    const auto paras = generated_paragraphs();
    Book book = make_book(paras);
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const auto specs = frame_specs(book.doc, book.story);
    const auto* story = book.doc.story(book.story);

    std::vector<double> cold;
    ComposedStory result;
    MemoStats cold_stats;
    for (int run = 0; run < 3; ++run) {
        FlowMemo memo;
        const auto start = Clock::now();
        result = compose_with_db(book.doc, *story, specs, {}, db, &memo);
        cold.push_back(ms_since(start));
        cold_stats = memo.last_run();
    }
    std::size_t lines = 0, fragments = 0, notes = 0, pages = 0;
    for (const auto& f : result.frames) {
        lines += f.lines.size();
        fragments += f.tables.size();
        notes += f.notes.size();
        pages += f.lines.empty() ? 0 : 1;
    }

    FlowMemo memo;
    (void)compose_with_db(book.doc, *story, specs, {}, db, &memo);
    std::vector<double> edit;
    velmora_doc::Document doc = book.doc;
    for (int run = 0; run < 5; ++run) {
        (void)doc.story_mut(book.story)->insert(book.edit_at + static_cast<std::size_t>(run), "e");
        const auto* edited = doc.story(book.story);
        const auto start = Clock::now();
        (void)compose_with_db(doc, *edited, specs, {}, db, &memo);
        edit.push_back(ms_since(start));
    }

    // Keep-with-next on every paragraph of the same text (no table, no notes): rules that can never all be met.
    velmora_doc::Document keeps = make_book(paras, false).doc;
    for (auto& style : keeps.styles_mut().paragraph) style.para.keep_with_next = 2;
    const auto keeps_id = *keeps.settings->primary_story;
    std::vector<double> kept;
    MemoStats kept_stats;
    for (int run = 0; run < 3; ++run) {
        FlowMemo scratch;
        const auto start = Clock::now();
        (void)compose_with_db(keeps, *keeps.story(keeps_id), frame_specs(keeps, keeps_id), {}, db, &scratch);
        kept.push_back(ms_since(start));
        kept_stats = scratch.last_run();
    }

    std::printf("%-52s %12s\n", "flow with a 2,000-row table and 500 footnotes", "ms");
    std::printf("%-52s %12.2f\n", "cold composition", median(cold));
    std::printf("%-52s %12.2f\n", "  preparing (shaping, labels, hyphenation)", cold_stats.prepare_ms);
    std::printf("%-52s %12.2f\n", "  breaking and setting lines", cold_stats.set_ms);
    std::printf("%-52s %12.2f\n", "one character inserted, recomposed (memo)", median(edit));
    std::printf("%-52s %12zu\n", "  paragraphs set again after the edit", memo.last_run().set);
    std::printf("%-52s %12zu\n", "frames with text (of 100)", pages);
    std::printf("%-52s %12zu\n", "lines", lines);
    std::printf("%-52s %12zu\n", "table fragments", fragments);
    std::printf("%-52s %12zu\n", "footnotes placed", notes);
    std::printf("%-52s %12s\n", "overset", result.overset_at ? "yes" : "no");
    std::printf("%-52s %12.2f\n", "keep-with-next on all 500 paragraphs, cold", median(kept));
    std::printf("%-52s %12zu\n", "  keep rewinds (budget 2,064)", kept_stats.keep_rewinds);
    return 0;
}
