// Editing a table of the largest size "table.insert" makes (500 body rows ×
// 200 columns): one character typed into a cell (the single-cell edit; goal
// under 10 ms), one "table.insertRow" and one "table.sortRows", each a whole
// command with its document edit and undo entry. Also reported: copying the
// table, which every edit of a table still shared with the undo history does
// once (its cells are shared in chunks, so only the handles are copied), the
// chunks a one-cell change leaves shared, and, as the peer, copying every
// cell one by one, which is what each such edit cost when a table held its
// cells in one plain list.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/json/value.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

template <class F>
double millis_of(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool run(Session& s, const char* command, Value params) {
    auto r = s.execute(command, params);
    if (!r) std::fprintf(stderr, "%s failed: %s\n", command, r.error().text().c_str());
    return r.has_value();
}

}  // namespace

int main() {
    auto made = velmora_engine::Document::make(
        velmora_doc::build::NewDocument{.title = "Tables", .pages = 1, .primary_text_frame = true});
    if (!made) return 1;
    const auto story_id = made->stories.begin()->id;
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = story_id, .anchor = 0, .focus = 0};

    const double create_ms =
        millis_of([&] { run(s, "table.insert", Value(Object{{"rows", 500}, {"cols", 200}})); });
    const auto* story = s.active_doc()->doc->story(story_id);
    const auto* table = story ? story->tables.find(story->tables.entries().front().key) : nullptr;
    if (!table) return 1;
    std::printf("table.insert 500 x 200: %.1f ms\n", create_ms);

    std::vector<double> copies;
    for (int i = 0; i < 5; ++i) {
        copies.push_back(millis_of([&] {
            velmora_doc::table::Table copy = **table;
            if (copy.cells.size() != 501 * 200 && copy.cells.size() != 500 * 200) std::printf("?");
        }));
    }
    std::printf("copying the table: median %.3f ms\n", median(copies));

    std::vector<double> deep;
    for (int i = 0; i < 5; ++i) {
        deep.push_back(millis_of([&] {
            const auto every = (*table)->cells.to_vector();
            if (every.empty()) std::printf("?");
        }));
    }
    const double deep_ms = median(deep);
    std::printf("copying every cell (peer: the old cost of an edit): median %.2f ms\n", deep_ms);
    {
        velmora_doc::table::Table copy = **table;
        copy.cells[250 * 200 + 100].fill = "Changed";
        std::printf("chunks still shared after changing one cell: %zu of %zu\n",
                    copy.cells.shared_chunks((*table)->cells), copy.cells.chunk_count());
    }

    std::vector<double> typed;
    for (int i = 0; i < 20; ++i) {
        if (!run(s, "table.select", Value(Object{{"row", 250}, {"col", 100}}))) return 1;
        typed.push_back(millis_of([&] { run(s, "text.insert", Value(Object{{"text", "x"}})); }));
    }
    const double typed_ms = median(typed);
    std::printf("one character typed in a cell: median %.2f ms (goal < 10 ms: %s); %.1fx faster than the peer\n",
                typed_ms, typed_ms < 10.0 ? "met" : "missed", deep_ms / typed_ms);

    std::vector<double> rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(millis_of([&] { run(s, "table.insertRow", Value(Object{})); }));
    }
    std::printf("table.insertRow: median %.2f ms\n", median(rows));

    std::vector<double> sorts;
    for (int i = 0; i < 5; ++i) {
        sorts.push_back(millis_of([&] { run(s, "table.sortRows", Value(Object{{"descending", i % 2 == 1}})); }));
    }
    const auto* now = s.active_doc()->doc->story(story_id);
    const auto* sorted = now ? now->tables.find(now->tables.entries().front().key) : nullptr;
    std::printf("table.sortRows of %zu rows: median %.2f ms\n", sorted ? (*sorted)->row_count() : 0, median(sorts));
    return 0;
}
