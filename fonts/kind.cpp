/*
 * Works out a face's outline format and generic style. read_kind takes the evidence from the
 * font's tables and classify weighs it together with the family name. FontFace::kind caches the
 * answer and, when it is still unknown, has has_serifs measure the drawn shape of a letter.
 * ScopedFonts::family_kind finds a face to ask: a loaded one if the family has any, otherwise one
 * built from the catalogued file.
 */
#include "fonts/kind.hpp"

#include <cmath>
#include <limits>

#include "fonts/files.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/text.hpp"

namespace velmora_fonts::kind {

FaceKind read_kind(const sfnt::Font& font, std::string_view family) {
    FaceKind kind;
    // The most telling feature wins: a variable font with colour tables is 3, and one with CFF2
    // outlines is 2, not 1.
    if (font.has_table(sfnt::tag("COLR")) || font.has_table(sfnt::tag("SVG ")) || font.has_table(sfnt::tag("CBDT")) ||
        font.has_table(sfnt::tag("sbix"))) {
        kind.format = 3;
    } else if (font.has_table(sfnt::tag("fvar"))) {
        kind.format = 2;
    } else if (font.has_table(sfnt::tag("CFF ")) || font.has_table(sfnt::tag("CFF2"))) {
        kind.format = 1;
    }
    std::uint8_t family_class = 0;
    // PANOSE fills bytes 32 to 41, and the class is the high byte of the field at 30. A missing or
    // short table leaves zeros, which match no case in classify, so the name has to decide.
    if (const auto os2 = font.table(sfnt::tag("OS/2")); os2 && os2->size() >= 78) {
        std::copy(os2->begin() + 32, os2->begin() + 42, kind.panose.begin());
        family_class = (*os2)[30];
    }
    const auto post = font.table(sfnt::tag("post"));
    const bool fixed = post && post->size() >= 32 && sfnt::be32(post->data() + 12) != 0;
    kind.generic = classify(kind.panose, family_class, fixed, family);
    return kind;
}

// The first match returns, so the order ranks the evidence: fixed pitch, then PANOSE and name
// signs of monospace, then the PANOSE family, the OS/2 class, and last the words in the name.
std::uint8_t classify(const std::array<std::uint8_t, 10>& panose, std::uint8_t family_class, bool fixed_pitch,
                      std::string_view family) {
    const std::string name = text::to_lower(family);
    const auto has = [&](std::string_view w) { return name.find(w) != std::string::npos; };
    if (fixed_pitch) return kMonospace;
    if (panose[0] == 2 && panose[3] == 9) return kMonospace;
    // The space in " code" keeps a name such as "Barcode" out while "Example Code" matches.
    if (has("mono") || has("courier") || has(" code")) return kMonospace;
    switch (panose[0]) {
        case 2:
            // Must precede the range test, since 6 lies within 2 to 10 and would come out as plain
            // serif. Values 0 and 1 fit neither range and fall through to the family class.
            if (panose[1] == 6) return kSlabSerif;
            if (panose[1] >= 2 && panose[1] <= 10) return kSerif;
            if (panose[1] >= 11 && panose[1] <= 15) return kSansSerif;
            break;
        case 3: return kScript;
        case 4: return kDecorative;
        case 5: return kSymbol;
        default: break;
    }
    switch (family_class) {
        case 1:
        case 2:
        case 3:
        case 7: return kSerif;
        case 4:
        case 5: return kSlabSerif;
        case 8: return kSansSerif;
        case 9: return kDecorative;
        case 10: return kScript;
        case 12: return kSymbol;
        default: break;
    }
    // "slab" and "sans" are tested before "serif" because "Example Slab Serif" and "Example Sans
    // Serif" contain that word too.
    if (has("slab")) return kSlabSerif;
    for (const std::string_view w : {"sans", "grotesk", "grotesque", "gothic", "helvetica", "arial"}) {
        if (has(w)) return kSansSerif;
    }
    for (const std::string_view w : {"script", "hand", "brush"}) {
        if (has(w)) return kScript;
    }
    if (has("serif")) return kSerif;
    return kUnknown;
}

}  // namespace velmora_fonts::kind

namespace velmora_fonts::fontdb {

namespace {

// Width of the flattened outline at height y: largest crossing minus smallest.
std::optional<std::pair<double, double>> kind_crossings(const std::vector<std::pair<velmora_geom::Point, velmora_geom::Point>>& segs,
                                                        double y) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const auto& [a, b] : segs) {
        // Each edge includes its lower y and excludes its higher one, so where an outline passes
        // through y at a shared vertex, that point counts once. Horizontal edges never match,
        // which keeps the division below from dividing by zero.
        if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) {
            // Linear interpolation: for an edge from (0, 0) to (10, 20) and y = 5, x is 0 + 10 * 5
            // / 20 = 2.5.
            const double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return std::pair{lo, hi};
}

}  // namespace

