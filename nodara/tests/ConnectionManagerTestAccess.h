#pragma once

// Reaches into a connection manager for tests and the fuzzer: puts it into a session on a given
// dispatcher without a server, hands it messages as if they had arrived, runs its probes.

#include "nodara/manager/ConnectionManager.h"

#include <memory>
#include <vector>

namespace nodaralib {

class ConnectionManagerTestAccess {
public:
    static void LogIn(ConnectionManager& m, std::shared_ptr<DispatcherBase> dispatcher, const IPEndPoint& checkpoint,
                      const Guid& ownId) {
        {
            std::lock_guard<std::mutex> lock(m.dispatcherMutex_);
            m.dispatcher_ = std::move(dispatcher);
        }
        m.SetCurrentCheckpoint(checkpoint);
        m.localPeer.id = ownId;
        m.closing_ = false;
        m.status_ = ConnectionManagerStatus::Connected;
    }
    static void Deliver(ConnectionManager& m, CheckPointMessage& message, const IPEndPoint& from) {
        m.Dispatcher_onReceiveMessage(m.CurrentDispatcher().get(), message, from);
    }
    static void SetStunServers(ConnectionManager& m, std::vector<IPEndPoint> servers) {
        std::lock_guard<std::mutex> lock(m.sessionMutex_);
        m.stunServers_ = std::move(servers);
    }
    static void RunStunQuery(ConnectionManager& m) { m.RunStunQuery(); }
    static void ExpireNow(ConnectionManager& m, uint64_t now) {
        m.ExpireReassembly(now);
        m.ExpireConnects(now);
        m.ExpireQueries(now);
    }
};

} // namespace nodaralib
