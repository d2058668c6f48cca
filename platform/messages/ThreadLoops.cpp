/*
 * Maps thread ids to loops behind one mutex, with weak references so that an entry does not keep
 * its loop core alive.
 */
#include "platform/messages/ThreadLoops.h"

#include <mutex>
#include <unordered_map>

namespace plat::detail {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<ThreadId, std::weak_ptr<LoopCore>> loops;
};

Table& Loops() {
    // Never deleted, so threads still running during static destruction can use it.
    static auto* table = new Table;
    return *table;
}

} // namespace

void RegisterThreadLoop(ThreadId thread, const std::shared_ptr<LoopCore>& core) {
    Table& t = Loops();
    std::lock_guard lock(t.lock);
    t.loops[thread] = core;
}

void UnregisterThreadLoop(ThreadId thread, const std::shared_ptr<LoopCore>& core) {
    Table& t = Loops();
    std::lock_guard lock(t.lock);
    auto it = t.loops.find(thread);
    // Leaves the entry alone if a newer core has replaced it under this id.
    if (it != t.loops.end() && it->second.lock() == core) {
        t.loops.erase(it);
    }
}

std::shared_ptr<LoopCore> FindThreadLoop(ThreadId thread) {
    Table& t = Loops();
    std::lock_guard lock(t.lock);
    auto it = t.loops.find(thread);
    return it != t.loops.end() ? it->second.lock() : nullptr;
}

} // namespace plat::detail
