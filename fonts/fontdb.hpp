// The process-wide font database: the compiled-in faces, the system faces
// loaded on demand from the catalog of the system font folders, and the faces
// of each open document's font folder in numbered scopes. Every lookup goes
// through a scope view, `ScopedFonts`.
//
// Locks: the shared faces, the scopes, the catalog and the variation-instance
// cache are read-write locks; the document-file cache and the fallback memory
// are mutexes. They are taken one at a time, except that the fallback search
// takes the fallback mutex, then the catalog's lock, then the shared faces'.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/face.hpp"
#include "fonts/group.hpp"
#include "fonts/outline.hpp"

namespace velmora_fonts::fontdb {

// One face of an enumerated font file.
struct FaceEntry {
    std::uint32_t index = 0;
    std::string family;
    std::string style;
    std::vector<Variation> coordinates;
    friend bool operator==(const FaceEntry&, const FaceEntry&) = default;
};

// The faces of font file bytes: every face of a collection (at most 1,024),
// each named instance of a variable font in place of its default instance.
[[nodiscard]] std::vector<FaceEntry> enumerate_faces(sfnt::Bytes bytes);

// (family, style) from name IDs 16 / 1 and 17 / 2 (style "Regular" when absent).
[[nodiscard]] std::optional<std::pair<std::string, std::string>> face_names(const sfnt::Font& font);
// The weight-width-slope names (21, 22) when they differ from (family, style) ignoring case.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> wws_names(const sfnt::Font& font,
                                                                           std::string_view family,
                                                                           std::string_view style);

[[nodiscard]] bool has_face(const std::vector<FacePtr>& faces, std::string_view family, std::string_view style);

// The characters a cataloged face maps, as ascending inclusive ranges.
using Coverage = std::vector<std::pair<char32_t, char32_t>>;

// What the folder walk reads of one face.
struct ScannedFace {
    std::string family;
    std::string style;
    std::optional<std::pair<std::string, std::string>> typographic_names;
    std::optional<std::string> localised;
    std::optional<std::string> postscript_name;
    group::FontGroup group = group::FontGroup::Western;
    // The characters the face maps; shared by faces of one file with the same map.
    std::shared_ptr<const Coverage> coverage;
};

// One cataloged system face.
struct CatalogEntry : ScannedFace {
    std::filesystem::path path;
    // Whether the face may map `c` (no coverage read: it may).
    [[nodiscard]] bool may_cover(char32_t c) const;
};

// Reads the faces of one font file by byte ranges: headers, table records and
// the small naming tables, never the whole file. Counts the bytes it reads.
[[nodiscard]] std::vector<ScannedFace> file_face_names(const std::filesystem::path& path,
                                                       std::uint64_t* bytes_read = nullptr);

// The system font folders, in walk order.
[[nodiscard]] std::vector<std::filesystem::path> system_font_dirs();

[[nodiscard]] bool in_catalog_family(const CatalogEntry& entry, std::string_view family);

// "Arial (TT)" → "Arial": the name without a trailing format suffix in parentheses.
[[nodiscard]] std::optional<std::string_view> without_format_suffix(std::string_view family);

// The style text before any variation request, trimmed.
[[nodiscard]] std::string_view base_style(std::string_view style);

// The result of loading a document's font folder.
struct DocumentFonts {
    std::uint32_t scope = 0;
    std::size_t face_count = 0;
    std::vector<std::string> messages;
};

// The process-wide scope counter; the first scope is 1.
inline std::atomic<std::uint32_t> NEXT_SCOPE{1};

// A read-permission check: nothing when the path may be read, else a message.
using ReadCheck = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The Japanese fallback chain: the compiled-in Japanese families, then 11 system families.
[[nodiscard]] const std::vector<std::string>& japanese_chain();

// The serif test on the letter "l" (else "I"): true serif, false sans serif, nothing undecided.
[[nodiscard]] std::optional<bool> has_serifs(const FontFace& face);

// The last-resort face: the compiled-in Source Sans 3 Regular, built on first use.
[[nodiscard]] const FacePtr& last_resort_face();

// A style as the lookup lists it.
struct StyleTraits {
    bool italic = false;
    float weight = 400;
    std::string name;
    friend bool operator==(const StyleTraits&, const StyleTraits&) = default;
};

// A bold or italic request of `linked_style`.
enum class Toggle : std::uint8_t { Off, On, Unchanged };

// One variation axis of a family.
struct AxisInfo {
    std::string tag;
    std::string name;
    float minimum = 0;
    float default_value = 0;
    float maximum = 0;
    friend bool operator==(const AxisInfo&, const AxisInfo&) = default;
};

