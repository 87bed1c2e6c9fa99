// The optional-content layers of a placed PDF: listing them with their
// default visibility, and a variant of the file in which exactly the named
// layers are off, made by appending an incremental update that replaces the
// document catalog. Poppler honours the new default visibility by itself, so
// nothing else needs to know about optional content.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doc/document/records.hpp"

class QPDF;

namespace velmora_render::pdf_layers {

// The appended catalog's object number and the update's /Size.
inline constexpr std::uint32_t kCatalogObject = 9'999'000;
inline constexpr std::uint32_t kUpdateSize = 9'999'001;
// Variants the cache keeps: a miss while it holds more than this many
// entries empties it; and at most this many bytes of variants, oldest first out.
inline constexpr std::size_t kMostVariants = 64;
inline constexpr std::uint64_t kMostVariantBytes = 536'870'912;

struct Layer {
    std::int32_t object = 0;
    std::string name;
    bool visible = true;

    friend bool operator==(const Layer&, const Layer&) = default;
};

// The layers of an opened file in the order of its /OCGs array; empty when
// it has no usable optional content. May throw qpdf's exceptions.
[[nodiscard]] std::vector<Layer> ocgs(QPDF& pdf);

// (name, visible by default) of every layer; empty when the file cannot be
// opened or has none.
[[nodiscard]] std::vector<std::pair<std::string, bool>> pdf_layers(std::span<const std::uint8_t> bytes);

// The bytes followed by an update whose catalog turns off exactly the named
// layers (names compared byte for byte); none for files that cannot be
// opened, are encrypted, have no layers, no /Pages reference or no readable
// "startxref", or already use the update's object number.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pdf_hide_layers(std::span<const std::uint8_t> bytes,
                                                                       const std::vector<std::string>& hidden);

// The hidden-layer variant of a shared buffer, the same buffer for the same
// source and names (in order); the source itself when no variant can be made.
[[nodiscard]] velmora_doc::Bytes layered(const velmora_doc::Bytes& source, const std::vector<std::string>& hidden);

// Variants the cache holds, and emptying it (for tests and benchmarks).
[[nodiscard]] std::size_t cached_variants();
void reset_cache();

}  // namespace velmora_render::pdf_layers
