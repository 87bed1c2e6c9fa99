/*
 * Builds a catalog of the installed font faces from a few small tables of each file, and loads
 * whole files once a family is asked for. The folder walk hands every font file to a function that
 * finds the faces in it, and each face is named, grouped and given its character coverage from a
 * small font put together in memory. Readers go through a gate that runs the walk once and then
 * share the list under a read-write lock. Loading looks up a family's paths in that list; the
 * faces go either into the database or into a separate list for the interface.
 */
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include "fonts/files.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/log.hpp"
#include "fonts/text.hpp"

namespace velmora_fonts::fontdb {

namespace {

// Lengths and counts come from the font file itself, so they are bounded before anything that size
// is read. A table over its limit counts as missing, while a collection with more faces is cut to
// the first 256.
constexpr std::uint32_t kMaxCatalogCollectionFaces = 256;
constexpr std::uint64_t kMaxNameTable = 1'048'576;
constexpr std::uint64_t kMaxSmallTable = 65'536;
constexpr std::uint64_t kMaxCmapTable = 4'194'304;

using TableList = std::vector<std::pair<sfnt::Tag, std::vector<std::uint8_t>>>;

// Appends the entries of a folder whose names start with the prefix, without asking whether they
// are folders. A folder that cannot be opened adds nothing.
void add_listed(std::vector<std::filesystem::path>& out, const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string entry = it->path().filename().string();
        if (entry.starts_with(prefix)) out.push_back(folder / entry);
    }
}

bool catalog_is_dir(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// Linux folders: the font folders fontconfig is configured with (read without building its
// font list), else the usual places.
void add_linux_dirs(std::vector<std::filesystem::path>& out) {
    std::vector<std::filesystem::path> found;
    if (FcConfig* config = FcInitLoadConfig()) {
        // The strings belong to the list, so they are copied into paths before the list is
        // released. The list and the configuration are both the caller's to free.
        if (FcStrList* list = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(list)) found.emplace_back(reinterpret_cast<const char*>(dir));
            FcStrListDone(list);
        }
        FcConfigDestroy(config);
    }
    if (found.empty()) {
        found = {"/usr/share/fonts", "/usr/local/share/fonts"};
        const char* home = std::getenv("HOME");
        const char* data_home = std::getenv("XDG_DATA_HOME");
        // A non-empty XDG_DATA_HOME takes the place of .local/share in the home folder: with /data
        // it gives /data/fonts. The .fonts folder is added in both cases if HOME is set.
        if (data_home && *data_home) {
            found.push_back(std::filesystem::path(data_home) / "fonts");
        } else if (home) {
            found.push_back(std::filesystem::path(home) / ".local/share/fonts");
        }
        if (home) found.push_back(std::filesystem::path(home) / ".fonts");
    }
    out.insert(out.end(), found.begin(), found.end());
}

// The coverage of a character map read from disk, computed by the font reader
// from a file of the "cmap" and "maxp" tables alone.
std::shared_ptr<const Coverage> catalog_coverage(const std::vector<std::uint8_t>& cmap,
                                                 const std::optional<std::vector<std::uint8_t>>& maxp) {
    TableList tables{{sfnt::tag("cmap"), cmap}};
    if (maxp) tables.emplace_back(sfnt::tag("maxp"), *maxp);
    const auto file = group::sfnt(std::move(tables));
    if (!file) return nullptr;
    // HarfBuzz does not copy memory handed over as read-only, so the assembled file has to outlive
    // the blob and the face. Both are released before the function returns.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file->data()), static_cast<unsigned>(file->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_set_t* set = hb_set_create();
    hb_face_collect_unicodes(face, set);
    auto coverage = std::make_shared<Coverage>();
    // The invalid value tells HarfBuzz to start with the first range. The ranges come in ascending
    // order without overlap, both ends included, and the binary search in may_cover depends on
    // that.
    hb_codepoint_t first = HB_SET_VALUE_INVALID;
    hb_codepoint_t last = HB_SET_VALUE_INVALID;
    while (hb_set_next_range(set, &first, &last)) coverage->emplace_back(first, last);
    hb_set_destroy(set);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return coverage;
}

// Where a table lies, as the font's directory states it. The offset counts from the start of the
// file, also for a face inside a collection.
struct TableRecord {
    std::uint32_t offset;
    std::uint32_t length;
};

// What the faces of one file share while it is scanned. The reader is held by reference and must
// outlive this.
struct FileScan {
    files::RangeReader& file;
    // Coverage of each character map already read in this file, by its (offset, length).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_ptr<const Coverage>> coverages;
};

// Reads one face whose table directory starts at the offset. A face without a readable name table,
// or whose names cannot be worked out, gives nothing and is left out of the catalog.
std::optional<ScannedFace> scan_face(FileScan& scan, std::uint64_t offset) {
    const auto header = scan.file.read(offset, 12);
    if (!header) return std::nullopt;
    const std::uint16_t count = sfnt::be16(header->data() + 4);
    // The directory follows the 12-byte header with 16 bytes a table: tag at 0, offset at 8,
    // length at 12. A font of 20 tables needs 320 bytes here, and the 16-bit count keeps the read
    // below 1 MB.
    const auto records = scan.file.read(offset + 12, std::uint64_t{count} * 16);
    if (!records) return std::nullopt;
    std::map<sfnt::Tag, TableRecord> tables;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = records->data() + i * 16;
        // If a tag is listed twice, the first record stays.
        tables.emplace(sfnt::be32(r), TableRecord{sfnt::be32(r + 8), sfnt::be32(r + 12)});
    }
    // A missing table, one over the limit and one that cannot be read look the same to the code
    // below. Only the name table is required.
    const auto read_table = [&](std::string_view name, std::uint64_t limit) -> std::optional<std::vector<std::uint8_t>> {
        const auto it = tables.find(sfnt::tag(name));
        if (it == tables.end() || it->second.length > limit) return std::nullopt;
        return scan.file.read(it->second.offset, it->second.length);
    };
    auto name_table = read_table("name", kMaxNameTable);
    if (!name_table) return std::nullopt;
    TableList loose{{sfnt::tag("name"), std::move(*name_table)}};
    if (auto os2 = read_table("OS/2", kMaxSmallTable)) loose.emplace_back(sfnt::tag("OS/2"), std::move(*os2));
    if (auto meta = read_table("meta", kMaxSmallTable)) loose.emplace_back(sfnt::tag("meta"), std::move(*meta));
    // The naming functions work on an opened font, so the tables read so far are made into one.
    // The list is passed as a copy here because the character map may still be added to it further
    // down.
    const auto assembled = group::sfnt(loose);
    if (!assembled || assembled->size() < 12) return std::nullopt;
    const auto font = sfnt::Font::open(*assembled, 0);
    if (!font) return std::nullopt;
    auto names = face_names(*font);
    if (!names) return std::nullopt;