class FontDb;

// The font view of one document scope: its document faces first, then the
// shared faces, then the catalog.
class ScopedFonts {
public:
    ScopedFonts(FontDb& db, std::shared_ptr<const std::vector<FacePtr>> document_faces)
        : db_(&db), document_faces_(std::move(document_faces)) {}

    [[nodiscard]] FontDb& db() const { return *db_; }
    [[nodiscard]] const std::shared_ptr<const std::vector<FacePtr>>& document_faces() const {
        return document_faces_;
    }

    // Always a face: the family's best match, else the fixed fallbacks.
    [[nodiscard]] FacePtr face(std::string_view family, std::string_view style) const;
    [[nodiscard]] FacePtr find(std::string_view family, std::string_view style) const;
    [[nodiscard]] bool has_exact_family(std::string_view family) const;
    [[nodiscard]] std::optional<std::pair<std::string, std::string>> postscript_face(std::string_view name) const;
    [[nodiscard]] std::vector<StyleTraits> style_traits(std::string_view family) const;
    [[nodiscard]] std::vector<StyleTraits> named_style_traits(std::string_view family, bool typographic) const;
    [[nodiscard]] std::vector<std::string> styles(std::string_view family) const;
    [[nodiscard]] std::pair<bool, float> traits_of(std::string_view family, std::string_view style) const;
    [[nodiscard]] std::optional<std::string> linked_style(std::string_view family, std::string_view style,
                                                          Toggle bold, Toggle italic) const;
    [[nodiscard]] std::vector<AxisInfo> axes(std::string_view family, std::string_view style) const;
    [[nodiscard]] std::vector<group::FamilyInfo> family_infos() const;

    // A face other than `excluded` (a face id; 0 excludes nothing) that covers the character,
    // chosen by script and language; may load cataloged families and files.
    [[nodiscard]] FacePtr fallback_for(char32_t c, std::uint32_t excluded, std::optional<std::string_view> language) const;
    // A colour emoji face (pictures, not outlines) that covers the character, for an emoji
    // presentation sequence (a keycap, a character with variation selector 16); may load
    // cataloged families. None when no such face is installed.
    [[nodiscard]] FacePtr color_emoji_for(char32_t c) const;
    // The kind of a family's representative face and when its file was added; a family that is
    // not loaded is classified from a throwaway face of its cataloged file.
    [[nodiscard]] std::optional<std::pair<kind::FaceKind, std::optional<FileTime>>> family_kind(std::string_view family) const;
    // The same among loaded faces only.
    [[nodiscard]] FacePtr loaded_fallback(char32_t c, std::uint32_t excluded) const;

private:
    [[nodiscard]] FacePtr instance(std::string_view family, std::string_view style) const;
    [[nodiscard]] FacePtr system_fallback(char32_t c, std::uint32_t excluded) const;
    // The faces of a family other than `excluded`, loading it from the catalog once, upright and
    // nearest the regular weight first.
    [[nodiscard]] std::vector<FacePtr> family_faces(std::string_view family, std::uint32_t excluded) const;

    FontDb* db_;
    std::shared_ptr<const std::vector<FacePtr>> document_faces_;
};

namespace detail {

// Key of the variation-instance cache: the base face and its settings,
// sorted by tag, values rounded to 1/64.
struct InstanceKey {
    std::uint32_t face = 0;
    std::vector<std::pair<sfnt::Tag, std::int64_t>> settings;
    friend auto operator<=>(const InstanceKey&, const InstanceKey&) = default;
};

struct DocumentFile {
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    std::vector<FacePtr> faces;
};

}  // namespace detail

class FontDb {
public:
    // Instances kept per base face before entries no one else holds are evicted.
    static constexpr std::size_t kMaxInstancesPerFace = 256;

    explicit FontDb(std::vector<std::filesystem::path> font_dirs);
    FontDb(const FontDb&) = delete;
    FontDb& operator=(const FontDb&) = delete;

    // The process-wide database, built on first call from the system font folders.
    [[nodiscard]] static FontDb& global();
    // A new database with the compiled-in faces and the given folders to catalog.
    [[nodiscard]] static std::unique_ptr<FontDb> with_font_dirs(std::vector<std::filesystem::path> font_dirs);

    [[nodiscard]] const std::vector<std::filesystem::path>& font_dirs() const { return font_dirs_; }

