// A vector of small values behind one shared, copy-on-write handle.
//
// Document snapshots are copied on every edit and kept by undo, so a list a
// record holds by value (a story's frame ids, one per page of a long book) is
// copied with each of them. A CowVec copies one handle instead: it reads
// like a const std::vector, and every change goes through a mutating member,
// which clones the values first when another copy still holds them. A copy
// taken before a change never sees it.
//
// Reading never clones: the read interface is const only. Changes name
// themselves (push_back, insert, erase, clear, assignment, or `edit()` for
// the rest of std::vector's interface); iterators and references taken before
// a change are not valid after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <optional>
#include <vector>

#include "base/shared.hpp"

namespace base {

template <class T>
class CowVec {
    using Values = std::vector<T>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_reference = const T&;
    using reference = const T&;
    using const_iterator = typename Values::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = typename Values::const_reverse_iterator;

    CowVec() = default;
    CowVec(const CowVec&) = default;
    CowVec& operator=(const CowVec&) = default;
    // A vector moved from is empty, as a std::vector moved from is.
    CowVec(CowVec&& other) noexcept : values_(std::exchange(other.values_, std::nullopt)) {}
    CowVec& operator=(CowVec&& other) noexcept {
        values_ = std::exchange(other.values_, std::nullopt);
        return *this;
    }
    CowVec(std::initializer_list<T> items) { assign(Values(items)); }
    CowVec(const Values& items) { assign(Values(items)); }
    CowVec(Values&& items) { assign(std::move(items)); }
    template <class It>
    CowVec(It first, It last) {
        assign(Values(first, last));
    }

    CowVec& operator=(const Values& items) {
        assign(Values(items));
        return *this;
    }
    CowVec& operator=(Values&& items) {
        assign(std::move(items));
        return *this;
    }
    CowVec& operator=(std::initializer_list<T> items) {
        assign(Values(items));
        return *this;
    }

    // --- reading ---

    [[nodiscard]] const Values& vec() const { return values_ ? values_->get() : empty_values(); }
    operator const Values&() const { return vec(); }
    operator std::span<const T>() const { return std::span<const T>(vec()); }

    [[nodiscard]] size_type size() const { return values_ ? (*values_)->size() : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const T& operator[](size_type i) const { return values_->get()[i]; }
    [[nodiscard]] const T& at(size_type i) const { return vec().at(i); }
    [[nodiscard]] const T& front() const { return values_->get().front(); }
    [[nodiscard]] const T& back() const { return values_->get().back(); }
    [[nodiscard]] const T* data() const { return vec().data(); }
    [[nodiscard]] const_iterator begin() const { return vec().begin(); }
    [[nodiscard]] const_iterator end() const { return vec().end(); }
    [[nodiscard]] const_iterator cbegin() const { return begin(); }
    [[nodiscard]] const_iterator cend() const { return end(); }
    [[nodiscard]] const_reverse_iterator rbegin() const { return vec().rbegin(); }
    [[nodiscard]] const_reverse_iterator rend() const { return vec().rend(); }

    // Whether both hold the very same values (a copy not changed since).
    [[nodiscard]] bool ptr_eq(const CowVec& other) const {
        if (!values_ || !other.values_) return !values_ && !other.values_;
        return values_->ptr_eq(*other.values_);
    }

    // --- changing ---

    // The values for change, cloned first when another copy holds them.
    Values& edit() {
        if (!values_) values_.emplace();
        return values_->make_mut();
    }

    void clear() { values_.reset(); }
    void reserve(size_type n) { edit().reserve(n); }
    void resize(size_type n) { edit().resize(n); }
    void resize(size_type n, const T& value) { edit().resize(n, value); }
    void set(size_type i, T value) { edit()[i] = std::move(value); }
    void push_back(const T& value) { edit().push_back(value); }
    void push_back(T&& value) { edit().push_back(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { edit().pop_back(); }

    // Positions are taken as offsets before the values are cloned; the
    // iterators returned point into this vector's own values.
    const_iterator insert(const_iterator at, const T& value) {
        const difference_type k = offset_of(at);
        Values& v = edit();
        return v.insert(v.begin() + k, value);
    }
    const_iterator insert(const_iterator at, T&& value) {
        const difference_type k = offset_of(at);
        Values& v = edit();
        return v.insert(v.begin() + k, std::move(value));
    }
    const_iterator insert(const_iterator at, size_type count, const T& value) {
        const difference_type k = offset_of(at);
        Values& v = edit();
        return v.insert(v.begin() + k, count, value);
    }
    template <class It>
    const_iterator insert(const_iterator at, It first, It last) {
        const difference_type k = offset_of(at);
        Values copied(first, last);  // the range may lie in these very values
        Values& v = edit();
        return v.insert(v.begin() + k, std::make_move_iterator(copied.begin()), std::make_move_iterator(copied.end()));
    }
    const_iterator insert(const_iterator at, std::initializer_list<T> items) {
        return insert(at, items.begin(), items.end());
    }
    const_iterator erase(const_iterator at) {
        const difference_type k = offset_of(at);
        Values& v = edit();
        return v.erase(v.begin() + k);
    }
    const_iterator erase(const_iterator first, const_iterator last) {
        const difference_type a = offset_of(first);
        const difference_type b = offset_of(last);
        Values& v = edit();
        return v.erase(v.begin() + a, v.begin() + b);
    }
    // Removes the values `pred` holds true of, and those equal to `value`;
    // answers how many went. Nothing is cloned when none goes.
    template <class Pred>
    size_type remove_if(Pred pred) {
        if (std::none_of(begin(), end(), pred)) return 0;
        return std::erase_if(edit(), pred);
    }
    template <class U>
    size_type remove(const U& value) {
        return remove_if([&value](const T& x) { return x == value; });
    }

    friend bool operator==(const CowVec& a, const CowVec& b) { return a.ptr_eq(b) || a.vec() == b.vec(); }
    friend bool operator==(const CowVec& a, const Values& b) { return a.vec() == b; }

private:
    static const Values& empty_values() {
        static const Values none;
        return none;
    }
    [[nodiscard]] difference_type offset_of(const_iterator at) const { return at - begin(); }
    void assign(Values&& items) {
        if (items.empty()) values_.reset();
        else values_.emplace(std::move(items));
    }

    // None while empty: an empty vector costs no record.
    std::optional<Shared<Values>> values_;
};

}  // namespace base
