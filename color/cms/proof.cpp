// Soft proofing: the proofed sRGB of one colour, the 17^3 lookup tables built
// from it and the process-wide cache of the eight most recent tables.
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "base/numeric.hpp"
#include "color/cms/cms.hpp"
#include "color/cms/lab.hpp"

namespace velmora_color::cms {

namespace {

constexpr std::size_t kCacheCapacity = 8;

// The lock guards entries, which run from oldest to newest insertion. A hit does not move its
// entry, so the table dropped first is the one built first, not the one least recently used.
// Shared ownership keeps a dropped table alive while a caller still holds it.
struct ProofCache {
    std::mutex lock;
    std::deque<std::pair<std::string, std::shared_ptr<const ProofLut>>> entries;
};
ProofCache& PROOF_CACHE() {
    static ProofCache cache;
    return cache;
}

// A free text in a cache key: its byte length, a colon and the text, so no
// text can imitate a separator.
std::string key_text(std::string_view text) { return fmt::format("{}:{}", text.size(), text); }

// The weights apply to linear light, so the colour is decoded first and encoded again afterwards.
// m is row-major, one row per output channel; negative weights can push a result outside 0..1,
// hence the clamp.
Rgb3 simulate_vision(const Rgb3& srgb, const std::array<float, 9>& m) {
    const float r = lab::srgb_decode(srgb[0]);
    const float g = lab::srgb_decode(srgb[1]);
    const float b = lab::srgb_decode(srgb[2]);
    Rgb3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float v = m[3 * i] * r + m[3 * i + 1] * g + m[3 * i + 2] * b;
        out[i] = lab::srgb_encode(std::clamp(v, 0.0f, 1.0f));
    }
    return out;
}

// Full-severity dichromacy simulation in linear light (Machado, Oliveira and
// Fernandes 2009).
constexpr std::array<float, 9> kProtanopia = {0.152286f,  1.052583f,  -0.204868f, 0.114503f, 0.786281f,
                                              0.099216f,  -0.003882f, -0.048116f, 1.051998f};
// Each row adds up to 1 within rounding, as in the table above, so greys stay grey.
constexpr std::array<float, 9> kDeuteranopia = {0.367322f, 0.860646f, -0.227968f, 0.280085f, 0.672501f,
                                                0.047413f, -0.011820f, 0.042940f, 0.968881f};

}  // namespace

// ---- ProofTarget ----

std::string ProofTarget::id() const {
    // One overload per alternative and no catch-all, so adding a target to the variant fails to
    // compile until it is given an id here. Each string is accepted by parse.
    struct Visitor {
        std::string operator()(const WorkingCmyk&) const { return "workingCmyk"; }
        std::string operator()(const Cmyk& c) const { return "cmyk:" + c.profile; }
        std::string operator()(const LegacyMacRgb&) const { return "legacyMacRgb"; }
        std::string operator()(const Srgb&) const { return "srgb"; }
        std::string operator()(const MonitorRgb&) const { return "monitorRgb"; }
        std::string operator()(const Protanopia&) const { return "protanopia"; }
        std::string operator()(const Deuteranopia&) const { return "deuteranopia"; }
    };
    return std::visit(Visitor{}, value);
}

// Matching is case-sensitive and takes the strings from id() plus shorter aliases. Everything
// after "cmyk:" is kept as the profile name, even if empty, while plain "cmyk" means the working
// space.
std::optional<ProofTarget> ProofTarget::parse(std::string_view text) {
    if (text.starts_with("cmyk:")) return ProofTarget{Cmyk{std::string(text.substr(5))}};
    if (text == "cmyk" || text == "workingCmyk") return ProofTarget{WorkingCmyk{}};
    if (text == "srgb" || text == "sRGB") return ProofTarget{Srgb{}};
    if (text == "macRgb" || text == "legacyMacRgb") return ProofTarget{LegacyMacRgb{}};
    if (text == "monitor" || text == "monitorRgb") return ProofTarget{MonitorRgb{}};
    if (text == "protanopia") return ProofTarget{Protanopia{}};
    if (text == "deuteranopia") return ProofTarget{Deuteranopia{}};
    return std::nullopt;
}

// ---- ProofLut ----

ProofLut::ProofLut(std::vector<Rgb3> entries) : entries_(std::move(entries)) { entries_.resize(kEntries); }

// Trilinear interpolation: finds the grid cell holding the colour and blends its eight corners,
// each weighted by the product of its per-channel fractions.
Rgb3 ProofLut::apply(const Rgb3& srgb) const {
    std::array<std::size_t, 3> base{};
    std::array<float, 3> frac{};
    for (std::size_t i = 0; i < 3; ++i) {
        float v = std::clamp(srgb[i], 0.0f, 1.0f);
        // clamp passes NaN through, so it is replaced before it can reach the index calculation.
        if (std::isnan(v)) v = 0;
        const float scaled = v * 16.0f;
        // Capping at 15 keeps base + 1 inside the grid. An input of 1 scales to 16 and gives base
        // 15 with fraction 1, so only node 16 counts on that axis; 0.53 scales to 8.48 and gives
        // base 8 with fraction 0.48.
        base[i] = std::min<std::size_t>(base::saturating_cast<std::size_t>(scaled), 15);
        frac[i] = scaled - static_cast<float>(base[i]);
    }
    Rgb3 out = {0, 0, 0};
    for (std::size_t a = 0; a < 2; ++a) {
        for (std::size_t b = 0; b < 2; ++b) {
            for (std::size_t c = 0; c < 2; ++c) {
                const float w = (a ? frac[0] : 1 - frac[0]) * (b ? frac[1] : 1 - frac[1]) * (c ? frac[2] : 1 - frac[2]);
                // On a grid node only one corner has weight. Skipping the rest also stops a
                // non-finite neighbour from turning the sum into NaN through 0 * e.
                if (w == 0) continue;
                // Red varies slowest and blue fastest, the order in which proof_lut pushes the
                // entries; the two must change together.
                const auto& e = entries_[((base[0] + a) * kGrid + base[1] + b) * kGrid + base[2] + c];
                for (std::size_t i = 0; i < 3; ++i) out[i] += w * e[i];
            }
        }
    }
    return out;
}