std::optional<bool> has_serifs(const FontFace& face) {
    std::uint32_t glyph = face.glyph_for(U'l');
    if (glyph == 0) glyph = face.glyph_for(U'I');
    if (glyph == 0) return std::nullopt;
    const Outline path = font_outline(face, glyph);
    const velmora_geom::Rect box = path.bounding_box();
    const double y0 = box.y0;
    const double y1 = box.y1;
    const double h = y1 - y0;
    // A blank or nearly flat glyph has no stem to measure, and a NaN height would fail every later
    // comparison.
    if (std::isnan(h) || h <= 1) return std::nullopt;
    std::vector<std::pair<velmora_geom::Point, velmora_geom::Point>> segs;
    velmora_geom::Point start{};
    velmora_geom::Point last{};
    path.flatten(1.0, [&](const velmora_geom::PathEl& el) {
        switch (el.kind) {
            case velmora_geom::PathEl::Kind::MoveTo: start = last = el.p[0]; break;
            case velmora_geom::PathEl::Kind::LineTo:
                segs.emplace_back(last, el.p[0]);
                last = el.p[0];
                break;
            case velmora_geom::PathEl::Kind::ClosePath:
                // Closing adds the edge back to the contour's start; without it a line at some
                // height could miss one side of the stem.
                segs.emplace_back(last, start);
                last = start;
                break;
            default: break;
        }
    });
    // The foot is measured near the largest y, as y grows downwards in these outlines. At height
    // 700 that is 14 units above the bottom, and the middle is at 350.
    const auto foot = kind_crossings(segs, y1 - 0.02 * h);
    const auto middle = kind_crossings(segs, y0 + 0.5 * h);
    if (!foot || !middle || !(foot->first < foot->second) || !(middle->first < middle->second)) return std::nullopt;
    // Serifs make the foot clearly wider than the stem. With a stem of 90 the limit is 144, so a
    // foot of 200 means serifs and one of 120 does not.
    return (foot->second - foot->first) > 1.6 * (middle->second - middle->first);
}

const kind::FaceKind& FontFace::kind() const {
    std::call_once(kind_once_, [this] {
        if (const auto font = open()) {
            kind_ = kind::read_kind(*font, family);
        } else {
            kind_ = kind::FaceKind{};
        }
        // has_serifs runs inside the once call, so nothing it uses may call kind() on this face:
        // entering the same flag again would deadlock. Without a verdict the value stays unknown.
        if (kind_.generic == kind::kUnknown) {
            if (const auto serif = has_serifs(*this)) kind_.generic = *serif ? kind::kSerif : kind::kSansSerif;
        }
    });
    return kind_;
}

std::optional<std::pair<kind::FaceKind, std::optional<FileTime>>> ScopedFonts::family_kind(std::string_view family) const {
    const auto traits = style_traits(family);
    if (traits.empty()) return std::nullopt;
    // Regular speaks for the family when it exists, otherwise the first style listed.
    std::string style = traits.front().name;
    for (const StyleTraits& t : traits) {
        if (t.name == "Regular") style = "Regular";
    }
    bool loaded = false;
    {
        // The lock covers only this check and is released before find and the outline work that
        // kind() may do.
        std::shared_lock lock(db_->faces_lock_);
        const auto named = [&](const FacePtr& f) { return eq_ascii_ci(f->family, family); };
        loaded = std::any_of(db_->faces_.begin(), db_->faces_.end(), named) ||
                 (document_faces_ && std::any_of(document_faces_->begin(), document_faces_->end(), named));
    }
    if (loaded) {
        const FacePtr f = find(family, style);
        if (!f) return std::nullopt;
        return std::pair{f->kind(), f->added()};
    }
    db_->ensure_catalog();
    std::filesystem::path path;
    {
        // The entry pointer is valid only under this lock, so the path is copied out and the slow
        // file reading happens after release.
        std::shared_lock lock(db_->catalog_lock_);
        const std::string wanted = norm(style);
        const CatalogEntry* entry = nullptr;
        for (const CatalogEntry& e : db_->catalog_) {
            if (eq_ascii_ci(e.family, family) && norm(e.style) == wanted) {
                entry = &e;
                break;
            }
        }
        // No entry has the wanted style, so any style of the family will do.
        if (!entry) {
            for (const CatalogEntry& e : db_->catalog_) {
                if (eq_ascii_ci(e.family, family)) {
                    entry = &e;
                    break;
                }
            }
        }
        if (!entry) return std::nullopt;
        path = entry->path;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > 268'435'456) return std::nullopt;
    // The limit is given again because the file may have grown since its size was taken.
    files::ReadResult file = files::read_up_to(path, 268'435'456);
    if (file.error) return std::nullopt;
    db_->count_read(file.bytes.size());
    const sfnt::FontData data = sfnt::FontData::owned(std::move(file.bytes));
    const auto entries = enumerate_faces(data.bytes());
    const std::string wanted = norm(style);
    const FaceEntry* chosen = nullptr;
    // One file may hold several families and styles, so the match is repeated on its own faces,
    // with the same fallback to any style.
    for (const FaceEntry& e : entries) {
        if (eq_ascii_ci(e.family, family) && norm(e.style) == wanted) {
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        for (const FaceEntry& e : entries) {
            if (eq_ascii_ci(e.family, family)) {
                chosen = &e;
                break;
            }
        }
    }
    if (!chosen) return std::nullopt;
    const FacePtr face = make_face(data, FontSource::system_file(path), chosen->index, chosen->family, chosen->style,
                                   chosen->coordinates);
    if (!face) return std::nullopt;
    // The pair copies the kind, as kind() returns a reference into a face that may end with this
    // function. Nothing here adds the face to faces_.
    return std::pair{face->kind(), face->added()};
}

}  // namespace velmora_fonts::fontdb
