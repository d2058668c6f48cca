/*
 * Connects the step table in CyclicShotSteps to real sockets, timers and server reports. Start
 * renews the UDP socket, gathers this side's ports and creates the steps; server messages then
 * enter through advance, datagrams through operating_socket_receive, and the steps call back
 * through the actions. A found path ends in DoComplete, which raises onComplete at once for a UDP
 * tunnel but first brings up the emulation for a TCP tunnel. The emulation is polled through
 * Delay, and its application socket passes to the handshake client once it is ready.
 */
#include "nodara/handshake/CyclicShotClient.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/TunnelClientFactory.h"
#include "nodara/net/UTIL.h"

#include <cerrno>

namespace nodaralib {

namespace {

const TunnelClientRegistration kRegistration(CyclicShot, MakerOf<CyclicShotClient>());

constexpr int kTunnelTTL = 128;
constexpr int kEmulatedTTL = 48;
constexpr int kShotTTL = 255;
constexpr int kReadyPauseMs = 80;
constexpr int kLingerSeconds = 5;

} // namespace

CyclicShotClient::CyclicShotClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat)
    : TunnelClient(client, instruction, repeat), target_(instruction.publicAddress) {}

CyclicShotClient::~CyclicShotClient() {
    done_ = true;
    // Stop takes the steps' lock, so a step or contact still running on another thread has ended
    // before the members are torn down.
    if (steps_) {
        steps_->Stop();
    }
    // Replaced or ended while the emulation was still starting: it and its socket go with us.
    if (emulation_ && !emulationHandedOver_) {
        const SOCKET application = emulation_->GetApplicationSocket();
        emulation_->Dispose();
        if (application != INVALID_SOCKET) {
            Uninetwork::SocketClose(application);
        }
    }
    WriteLogEntry("Cyclic shot client disposed");
}

int CyclicShotClient::ExternalPort() const {
    return steps_ ? steps_->ResultPort() : 0;
}

void CyclicShotClient::Start() {
    WriteLogEntry("Initialising Cyclic Shot Client...");
    try {
        // The strategy always works over UDP, whatever the tunnel's kind.
        if (!client_.RecreateUDPSocket(IPEndPoint::ANY, false)) {
            // The handshake has been ended with the socket.
            return;
        }
        const std::vector<uint16_t> ports = client_.natQuery();
        // The actions are a private base, so the conversion has to happen here inside the class;
        // make_unique could not do it.
        CyclicShotActions& actions = *this;
        steps_ = std::make_unique<CyclicShotSteps>(side_, client_.HandshakeId(), target_, ports, actions);
        // The inviter opens the exchange. Its list is what the passer stores at step 3, and the
        // passer answers with its own.
        if (side_ == Inviter) {
            Next(&ports);
        }
        // The clock starts after the port query, so time spent on STUN servers does not count
        // against the 14 seconds.
        deadline = UTIL::GetMonotonicMilisec() + DeadlineMs;
    } catch (const nodara_exception& e) {
        doFailure(0);
        WriteLogEntry(std::string("Error initialisiing Cyclic Shot Client! ") + e.what());
        return;
    }
    WriteLogEntry("Client initialised");
}

void CyclicShotClient::Next(const std::vector<uint16_t>* ports) {
    if (IsCurrentAttempt()) {
        TunnelClient::Next(ports);
    }
}

void CyclicShotClient::advance(HandshakeMessage message) {
    if (steps_) {
        steps_->Advance(message.messageType, message.step, message.ports, message.publicAddress);
    }
}

void CyclicShotClient::operating_socket_receive(SOCKET socket) {
    // Once there is a result, datagrams on this socket belong to the tunnel, and a read here would
    // take them away from it.
    if (done_ || !steps_ || !steps_->Accepting()) {
        return;
    }
    const bool inviter = side_ == Inviter;
    WriteLogEntry(inviter ? "UDP inviter has detected breach through packet"
                          : "UDP passer has detected breach through packet");
    uint8_t buffer[ProbePacket::Size];
    IPEndPoint source;
    const int n = ReadProbe(socket, buffer, &source);
    if (n < 0) {
        WriteLogEntry(std::string(inviter ? "UDP inviter breach through packet, error:"
                                          : "UDP passer breach through packet, error:") +
                      std::to_string(errno));
        return;
    }
    if (inviter) {
        steps_->InviterContact(buffer, static_cast<size_t>(n), source);
    } else {
        steps_->PasserContact(buffer, static_cast<size_t>(n), source);
    }
}

void CyclicShotClient::Log(const std::string& text) {
    WriteLogEntry(text);
}

void CyclicShotClient::PrepareSocket(bool inviter) {
    const SOCKET s = client_.OperatingSocket();
    setSocketBlockingMode(s, false);
    WriteLogEntry(inviter ? "Initialising UDP inviter" : "Initialising UDP passer");
    registerSocketForAsyncRead(s);
}

void CyclicShotClient::SetTTL(int ttl) {
    setSockTTL(client_.OperatingSocket(), ttl);
}

