// EPUB and HTML export of one long story, 300, 600 and 1,200 pages of it,
// against pandoc making an EPUB and a standalone HTML page of the same text
// from Markdown in the same run. The writers walk a story once, so twice
// the pages take about twice the time: the goal is at most 2.2 × the time of
// half as many pages. A page is about 3,000 bytes of text in paragraphs of
// some 600, with an italic phrase in every sentence and a heading every
// 10 pages. Times are the best of three, wall time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "epub/package.hpp"

namespace {

namespace fs = std::filesystem;

double story_bench_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename F>
double story_bench_best(F&& run) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double start = story_bench_now();
        run();
        best = std::min(best, story_bench_now() - start);
    }
    return best;
}

struct BookText {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> italic;  // byte ranges
    std::vector<std::size_t> headings;                        // paragraph numbers
    std::string markdown;
};

BookText story_bench_text(std::size_t pages) {
    BookText book;
    constexpr std::size_t kPageBytes = 3'000;
    std::size_t paragraph = 0;
    std::string para_md;
    const auto end_paragraph = [&] {
        book.text += '\n';
        book.markdown += para_md + "\n\n";
        para_md.clear();
        ++paragraph;
    };
    for (std::size_t page = 0; page < pages; ++page) {
        if (page % 10 == 0) {
            const std::string heading = fmt::format("Chapter {}", page / 10 + 1);
            book.headings.push_back(paragraph);
            book.text += heading;
            para_md = "# " + heading;
            end_paragraph();
        }
        const std::size_t page_end = book.text.size() + kPageBytes;
        std::size_t sentence = 0;
        while (book.text.size() < page_end) {
            const std::string lead = fmt::format("Sentence {} of page {} carries ", sentence, page + 1);
            const std::string phrase = "an italic phrase";
            const std::string tail = " among ordinary words so that the export has real runs to write. ";
            book.text += lead;
            book.italic.emplace_back(book.text.size(), book.text.size() + phrase.size());
            book.text += phrase;
            book.text += tail;
            para_md += lead + "*" + phrase + "*" + tail;
            if (++sentence % 6 == 0) end_paragraph();
        }
        if (!para_md.empty()) end_paragraph();
    }
    book.text.pop_back();
    return book;
}

velmora_doc::Document story_bench_document(const BookText& book) {
    using namespace velmora_doc;
    build::NewDocument params;
    params.pages = 1;
    Document doc = Document::make(params).value();
    const ids::LayerId layer = doc.layers->front().id;
    const auto made = doc.add_text_frame(edit::SpreadRef::doc(0), {36, 36, 576, 756}, layer, book.text, {}).value();
    story::Story& s = *doc.story_mut(made.second);
    const story::CharFormat plain;
    story::CharFormat italic;
    italic.over.font_style = "Italic";
    s.chars.clear();
    std::size_t at = 0;
    for (const auto& [a, b] : book.italic) {
        s.chars.push_back(base::Shared<story::CharRun>(story::CharRun(a - at, plain)));
        s.chars.push_back(base::Shared<story::CharRun>(story::CharRun(b - a, italic)));
        at = b;
    }
    s.chars.push_back(base::Shared<story::CharRun>(story::CharRun(book.text.size() - at, plain)));
    // "Heading 1" is a heading without a style of that name.
    for (const std::size_t p : book.headings) {
        story::ParaFormat format = *s.paras[p];
        format.style = "Heading 1";
        s.paras.set(p, base::Shared<story::ParaFormat>(std::move(format)));
    }
    return doc;
}

struct Row {
    std::size_t pages = 0;
    double epub = 0;
    double html = 0;
    double pandoc_epub = 0;
    double pandoc_html = 0;
};

double story_bench_pandoc(const fs::path& markdown, const fs::path& output, std::string_view to) {
    const std::string command = fmt::format("pandoc --quiet -f markdown -t {} -s -o '{}' '{}' --metadata title=Book", to,
                                            output.string(), markdown.string());
    bool ok = true;
    const double seconds = story_bench_best([&] { ok = ok && std::system(command.c_str()) == 0; });
    return ok ? seconds : -1.0;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-story-bench-{}", ::getpid());
    fs::create_directories(dir);
    std::vector<Row> rows;
    for (const std::size_t pages : {300u, 600u, 1200u}) {
        const BookText book = story_bench_text(pages);
        const velmora_doc::Document doc = story_bench_document(book);
        Row row{pages};
        std::size_t epub_bytes = 0;
        std::size_t html_bytes = 0;
        velmora_epub::EpubOptions epub_options;
        epub_options.now = 0;
        row.epub = story_bench_best([&] { epub_bytes = velmora_epub::export_epub(doc, epub_options).value().size(); });
        row.html = story_bench_best([&] { html_bytes = velmora_epub::export_html(doc, {}).size(); });
        const fs::path markdown = dir / "book.md";
        std::ofstream(markdown) << book.markdown;
        row.pandoc_epub = story_bench_pandoc(markdown, dir / "pandoc.epub", "epub3");
        row.pandoc_html = story_bench_pandoc(markdown, dir / "pandoc.html", "html");
        std::printf("%5zu pages, %7.1f MB text: EPUB %7.3f s (%5.1f MB), pandoc %7.3f s; HTML %7.3f s (%5.1f MB), "
                    "pandoc %7.3f s\n",
                    pages, static_cast<double>(book.text.size()) / 1e6, row.epub, static_cast<double>(epub_bytes) / 1e6,
                    row.pandoc_epub, row.html, static_cast<double>(html_bytes) / 1e6, row.pandoc_html);
        rows.push_back(row);
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double epub = rows[i].epub / rows[i - 1].epub;
        const double html = rows[i].html / rows[i - 1].html;
        std::printf("%zu → %zu pages: EPUB %.2f × the time, HTML %.2f × (goal 2.2): %s\n", rows[i - 1].pages,
                    rows[i].pages, epub, html, epub <= 2.2 && html <= 2.2 ? "met" : "MISSED");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
