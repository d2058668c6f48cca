/*
 * Decides, for one side of a hole punch, what to send and report at each server step. The port
 * lists cross first: the passer keeps the inviter's at step 3, the inviter keeps the passer's at
 * step 4 and drills, and the passer shoots at step 5. Later even steps belong to the inviter and
 * odd ones to the passer, up to 199. An accepted datagram, step 253 or step 254 sets the result,
 * after which no further burst is sent. Public methods take the lock, and the private helpers rely
 * on it being held.
 */
#include "nodara/handshake/CyclicShotSteps.h"

#include <set>

namespace nodaralib {

namespace {

constexpr int kMaxPort = 65535;
constexpr int kLastBurstStep = 199;
constexpr int kDataPathStep = 253;
constexpr int kEndStep = 254;

// First two ports of a report; a short list reads as zeros rather than past its end.
std::pair<int, int> PortPair(const std::vector<uint16_t>& ports) {
    return {ports.size() > 0 ? ports[0] : 0, ports.size() > 1 ? ports[1] : 0};
}

} // namespace

// For {5000, 40000} and radius 25 the result is 5000 plus 39975 to 40025, 52 ports. With radius 0,
// the passer's value, only the listed ports remain. A six-entry list gives the inviter at most 1 +
// 5 * 51 = 256 ports.
std::vector<uint16_t> CreateCandidatePorts(const std::vector<uint16_t>& otherPorts, int radius) {
    std::set<uint16_t> ports;
    for (size_t i = 0; i < otherPorts.size(); ++i) {
        const int port = otherPorts[i];
        if (port == 0) {
            continue;
        }
        ports.insert(static_cast<uint16_t>(port));
        // Entry 0 is the local port, tried as it is; the rest are observed or predicted
        // public ports, which the router may have moved a little.
        for (int k = 1; i > 0 && k <= radius; ++k) {
            // Computed in int, so a port near the limit is cut off instead of wrapping to a low
            // number: 65530 with radius 25 ends at 65535.
            if (port + k <= kMaxPort) {
                ports.insert(static_cast<uint16_t>(port + k));
            }
            if (port - k >= 1) {
                ports.insert(static_cast<uint16_t>(port - k));
            }
        }
    }
    return {ports.begin(), ports.end()};
}

CyclicShotSteps::CyclicShotSteps(int side, const Guid& handshakeId, const IP4Address& target,
                                 std::vector<uint16_t> ownPorts, CyclicShotActions& actions)
    : side_(side), handshakeId_(handshakeId), target_(target), ownPorts_(std::move(ownPorts)),
      actions_(actions) {}

void CyclicShotSteps::Complete(int resultPort) {
    resultPort_ = resultPort;
    completed_ = true;
}

void CyclicShotSteps::Stop() {
    // Waiting for the lock means that a step already running has finished when Stop returns.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    done_ = true;
}

bool CyclicShotSteps::Done() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return done_;
}

bool CyclicShotSteps::Accepting() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return !done_ && !HasResult();
}

int CyclicShotSteps::ResultPort() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return resultPort_;
}

int CyclicShotSteps::CurrentTTL() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return ttl_;
}

std::vector<uint16_t> CyclicShotSteps::CandidatePorts() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    std::vector<uint16_t> ports;
    for (const auto& entry : candidates_) {
        ports.push_back(entry.first);
    }
    return ports;
}

// The packets are built once for a port list, and later bursts send the same bytes again. It must
// run after otherPorts_ is set and before the first burst.
void CyclicShotSteps::BuildCandidates() {
    candidates_.clear();
    actions_.Log("Generating space of probabile ports list");
    const int radius = Inviter() ? UDPInviterRadialPortSeed : UDPPasserRadialPortSeed;
    for (const uint16_t port : CreateCandidatePorts(otherPorts_, radius)) {
        // The inviter's drill names the port in P2, the passer's shot in P1.
        candidates_[port] = Inviter() ? ProbePacket{handshakeId_, 0, port}.Bytes()
                                      : ProbePacket{handshakeId_, port, 0}.Bytes();
    }
}