bool CyclicShotClient::SendProbe(const CyclicShotProbe& probe, const IPEndPoint& to) {
    return sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, 0, to) > 0;
}

void CyclicShotClient::SendAnswer(const CyclicShotProbe& probe, const IPEndPoint& to) {
    // The inviter's socket still carries the drill's low time-to-live (5 to 17), with which the
    // answer could expire on the way, so the answer brings its own.
    sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, kShotTTL, to);
}

void CyclicShotClient::ScheduleAfterPasserBurst(bool first, int delayMs) {
    Delay(
        [this, first] {
            if (!done_ && steps_) {
                // The step is read when the timer fires, not when the burst was sent, so progress
                // made in between is seen.
                steps_->AfterPasserBurst(first, client_.CurrentStep());
            }
        },
        delayMs);
}

void CyclicShotClient::InformComplete(int portA, int portB, const IPEndPoint& remote) {
    TunnelClient::InformComplete(portA, portB, remote);
}

void CyclicShotClient::InformBreach(int portA, int portB, const IPEndPoint&) {
    ReportPorts(2, HandshakeMessage::StepBreach, portA, portB);
}

void CyclicShotClient::DoComplete(int portA, int portB, const IPEndPoint& remote, bool inform) {
    waitForData = false;
    waitForConnect = false;
    const SOCKET s = client_.OperatingSocket();
    // Drilling left a time-to-live of at most 17 on the inviter's socket; tunnel data has to cross
    // the whole path.
    setSockTTL(s, kTunnelTTL);
    client_.SetCurrentStep(HandshakeMessage::StepEnd);
    const bool tcp = client_.GetConnectionType() == ConnectionType::TCP;
    if (inform) {
        InformComplete(portA, portB, remote);
        WriteLogEntry(std::string(tcp ? "TCP" : "UDP") + " " + SideText() +
                      " - information about tunnel has been signaled");
    }
    if (!tcp) {
        onComplete.Raise(this, static_cast<unsigned>(s), remote, true);
        return;
    }
    StartEmulation(remote);
}

void CyclicShotClient::StartEmulation(const IPEndPoint& remote) {
    // The data path is found; the deadline must not fail the method while the emulation starts.
    deadline = 0;
    TCPUDPEmulation::TCPUDPEmulationsCore* core = client_.Host().EmulationsCore();
    const SOCKET udp = client_.OperatingSocket();
    // Without a core the UDP socket stays the handshake client's operating socket, and its
    // destructor closes it.
    if (core == nullptr) {
        FinishEmulation(remote, false);
        return;
    }
    setSockTTL(udp, kEmulatedTTL);
    // Probes still queued are discarded before the emulation takes over, so that it does not read
    // them as its own traffic.
    HandshakeClient::cleanSocket(udp);
    // The emulation owns the UDP socket from here on.
    client_.SetOperatingSocket(0);
    emulation_ =
        TCPUDPEmulation::Create(core, udp, remote, side_, false, &TCPUDPEmulation::LogEmulationEvent);
    PollEmulation(remote, 0);
}

void CyclicShotClient::PollEmulation(const IPEndPoint& remote, int polls) {
    // A missing emulation counts as Closed and so takes the failure path below. So does one still
    // starting when polls reaches 600.
    const int16_t state = emulation_ ? emulation_->GetState() : static_cast<int16_t>(TCPUDPEmulation::Closed);
    if (state >= TCPUDPEmulation::Starting && state < TCPUDPEmulation::Ready && polls < EmulationPolls) {
        Delay([this, remote, polls] { PollEmulation(remote, polls + 1); }, EmulationPollMs);
        return;
    }
    const SOCKET application = emulation_ ? emulation_->GetApplicationSocket() : INVALID_SOCKET;
    if (state != TCPUDPEmulation::Ready || application == INVALID_SOCKET) {
        FinishEmulation(remote, false);
        return;
    }
    client_.SetOperatingSocket(application);
    // From here the destructor leaves the emulation and its socket alone; without the flag it
    // would close a socket that is already in use elsewhere.
    emulationHandedOver_ = true;
    setSocketBlockingMode(application, true);
    Delay([this, remote] { FinishEmulation(remote, true); }, kReadyPauseMs);
}

void CyclicShotClient::FinishEmulation(const IPEndPoint& remote, bool ready) {
    if (ready) {
        const SOCKET application = client_.OperatingSocket();
        Uninetwork::setTCPSocketLinger(application, true, kLingerSeconds);
        onComplete.Raise(this, static_cast<unsigned>(application), remote, true);
        WriteLogEntry("TCP tunnel is UDP emulated!");
        WriteLogEntry("Successfull end of procedure!");
        return;
    }
    WriteLogEntry("Failed to create UDP emulated TCP tunnel!");
    if (emulation_) {
        const SOCKET application = emulation_->GetApplicationSocket();
        emulation_->Dispose();
        if (application != INVALID_SOCKET) {
            Uninetwork::SocketClose(application);
        }
        // Released after Dispose so that the destructor does not dispose of it and close the
        // application socket a second time.
        emulation_.reset();
    }
    onComplete.Raise(this, 0, remote, false);
}

} // namespace nodaralib
