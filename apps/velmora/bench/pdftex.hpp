// pdfTeX as the yardstick of the export benchmarks: a plain TeX file set and
// written in the benchmark's own run, timed as the program's export is.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "apps/velmora/bench/launch.hpp"

namespace bench_pdftex {

// What pdfTeX took for a file: the median of three runs in seconds and the
// pages it wrote; seconds is -1 without pdfTeX or when a run fails.
struct Timed {
    double seconds = -1;
    long pages = 0;
};

// The pages of a PDF file as pdfinfo counts them; 0 when it cannot tell.
inline long pdf_pages(const std::string& path) {
    const std::string listed = path + ".pages";
    if (std::system(("pdfinfo '" + path + "' 2>/dev/null | awk '/^Pages:/ {print $2}' >'" + listed + "'").c_str()) != 0)
        return 0;
    return std::atol(bench_launch::read_file(listed).c_str());
}

// `stem`.tex in `folder` (the plain format dumped there first) set and written
// by pdfTeX: `preamble`, then each of `paragraphs` as a paragraph of its own,
// where a paragraph "\eject" starts a new page.
inline Timed pdftex(const std::string& folder, const std::string& stem, const std::string& preamble,
                    const std::vector<std::string>& paragraphs) {
    if (std::system("command -v pdftex >/dev/null 2>&1") != 0) return {};
    {
        std::ofstream out(folder + "/" + stem + ".tex");
        out << "\\pdfoutput=1 " << preamble << "\n";
        for (const std::string& p : paragraphs) out << p << "\n\n";
        out << "\\bye\n";
    }
    const std::string quiet = " >/dev/null 2>&1";
    (void)std::system(("cd '" + folder + "' && pdftex -ini -interaction=batchmode '\\input plain \\dump'" + quiet).c_str());
    std::vector<double> seconds;
    for (int i = 0; i < 3; ++i) {
        const auto started = bench_launch::Clock::now();
        const int status = std::system(("cd '" + folder + "' && env TEXFORMATS='" + folder +
                                        ":' pdftex -interaction=batchmode -fmt=plain " + stem + ".tex" + quiet)
                                           .c_str());
        if (status != 0) return {};
        seconds.push_back(std::chrono::duration<double>(bench_launch::Clock::now() - started).count());
    }
    return {bench_launch::median(seconds), pdf_pages(folder + "/" + stem + ".pdf")};
}

}  // namespace bench_pdftex
