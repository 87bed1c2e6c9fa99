// Placed PDF pages: a US-Letter vector page and a scanned page rendered at
// 3000 pixels by us (Poppler in the helper process, the pixels sent back) and
// by pdftocairo (the same Poppler and cairo backend in a process of its own,
// which also writes a PNG); a redraw of a page drawn before, which the image
// cache answers without the helper; and the hidden-layer variant of a 100 MB
// file.
//
// Prints a table: case, ours (ms), pdftocairo (ms), ratio.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/testing/tools.hpp"
#include "render/images/cache.hpp"
#include "render/pdf/pdf_layers.hpp"
#include "render/pdf/pdf_page.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Writes a complete PDF around the given object bodies. Objects are numbered from 1 by their
// position, so the references inside the bodies depend on the order of the list, and the catalog
// has to come first because the trailer names object 1 as the root.
std::vector<std::uint8_t> bench_pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte offset of the object's header, so it is taken
        // before anything of the object is written.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n", i + 1);
        out += objects[i];
        out += "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entries must be exactly 20 bytes, which is why the numbers are zero-padded and the lines end
    // in CR LF. Entry 0 is the head of the free list and makes the count one larger than the
    // number of objects.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n\r\n", o);
    out += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

// Length covers the data alone, not the line feed before endstream. The extra entries go into the
// stream's dictionary.
std::string bench_stream(const std::string& data, const std::string& extra = "") {
    return fmt::format("<</Length {}{}>>\nstream\n", data.size(), extra) + data + "\nendstream";
}

// 3000 filled and stroked curves over a Letter page.
std::vector<std::uint8_t> vector_page() {
    std::string content;
    for (int i = 0; i < 3000; ++i) {
        // The position pairs repeat only after 20720 steps, so no two of the 3000 shapes coincide.
        // The largest x is 559 + 50 = 609, within the page's 612.
        const double x = (i * 37) % 560;
        const double y = (i * 53) % 740;
        content += fmt::format("{:.3f} {:.3f} {:.3f} rg {} {} m {} {} {} {} {} {} c h f ", (i % 7) / 7.0, (i % 5) / 5.0,
                               (i % 3) / 3.0, x, y, x + 40, y + 10, x + 50, y + 60, x + 5, y + 45);
        content += fmt::format("0 0 0 RG 0.5 w {} {} m {} {} l S ", x, y, x + 30, y + 30);
    }
    return bench_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>", bench_stream(content)});
}

// A 300 dpi greyish RGB scan (2550 × 3300), deflated, over a Letter page.
std::vector<std::uint8_t> scanned_page() {
    const int w = 2550;
    const int h = 3300;
    std::string pixels(std::size_t(w) * h * 3, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            // Blocks of 40 × 60 pixels alternate between light and 120 darker, with a fine pattern
            // on top. Values run from 80 to 249, so the channels lowered by 5 and 10 still fit a
            // byte. Pixel (0, 0) gives 200, pixel (40, 0) gives 200 + 30 - 120 = 110.
            const int v = 200 + ((x * 7 + y * 13) % 50) - ((x / 40 + y / 60) % 2) * 120;
            pixels[i] = static_cast<char>(v);
            pixels[i + 1] = static_cast<char>(v - 5);
            pixels[i + 2] = static_cast<char>(v - 10);
        }
    }
    // Holds the worst-case size going in and the real one after compress2, so the buffer is cut
    // down to it before its length is written into the PDF.
    uLongf size = compressBound(pixels.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(pixels.data()),
              pixels.size(), 6);
    packed.resize(size);
    // An image fills the unit square, so the matrix stretches it to the page's 612 × 792 points.
    const std::string content = "q 612 0 0 792 0 0 cm /Im Do Q";
    return bench_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</XObject<</Im 5 0 R>>>>>>",
                      bench_stream(content),
                      bench_stream(packed, fmt::format("/Type/XObject/Subtype/Image/Width {}/Height {}/ColorSpace/DeviceRGB"
                                                       "/BitsPerComponent 8/Filter/FlateDecode", w, h))});
}

// About 100 MB: a page with two layers and a large unused stream.
std::vector<std::uint8_t> large_layered() {
    // Becomes object 7, which no other object refers to. The two layers have to stay fifth and
    // sixth, where the catalog looks for them.
    std::string filler(100'000'000, 'x');
    return bench_pdf({"<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[5 0 R 6 0 R]/D<<>>>>>>",
                      "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>", bench_stream("0 0 1 1 re f"),
                      "<</Type/OCG/Name(A)>>", "<</Type/OCG/Name(B)>>", bench_stream(filler)});
}

// Takes the fastest run, since disturbances from the rest of the system only add time.
template <class F>
double best_ms(int runs, F f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    std::printf("%-28s %12s %14s %8s\n", "case", "ours (ms)", "pdftocairo (ms)", "ratio");
    for (const auto& [name, pdf] : {std::pair{"Letter vector page, 3000 px", vector_page()},
                                    std::pair{"Letter scanned page, 3000 px", scanned_page()}}) {
        const double ours = best_ms(5, [&] { (void)velmora_render::render_pdf_page(pdf, 0, 3000); });
        double theirs = 0.0;
        // Without the tool, the time and the ratio are printed as 0.
        if (base::testing::have_tool("pdftocairo")) {
            base::testing::ScratchFile in(".pdf");
            in.write(pdf);
            base::testing::ScratchFile out("", "velmora-bench");
            const std::string command =
                "pdftocairo -png -transp -singlefile -scale-to 3000 " + in.quoted() + " " + out.quoted();
            theirs = best_ms(5, [&] { (void)base::testing::run_tool(command); });
            // The tool adds ".png" to the name it is given, so the image lies beside the scratch
            // file under another name and is removed separately.
            std::remove((out.path().string() + ".png").c_str());
        }
        std::printf("%-28s %12.1f %14.1f %8.2f\n", name, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    {
        const velmora_doc::Bytes source(vector_page());
        // Emptied first, then filled by one untimed call, so that the 20 timed calls find the page
        // in the cache.
        velmora_render::images::reset();
        (void)velmora_render::images::decoded(source, 0);
        const double redraw = best_ms(20, [&] { (void)velmora_render::images::decoded(source, 0); });
        std::printf("%-28s %12.4f\n", "Letter vector page, redrawn", redraw);
    }

    const velmora_doc::Bytes source(large_layered());
    velmora_render::pdf_layers::reset_cache();
    // Run once, straight after the reset: a second run would be answered from the cache and, being
    // faster, would replace the result. It also fills the cache for the next measurement.
    const double miss = best_ms(1, [&] { (void)velmora_render::pdf_layers::layered(source, {"A"}); });
    const double hit = best_ms(20, [&] { (void)velmora_render::pdf_layers::layered(source, {"A"}); });
    std::printf("%-28s %12.1f\n", "layered, 100 MB, first call", miss);
    std::printf("%-28s %12.4f\n", "layered, 100 MB, cached", hit);
    return 0;
}
