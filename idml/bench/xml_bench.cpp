// Parses a 50 MB IDML-like part (500,000 elements with attributes and text)
// into an element tree, best of five, and runs `xmllint --noout` on the same
// file in turn as the peer; prints both times, their ratio, and the memory the
// tree holds, and the peak while parsing, against the size of the text (counted
// by this program's operator new and delete).
#include <malloc.h>

#include <atomic>
#include <new>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "idml/xml.hpp"

namespace {

// Bytes on the heap now, and the highest value seen since the last reset. Both are
// constant-initialised, so allocations made before main are counted correctly too.
std::atomic<std::size_t> g_bench_in_use{0};
std::atomic<std::size_t> g_bench_peak{0};

}  // namespace

// Replaces the allocator for the whole program, so strings, vectors and the element tree are all
// counted.
void* operator new(std::size_t size) {
    // malloc may return null for size 0, which the next line would take for lack of memory, so one
    // byte is requested instead.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    // Counts the usable size of the block, not the size asked for, because delete can look up the
    // same number from the pointer alone. That keeps additions and subtractions in balance.
    const std::size_t now = g_bench_in_use += malloc_usable_size(p);
    std::size_t peak = g_bench_peak.load();
    // A failed exchange reloads peak with the current value. The loop ends once this value is
    // stored or another thread has stored one at least as high.
    while (now > peak && !g_bench_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    // The size has to be read before the block is freed.
    g_bench_in_use -= malloc_usable_size(p);
    std::free(p);
}
// The sized form goes through the plain one, so its blocks are subtracted as well.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Stories of paragraph ranges, character ranges with properties, content and
// breaks: the shape of a real story part, about 100 bytes of text per element.
std::string make_part(std::size_t target_bytes) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<idPkg:Story "
                      "xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" DOMVersion=\"8.0\">\n"
                      "<Story Self=\"u1\" AppliedTOCStyle=\"n\" TrackChanges=\"false\">\n";
    // The extra 4,096 bytes leave room for the last paragraph and the closing tags, which run past
    // the target, without another growth of the string.
    out.reserve(target_bytes + 4096);
    std::size_t n = 0;
    while (out.size() < target_bytes) {
        // Each round adds seven elements. The style number runs from 0 to 6 and the size from 9 to
        // 13, and the two character references make the parser decode text rather than just copy
        // it.
        out += fmt::format(
            "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/Body%3aText {}\" Justification=\"LeftAlign\">\n"
            "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\" PointSize=\"{}\">\n"
            "<Properties><Leading type=\"unit\">14.4</Leading><AppliedFont type=\"string\">Minion Pro</AppliedFont>"
            "</Properties>\n<Content>Paragraph {} &amp; some text of a story that runs on &#x2014; with words, "
            "sentences and the odd clause, as a column of body text does when it is set in a magazine, a report "
            "or a book, about two hundred and fifty characters to the paragraph.</Content>\n"
            "<Br/>\n</CharacterStyleRange>\n</ParagraphStyleRange>\n",
            n % 7, 9 + n % 5, n);
        ++n;
    }
    out += "</Story>\n</idPkg:Story>\n";
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string text = make_part(50'000'000);
    const auto file = std::filesystem::temp_directory_path() / "velmora_xml_bench.xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint reads it.
    std::ofstream(file, std::ios::binary) << text;

    std::size_t elements = 0;
    double ours = 1e9;
    double theirs = 1e9;
    std::size_t tree_bytes = 0;
    std::size_t peak_bytes = 0;
    // Exit status 0 means the tool could be started. Otherwise the peer is left out and only our
    // own time is printed.
    const bool have_xmllint = std::system("xmllint --version >/dev/null 2>&1") == 0;
    const std::string command = "xmllint --noout " + file.string();
    for (int run = 0; run < 5; ++run) {
        const std::size_t before = g_bench_in_use.load();
        // The text itself is already in the baseline, so the differences below show only what
        // parsing adds. Without the reset, the peak of building the text or of an earlier run
        // would remain.
        g_bench_peak = before;
        const auto start = std::chrono::steady_clock::now();
        auto tree = velmora_idml::xml::parse(text);
        ours = std::min(ours, seconds_since(start));
        if (!tree) {
            fmt::print("parse failed: {}\n", tree.error());
            return 1;
        }
        // Read while the tree is alive and before the walk below, whose stack allocates too. The
        // tree is freed at the end of each round, so the next baseline starts without it.
        tree_bytes = g_bench_in_use.load() - before;
        peak_bytes = g_bench_peak.load() - before;
        if (run == 0) {
            // An explicit stack takes the place of recursion, so depth costs heap rather than call
            // stack. The count includes the root and is needed once, as every run parses the same
            // text.
            std::vector<const velmora_idml::xml::El*> stack{&*tree};
            while (!stack.empty()) {
                const velmora_idml::xml::El* el = stack.back();
                stack.pop_back();
                ++elements;
                for (const velmora_idml::xml::El& child : el->elements()) stack.push_back(&child);
            }
        }
        if (have_xmllint) {
            const auto peer = std::chrono::steady_clock::now();
            // This time includes starting a shell and the process and reading the file, whereas
            // our parser starts from text in memory.
            if (std::system(command.c_str()) != 0) fmt::print("xmllint refused the part\n");
            theirs = std::min(theirs, seconds_since(peer));
        }
    }
    std::filesystem::remove(file);
    fmt::print("part: {:.1f} MB, {} elements\n", text.size() / 1e6, elements);
    fmt::print("{:<28} {:>10}\n", "reader", "best of 5");
    fmt::print("{:<28} {:>9.3f}s\n", "xml::parse (tree)", ours);
    if (have_xmllint) {
        fmt::print("{:<28} {:>9.3f}s\n", "xmllint --noout", theirs);
        // Below 1 means our parser took less time than xmllint.
        fmt::print("ratio (ours / xmllint): {:.2f}\n", ours / theirs);
    } else {
        fmt::print("xmllint is not installed: no peer\n");
    }
    fmt::print("tree memory: {:.1f} MB held, {:.2f} times the text; peak while parsing {:.1f} MB, {:.2f} times\n",
               tree_bytes / 1e6, static_cast<double>(tree_bytes) / static_cast<double>(text.size()),
               peak_bytes / 1e6, static_cast<double>(peak_bytes) / static_cast<double>(text.size()));
    return 0;
}
