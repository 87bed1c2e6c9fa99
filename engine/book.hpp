// The open book of the session: an ordered list of chapter files and the
// chapter whose styles the others take. The book commands and its file live
// in engine/cmd/longdoc/book.hpp; the session only holds the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora_engine::cmd::book {

// The page count of a chapter file as it was when last read, by its size and
// modification time.
struct ChapterPages {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t pages = 0;
};

struct Book {
    // Where the book file lives, exactly as given to "book.new" or "book.open".
    std::string path;
    // The chapter paths in book order, each exactly as given to "book.add".
    std::vector<std::string> documents;
    // The index of the chapter whose styles and swatches go into the others.
    std::uint64_t style_source = 0;
    // The book file's folder made absolute when the book was made or opened:
    // relative chapter paths resolve against it, whatever the current folder.
    std::filesystem::path folder;
    // The book file itself, made absolute at the same time.
    std::filesystem::path file;
    // Page counts of the chapters last listed, by resolved path; shared by the
    // copies a change makes and never part of the file.
    std::shared_ptr<std::map<std::string, ChapterPages>> page_counts =
        std::make_shared<std::map<std::string, ChapterPages>>();
};

}  // namespace velmora_engine::cmd::book
