#pragma once

#include "platform/sync/BasicLock.h"

#include <mutex>

namespace plat {

// A plain, non-re-entrant lock; works with std::lock_guard.
class Mutex : public BasicLock<std::mutex> {};

} // namespace plat
