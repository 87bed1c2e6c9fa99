// Page numbers by section, computed in one pass over the sections instead of
// following continuing sections back one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "doc/document/page.hpp"

namespace velmora_doc {

class PageNumbering {
public:
    explicit PageNumbering(std::span<const page::Section> sections);

    // The section covering a page index: the one with the greatest start not
    // after it, the later in the list among equal starts; none when every
    // section starts after it.
    [[nodiscard]] const page::Section* section_of(std::uint64_t page) const;
    // The page's number; sums beyond 32 bits wrap.
    [[nodiscard]] std::uint32_t number(std::uint64_t page) const;

private:
    struct Start {
        std::uint64_t start;
        const page::Section* section;
        // The number of the section's first page.
        std::uint32_t first;
    };
    // The index of the covering start, or none.
    [[nodiscard]] std::optional<std::size_t> covering(std::uint64_t page) const;

    // One per distinct start, ascending.
    std::vector<Start> starts_;
};

}  // namespace velmora_doc
