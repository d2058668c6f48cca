#pragma once

#include "nodara/handshake/ProbePacket.h"
#include "nodara/types/Guid.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nodaralib {

using CyclicShotProbe = std::array<uint8_t, ProbePacket::Size>;

// The ports one side probes: every non-zero port of the other side's list, and around every
// non-zero entry after the first (the observed and predicted public ports; the first is the
// local port) `radius` neighbours on each side within 1..65535. Ascending, no repeats.
std::vector<uint16_t> CreateCandidatePorts(const std::vector<uint16_t>& otherPorts, int radius);

// What the cyclic-shot steps ask of the strategy that runs them: the operating socket, the
// reports to the handshake server and the timers. Called with the steps' lock held; only the
// read-only accessors of the steps may be called back.
class CyclicShotActions {
public:
    virtual ~CyclicShotActions() = default;
    virtual void Log(const std::string& text) = 0;
    // Non-blocking operating socket, registered for reading; `inviter` names the log line.
    virtual void PrepareSocket(bool inviter) = 0;
    virtual void SetTTL(int ttl) = 0;
    // One probe to (target address, port) with the socket's current time-to-live.
    virtual bool SendProbe(const CyclicShotProbe& probe, const IPEndPoint& to) = 0;
    // The answer to an accepted probe, at time-to-live 255.
    virtual void SendAnswer(const CyclicShotProbe& probe, const IPEndPoint& to) = 0;
    virtual void Next(const std::vector<uint16_t>* ports) = 0;
    // The passer's report after its burst runs `delayMs` later through AfterPasserBurst.
    virtual void ScheduleAfterPasserBurst(bool first, int delayMs) = 0;
    virtual void DoFailure(int delayMs) = 0;
    virtual void DoComplete(int portA, int portB, const IPEndPoint& remote, bool inform) = 0;
    virtual void InformComplete(int portA, int portB, const IPEndPoint& remote) = 0;
    virtual void InformBreach(int portA, int portB, const IPEndPoint& remote) = 0;
};

// The cyclic shot's step table: the inviter drills its own router with bursts of rising
// time-to-live while the passer shoots full-range bursts in between, each report of one side
// becoming the next step of the other. Plain state; the strategy supplies sockets and reports.
//
// Threads: Advance and the contacts run on the handshake worker, AfterPasserBurst on the delay
// thread; one lock serialises them (taken before anything the actions lock). It is recursive
// because a completion reaches the handshake client, which reads ResultPort back.
class CyclicShotSteps {
public:
    static constexpr int InviterTTLMin = 5;
    static constexpr int InviterTTLMax = 17;
    static constexpr int InviterTTLIncrease = 4;
    static constexpr int UDPInviterRadialPortSeed = 25;
    static constexpr int UDPPasserRadialPortSeed = 0;
    static constexpr int UDPPasserDelay = 160;
    static constexpr int FaliureInformDelay = 250;
    static constexpr int PasserSide = 2;

    // side: 1 inviter, 2 passer. ownPorts: this side's environment ports; target: the other
    // side's public address.
    CyclicShotSteps(int side, const Guid& handshakeId, const IP4Address& target,
                    std::vector<uint16_t> ownPorts, CyclicShotActions& actions);

    // One message of the handshake server (type 4 or 5, step 3 to 254).
    void Advance(int messageType, int step, const std::vector<uint16_t>& ports,
                 const IP4Address& publicAddress);
    // The delayed report after a passer burst. The caller has checked that its strategy is still
    // the current one; currentStep is the handshake client's.
    void AfterPasserBurst(bool first, int currentStep);
    // A datagram on the operating socket (at most 24 bytes were read).
    void InviterContact(const uint8_t* data, size_t length, const IPEndPoint& source);
    void PasserContact(const uint8_t* data, size_t length, const IPEndPoint& source);

    // No step, contact or delayed report acts any more.
    void Stop();
    bool Done() const;
    // Neither stopped nor finished: a datagram on the socket is still worth reading.
    bool Accepting() const;
    int ResultPort() const;
    int CurrentTTL() const;
    std::vector<uint16_t> CandidatePorts() const;

private:
    bool Inviter() const { return side_ != PasserSide; }
    // A port of 0 from a peer or the server still completes: the flag keeps it from completing
    // a second time.
    bool HasResult() const { return resultPort_ != 0 || completed_; }
    void Complete(int resultPort);
    void BuildCandidates();
    void InviterBurst();
    void PasserBurst();
    void DataPathFound(const std::vector<uint16_t>& ports, const IP4Address& publicAddress);
    void EndOfProcedure(const std::vector<uint16_t>& ports, const IP4Address& publicAddress);
    std::string UnrecognisedText(const char* head, const uint8_t* data, size_t length,
                                 const IPEndPoint& source) const;

    mutable std::recursive_mutex lock_;
    const int side_;
    const Guid handshakeId_;
    const IP4Address target_;
    const std::vector<uint16_t> ownPorts_;
    CyclicShotActions& actions_;
    bool done_ = false;
    int ttl_ = InviterTTLMin;
    int resultPort_ = 0;
    bool completed_ = false;
    std::vector<uint16_t> otherPorts_;
    std::map<uint16_t, CyclicShotProbe> candidates_;
};

} // namespace nodaralib
