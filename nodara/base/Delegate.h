#pragma once

#include "nodara/base/NodaraDelegateBase.h"

#include <type_traits>
#include <utility>

namespace nodaralib {

namespace detail {

template <class... Ts> struct TypeList {};

// Drops the void padding from the eight argument slots.
template <class Acc, class... Ts> struct DropVoid { using type = Acc; };
template <class... Acc, class H, class... Ts> struct DropVoid<TypeList<Acc...>, H, Ts...> {
    using type =
        typename DropVoid<std::conditional_t<std::is_void_v<H>, TypeList<Acc...>, TypeList<Acc..., H>>,
                          Ts...>::type;
};
template <class... Ts> using ArgList = typename DropVoid<TypeList<>, Ts...>::type;

template <class List> class DelegateCall;

template <class... Args> class DelegateCall<TypeList<Args...>> : public NodaraDelegateBase {
public:
    using NodaraDelegateBase::NodaraDelegateBase;

    // The plain delegate does nothing when called.
    virtual void operator()(Args...) {}
};

} // namespace detail

// Callable interface over up to eight argument types; unused slots stay void.
template <class A1 = void, class A2 = void, class A3 = void, class A4 = void, class A5 = void,
          class A6 = void, class A7 = void, class A8 = void>
class Delegate : public detail::DelegateCall<detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>> {
    using Base = detail::DelegateCall<detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>>;

public:
    using Base::Base;
    Delegate() = default;
};

} // namespace nodaralib