    ScannedFace face;
    face.family = std::move(names->first);
    face.style = std::move(names->second);

    // The character map: for the group of a face that declares none (as the menu needs),
    // and for the coverage the fallback search consults before it reads a whole file.
    std::optional<std::vector<std::uint8_t>> cmap;
    if (const auto it = tables.find(sfnt::tag("cmap")); it != tables.end()) {
        // Faces of a collection often point at the same character map. With the same offset and
        // length, the second face takes over the first one's coverage without computing it again.
        const std::pair key{it->second.offset, it->second.length};
        if (const auto known = scan.coverages.find(key); known != scan.coverages.end()) {
            face.coverage = known->second;
        }
        // The map is read if its coverage is still unknown or if the face declares no group. In
        // the second case the bytes are needed for the grouping, even when the coverage came from
        // an earlier face.
        if (!face.coverage || !group::declared_group(*font, face.family)) {
            cmap = read_table("cmap", kMaxCmapTable);
            if (cmap && !face.coverage) {
                auto maxp = read_table("maxp", kMaxSmallTable);
                face.coverage = catalog_coverage(*cmap, maxp);
                scan.coverages.emplace(key, face.coverage);
            }
        }
    }

    if (const auto declared = group::declared_group(*font, face.family)) {
        face.group = *declared;
        face.localised = group::classify(*font, face.family).second;
    } else {
        // Without a declared group the face is classified again from a font that includes the
        // character map. If the map was missing or too large, the other tables have to do. The
        // bytes are moved away here, so the coverage must have been computed before.
        if (cmap) loose.emplace_back(sfnt::tag("cmap"), std::move(*cmap));
        const auto with_cmap = group::sfnt(std::move(loose));
        if (!with_cmap) return std::nullopt;
        const auto font2 = sfnt::Font::open(*with_cmap, 0);
        if (!font2) return std::nullopt;
        auto [g, localised] = group::classify(*font2, face.family);
        face.group = g;
        face.localised = std::move(localised);
    }
    // Name 6 is the PostScript name in the OpenType name table.
    face.postscript_name = name(*font, {6});
    face.typographic_names = wws_names(*font, face.family, face.style);
    return face;
}

}  // namespace

