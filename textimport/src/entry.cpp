/*
 * Picks one reader for a file and runs it under a guard that turns exhausted memory into an import
 * error. `import` hands over to `import_any`, whose tests run in order so that the first match
 * decides; an error from the chosen reader is returned as it is, without trying another.
 * `is_text_file` looks at the name alone, so a file it turns down can still be imported.
 */
#include "textimport/src/entry.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

#include "base/utf8.hpp"
#include "textimport/src/docx.hpp"
#include "textimport/src/rtf.hpp"
#include "textimport/src/tagged.hpp"
#include "textimport/src/xlsx.hpp"

namespace velmora_textimport {

namespace {

// Only `name` is lowered, so `ending` must be given in lower case: "A.RTF" matches ".rtf", while
// nothing would match ".RTF".
bool name_ends_with(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool bytes_start_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::expected<Imported, ImportError> import_any(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (name_ends_with(name, ".xlsx")) return xlsx::import(bytes);
    if (name_ends_with(name, ".docx")) return docx::import(bytes);
    // Must stay below the ".xlsx" test: a workbook is a ZIP too and would otherwise go to the Word
    // reader.
    if (bytes_start_with(bytes, "PK\x03\x04")) return docx::import(bytes);
    if (name_ends_with(name, ".rtf") || bytes_start_with(bytes, "{\\rtf")) return rtf::import(bytes);
    if (tagged::is_tagged(bytes)) return tagged::import(bytes);
    // Must stay above the fallback, which takes whatever bytes reach it as text.
    if (name_ends_with(name, ".doc")) return std::unexpected(ImportError::unsupported(std::string(kLegacyWordRefusal)));
    return plain(base::utf8::lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

}  // namespace

std::expected<Imported, ImportError> import(std::string_view name, std::span<const std::uint8_t> bytes) {
    // The importers check their inputs' sizes before they build; memory that
    // runs out all the same ends the import, not the program.
    try {
        return import_any(name, bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(ImportError::unreadable("there is not enough memory to import it"));
    } catch (const std::length_error&) {
        // Strings and vectors throw this instead of `bad_alloc` when asked to grow beyond their
        // maximum size.
        return std::unexpected(ImportError::unreadable("there is not enough memory to import it"));
    }
}

bool is_text_file(std::string_view name) {
    // ".doc": an RTF or tagged file under that name is read, a legacy Word file refused with its message.
    constexpr std::array<std::string_view, 7> kEndings = {".txt", ".text", ".md", ".rtf", ".docx", ".xlsx", ".doc"};
    return std::any_of(kEndings.begin(), kEndings.end(), [&](std::string_view e) { return name_ends_with(name, e); });
}

}  // namespace velmora_textimport
