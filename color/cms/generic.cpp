/*
 * Predicts the colour that four inks print and finds inks for a wanted colour. Forward, to_xyz
 * applies dot gain and mixes eight solid overprints by coverage. Backward, gamut_map moves a Lab
 * colour toward what the press reaches, and separate searches for inks by running the forward
 * model repeatedly, adding black and holding the ink limit. After construction only the gamut
 * boundary table is added, once and on first use, so threads can share a model.
 */
#include "color/cms/generic.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"

namespace velmora_color::cms::generic {

namespace {

constexpr float kRadToDeg = 57.29578f;

float clamp_unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Hue in degrees reduced into [0, 360).
float hue_degrees(float a, float b) {
    float h = std::atan2(b, a) * kRadToDeg;
    h = std::fmod(h, 360.0f);
    // atan2 gives -180 to 180, so negative angles move up a turn. Adding 360 to a tiny negative
    // value can round to 360 itself, which the next line folds to 0.
    if (h < 0) h += 360.0f;
    if (h >= 360.0f) h = 0;
    return h;
}

int hue_sector(float hue) { return std::min(base::saturating_cast<int>(std::floor(hue / 5.0f)), 71); }

float square_distance(const Lab& x, const Lab& y) {
    const float dl = x[0] - y[0], da = x[1] - y[1], db = x[2] - y[2];
    return dl * dl + da * da + db * db;
}

// Normalised XYZ (white = 1) of a Lab colour, and back.
std::array<float, 3> lab_to_normalised(const Lab& lab) {
    const float fy = (lab[0] + 16.0f) / 116.0f;
    const float fx = fy + lab[1] / 500.0f;
    const float fz = fy - lab[2] / 200.0f;
    auto inverse = [](float f) {
        const float cube = f * f * f;
        return cube > lab::kEpsilon ? cube : (116.0f * f - 16.0f) / lab::kKappa;
    };
    return {inverse(fx), lab[0] > 8.0f ? fy * fy * fy : lab[0] / lab::kKappa, inverse(fz)};
}

Lab normalised_to_lab(const std::array<float, 3>& t) {
    const float fx = lab::lab_f(t[0]);
    const float fy = lab::lab_f(t[1]);
    const float fz = lab::lab_f(t[2]);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

}  // namespace

GenericCmykParams GenericCmykParams::builtin() {
    GenericCmykParams p;
    p.name = std::string(kGenericCmykName);
    // The added coverage at half tone: 0.5 prints as 0.7 for the colour inks and as 0.72 for
    // black.
    p.dot_gain = {0.2f, 0.2f, 0.2f, 0.22f};
    // Lab of the solids. The index is a bit mask, 1 for c, 2 for m and 4 for y, so c+y is 5;
    // to_xyz lists its weights in the same order.
    p.primaries = {{
        {93, -0.5f, 2.5f},  // paper
        {55, -37, -50},     // c
        {48, 74, -3},       // m
        {24, 22, -46},      // c+m
        {89, -5, 93},       // y
        {50, -65, 27},      // c+y
        {47, 68, 48},       // m+y
        {24, 1, 0},         // c+m+y
    }};
    p.black = {19, 0.5f, 0.5f};
    p.ink_limit = 3.0f;
    p.black_start = 0.1f;
    p.black_max = 0.95f;
    p.black_exponent = 1.25f;
    return p;
}

GenericCmyk::GenericCmyk(GenericCmykParams params) : params_(std::move(params)) {
    for (std::size_t i = 0; i < 8; ++i) primaries_xyz_[i] = lab::lab_to_xyz(params_.primaries[i]);
    const Xyz black = lab::lab_to_xyz(params_.black);
    const Xyz& white = primaries_xyz_[0];

    // Each primary overprinted with solid black, channel by channel, through a
    // density model with a saturating black contribution.
    auto f = [](float x) { return 2.0f * (1.0f - std::exp(-x / 2.0f)); };
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const float w = white[ch];
            const float d_i = -std::log10(std::max(primaries_xyz_[i][ch] / w, 1e-6f));
            const float d_k = -std::log10(std::max(black[ch] / w, 1e-6f));
            // f levels off at 2, so black over an already dark primary adds less and less. For the
            // paper d_i is 0, the fraction becomes 1 and the result is the plain black.
            const float k_term = d_k * f(d_i + d_k) / std::max(f(d_k), 1e-6f);
            const float d = std::isnan(d_i) ? k_term : std::max(d_i, k_term);
            primaries_black_xyz_[i][ch] = w * std::pow(10.0f, -d);
        }
    }

