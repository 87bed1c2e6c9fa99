// What the book commands share: the book file, reading one chapter, the
// checks before a chapter file may be rewritten, and the chapter batch that
// stages every rewritten chapter on disk and replaces them all at the end.
//
// Chapters are always read from their files, never taken from the open
// documents, and a chapter open in the session is never rewritten. A
// relative chapter path resolves against the book file's folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/book.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
struct DocState;
}

namespace velmora_engine::cmd::book {

// The most chapters one batch takes.
inline constexpr std::uint64_t kMaxBatchChapters = 4096;

// The size and modification time of a chapter file when it was read.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A chapter read from its file.
struct Chapter {
    Document document;
    FileStamp stamp;
};

// A book at `path` with no chapters; its folder and file made absolute.
[[nodiscard]] Book make(std::string path);
// The file a chapter path names: itself when absolute, else inside the book's folder.
[[nodiscard]] std::filesystem::path resolve(const Book& book, std::string_view chapter);

// The book file's text: a pretty-printed object with "documents" and "styleSource".
[[nodiscard]] std::string file_text(const Book& book);
// The chapters and style source of a book file's text, or the JSON reader's error.
[[nodiscard]] std::expected<Book, std::string> parse(std::string_view text);

// Writes the book file.
std::expected<void, EngineError> save(const Book& book);
// Reads one chapter (an IDML package when its name ends in ".idml" in any
// case, else a native document). Messages name the chapter as stored.
[[nodiscard]] std::expected<Chapter, EngineError> load(const Book& book, std::string_view chapter);
// The checks before a chapter file may be rewritten; `command` names the
// invalid-parameters errors.
std::expected<void, EngineError> writable_chapter(std::span<const DocState> open, const Book& book,
                                                  std::string_view chapter, std::string_view command);

// Rewritten chapters staged in a temporary folder, then put in place one
// after the other. The folder and whatever is left in it go when the batch
// is dropped, however it ends.
class ChapterBatch {
public:
    static std::expected<ChapterBatch, EngineError> make(std::uint64_t count, std::string_view command);
    ChapterBatch(ChapterBatch&&) noexcept;
    ChapterBatch& operator=(ChapterBatch&&) = delete;
    ChapterBatch(const ChapterBatch&) = delete;
    ChapterBatch& operator=(const ChapterBatch&) = delete;
    ~ChapterBatch();

    // Encodes the document into a staged file (the document is dropped).
    std::expected<void, EngineError> stage(const Book& book, std::string_view chapter, Document document,
                                           FileStamp stamp);
    // Refuses, writing nothing, when any staged chapter changed on disk since
    // it was read; else replaces the chapter files in staging order, stopping
    // at the first failure, whose message lists the chapters already replaced.
    std::expected<void, EngineError> commit() &&;

    [[nodiscard]] const std::filesystem::path& folder() const;

private:
    struct State;
    explicit ChapterBatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace velmora_engine::cmd::book
