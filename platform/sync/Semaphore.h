#pragma once

#include "platform/sync/Waitable.h"

#include <cstdint>
#include <memory>

namespace plat {

namespace detail {
class SemaphoreCore;
}

// A counting semaphore: a successful wait takes one count.
class Semaphore : public Waitable {
public:
    Semaphore(int32_t initialCount, int32_t maximumCount);
    ~Semaphore() override;

    // Adds count (> 0). Fails, changing nothing, when the count would pass the
    // maximum. previous (optional) receives the count before the call.
    bool Release(int32_t count = 1, int32_t* previous = nullptr);

    int32_t Maximum() const;

    detail::SyncCore& Core() const override;

protected:
    explicit Semaphore(std::shared_ptr<detail::SemaphoreCore> core);

    std::shared_ptr<detail::SemaphoreCore> m_core;
};

} // namespace plat
