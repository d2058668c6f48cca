#pragma once

#include "platform/sync/Semaphore.h"

#include <string>
#include <string_view>

namespace plat {

// A semaphore found by name in a process-wide table: every NamedSemaphore with the
// same name shares one count. The first one created sets the initial count and the
// maximum; later ones ignore theirs. The semaphore lives while any object names it.
class NamedSemaphore : public Semaphore {
public:
    NamedSemaphore(std::string_view name, int32_t initialCount, int32_t maximumCount);
    ~NamedSemaphore() override;

    const std::string& Name() const { return m_name; }
    bool AlreadyExisted() const { return m_alreadyExisted; }

private:
    std::string m_name;
    bool m_alreadyExisted = false;
};

} // namespace plat
