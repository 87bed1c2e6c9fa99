/*
 * Compares the leading bytes of a file with known signatures and answers with the message for the
 * first that matches, or none. A ZIP signature does not tell the kind, so those bytes go on to a
 * second step that opens the archive and looks at its entries. No state is kept between calls.
 * Archives that open always get some message, so a caller that reads a ZIP-based kind itself has
 * to recognise it before asking here.
 */
#include "engine/cmd/file/formats.hpp"

#include <algorithm>
#include <string_view>

#include "base/zip/reader.hpp"

namespace velmora_engine::cmd::file {
namespace {

// The size test comes first so that a file shorter than the prefix is never read past its end. The
// cast matters where char is signed: there the prefix byte D0 is -48 and would not equal 208.
bool formats_start_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](char a, std::uint8_t b) {
               return static_cast<std::uint8_t>(a) == b;
           });
}

// The kinds a ZIP archive may hold, by the media type its "mimetype" entry
// names (OpenDocument, EPUB) or by an entry that only that kind has (Office
// Open XML).
std::optional<std::string> formats_of_archive(std::span<const std::uint8_t> bytes) {
    auto archive = base::zip::Archive::open(bytes);
    // Bytes that start like an archive but do not open as one are given no kind.
    if (!archive) return std::nullopt;
    if (const auto* entry = archive->find("mimetype")) {
        // A failed read leaves the type empty. It then matches no prefix below, and the entry
        // checks still run.
        const auto read = archive->read(*entry, 200);
        const std::string type = read ? std::string(read->begin(), read->end()) : std::string();
        struct Kind {
            std::string_view type;
            std::string_view message;
        };
        static constexpr Kind kKinds[] = {
            {"application/vnd.oasis.opendocument.text", "OpenDocument text files are not read; save it as Word or RTF"},
            {"application/vnd.oasis.opendocument.spreadsheet",
             "OpenDocument spreadsheets are not read; save it as an Excel workbook (.xlsx)"},
            {"application/vnd.oasis.opendocument.presentation",
             "OpenDocument presentations are not read; export it as PDF and place the PDF"},
            {"application/vnd.oasis.opendocument.graphics", "OpenDocument drawings are not read; export it as PDF or SVG"},
            {"application/epub+zip", "EPUB books are not read; place their text as Word or RTF"},
        };
        for (const Kind& kind : kKinds) {
            // A template's type ("…text-template") is the same kind.
            if (type.starts_with(kind.type)) return std::string(kind.message);
        }
        // Has to stay after the table, whose more specific messages it would otherwise hide; a
        // type ending in "formula" is one that gets here.
        if (type.starts_with("application/vnd.oasis.opendocument.")) {
            return std::string("OpenDocument files of this kind are not read; export it as PDF and place the PDF");
        }
    }
    if (archive->find("ppt/presentation.xml")) {
        return std::string("PowerPoint presentations are not read; export it as PDF and place the PDF");
    }
    if (archive->find("word/document.xml")) {
        return std::string("this is a Word document: give it a name ending in .docx to place its text");
    }
    if (archive->find("xl/workbook.xml")) {
        return std::string("this is an Excel workbook: give it a name ending in .xlsx to place it as a table");
    }
    return std::string("ZIP archives are not read; unpack it and place the files it holds");
}

}  // namespace

std::optional<std::string> unread_format(std::span<const std::uint8_t> bytes) {
    if (formats_start_with(bytes, "PK\x03\x04")) return formats_of_archive(bytes);
    if (formats_start_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        return std::string(
            "legacy Office files (.doc, .xls, .ppt) are not read; save it as .docx or .xlsx, or export it as PDF");
    }
    // The length is given because a view made from the literal alone would stop at its leading
    // zero byte, and an empty prefix matches every file.
    if (formats_start_with(bytes, std::string_view("\x00\x01\x00\x00", 4)) || formats_start_with(bytes, "OTTO") ||
        formats_start_with(bytes, "ttcf") || formats_start_with(bytes, "true") || formats_start_with(bytes, "wOFF") ||
        formats_start_with(bytes, "wOF2")) {
        return std::string("font files are not placed; put it in the Document Fonts folder beside the document to use it");
    }
    // The last literal is split after FD because a hex escape takes in every hex digit that
    // follows, and the 7 would become part of it.
    if (formats_start_with(bytes, "\x1F\x8B") || formats_start_with(bytes, "7z\xBC\xAF\x27\x1C") ||
        formats_start_with(bytes, "Rar!\x1A\x07") || formats_start_with(bytes, "BZh") ||
        formats_start_with(bytes, "\xFD" "7zXZ")) {
        return std::string("compressed archives are not read; unpack it and place the files it holds");
    }
    return std::nullopt;
}

}  // namespace velmora_engine::cmd::file
