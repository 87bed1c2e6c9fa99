// Text on slides. A generated document of 50 pages with 20 text frames each
// (justified paragraphs with tabs and superscripts): composing its stories
// from a cold cache, then the presentation export with the composition
// cached, in both line-break modes. Goals: "keep" at most the cold
// composition (ratio ≤ 1), "reflow" at most half of "keep" (ratio ≤ 0.5).
// Then the table writer on 2 × 2 tables repeated 125, 250 and 500 times in
// one frame: the time per cell stays flat (linear in the number of cells).
// Arguments: [pages] [frames per page].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "compose/flow/composed_story.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "pptx/export.hpp"
#include "pptx/slide.hpp"
#include "pptx/table.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The tab after the first word puts a tab stop into every paragraph that is composed.
constexpr std::string_view kWords =
    "Layout\tis the art of placing text and pictures so that a reader finds the way through a page without "
    "noticing the work behind it; every column, margin and gutter serves that end.";

// Each frame gets its own story, so pages × frames stories are composed. With zero frames the
// result is a document of blank pages, which main uses for the table part.
velmora_doc::Document text_document(std::uint64_t pages, std::size_t frames) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    velmora_doc::story::ParaFormat justified;
    justified.para.align = velmora_doc::attrs::Align::LeftJustified;
    velmora_doc::story::CharFormat raised;
    raised.over.position = velmora_doc::attrs::Position::Superscript;
    for (std::uint64_t p = 0; p < pages; ++p) {
        const auto at = *doc.locate_page(p);
        const auto ref = velmora_doc::edit::SpreadRef::doc(at.first);
        for (std::size_t i = 0; i < frames; ++i) {
            // Four columns, 145 apart, and rows 150 apart, leaving 10 between frames. Frame 6 is
            // in column 2 of row 1 and starts at x = 310, y = 170; the last of 20 frames ends at y
            // = 760.
            const double x = 20 + static_cast<double>(i % 4) * 145;
            const double y = 20 + static_cast<double>(i / 4) * 150;
            auto item = *velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                                        velmora_doc::item::Shape::Rectangle,
                                                        velmora_geom::shapes::rectangle({x, y, x + 135, y + 140}));
            // The frame has to be in the document before it can be given a story, because the
            // story is asked for by the frame's id.
            const auto id = *doc.insert_item(ref, std::move(item), std::nullopt);
            const auto story = *doc.give_empty_story(id);
            // Builds a separate story under the same id: two paragraphs, split at the newline,
            // both justified. The superscript "2" then goes in at offset 20, right after "of", so
            // the first paragraph has a change of format inside a line.
            auto filled = *velmora_doc::story::Story::with_text(story, std::string(kWords) + "\n" + std::string(kWords),
                                                               justified);
            (void)filled.insert_with(20, "2", raised);
            // The new story knows nothing of the frame it belongs to. The list is copied from the
            // stored story before that one is overwritten; otherwise the link from story to frame
            // would be lost.
            filled.frames = doc.story(story)->frames;
            *doc.story_mut(story) = std::move(filled);
        }
    }
    return doc;
}

// Fastest of three exports in one line-break mode. The cache is the caller's and is expected to
// hold the composed stories already, so that the time is that of writing slides. Fonts are left
// out to keep their cost from hiding the difference between the modes. A failed export ends the
// program, as no ratio would mean anything.
double export_seconds(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache, bool reflow) {
    velmora_pptx::PptxOptions options;
    options.reflow = reflow;
    options.embed_fonts = false;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        const auto made = velmora_pptx::export_pptx(doc, cache, options);
        best = std::min(best, seconds_since(start));
        if (!made) {
            std::fprintf(stderr, "export failed: %s\n", made.error().text().c_str());
            std::exit(1);
        }
    }
    return best;
}