// Sends with the present ttl_; the caller raises it afterwards, ready for the next round. A failed
// send is logged and the burst goes on with the next port.
void CyclicShotSteps::InviterBurst() {
    actions_.Log("UDP inviter - NAT drilling burst");
    actions_.SetTTL(ttl_);
    const std::string ttlText = std::to_string(ttl_);
    for (const auto& [port, probe] : candidates_) {
        const IPEndPoint to(target_, port);
        if (actions_.SendProbe(probe, to)) {
            actions_.Log("UDP inviter sending drill packet TTL:" + ttlText + ", end point:" + to.ToString());
        } else {
            actions_.Log("UDP inviter, error sending drill packet TTL:" + ttlText +
                         ", end point:" + to.ToString());
        }
    }
}

void CyclicShotSteps::PasserBurst() {
    actions_.Log("UDP passer - starting burst");
    // The shots have to reach the other side's router, so the passer does not use ttl_ here.
    actions_.SetTTL(255);
    for (const auto& [port, probe] : candidates_) {
        const IPEndPoint to(target_, port);
        if (actions_.SendProbe(probe, to)) {
            actions_.Log("UDP passer , shot packet TTL:255, end point:" + to.ToString());
        } else {
            actions_.Log("UDP passer , error sending probe packet TTL:255, end point:" + to.ToString());
        }
    }
}

void CyclicShotSteps::Advance(int messageType, int step, const std::vector<uint16_t>& ports,
                              const IP4Address& publicAddress) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (done_) {
        return;
    }
    if ((messageType != 4 && messageType != 5) || step < 3 || step > kEndStep) {
        actions_.Log("Handshake message ignored!");
        return;
    }
    // Steps 253 and 254 concern both sides, so they are taken before the even and odd rule, which
    // would turn one side away.
    if (step == kDataPathStep) {
        DataPathFound(ports, publicAddress);
        return;
    }
    if (step == kEndStep) {
        EndOfProcedure(ports, publicAddress);
        return;
    }
    if (step == 3) {
        if (!Inviter()) {
            // Kept until step 5, where the passer builds its candidates from it; step 5 itself
            // brings no list that is used.
            otherPorts_ = ports;
            actions_.Next(&ownPorts_);
        }
        return;
    }
    if (step == 4) {
        if (Inviter()) {
            otherPorts_ = ports;
            BuildCandidates();
            actions_.PrepareSocket(true);
            InviterBurst();
            // ttl_ holds the value for the next burst: the bursts leave with 5, 9, 13 and 17.
            ttl_ += InviterTTLIncrease;
            actions_.Next(nullptr);
        }
        return;
    }
    if (step == 5) {
        if (!Inviter()) {
            BuildCandidates();
            actions_.PrepareSocket(false);
            PasserBurst();
            actions_.ScheduleAfterPasserBurst(true, UDPPasserDelay);
        }
        return;
    }
    // Steps 200 to 252 have no meaning here and are dropped without a log line.
    if (step > kLastBurstStep) {
        return;
    }
    const bool even = step % 2 == 0;
    if (even && !Inviter()) {
        actions_.Log("Wrong step instruction received(1)");
        return;
    }
    if (!even && Inviter()) {
        actions_.Log("Wrong step instruction received(2)");
        return;
    }
    // A round requested before the result was known must not send more probes into a finished
    // path.
    if (HasResult()) {
        return;
    }
    if (even) {
        actions_.Log("TTL increase requested, increasing TTL...");
        InviterBurst();
        ttl_ += InviterTTLIncrease;
        // After the burst with 17 the value is 21, so no round is left and the failure is
        // requested instead of a next step.
        if (ttl_ > InviterTTLMax) {
            actions_.DoFailure(FaliureInformDelay);
        } else {
            actions_.Next(nullptr);
            actions_.Log("Passer informed that it can do next burst");
        }
    } else {
        actions_.Log("Inviter has increased TTL");
        PasserBurst();
        // For the passer this only counts rounds, since its shots go out with 255. After four of
        // these steps it is 21, and AfterPasserBurst gives up.
        ttl_ += InviterTTLIncrease;
        actions_.ScheduleAfterPasserBurst(false, UDPPasserDelay);
    }
}

// A datagram may have been accepted while the delay ran, so the result is tested again. The first
// report skips the step and round limits, because step 5 does not raise ttl_.
void CyclicShotSteps::AfterPasserBurst(bool first, int currentStep) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (done_ || HasResult() || (!first && currentStep >= kEndStep)) {
        return;
    }
    if (!first && ttl_ > InviterTTLMax) {
        actions_.DoFailure(FaliureInformDelay);
        return;
    }
    actions_.Next(nullptr);
    actions_.Log("UDP passer request to inviter to increase TTL");
}

