// Shared, immutable, reference-counted records.
//
// Document snapshots are trees of Shared<T>: copying a handle shares the record,
// and an edit goes through make_mut(), which clones the record only when someone
// else still holds it. A reader holding an older snapshot therefore never sees a
// change. The count is atomic, so snapshots may be read from other threads.
#pragma once

#include <memory>
#include <utility>

namespace base {

template <class T>
class Shared {
public:
    // A default-constructed record.
    Shared() : ptr_(std::make_shared<T>()) {}
    Shared(const T& value) : ptr_(std::make_shared<T>(value)) {}
    Shared(T&& value) : ptr_(std::make_shared<T>(std::move(value))) {}

    template <class... Args>
    static Shared make(Args&&... args) {
        return Shared(std::make_shared<T>(std::forward<Args>(args)...));
    }

    const T& get() const { return *ptr_; }
    const T& operator*() const { return *ptr_; }
    const T* operator->() const { return ptr_.get(); }

    // Mutable access: clones the record first when it is shared.
    T& make_mut() {
        if (ptr_.use_count() != 1) ptr_ = std::make_shared<T>(*ptr_);
        return *const_cast<T*>(ptr_.get());
    }

    // Whether both handles hold the very same record.
    bool ptr_eq(const Shared& other) const { return ptr_ == other.ptr_; }
    long use_count() const { return ptr_.use_count(); }

    // Equal records compare equal whether shared or not.
    friend bool operator==(const Shared& a, const Shared& b) {
        return a.ptr_ == b.ptr_ || *a.ptr_ == *b.ptr_;
    }

private:
    explicit Shared(std::shared_ptr<const T> ptr) : ptr_(std::move(ptr)) {}
    std::shared_ptr<const T> ptr_;
};

}  // namespace base
