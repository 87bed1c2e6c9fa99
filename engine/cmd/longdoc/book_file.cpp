// The book file, chapter reading, the rewrite checks and the chapter batch.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/fd.hpp"
#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "engine/cmd/longdoc/book.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/file/idml_links.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "format/format.hpp"
#include "idml/import/package.hpp"

namespace velmora_engine::cmd::book {
namespace {

namespace fs = std::filesystem;

// What the book file holds: the chapters and the style source, in file order.
constexpr auto kBookFileForm = [] {
    using namespace base::json;
    // Only these two fields reach the file, and both may be absent when it is read. The path, file
    // and folder of a Book are left out, so they depend on where the book was opened and have to
    // be set by make.
    return record<Book>("Book", field("documents", &Book::documents).or_default(),
                        field("styleSource", &Book::style_source).or_default());
}();

std::string book_io_text(std::string_view chapter, const base::IoError& error) {
    return fmt::format("{}: {}", chapter, error.text());
}

// Decides by name alone, without looking at the content: "part/One.IDML" gives "idml" and counts,
// while "one.idml.bak" gives "bak" and does not. Both load and writable_chapter ask here, so what
// is read through the importer is also what is refused for writing.
bool book_is_idml_name(std::string_view path) {
    // The extension of the last component, where a name whose only dot is its first character has none.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string extension(name.substr(dot + 1));
    // Lowers ASCII letters by hand, so the answer does not depend on the process locale.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == "idml";
}

// Compares path names, not the files behind them, so the caller passes two paths that have already
// been through io::canonicalize. The second test goes component by component and accepts spellings
// that differ only in repeated separators, such as "/a//b" and "/a/b".
bool book_same_file(const fs::path& a, const fs::path& b) {
    if (a.native() == b.native()) return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Paths of the form "[\"a\", \"b\"]" for the commit message.
std::string book_path_list(const std::vector<std::string>& paths) {
    // The paths go in as they are, without escaping, because the text is for a person to read and
    // is not parsed again. An empty list gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        out += paths[i];
        out += '"';
    }
    return out + "]";
}

// Size and modification time together stand for the state of a file. load and commit both take the
// stamp through this function, so the two values can be compared directly.
std::expected<FileStamp, base::IoError> book_stamp_of(const fs::path& file) {
    auto meta = io::metadata(file);
    if (!meta) return std::unexpected(meta.error());
    return FileStamp{meta->size, meta->modified_ns};
}

}  // namespace

// Keeps the path as given and derives the absolute file and its folder from it. With the current
// folder "/w", "x/../b/book" gives the file "/w/b/book" and the folder "/w/b". The normalising is
// purely lexical, so the file need not exist yet.
Book make(std::string path) {
    Book book;
    book.path = std::move(path);
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(book.path), ec);
    // On an error fs::absolute returns an empty path, so the path as given is used instead.
    if (ec) absolute = fs::path(book.path);
    book.file = absolute.lexically_normal();
    book.folder = book.file.parent_path();
    return book;
}

// Relative chapters are taken from the book's folder, not from the current folder, so a book and
// its chapters can be moved together. With the folder "/w/b", "ch/1" becomes "/w/b/ch/1". An empty
// name stays an empty path, as joining it would name the folder itself.
fs::path resolve(const Book& book, std::string_view chapter) {
    const fs::path given(chapter);
    if (given.is_absolute() || chapter.empty()) return given;
    return book.folder / given;
}

std::string file_text(const Book& book) {
    base::json::Writer writer(base::json::Style::Pretty);
    base::json::write_as(kBookFileForm, writer, book);
    auto text = std::move(writer).finish();
    return text ? std::move(*text) : std::string();
}

// Fails in two stages, first on the JSON syntax and then on the shape of the record, and either
// error comes back as plain text. The Book returned has no path, file or folder, so resolve cannot
// place its relative chapters until these are filled in.
std::expected<Book, std::string> parse(std::string_view text) {
    auto value = base::json::parse(text);
    if (!value) return std::unexpected(value.error().text());
    auto book = base::json::read_as<Book>(kBookFileForm, *value);
    if (!book) return std::unexpected(book.error().text());
    return std::move(*book);
}

// Writes to the absolute file worked out by make, so a later change of the current folder does not
// redirect the save.
std::expected<void, EngineError> save(const Book& book) {
    if (auto written = io::write_file(book.file, file_text(book)); !written) {
        return std::unexpected(EngineError::doc(written.error()));
    }
    return {};
}

