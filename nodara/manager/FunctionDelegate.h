#pragma once

#include "nodara/base/Delegate.h"

#include <functional>
#include <utility>

namespace nodaralib {

// A delegate around any callable, for the manager's own listeners and for callers that would
// otherwise need a member function per callback.
template <class... Args> class FunctionDelegate : public Delegate<Args...> {
public:
    FunctionDelegate(std::function<void(Args...)> function, bool autoDeleteFlag)
        : Delegate<Args...>(autoDeleteFlag), function_(std::move(function)) {}

    void operator()(Args... args) override {
        if (function_) {
            function_(args...);
        }
        this->AfterCall();
    }

private:
    std::function<void(Args...)> function_;
};

} // namespace nodaralib
