// Naming every page of the largest document, each page starting a section of
// its own, as the pages panel and the text variables do: once on a document
// whose numbering is made once per sections record, and once with a copy of
// the sections per page (the numbering made again each time, as every call
// did before the numbering was shared).
//
// Usage: page_names_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "doc/document/document.hpp"

namespace {

using namespace velmora_doc;
using Clock = std::chrono::steady_clock;

Document sectioned_document() {
    build::NewDocument params;
    params.pages = build::kMaxPages;
    params.facing_pages = false;
    Document doc = Document::make(params).value();
    std::vector<page::Section> sections;
    for (std::uint64_t i = 0; i < build::kMaxPages; ++i) {
        sections.push_back(page::Section{.start = i, .start_number = static_cast<std::uint32_t>(i + 1),
                                         .prefix = "S" + std::to_string(i), .include_prefix = true});
    }
    doc.sections = SharedVec<page::Section>(std::move(sections));
    return doc;
}

template <class Work>
double names_ms(Work work) {
    const auto start = Clock::now();
    std::size_t bytes = 0;
    for (std::uint64_t i = 0; i < build::kMaxPages; ++i) bytes += work(i).size();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (bytes == 0) std::printf("(no names)\n");
    return ms;
}

}  // namespace

int main() {
    Document doc = sectioned_document();
    const std::size_t variable = 0;  // the first text variable
    std::printf("%-52s %12s\n", "9,999 pages, a section each", "time (ms)");
    const double shared = names_ms([&](std::uint64_t i) { return doc.page_name(i); });
    std::printf("%-52s %12.1f\n", "page_name, numbering shared", shared);
    const double variables =
        names_ms([&](std::uint64_t i) { return doc.variable_value(variable, i).value_or(std::string(" ")); });
    std::printf("%-52s %12.1f\n", "variable_value, numbering shared", variables);
    // The peer: a fresh sections record per call, so every call numbers again.
    const double fresh = names_ms([&](std::uint64_t i) {
        doc.sections = SharedVec<page::Section>(std::vector<page::Section>(*doc.sections));
        return doc.page_name(i);
    });
    std::printf("%-52s %12.1f\n", "page_name, numbering made per call (before)", fresh);
    std::printf("%-52s %12.1f\n", "ratio before / shared", shared > 0 ? fresh / shared : 0.0);
    return 0;
}
