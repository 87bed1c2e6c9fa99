// The native document file (".velmora"): one Document with the bytes of its
// embedded assets, as bytes in memory. Reading and writing the disk is the
// callers' business; nothing here keeps state between calls, so any number of
// saves and loads may run at once on different threads.
//
// The file is a zip archive, entries in this order:
//   "mimetype"       the text "application/vnd.velmora+zip", stored, so every file
//                    begins with "PK\3\4", the name at offset 30 and the text at 38;
//   "meta.json"      {"format":"velmora","generator":"Velmora 0.8.0","version":4};
//   "document.json"  the document's pretty JSON form;
//   "assets/{id}.{ext}"  the bytes of each asset that has any, by ascending id;
//                    JPEG, PNG, GIF and WebP stored, everything else deflated.
// An older form, one JSON text with the asset bytes inline in Base64 under
// "assetData", is still read (as format version 1) but never written.
//
// Loading trusts nothing: at most MAX_ENTRIES entries, MAX_JSON_BYTES from
// "meta.json" and from "document.json", MAX_ASSET_BYTES from one asset entry and
// MAX_TOTAL_BYTES from the whole archive; a declared size over its limit fails
// before anything is inflated. Files of a newer format version are refused,
// older ones upgraded (format/upgrade.hpp); equal asset bytes share one buffer,
// duplicate assets are merged and the document is checked before it is handed out.
// Saving refuses a document whose file would break one of those limits.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/zip/packed.hpp"
#include "doc/document/document.hpp"
#include "doc/story/table.hpp"

namespace velmora_format {

// The version written into "meta.json"; the newest version read. Version 3
// writes tables in their compact form (velmora_doc::table::kCompactTablesVersion),
// version 4 page items in theirs (velmora_doc::item::kCompactItemsVersion: only
// what differs from the defaults); the full form of older files is read as before.
inline constexpr std::uint32_t FORMAT_VERSION = 4;
static_assert(FORMAT_VERSION >= velmora_doc::table::kCompactTablesVersion);
static_assert(FORMAT_VERSION >= velmora_doc::item::kCompactItemsVersion);
// Most entries an archive may list.
inline constexpr std::uint64_t MAX_ENTRIES = 100'000;
// Most bytes read from "meta.json", and from "document.json".
inline constexpr std::uint64_t MAX_JSON_BYTES = std::uint64_t{256} << 20;
// Most bytes read from one asset entry.
inline constexpr std::uint64_t MAX_ASSET_BYTES = std::uint64_t{1} << 30;
// The read budget of one load, shared by every entry read.
inline constexpr std::uint64_t MAX_TOTAL_BYTES = std::uint64_t{4} << 30;

// The error of saving and loading.
struct FormatError {
    enum class Kind : std::uint8_t {
        Invalid,  // "not a Velmora document: {detail}"
        Newer,    // "document is from a newer Velmora (format {version}); please update"
        Other,    // the detail alone
    };
    Kind kind = Kind::Other;
    std::string detail;          // Invalid and Other
    std::uint32_t version = 0;   // Newer

    static FormatError invalid(std::string text) { return {Kind::Invalid, std::move(text), 0}; }
    static FormatError newer(std::uint32_t version) { return {Kind::Newer, {}, version}; }
    static FormatError other(std::string text) { return {Kind::Other, std::move(text), 0}; }

    [[nodiscard]] std::string text() const;
    friend bool operator==(const FormatError&, const FormatError&) = default;
};

// The bytes of a native file holding `doc` (which is left as it was): only the
// assets in use, duplicates merged. Errors are of kind Other.
std::expected<std::vector<std::uint8_t>, FormatError> save(const velmora_doc::Document& doc);
// The same, reusing the packed (compressed) form of asset buffers that did not
// change since the last save through this cache (crash-recovery checkpoints
// save the same document again and again). One cache per saving thread.
std::expected<std::vector<std::uint8_t>, FormatError> save(const velmora_doc::Document& doc,
                                                           base::zip::PackedCache& packs);

// The document of a native file, fully checked. No partly read document is
// ever returned.
std::expected<velmora_doc::Document, FormatError> load(std::span<const std::uint8_t> bytes);

// The same, with the warnings of the load (an asset or metadata entry that is
// there but cannot be read, named) for the open command to show.
struct Loaded {
    velmora_doc::Document document;
    std::vector<std::string> warnings;
};
std::expected<Loaded, FormatError> load_with_warnings(std::span<const std::uint8_t> bytes);

}  // namespace velmora_format
