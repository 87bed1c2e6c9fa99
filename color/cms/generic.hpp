// The built-in parametric CMYK press model, "Ambrel Zavedu Generic CMYK
// (SWOP-like)": a model of four-colour process printing on paper computed from
// the CIELAB colours of paper, inks and overprints, dot gain, black generation
// and the total ink limit. It mixes CMYK into colour (Demichel weights) and
// separates colour back into CMYK with gamut mapping.
//
// All Lab values the model takes and gives are paper-relative (blank paper is
// L 100, a 0, b 0), except the input of absolute-colorimetric gamut mapping.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "color/cms/cms.hpp"
#include "color/cms/lab.hpp"

namespace velmora_color::cms::generic {

using lab::Lab;
using lab::Xyz;

struct GenericCmykParams {
    std::string name;
    std::array<float, 4> dot_gain{};
    // paper, c, m, c+m, y, c+y, m+y, c+m+y
    std::array<Lab, 8> primaries{};
    Lab black{};
    float ink_limit = 3.0f;
    float black_start = 0.1f;
    float black_max = 0.95f;
    float black_exponent = 1.25f;

    // The built-in SWOP-like parameters.
    static GenericCmykParams builtin();
};

// The gamut boundary: per lightness row (L rounded to 2 r) and 5-degree hue
// sector, the largest chroma reached.
struct Gbd {
    static constexpr int kRows = 51;
    static constexpr int kSectors = 72;
    std::array<float, kRows * kSectors> chroma{};
    std::array<float, kSectors> cusp_lightness{};

    [[nodiscard]] float at(int row, int sector) const { return chroma[row * kSectors + sector]; }
};

class GenericCmyk {
public:
    explicit GenericCmyk(GenericCmykParams params);

    [[nodiscard]] const GenericCmykParams& params() const { return params_; }
    [[nodiscard]] const std::array<Xyz, 8>& primaries_xyz() const { return primaries_xyz_; }
    [[nodiscard]] const std::array<Xyz, 8>& primaries_black_xyz() const { return primaries_black_xyz_; }
    [[nodiscard]] const Xyz& paper() const { return primaries_xyz_[0]; }
    // The darkest printable colour, paper-relative and scaled to D50.
    [[nodiscard]] const Xyz& black_point() const { return black_point_; }

    [[nodiscard]] Xyz to_xyz(float c, float m, float y, float k) const;
    [[nodiscard]] Lab to_lab_rel(float c, float m, float y, float k) const;
    // Paper-relative Lab of an XYZ.
    [[nodiscard]] Lab xyz_to_lab_rel(const Xyz& xyz) const;

    [[nodiscard]] Lab gamut_map(const Lab& lab, Intent intent, bool bpc) const;
    [[nodiscard]] std::array<float, 4> separate(const Lab& lab) const;
    [[nodiscard]] std::array<float, 3> solve_cmy(const Lab& target, const std::array<float, 3>& guess,
                                                 float k) const;
    [[nodiscard]] float max_chroma(float lightness, float hue) const;
    [[nodiscard]] float gamut_error(const Lab& lab) const;
    // Built on the first call, then shared.
    [[nodiscard]] const Gbd& gbd() const;

private:
    GenericCmykParams params_;
    std::array<Xyz, 8> primaries_xyz_{};
    std::array<Xyz, 8> primaries_black_xyz_{};
    Xyz black_point_{};
    mutable std::once_flag gbd_once_;
    mutable std::unique_ptr<Gbd> gbd_;
};

// The shared model with the built-in parameters, built on first use.
const std::shared_ptr<const GenericCmyk>& G();

}  // namespace velmora_color::cms::generic
