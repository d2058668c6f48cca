#include "nodara/manager/ManagerSeams.h"

#include "nodara/upnp/NatPMP.h"
#include "nodara/upnp/UPnPNAT.h"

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
    bool Search(const IP4Address& bindAddress) override {
        nat_.Reset();
        nat_.cancel = false;
        nat_.bindAddress = bindAddress;
        nat_.Discover();
        return nat_.found > 0 && nat_.device != nullptr;
    }
    void Cancel() override { nat_.cancel = true; }
    std::vector<UPnPMapping> ReadMappings() override {
        nat_.ReadMappings();
        std::vector<UPnPMapping> mappings;
        if (nat_.device != nullptr && nat_.device->mappings) {
            for (const auto& m : *nat_.device->mappings) {
                mappings.push_back(m);
            }
        }
        return mappings;
    }
    void DeleteMapping(const UPnPMapping& mapping) override { nat_.DeleteMapping(&mapping); }
    void AddMapping(int externalPort, const std::string& description, const std::string& protocol,
                    const IPEndPoint& internal) override {
        nat_.AddPortMapping(externalPort, description, protocol, "", &internal, ProbeLeaseSeconds);
    }
    IP4Address NatPmpExternalAddress(const IP4Address& localAddress) override {
        IP4Address gateway;
        return NatPMP::getExternalAddress(localAddress, &gateway);
    }

private:
    static constexpr int ProbeLeaseSeconds = 7 * 24 * 3600;
    UPnPNAT nat_;
};

} // namespace

std::unique_ptr<StunProbe> MakeStunProbe() { return std::make_unique<LibraryStunProbe>(); }
std::unique_ptr<PortControlGateway> MakePortControlGateway() { return std::make_unique<LibraryPortControl>(); }

} // namespace nodaralib
