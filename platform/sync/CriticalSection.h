#pragma once

#include "platform/sync/BasicLock.h"

#include <mutex>

namespace plat {

// A re-entrant lock for short sections; works with std::lock_guard.
class CriticalSection : public BasicLock<std::recursive_mutex> {};

} // namespace plat