// Makes the composed form of the tables directly, without a document or the composer, so that only
// the table writer is measured. The tables are stacked without gaps, each 100 wide and 2 high:
// table 3 covers y from 6 to 8.
velmora_compose::FrameText tables_of(std::size_t count) {
    velmora_compose::FrameText frame;
    for (std::size_t t = 0; t < count; ++t) {
        velmora_compose::table::TableFrag frag;
        const double top = static_cast<double>(t) * 2.0;
        frag.box = {0, top, 100, top + 2};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                velmora_compose::table::PlacedCell cell;
                // In table 3, the cell at row 1, column 1 covers x from 50 to 100 and y from 7 to
                // 8.
                cell.cell_box = {c * 50.0, top + r, c * 50.0 + 50, top + r + 1};
                frag.cells.push_back(cell);
                velmora_compose::table::StrokeSeg seg;
                seg.color = "[Black]";
                seg.weight = 0.5;
                seg.x0 = c * 50.0;
                seg.x1 = c * 50.0 + 50;
                // Equal y values make a horizontal line along the top edge of the cell. Strokes
                // therefore grow in number exactly as cells do, and the time per cell stays
                // comparable between the counts.
                seg.y0 = seg.y1 = top + r;
                frag.strokes.push_back(seg);
            }
        }
        frame.tables.push_back(std::move(frag));
    }
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t pages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
    const std::size_t frames = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20;
    const velmora_doc::Document doc = text_document(pages, frames);

    velmora_compose::cache::Cache cache;
    const auto start = Clock::now();
    // Composes each story once and drops the result; what matters is that the cache is filled.
    // This has to come before the exports, which are measured against a warm cache.
    for (const auto& [id, story] : doc.stories) (void)cache.get(doc, id);
    const double compose = seconds_since(start);
    const double keep = export_seconds(doc, cache, false);
    const double reflow = export_seconds(doc, cache, true);

    std::printf("%-48s %10s %10s\n", "case", "seconds", "ratio");
    std::printf("%-48s %10.3f %10s\n", fmt::format("compose {} stories, cold cache", doc.stories.size()).c_str(),
                compose, "");
    // With 2.0 s for composing, 1.5 s for keep and 0.6 s for reflow, the ratios are 0.750 here and
    // 0.400 in the next row, which is relative to keep and not to composing.
    std::printf("%-48s %10.3f %10.3f   (goal: at most 1 × the cold composition)\n", "export keep, composition cached",
                keep, keep / compose);
    std::printf("%-48s %10.3f %10.3f   (goal: at most 0.5 × keep)\n", "export reflow, composition cached", reflow,
                reflow / keep);

    const velmora_doc::Document one = text_document(1, 0);
    const velmora_pptx::PptxOptions options;
    // Each count doubles the one before, giving 500, 1000 and 2000 cells. A writer with quadratic
    // cost would show about twice the time per cell at each step.
    for (const std::size_t count : {125U, 250U, 500U}) {
        const velmora_compose::FrameText frame = tables_of(count);
        velmora_compose::cache::Cache empty;
        velmora_pptx::slide::Exporter exporter(one, empty, options);
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            // The exporter is used again for all five runs, so its output and id counter are set
            // back first. Without this the XML of earlier runs would pile up and later runs would
            // not start from the same state. The reset is outside the timed part.
            exporter.xml.clear();
            exporter.next_id = 2;
            const auto t0 = Clock::now();
            velmora_pptx::table::tables(exporter, frame, velmora_geom::Affine::identity(), 1.0, 1.0, nullptr);
            best = std::min(best, seconds_since(t0));
        }
        // Four cells a table: 0.004 s for 500 tables is 2000 cells, or 2 microseconds each.
        std::printf("%-48s %10.4f %10.3f   (microseconds per cell; flat means linear)\n",
                    fmt::format("{} tables of 2 × 2 cells", count).c_str(), best,
                    best * 1e6 / static_cast<double>(count * 4));
    }
    return 0;
}
