// Datagrams from the other peer or a relay, read by a strategy from its operating socket: the
// first byte picks the method, side and handshake id match; the rest is the datagram.
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/handshake/TunnelClientFactory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

using namespace nodaralib;

namespace {

// Sends one datagram over loopback to a strategy's operating socket and lets the strategy read it
// once. The first input byte selects the method, the side and whether the datagram opens with the
// handshake's own id. QuietHost drops delayed work and offers no STUN servers, so nothing
// scheduled through it runs later. The host and the id are static and shared by all inputs, while
// the client, sockets and strategy are made anew each time.
class QuietHost : public HandshakeHost {
public:
    void Delay(std::function<void()>, int) override {}
    Peer LocalPeer() override { return Peer(); }
    std::vector<IPEndPoint> StunServers() override { return {}; }
};

// Port 0 from the zeroed address lets the system choose a free port, which getsockname then reads
// back. The caller owns the returned descriptor.
int BoundUdp(uint16_t* port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t n = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200) {
        return 0;
    }
    static QuietHost host;
    static const Guid id = Guid::NewGuid();
    const int methods[] = {OpenInternet, EqualPublicIP, Relay};
    HandshakeRequest request;
    request.handshakeId = id;
    request.role = 1;
    auto client = std::make_shared<HandshakeClient>(host, std::make_shared<HandshakeCompletions>(), request, nullptr);
    // Declared after the client, so it is released before the client goes away. Being recursive,
    // the mutex can be taken again on this thread by the calls below.
    std::lock_guard<std::recursive_mutex> lock(client->Lock());
    uint16_t senderPort = 0;
    uint16_t receiverPort = 0;
    const int sender = BoundUdp(&senderPort);
    const int receiver = BoundUdp(&receiverPort);
    client->SetOperatingSocket(receiver);

    HandshakeMessage instruction;
    // A first byte of 13 gives 13 % 3 = 1, EqualPublicIP; bit 4 is set, so Inviter; bit 8 is set,
    // so the id is written in.
    instruction.method = methods[data[0] % 3];
    instruction.side = (data[0] & 4) ? Inviter : Passer;
    instruction.publicAddress = IP4Address("127.0.0.1");
    instruction.ports = {senderPort};
    auto strategy = TunnelClientFactory::Create(*client, instruction, client->CurrentRepeat());
    // Half the datagrams carry this handshake's id, so that the fields behind it are reached.
    std::vector<uint8_t> datagram(data + 1, data + size);
    // The id takes 16 bytes, so shorter datagrams stay as they came.
    if ((data[0] & 8) && datagram.size() >= 16) {
        id.WriteToByteArray(datagram.data(), 0);
    }
    const sockaddr_in to = IPEndPoint("127.0.0.1", receiverPort).get_sockaddr_in();
    ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    // The datagram was sent first, so that it is waiting when the strategy reads.
    strategy->operating_socket_receive(receiver);
    strategy.reset();
    ::close(sender);
    return 0;
}
