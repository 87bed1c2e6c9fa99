// "style.paragraph.delete" and "style.group" on a 500-page document with
// 2,000 stories (four text frames a page) and 50 tables of 3 x 3 cells. Every
// paragraph uses Body, which Head is based on; the deletion sends Body to
// "[Basic Paragraph]", the group moves Head into Heads. Both rewrite a name
// throughout the document, so every text is visited and revised.
// Reported for each: the command's time (median of the runs, each undone
// before the next), the records the new snapshot copied (stories, tables,
// paragraph and run formats) with their approximate size, and the first full
// recomposition after it through the warm composition cache, next to a cold
// composition of every story measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "compose/view/cache.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using velmora_doc::story::Story;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

// One document is built and composed several times through empty caches, then the same session
// runs each command in turn through style_bench_run. A round there warms a cache, keeps a handle
// on the old snapshot, executes the command, compares old and new records, recomposes and undoes.
// The comparison goes by identity, not by value: a record both snapshots still share was not
// copied. The undo matters beyond the round, because the second command needs the styles that the
// first one changes.
constexpr std::size_t kPages = 500;
constexpr std::size_t kFramesPerPage = 4;
constexpr std::size_t kTables = 50;
constexpr int kRuns = 5;

double style_bench_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's list alone. An even count gives the
// upper of the two middle values; five runs give the third smallest, index 2.
double style_bench_median(std::vector<double> samples) {
    std::ranges::sort(samples);
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

std::expected<Document, std::string> make_document() {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Styles", .pages = kPages});
    if (!made) return std::unexpected(made.error().text());
    Document doc = std::move(*made);
    auto& styles = doc.styles_mut();
    styles.paragraph.push_back({.name = "Body", .based_on = "[Basic Paragraph]"});
    styles.paragraph.push_back({.name = "Head", .based_on = "Body", .next_style = "Body"});
    velmora_doc::story::ParaFormat body;
    body.style = "Body";
    const auto layer = doc.layers->front().id;
    std::size_t tables = 0;
    for (std::size_t p = 0; p < kPages; ++p) {
        const auto located = doc.locate_page(p);
        if (!located) return std::unexpected("no page " + std::to_string(p));
        const auto [spread, position] = *located;
        // Frames are placed in spread coordinates, so the page's own x offset is added below;
        // without it the frames of two pages on one spread would lie on top of each other.
        const double x = doc.spreads[spread]->pages[position].x;
        for (std::size_t f = 0; f < kFramesPerPage; ++f) {
            // The four tops are 36, 206, 376 and 546. Frames are 160 high, which leaves a gap of
            // 10 between them.
            const double top = 36 + 170 * static_cast<double>(f);
            const std::string text = "Page " + std::to_string(p) + " frame " + std::to_string(f) +
                                     ": a short paragraph of body text.\nAnd a second paragraph after it.";
            auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(spread), {x + 36, top, x + 336, top + 160},
                                            layer, text, body);
            if (!frame) return std::unexpected(frame.error().text());
            // One table goes into every 2000 / 50 = 40th frame, which is the first frame of pages
            // 0, 10, 20 and so on up to 490, giving exactly 50.
            if (tables < kTables && (p * kFramesPerPage + f) % ((kPages * kFramesPerPage) / kTables) == 0) {
                Story& story = *doc.story_mut(frame->second);
                auto table = velmora_doc::table::Table::create(tables + 1, 3, 3, 0, 0, 240).value();
                for (std::size_t i = 0; i < table.cells.size(); ++i) {
                    // Each cell holds a story of its own set in Body, so the commands must reach
                    // inside tables too: 50 tables of 9 cells add 450 texts to the 2,000 stories.
                    auto cell_text = Story::with_text(0, "Cell", body);
                    if (!cell_text) return std::unexpected(cell_text.error().text());
                    table.cells[i].text = std::move(*cell_text);
                }
                story.insert_table(story.text.size(), std::move(table));
                ++tables;
            }
        }
    }
    return doc;
}

struct Copied {
    std::size_t stories = 0, tables = 0, paras = 0, runs = 0, bytes = 0;
};

// The records of `after` that are not the very records of `before`.
void style_bench_copies(const Story& before, const Story& after, Copied& copied) {
    // The same address means the whole story is shared, so nothing below it can have been copied.
    if (&before == &after) return;
    ++copied.stories;
    copied.bytes += sizeof(Story);
    for (std::size_t i = 0; i < after.paras.size() && i < before.paras.size(); ++i) {
        if (!after.paras[i].ptr_eq(before.paras[i])) {
            ++copied.paras;
            // sizeof leaves out the style name's characters, so the string's capacity is added as
            // an estimate of them.
            copied.bytes += sizeof(velmora_doc::story::ParaFormat) + after.paras[i]->style.capacity();
        }
    }
    for (std::size_t i = 0; i < after.chars.size() && i < before.chars.size(); ++i) {
        if (!after.chars[i].ptr_eq(before.chars[i])) {
            ++copied.runs;
            copied.bytes += sizeof(velmora_doc::story::CharRun);
            // A run that took a format of its own copied that too.
            if (!after.chars[i]->shared_format().ptr_eq(before.chars[i]->shared_format())) {
                copied.bytes += sizeof(velmora_doc::story::CharFormat);
            }
        }
    }
    for (const auto& entry : after.tables) {
        const auto* old = before.tables.find(entry.key);
        // Tables are matched by key rather than position. One that is new, or still the same
        // record, adds nothing.
        if (!old || old->ptr_eq(entry.table)) continue;
        ++copied.tables;
        copied.bytes += sizeof(velmora_doc::table::Table);
        for (std::size_t c = 0; c < entry.table->cells.size() && c < (*old)->cells.size(); ++c) {
            style_bench_copies((*old)->cells[c].text, entry.table->cells[c].text, copied);
        }
    }
}

