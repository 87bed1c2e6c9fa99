// Photoshop documents (PSD, and the large-document variant PSB): the merged
// composite at the end of the file, never the layers. Bitmap, grayscale,
// indexed, RGB, CMYK, duotone (as grayscale) and Lab at 1, 8 or 16 bits,
// raw or run-length; the white matte of a transparent composite is undone
// and the document's transparency is taken from the first extra channel when
// the layer information says the document has some.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "images/images.hpp"

namespace velmora_images::psd {

// The most pixels of a composite (its RGBA buffer is then 512 MiB).
inline constexpr std::uint64_t kMaxPixels = 134'217'728;

[[nodiscard]] std::optional<RgbaImage> decode(Bytes bytes);

// The layer count that begins the layer information of the layer and mask
// section (its bytes after the section's length), or of its "Layr", "Lr16" or
// "Lr32" block when the layer information is empty. Negative means the
// composite's first extra channel is its transparency.
[[nodiscard]] std::optional<std::int16_t> layer_count(Bytes section, bool psb);

// PackBits: none unless the row decodes to exactly `expected` bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> unpack_bits(Bytes encoded, std::size_t expected);

// Spreads one row of one channel's samples into an interleaved row: sample i
// goes to out[first + i × step], converted to 8 bits (1 bit: 0 is white).
void fill(std::span<std::uint8_t> out, std::size_t first, std::size_t step, Bytes samples, std::uint16_t depth);

// The image data section: channels one after another, each `height` rows of
// `row` bytes, raw or run-length with a table of row byte counts first.
class ImageData {
public:
    ImageData(Bytes data, bool run_length, bool psb, std::uint32_t channels, std::uint32_t height, std::uint64_t row);

    // Whether the data holds the first `channels` channels.
    [[nodiscard]] bool holds(std::uint32_t channels) const;
    // Delivers channel `index` row by row; false when a row is missing or
    // does not decode (the sink answers false to stop).
    [[nodiscard]] bool channel(std::uint32_t index, const std::function<bool(Bytes row)>& sink) const;

private:
    [[nodiscard]] std::uint64_t count_at(std::uint64_t row) const;
    [[nodiscard]] std::uint64_t table_size() const;

    Bytes data_;
    bool run_length_ = false;
    bool psb_ = false;
    std::uint32_t channels_ = 0;
    std::uint32_t height_ = 0;
    std::uint64_t row_ = 0;
};

}  // namespace velmora_images::psd
