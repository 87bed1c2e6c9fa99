// What a hyperlink's web address asks of the program that follows it.
#pragma once

#include <string_view>

namespace velmora_doc::hyperlink {

enum class UrlKind {
    Plain,   // an ordinary address
    Script,  // runs a script where it is followed ("javascript:", "vbscript:"): never written
    File,    // opens a file on the reader's own computer ("file:"): written, with a warning
};

// The kind of an address by its scheme (letters in any case, after any
// leading white space or control characters, which viewers skip).
[[nodiscard]] UrlKind url_kind(std::string_view url);

}  // namespace velmora_doc::hyperlink
