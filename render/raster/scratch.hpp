// Memory that the drawing of one band borrows for its layers and paint
// images and gives back in reverse order. The blocks stay allocated between
// rasterisations, so that a render of the same size touches no new pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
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

    // Sets aside the words last borrowed, where they are (still borrowed
    // until given back, then kept as they are); the block set aside before
    // takes their place among the borrowed ones.
    void set_aside_last() {
        if (depth_ > 0) std::swap(blocks_[depth_ - 1], aside_);
    }
    // Borrows the words set aside, as they were left, to be given back like
    // any; the next block to borrow is set aside in their place.
    [[nodiscard]] std::uint32_t* borrow_aside() {
        if (depth_ == blocks_.size()) blocks_.emplace_back();
        std::swap(blocks_[depth_], aside_);
        return blocks_[depth_++].words.get();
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
