// Finishing steps on large files, each beside qpdf doing the comparable job:
// - the three page updates of an export (page blend space, page durations,
//   transitions) over a 4,000-page, 300 MB file whose page objects are spread
//   through it, against `qpdf in.pdf out.pdf` (goal: at most 2 ×), and the same
//   at 5,000 pages, past one pass's cap (time and ratio reported);
// - the PDF/X-4 check of a 1,000-page CMYK file against `qpdf --check`
//   (goal: at most 2 ×);
// - merging 20 files of 50 pages against `qpdf --empty --pages … -- out.pdf`
//   (goal: at most 2 ×).
// Every job runs in a child process under `/usr/bin/time -f %M`, so peak
// memory is reported beside the peer's. Arguments: [--quick] (smaller files)
// or a job name ("update", "check", "merge") to run only that one.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf/export.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/transitions.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes finish_bench_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool finish_bench_write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A plain PDF of `pages` US Letter pages, each page object followed by its
// own uncompressed content stream of about `content_bytes`, so the page
// objects lie spread through the whole file. CMYK or RGB fills.
void finish_bench_generate(const fs::path& path, std::size_t pages, std::size_t content_bytes, bool cmyk) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::size_t> offsets;  // by object number - 1
    std::size_t at = 0;
    auto put = [&](const std::string& text) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        at += text.size();
    };
    put("%PDF-1.6\n%\xe2\xe3\xcf\xd3\n");
    const std::size_t objects = 2 + 2 * pages;
    offsets.assign(objects, 0);
    offsets[0] = at;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[1] = at;
    std::string kids;
    kids.reserve(pages * 10);
    for (std::size_t i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + 2 * i);
    put(fmt::format("2 0 obj\n<< /Type /Pages /Count {} /Kids [{}] >>\nendobj\n", pages, kids));
    const std::string op = cmyk ? "0.1 0.2 0.3 0.4 k 10 10 100 100 re f\n" : "0.1 0.2 0.3 rg 10 10 100 100 re f\n";
    std::string content;
    while (content.size() + op.size() <= content_bytes) content += op;
    for (std::size_t i = 0; i < pages; ++i) {
        const std::size_t page = 3 + 2 * i;
        offsets[page - 1] = at;
        put(fmt::format("{} 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R >>\nendobj\n",
                        page, page + 1));
        offsets[page] = at;
        put(fmt::format("{} 0 obj\n<< /Length {} >>\nstream\n", page + 1, content.size()));
        put(content);
        put("\nendstream\nendobj\n");
    }
    const std::size_t xref = at;
    put(fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects + 1));
    std::string table;
    table.reserve(objects * 20);
    for (const std::size_t offset : offsets) table += fmt::format("{:010} 00000 n \n", offset);
    put(table);
    put(fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects + 1, xref));
}

// Runs a shell command under /usr/bin/time; wall seconds and peak kilobytes.
struct Run {
    double seconds = 0;
    long peak_kb = -1;
    bool ok = false;
};

Run finish_bench_run(const std::string& command, const fs::path& dir) {
    const fs::path rss = dir / "rss.txt";
    const std::string line = fmt::format("/usr/bin/time -f %M -o '{}' {} >/dev/null", rss.string(), command);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // qpdf answers 3 for warnings, which still leaves a usable file.
    run.ok = status != -1 && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
    std::ifstream in(rss);
    std::string last;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty()) last = l;
    }
    run.peak_kb = last.empty() ? -1 : std::atol(last.c_str());
    return run;
}

void finish_bench_report(const std::string& what, const Run& ours, const Run& peer, const char* peer_name,
                         std::optional<double> goal) {
    const double ratio = ours.seconds / std::max(peer.seconds, 1e-9);
    std::string verdict = goal ? (ratio <= *goal ? fmt::format(" (goal {} ×: met)", *goal)
                                                 : fmt::format(" (goal {} ×: missed)", *goal))
                               : std::string();
    fmt::print("{}: ours {:.2f} s, {} MB peak{}; {} {:.2f} s, {} MB peak{}; ratio {:.2f}{}\n", what, ours.seconds,
               ours.peak_kb / 1024, ours.ok ? "" : " (FAILED)", peer_name, peer.seconds, peer.peak_kb / 1024,
               peer.ok ? "" : " (FAILED)", ratio, verdict);
}

// The jobs the children run.
int finish_bench_update(const fs::path& in, const fs::path& out) {
    Bytes pdf = finish_bench_read(in);
    const auto trailer = velmora_pdf::transitions::last_trailer(pdf);
    if (!trailer) return 2;
    const auto pages = velmora_pdf::transitions::page_objects(pdf, *trailer);
    if (!pages) return 2;
    const std::size_t n = pages->size();
    auto blended = velmora_pdf::transitions::add_blend_space(pdf, std::vector<bool>(n, true), true);
    if (!blended) return 3;
    pdf = std::move(*blended);
    std::vector<std::optional<std::string>> durations(n, std::string("/Dur 3"));
    auto timed = velmora_pdf::transitions::add_page_entries(pdf, durations);
    if (!timed) return 4;
    pdf = std::move(*timed);
    std::vector<std::optional<velmora_doc::page::PageTransition>> transitions(n, velmora_doc::page::PageTransition{});
    auto moved = velmora_pdf::transitions::add_transitions(pdf, transitions);
    if (!moved) return 5;
    return finish_bench_write(out, *moved) ? 0 : 6;
}

