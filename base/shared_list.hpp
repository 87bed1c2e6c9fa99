// A list of records held one by one behind shared handles.
//
// A document snapshot is copied on every edit and the old one is kept by undo.
// A plain std::vector of large records (styles of a few kilobytes each) is
// copied whole on each edit of one of them; a SharedList copies one handle per
// record instead, and a record is cloned only when it is changed while an
// older snapshot still holds it.
//
// The interface is the part of std::vector's that the records' owners use.
// Read access through a const list never clones. Mutable access (a non-const
// iterator, operator[], front or back) goes through Shared::make_mut, so it
// clones the record it reaches when that record is shared: read through a
// const reference where nothing is changed. References to records stay valid
// when the list grows.
#pragma once

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/shared.hpp"

namespace base {

template <class T>
class SharedList {
    using Handles = std::vector<Shared<T>>;

    template <bool Const>
    class Iter {
        using Base = std::conditional_t<Const, typename Handles::const_iterator, typename Handles::iterator>;

    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iter() = default;
        explicit Iter(Base at) : at_(at) {}
        // A mutable iterator converts to a const one.
        template <bool Other>
            requires(Const && !Other)
        Iter(const Iter<Other>& other) : at_(other.base()) {}

        reference operator*() const {
            if constexpr (Const) {
                return **at_;
            } else {
                return at_->make_mut();
            }
        }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }

        Iter& operator++() {
            ++at_;
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            ++at_;
            return was;
        }
        Iter& operator--() {
            --at_;
            return *this;
        }
        Iter operator--(int) {
            Iter was = *this;
            --at_;
            return was;
        }
        Iter& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        Iter& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend Iter operator+(Iter it, difference_type n) { return it += n; }
        friend Iter operator+(difference_type n, Iter it) { return it += n; }
        friend Iter operator-(Iter it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) { return a.at_ - b.at_; }
        friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
        friend std::strong_ordering operator<=>(const Iter& a, const Iter& b) { return a.at_ <=> b.at_; }

        [[nodiscard]] Base base() const { return at_; }

    private:
        Base at_{};
    };

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    SharedList() = default;
    SharedList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    explicit SharedList(const std::vector<T>& items) { assign(items.begin(), items.end()); }
    explicit SharedList(std::vector<T>&& items) {
        handles_.reserve(items.size());
        for (T& item : items) handles_.emplace_back(std::move(item));
    }

    [[nodiscard]] size_type size() const { return handles_.size(); }
    [[nodiscard]] bool empty() const { return handles_.empty(); }
    void reserve(size_type n) { handles_.reserve(n); }
    void clear() { handles_.clear(); }

    [[nodiscard]] const T& operator[](size_type i) const { return *handles_[i]; }
    [[nodiscard]] T& operator[](size_type i) { return handles_[i].make_mut(); }
    [[nodiscard]] const T& front() const { return *handles_.front(); }
    [[nodiscard]] T& front() { return handles_.front().make_mut(); }
    [[nodiscard]] const T& back() const { return *handles_.back(); }
    [[nodiscard]] T& back() { return handles_.back().make_mut(); }

    [[nodiscard]] iterator begin() { return iterator(handles_.begin()); }
    [[nodiscard]] iterator end() { return iterator(handles_.end()); }
    [[nodiscard]] const_iterator begin() const { return const_iterator(handles_.begin()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(handles_.end()); }
    [[nodiscard]] const_iterator cbegin() const { return begin(); }
    [[nodiscard]] const_iterator cend() const { return end(); }

    void push_back(const T& item) { handles_.emplace_back(item); }
    void push_back(T&& item) { handles_.emplace_back(std::move(item)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return handles_.emplace_back(Shared<T>::make(std::forward<Args>(args)...)).make_mut();
    }
    void pop_back() { handles_.pop_back(); }

    iterator insert(const_iterator at, T item) {
        return iterator(handles_.insert(at.base(), Shared<T>(std::move(item))));
    }
    iterator erase(const_iterator at) { return iterator(handles_.erase(at.base())); }
    iterator erase(const_iterator first, const_iterator last) {
        return iterator(handles_.erase(first.base(), last.base()));
    }
    // Removes the records `pred` holds true of; answers how many went.
    template <class Pred>
    friend size_type erase_if(SharedList& list, Pred pred) {
        return std::erase_if(list.handles_, [&pred](const Shared<T>& h) { return pred(*h); });
    }

    // Equal when the records are equal in order; shared records compare at once.
    friend bool operator==(const SharedList&, const SharedList&) = default;

private:
    template <class It>
    void assign(It first, It last) {
        handles_.reserve(static_cast<size_type>(std::distance(first, last)));
        for (; first != last; ++first) handles_.emplace_back(*first);
    }

    Handles handles_;
};

}  // namespace base
