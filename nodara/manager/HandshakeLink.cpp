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

TCPUDPEmulation::TCPUDPEmulationsCore* ConnectionManager::HandshakeLink::EmulationsCore() {
    // Made by the first emulated tunnel; AUX_Worker clears out finished ones from then on.
    std::lock_guard<std::mutex> lock(manager_.emulationsMutex_);
    if (!manager_.emulationsCore_) {
        manager_.emulationsCore_ = std::make_unique<TCPUDPEmulation::TCPUDPEmulationsCore>();
    }
    return manager_.emulationsCore_.get();
}

PortControlGateway* ConnectionManager::HandshakeLink::PortControl() {
    return manager_.services_.portControl.get();
}

} // namespace nodaralib
