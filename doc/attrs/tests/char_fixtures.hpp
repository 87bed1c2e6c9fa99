// Random character attribute records for the round-trip and operation tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "doc/attrs/char_attrs.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/char_slots.hpp"

namespace char_test {

// Random values of every attribute type, finite, with the awkward cases
// (negative zero, integral floats, extreme exponents, escapes, non-ASCII text)
// over-represented.
class Random {
public:
    // A fixed seed replays the same records, so a failing case can be run again. The engine's
    // output is fixed by the C++ standard, but the distributions' mapping is not, so another
    // standard library may yield other records.
    explicit Random(std::uint64_t seed) : rng_(seed) {}

    // Uniform index in [0, n). The distribution's upper bound is inclusive, hence n - 1, and n
    // must be at least 1 because 0 would wrap to the largest size_t.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool coin(double p = 0.5) { return std::bernoulli_distribution(p)(rng_); }

    // Six special cases get one chance in eight each, and the default takes the remaining two. No
    // branch gives NaN or infinity, because the tests compare records with == and NaN is unequal
    // to itself.
    double number() {
        switch (below(8)) {
            case 0: return 0.0;
            case 1: return -0.0;
            // The cast to int comes before the subtraction, since an unsigned 0 - 100 would wrap.
            // The range is -100 to 99, in whole numbers.
            case 2: return static_cast<double>(static_cast<int>(below(200)) - 100);
            case 3: return 1e300 * (coin() ? 1 : -1);
            case 4: return 5e-324;
            // Multiples of 0.1 are mostly inexact in binary: 0.1 * 3 gives 0.30000000000000004,
            // which a writer that rounds too early would lose.
            case 5: return 0.1 * static_cast<double>(below(100));
            default: return std::uniform_real_distribution<double>(-1e4, 1e4)(rng_);
        }
    }
    // Values outside 0 to 1 are deliberate input here, as tints are stored without clamping.
    float tint() {
        switch (below(4)) {
            case 0: return 0.3f;
            case 1: return 1.0f;
            case 2: return -2.5e-38f;
            default: return std::uniform_real_distribution<float>(-2, 2)(rng_);
        }
    }
    // Half the draws are small counts from 0 to 4; the rest keep the low 32 bits of a 64-bit draw
    // and so cover the full range.
    std::uint32_t u32() { return coin() ? static_cast<std::uint32_t>(below(5)) : static_cast<std::uint32_t>(rng_()); }
    std::string text() {
        static constexpr std::array<std::string_view, 7> pool{
            "", "Source Serif 4", "[Black]", "English: USA", "quote \" back \\ tab \t nl \n", "日本語 ﹅", "\x01\x1f"};
        return std::string(pool[below(pool.size())]);
    }
    // Gives 0 to 3 strings, in which repeats and empty strings can occur.
    std::vector<std::string> list() {
        std::vector<std::string> out(below(4));
        for (std::string& s : out) s = coin() ? text() : std::string(coin() ? "liga" : "-kern");
        return out;
    }

    // Picks the generator from the property's type at compile time. A type without its own branch
    // reaches the last one and must be an enumeration, or the build stops there.
    template <class T>
    T value() {
        if constexpr (std::is_same_v<T, std::string>) return text();
        else if constexpr (std::is_same_v<T, double>) return number();
        else if constexpr (std::is_same_v<T, float>) return tint();
        else if constexpr (std::is_same_v<T, std::uint32_t>) return u32();
        else if constexpr (std::is_same_v<T, bool>) return coin();
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) return list();
        else if constexpr (std::is_same_v<T, std::optional<double>>) return coin() ? std::optional<double>(number()) : std::nullopt;
        else if constexpr (std::is_same_v<T, velmora_doc::attrs::Kerning>) {
            using K = velmora_doc::attrs::Kerning;
            switch (below(4)) {
                case 0: return K::Metrics{};
                case 1: return K::Optical{};
                case 2: return K::None{};
                default: return K::manual(number());
            }
        } else if constexpr (std::is_same_v<T, velmora_doc::attrs::Leading>) {
            using L = velmora_doc::attrs::Leading;
            return coin() ? L(L::Auto{}) : L::points(number());
        } else if constexpr (std::is_same_v<T, velmora_doc::attrs::Digits>) {
            return static_cast<velmora_doc::attrs::Digits::Value>(below(5));
        } else {
            static_assert(std::is_enum_v<T>);
            // Relies on the enumerators being numbered from 0 without gaps, up to count_of - 1.
            return static_cast<T>(below(count_of<T>()));
        }
    }

    // A resolved record with every property random.
    velmora_doc::attrs::CharProps props() {
        velmora_doc::attrs::CharProps p;
        // The lambda is instantiated per slot, so value() is called with that slot's own type.
        // Draws follow the slot order, and reordering the slots changes the records a seed gives.
        velmora_doc::attrs::for_each_char_attr([&](const auto& slot) {
            p.*slot.resolved = value<typename std::remove_cvref_t<decltype(slot)>::resolved_type>();
        });
        return p;
    }

    // `p` with about a third of its properties changed.
    velmora_doc::attrs::CharProps mutate(velmora_doc::attrs::CharProps p) {
        velmora_doc::attrs::for_each_char_attr([&](const auto& slot) {
            // A redrawn value can equal the old one, as a boolean does half the time, so fewer
            // properties may differ than were redrawn.
            if (coin(0.3)) p.*slot.resolved = value<typename std::remove_cvref_t<decltype(slot)>::resolved_type>();
        });
        return p;
    }

    // A sparse record with about half of its attributes set (automatic included).
    velmora_doc::attrs::CharAttrs attrs() {
        velmora_doc::attrs::CharAttrs a;
        velmora_doc::attrs::for_each_char_attr([&](const auto& slot) {
            using Sparse = typename std::remove_cvref_t<decltype(slot)>::sparse_type;
            // Returning early leaves the attribute unset, which is distinct from setting it to
            // automatic below.
            if (!coin()) return;
            if constexpr (std::is_same_v<Sparse, velmora_doc::attrs::AutoNumber>) {
                a.*slot.sparse = coin() ? velmora_doc::attrs::AutoNumber::automatic()
                                        : velmora_doc::attrs::AutoNumber(number());
            } else {
                a.*slot.sparse = value<typename Sparse::value_type>();
            }
        });
        return a;
    }

private:
    // Number of enumerators in E, kept by hand. A count that is too low leaves the last
    // enumerators untested, and one that is too high makes value() produce numbers with no
    // enumerator. The final assertion depends on E, so it fires only when an unlisted type is
    // used.
    template <class E>
    static constexpr std::size_t count_of() {
        using namespace velmora_doc;
        if constexpr (std::is_same_v<E, attrs::Position>) return 7;
        else if constexpr (std::is_same_v<E, attrs::Capitalization>) return 4;
        else if constexpr (std::is_same_v<E, attrs::ChangeMark>) return 3;
        else if constexpr (std::is_same_v<E, cjk::LeadingModel>) return 5;
        else if constexpr (std::is_same_v<E, cjk::CharacterAlignment>) return 6;
        else if constexpr (std::is_same_v<E, cjk::WarichuAlignment>) return 5;
        else if constexpr (std::is_same_v<E, arabic::CharacterDirection>) return 3;
        else if constexpr (std::is_same_v<E, arabic::DiacriticPosition>) return 6;
        else static_assert(sizeof(E) == 0, "add the enumeration's size");
    }

    // Shared by all generators: an extra draw anywhere shifts every value drawn after it.
    std::mt19937_64 rng_;
};

}  // namespace char_test
