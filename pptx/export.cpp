/*
 * Builds the whole presentation in memory: the page indexes are settled and checked, one
 * slide::Exporter makes a slide of each, and package::write packs them with media, fonts and
 * names. That exporter serves all the slides, so the fonts and warnings it gathers are read only
 * after the loop. An error at any step returns without a partial file.
 */
#include "pptx/export.hpp"

#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "doc/document/document.hpp"
#include "pptx/slide.hpp"

namespace velmora_pptx {

std::expected<PptxExport, PptxError> export_pptx(const velmora_doc::Document& doc,
                                                 velmora_compose::cache::Cache& cache, const PptxOptions& options) {
    const std::uint64_t count = doc.page_count();
    std::vector<std::uint64_t> selection;
    // Indexes count from zero and keep the order given, so a page listed twice becomes two slides.
    // Without a list all pages go in; a list that is present but empty ends in the no_pages error.
    if (options.pages) {
        selection = *options.pages;
    } else {
        selection.resize(count);
        std::iota(selection.begin(), selection.end(), std::uint64_t{0});
    }
    if (selection.empty()) return std::unexpected(PptxError::no_pages());
    for (const std::uint64_t index : selection) {
        // Errors count pages from one: index 5 in a document of five pages is reported as page 6.
        if (index >= count) return std::unexpected(PptxError::no_such_page(index + 1));
    }
    slide::Exporter exporter(doc, cache, options);
    exporter.gather_links(selection);
    std::vector<package::Slide> slides;
    slides.reserve(selection.size());
    for (const std::uint64_t index : selection) {
        if (base::cancel::ending()) return std::unexpected(PptxError::write(std::string(base::cancel::kStoppedText)));
        // Reports the slides already finished, so the first report is 0 of the total.
        base::progress::report(slides.size(), selection.size());
        auto made = exporter.slide(index);
        if (!made) return std::unexpected(made.error());
        slides.push_back(std::move(*made));
    }
    exporter.warn_links_left_out();
    for (const package::Slide& s : slides) {
        // Differences up to 0.5 pass as the same size: 595.3 against 595 is quiet, 596 against 595
        // warns. One mismatch is enough, hence the break.
        if (std::abs(s.width - slides.front().width) > 0.5 || std::abs(s.height - slides.front().height) > 0.5) {
            exporter.warn("pages of different sizes: PowerPoint has one slide size, so every slide uses the first "
                          "page's");
            break;
        }
    }
    std::vector<fonts::EmbeddedFont> embedded;
    if (options.embed_fonts) {
        // A font that cannot be embedded does not stop the export; it is named in a warning with
        // its reason.
        auto [files, refusals] = exporter.fonts.embedded();
        embedded = std::move(files);
        if (!refusals.empty()) exporter.warn(fmt::format("fonts not embedded: {}", fmt::join(refusals, ", ")));
    } else {
        std::vector<std::string> names;
        for (const auto& [run, face] : exporter.fonts.used()) {
            if (names.empty() || names.back() != run.typeface) names.push_back(run.typeface);
        }
        if (!names.empty()) {
            exporter.warn(fmt::format("fonts are not embedded; the slides need {} installed to look the same",
                                      fmt::join(names, ", ")));
        }
    }
    // Only an absent title falls back to the document's; an empty one is kept.
    const std::string title = options.title.value_or(doc.title);
    const std::string author = options.author.value_or(std::string());
    auto bytes = package::write(options.created, slides, exporter.media, embedded, title, author,
                                slides.front().width, slides.front().height);
    if (!bytes) return std::unexpected(PptxError::write(std::move(bytes.error())));
    return PptxExport{std::move(*bytes), std::move(exporter.warnings), slides.size()};
}

}  // namespace velmora_pptx
