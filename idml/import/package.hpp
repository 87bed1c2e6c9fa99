// The entry of IDML import: a package (a zip archive held in memory) checked
// against its limits and its mimetype, its designmap and every part it lists
// parsed and spliced into one element list, the importer run over it and the
// result checked.
//
//   auto imported = velmora_idml::import::import_idml_report(bytes, reader);
//   if (!imported) return imported.error().text();   // "not an IDML package: ..."
//   Document doc = std::move(imported->document);    // warnings: parts listed but missing
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/zip/reader.hpp"
#include "doc/document/document.hpp"
#include "idml/error.hpp"
#include "idml/import/importer.hpp"

namespace velmora_idml::import {

// Most entries a package may list.
inline constexpr std::uint64_t kMaxEntries = 100'000;
// Most bytes one part may hold.
inline constexpr std::uint64_t kMaxPartBytes = 536'870'912;
// Most bytes all parts read may hold together.
inline constexpr std::uint64_t kMaxPackageBytes = 2'147'483'648;
// The story parts together, and the text of every story with its notes and
// cells: what the layout of one document can take in memory and time.
inline constexpr std::uint64_t kMaxStoryPartBytes = 96 * 1'048'576;
inline constexpr std::uint64_t kMaxDocumentText = 16 * 1'048'576;

inline constexpr std::string_view kIdmlMediaType = "application/vnd.adobe.indesign-idml-package";

// An open package: its archive and the part names by their normalized form.
class Package {
public:
    // Opens the caller's bytes, which must outlive the package.
    [[nodiscard]] static std::expected<Package, IdmlError> open(std::span<const std::uint8_t> bytes);

    // The bytes of a part: an entry of exactly that name, else the first entry
    // whose normalized name is the same; none when there is neither.
    [[nodiscard]] std::expected<std::optional<std::vector<std::uint8_t>>, IdmlError> part(std::string_view name);

    // What the package may still deliver.
    [[nodiscard]] std::uint64_t budget_left() const { return budget_.left(); }

private:
    Package(base::zip::Archive archive) : archive_(std::move(archive)) {}

    base::zip::Archive archive_;
    std::unordered_map<std::string, std::string> part_names_;
    base::zip::Budget budget_{kMaxPackageBytes};
};

struct ImportResult {
    velmora_doc::Document document;
    // One per listing of a part that the package lacks, in designmap order.
    std::vector<std::string> warnings;
};

[[nodiscard]] std::expected<ImportResult, IdmlError> import_idml_report(std::span<const std::uint8_t> bytes,
                                                                        LinkReader link_reader);

// "\" to "/", percent escapes decoded, leading "./" and "/" removed, lower case.
[[nodiscard]] std::string normalize_part_name(std::string_view name);
// "%" and two hexadecimal digits to that byte; the result read as UTF-8
// (malformed sequences become U+FFFD).
[[nodiscard]] std::string percent_decode(std::string_view bytes);
// Whether a part names a Japanese composer in an attribute ending "Composer".
[[nodiscard]] bool names_japanese_composer(std::span<const std::uint8_t> bytes);

}  // namespace velmora_idml::import