bool style_bench_run(Session& s, const char* command, const base::json::Value& params) {
    std::vector<double> command_ms;
    std::vector<double> recompose_ms;
    Copied copied;
    for (int run = 0; run < kRuns; ++run) {
        // A warm cache of the document as it stands.
        s.cache = std::make_shared<velmora_compose::cache::Cache>();
        for (const auto& entry : s.active_doc()->doc->stories) (void)s.cache->get(*s.active_doc()->doc, entry.id);

        // This handle keeps the old snapshot alive during the command. The comparison below
        // depends on it: while the old records exist, no new record can take the address of one
        // and pass for shared.
        const base::Shared<Document> before = s.active_doc()->doc;
        const auto start = std::chrono::steady_clock::now();
        auto done = s.execute(command, params);
        command_ms.push_back(style_bench_ms(start));
        if (!done) {
            std::fprintf(stderr, "%s failed: %s\n", command, done.error().text().c_str());
            return false;
        }
        const Document& after = *s.active_doc()->doc;
        // Counted in the first round only, because copied accumulates; adding all five rounds
        // would report about five times the cost of one command.
        if (run == 0) {
            for (const auto& entry : after.stories) {
                const auto* old = before->stories.find(entry.id);
                if (old) style_bench_copies(**old, *entry.value, copied);
            }
        }
        const auto compose = std::chrono::steady_clock::now();
        // Uses the cache warmed before the command, but with the new snapshot, and must run before
        // the undo below puts the old content back.
        for (const auto& entry : after.stories) (void)s.cache->get(after, entry.id);
        recompose_ms.push_back(style_bench_ms(compose));
        if (auto undone = s.execute("edit.undo", base::json::Value(base::json::Object{})); !undone) {
            std::fprintf(stderr, "edit.undo failed: %s\n", undone.error().text().c_str());
            return false;
        }
    }
    std::printf("%-44s %10.2f\n", (std::string(command) + " (ms)").c_str(), style_bench_median(command_ms));
    std::printf("%-44s %10zu\n", "  stories copied (cells included)", copied.stories);
    std::printf("%-44s %10zu\n", "  tables copied", copied.tables);
    std::printf("%-44s %10zu\n", "  paragraph formats copied", copied.paras);
    std::printf("%-44s %10zu\n", "  run formats copied", copied.runs);
    std::printf("%-44s %10.1f\n", "  new snapshot's copied records (KiB)", static_cast<double>(copied.bytes) / 1024.0);
    std::printf("%-44s %10.2f\n", "  first full recomposition after (ms)", style_bench_median(recompose_ms));
    return true;
}

}  // namespace

int main() {
    auto made = make_document();
    if (!made) {
        std::fprintf(stderr, "cannot make the document: %s\n", made.error().c_str());
        return 1;
    }
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    // Refers to the snapshot the session holds at this point. It is used only up to the cold
    // timings, before any command gives the session a new one.
    const Document& doc = *s.active_doc()->doc;
    std::printf("document: %zu pages, %zu stories, %zu tables\n", kPages, doc.stories.size(), kTables);

    std::vector<double> cold_ms;
    for (int run = 0; run < kRuns; ++run) {
        // Built inside the loop so that each round starts empty; a cache kept across rounds would
        // turn all but the first into warm readings.
        velmora_compose::cache::Cache fresh;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& entry : doc.stories) (void)fresh.get(doc, entry.id);
        cold_ms.push_back(style_bench_ms(start));
    }
    std::printf("%-44s %10.2f\n", "cold composition of every story (ms)", style_bench_median(cold_ms));

    const base::json::Value delete_params(base::json::Object{{"name", base::json::Value("Body")}});
    base::json::Array names;
    names.emplace_back("Head");
    const base::json::Value group_params(base::json::Object{{"names", base::json::Value(std::move(names))},
                                                            {"group", base::json::Value("Heads")}});
    // Deletion goes first and is undone after each round, so Head is back under its old name when
    // the grouping asks for it. A failure in either ends the program with status 1.
    if (!style_bench_run(s, "style.paragraph.delete", delete_params)) return 1;
    if (!style_bench_run(s, "style.group", group_params)) return 1;
    return 0;
}
