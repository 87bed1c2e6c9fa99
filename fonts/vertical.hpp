// The ideographic em box, vertical origins and advances, and the line metrics of a font file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "fonts/face.hpp"

struct hb_font_t;

namespace velmora_fonts::vertical {

[[nodiscard]] fontdb::EmBox em_box(const fontdb::FontFace& face);

// A face's vertical metrics, made for one shaping call or query.
class VMetrics {
public:
    explicit VMetrics(const fontdb::FontFace& face);

    // The height of the glyph's vertical origin: VORG, else the top of its box plus its top side
    // bearing, else the em-box top.
    [[nodiscard]] double origin(std::uint32_t glyph) const;
    // The vertical advance: "vmtx" (the last long entry beyond the count), else one em.
    [[nodiscard]] double advance(std::uint32_t glyph) const;

    [[nodiscard]] const fontdb::FontFace& face() const { return *face_; }

private:
    const fontdb::FontFace* face_;
    std::optional<sfnt::Bytes> vmtx_;
    std::uint16_t long_count_ = 0;
    std::optional<sfnt::Bytes> vorg_;
    double units_per_em_;
    double em_top_;
};

// The vertical callbacks handed to the text shaper; every other callback is the shaper's own.
class VerticalFuncs {
public:
    explicit VerticalFuncs(const fontdb::FontFace& face);
    VerticalFuncs(const VerticalFuncs&) = delete;
    VerticalFuncs& operator=(const VerticalFuncs&) = delete;
    ~VerticalFuncs();

    // Offsets of the vertical origin from the horizontal origin: (half the advance, origin height).
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> origin(std::uint32_t glyph) const;
    // Minus the vertical advance.
    [[nodiscard]] std::int32_t advance_height(std::uint32_t glyph) const;
    [[nodiscard]] const VMetrics& metrics() const { return metrics_; }
    // A shaper font over the face's own with these callbacks, owned by this object.
    [[nodiscard]] hb_font_t* font() const { return font_; }

private:
    VMetrics metrics_;
    hb_font_t* font_ = nullptr;
};

}  // namespace velmora_fonts::vertical

namespace velmora_fonts {

struct LineMetrics {
    float units_per_em = 1000;
    float ascent = 0;
    float descent = 0;  // negative below the baseline
    float line_gap = 0;
};

// Line metrics of a font file at its default instance; nothing when it does not open.
[[nodiscard]] std::optional<LineMetrics> line_metrics(std::span<const std::uint8_t> bytes, std::uint32_t index);

}  // namespace velmora_fonts