// ---- proofing ----

Rgb3 Cms::proof_srgb(const Rgb3& given, const ProofSetup& setup) const {
    // Clamping up front means that even the targets that return the colour as it is give values
    // within 0..1 for finite input.
    const Rgb3 s = {std::clamp(given[0], 0.0f, 1.0f), std::clamp(given[1], 0.0f, 1.0f),
                    std::clamp(given[2], 0.0f, 1.0f)};
    // Black point compensation comes from the engine's settings, while intent and paper simulation
    // come from the proof setup. proof_cache_key therefore has to include both sources.
    auto round_trip = [&](const CmykSpace& space) {
        const auto cmyk = srgb_to_cmyk_in(space, s, setup.intent, settings_.bpc);
        return cmyk_to_srgb_in(space, cmyk, setup.simulatePaper);
    };
    struct Visitor {
        const Cms& engine;
        const Rgb3& s;
        decltype(round_trip)& trip;
        Rgb3 operator()(const ProofTarget::WorkingCmyk&) const { return trip(engine.cmyk_space()); }
        Rgb3 operator()(const ProofTarget::Cmyk& c) const {
            const auto space = cms::cmyk_space(c.profile);
            // When no space is found for the profile name, the clamped colour is returned
            // unproofed and no error is reported.
            return space ? trip(*space) : s;
        }
        Rgb3 operator()(const ProofTarget::LegacyMacRgb&) const {
            Rgb3 out{};
            // Reads the numbers as if shown with a plain 1.8 gamma and encodes that light as sRGB,
            // which lightens midtones: 0.5 becomes about 0.287 in linear light and then about
            // 0.572.
            for (std::size_t i = 0; i < 3; ++i) out[i] = lab::srgb_encode(std::pow(s[i], 1.8f));
            return out;
        }
        Rgb3 operator()(const ProofTarget::Srgb&) const { return s; }
        Rgb3 operator()(const ProofTarget::MonitorRgb&) const { return s; }
        Rgb3 operator()(const ProofTarget::Protanopia&) const { return simulate_vision(s, kProtanopia); }
        Rgb3 operator()(const ProofTarget::Deuteranopia&) const { return simulate_vision(s, kDeuteranopia); }
    };
    return std::visit(Visitor{*this, s, round_trip}, setup.target.value);
}

// Must cover every setting that proof_srgb's result depends on; one left out would let a table
// built for other settings be returned. Free text is length-prefixed, so "sRGB" appears as
// "4:sRGB".
std::string proof_cache_key(const ColorSettings& settings, const ProofSetup& setup) {
    const std::string engine = fmt::format("{},{},{},{}", key_text(settings.rgb), key_text(settings.cmyk),
                                           settings.intent.json_name(), settings.bpc);
    std::string target;
    // id() would put the profile name in without its length, so this one target is spelled out
    // here.
    if (const auto* c = std::get_if<ProofTarget::Cmyk>(&setup.target.value)) {
        target = "cmyk," + key_text(c->profile);
    } else {
        target = setup.target.id();
    }
    return fmt::format("{}|{}|{}|{}", engine, target, setup.intent.json_name(), setup.simulatePaper);
}

// The lock is held through the whole build of 4913 colours, so a second caller with the same key
// waits and then finds the table instead of building it again. The mutex is not recursive, so
// nothing called from the loop may come back here or to clear_proof_cache.
std::shared_ptr<const ProofLut> Cms::proof_lut(const ProofSetup& setup) const {
    const std::string key = proof_cache_key(settings_, setup);
    auto& cache = PROOF_CACHE();
    std::lock_guard lock(cache.lock);
    for (const auto& [k, table] : cache.entries) {
        if (k == key) return table;
    }
    std::vector<Rgb3> entries;
    entries.reserve(ProofLut::kEntries);
    for (std::size_t i = 0; i < ProofLut::kGrid; ++i) {
        for (std::size_t j = 0; j < ProofLut::kGrid; ++j) {
            for (std::size_t k = 0; k < ProofLut::kGrid; ++k) {
                // 0.0625 is 1/16 and exact in binary, so the nodes fall exactly on 0 to 1 and
                // match the factor 16 in apply.
                entries.push_back(proof_srgb({static_cast<float>(i) * 0.0625f, static_cast<float>(j) * 0.0625f,
                                              static_cast<float>(k) * 0.0625f},
                                             setup));
            }
        }
    }
    auto table = std::make_shared<const ProofLut>(std::move(entries));
    // Evicting before inserting keeps the deque at eight entries or fewer.
    if (cache.entries.size() >= kCacheCapacity) cache.entries.pop_front();
    cache.entries.emplace_back(key, table);
    return table;
}

// Keys hold profile names, not contents, so a table built before a named profile changed would go
// on matching until it is evicted or this is called. Tables already handed out stay valid.
void clear_proof_cache() {
    auto& cache = PROOF_CACHE();
    std::lock_guard lock(cache.lock);
    cache.entries.clear();
}

}  // namespace velmora_color::cms
