// Memory that the drawing of one band borrows for its layers and paint
// images and gives back in reverse order. The blocks stay allocated between
// rasterisations, so that a render of the same size touches no new pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace velmora_render::raster {

class Scratch {
public:
    // `words` 32-bit words, not cleared, valid until the matching give_back;
    // null when they cannot be allocated.
    [[nodiscard]] std::uint32_t* borrow(std::size_t words) {
        if (depth_ == blocks_.size()) blocks_.emplace_back();
        Block& block = blocks_[depth_];
        if (block.size < words) {
            block.words.reset(new (std::nothrow) std::uint32_t[words]);
            block.size = block.words ? words : 0;
            if (!block.words) return nullptr;
        }
        ++depth_;
        return block.words.get();
    }
    void give_back() {
        if (depth_ > 0) --depth_;
    }

    // `words` 32-bit words apart from the borrowed ones, not cleared, for one
    // thing at a time that is kept while others are borrowed and given back;
    // valid until the next call; null when they cannot be allocated.
    [[nodiscard]] std::uint32_t* aside(std::size_t words) {
        if (aside_.size < words) {
            aside_.words.reset(new (std::nothrow) std::uint32_t[words]);
            aside_.size = aside_.words ? words : 0;
        }
        return aside_.words.get();
    }

private:
    struct Block {
        std::unique_ptr<std::uint32_t[]> words;
        std::size_t size = 0;
    };
    std::vector<Block> blocks_;
    std::size_t depth_ = 0;
    Block aside_;
};

}  // namespace velmora_render::raster
