// Probes from the punched hole and messages relayed by the handshake server drive the cyclic
// shot; whatever they carry, it completes at most once and never reads past what it was given.
#include "nodara/handshake/CyclicShotSteps.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace nodaralib;

struct CountingActions : CyclicShotActions {
    int completions = 0;
    void Log(const std::string&) override {}
    void PrepareSocket(bool) override {}
    void SetTTL(int) override {}
    bool SendProbe(const CyclicShotProbe&, const IPEndPoint&) override { return true; }
    void SendAnswer(const CyclicShotProbe&, const IPEndPoint&) override {}
    void Next(const std::vector<uint16_t>*) override {}
    void ScheduleAfterPasserBurst(bool, int) override {}
    void DoFailure(int) override {}
    void DoComplete(int, int, const IPEndPoint&, bool) override { ++completions; }
    void InformComplete(int, int, const IPEndPoint&) override {}
    void InformBreach(int, int, const IPEndPoint&) override {}
};

const Guid kId("00112233-4455-6677-8899-aabbccddeeff");

} // namespace

// A byte picks the step, a length byte and that many bytes follow: a datagram (copied into a
// buffer of exactly that size) or a message's type, step and ports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    CountingActions actions;
    CyclicShotSteps steps((data[0] & 1) ? 1 : 2, kId, IP4Address("198.51.100.7"), {40000, 0, 0, 0, 0, 0},
                          actions);
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::vector<uint8_t> bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        const IPEndPoint source(IP4Address("203.0.113.9"), static_cast<uint16_t>(kind * 257));
        switch (kind & 3) {
        case 0:
            steps.InviterContact(bytes.data(), bytes.size(), source);
            break;
        case 1:
            steps.PasserContact(bytes.data(), bytes.size(), source);
            break;
        case 2: {
            std::vector<uint16_t> ports;
            // A real list has six entries; a dozen keeps the bursts (51 probes a port) short.
            for (size_t i = 2; i + 1 < bytes.size() && ports.size() < 12; i += 2) {
                ports.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
            }
            steps.Advance(bytes.size() > 0 ? bytes[0] : 0, bytes.size() > 1 ? bytes[1] : 0, ports,
                          IP4Address("203.0.113.9"));
            break;
        }
        default:
            steps.AfterPasserBurst((kind & 4) != 0, kind);
            break;
        }
        if (actions.completions > 1) {
            std::abort();
        }
    }
    return 0;
}
