/*
 * Reads the colour picture a face stores for a glyph through FreeType and hands it out as RGBA
 * pixels placed in font units. A request first passes a check of the face's kind and tables, then
 * goes to one store for the whole process, which holds the FreeType library, the opened faces and
 * the finished pictures behind a single mutex. The store answers from its kept pictures, or else
 * opens the face, loads the glyph, converts it and keeps the result.
 */
#include "fonts/color_bitmap.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <utility>

#include "fonts/face.hpp"
#include "fonts/kind.hpp"
#include "fonts/sfnt.hpp"

namespace velmora_fonts::fontdb {

namespace {

// Pictures kept before the store starts again (an emoji strike is some 70 kB a glyph).
constexpr std::size_t kMostKept = 2'048;

// FreeType faces are opened once per font face and used under one lock.
class Store {
public:
    // A null answer is kept too, so a glyph without a picture is not loaded again. The lock spans
    // the read because FreeType's glyph slot is overwritten by the next load on the same face.
    ColorBitmapPtr get(const FontFace& face, std::uint32_t glyph) {
        const std::lock_guard lock(mutex_);
        const auto key = std::make_pair(face.id, glyph);
        if (const auto found = kept_.find(key); found != kept_.end()) return found->second;
        ColorBitmapPtr made = read(face, glyph);
        // Dropping the whole map leaves pictures already handed out intact, as callers share
        // ownership of them.
        if (kept_.size() >= kMostKept) kept_.clear();
        kept_.emplace(key, made);
        return made;
    }

    // Faces go before the library: FT_Done_FreeType frees the faces still open, so the other order
    // would leave dangling handles here.
    ~Store() {
        for (auto& [id, opened] : faces_) {
            if (opened.face != nullptr) FT_Done_Face(opened.face);
        }
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

private:
    struct Opened {
        sfnt::FontData data;  // keeps the bytes FreeType reads alive
        FT_Face face = nullptr;
    };

    // A face that fails to open leaves its entry with a null handle, and later calls return that
    // null without another try. A failed library start adds no entry, so it is tried again.
    FT_Face open(const FontFace& face) {
        if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        const auto [at, added] = faces_.try_emplace(face.id);
        if (!added) return at->second.face;
        at->second.data = face.data;
        const sfnt::Bytes bytes = at->second.data.bytes();
        FT_Face opened = nullptr;
        if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()),
                               static_cast<FT_Long>(face.index), &opened) != 0) {
            return nullptr;
        }
        // The largest strike: the picture is scaled down to the text size.
        if (opened->num_fixed_sizes > 0) {
            // On equal sizes the earlier strike stays chosen.
            int best = 0;
            for (int i = 1; i < opened->num_fixed_sizes; ++i) {
                if (opened->available_sizes[i].y_ppem > opened->available_sizes[best].y_ppem) best = i;
            }
            if (FT_Select_Size(opened, best) != 0) {
                FT_Done_Face(opened);
                return nullptr;
            }
        }
        at->second.face = opened;
        return opened;
    }

    ColorBitmapPtr read(const FontFace& face, std::uint32_t glyph) {
        FT_Face ft = open(face);
        if (ft == nullptr || ft->num_fixed_sizes <= 0 || ft->size == nullptr) return nullptr;
        if (FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) != 0) return nullptr;
        const FT_GlyphSlot slot = ft->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP || bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 ||
            bitmap.rows == 0 || bitmap.buffer == nullptr) {
            return nullptr;
        }
        const double ppem = static_cast<double>(ft->size->metrics.y_ppem);
        if (!(ppem > 0.0)) return nullptr;
        // Font units per strike pixel: 2048 units at 128 pixels per em give 16, so a picture 136
        // pixels wide spans 2176 units.
        const double k = face.units_per_em / ppem;
        auto out = std::make_shared<ColorBitmap>();
        out->width = bitmap.width;
        out->height = bitmap.rows;
        out->pixels.resize(std::size_t{4} * bitmap.width * bitmap.rows);
        // A negative pitch means the bottom row comes first in the buffer, so rows are then
        // fetched from the far end to come out top first.
        const int pitch = bitmap.pitch;
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const unsigned char* row =
                pitch >= 0 ? bitmap.buffer + std::size_t(y) * unsigned(pitch)
                           : bitmap.buffer + std::size_t(bitmap.rows - 1 - y) * unsigned(-pitch);
            std::uint8_t* to = out->pixels.data() + std::size_t{4} * bitmap.width * y;
            for (unsigned x = 0; x < bitmap.width; ++x) {
                // FreeType hands out premultiplied BGRA.
                to[4 * x + 0] = row[4 * x + 2];
                to[4 * x + 1] = row[4 * x + 1];
                to[4 * x + 2] = row[4 * x + 0];
                to[4 * x + 3] = row[4 * x + 3];
            }
        }
        out->x0 = slot->bitmap_left * k;
        // FreeType counts bitmap_top upwards from the baseline, hence the sign: a top of 100 with
        // k = 16 gives y0 = -1600.
        out->y0 = -slot->bitmap_top * k;
        out->x1 = out->x0 + bitmap.width * k;
        out->y1 = out->y0 + bitmap.rows * k;
        return out;
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    std::map<std::uint32_t, Opened> faces_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, ColorBitmapPtr> kept_;
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

bool has_color_bitmaps(const FontFace& face) {
    // Colour faces are known from their catalogue entry; only those are opened.
    if (face.kind().format != 3) return false;
    const std::optional<sfnt::Font> font = sfnt::Font::open(face.data.bytes(), face.index);
    // A colour face that holds vector layers alone has neither table and answers false.
    return font && (font->has_table(sfnt::tag("CBDT")) || font->has_table(sfnt::tag("sbix")));
}

ColorBitmapPtr color_bitmap(const FontFace& face, std::uint32_t glyph) {
    if (!has_color_bitmaps(face)) return nullptr;
    return store().get(face, glyph);
}

}  // namespace velmora_fonts::fontdb
