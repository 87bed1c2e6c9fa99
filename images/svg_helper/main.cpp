// velmora-svg-helper: reads and draws one SVG file or one page of a PDF file
// in a process of its own, so that a file which makes the SVG library or
// Poppler crash, or draw for minutes, or take all memory, ends only this
// process.
//
//   velmora-svg-helper --memory BYTES --seconds N
//
// The request comes on standard input: one line naming the work, then the
// file's bytes up to the end of the input.
//   "size\n"        the document size in CSS pixels
//   "raster N\n"    premultiplied RGBA pixels, the longer side N pixels
//   "pdf\n"         a one-page PDF drawing of the document
//   "pdfpage P W H S\n"  page P (from 0) of a PDF file, Poppler's points
//                   scaled by S, as W × H premultiplied RGBA pixels
// The answer goes to standard output: "ok W H LENGTH PARTIAL\n" and LENGTH
// bytes (nothing, the pixels or the PDF), or "error TEXT\n".
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "images/svg.hpp"
#include "images/svg_helper/pdf_page.hpp"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace {

bool write_all(const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void answer(std::string_view head, const std::vector<std::uint8_t>& body = {}) {
    const bool sent = write_all(head.data(), head.size()) && write_all(body.data(), body.size());
    // Without exit handlers (nothing else needs to run), so the fonts' folder goes here.
    velmora_images::svg_remove_fonts();
    ::_exit(sent ? 0 : 3);
}

[[noreturn]] void fail(std::string_view text) { answer(fmt::format("error {}\n", text)); }

std::uint64_t number_argument(int argc, char** argv, std::string_view name, std::uint64_t fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (name != argv[i]) continue;
        std::uint64_t value = 0;
        const std::string_view text = argv[i + 1];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) return value;
    }
    return fallback;
}

void limit(int resource, std::uint64_t value) {
    const rlimit lim{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    ::setrlimit(resource, &lim);
}

std::vector<std::uint8_t> read_input() {
    std::vector<std::uint8_t> in;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(fmt::format("the request could not be read: {}", std::strerror(errno)));
        if (n == 0) break;
        in.insert(in.end(), buffer, buffer + n);
    }
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    // Ends with the thread that started it, even when that was killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The caller watches the clock and the memory too; these limits stop the
    // process even when the caller has gone.
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, number_argument(argc, argv, "--seconds", 30) + 1);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !__has_feature(address_sanitizer)
    // The sanitizers reserve terabytes of address space up front.
    limit(RLIMIT_AS, number_argument(argc, argv, "--memory", std::uint64_t{2} << 30));
#endif

    std::vector<std::uint8_t> in;
    try {
        in = read_input();
    } catch (const std::bad_alloc&) {
        fail("out of memory reading the request");
    }
    const auto* newline = static_cast<const std::uint8_t*>(std::memchr(in.data(), '\n', std::min<std::size_t>(in.size(), 64)));
    if (newline == nullptr) fail("no request");
    const std::string_view line(reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(newline - in.data()));
    const velmora_images::Bytes bytes(newline + 1, in.data() + in.size());

    try {
        if (line == "size") {
            const auto tree = velmora_images::svg_tree(bytes);
            if (!tree) fail("not a readable SVG file");
            answer(fmt::format("ok {} {} 0 0\n", tree->width(), tree->height()));
        }
        if (line.starts_with("raster ")) {
            std::uint32_t side = 0;
            const std::string_view text = line.substr(7);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
            if (error != std::errc() || end != text.data() + text.size() || side == 0) fail("bad raster size");
            auto image = velmora_images::render_svg_here(bytes, side);
            if (!image) fail("the SVG file could not be drawn");
            answer(fmt::format("ok {} {} {} 0\n", image->width, image->height, image->pixels.size()), image->pixels);
        }
        if (line.starts_with("pdfpage ")) {
            std::uint32_t page = 0;
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            double scale = 0.0;
            if (std::sscanf(std::string(line.substr(8)).c_str(), "%u %u %u %lf", &page, &width, &height, &scale) != 4 ||
                !(scale > 0.0)) {
                fail("bad page request");
            }
            auto pixels = velmora_svg_helper::draw_pdf_page(bytes, page, width, height, scale);
            if (!pixels) fail("the PDF page could not be drawn");
            answer(fmt::format("ok {} {} {} 0\n", width, height, pixels->size()), *pixels);
        }
        if (line == "pdf") {
            auto drawing = velmora_images::svg_pdf_here(bytes);
            if (!drawing) fail("the SVG file could not be drawn");
            answer(fmt::format("ok {} {} {} {}\n", drawing->width, drawing->height, drawing->pdf.size(),
                               drawing->partial ? 1 : 0),
                   drawing->pdf);
        }
    } catch (const std::bad_alloc&) {
        fail("out of memory");
    } catch (const std::exception& e) {
        fail(e.what());
    }
    fail("unknown request");
}
