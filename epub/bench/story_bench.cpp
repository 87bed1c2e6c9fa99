// EPUB and HTML export of one long story, 300, 600 and 1,200 pages of it,
// against pandoc making an EPUB and a standalone HTML page of the same text
// from Markdown in the same run. The writers walk a story once, so twice
// the pages take about twice the time: the goal is at most 2.2 × the time of
// half as many pages. A page is about 3,000 bytes of text in paragraphs of
// some 600, with an italic phrase in every sentence, a footnote, a web link
// and a cross-reference to its chapter's heading on every page, and a
// heading (a text anchor at its start) every 10 pages: the notes, links and
// anchors grow with the book as the text does. Each export runs once to
// warm up, then the best wall time of fifteen runs counts (on a busy
// machine some runs lose the processor for a while); the sizes are measured
// in turn, so a change in the machine's load reaches all three. The
// processor time of the exporting thread is given beside: it leaves out the
// time the thread waited for a processor, so its ratios show how the work
// grows when other programs keep the machine busy.
#include <time.h>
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

// The processor time of the calling thread, in seconds.
double story_bench_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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

constexpr std::string_view kFootnoteMark = "\xee\x80\x8a";  // U+E00A
constexpr std::string_view kAnchorMark = "\xee\x80\x8b";    // U+E00B
constexpr std::string_view kXrefMark = "\xee\x80\x8c";      // U+E00C

struct BookText {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> italic;  // byte ranges
    std::vector<std::size_t> headings;                        // paragraph numbers
    std::vector<std::pair<std::size_t, std::size_t>> links;   // byte ranges, one a page
    std::vector<std::size_t> xref_chapters;                   // the chapter each cross-reference names
    std::string markdown;
    std::string markdown_notes;
};

std::string story_bench_note(std::size_t page) { return fmt::format("A remark on page {}, in a note.", page); }
std::string story_bench_url(std::size_t page) { return fmt::format("https://example.org/book/page-{}", page); }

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
            book.text += kAnchorMark;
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
            para_md += lead + "*" + phrase + "*";
            if (sentence == 1) {
                // The page's footnote.
                book.text += kFootnoteMark;
                para_md += fmt::format("[^n{}]", page + 1);
                book.markdown_notes += fmt::format("[^n{}]: {}\n\n", page + 1, story_bench_note(page + 1));
            }
            if (sentence == 2) {
                // A web link on the tail's words.
                const std::string_view words = "ordinary words";
                const std::size_t at = tail.find(words);
                book.links.emplace_back(book.text.size() + at, book.text.size() + at + words.size());
                para_md += fmt::format("{}[{}]({}){}", tail.substr(0, at), words, story_bench_url(page + 1),
                                       tail.substr(at + words.size()));
            } else if (sentence == 3) {
                // A cross-reference to the chapter's heading.
                book.text += " (see ";
                book.text += kXrefMark;
                book.text += ")";
                book.xref_chapters.push_back(page / 10);
                para_md += fmt::format(" (see [Chapter {0}](#chapter-{0}))", page / 10 + 1);
                para_md += tail;
            } else {
                para_md += tail;
            }
            book.text += tail;
            if (++sentence % 6 == 0) end_paragraph();
        }
        if (!para_md.empty()) end_paragraph();
    }
    book.text.pop_back();
    book.markdown += book.markdown_notes;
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
    // The marks' records: the notes' text, the anchors' names, the cross-references' targets.
    for (std::size_t n = 0; n < s.notes.size(); ++n) {
        s.notes.mut(n).make_mut().text = story::Story::with_text(0, story_bench_note(n + 1), {}).value();
    }
    for (std::size_t n = 0; n < s.anchors.size(); ++n) {
        s.anchors.mut(n).make_mut().name = fmt::format("Chapter {}", n + 1);
    }
    for (std::size_t n = 0; n < s.xrefs.size() && n < book.xref_chapters.size(); ++n) {
        const std::uint64_t target = s.anchors[book.xref_chapters[n]]->id;
        s.xrefs.mut(n).make_mut() = xref::CrossRef{target, "Paragraph Text"};
    }
    auto& links = doc.hyperlinks.make_mut();
    for (std::size_t n = 0; n < book.links.size(); ++n) {
        links.push_back({n + 1, fmt::format("Page {}", n + 1),
                         hyperlink::TextSource{made.second, book.links[n].first, book.links[n].second, {}},
                         hyperlink::Url{story_bench_url(n + 1)}});
    }
    return doc;
}

