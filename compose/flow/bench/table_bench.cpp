// Composition speed of one large table after edits of it: a table of 10,000
// rows (or as many as asked) by 5 columns of short texts ("r12c3") threaded over as many one-column
// pages as it needs, composed through the story's memo after
//   - a character typed in a cell, a cell's fill (the rows keep their places);
//   - a row inserted, a row deleted, two cells merged into a taller cell (every
//     row after the edit moves to another place or frame);
// and after each, the story put back as it was (an undo); and rows inserted
// one after another at places apart, none put back in between, each
// composition meeting moved rows it has not set before. Composition alone,
// without the program around it. Prints the median of several runs in ms.
//
//   table_bench [runs of each case (default 5)] [only the cases whose name holds this] [rows (default 10,000)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/flow/compose.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "fonts/fontdb.hpp"

namespace {

using namespace velmora_compose;
using velmora_doc::table::Table;
using Clock = std::chrono::steady_clock;

std::size_t kRows = 10'000;
constexpr std::size_t kColumns = 5;

struct Tabled {
    velmora_doc::Document doc;
    velmora_doc::ids::StoryId story = 0;
};

Tabled make_table() {
    velmora_doc::build::NewDocument params;
    params.pages = kRows / 24 + 2;
    params.facing_pages = false;
    params.primary_text_frame = true;
    Tabled out{velmora_doc::Document::make(params).value(), 0};
    out.story = *out.doc.settings->primary_story;
    (void)out.doc.set_story_text(out.story, "before\nafter");
    std::vector<std::vector<std::string>> texts(kRows);
    for (std::size_t r = 0; r < kRows; ++r)
        for (std::size_t c = 0; c < kColumns; ++c) texts[r].push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    auto* story = out.doc.story_mut(out.story);
    story->insert_table(story->para_ranges()[1].first, Table::from_strings(1, texts, {}, {}, 400).value());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t runs = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 5;
    if (argc > 3) kRows = static_cast<std::size_t>(std::max(std::atoi(argv[3]), 100));
    Tabled t = make_table();
    auto& db = velmora_fonts::fontdb::FontDb::global();
    const auto specs = frame_specs(t.doc, t.story);
    FlowMemo memo;
    const auto compose = [&] {
        const auto start = Clock::now();
        const ComposedStory composed = compose_with_db(t.doc, *t.doc.story(t.story), specs, {}, db, &memo);
        const double ms = bench_text::ms_since(start);
        if (composed.overset_at) std::printf("(overset) ");
        return ms;
    };
    const double cold = compose();
    const auto table = [&]() -> Table& { return *t.doc.story_mut(t.story)->table_mut(1); };

    struct Case {
        const char* name;
        std::function<void(std::size_t)> edit;  // on the given row
    };
    const std::vector<Case> cases = {
        {"a character typed in a cell", [&](std::size_t r) { (void)table().cells[r * kColumns + 2].text.insert(0, "x"); }},
        {"a cell's fill", [&](std::size_t r) { table().cells[r * kColumns + 2].fill = "[Black]"; }},
        {"a row inserted", [&](std::size_t r) { (void)table().insert_rows(r, 1); }},
        {"a row deleted", [&](std::size_t r) { table().delete_rows(r, 1); }},
        {"two cells merged", [&](std::size_t r) { (void)table().merge({r, 1, r, 2}); }},
    };
    const std::string title = "a " + std::to_string(kRows) + "-row, 5-column table composed (memo)";
    std::printf("%-52s %12s\n", title.c_str(), "ms");
    std::printf("%-52s %12.2f\n", "cold composition", cold);
    for (const Case& c : cases) {
        if (argc > 2 && *argv[2] != '\0' && std::string(c.name).find(argv[2]) == std::string::npos) continue;
        std::vector<double> edited, undone;
        for (std::size_t run = 0; run < runs; ++run) {
            const velmora_doc::story::Story before = *t.doc.story(t.story);
            c.edit(kRows / 2 + (run % 50) * 7);
            edited.push_back(compose());
            *t.doc.story_mut(t.story) = before;
            undone.push_back(compose());
        }
        std::printf("%-52s %12.2f\n", c.name, bench_text::median(edited));
        std::printf("%-52s %12.2f\n", "  put back as it was", bench_text::median(undone));
    }
    if (argc <= 2 || *argv[2] == '\0' || std::string("rows inserted one after another").find(argv[2]) != std::string::npos) {
        std::vector<double> inserted;
        for (std::size_t run = 0; run < runs; ++run) {
            (void)table().insert_rows(kRows / 3 + run * 97, 1);
            inserted.push_back(compose());
        }
        std::printf("%-52s %12.2f\n", "rows inserted one after another", bench_text::median(inserted));
        std::printf("%-52s %12.2f\n", "  the worst", *std::max_element(inserted.begin(), inserted.end()));
    }
    return 0;
}