    // Faces made from file bytes, leaving out (family, style) pairs already shared.
    [[nodiscard]] std::vector<FacePtr> new_faces(std::vector<std::uint8_t> bytes, const FontSource& source);
    [[nodiscard]] std::vector<FacePtr> new_faces(const sfnt::FontData& data, const FontSource& source);
    // Adds faces to the shared list (each (family, style) once); returns how many were added.
    std::size_t insert_faces(std::vector<FacePtr> faces);
    [[nodiscard]] bool is_loaded(std::string_view family) const;
    [[nodiscard]] ScopedFonts scoped(std::uint32_t scope);
    void close_scope(std::uint32_t scope);
    // A copy of the shared faces list.
    [[nodiscard]] std::vector<FacePtr> shared_faces() const;

    // The catalog of system font faces.
    static void scan_in_background(FontDb& db);
    // Whether the catalog of the system folders is still to be built; never waits.
    [[nodiscard]] bool catalog_pending() const { return !catalog_done_.load(); }
    void ensure_catalog();
    std::size_t scan_font_dirs();
    [[nodiscard]] bool load_cataloged(std::string_view family);
    // A face for the interface's own text: the family's best match among the shared faces and
    // the faces loaded for the interface, else nothing. A family found in neither is loaded from
    // the catalog into the interface's faces, which no scope sees: what a document falls back to
    // never depends on what the interface has loaded. A document naming such a family loads it
    // into the shared faces as usual.
    [[nodiscard]] FacePtr interface_face(std::string_view family, std::string_view style);
    // A copy of the catalog, after it is complete.
    [[nodiscard]] std::vector<CatalogEntry> catalog();

    // Document font folders.
    [[nodiscard]] DocumentFonts load_document_fonts(const std::filesystem::path& folder, const ReadCheck& check);

    // Glyph outlines: cached by (face id, glyph); glyph 0 of a face whose
    // missing glyph is empty gives the missing-glyph box.
    [[nodiscard]] OutlinePtr outline(const FontFace& face, std::uint32_t glyph);
    [[nodiscard]] static std::optional<Outline> missing_box(const FontFace& face);
    [[nodiscard]] std::size_t cached_outline_count() const;

    // Family queries of scope 0.
    [[nodiscard]] bool has_family(std::string_view family);
    [[nodiscard]] std::vector<std::string> styles(std::string_view family);

    // A number that changes whenever the families any scope lists may change: faces added to
    // the shared list, the catalog built, a document scope opened or closed.
    [[nodiscard]] std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // Bytes read from font files so far (catalog walk, document folders, loads, fallback).
    [[nodiscard]] std::uint64_t bytes_read() const { return bytes_read_.load(); }
    // Number of instances cached for a base face (for tests).
    [[nodiscard]] std::size_t instance_count(std::uint32_t base_face) const;

private:
    friend class ScopedFonts;

    [[nodiscard]] std::vector<FacePtr> document_file(const sfnt::FontData& data, const std::filesystem::path& path);
    [[nodiscard]] FacePtr cache_instance(detail::InstanceKey key, FacePtr face);
    [[nodiscard]] FacePtr cached_instance(const detail::InstanceKey& key) const;
    void count_read(std::uint64_t n) { bytes_read_.fetch_add(n); }
    void bump_generation() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    [[nodiscard]] bool any_shared_covers(char32_t c) const;
    // The faces of the cataloged files of a family that are not shared yet; counts the bytes read.
    [[nodiscard]] std::vector<FacePtr> read_cataloged(std::string_view family);

    std::vector<std::filesystem::path> font_dirs_;

    mutable std::shared_mutex faces_lock_;
    std::vector<FacePtr> faces_;

    // Taken for a whole interface lookup, so a family is loaded for the interface once.
    std::mutex interface_lock_;
    std::shared_ptr<const std::vector<FacePtr>> interface_faces_ = std::make_shared<const std::vector<FacePtr>>();

    mutable std::shared_mutex scopes_lock_;
    std::map<std::uint32_t, std::shared_ptr<const std::vector<FacePtr>>> scopes_;

    std::mutex document_files_lock_;
    std::map<std::filesystem::path, detail::DocumentFile> document_files_;

    mutable std::shared_mutex instances_lock_;
    std::map<detail::InstanceKey, FacePtr> instances_;

    mutable std::shared_mutex catalog_lock_;
    std::vector<CatalogEntry> catalog_;
    std::once_flag catalog_ready_;
    std::atomic<bool> catalog_done_{false};

    mutable std::mutex outlines_lock_;
    std::unordered_map<std::uint64_t, OutlinePtr> outlines_;

    std::mutex fallback_lock_;
    std::set<std::string, std::less<>> tried_families_;
    std::set<char32_t> chars_without_face_;

    std::atomic<std::uint64_t> bytes_read_{0};
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace velmora_fonts::fontdb
