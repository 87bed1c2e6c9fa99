// Composition of Thai, Arabic and Japanese pages against XeTeX on the same text.
//
// For each script: a book of one-column pages whose primary text frames thread
// one story of the same paragraph repeated, set justified at 10 pt in an
// installed Noto face (Thai: word breaks from the dictionary; Arabic: right to
// left with kashidas; Japanese: a break between any two characters), composed
// first as a program just started does, then cold (a fresh memo) five times;
// the first time and the median are set against plain XeTeX typesetting the
// same paragraphs in the same face on the same measure and page height (its
// median of three runs, start-up and PDF writing included), and the ratios are
// printed. A script whose face or XeTeX is missing prints what it has.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "compose/flow/bench/bench_text.hpp"
#include "compose/flow/compose.hpp"
#include "compose/flow/frame_spec.hpp"
#include "fonts/fontdb.hpp"

namespace {

using namespace velmora_compose;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 40;
constexpr int kParagraphs = 400;
constexpr double kWidth = 30 * 12;
constexpr double kHeight = 46 * 12;
constexpr double kMargin = 36;

struct Script {
    const char* name;
    const char* family;
    const char* file;
    std::string paragraph;
    bool rtl;
    // What plain XeTeX needs for the script: its line-break locale and, right to left, the direction.
    const char* tex_setup;
};

std::vector<Script> scripts() {
    return {
        {"Thai", "Noto Sans Thai", "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf",
         "ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอนหรือวรรณยุกต์เช่นเดียวกับภาษาจีนและออกเสียงแยกคำต่อคำ "
         "ไม่มีการเว้นวรรคระหว่างคำแต่จะเว้นวรรคเมื่อจบประโยคหรือข้อความ ภาษาไทยมีพยัญชนะสี่สิบสี่ตัวและสระหลายรูป",
         false, "\\XeTeXlinebreaklocale \"th\" \\XeTeXlinebreakskip=0pt plus 1pt\n"},
        {"Arabic", "Noto Naskh Arabic", "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
         "اللغة العربية هي أكثر اللغات السامية تحدثا وإحدى أكثر اللغات انتشارا في العالم يتحدثها أكثر من "
         "أربعمائة مليون نسمة ويتوزع متحدثوها في المنطقة المعروفة باسم الوطن العربي بالإضافة إلى العديد من المناطق",
         true, "\\TeXXeTstate=1 \\everypar{\\beginR}\n"},
        {"Japanese", "Noto Sans CJK JP", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
         "日本語の組版では、行頭と行末の禁則処理を行い、約物の前後の空きを調整して、読みやすい行を作ります。"
         "文字と文字の間隔は均等に保たれ、行の長さは版面の幅にそろえられます。",
         false, "\\XeTeXlinebreaklocale \"ja\" \\XeTeXlinebreakskip=0pt plus 1pt\n"},
    };
}

// The story's paragraphs: the script's paragraph with its pieces (between spaces, or between
// ideographic commas) turned round by the paragraph's number, so that no two of the first
// hundreds are the same.
std::vector<std::string> script_paragraphs(const Script& script) {
    const std::string separator = script.paragraph.find(' ') != std::string::npos ? " " : "、";
    std::vector<std::string> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t next = script.paragraph.find(separator, at);
        pieces.push_back(script.paragraph.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + separator.size();
    }
    std::vector<std::string> out;
    for (int p = 0; p < kParagraphs; ++p) {
        std::string text;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (k) text += separator;
            text += pieces[(k + static_cast<std::size_t>(p)) % pieces.size()];
        }
        // Past one turn of the pieces, the number tells the paragraphs apart.
        if (p >= static_cast<int>(pieces.size())) text += separator + std::to_string(p);
        out.push_back(std::move(text));
    }
    return out;
}

