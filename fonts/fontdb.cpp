/*
 * Turns font bytes into faces and keeps the lists they are looked up in: shared faces, document
 * scopes and cached variation instances, each behind its own read-write lock. File bytes are first
 * enumerated into entries, then made into faces without a lock held, and finally inserted under
 * the exclusive lock, where duplicates are checked again. Lookups hand out copies or shared
 * pointers, so callers work on them after the lock is released. Adding shared faces or closing a
 * scope raises the generation number.
 */
#include "fonts/fontdb.hpp"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "fonts/embedded.hpp"
#include "fonts/tovel.hpp"

namespace velmora_fonts::fontdb {

namespace {

constexpr std::uint32_t kMaxCollectionFaces = 1024;

// The faces borrow these bytes instead of copying them, so the bytes must stay valid as long as
// the faces do.
void add_compiled_in(std::vector<FacePtr>& faces, std::span<const std::uint8_t> bytes) {
    const sfnt::FontData data = sfnt::FontData::borrowed(bytes);
    for (FaceEntry& e : enumerate_faces(bytes)) {
        if (FacePtr face = make_face(data, FontSource::compiled_in(), e.index, std::move(e.family), std::move(e.style),
                                     std::move(e.coordinates))) {
            faces.push_back(std::move(face));
        }
    }
}

}  // namespace

std::vector<FaceEntry> enumerate_faces(sfnt::Bytes bytes) {
    std::vector<FaceEntry> out;
    if (bytes.size() < 12) return out;
    std::uint32_t n = 1;
    if (sfnt::is_collection(bytes)) {
        n = sfnt::be32(bytes.data() + 8);
        // The sum is done in 64 bits: a count of 0x40000000 needs 4,294,967,308 bytes, which would
        // wrap to 12 in 32 bits and pass. The declared count is tested before the cap, so a
        // collection with a cut-off offset table yields no faces at all.
        if (12 + 4 * std::uint64_t{n} > bytes.size()) return out;
        n = std::min(n, kMaxCollectionFaces);
    } else if (!sfnt::Font::open(bytes, 0)) {
        return out;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto font = sfnt::Font::open(bytes, i);
        // A face that does not open or has no names is skipped alone; the others keep their index
        // in the file.
        if (!font) continue;
        auto names = face_names(*font);
        if (!names) continue;
        std::vector<FaceEntry> instances;
        if (const auto fvar = sfnt::read_fvar(*font); fvar && !fvar->instances.empty()) {
            // One pass over the name records and a set of the names seen keep a font with
            // thousands of instances linear.
            const sfnt::NameIndex names_by_id(*font);
            std::unordered_set<std::string> seen;
            for (const sfnt::FvarInstance& inst : fvar->instances) {
                const std::array<std::uint16_t, 1> id{inst.subfamily_name_id};
                auto label = names_by_id.text(id);
                if (!label || label->empty()) continue;
                std::string folded = *label;
                for (char& ch : folded) {
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                }
                // Names that differ only in ASCII case count as one, so of "Bold" and "BOLD" the
                // first stays. Lookups ignore case as well and could not tell them apart.
                if (!seen.insert(std::move(folded)).second) continue;
                FaceEntry e{i, names->first, std::move(*label), {}};
                // Coordinates pair with axes by position, so an instance must not have more
                // coordinates than the font has axes.
                for (std::size_t k = 0; k < inst.coordinates.size(); ++k) {
                    e.coordinates.push_back({fvar->axes[k].tag, inst.coordinates[k]});
                }
                instances.push_back(std::move(e));
            }
        }
        // Also reached when a variable font has instances but none with a usable name; the font is
        // then listed once with its default coordinates.
        if (instances.empty()) {
            out.push_back({i, std::move(names->first), std::move(names->second), {}});
        } else {
            for (FaceEntry& e : instances) out.push_back(std::move(e));
        }
    }
    return out;
}

// Takes no lock itself; a caller passing the shared list must hold faces_lock_.
bool has_face(const std::vector<FacePtr>& faces, std::string_view family, std::string_view style) {
    return std::any_of(faces.begin(), faces.end(), [&](const FacePtr& f) {
        return eq_ascii_ci(f->family, family) && eq_ascii_ci(f->style, style);
    });
}

const FacePtr& last_resort_face() {
    static const FacePtr face = [] {
        const auto files = embedded::document_files();
        FacePtr f;
        if (!files.empty()) {
            f = make_face(sfnt::FontData::borrowed(files.front().bytes), FontSource::compiled_in(), 0, "Source Sans 3",
                          "Regular", {});
        }
        // Callers get a reference and no way to see a failure, so a missing or unparsable built-in
        // font ends the program here.
        if (!f) {
            std::fputs("the compiled-in Source Sans 3 Regular parses\n", stderr);
            std::abort();
        }
        return f;
    }();
    return face;
}

// The folders are only stored here, not walked. The compiled-in faces go straight into the list,
// without the duplicate check that later insertions get.
FontDb::FontDb(std::vector<std::filesystem::path> font_dirs) : font_dirs_(std::move(font_dirs)) {
    for (const embedded::File& f : embedded::document_files()) add_compiled_in(faces_, f.bytes);
    for (const TovelFont& f : japanese_document_fonts()) add_compiled_in(faces_, f.data);
}

FontDb& FontDb::global() {
    // Never destroyed: the font-scan thread and face handles may outlive static destruction.
    static FontDb* db = new FontDb(system_font_dirs());
    return *db;
}

std::unique_ptr<FontDb> FontDb::with_font_dirs(std::vector<std::filesystem::path> font_dirs) {
    return std::make_unique<FontDb>(std::move(font_dirs));
}

std::vector<FacePtr> FontDb::new_faces(std::vector<std::uint8_t> bytes, const FontSource& source) {
    return new_faces(sfnt::FontData::owned(std::move(bytes)), source);
}

std::vector<FacePtr> FontDb::new_faces(const sfnt::FontData& data, const FontSource& source) {
    std::vector<FacePtr> out;
    for (FaceEntry& e : enumerate_faces(data.bytes())) {
        {
            // The lock covers just the check, so building a face does not hold up other threads.
            // Another thread may add the same pair meanwhile, and two equal entries of one file
            // both get through; insert_faces sorts out both cases.
            std::shared_lock lock(faces_lock_);
            if (has_face(faces_, e.family, e.style)) continue;
        }
        if (FacePtr face = make_face(data, source, e.index, std::move(e.family), std::move(e.style),
                                     std::move(e.coordinates))) {
            out.push_back(std::move(face));
        }
    }
    return out;
}

// Check and insertion share one exclusive lock, which keeps each pair single. Three faces of which
// one is known return 2 and raise the generation once.
std::size_t FontDb::insert_faces(std::vector<FacePtr> faces) {
    std::unique_lock lock(faces_lock_);
    std::size_t added = 0;
    for (FacePtr& f : faces) {
        if (has_face(faces_, f->family, f->style)) continue;
        faces_.push_back(std::move(f));
        ++added;
    }
    if (added > 0) bump_generation();
    return added;
}

bool FontDb::is_loaded(std::string_view family) const {
    std::shared_lock lock(faces_lock_);
    return std::any_of(faces_.begin(), faces_.end(), [&](const FacePtr& f) {
        // The typographic family counts too, so a face can be found loaded under either name.
        return eq_ascii_ci(f->family, family) || (f->typographic_names && eq_ascii_ci(f->typographic_names->first, family));
    });
}

// An unknown or closed scope gives the same view as scope 0, without document faces. The view
// shares ownership of its face list, so closing the scope later does not pull the list away from
// it.
ScopedFonts FontDb::scoped(std::uint32_t scope) {
    if (scope == 0) return ScopedFonts(*this, nullptr);
    std::shared_lock lock(scopes_lock_);
    const auto it = scopes_.find(scope);
    return ScopedFonts(*this, it == scopes_.end() ? nullptr : it->second);
}

void FontDb::close_scope(std::uint32_t scope) {
    std::unique_lock lock(scopes_lock_);
    if (scopes_.erase(scope) > 0) bump_generation();
}

std::vector<FacePtr> FontDb::shared_faces() const {
    std::shared_lock lock(faces_lock_);
    return faces_;
}

FacePtr FontDb::cached_instance(const detail::InstanceKey& key) const {
    std::shared_lock lock(instances_lock_);
    const auto it = instances_.find(key);
    return it == instances_.end() ? nullptr : it->second;
}

// Callers must go on with the returned face, not the one passed in: if two threads build the same
// instance, the second gets the first one's face.
FacePtr FontDb::cache_instance(detail::InstanceKey key, FacePtr face) {
    std::unique_lock lock(instances_lock_);
    if (const auto it = instances_.find(key); it != instances_.end()) return it->second;
    // Empty settings sort before all others, so this finds the start of the base face's run of
    // keys.
    const auto first = instances_.lower_bound(detail::InstanceKey{key.face, {}});
    std::size_t count = 0;
    for (auto it = first; it != instances_.end() && it->first.face == key.face; ++it) ++count;
    if (count >= kMaxInstancesPerFace) {
        // Evict the instances only the cache holds; those in use elsewhere stay, so a
        // text asked for again while its face is alive keeps getting that face.
        for (auto it = first; it != instances_.end() && it->first.face == key.face;) {
            // A count of 1 means only the map holds the face, and the exclusive lock keeps
            // cached_instance from handing out another copy meanwhile. The limit is soft: with 256
            // cached and 200 in use elsewhere, 56 go and the new one makes 201; with all in use,
            // the cache grows past 256.
            it = it->second.use_count() == 1 ? instances_.erase(it) : std::next(it);
        }
    }
    instances_.emplace(std::move(key), face);
    return face;
}

std::size_t FontDb::instance_count(std::uint32_t base_face) const {
    std::shared_lock lock(instances_lock_);
    std::size_t count = 0;
    for (auto it = instances_.lower_bound(detail::InstanceKey{base_face, {}});
         it != instances_.end() && it->first.face == base_face; ++it) {
        ++count;
    }
    return count;
}

}  // namespace velmora_fonts::fontdb
