// Where each spread's pages start in the document's page order, so that the
// spread of a page and the first page of a spread are found without walking
// every spread (a catalogue has thousands, and export asks once a page).
//
// A cache, as the item index is: copies of a document share it, and it is
// never trusted blindly. It holds the spread list it was made from, sharing
// that list's chunks, so no edit can change them in place: an edit of the
// document's spreads copies the chunks it touches, and the index is used only
// while the document's list still shares every chunk of the one it holds.
// Lookups may run on several threads over one document (the handle is atomic).
#pragma once

#include <atomic>
#include <memory>

namespace velmora_doc {

struct PageIndex;

// The document's handle on its page index: copies share the index; documents
// compare equal whatever their indexes hold.
class PageIndexCache {
public:
    PageIndexCache() = default;
    PageIndexCache(const PageIndexCache& other) : index_(other.get()) {}
    PageIndexCache(PageIndexCache&& other) noexcept : index_(other.get()) {}
    PageIndexCache& operator=(const PageIndexCache& other) {
        if (this != &other) index_.store(other.get());
        return *this;
    }
    PageIndexCache& operator=(PageIndexCache&& other) noexcept {
        if (this != &other) index_.store(other.get());
        return *this;
    }
    ~PageIndexCache() = default;

    [[nodiscard]] std::shared_ptr<const PageIndex> get() const { return index_.load(std::memory_order_acquire); }
    void set(std::shared_ptr<const PageIndex> index) const { index_.store(std::move(index), std::memory_order_release); }

    friend bool operator==(const PageIndexCache&, const PageIndexCache&) { return true; }

private:
    mutable std::atomic<std::shared_ptr<const PageIndex>> index_;
};

}  // namespace velmora_doc