    // The black point: the darkest of three rich blacks at the ink limit.
    Xyz kept = {1, 1, 1};
    for (float k : {0.8f, 0.9f, 1.0f}) {
        // Shares what the limit leaves equally among the colour inks: k = 0.8 gives (3 - 0.8) / 3
        // = 0.733 each. to_xyz reads both primary tables, so this has to follow the loops above.
        const float cmy = clamp_unit((params_.ink_limit - k) / 3.0f);
        const Xyz xyz = to_xyz(cmy, cmy, cmy, k);
        const Xyz scaled = {xyz[0] * lab::kWhiteX / white[0], xyz[1] / white[1],
                            xyz[2] * lab::kWhiteZ / white[2]};
        if (scaled[1] < kept[1]) kept = scaled;
    }
    black_point_ = kept;
}

Xyz GenericCmyk::to_xyz(float c, float m, float y, float k) const {
    // Adds a parabola that is 0 at both ends and g at v = 0.5, so blank and solid stay as they
    // are. A g above 0.25 would overshoot 1 near the solid, which the clamp catches.
    auto gain = [](float v, float g) { return clamp_unit(v + 4.0f * g * v * (1.0f - v)); };
    const auto& dg = params_.dot_gain;
    c = gain(clamp_unit(c), dg[0]);
    m = gain(clamp_unit(m), dg[1]);
    y = gain(clamp_unit(y), dg[2]);
    k = gain(clamp_unit(k), dg[3]);

    // The share of paper area covered by each combination, as if the inks' dots overlapped at
    // random; the weights sum to 1. With c = 0.7 alone, paper gets 0.3 and cyan 0.7.
    const std::array<float, 8> weights = {
        (1 - c) * (1 - m) * (1 - y), c * (1 - m) * (1 - y), (1 - c) * m * (1 - y), c * m * (1 - y),
        (1 - c) * (1 - m) * y,       c * (1 - m) * y,       (1 - c) * m * y,       c * m * y,
    };
    Xyz out = {0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t ch = 0; ch < 3; ++ch) {
            out[ch] += weights[i] * ((1 - k) * primaries_xyz_[i][ch] + k * primaries_black_xyz_[i][ch]);
        }
    }
    return out;
}

Lab GenericCmyk::xyz_to_lab_rel(const Xyz& xyz) const {
    const Xyz& p = paper();
    return normalised_to_lab({xyz[0] / p[0], xyz[1] / p[1], xyz[2] / p[2]});
}

Lab GenericCmyk::to_lab_rel(float c, float m, float y, float k) const { return xyz_to_lab_rel(to_xyz(c, m, y, k)); }

