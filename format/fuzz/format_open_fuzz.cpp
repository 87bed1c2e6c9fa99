// Opens arbitrary bytes as a native file (zip archives and the single-JSON
// form alike). Whatever opens must save (unless it keeps a damaged asset with
// nothing stored), and the saved file must open to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <span>

#include "doc/document/document.hpp"
#include "base/zip/reader.hpp"
#include "format/format.hpp"

namespace {

[[noreturn]] void fuzz_fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// A stored entry written back: the same bytes, method and checksum, with the
// writer's own framing (a data descriptor after the data, UTF-8 names).
bool same_stored_entry(const base::zip::RawEntry& a, const base::zip::RawEntry& b) {
    constexpr std::uint16_t kFraming = 0x0008 | 0x0800;
    return a.method == b.method && (a.flags & ~kFraming) == (b.flags & ~kFraming) && a.crc == b.crc &&
           a.size == b.size && a.data == b.data;
}

// Damaged assets as the loader keeps them: the entry as it was stored (and why
// it could not be read), which saving writes back unchanged and the next load
// keeps again as a new record. Two documents agree when their damaged assets
// keep the same stored entries for the same reasons and all else is equal.
bool same_document(const velmora_doc::Document& a, const velmora_doc::Document& b) {
    if (a.assets.keys() != b.assets.keys()) return false;
    velmora_doc::Document left = a;
    velmora_doc::Document right = b;
    for (const std::uint64_t id : a.assets.keys()) {
        const velmora_doc::DamagedAsset* x = (*a.assets.find(id))->damaged.get();
        const velmora_doc::DamagedAsset* y = (*b.assets.find(id))->damaged.get();
        if ((x == nullptr) != (y == nullptr)) return false;
        if (x == nullptr) continue;
        if (x->reason != y->reason || (x->raw == nullptr) != (y->raw == nullptr)) return false;
        if (x->raw != nullptr && !same_stored_entry(*x->raw, *y->raw)) return false;
        left.assets.find_mut(id)->make_mut().damaged.reset();
        right.assets.find_mut(id)->make_mut().damaged.reset();
    }
    return left == right;
}

// A damaged asset whose stored entry could not be found: such a document
// refuses to save, by design.
bool has_unsavable_asset(const velmora_doc::Document& doc) {
    for (const std::uint64_t id : doc.assets.keys()) {
        const velmora_doc::Asset& asset = **doc.assets.find(id);
        if (asset.bytes->empty() && asset.damaged != nullptr && asset.damaged->raw == nullptr) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto loaded = velmora_format::load_with_warnings(std::span(data, size));
    if (!loaded) {
        (void)loaded.error().text();
        return 0;
    }
    auto bytes = velmora_format::save(loaded->document);
    if (!bytes && has_unsavable_asset(loaded->document)) return 0;
    if (!bytes) fuzz_fail("what opened does not save", bytes.error().text());
    auto again = velmora_format::load(*bytes);
    if (!again) fuzz_fail("what was saved does not open", again.error().text());
    velmora_doc::Document compacted = loaded->document;
    compacted.compact_assets();
    if (!same_document(*again, compacted)) fuzz_fail("what was saved opens as another document", "");
    return 0;
}
