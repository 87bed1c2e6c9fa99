// A fixed list of values of different types, for long constant tables (a
// record's fields, an attribute table's slots).
//
// std::tuple nests one class per element and checks its converting
// constructors at every level, which makes a tuple of eighty elements cost the
// compiler a second or more wherever its header is read. A FlatTuple is one
// aggregate with one small base per element: it costs about as much as the
// elements themselves. Walk it with flat_apply; flat_get<I> reaches one element.
#pragma once

#include <cstddef>
#include <utility>

namespace base {

namespace flat_detail {

template <std::size_t I, class T>
struct Element {
    T value;
};

template <class Indices, class... T>
struct Elements;

template <std::size_t... I, class... T>
struct Elements<std::index_sequence<I...>, T...> : Element<I, T>... {};

}  // namespace flat_detail

template <class... T>
using FlatTuple = flat_detail::Elements<std::index_sequence_for<T...>, T...>;

// A FlatTuple holding `values`.
template <class... T>
constexpr FlatTuple<T...> make_flat_tuple(T... values) {
    return FlatTuple<T...>{{std::move(values)}...};
}

// fn(elements...), in order.
template <class Fn, std::size_t... I, class... T>
constexpr decltype(auto) flat_apply(Fn&& fn, const flat_detail::Elements<std::index_sequence<I...>, T...>& tuple) {
    return std::forward<Fn>(fn)(static_cast<const flat_detail::Element<I, T>&>(tuple).value...);
}

// Element I (found among the bases, so no recursion).
template <std::size_t I, class T>
constexpr const T& flat_get(const flat_detail::Element<I, T>& element) {
    return element.value;
}

// The number of elements.
template <class Tuple>
inline constexpr std::size_t flat_size = 0;
template <std::size_t... I, class... T>
inline constexpr std::size_t flat_size<flat_detail::Elements<std::index_sequence<I...>, T...>> = sizeof...(T);

}  // namespace base
