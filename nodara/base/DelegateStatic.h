/*
 * Turns a plain function pointer into a delegate, so that a free function can be raised by an
 * Event or handed to one operation. StaticCall unpacks the TypeList of arguments into a matching
 * call operator, and DelegateStatic builds that list from its type parameters.
 */
#pragma once

#include "nodara/base/Delegate.h"

namespace nodaralib {

namespace detail {

template <class Base, class List> class StaticCall;

template <class Base, class... Args> class StaticCall<Base, TypeList<Args...>> : public Base {
public:
    using Function = void (*)(Args...);

    StaticCall() = default;
    StaticCall(Function f, bool autoDeleteFlag) : Base(autoDeleteFlag), function(f) {}

    void operator()(Args... args) override {
        if (function != nullptr) {
            function(std::forward<Args>(args)...);
        }
        // Must stay last: an auto-delete delegate held by no event deletes itself here, even when
        // function is null.
        this->AfterCall();
    }

    Function function = nullptr;
};

} // namespace detail

// A delegate that calls a free function.
template <class A1 = void, class A2 = void, class A3 = void, class A4 = void, class A5 = void,
          class A6 = void, class A7 = void, class A8 = void>
class DelegateStatic : public detail::StaticCall<Delegate<A1, A2, A3, A4, A5, A6, A7, A8>,
                                                 detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>> {
    using Base = detail::StaticCall<Delegate<A1, A2, A3, A4, A5, A6, A7, A8>,
                                    detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>>;

public:
    using Base::Base;
    using typename Base::Function;
    DelegateStatic() = default;
    DelegateStatic(const DelegateStatic&) = default;
    DelegateStatic& operator=(const DelegateStatic&) = default;

    // Replaces the function only; an event listing this delegate calls the new one from then on.
    DelegateStatic& operator=(Function f) {
        this->function = f;
        return *this;
    }
};

} // namespace nodaralib