const Gbd& GenericCmyk::gbd() const {
    // Built on demand because it runs the model up to 6 * 17 * 17 * 17 = 29478 times. Threads that
    // arrive meanwhile wait, and if the build throws, the next caller tries again.
    std::call_once(gbd_once_, [this] {
        auto table = std::make_unique<Gbd>();
        struct Cusp {
            float chroma = 0;
            float lightness = 50;
        };
        std::array<Cusp, Gbd::kSectors> cusps{};
        std::array<float, Gbd::kRows * Gbd::kSectors> raw{};

        for (int i = 0; i <= 5; ++i) {
            const float k = static_cast<float>(i) / 5.0f;
            for (int ci = 0; ci <= 16; ++ci) {
                for (int mi = 0; mi <= 16; ++mi) {
                    for (int yi = 0; yi <= 16; ++yi) {
                        const float c = ci / 16.0f, m = mi / 16.0f, y = yi / 16.0f;
                        // Inks beyond the limit must not widen the gamut, as separate does not
                        // hand them out; the small allowance keeps sums that should equal the
                        // limit despite rounding.
                        if (c + m + y + k > params_.ink_limit + 0.001f) continue;
                        const Lab lab = to_lab_rel(c, m, y, k);
                        const int row = std::clamp(base::saturating_round<int>(lab[0] / 2.0f), 0, 50);
                        const int sector = hue_sector(hue_degrees(lab[1], lab[2]));
                        const float chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
                        float& cell = raw[row * Gbd::kSectors + sector];
                        cell = std::max(cell, chroma);
                        if (chroma > cusps[sector].chroma) cusps[sector] = {chroma, lab[0]};
                    }
                }
            }
        }

        // Smooth across hue (sectors 0 and 71 are neighbours).
        std::array<float, Gbd::kRows * Gbd::kSectors> smoothed{};
        for (int r = 0; r < Gbd::kRows; ++r) {
            for (int h = 0; h < Gbd::kSectors; ++h) {
                const int left = (h + Gbd::kSectors - 1) % Gbd::kSectors;
                const int right = (h + 1) % Gbd::kSectors;
                smoothed[r * Gbd::kSectors + h] =
                    std::max({raw[r * Gbd::kSectors + h], raw[r * Gbd::kSectors + left],
                              raw[r * Gbd::kSectors + right]});
            }
        }

        // Fill lightness gaps between known rows of each sector.
        table->chroma = smoothed;
        for (int h = 0; h < Gbd::kSectors; ++h) {
            for (int r = 0; r < Gbd::kRows; ++r) {
                if (smoothed[r * Gbd::kSectors + h] > 0) continue;
                int below = r - 1;
                while (below >= 0 && !(smoothed[below * Gbd::kSectors + h] > 0)) --below;
                int above = r + 1;
                while (above < Gbd::kRows && !(smoothed[above * Gbd::kSectors + h] > 0)) ++above;
                // Past the lightest or darkest known row there is no sample to interpolate from,
                // so the chroma stays 0.
                if (below < 0 || above >= Gbd::kRows) continue;
                const float lo = smoothed[below * Gbd::kSectors + h];
                const float hi = smoothed[above * Gbd::kSectors + h];
                const float t = static_cast<float>(r - below) / static_cast<float>(above - below);
                table->chroma[r * Gbd::kSectors + h] = lo + (hi - lo) * t;
            }
        }
        for (int h = 0; h < Gbd::kSectors; ++h) table->cusp_lightness[h] = cusps[h].lightness;
        gbd_ = std::move(table);
    });
    return *gbd_;
}

float GenericCmyk::max_chroma(float lightness, float hue) const {
    const Gbd& t = gbd();
    float h = std::fmod(hue, 360.0f);
    if (h < 0) h += 360.0f;
    if (!(h < 360.0f)) h = 0;  // rounding up to 360, or NaN
    const float hs = h / 5.0f;
    const int h0 = std::clamp(base::saturating_cast<int>(std::floor(hs)), 0, 71);
    const float fh = hs - static_cast<float>(h0);
    const int h1 = (h0 + 1) % Gbd::kSectors;

    const float rs = std::min(std::clamp(lightness, 0.0f, 100.0f) / 2.0f, 50.0f);
    const int r0 = std::clamp(base::saturating_cast<int>(std::floor(rs)), 0, 50);
    const float fr = rs - static_cast<float>(r0);
    const int r1 = std::min(r0 + 1, 50);

    // Bilinear between rows and sectors: L = 51 and hue 12 give rs = 25.5 and hs = 2.4, so rows 25
    // and 26 count half each and sectors 2 and 3 count 0.6 and 0.4. Sector 71 blends into 0.
    return (1 - fr) * ((1 - fh) * t.at(r0, h0) + fh * t.at(r0, h1)) +
           fr * ((1 - fh) * t.at(r1, h0) + fh * t.at(r1, h1));
}

