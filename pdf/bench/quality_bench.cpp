// Typographic quality of justified text against XeTeX: the generated novel set
// justified at 10 pt in Noto Serif on a 24 × 40 pica measure with 1 pica
// paragraph indents, exported to PDF, beside plain XeTeX setting the same
// paragraphs in the same face on the same measure, leading and page height.
// Both files are read the same way, from Poppler's word boxes
// (pdftotext -bbox), and a row a program prints per 1,000 lines:
//   - hyphens: lines ending in a hyphen (or the soft hyphen an added one stands for);
//   - rivers: runs of word gaps touching one another down three lines or more;
//   - widows: a paragraph's last line alone at the top of a page.
// Arguments: [characters of text]. Without XeTeX (texlive-xetex) or Noto Serif
// it prints what it has.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/export.hpp"

namespace {

constexpr double kMeasure = 24 * 12;
constexpr double kHeight = 40 * 12;
constexpr double kMargin = 36;
constexpr double kSize = 10;
constexpr double kLeading = 12;
constexpr double kIndent = 12;
constexpr const char* kFamily = "Noto Serif";
constexpr const char* kFace = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";

struct Word {
    double x0 = 0;
    double x1 = 0;
    std::string text;
};

struct PdfLine {
    int page = 0;
    double baseline = 0;
    std::vector<Word> words;
};

// The value of attribute `name` in a pdftotext -bbox tag.
double attribute(const std::string& tag, const char* name) {
    const std::string key = std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    return at == std::string::npos ? 0.0 : std::atof(tag.c_str() + at + key.size());
}

// The lines of a PDF as Poppler's words give them, page by page, top to bottom.
std::vector<PdfLine> pdf_lines(const std::filesystem::path& pdf) {
    const std::filesystem::path boxes = pdf.string() + ".html";
    const std::string command = fmt::format("pdftotext -q -bbox '{}' '{}'", pdf.string(), boxes.string());
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(boxes);
    std::string line;
    std::vector<PdfLine> out;
    int page = 0;
    while (std::getline(in, line)) {
        if (line.find("<page ") != std::string::npos) {
            ++page;
            continue;
        }
        const std::size_t open = line.find("<word ");
        if (open == std::string::npos) continue;
        const std::size_t text_at = line.find('>', open);
        const std::size_t close = line.find("</word>", text_at);
        if (text_at == std::string::npos || close == std::string::npos) continue;
        Word w{attribute(line, "xMin"), attribute(line, "xMax"), line.substr(text_at + 1, close - text_at - 1)};
        const double baseline = attribute(line, "yMax");
        if (out.empty() || out.back().page != page || std::abs(out.back().baseline - baseline) > 1.0)
            out.push_back({page, baseline, {}});
        out.back().words.push_back(std::move(w));
    }
    for (PdfLine& l : out)
        std::sort(l.words.begin(), l.words.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    return out;
}

struct Quality {
    std::size_t lines = 0;
    std::size_t hyphens = 0;
    std::size_t rivers = 0;
    std::size_t widows = 0;
};

Quality quality_of(const std::vector<PdfLine>& lines) {
    Quality q;
    q.lines = lines.size();
    // The left edge of each page's text: indented lines start a paragraph.
    std::vector<double> left(lines.empty() ? 0 : static_cast<std::size_t>(lines.back().page) + 1, 1e9);
    for (const PdfLine& l : lines)
        if (!l.words.empty()) left[static_cast<std::size_t>(l.page)] = std::min(left[static_cast<std::size_t>(l.page)], l.words.front().x0);
    const auto starts_paragraph = [&](const PdfLine& l) {
        return !l.words.empty() && l.words.front().x0 > left[static_cast<std::size_t>(l.page)] + kIndent / 2;
    };
    std::vector<int> chain_before;  // river length ending at each gap of the line before
    std::vector<std::pair<double, double>> gaps_before;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PdfLine& l = lines[i];
        if (l.words.empty()) continue;
        const std::string& last = l.words.back().text;
        if (last.ends_with("-") || last.ends_with("\u00AD")) ++q.hyphens;
        const bool page_top = i == 0 || lines[i - 1].page != l.page;
        const bool ends_paragraph = i + 1 == lines.size() || starts_paragraph(lines[i + 1]);
        if (page_top && !starts_paragraph(l) && ends_paragraph) ++q.widows;

        const bool follows = !page_top && std::abs(l.baseline - lines[i - 1].baseline - kLeading) < 2.0;
        std::vector<std::pair<double, double>> gaps;
        std::vector<int> chain;
        for (std::size_t k = 0; k + 1 < l.words.size(); ++k) {
            const std::pair<double, double> gap{l.words[k].x1, l.words[k + 1].x0};
            int longest = 0;
            if (follows) {
                for (std::size_t j = 0; j < gaps_before.size(); ++j)
                    if (gaps_before[j].first < gap.second && gap.first < gaps_before[j].second)
                        longest = std::max(longest, chain_before[j]);
            }
            gaps.push_back(gap);
            chain.push_back(longest + 1);
            if (longest + 1 == 3) ++q.rivers;
        }
        gaps_before = std::move(gaps);
        chain_before = std::move(chain);
    }
    return q;
}

// The novel's paragraphs set by plain XeTeX into `dir`/book.pdf; false when XeTeX fails or is missing.
bool xetex_book(const std::vector<std::string>& paragraphs, const std::filesystem::path& dir) {
    if (std::system("command -v xetex >/dev/null 2>&1") != 0) return false;
    {
        std::ofstream tex(dir / "book.tex");
        tex << "\\font\\body=\"" << kFamily << "\" at " << kSize << "pt \\body\n"
            << "\\hsize=" << kMeasure << "pt \\vsize=" << kHeight << "pt \\baselineskip=" << kLeading
            << "pt \\parindent=" << kIndent << "pt \\parskip=0pt\n\\nopagenumbers\n";
        for (const std::string& p : paragraphs) tex << p << "\n\n";
        tex << "\\bye\n";
    }
    const std::string command =
        fmt::format("cd '{}' && xetex -interaction=batchmode book.tex >/dev/null 2>&1", dir.string());
    return std::system(command.c_str()) == 0 && std::filesystem::exists(dir / "book.pdf");
}

// The same paragraphs exported by us into `dir`/ours.pdf.
bool our_book(const std::string& text, std::size_t pages, const std::filesystem::path& dir) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    params.width = kMeasure + 2 * kMargin;
    params.height = kHeight + 2 * kMargin;
    params.margins = velmora_doc::page::Margins::all(kMargin);
    params.primary_text_frame = true;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    for (auto& style : doc.styles_mut().paragraph) {
        style.para.align = velmora_doc::attrs::Align::LeftJustified;
        style.para.first_line_indent = kIndent;
        style.chars.font_family = kFamily;
        style.chars.size = kSize;
        style.chars.leading = velmora_doc::attrs::Leading::points(kLeading);
    }
    if (doc.stories.empty()) return false;
    (void)doc.set_story_text(doc.stories.at_index(0).id, text);
    velmora_compose::cache::Cache cache;
    velmora_pdf::PdfOptions options;
    auto report = velmora_pdf::export_::export_pdf_with_report(doc, cache, options);
    if (!report) return false;
    std::ofstream out(dir / "ours.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(report->bytes.data()), static_cast<std::streamsize>(report->bytes.size()));
    return static_cast<bool>(out);
}

void print_row(const char* program, const Quality& q) {
    const auto per_1000 = [&](std::size_t n) { return q.lines ? 1000.0 * static_cast<double>(n) / static_cast<double>(q.lines) : 0.0; };
    std::printf("%-8s %7zu %10.1f %10.1f %10.1f\n", program, q.lines, per_1000(q.hyphens), per_1000(q.rivers),
                per_1000(q.widows));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200'000;
    if (!std::filesystem::exists(kFace)) {
        std::printf("(no %s installed)\n", kFamily);
        return 0;
    }
    const std::string text = velmora_pdf::bench::novel_text(characters);
    std::vector<std::string> paragraphs;
    for (std::istringstream in(text); !in.eof();) {
        std::string p;
        std::getline(in, p);
        if (!p.empty()) paragraphs.push_back(std::move(p));
    }
    const auto dir = std::filesystem::temp_directory_path() / "velmora_quality_bench";
    std::filesystem::create_directories(dir);
    std::printf("%-8s %7s %10s %10s %10s   (per 1,000 lines)\n", "program", "lines", "hyphens", "rivers", "widows");
    // A page holds some 2,300 characters: pages enough, the last ones left empty.
    if (our_book(text, characters / 2000 + 8, dir)) print_row("ours", quality_of(pdf_lines(dir / "ours.pdf")));
    if (xetex_book(paragraphs, dir)) print_row("XeTeX", quality_of(pdf_lines(dir / "book.pdf")));
    else std::printf("%-8s (no xetex)\n", "XeTeX");
    return 0;
}
