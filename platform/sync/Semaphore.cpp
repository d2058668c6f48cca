/*
 * Forwards releases and the maximum to a shared SemaphoreCore; waits take counts through Core().
 * The constructor that accepts a core lets a derived class share one count between several
 * objects.
 */
#include "platform/sync/Semaphore.h"

#include "platform/sync/SyncCore.h"

namespace plat {

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : m_core(std::make_shared<detail::SemaphoreCore>(initialCount, maximumCount)) {}

Semaphore::Semaphore(std::shared_ptr<detail::SemaphoreCore> core) : m_core(std::move(core)) {}

Semaphore::~Semaphore() = default;

bool Semaphore::Release(int32_t count, int32_t* previous) {
    return m_core->Release(count, previous);
}

int32_t Semaphore::Maximum() const {
    return m_core->Maximum();
}

detail::SyncCore& Semaphore::Core() const {
    return *m_core;
}

} // namespace plat
