// What our PDF costs a reader: a page of 1,000 half-opaque multiply items,
// exported, then drawn by Poppler (pdftoppm at 72 dpi) beside the same scene
// written by cairo's own PDF surface. Goal: ours at most 1.2 × cairo's.
// Arguments: [items] [runs] (default 1,000 items, the median of 5 runs each).
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/testing/tools.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/document/edit.hpp"
#include "doc/item/item.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Item i's square on a Letter page: a grid of 40 columns, each square
// overlapping its neighbours.
velmora_geom::Rect square(std::size_t i) {
    // Columns are 13 apart and rows 28, both less than the side of 40, so squares overlap in both
    // directions. Item 41 is in column 1 of row 1, at x = 43, y = 58. Item 999 ends at 577, 742,
    // still inside 612 × 792.
    const double x = 30.0 + 13.0 * static_cast<double>(i % 40);
    // The row wraps after 25, so item 1,000 lands exactly on item 0 and larger counts pile up on
    // the same squares.
    const double y = 30.0 + 28.0 * static_cast<double>((i / 40) % 25);
    return {x, y, x + 40.0, y + 40.0};
}

std::optional<std::vector<std::uint8_t>> ours(std::size_t items) {
    velmora_doc::build::NewDocument params;
    params.pages = 1;
    params.facing_pages = false;
    auto made = velmora_doc::Document::make(params);
    if (!made) return std::nullopt;
    velmora_doc::Document doc = std::move(*made);
    for (std::size_t i = 0; i < items; ++i) {
        velmora_doc::item::Item item =
            *velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                           velmora_geom::shapes::rectangle(square(i)));
        item.fill.make_mut().swatch = "[Black]";
        // Opacity and blend mode mirror the 0.5 alpha and the multiply operator set in cairos();
        // change them together or the two files stop showing comparable scenes.
        item.opacity = 0.5f;
        item.blend = velmora_color::blend::BlendMode::Multiply;
        (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), std::nullopt);
    }
    velmora_pdf::PdfOptions options;
    options.timestamp = 0;
    velmora_compose::cache::Cache cache;
    auto bytes = velmora_pdf::export_::export_pdf(doc, cache, options);
    if (!bytes) return std::nullopt;
    // Moves the buffer out of the result, so the file's bytes aren't copied.
    return std::move(*bytes);
}

// The same squares through cairo's PDF surface, each filled half opaque with
// the multiply operator.
bool cairos(std::size_t items, const std::filesystem::path& file) {
    // The size is in points, which is US Letter, and user space starts at the top left with y
    // growing downwards.
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    // Operator and source belong to the context and last until changed, so setting them once
    // covers all the fills.
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    for (std::size_t i = 0; i < items; ++i) {
        const velmora_geom::Rect r = square(i);
        cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        // Filling also clears the current path. Each square is therefore composited on its own
        // over the earlier ones, which is what makes the overlaps multiply.
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so the status is read after it to catch a failed
    // write, and before the surface is released.
    cairo_surface_finish(surface);
    const bool done = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return done;
}

// The median wall time of `runs` pdftoppm runs over `file`.
double drawn_in(const std::filesystem::path& file, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // With no output name pdftoppm sends the PNG to standard output, where it is discarded.
        // The time still includes process start and PNG encoding, equally for both files.
        const auto start = Clock::now();
        (void)base::testing::run_tool(fmt::format("pdftoppm -r 72 -png '{}' > /dev/null", file.string()));
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // Needs at least one run. Five runs give the third fastest; an even count gives the upper of
    // the two middle times, such as the third of four.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t items = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000;
    // A count of 0, a negative one or text that isn't a number is raised to 1, because drawn_in()
    // indexes into its list of times.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!base::testing::have_tool("pdftoppm")) {
        fmt::print("pdftoppm is not installed\n");
        return 1;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora-multiply-bench";
    std::filesystem::create_directories(dir);
    const std::optional<std::vector<std::uint8_t>> exported = ours(items);
    if (!exported) {
        fmt::print("the export failed\n");
        return 1;
    }
    const std::filesystem::path mine = dir / "ours.pdf", theirs = dir / "cairo.pdf";
    // The stream is a temporary, so the file is complete and closed before pdftoppm reads it.
    std::ofstream(mine, std::ios::binary)
        .write(reinterpret_cast<const char*>(exported->data()), static_cast<std::streamsize>(exported->size()));
    if (!cairos(items, theirs)) {
        fmt::print("cairo could not write its file\n");
        return 1;
    }
    const double our_s = drawn_in(mine, runs), their_s = drawn_in(theirs, runs);
    // Guards the division; a ratio above 1 means our file is slower to draw.
    const double ratio = their_s > 0.0 ? our_s / their_s : 0.0;
    fmt::print("pdftoppm -r 72 of {} half-opaque multiply squares (median of {}): ours {:.3f} s ({} bytes), cairo's "
               "{:.3f} s ({} bytes): {:.2f}x, goal <= 1.2x {}\n",
               items, runs, our_s, exported->size(), their_s, std::filesystem::file_size(theirs), ratio,
               ratio <= 1.2 ? "ok" : "SLOW");
    // Setting the variable to any value, even an empty one, keeps both PDFs for inspection. The
    // folder name is fixed, so the next run overwrites them.
    if (!std::getenv("VELMORA_BENCH_KEEP")) std::filesystem::remove_all(dir);
    return 0;
}