int finish_bench_check(const fs::path& in) {
    const Bytes pdf = finish_bench_read(in);
    const auto problems = velmora_pdf::pdfx::check_pdfx4(pdf);
    std::printf("%zu problems\n", problems.size());
    return 0;
}

int finish_bench_merge(const fs::path& out, int argc, char** argv, int first) {
    std::vector<velmora_pdf::export_::MergeInput> inputs;
    for (int i = first; i < argc; ++i) {
        velmora_pdf::export_::MergeInput input;
        input.bytes = finish_bench_read(argv[i]);
        const auto trailer = velmora_pdf::transitions::last_trailer(input.bytes);
        if (!trailer) return 2;
        const auto pages = velmora_pdf::transitions::page_objects(input.bytes, *trailer);
        if (!pages) return 2;
        input.sizes.assign(pages->size(), {612.0f, 792.0f});
        inputs.push_back(std::move(input));
    }
    const auto merged = velmora_pdf::export_::merge_pdfs(inputs, std::string("Merged"));
    if (!merged) return 3;
    return finish_bench_write(out, *merged) ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--do-update" && argc == 4) return finish_bench_update(argv[2], argv[3]);
    if (mode == "--do-check" && argc == 3) return finish_bench_check(argv[2]);
    if (mode == "--do-merge" && argc >= 4) return finish_bench_merge(argv[2], argc, argv, 3);

    const bool quick = mode == "--quick";
    auto wanted = [&](const char* job) { return mode.empty() || quick || mode == job; };
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-finish-bench-{}", ::getpid());
    fs::create_directories(dir);
    const std::size_t scale = quick ? 10 : 1;

    if (wanted("update")) {
        for (const std::size_t pages : {std::size_t{4000} / scale, std::size_t{5000} / scale}) {
            const fs::path in = dir / "pages.pdf";
            finish_bench_generate(in, pages, 75'000, true);
            const auto mb = fs::file_size(in) >> 20;
            const Run ours = finish_bench_run(
                fmt::format("'{}' --do-update '{}' '{}'", self.string(), in.string(), (dir / "ours.pdf").string()), dir);
            const Run peer = finish_bench_run(
                fmt::format("qpdf '{}' '{}'", in.string(), (dir / "qpdf.pdf").string()), dir);
            finish_bench_report(fmt::format("three page updates, {} pages, {} MB", pages, mb), ours, peer, "qpdf",
                                pages <= velmora_pdf::transitions::kMaxObjectStarts ? std::optional<double>(2.0)
                                                                                     : std::nullopt);
            fs::remove(in);
            fs::remove(dir / "ours.pdf");
            fs::remove(dir / "qpdf.pdf");
        }
    }
    if (wanted("check")) {
        const fs::path in = dir / "cmyk.pdf";
        finish_bench_generate(in, 1000 / scale, 20'000, true);
        // With its output intent and identification, so the check reaches the colour scan.
        const auto x4 = velmora_pdf::pdfx::make_pdfx4(finish_bench_read(in), "Check");
        if (!x4 || !finish_bench_write(in, *x4)) {
            std::fprintf(stderr, "couldn't make the PDF/X-4 file\n");
            return 1;
        }
        const Run ours = finish_bench_run(fmt::format("'{}' --do-check '{}'", self.string(), in.string()), dir);
        const Run peer = finish_bench_run(fmt::format("qpdf --check '{}'", in.string()), dir);
        finish_bench_report(fmt::format("PDF/X-4 check, {} CMYK pages", 1000 / scale), ours, peer, "qpdf --check",
                            2.0);
        fs::remove(in);
    }
    if (wanted("merge")) {
        std::string files;
        for (int i = 0; i < 20; ++i) {
            const fs::path part = dir / fmt::format("part{:02}.pdf", i);
            finish_bench_generate(part, 50, 20'000, false);
            files += fmt::format(" '{}'", part.string());
        }
        const Run ours = finish_bench_run(
            fmt::format("'{}' --do-merge '{}'{}", self.string(), (dir / "ours.pdf").string(), files), dir);
        const Run peer =
            finish_bench_run(fmt::format("qpdf --empty --pages{} -- '{}'", files, (dir / "qpdf.pdf").string()), dir);
        finish_bench_report("merging 20 files of 50 pages", ours, peer, "qpdf --pages", 2.0);
    }
    fs::remove_all(dir);
    return 0;
}
