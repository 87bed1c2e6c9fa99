// Page numbers by section, computed in one pass over the sections instead of
// following continuing sections back one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/shared.hpp"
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

// The numbering of one sections record with the sections' starts in list
// order (what text variables read), holding the record it was made from.
struct SectionNumbering {
    base::Shared<std::vector<page::Section>> sections;
    PageNumbering numbering;
    std::vector<std::uint64_t> starts;

    explicit SectionNumbering(base::Shared<std::vector<page::Section>> of);
};

// The numbering of a document's sections, made once per sections record and
// shared by the document's copies (snapshots) that hold that record, so that
// naming every page costs one numbering, not one per page. The cache holds
// the record it was made from: an edit of the sections therefore copies the
// record (copy-on-write) and the next call makes a new numbering. Safe to use
// from several threads. It is no part of the document's value: caches always
// compare equal.
class NumberingCache {
public:
    [[nodiscard]] std::shared_ptr<const SectionNumbering> get(
        const base::Shared<std::vector<page::Section>>& sections) const;

    friend bool operator==(const NumberingCache&, const NumberingCache&) { return true; }

private:
    struct Slot {
        std::mutex lock;
        std::shared_ptr<const SectionNumbering> made;
    };
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

}  // namespace velmora_doc
