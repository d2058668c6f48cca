#pragma once

#include "nodara/handshake/CyclicShotSteps.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/tcpudp/TCPUDPEmulation.h"

#include <memory>

namespace nodaralib {

// Method 4: UDP hole punching between two peers behind address-translating routers, paced by
// the handshake server (see CyclicShotSteps). A TCP tunnel travels through the punched hole
// in the TCP-over-UDP emulation; the application gets the emulation's local TCP end.
class CyclicShotClient : public TunnelClient, private CyclicShotActions {
public:
    static constexpr int InviterTTLMin = CyclicShotSteps::InviterTTLMin;
    static constexpr int InviterTTLMax = CyclicShotSteps::InviterTTLMax;
    static constexpr int InviterTTLIncrease = CyclicShotSteps::InviterTTLIncrease;
    static constexpr int UDPInviterRadialPortSeed = CyclicShotSteps::UDPInviterRadialPortSeed;
    static constexpr int UDPPasserRadialPortSeed = CyclicShotSteps::UDPPasserRadialPortSeed;
    static constexpr int UDPPasserDelay = CyclicShotSteps::UDPPasserDelay;
    static constexpr int FaliureInformDelay = CyclicShotSteps::FaliureInformDelay;
    static constexpr int DeadlineMs = 14000;
    // The emulation is polled in 20 ms steps on the delay thread, 600 times at most (12 s), so
    // that the handshake worker keeps serving the other handshakes meanwhile.
    static constexpr int EmulationPollMs = 20;
    static constexpr int EmulationPolls = 600;

    CyclicShotClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat);
    ~CyclicShotClient() override;

    std::string ObjectClassName() const override { return "CyclicShotClient"; }
    TunnelOpenMethod GetTunnelOpenMethod() const override { return CyclicShot; }
    int ExternalPort() const override;
    void Start() override;
    void advance(HandshakeMessage message) override;
    void operating_socket_receive(SOCKET socket) override;

protected:
    // Only while this strategy is still the attempt the server runs (also the steps' Next).
    void Next(const std::vector<uint16_t>* ports) override;

private:
    // CyclicShotActions.
    void Log(const std::string& text) override;
    void PrepareSocket(bool inviter) override;
    void SetTTL(int ttl) override;
    bool SendProbe(const CyclicShotProbe& probe, const IPEndPoint& to) override;
    void SendAnswer(const CyclicShotProbe& probe, const IPEndPoint& to) override;
    void ScheduleAfterPasserBurst(bool first, int delayMs) override;
    void DoFailure(int delayMs) override { doFailure(delayMs); }
    void DoComplete(int portA, int portB, const IPEndPoint& remote, bool inform) override;
    void InformComplete(int portA, int portB, const IPEndPoint& remote) override;
    void InformBreach(int portA, int portB, const IPEndPoint& remote) override;

    void StartEmulation(const IPEndPoint& remote);
    void PollEmulation(const IPEndPoint& remote, int polls);
    void FinishEmulation(const IPEndPoint& remote, bool ready);

    IP4Address target_;
    std::unique_ptr<CyclicShotSteps> steps_;
    // Ours until the application socket is handed over; from then on its core keeps it.
    std::shared_ptr<TCPUDPEmulation> emulation_;
    bool emulationHandedOver_ = false;
};

} // namespace nodaralib