Lab GenericCmyk::gamut_map(const Lab& lab, Intent intent, bool bpc) const {
    if (intent == Intent::AbsoluteColorimetric) {
        return xyz_to_lab_rel(lab::lab_to_xyz(lab));
    }
    if (intent == Intent::RelativeColorimetric && !bpc) return lab;

    // Black-point compensation: scale the normalised XYZ so that black lands on
    // the press's black point.
    const std::array<float, 3> beta = {black_point_[0] / lab::kWhiteX, black_point_[1],
                                       black_point_[2] / lab::kWhiteZ};
    auto t = lab_to_normalised(lab);
    // Maps 0 to beta and leaves 1 at 1: beta = 0.01 turns 0.2 into 0.01 + 0.99 * 0.2 = 0.208.
    for (std::size_t i = 0; i < 3; ++i) t[i] = beta[i] + (1 - beta[i]) * t[i];
    Lab out = normalised_to_lab(t);
    if (intent == Intent::RelativeColorimetric) return out;

    const float chroma = std::sqrt(out[1] * out[1] + out[2] * out[2]);
    // Near-neutral colours have no dependable hue and need no chroma compression. The negated test
    // also sends NaN out here.
    if (!(chroma > 0.001f)) return out;
    const float hue = hue_degrees(out[1], out[2]);
    const float cusp = gbd().cusp_lightness[hue_sector(hue)];
    const float theta = hue / kRadToDeg;
    float lightness = out[0];
    float new_chroma = 0;

    if (intent == Intent::Saturation) {
        const float p = max_chroma(lightness, hue);
        if (chroma > p) {
            const float frac = std::clamp((chroma - p) / std::max(chroma, 1.0f), 0.0f, 1.0f);
            // An excess moves the lightness toward the cusp, where this hue reaches its highest
            // chroma: chroma 80 against p = 60 gives frac = 0.25, a quarter of the way.
            lightness += (cusp - lightness) * frac;
        }
        new_chroma = std::min(0.995f * max_chroma(lightness, hue), 1.1f * chroma);
    } else {
        const float r = std::max(max_chroma(lightness, hue), 1.0f);
        if (chroma > r) {
            const float frac = std::clamp((chroma - r) / chroma, 0.0f, 1.0f) * 0.9f;
            lightness += (cusp - lightness) * frac;
        }
        // Looked up again at the new lightness; the floor of 1 avoids a division by zero where the
        // table holds 0.
        const float limit = std::max(max_chroma(lightness, hue), 1.0f);
        float x = chroma / limit;
        // Up to 0.75 of the limit the ratio is kept; beyond that it bends smoothly toward 1, so
        // strong colours keep their order instead of being cut to one value: x = 1 becomes 0.908
        // and x = 2 becomes 0.998.
        if (x > 0.75f) x = 0.75f + 0.25f * (1.0f - std::exp(-4.0f * (x - 0.75f)));
        new_chroma = limit * x * 0.995f;
    }
    return {lightness, new_chroma * std::cos(theta), new_chroma * std::sin(theta)};
}

// Damped least squares (Levenberg-Marquardt) on the three colour inks with black held fixed. It
// returns the best inks found, which for an unprintable target are only the closest it could
// reach.
std::array<float, 3> GenericCmyk::solve_cmy(const Lab& target, const std::array<float, 3>& guess,
                                            float k) const {
    std::array<float, 3> x = {clamp_unit(guess[0]), clamp_unit(guess[1]), clamp_unit(guess[2])};
    Lab current = to_lab_rel(x[0], x[1], x[2], k);
    float error = square_distance(current, target);
    float lambda = 0.001f;

    for (int iteration = 0; iteration < 40; ++iteration) {
        if (error < 1e-4f) return x;

        // Jacobian of paper-relative Lab by forward differences.
        std::array<std::array<float, 3>, 3> jac{};  // jac[lab row][ink column]
        for (std::size_t ink = 0; ink < 3; ++ink) {
            // Steps away from the nearer end of the range; past 1 the clamp in to_xyz would
            // flatten the slope to zero.
            const float step = x[ink] <= 0.5f ? 0.001f : -0.001f;
            auto probe = x;
            probe[ink] += step;
            const Lab moved = to_lab_rel(probe[0], probe[1], probe[2], k);
            for (std::size_t row = 0; row < 3; ++row) jac[row][ink] = (moved[row] - current[row]) / step;
        }
        std::array<std::array<float, 3>, 3> a{};
        std::array<float, 3> g{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                for (std::size_t row = 0; row < 3; ++row) a[i][j] += jac[row][i] * jac[row][j];
            }
            for (std::size_t row = 0; row < 3; ++row) g[i] += jac[row][i] * (target[row] - current[row]);
        }

        bool accepted = false;
        std::array<float, 3> next{};
        Lab next_lab{};
        float next_error = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            auto m = a;
            // A larger lambda means a shorter, more cautious step. The 0.001 damps an ink that has
            // no effect on the colour, whose diagonal entry is 0.
            for (std::size_t i = 0; i < 3; ++i) m[i][i] += lambda * (a[i][i] + 0.001f);
            auto det3 = [](const std::array<std::array<float, 3>, 3>& q) {
                return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                       q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                       q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
            };
            const float det = det3(m);
            if (std::abs(det) < 1e-12f || std::isnan(det)) {
                lambda *= 10.0f;
                continue;
            }
            std::array<float, 3> delta{};
            for (std::size_t col = 0; col < 3; ++col) {
                auto q = m;
                for (std::size_t row = 0; row < 3; ++row) q[row][col] = g[row];
                delta[col] = det3(q) / det;
            }
            for (std::size_t i = 0; i < 3; ++i) next[i] = clamp_unit(x[i] + delta[i]);
            next_lab = to_lab_rel(next[0], next[1], next[2], k);
            next_error = square_distance(next_lab, target);
            // Only a step that lowers the error counts, so the result is never worse than the
            // clamped guess.
            if (next_error < error) {
                accepted = true;
                break;
            }
            lambda *= 10.0f;
        }
        if (!accepted) return x;

        bool moved = false;
        for (std::size_t i = 0; i < 3; ++i) moved = moved || std::abs(next[i] - x[i]) > 1e-6f;
        x = next;
        if (!moved) return x;
        lambda = std::max(0.3f * lambda, 1e-7f);
        current = next_lab;
        error = next_error;
    }
    return x;
}

