// Whatever the checkpoint sends a logged-in manager (answers, requests, instant-message
// fragments, redirections) must leave it sound.
#include "nodara/base/nodara_exception.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/tests/ConnectionManagerTestAccess.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace nodaralib;

namespace {

class NoHandshake final : public HandshakeStarter {
public:
    bool Exists(const Guid&) override { return false; }
    bool Start(const HandshakeRequest& request, Done done) override {
        done(request.handshakeId.ToByteArray()[0] & 1, request.remotePeer);
        return true;
    }
};

class NoStun final : public StunProbe {
public:
    StunResponse Query(SOCKET, const IP4Address&, uint16_t, uint16_t) override { return {}; }
};

class NoGateway final : public PortControlGateway {
public:
    bool Search(const IP4Address&) override { return false; }
    void Cancel() override {}
    std::vector<UPnPMapping> ReadMappings() override { return {}; }
    void DeleteMapping(const UPnPMapping&) override {}
    void AddMapping(int, const std::string&, const std::string&, const IPEndPoint&) override {}
    IP4Address NatPmpExternalAddress(const IP4Address&) override { return {}; }
};

// Takes the manager's requests and sends nothing: the fuzzer looks at the receiving side.
class SilentDispatcher final : public DispatcherBase {
public:
    DispatcherType getTypeOfDispatcher() const override { return DispatcherType::TCP; }
    IPEndPoint getBindPoint() const override { return IPEndPoint::ANY; }
};

struct World {
    World() {
        ConnectionManager::Services services;
        services.handshake = std::make_unique<NoHandshake>();
        services.stun = std::make_unique<NoStun>();
        services.portControl = std::make_unique<NoGateway>();
        // Port 9 on loopback: nothing listens, so whatever the manager sends goes nowhere.
        manager = std::make_unique<ConnectionManager>(IPEndPoint("127.0.0.1", 9), std::move(services));
        dispatcher = std::make_shared<SilentDispatcher>();
        ownId = Guid::NewGuid();
    }
    std::unique_ptr<ConnectionManager> manager;
    std::shared_ptr<SilentDispatcher> dispatcher;
    Guid ownId;
    Guid connectId = Guid::NewGuid();
    Guid imId = Guid::NewGuid();
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

} // namespace

// Input: messages one after another, each behind a u16 length, with one control byte in front:
// bit 0 addresses the message to us, bit 1 puts it in the pending connect's transaction,
// bit 2 in the shared instant-message transaction, bit 3 in the newest query's transaction.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    ConnectionManagerTestAccess::LogIn(*w.manager, w.dispatcher, IPEndPoint("127.0.0.1", 9), w.ownId);
    Guid queryId;
    try {
        queryId = w.manager->Query("x", nullptr, 0, 0);
        w.manager->Connect(Guid::Empty, Guid::NewGuid(), ConnectionType::TCP, w.connectId, IPEndPoint::ANY, nullptr);
    } catch (const nodara_exception&) {
    }
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        const size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        if (length > size - at) {
            break;
        }
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        CheckPointMessage message;
        try {
            message.Parse(bytes.data(), 0, static_cast<int>(bytes.size()));
        } catch (const nodara_exception&) {
            continue;
        }
        if (control & 1) {
            message.peerId = w.ownId;
        }
        if (control & 2) {
            message.transactionId = w.connectId;
        }
        if (control & 4) {
            message.transactionId = w.imId;
        }
        if (control & 8) {
            message.transactionId = queryId;
        }
        ConnectionManagerTestAccess::Deliver(*w.manager, message, IPEndPoint("127.0.0.1", 9));
        ConnectionManagerTestAccess::LogIn(*w.manager, w.dispatcher, IPEndPoint("127.0.0.1", 9), w.ownId);
    }
    // Nothing pending is carried into the next input.
    ConnectionManagerTestAccess::ExpireNow(*w.manager, MonotonicMilisec() + 3600 * 1000);
    return 0;
}
