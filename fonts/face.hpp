// A font face: one face of a font file, optionally at a set of variation
// coordinates, with everything the rest of the system asks about its glyphs.
//
// Faces are made once by `make_face`, shared behind `FacePtr` and never
// changed afterwards; their lazily built values are computed at most once, on
// first use, and then read without a lock. Lengths are unscaled font units at
// the face's variation location, y upwards.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/group.hpp"
#include "fonts/kind.hpp"
#include "fonts/sfnt.hpp"

struct hb_font_t;

namespace velmora_fonts::fontdb {

// Where a face's bytes came from.
struct FontSource {
    enum class Kind : std::uint8_t { CompiledIn, SystemFile, DocumentFile };
    Kind kind = Kind::CompiledIn;
    std::filesystem::path path;  // empty for CompiledIn

    [[nodiscard]] static FontSource compiled_in() { return {}; }
    [[nodiscard]] static FontSource system_file(std::filesystem::path p) { return {Kind::SystemFile, std::move(p)}; }
    [[nodiscard]] static FontSource document_file(std::filesystem::path p) {
        return {Kind::DocumentFile, std::move(p)};
    }
    // The file the bytes came from, when they came from one.
    [[nodiscard]] const std::filesystem::path* file() const { return kind == Kind::CompiledIn ? nullptr : &path; }
};

// One variation setting: an axis tag and a value in the axis's own units.
struct Variation {
    sfnt::Tag tag = 0;
    float value = 0;
    friend bool operator==(const Variation&, const Variation&) = default;
};

// The ideographic em box: top and bottom heights, and whether the font supplied them.
struct EmBox {
    double top = 0;
    double bottom = 0;
    bool from_font = false;
    friend bool operator==(const EmBox&, const EmBox&) = default;
};

// A face's font-menu group and its family name in the group's language.
struct MenuGroup {
    group::FontGroup group = group::FontGroup::Western;
    std::optional<std::string> localised;
    friend bool operator==(const MenuGroup&, const MenuGroup&) = default;
};

using FileTime = std::chrono::system_clock::time_point;

class FontFace;
using FacePtr = std::shared_ptr<const FontFace>;

class FontFace {
public:
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace();

    sfnt::FontData data;
    std::uint32_t index = 0;
    FontSource source;
    std::string family;
    std::string style;
    std::optional<std::pair<std::string, std::string>> typographic_names;
    std::vector<Variation> variations;
    std::vector<int> location;  // normalised 2.14 coordinates, one per "fvar" axis
    std::uint32_t id = 0;
    float weight = 400;
    bool italic = false;
    double units_per_em = 1000;
    double ascent = 0;
    double typo_ascent = 0;
    double descent = 0;
    double cap_height = 0;
    double x_height = 0;

    // The text shaper's prepared face and its font at this face's location.
    // Both are immutable and may be used from any thread.
    [[nodiscard]] hb_face_t* shaping_data() const { return shaping_data_; }
    [[nodiscard]] hb_font_t* shaper_instance() const { return shaper_font_; }
    // The font the shaping driver hands to the shaper: the one above, with the glyphs of the
    // characters it is asked for kept in a small cache shared by all threads (made on first
    // use, freed with the face). Everything the shaper reads from it equals what it reads from
    // the one above.
    [[nodiscard]] hb_font_t* caching_shaper_instance() const;

    [[nodiscard]] bool covers(char32_t c) const;
    [[nodiscard]] std::uint32_t glyph_for(char32_t c) const;
    [[nodiscard]] double advance(std::uint32_t glyph) const;
    [[nodiscard]] std::vector<std::pair<char32_t, std::uint32_t>> chars() const;
    [[nodiscard]] bool glyph_is_mark(std::uint32_t glyph) const;
    [[nodiscard]] bool bitmap_only() const;
    [[nodiscard]] bool restricted_licence() const;
    [[nodiscard]] std::optional<FileTime> added() const;
    [[nodiscard]] const std::optional<std::string>& postscript_name() const;
    [[nodiscard]] const MenuGroup& menu_group() const;
    [[nodiscard]] const EmBox& em_box() const;
    [[nodiscard]] const kind::FaceKind& kind() const;

