/*
 * Connects the manager's abstract STUN and port-control interfaces to the library's own clients
 * and hands them out through two factory functions. The port-control object keeps one UPnP client
 * for its whole life, so a search leaves behind the device that later mapping calls work on. UPnP
 * calls run one at a time under a mutex, while cancelling and the NAT-PMP calls go around it. The
 * base-class bodies at the end answer for gateways that do not override them.
 */
#include "nodara/manager/ManagerSeams.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/upnp/NatPMP.h"
#include "nodara/upnp/UPnPNAT.h"

#include <mutex>

namespace nodaralib {

namespace {

class LibraryStunProbe final : public StunProbe {
public:
    StunResponse Query(SOCKET socket, const IP4Address& server, uint16_t port, uint16_t waitMs) override {
        return STUN::Query(socket, server, port, waitMs);
    }
};

class LibraryPortControl final : public PortControlGateway {
public:
    // The gateway check and the handshakes share one UPnP object; the lock keeps a new search
    // from resetting it under a mapping request. Cancel takes no lock: it must reach a search.
    bool Search(const IP4Address& bindAddress) override {
        std::lock_guard<std::mutex> lock(lock_);
        // Clearing the flag wipes a Cancel left over from an earlier search, which could otherwise
        // end this one at once. A Cancel meant for this search has to arrive after that line.
        nat_.Reset();
        nat_.cancel = false;
        nat_.bindAddress = bindAddress;
        nat_.Discover();
        return nat_.found > 0 && nat_.device != nullptr;
    }
    void Cancel() override { nat_.cancel = true; }
    std::vector<UPnPMapping> ReadMappings() override {
        std::lock_guard<std::mutex> lock(lock_);
        nat_.ReadMappings();
        // The entries are copied while the lock is held, so the caller's list does not depend on
        // what a later search does to the client. No device, or a device without a list, gives an
        // empty result.
        std::vector<UPnPMapping> mappings;
        if (nat_.device != nullptr && nat_.device->mappings) {
            for (const auto& m : *nat_.device->mappings) {
                mappings.push_back(m);
            }
        }
        return mappings;
    }
    void DeleteMapping(const UPnPMapping& mapping) override {
        std::lock_guard<std::mutex> lock(lock_);
        nat_.DeleteMapping(&mapping);
    }
    void AddMapping(int externalPort, const std::string& description, const std::string& protocol,
                    const IPEndPoint& internal) override {
        // The lock is taken inside AddLeasedMapping; std::mutex is not recursive, so it must not
        // be held here already.
        AddLeasedMapping(externalPort, description, protocol, internal, ProbeLeaseSeconds);
    }
    IP4Address NatPmpExternalAddress(const IP4Address& localAddress) override {
        IP4Address gateway;
        return NatPMP::getExternalAddress(localAddress, &gateway);
    }
    void AddLeasedMapping(int externalPort, const std::string& description, const std::string& protocol,
                          const IPEndPoint& internal, int leaseSeconds) override {
        std::lock_guard<std::mutex> lock(lock_);
        nat_.AddPortMapping(externalPort, description, protocol, "", &internal, leaseSeconds);
    }
    void RemoveLeasedMapping(int externalPort, const std::string& protocol) override {
        std::lock_guard<std::mutex> lock(lock_);
        nat_.DeletePortMapping(externalPort, protocol, "");
    }
    unsigned short NatPmpMap(int connectionType, unsigned short internalPort, unsigned short externalPort,
                             unsigned lifetimeSeconds) override {
        return NatPMP::Map(connectionType, internalPort, externalPort, lifetimeSeconds, IP4Address::ANY);
    }

private:
    // 604800 seconds, one week.
    static constexpr int ProbeLeaseSeconds = 7 * 24 * 3600;
    std::mutex lock_;
    UPnPNAT nat_;
};

} // namespace

void PortControlGateway::AddLeasedMapping(int, const std::string&, const std::string&, const IPEndPoint&, int) {
    throw nodara_exception("No UPnP port control", nodara_exception::UndefinedException);
}

void PortControlGateway::RemoveLeasedMapping(int, const std::string&) {}

unsigned short PortControlGateway::NatPmpMap(int, unsigned short, unsigned short, unsigned) { return 0; }

std::unique_ptr<StunProbe> MakeStunProbe() { return std::make_unique<LibraryStunProbe>(); }
std::unique_ptr<PortControlGateway> MakePortControlGateway() { return std::make_unique<LibraryPortControl>(); }

} // namespace nodaralib
