// Page numbers and names by section.
#include "doc/document/numbering.hpp"

#include <algorithm>

#include "doc/attrs/lists.hpp"
#include "doc/document/document.hpp"

namespace velmora_doc {

// The entries keep pointers into the given span, so its sections must neither move nor be freed
// while this object is in use.
PageNumbering::PageNumbering(std::span<const page::Section> sections) {
    // Indices are sorted instead of sections: the caller's list keeps its order, and the pointers
    // stored below refer to its own elements.
    std::vector<std::size_t> order(sections.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // By start; among equal starts the later in the list wins, so it sorts last.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sections[a].start < sections[b].start; });
    for (const std::size_t i : order) {
        const page::Section& s = sections[i];
        // Equal starts are now neighbours in list order, so dropping the previous entry leaves the
        // last one listed and keeps the starts distinct, as covering() and the numbering below
        // expect.
        if (!starts_.empty() && starts_.back().start == s.start) starts_.pop_back();
        starts_.push_back({s.start, &s, 0});
    }
    // The first number of each section: its own start number, or one more than
    // the number of the page before it (that page's section comes earlier).
    for (std::size_t k = 0; k < starts_.size(); ++k) {
        Start& s = starts_[k];
        if (s.section->start_number) {
            s.first = *s.section->start_number;
        } else if (s.start == 0) {
            s.first = 1;
        } else if (k == 0) {
            s.first = static_cast<std::uint32_t>(s.start + 1);  // the page before has no section: its index + 1
        } else {
            const Start& prev = starts_[k - 1];
            // The entry before is already numbered because the starts ascend. If it starts at
            // index 4 with number 10 and this one at 7, page 6 is 10 + 2 = 12 and this section
            // begins at 13.
            s.first = static_cast<std::uint32_t>(prev.first + (s.start - 1 - prev.start) + 1);
        }
    }
}

std::optional<std::size_t> PageNumbering::covering(std::uint64_t page) const {
    // Finds the first start after the page; the entry before it covers the page. With starts 0, 4
    // and 7, page 5 stops at 7 and gives index 1.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), page,
                               [](std::uint64_t p, const Start& s) { return p < s.start; });
    if (it == starts_.begin()) return std::nullopt;
    return static_cast<std::size_t>(it - starts_.begin() - 1);
}

const page::Section* PageNumbering::section_of(std::uint64_t page) const {
    const auto k = covering(page);
    return k ? starts_[*k].section : nullptr;
}

std::uint32_t PageNumbering::number(std::uint64_t page) const {
    const auto k = covering(page);
    // Pages ahead of the first section are numbered by index + 1, which the constructor also
    // assumes when the first section continues the numbering.
    if (!k) return static_cast<std::uint32_t>(page + 1);
    const Start& s = starts_[*k];
    return static_cast<std::uint32_t>(s.first + (page - s.start));
}

// The numbering points into the record, so it is built from the member `sections`, which keeps
// that record alive, and not from the moved-from argument. This relies on `sections` being
// declared before `numbering`.
SectionNumbering::SectionNumbering(base::Shared<std::vector<page::Section>> of)
    : sections(std::move(of)), numbering(*sections) {
    starts.reserve(sections->size());
    // These starts keep list order and duplicates, unlike the sorted, distinct ones inside
    // PageNumbering.
    for (const page::Section& section : *sections) starts.push_back(section.start);
}

std::shared_ptr<const SectionNumbering> NumberingCache::get(
    const base::Shared<std::vector<page::Section>>& sections) const {
    // The lock is held while a numbering is made, so threads asking at the same time wait and
    // share one result.
    std::lock_guard guard(slot_->lock);
    // Records are compared by identity, not content. Copies of the cache share one slot, so
    // documents with different section records replace each other's entry; a caller still keeps
    // the numbering it was given through its shared pointer.
    if (!slot_->made || !slot_->made->sections.ptr_eq(sections)) {
        slot_->made = std::make_shared<const SectionNumbering>(sections);
    }
    return slot_->made;
}

std::optional<page::Section> Document::section_of(std::uint64_t page) const {
    const auto made = numbering_cache.get(sections);
    const page::Section* s = made->numbering.section_of(page);
    // The section is returned as a copy, because the pointer is only sure to be valid while `made`
    // holds the record.
    return s == nullptr ? std::nullopt : std::optional<page::Section>(*s);
}

std::uint32_t Document::page_number(std::uint64_t page) const {
    return numbering_cache.get(sections)->numbering.number(page);
}

std::string Document::page_name(std::uint64_t page) const {
    const auto made = numbering_cache.get(sections);
    const page::Section* s = made->numbering.section_of(page);
    if (s == nullptr) return std::to_string(page + 1);
    std::string name = s->include_prefix ? s->prefix : std::string();
    name += attrs::format(s->style, made->numbering.number(page));
    return name;
}

std::optional<std::string> Document::variable_value(std::size_t index, std::optional<std::size_t> page) const {
    const auto made = numbering_cache.get(sections);
    const vars::VariableContext context{
        .variables = *text_variables,
        .page_count = page_count(),
        .section_starts = made->starts,
        .page_name = [this](std::size_t p) { return page_name(p); },
        .chapter_number = settings->chapter_number,
        .title = title,
        .created = created,
        .modified = modified,
    };
    return vars::variable_value(context, index, page);
}

}  // namespace velmora_doc
