// A document's handle on an index it builds as lookups need it (where each
// item stands, where each spread's pages start): copies of the document share
// the index, so copying a document (every edit, every undo snapshot) costs
// nothing for it, and documents compare equal whatever their indexes hold.
// Lookups may run on several threads over one document (the handle is atomic).
#pragma once

#include <atomic>
#include <memory>

namespace velmora_doc {

template <class Index>
class IndexCache {
public:
    IndexCache() = default;
    IndexCache(const IndexCache& other) : index_(other.get()) {}
    IndexCache(IndexCache&& other) noexcept : index_(other.get()) {}
    IndexCache& operator=(const IndexCache& other) {
        if (this != &other) index_.store(other.get());
        return *this;
    }
    IndexCache& operator=(IndexCache&& other) noexcept {
        if (this != &other) index_.store(other.get());
        return *this;
    }
    ~IndexCache() = default;

    [[nodiscard]] std::shared_ptr<const Index> get() const { return index_.load(std::memory_order_acquire); }
    void set(std::shared_ptr<const Index> index) const { index_.store(std::move(index), std::memory_order_release); }

    friend bool operator==(const IndexCache&, const IndexCache&) { return true; }

private:
    mutable std::atomic<std::shared_ptr<const Index>> index_;
};

}  // namespace velmora_doc
