// Reads a document root from arbitrary JSON text, runs the consistency check
// and the asset walks on what reads, and the root's small records on their
// own; everything that reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/testing/fuzz_round_trip.hpp"
#include "doc/document/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    using namespace velmora_doc;
    fuzz_support::check_round_trip<Document>(*value, {});
    if (auto doc = Document::from_json(*value)) {
        (void)doc->check();
        (void)doc->used_assets();
        Document copy = *doc;
        copy.compact_assets();
        if (copy.page_count() > 0) (void)copy.page_name(copy.page_count() - 1);
    }
    fuzz_support::check_round_trip<DocSettings>(*value, {});
    fuzz_support::check_round_trip<page::Spread>(*value, {});
    fuzz_support::check_round_trip<Hyperlink>(*value, {});
    fuzz_support::check_round_trip<Bookmark>(*value, {});
    fuzz_support::check_round_trip<Toc>(*value, {});
    fuzz_support::check_round_trip<edit::SpreadRef>(*value, {});
    return 0;
}