    // The font opened at this face's index (the bytes always open: the face
    // was made from them).
    [[nodiscard]] std::optional<sfnt::Font> open() const { return sfnt::Font::open(data.bytes(), index); }
    // Number of glyphs of the font.
    [[nodiscard]] std::uint32_t glyph_count() const { return glyph_count_; }
    // Number of variation axes of the font ("fvar").
    [[nodiscard]] std::uint32_t axis_count() const { return axis_count_; }
    // The settings, each value within its axis's range where the font has the
    // axis (a non-finite value becomes the axis default; without the axis it is left out).
    [[nodiscard]] std::vector<Variation> within_axes(std::vector<Variation> settings) const;

private:
    friend FacePtr make_face(sfnt::FontData, FontSource, std::uint32_t, std::string, std::string,
                             std::vector<Variation>);
    FontFace() = default;

    hb_face_t* shaping_data_ = nullptr;
    hb_font_t* shaper_font_ = nullptr;
    mutable std::atomic<hb_font_t*> caching_font_{nullptr};
    std::uint32_t glyph_count_ = 0;
    std::uint32_t axis_count_ = 0;
    std::optional<sfnt::Bytes> os2_;
    std::optional<sfnt::Bytes> gdef_;

    mutable std::once_flag coverage_once_;
    mutable std::array<std::uint64_t, 1024> coverage_{};
    mutable std::once_flag postscript_once_;
    mutable std::optional<std::string> postscript_;
    mutable std::once_flag kind_once_;
    mutable kind::FaceKind kind_;
    mutable std::once_flag em_box_once_;
    mutable EmBox em_box_;
    mutable std::once_flag group_once_;
    mutable MenuGroup group_;
};

// The process-wide face counter; the first face gets 1.
inline std::atomic<std::uint32_t> NEXT_ID{1};

// Makes a face from shared font bytes; nothing when the bytes do not open as
// a font at `index`.
[[nodiscard]] FacePtr make_face(sfnt::FontData data, FontSource source, std::uint32_t index, std::string family,
                                std::string style, std::vector<Variation> variations);

// Weight (100 to 900) and slant from the words of a style name.
[[nodiscard]] float style_weight(std::string_view style);
[[nodiscard]] bool style_italic(std::string_view style);

// The top of the first usable glyph among the characters, drawn at the
// normalised location; nothing when none gives a top in (0, 4 em].
[[nodiscard]] std::optional<double> measured_top(const sfnt::Font& font, std::span<const int> location,
                                                 std::span<const char32_t> chars, double units_per_em);

// The first name-table text among the IDs (English, else the first record).
[[nodiscard]] std::optional<std::string> name(const sfnt::Font& font, std::span<const std::uint16_t> ids);
[[nodiscard]] std::optional<std::string> name(const sfnt::Font& font, std::initializer_list<std::uint16_t> ids);

// Letters and digits only, in full Unicode lower case: "Semi-Bold Italic" → "semibolditalic".
[[nodiscard]] std::string norm(std::string_view text);

// Equal after folding ASCII A-Z to a-z (other bytes must match exactly).
[[nodiscard]] bool eq_ascii_ci(std::string_view a, std::string_view b);

// A small handle to a face that stays valid for the rest of the process.
// A default-made handle refers to no face (records that may lack one, such as
// a glyph made without a face, start out so); test it before use.
class FaceRef {
public:
    FaceRef() = default;
    // Registers the face on first use; the registry keeps it alive forever.
    [[nodiscard]] static FaceRef of(const FacePtr& face);

    [[nodiscard]] const FontFace& operator*() const { return *face_; }
    [[nodiscard]] const FontFace* operator->() const { return face_; }
    [[nodiscard]] const FontFace* get() const { return face_; }
    [[nodiscard]] explicit operator bool() const { return face_ != nullptr; }
    friend bool operator==(const FaceRef& a, const FaceRef& b) { return a.face_ == b.face_; }

private:
    explicit FaceRef(const FontFace* face) : face_(face) {}
    const FontFace* face_ = nullptr;
};

// Number of filled slots of the face-handle registry (for tests).
[[nodiscard]] std::size_t registered_face_count();

}  // namespace velmora_fonts::fontdb