struct Row {
    std::size_t pages = 0;
    double epub = 1e300;
    double html = 1e300;
    double epub_cpu = 1e300;
    double html_cpu = 1e300;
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
    constexpr std::size_t kSizes[] = {300, 600, 1200};
    std::vector<BookText> books;
    std::vector<velmora_doc::Document> docs;
    for (const std::size_t pages : kSizes) {
        books.push_back(story_bench_text(pages));
        docs.push_back(story_bench_document(books.back()));
    }
    velmora_epub::EpubOptions epub_options;
    epub_options.now = 0;
    std::vector<Row> rows;
    std::vector<std::size_t> epub_bytes(docs.size());
    std::vector<std::size_t> html_bytes(docs.size());
    for (const std::size_t pages : kSizes) rows.push_back(Row{.pages = pages});
    // Round 0 warms up (the heap, the caches); the best of the others counts.
    for (int round = 0; round <= 15; ++round) {
        for (std::size_t i = 0; i < docs.size(); ++i) {
            double start = story_bench_now();
            double start_cpu = story_bench_cpu();
            epub_bytes[i] = velmora_epub::export_epub(docs[i], epub_options).value().size();
            const double epub = story_bench_now() - start;
            const double epub_cpu = story_bench_cpu() - start_cpu;
            start = story_bench_now();
            start_cpu = story_bench_cpu();
            html_bytes[i] = velmora_epub::export_html(docs[i], {}).size();
            const double html = story_bench_now() - start;
            const double html_cpu = story_bench_cpu() - start_cpu;
            if (round == 0) continue;
            rows[i].epub = std::min(rows[i].epub, epub);
            rows[i].html = std::min(rows[i].html, html);
            rows[i].epub_cpu = std::min(rows[i].epub_cpu, epub_cpu);
            rows[i].html_cpu = std::min(rows[i].html_cpu, html_cpu);
        }
    }
    for (std::size_t i = 0; i < docs.size(); ++i) {
        Row& row = rows[i];
        const fs::path markdown = dir / "book.md";
        std::ofstream(markdown) << books[i].markdown;
        row.pandoc_epub = story_bench_pandoc(markdown, dir / "pandoc.epub", "epub3");
        row.pandoc_html = story_bench_pandoc(markdown, dir / "pandoc.html", "html");
        std::printf("%5zu pages, %4.1f MB text: EPUB %6.3f s (%4.1f MB), pandoc %6.3f s (ours %.3f × its time); "
                    "HTML %6.3f s (%4.1f MB), pandoc %6.3f s (ours %.3f ×)\n",
                    row.pages, static_cast<double>(books[i].text.size()) / 1e6, row.epub,
                    static_cast<double>(epub_bytes[i]) / 1e6, row.pandoc_epub, row.epub / row.pandoc_epub, row.html,
                    static_cast<double>(html_bytes[i]) / 1e6, row.pandoc_html, row.html / row.pandoc_html);
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double epub = rows[i].epub / rows[i - 1].epub;
        const double html = rows[i].html / rows[i - 1].html;
        std::printf("%zu → %zu pages: EPUB %.2f × the time, HTML %.2f × (goal: at most 2.2): %s; processor time: "
                    "EPUB %.2f ×, HTML %.2f ×\n",
                    rows[i - 1].pages, rows[i].pages, epub, html, epub <= 2.2 && html <= 2.2 ? "met" : "MISSED",
                    rows[i].epub_cpu / rows[i - 1].epub_cpu, rows[i].html_cpu / rows[i - 1].html_cpu);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