bench_text::Book script_book(const Script& script, const std::vector<std::string>& paragraphs) {
    velmora_doc::build::NewDocument params;
    params.pages = kPages;
    params.width = kWidth + 2 * kMargin;
    params.height = kHeight + 2 * kMargin;
    params.facing_pages = false;
    params.primary_text_frame = true;
    bench_text::Book book{velmora_doc::Document::make(params).value(), 0};
    book.story = *book.doc.settings->primary_story;
    for (auto& style : book.doc.styles_mut().paragraph) {
        style.para.align = script.rtl ? velmora_doc::attrs::Align::RightJustified
                                      : velmora_doc::attrs::Align::LeftJustified;
        if (script.rtl) style.para.direction = velmora_doc::attrs::TextDirection::RightToLeft;
        style.chars.font_family = script.family;
        style.chars.size = 10.0;
    }
    std::string text;
    for (const std::string& p : paragraphs) text += p + "\n";
    text.pop_back();
    (void)book.doc.set_story_text(book.story, text);
    return book;
}

// Plain XeTeX on the same paragraphs, face, measure and page height: the median of three runs.
std::optional<double> xetex_ms(const Script& script, const std::vector<std::string>& paragraphs, double measure) {
    if (std::system("command -v xetex >/dev/null 2>&1") != 0) return std::nullopt;
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("velmora_scripts_bench_{}", script.name);
    std::filesystem::create_directories(dir);
    {
        std::ofstream tex(dir / "book.tex");
        tex << "\\font\\body=\"" << script.family << "\" at 10pt \\body\n" << script.tex_setup << "\\hsize=" << measure
            << "pt \\vsize=" << kHeight << "pt\n\\baselineskip=14pt \\parindent=0pt \\tolerance=1000 \\hbadness=10000\n";
        for (const std::string& p : paragraphs) tex << p << "\n\n";
        tex << "\\bye\n";
    }
    return bench_text::command_ms("cd '" + dir.string() + "' && xetex -interaction=batchmode book.tex >/dev/null 2>&1");
}

}  // namespace

int main() {
    auto& db = velmora_fonts::fontdb::FontDb::global();
    std::printf("%-10s %6s %6s %10s %10s %10s %8s %8s\n", "script", "pages", "lines", "first ms", "cold ms",
                "XeTeX ms", "first/X", "cold/X");
    for (const Script& script : scripts()) {
        if (!std::filesystem::exists(script.file)) {
            std::printf("%-10s (no %s installed)\n", script.name, script.family);
            continue;
        }
        const auto paragraphs = script_paragraphs(script);
        const bench_text::Book book = script_book(script, paragraphs);
        const auto specs = frame_specs(book.doc, book.story);
        const auto* story = book.doc.story(book.story);
        // The first composition loads the face and shapes every word for the first time, as a
        // program just started does; the cold ones after it start from a fresh memo.
        const auto first_start = Clock::now();
        (void)compose_with_db(book.doc, *story, specs, {}, db);
        const double first = bench_text::ms_since(first_start);
        std::vector<double> times;
        std::size_t lines = 0;
        std::size_t pages = 0;
        for (int run = 0; run < 5; ++run) {
            FlowMemo memo;
            const auto start = Clock::now();
            const ComposedStory composed = compose_with_db(book.doc, *story, specs, {}, db, &memo);
            times.push_back(bench_text::ms_since(start));
            lines = 0;
            pages = 0;
            for (const auto& frame : composed.frames) {
                lines += frame.lines.size();
                pages += frame.lines.empty() ? 0 : 1;
            }
        }
        const double ours = bench_text::median(times);
        const auto tex = xetex_ms(script, paragraphs, kWidth);
        if (tex) {
            std::printf("%-10s %6zu %6zu %10.1f %10.1f %10.1f %8.3f %8.3f\n", script.name, pages, lines, first, ours,
                        *tex, first / *tex, ours / *tex);
        } else {
            std::printf("%-10s %6zu %6zu %10.1f %10.1f %10s\n", script.name, pages, lines, first, ours, "(no xetex)");
        }
    }
    return 0;
}
