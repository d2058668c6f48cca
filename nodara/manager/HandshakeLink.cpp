#include "nodara/manager/HandshakeLink.h"

#include "nodara/manager/FunctionDelegate.h"

namespace nodaralib {

void ConnectionManager::HandshakeLink::Delay(std::function<void()> call, int delayMs) {
    // Auto-delete: the delay list frees it after its call, or with the manager.
    manager_.Delay(new FunctionDelegate<>(std::move(call), true), delayMs);
}

Peer ConnectionManager::HandshakeLink::LocalPeer() {
    return manager_.localPeer;
}

std::vector<IPEndPoint> ConnectionManager::HandshakeLink::StunServers() {
    std::lock_guard<std::mutex> lock(manager_.sessionMutex_);
    return manager_.stunServers_;
}

} // namespace nodaralib