// Says whether the face might have the character. With unknown coverage the answer is yes, so a
// yes does not prove that the glyph is there.
bool CatalogEntry::may_cover(char32_t c) const {
    if (!coverage) return true;
    // Finds the first range that starts after the character; only the range before it can hold it.
    // With the ranges 65 to 90 and 97 to 122, 100 falls in the second, while 95 is checked against
    // the first and fails. For 50 there is no range before, and that test must come first because
    // nothing precedes the beginning.
    const auto it = std::upper_bound(coverage->begin(), coverage->end(), c,
                                     [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
    return it != coverage->begin() && c <= std::prev(it)->second;
}

// Lists the folders of macOS and Linux together, many of them without checking that they exist.
// The walk skips those it cannot open and those it has already visited.
std::vector<std::filesystem::path> system_font_dirs() {
    std::vector<std::filesystem::path> out{"/System/Library/Fonts", "/Library/Fonts"};
    if (const char* home = std::getenv("HOME")) out.push_back(std::filesystem::path(home) / "Library/Fonts");
    add_listed(out, "/System/Library/AssetsV2", "com_apple_MobileAsset_Font");
    add_listed(out, "/System/Library/AssetsV2/PreinstalledAssetsV2/InstallWithOs", "com_apple_MobileAsset_Font");
    for (const char* app : {"Microsoft Word", "Microsoft Excel", "Microsoft PowerPoint", "Microsoft Outlook"}) {
        const std::filesystem::path p = std::filesystem::path("/Applications") / (std::string(app) + ".app") /
                                        "Contents/Resources/DFonts";
        if (catalog_is_dir(p)) {
            out.push_back(p);
            // The first application found is enough, so at most one of these folders is added.
            break;
        }
    }
    add_linux_dirs(out);
    return out;
}

// Returns the faces of a font file or collection. The byte count is added to the caller's number,
// so one counter can run through many files; it may be null.
std::vector<ScannedFace> file_face_names(const std::filesystem::path& path, std::uint64_t* bytes_read) {
    std::vector<ScannedFace> out;
    files::RangeReader file(path);
    if (!file.is_open()) return out;
    FileScan scan{file, {}};
    // A plain font file has its one directory at offset 0. For a collection this is replaced by
    // the offsets it lists.
    std::vector<std::uint64_t> offsets{0};
    if (const auto header = file.read(0, 12)) {
        if (sfnt::be32(header->data()) == sfnt::tag("ttcf")) {
            const std::uint32_t n = std::min(sfnt::be32(header->data() + 8), kMaxCatalogCollectionFaces);
            // Cleared before the list is read: a collection whose list cannot be read then gives
            // no faces, rather than being taken for a plain font at offset 0.
            offsets.clear();
            if (const auto table = file.read(12, std::uint64_t{n} * 4)) {
                for (std::size_t i = 0; i < n; ++i) offsets.push_back(sfnt::be32(table->data() + 4 * i));
            }
        }
        for (const std::uint64_t offset : offsets) {
            // A face that cannot be read is passed over and the others in the file are kept.
            if (auto face = scan_face(scan, offset)) out.push_back(std::move(*face));
        }
    }
    if (bytes_read) *bytes_read += file.bytes_read();
    return out;
}

// A face belongs to a family by its plain family name or by its typographic one. Upper and lower
// case are equal for ASCII letters.
bool in_catalog_family(const CatalogEntry& entry, std::string_view family) {
    return eq_ascii_ci(entry.family, family) ||
           (entry.typographic_names && eq_ascii_ci(entry.typographic_names->first, family));
}

// Takes a format note off the end of a family name: "Foo Sans (TTF)" gives "Foo Sans". "Foo
// (Bold)" and a bare "(TTF)" give nothing, which tells the caller that there was no such suffix.
// The result points into the string passed in, which must stay alive.
std::optional<std::string_view> without_format_suffix(std::string_view family) {
    const std::string_view trimmed = text::trim_end(family);
    if (!trimmed.ends_with(')')) return std::nullopt;
    const std::string_view body = trimmed.substr(0, trimmed.size() - 1);
    const std::size_t open = body.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view prefix = text::trim_end(body.substr(0, open));
    if (prefix.empty()) return std::nullopt;
    const std::string_view inner = text::trim(body.substr(open + 1));
    for (const std::string_view suffix : {"otf", "tt", "ttf", "ttc", "t1"}) {
        if (eq_ascii_ci(inner, suffix)) return prefix;
    }
    return std::nullopt;
}

void FontDb::ensure_catalog() {
    // Callers that arrive during the walk wait here until it is done, so the catalog is filled
    // when this returns. If the walk throws, the next caller tries again. The walk must not call
    // this method itself, or it would wait for its own end.
    std::call_once(catalog_ready_, [this] {
        (void)scan_font_dirs();
        catalog_done_.store(true);
    });
}

// Starts the walk early so that a later reader finds it done or under way. The thread is detached
// and keeps a reference, so the database must live at least until the walk ends.
void FontDb::scan_in_background(FontDb& db) {
    if (db.catalog_done_.load()) return;
    try {
        std::thread worker([&db] {
            // Linux allows 15 characters in a thread name.
            pthread_setname_np(pthread_self(), "font-scan");
            db.ensure_catalog();
        });
        worker.detach();
    } catch (const std::system_error&) {
        // The catalog is then built by its first reader.
    }
}

// Walks the font folders and replaces the whole catalog, returning the number of faces. The
// entries are collected in a local list, so readers are not blocked while files are read.
std::size_t FontDb::scan_font_dirs() {
    std::vector<std::filesystem::path> stack = font_dirs_;
    std::set<std::filesystem::path> visited;
    std::vector<CatalogEntry> entries;
    std::uint64_t read = 0;
    while (!stack.empty()) {
        const std::filesystem::path folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        // Folders are remembered by their resolved path. Links are followed below, so a link back
        // to a parent folder would otherwise keep the walk going round, and a folder reached in
        // two ways would be listed twice.
        std::filesystem::path key = std::filesystem::canonical(folder, ec);
        if (ec) key = folder;
        if (!visited.insert(key).second) continue;
        std::filesystem::directory_iterator it(folder, ec);
        if (ec) continue;
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::filesystem::path path = folder / it->path().filename();
            std::error_code status_ec;
            if (std::filesystem::is_directory(path, status_ec)) {
                stack.push_back(path);
            } else if (files::is_font_file_name(path)) {
                for (ScannedFace& face : file_face_names(path, &read)) {
                    CatalogEntry entry;
                    // Moves the scanned part of the entry and leaves the path to be set. A
                    // collection with four faces makes four entries with the same path.
                    static_cast<ScannedFace&>(entry) = std::move(face);
                    entry.path = path;
                    entries.push_back(std::move(entry));
                }
            }
        }
    }
    count_read(read);
    const std::size_t count = entries.size();
    log(LogLevel::Debug, kFontDbTarget, fmt::format("cataloged {} system font faces", count));
    // The lock is taken for the exchange alone, so a reader sees either the old list or the
    // complete new one.
    std::unique_lock lock(catalog_lock_);
    catalog_ = std::move(entries);
    bump_generation();
    return count;
}

std::vector<CatalogEntry> FontDb::catalog() {
    ensure_catalog();
    std::shared_lock lock(catalog_lock_);
    // Returns a copy, made while the lock is held, so the caller can go through it without a lock.
    return catalog_;
}

// Opens the files that hold a family. Their paths are gathered under the lock and the files are
// read after it is released. Faces of other families in the same file are returned too.
std::vector<FacePtr> FontDb::read_cataloged(std::string_view family) {
    ensure_catalog();
    std::vector<std::filesystem::path> paths;
    {
        std::shared_lock lock(catalog_lock_);
        for (const CatalogEntry& e : catalog_) {
            if (in_catalog_family(e, family)) paths.push_back(e.path);
        }
    }
    // A collection turns up once for each matching face. Removing duplicates works on neighbours,
    // so the sort has to come first; it also fixes the order in which files are loaded.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<FacePtr> faces;
    for (const std::filesystem::path& path : paths) {
        // Installed files are mapped rather than read: a large collection (the
        // CJK faces) takes memory only for the tables and glyphs that are used.
        sfnt::FontData data;
        if (auto mapped = files::map_installed(path, std::numeric_limits<std::uint64_t>::max())) {
            // The data shares ownership of the mapping, which keeps the mapped bytes valid for as
            // long as the faces use them.
            data = sfnt::FontData::shared(std::move(mapped->owner), mapped->bytes);
        } else {
            files::ReadResult file = files::read_up_to(path, std::numeric_limits<std::uint64_t>::max());
            // A file that can be neither mapped nor read is skipped, and the family's other files
            // still load.
            if (file.error) continue;
            data = sfnt::FontData::owned(std::move(file.bytes));
        }
        // Counts the full size, also for a mapped file of which only parts may ever reach memory.
        count_read(data.size());
        for (FacePtr& f : new_faces(data, FontSource::system_file(path))) faces.push_back(std::move(f));
    }
    return faces;
}

bool FontDb::load_cataloged(std::string_view family) { return insert_faces(read_cataloged(family)) > 0; }

FacePtr FontDb::interface_face(std::string_view family, std::string_view style) {
    // Held through the loading as well, so two callers who want the same new family do not both
    // read its files.
    std::lock_guard lock(interface_lock_);
    if (FacePtr f = ScopedFonts(*this, interface_faces_).find(family, style)) return f;
    std::vector<FacePtr> loaded = read_cataloged(family);
    if (loaded.empty()) return nullptr;
    // The new faces go into a copy that then replaces the list. Whoever still holds the old list
    // sees it unchanged.
    auto faces = std::make_shared<std::vector<FacePtr>>(*interface_faces_);
    for (FacePtr& f : loaded) {
        // The check is made against the growing list, so two loaded faces with the same family and
        // style are also reduced to the first.
        if (!has_face(*faces, f->family, f->style)) faces->push_back(std::move(f));
    }
    interface_faces_ = std::move(faces);
    return ScopedFonts(*this, interface_faces_).find(family, style);
}

}  // namespace velmora_fonts::fontdb
