/*
 * Loads the font files in a document's folder and publishes their faces as a scope. The folder and
 * its font files pass the caller's check, then the files are sorted and read within limits on
 * their number, size and total. Refusals become messages in the result and warnings in the log.
 * Faces made from a file are kept under its path with its size and modification time, so a later
 * load of the unchanged file needs no reading.
 */
#include <sys/stat.h>

#include <algorithm>

#include "fonts/files.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/log.hpp"

namespace velmora_fonts::fontdb {

namespace {

constexpr std::size_t kMaxDocumentFiles = 200;
// In bytes, 256 MB for a file and 512 MB for a folder: two files of full size just fit.
constexpr std::uint64_t kMaxDocumentFile = 268'435'456;
constexpr std::uint64_t kMaxDocumentFolder = 536'870'912;

struct DocFileMeta {
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
};

std::optional<DocFileMeta> doc_file_meta(const std::filesystem::path& path) {
    // stat follows symbolic links, so size and time are those of the target file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    DocFileMeta meta;
    meta.size = static_cast<std::uint64_t>(st.st_size);
    meta.modified = FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return meta;
}

std::string doc_display_name(const std::filesystem::path& path) {
    const std::filesystem::path file = path.filename();
    // A path that ends in a slash has no file name and is shown whole.
    return file.empty() ? path.string() : file.string();
}

}  // namespace

// Entries that make_face turns down are left out, so a file can still give its other faces. An
// empty answer means that no face could be made.
std::vector<FacePtr> FontDb::document_file(const sfnt::FontData& data, const std::filesystem::path& path) {
    std::vector<FacePtr> faces;
    for (FaceEntry& e : enumerate_faces(data.bytes())) {
        if (FacePtr face = make_face(data, FontSource::document_file(path), e.index, std::move(e.family),
                                     std::move(e.style), std::move(e.coordinates))) {
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

DocumentFonts FontDb::load_document_fonts(const std::filesystem::path& folder, const ReadCheck& check) {
    DocumentFonts result;
    // An engaged answer from the check is a refusal, and its text is the message.
    if (auto refused = check(folder)) {
        result.messages.push_back(std::move(*refused));
        return result;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that can't be listed, a missing one for instance, gives an empty result without a
    // message.
    if (ec) return result;
    std::vector<std::filesystem::path> kept;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // An error midway ends the listing, and the files found so far are still loaded.
        if (ec) break;
        const std::filesystem::path path = folder / it->path().filename();
        if (!files::is_font_file_name(path)) continue;
        if (auto refused = check(path)) {
            result.messages.push_back(std::move(*refused));
            continue;
        }
        std::error_code kind_ec;
        if (std::filesystem::is_regular_file(path, kind_ec)) kept.push_back(path);
    }
    // Directory order is unspecified. Sorting makes it repeatable which files fall to the limits
    // and which of two like-named faces wins.
    std::sort(kept.begin(), kept.end());

    std::uint64_t total = 0;
    std::vector<FacePtr> folder_faces;
    for (std::size_t n = 0; n < kept.size(); ++n) {
        // Files refused further down count towards this limit as well. With 203 files the message
        // speaks of 3 more.
        if (n == kMaxDocumentFiles) {
            result.messages.push_back(fmt::format("{} more font files not loaded (at most {} are)",
                                                  kept.size() - kMaxDocumentFiles, kMaxDocumentFiles));
            break;
        }
        const std::filesystem::path& path = kept[n];
        const std::string display = doc_display_name(path);
        const auto refuse = [&](std::string_view reason) {
            result.messages.push_back(fmt::format("{}: {}", display, reason));
        };
        const std::string over_folder = fmt::format("over the {} MB the folder's fonts may take in all",
                                                    kMaxDocumentFolder / 1'048'576);
        const std::string too_large = fmt::format("larger than {} MB", kMaxDocumentFile / 1'048'576);

        DocFileMeta meta;
        if (const auto m = doc_file_meta(path)) {
            meta = *m;
            // Judged by the stat size, so an oversized file is turned away before its bytes are
            // read.
            if (meta.size > kMaxDocumentFile) {
                refuse(too_large);
                continue;
            }
            if (total + meta.size > kMaxDocumentFolder) {
                refuse(over_folder);
                continue;
            }
        } else {
            // Without a stat answer the size stays 0, and the read below decides what the file
            // weighs.
            meta.modified.reset();
            if (total > kMaxDocumentFolder) {
                refuse(over_folder);
                continue;
            }
        }
        // The test keeps the unsigned subtraction from wrapping round.
        const std::uint64_t budget = total > kMaxDocumentFolder ? 0 : kMaxDocumentFolder - total;

        std::vector<FacePtr> faces;
        std::uint64_t amount = 0;
        bool cached = false;
        {
            // Held for the lookup alone, not for the read, so a slow file does not block other
            // loads. Two threads may then read the same file, and the later one replaces the
            // entry.
            std::lock_guard lock(document_files_lock_);
            const auto hit = document_files_.find(path);
            if (hit != document_files_.end() && hit->second.size == meta.size && hit->second.modified == meta.modified) {
                faces = hit->second.faces;
                amount = hit->second.size;
                cached = true;
            }
        }
        if (!cached) {
            // One byte over the limit is asked for, so that getting all of it shows a file that is
            // too large, even if stat gave a smaller size.
            files::ReadResult file = files::read_up_to(path, kMaxDocumentFile + 1);
            if (file.error) {
                refuse(fmt::format("can't be read ({})", *file.error));
                continue;
            }
            count_read(file.bytes.size());
            amount = file.bytes.size();
            if (amount == kMaxDocumentFile + 1) {
                refuse(too_large);
                continue;
            }
            // The file may have changed since stat, so the larger of the two sizes is held against
            // the budget.
            if (std::max(amount, meta.size) > budget) {
                refuse(over_folder);
                continue;
            }
            faces = document_file(sfnt::FontData::owned(std::move(file.bytes)), path);
            if (faces.empty()) {
                refuse("not a font Velmora can read");
                continue;
            }
            std::lock_guard lock(document_files_lock_);
            // Files that failed above are not kept, and the next load tries them again.
            document_files_[path] = detail::DocumentFile{meta.size, meta.modified, faces};
        }
        total = total > std::numeric_limits<std::uint64_t>::max() - amount ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + amount;
        for (FacePtr& f : faces) {
            // On a shared family and style the face met first, in path order, stays.
            if (!has_face(folder_faces, f->family, f->style)) folder_faces.push_back(std::move(f));
        }
    }

    for (const std::string& message : result.messages) {
        log(LogLevel::Warn, kFontDbTarget, fmt::format("{}: {}", folder.string(), message));
    }
    if (!folder_faces.empty()) {
        // A scope number is drawn just when there are faces to publish; otherwise the result keeps
        // its default scope.
        result.scope = NEXT_SCOPE.fetch_add(1);
        result.face_count = folder_faces.size();
        auto list = std::make_shared<const std::vector<FacePtr>>(std::move(folder_faces));
        std::unique_lock lock(scopes_lock_);
        scopes_.emplace(result.scope, std::move(list));
        // The list goes in before the generation is raised, so whoever reacts to the new number
        // finds the scope in place.
        bump_generation();
    }
    return result;
}

}  // namespace velmora_fonts::fontdb
