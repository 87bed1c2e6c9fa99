// Feeds both Excel readers packages of fuzzed parts; a placed table must be a
// sound story and records never wider than their limit allows for the header.
#include <cstdlib>

#include "textimport/fuzz/package_parts.hpp"
#include "textimport/src/xlsx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = velmora_textimport_fuzz::package_of(
        data, size,
        {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"});
    if (const auto rows = velmora_textimport::xlsx::records(bytes, std::nullopt)) {
        if (rows->empty() || rows->front().size() > velmora_textimport::xlsx::kMaxRecordColumns) std::abort();
    }
    const auto placed = velmora_textimport::xlsx::import(bytes);
    if (placed && !placed->story.check()) std::abort();
    return 0;
}