// Reads one chapter and returns its document with the stamp of the file it came from. That stamp
// has to travel with the document to ChapterBatch::stage, because commit compares it with the file
// on disk. Errors name the chapter as the book stores it, not the resolved path.
std::expected<Chapter, EngineError> load(const Book& book, std::string_view chapter) {
    const fs::path file = resolve(book, chapter);
    // The stamp is taken before the read: a change in between shows as a change at commit.
    auto stamp = book_stamp_of(file);
    if (!stamp) return std::unexpected(EngineError::doc(stamp.error().text_for(std::string(chapter))));
    auto bytes = io::read_capped(file, io::kReadLimit);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text_for(std::string(chapter))));
    // Too long a file is refused here, before either decoder gets the bytes.
    if (bytes->size() > io::kReadLimit) {
        return std::unexpected(
            EngineError::doc(fmt::format("{}: larger than the {}-byte read limit", chapter, io::kReadLimit)));
    }
    if (book_is_idml_name(chapter)) {
        // The lookup passed to the importer answers nullopt to every request, so the import works
        // from the package bytes alone and pulls in no other file.
        auto imported = velmora_idml::import::import_idml_report(
            *bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
        if (!imported) return std::unexpected(EngineError::doc(fmt::format("{}: {}", chapter, imported.error().text())));
        idml_links::indesign_ascent_offsets(imported->document, velmora_fonts::fontdb::FontDb::global().scoped(0));
        return Chapter{std::move(imported->document), *stamp};
    }
    auto doc = file::from_bytes(*bytes);
    if (!doc) return std::unexpected(EngineError::doc(fmt::format("{}: {}", chapter, doc.error().text())));
    return Chapter{std::move(*doc), *stamp};
}

// Checks that a chapter could be replaced, without changing it. The name test comes first as it
// needs no disk access; the later ones all use the canonical path, so a chapter reached through
// another spelling is judged as the same file. Success is no promise for later: commit still has
// to handle a failed replacement.
std::expected<void, EngineError> writable_chapter(std::span<const DocState> open, const Book& book,
                                                  std::string_view chapter, std::string_view command) {
    if (book_is_idml_name(chapter)) {
        return std::unexpected(bad(command, fmt::format("cannot change imported IDML chapter {}; convert it to a "
                                                        "native Ambrel Zavedu document first",
                                                        chapter)));
    }
    auto canonical = io::canonicalize(resolve(book, chapter));
    if (!canonical) return std::unexpected(EngineError::doc(book_io_text(chapter, canonical.error())));
    for (const DocState& state : open) {
        // A document without a path has never been tied to a file, so it cannot be this chapter.
        if (!state.path) continue;
        auto other = io::canonicalize(*state.path);
        // An open document whose own path cannot be resolved is passed over and does not fail the
        // check.
        if (other && book_same_file(*other, *canonical)) {
            return std::unexpected(
                bad(command, fmt::format("chapter {} is open; close it before updating the book", chapter)));
        }
    }
    const auto not_regular = [&] {
        return std::unexpected(bad(command, fmt::format("chapter {} is not a regular file", chapter)));
    };
    // A refused read, failed metadata and a wrong file kind all give the same message.
    if (!file_access::check_read(*canonical)) return not_regular();
    auto meta = io::metadata(*canonical);
    if (!meta || meta->kind != io::FileKind::File) return not_regular();
    if (auto open_for_write = io::writable(*canonical); !open_for_write) {
        return std::unexpected(EngineError::doc(book_io_text(chapter, open_for_write.error())));
    }
    const fs::path parent = canonical->parent_path();
    // The parent of "/" is "/" itself, which is why a path equal to its own parent is refused
    // along with an empty one.
    if (parent.empty() || parent == *canonical) {
        return std::unexpected(bad(command, fmt::format("chapter {} has no parent folder", chapter)));
    }
    // The crash-safe replacement at commit makes a new file beside the chapter: prove the folder takes one.
    base::Fd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(EngineError::doc(book_io_text(chapter, base::IoError::system(errno))));
    // The probe is a local object that lasts only until the function returns. Creating it tests
    // the folder itself, which a check on the chapter file cannot do: a writable file may sit in a
    // folder that takes no new entries.
    auto probe = base::atomic::TempFile::create(folder.get(), ".velmora-book-check-", "", 0600);
    if (!probe) return std::unexpected(EngineError::doc(book_io_text(chapter, probe.error())));
    return {};
}

// --- the batch ------------------------------------------------------------------

struct ChapterBatch::State {
    // One encoded chapter waiting in the batch folder. It holds all that commit needs, so the Book
    // is not consulted again after stage.
    struct Staged {
        std::string chapter;       // as stored in the book
        fs::path target;           // the file it replaces
        // Already written and closed when it gets here; commit uses only its name.
        base::atomic::TempFile file;
        // The stamp from when the chapter was loaded, not from when it was staged.
        FileStamp stamp;
    };
    std::string command;
    fs::path folder;
    // An open descriptor on the same directory as the folder path. Staged files are created
    // through the descriptor, while commit and the clean-up go by the path.
    base::Fd folder_fd;
    std::vector<Staged> staged;

