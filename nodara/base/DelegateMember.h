#pragma once

#include "nodara/base/Delegate.h"

#include <memory>

namespace nodaralib {

namespace detail {

template <class T, class Base, class List> class MemberCall;

template <class T, class Base, class... Args> class MemberCall<T, Base, TypeList<Args...>> : public Base {
public:
    using Method = void (T::*)(Args...);

    MemberCall() = default;
    MemberCall(T* targetObject, Method m, bool autoDeleteFlag, bool ownsTargetFlag)
        : Base(autoDeleteFlag), method(m), ownsTarget(ownsTargetFlag), target(targetObject) {
        if (ownsTarget && target != nullptr) {
            owner_.reset(target);
        }
    }

    void operator()(Args... args) override {
        if (method != nullptr && target != nullptr) {
            (target->*method)(std::forward<Args>(args)...);
        }
        this->AfterCall();
    }

    Method method = nullptr;
    bool ownsTarget = false;
    T* target = nullptr;

private:
    // An owned target is shared by the copies of the delegate and deleted with the last one.
    std::shared_ptr<T> owner_;
};

} // namespace detail

// A delegate that calls a member function on a target object, optionally owning the target
// (the library binds small heap function objects this way so that the delegate frees them).
template <class T, class A1 = void, class A2 = void, class A3 = void, class A4 = void, class A5 = void,
          class A6 = void, class A7 = void, class A8 = void>
class DelegateMember : public detail::MemberCall<T, Delegate<A1, A2, A3, A4, A5, A6, A7, A8>,
                                                 detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>> {
    using Base = detail::MemberCall<T, Delegate<A1, A2, A3, A4, A5, A6, A7, A8>,
                                    detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>>;

public:
    using Base::Base;
    using typename Base::Method;
    DelegateMember() = default;
};

} // namespace nodaralib
