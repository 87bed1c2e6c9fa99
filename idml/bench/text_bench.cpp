// The IDML export of text-heavy documents: the sample magazine exported, and
// exported and opened again; a 500-page document whose twenty stories are
// threaded through its pages, exported through "file.exportIdml" against
// "file.saveACopy" of the same document in the same run.
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/sample/sample.hpp"
#include "engine/session.hpp"
#include "idml/bench/bench_time.hpp"
#include "idml/export/exporter.hpp"
#include "idml/import/package.hpp"

namespace {

using velmora_idml::bench::bench_best;

// Twenty stories, each threaded through twenty-five consecutive pages, with
// a few styled words in every paragraph.
velmora_doc::Document text_bench_long_document() {
    // On failure an empty document is returned instead of an error; later failures return the
    // document as far as it was built.
    auto made = velmora_doc::Document::make({.pages = 500});
    if (!made) return velmora_doc::Document();
    velmora_doc::Document doc = std::move(*made);
    std::string text;
    // One text of 200 paragraphs serves all twenty stories.
    for (int p = 0; p < 200; ++p) {
        text += fmt::format("Paragraph {} of a long story, set across many frames and pages so that the export "
                            "writes runs, paragraph ranges and line ends in bulk. ", p);
        text += "It carries a second sentence with enough words to wrap over several lines in a column.\n";
    }
    // Drops the last newline, which would otherwise leave an empty paragraph at the end of the
    // text.
    text.pop_back();
    std::size_t page = 0;
    std::vector<std::pair<std::size_t, std::size_t>> pages;  // (spread, page in spread)
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        // Flattens the spreads into one list in document order, so that a thread can step from
        // page to page across spread borders.
        for (std::size_t p = 0; p < doc.spreads[s]->pages.size(); ++p) pages.emplace_back(s, p);
    }
    for (int story = 0; story < 20; ++story) {
        std::optional<velmora_doc::ids::ItemId> previous;
        // The page index is not reset between stories: story 0 takes pages 0 to 24, story 1 pages
        // 25 to 49, and 20 x 25 uses up all 500. The second test stops early if the document has
        // fewer pages.
        for (int k = 0; k < 25 && page < pages.size(); ++k, ++page) {
            const auto [s, p] = pages[page];
            // Frames are placed in the coordinates of the spread, so the page's own x must be
            // added. On a page at x = 612 the frame runs from 648 to 1188.
            const double x = doc.spreads[s]->pages[p].x;
            // Only the first frame of a story gets the text. The other 24 start empty and take
            // part in the story through the threading below.
            auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(s), {x + 36, 36, x + 576, 756},
                                            doc.layers->front().id, k == 0 ? std::string_view(text) : "",
                                            velmora_doc::story::ParaFormat{});
            if (!frame) return doc;
            if (k == 0) {
                velmora_doc::story::Story& st = *doc.story_mut(frame->second);
                // Makes ten characters bold in every 400: 10 to 20, then 410 to 420, and so on.
                // The margin of 40 in the loop test keeps each range inside the text.
                for (std::size_t at = 0; at + 40 < st.text.size(); at += 400) {
                    st.format_chars(at + 10, at + 20, [](velmora_doc::story::CharFormat& f) { f.over.font_style = "Bold"; });
                }
            }
            // previous starts empty for each story, so the first frame is not threaded to the
            // story before it.
            if (previous && !doc.thread(*previous, frame->first)) return doc;
            previous = frame->first;
        }
    }
    return doc;
}

}  // namespace

int main() {
    const velmora_doc::Document sample = velmora_engine::sample::magazine();
    const velmora_idml::export_::IdmlExportOptions options;
    std::vector<std::uint8_t> package;
    const double exported = bench_best([&] {
        // The bytes of the latest run are kept so that their size can be printed.
        auto bytes = velmora_idml::export_::export_idml_with(sample, options);
        if (!bytes) return false;
        package = std::move(*bytes);
        return true;
    });
    fmt::print("sample magazine: export {:.1f} ms (goal <= 100 ms), {} bytes\n", exported * 1e3, package.size());
    const double round_trip = bench_best([&] {
        auto bytes = velmora_idml::export_::export_idml_with(sample, options);
        if (!bytes) return false;
        // The callback answers every request with nothing, so the import has only the bytes of the
        // package to work from.
        auto back = velmora_idml::import::import_idml_report(
            *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
        return back.has_value();
    });
    fmt::print("sample magazine: export and import {:.1f} ms (goal <= 300 ms)\n", round_trip * 1e3);

    velmora_engine::Session session = velmora_engine::new_session();
    // Both commands run against this one session and document, which makes their times comparable.
    session.add_document(velmora_engine::DocState(text_bench_long_document()));
    // The process id in the name keeps two benches running at once out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("velmora_text_bench_{}", ::getpid());
    std::filesystem::create_directories(folder);
    const auto run = [&](std::string_view command, std::string_view file) {
        base::json::Object params{{"path", (folder / file).string()}};
        return session.execute(command, base::json::Value(std::move(params))).has_value();
    };
    const double idml = bench_best([&] { return run("file.exportIdml", "long.idml"); });
    const double native = bench_best([&] { return run("file.saveACopy", "long.velmora"); });
    std::error_code ec;
    // With an error code a missing file does not throw, so the folder is still removed and the
    // failure reported below.
    const auto idml_size = std::filesystem::file_size(folder / "long.idml", ec);
    std::filesystem::remove_all(folder, ec);
    // Tested only after the folder is gone, so a failed command leaves no files behind.
    if (idml < 0 || native < 0) {
        fmt::print("500 pages, 20 threaded stories: a command failed\n");
        return 1;
    }
    fmt::print("500 pages, 20 threaded stories: file.exportIdml {:.0f} ms (goal <= 1500 ms, {} bytes), "
               "file.saveACopy {:.0f} ms, ratio {:.2f} (goal <= 3)\n",
               idml * 1e3, idml_size, native * 1e3, idml / native);
    return 0;
}