    // Cleans up after success and failure alike. The error code form of remove_all keeps a failed
    // removal from throwing out of a destructor.
    ~State() {
        staged.clear();  // the staged files go first, then their folder
        folder_fd = base::Fd();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// The constructor, move and destructor are defined here, after State, because a unique_ptr needs
// the complete type to delete it.
ChapterBatch::ChapterBatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChapterBatch::ChapterBatch(ChapterBatch&&) noexcept = default;
ChapterBatch::~ChapterBatch() = default;

// Needs a live batch: state_ is null once the batch has been moved from or committed.
const fs::path& ChapterBatch::folder() const { return state_->folder; }

// Makes the private staging folder. The count is checked before anything touches the disk, which
// also bounds the reserve at the end.
std::expected<ChapterBatch, EngineError> ChapterBatch::make(std::uint64_t count, std::string_view command) {
    if (count > kMaxBatchChapters) {
        return std::unexpected(bad(command, fmt::format("a book update supports at most {} chapters", kMaxBatchChapters)));
    }
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(EngineError::doc(fmt::format("{}: cannot stage chapter changes: {}", command, ec.message())));
    std::string pattern = (temp / ".velmora-book-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and holds the real folder name afterwards. The folder is created for its owner only.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected(EngineError::doc(
            fmt::format("{}: cannot stage chapter changes: {}", command, base::IoError::system(errno).text())));
    }
    // From the moment the folder is stored, State owns it, so a failure to open it below still
    // removes it from disk.
    auto state = std::make_unique<State>();
    state->command = std::string(command);
    state->folder = pattern;
    state->folder_fd = base::Fd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!state->folder_fd) {
        return std::unexpected(EngineError::doc(
            fmt::format("{}: cannot stage chapter changes: {}", command, base::IoError::system(errno).text())));
    }
    state->staged.reserve(static_cast<std::size_t>(count));
    return ChapterBatch(std::move(state));
}

// Encodes the document in the native format and parks the bytes in the batch folder; the chapter
// itself is untouched until commit. The order of the calls is the order in which commit replaces
// the chapters.
std::expected<void, EngineError> ChapterBatch::stage(const Book& book, std::string_view chapter, Document document,
                                                     FileStamp stamp) {
    std::vector<std::uint8_t> bytes;
    {
        // The document moves into this block so that it is destroyed at its end. Only the encoded
        // bytes are then held while the file is written.
        const Document held = std::move(document);
        auto encoded = velmora_format::save(held);
        if (!encoded) return std::unexpected(EngineError::doc(fmt::format("{}: {}", chapter, encoded.error().text())));
        bytes = std::move(*encoded);
    }
    const auto cannot = [&](const base::IoError& error) {
        return std::unexpected(EngineError::doc(fmt::format("{}: cannot stage changes: {}", chapter, error.text())));
    };
    auto file = base::atomic::TempFile::create(state_->folder_fd.get(), "chapter-", "", 0600);
    if (!file) return cannot(file.error());
    if (auto written = base::atomic::write_all(file->fd(), bytes); !written) return cannot(written.error());
    // Closing can bring out a late write error, and here that still stops the update before any
    // chapter is replaced. It also keeps a large batch from holding one descriptor per chapter.
    if (auto closed = file->close(); !closed) return cannot(closed.error());
    state_->staged.push_back(State::Staged{std::string(chapter), resolve(book, chapter), std::move(*file), stamp});
    return {};
}

// Uses up the batch: the state moves into a local, so every return path clears the staging folder
// and a second commit has nothing to work on. All stamps are checked in one pass, then the files
// are replaced in a second. The whole is not atomic: if the second of three chapters "a", "b", "c"
// fails, "a" stays replaced and the message ends with ["a"].
std::expected<void, EngineError> ChapterBatch::commit() && {
    const std::unique_ptr<State> state = std::move(state_);
    const auto failed = [&](const std::string& chapter, const std::string& reason,
                            const std::vector<std::string>& completed) {
        return std::unexpected(EngineError::doc(fmt::format("{}: failed to save chapter {}: {}; completed chapter paths: {}",
                                                            state->command, chapter, reason, book_path_list(completed))));
    };
    // Nothing is replaced when any chapter changed on disk since it was read.
    for (const State::Staged& entry : state->staged) {
        // A file that can no longer be inspected, for example because it was deleted, counts as
        // changed.
        auto now = book_stamp_of(entry.target);
        if (!now || *now != entry.stamp) return failed(entry.chapter, "changed on disk since it was read", {});
    }
    std::vector<std::string> completed;
    for (State::Staged& entry : state->staged) {
        if (auto replaced = io::replace_with(entry.target, state->folder / entry.file.name()); !replaced) {
            return failed(entry.chapter, replaced.error().text(), completed);
        }
        completed.push_back(entry.chapter);
        // The staged file is removed as soon as its chapter is in place.
        base::atomic::TempFile done = std::move(entry.file);
    }
    return {};
}

}  // namespace velmora_engine::cmd::book