std::array<float, 4> GenericCmyk::separate(const Lab& lab) const {
    if (lab[0] >= 99.99f && std::abs(lab[1]) < 0.01f && std::abs(lab[2]) < 0.01f) return {0, 0, 0, 0};

    const auto rgb = lab::lab_to_srgb(lab);
    std::array<float, 3> cmy =
        solve_cmy(lab, {clamp_unit(1 - rgb[0]), clamp_unit(1 - rgb[1]), clamp_unit(1 - rgb[2])}, 0.0f);

    // Black generation from the grey component.
    float k = 0;
    const float grey = std::min({cmy[0], cmy[1], cmy[2]});
    if (grey > params_.black_start) {
        // Grey 0.55 gives x = 0.45 / 0.9 = 0.5 and, with the built-in values, k = 0.95 * 0.5^1.25,
        // about 0.40.
        const float x = clamp_unit((grey - params_.black_start) / (1 - params_.black_start));
        k = clamp_unit(params_.black_max * std::pow(x, params_.black_exponent));
    }
    // Extra black when the inks alone stay too light.
    const float ink_only_l = 116.0f * lab::lab_f(to_xyz(cmy[0], cmy[1], cmy[2], 0)[1] / paper()[1]) - 16.0f;
    if (ink_only_l > lab[0] + 1) {
        k = std::max(k, clamp_unit((ink_only_l - lab[0]) / std::max(ink_only_l, 1.0f)));
    }
    if (k > 0) {
        const float room = std::max(1 - k, 0.05f);
        cmy = solve_cmy(lab,
                        {clamp_unit((1 - rgb[0] - k) / room), clamp_unit((1 - rgb[1] - k) / room),
                         clamp_unit((1 - rgb[2] - k) / room)},
                        k);
    }

    // Total ink limit: trade colour inks for black, then scale them down.
    const float limit = params_.ink_limit;
    float sum = cmy[0] + cmy[1] + cmy[2];
    float total = k + sum;
    for (int i = 0; i < 6 && k < 1 && total > limit + 0.001f; ++i) {
        // Hands half the excess to black, then solves again, as more black lets the colour inks
        // fall: a total of 3.2 against a limit of 3.0 raises k = 0.6 to 0.7.
        k = std::min(k + 0.5f * (total - limit), 1.0f);
        cmy = solve_cmy(lab, cmy, k);
        sum = cmy[0] + cmy[1] + cmy[2];
        total = k + sum;
    }
    if (total > limit) {
        // Black is kept and the colour inks shrink in proportion, at some cost in accuracy: k =
        // 0.9 with a sum of 2.4 scales by 2.1 / 2.4 = 0.875 to a total of 3.0.
        const float scale = clamp_unit((limit - k) / std::max(sum, 1e-6f));
        for (float& v : cmy) v *= scale;
    }

    std::array<float, 4> out = {cmy[0], cmy[1], cmy[2], k};
    for (float& v : out) {
        if (v < 1e-4f) v = 0;
        if (v > 1) v = 1;
    }
    return out;
}

float GenericCmyk::gamut_error(const Lab& lab) const {
    // Measures the distance from the wanted colour to what its own separation prints, so a
    // printable colour scores near 0. No gamut mapping runs first, as that would hide the loss.
    const auto cmyk = separate(lab);
    return lab::delta_e2000(lab, to_lab_rel(cmyk[0], cmyk[1], cmyk[2], cmyk[3]));
}

const std::shared_ptr<const GenericCmyk>& G() {
    // Built on the first call and shared from then on, so engines using the built-in model also
    // share one boundary table.
    static const std::shared_ptr<const GenericCmyk> model =
        std::make_shared<const GenericCmyk>(GenericCmykParams::builtin());
    return model;
}

}  // namespace velmora_color::cms::generic
