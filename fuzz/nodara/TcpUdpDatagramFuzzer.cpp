// Datagrams reach a running emulation from the punched hole; only the source address is checked.
#include "nodara/tcpudp/TcpUdpProtocol.h"

#include <cstdlib>

namespace {

struct NullLink : nodaralib::tcpudp::TcpUdpLink {
    size_t written = 0;
    void SendDatagram(std::span<const uint8_t> d) override {
        if (d.size() < 15) {
            std::abort();
        }
    }
    void WriteStream(std::span<const uint8_t> b) override { written += b.size(); }
};

} // namespace

// The input is a run of steps: a byte picks the step, a length byte and that many bytes follow
// for a datagram or an application block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NullLink link;
    nodaralib::tcpudp::TcpUdpProtocol protocol(link);
    uint64_t now = 1000000;
    protocol.Start(now);
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t step = data[at];
        const size_t length = std::min<size_t>(data[at + 1] * 8u, size - at - 2);
        const std::span<const uint8_t> bytes(data + at + 2, length);
        at += 2 + length;
        now += step & 0x3F;
        switch (step >> 6) {
        case 0:
        case 1:
            protocol.OnDatagram(bytes, now);
            break;
        case 2:
            if (protocol.SendMapHasRoom()) {
                protocol.QueueStreamBlock(bytes.first(std::min(bytes.size(), protocol.MaxPayload())));
            }
            break;
        default:
            protocol.StatisticsStep(now);
            protocol.SendStep(now);
            break;
        }
        if (protocol.SendBase() > protocol.LastAssigned() || protocol.LastInOrder() > protocol.HighestReceived() ||
            protocol.Window() < 2 || protocol.Window() > 127) {
            std::abort();
        }
    }
    return 0;
}