void CyclicShotSteps::DataPathFound(const std::vector<uint16_t>& ports, const IP4Address& publicAddress) {
    actions_.Log("Message indicating dat path has been found has arived!");
    const auto [a, b] = PortPair(ports);
    // The pair is ordered inviter's port, passer's port, whichever side reads it. For {40001,
    // 51000} the inviter talks to 51000 and records 40001 as its own; the passer does the reverse.
    const IPEndPoint remote(publicAddress, static_cast<uint16_t>(Inviter() ? b : a));
    if (!HasResult()) {
        Complete(Inviter() ? a : b);
        actions_.DoComplete(a, b, remote, true);
    } else {
        // This side had already finished through its own datagram, so it repeats the report and
        // must not raise completion again.
        actions_.InformComplete(a, b, remote);
    }
}

void CyclicShotSteps::EndOfProcedure(const std::vector<uint16_t>& ports, const IP4Address& publicAddress) {
    actions_.Log("Message indicating successfull end of procedure has been received!");
    if (HasResult()) {
        return;
    }
    const auto [a, b] = PortPair(ports);
    Complete(Inviter() ? a : b);
    // The last argument is false because the end came from the server and needs no report back.
    actions_.DoComplete(a, b, IPEndPoint(publicAddress, static_cast<uint16_t>(Inviter() ? b : a)), false);
}

std::string CyclicShotSteps::UnrecognisedText(const char* head, const uint8_t* data, size_t length,
                                              const IPEndPoint& source) const {
    // A packet shorter than 16 bytes is padded with zeros, so that Guid always has 16 bytes to
    // read.
    uint8_t id[16] = {};
    for (size_t i = 0; i < length && i < sizeof(id); ++i) {
        id[i] = data[i];
    }
    return std::string(head) + source.ToString() + " " + handshakeId_.ToString() + " <> " +
           Guid(id, 0).ToString() + " len: " + std::to_string(length);
}

void CyclicShotSteps::InviterContact(const uint8_t* data, size_t length, const IPEndPoint& source) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (done_ || HasResult()) {
        return;
    }
    actions_.Log("UDP inviter has detected breach through packet");
    const auto probe = ProbePacket::Parse(data, length);
    if (length != ProbePacket::Size || !probe || probe->handshakeId != handshakeId_) {
        actions_.Log(UnrecognisedText("UDP inviter unrecognised packet form ", data, length, source));
        return;
    }
    // P1 is the port the passer aimed at, which makes it this side's public port as the router
    // opened it.
    Complete(static_cast<int>(probe->p1));
    actions_.Log("UDP inviter has accepted breach through packet");
    // Must come before DoComplete, which for a TCP tunnel gives the UDP socket to the emulation
    // and leaves no operating socket to answer from. The answer returns P1 and adds the passer's
    // port as seen here.
    actions_.SendAnswer(
        ProbePacket{handshakeId_, static_cast<uint32_t>(resultPort_), source.GetPort()}.Bytes(), source);
    actions_.DoComplete(resultPort_, source.GetPort(), source, true);
}

void CyclicShotSteps::PasserContact(const uint8_t* data, size_t length, const IPEndPoint& source) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (done_ || HasResult()) {
        return;
    }
    actions_.Log("UDP passer has detected breach through packet");
    const auto probe = ProbePacket::Parse(data, length);
    if (length != ProbePacket::Size || !probe || probe->handshakeId != handshakeId_) {
        actions_.Log(UnrecognisedText("UDP passer unrecognised packet from ", data, length, source));
        return;
    }
    // P2 is this side's public port as named by the inviter. If it is 0, only the breach is
    // reported; neither part of the result is set, so a later datagram can still complete.
    resultPort_ = static_cast<int>(probe->p2);
    actions_.Log("UDP passer has accepted breach through packet");
    if (resultPort_ != 0) {
        completed_ = true;
        actions_.DoComplete(source.GetPort(), resultPort_, source, true);
    } else {
        actions_.InformBreach(source.GetPort(), 0, source);
    }
}

} // namespace nodaralib
