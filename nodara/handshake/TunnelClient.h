#pragma once

#include "nodara/base/BusyLock.h"
#include "nodara/base/Event.h"
#include "nodara/base/NodaraBase.h"
#include "nodara/handshake/HandshakeMessage.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/types/IPEndPoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nodaralib {

class HandshakeClient;

// One traversal strategy: carries out one instruction of the handshake server on the
// handshake client's operating socket and reports progress and outcome to the server.
//
// Threads: every virtual operation, the constructor's Start and the destructor run with the
// handshake client's lock held (on the handshake worker, or on the delay thread for steps
// scheduled with Delay). The send lock is taken inside that lock, never the other way round.
//
// Lifetime: the handshake client owns its current strategy through a shared pointer and drops
// it when a new instruction arrives or the client ends; a delayed step holds both weakly and
// runs only while its strategy is still the client's current one.
class TunnelClient : public NodaraBase, public std::enable_shared_from_this<TunnelClient> {
public:
    // (this strategy, tunnel socket, remote end point, success)
    using CompleteEvent = Event<TunnelClient*, unsigned, IPEndPoint, bool>;

    TunnelClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat);
    ~TunnelClient() override;
    TunnelClient(const TunnelClient&) = delete;
    TunnelClient& operator=(const TunnelClient&) = delete;

    std::string ObjectClassName() const override { return "TunnelClient"; }
    virtual TunnelOpenMethod GetTunnelOpenMethod() const { return None; }
    virtual int ExternalPort() const { return resultPort_; }
    // The construction steps; called once, after the strategy became the client's current one
    // (so that delayed steps can hold it).
    virtual void Start() {}
    // A message of the server for this strategy (steps 3 to 254).
    virtual void advance(HandshakeMessage message) { (void)message; }
    virtual void operating_socket_receive(SOCKET socket) { (void)socket; }
    virtual void operating_socket_connect(SOCKET socket) { (void)socket; }
    // With a delay, before the deadline: only moves the deadline. Otherwise reports the failure
    // of the method (type 3, step 254) while this strategy is still the current attempt.
    virtual void doFailure(int delayMs);

    CompleteEvent onComplete;

    // 0: none. Monotonic milliseconds.
    uint64_t deadline = 0;
    bool expired = false;
    bool waitForData = false;
    bool waitForConnect = false;
    BusyLock sendLock;
    int repeat = 0;

    void base_init();
    bool registerSocketForAsyncRead(SOCKET socket);
    void unregisterSocketForAsyncRead(SOCKET socket);
    // Once the deadline has passed: failure without delay, once.
    void doExpiration();
    // Both under the send lock; -1 for an invalid socket. A ttl of 0 keeps the socket's.
    int sendProbePacketTo(SOCKET socket, const uint8_t* data, int length, int ttl, const IPEndPoint& to);
    int sendProbePacket(SOCKET socket, const uint8_t* data, int length, int ttl);
    static int setSockTTL(SOCKET socket, int ttl);
    static bool setSocketBlockingMode(SOCKET socket, bool blocking);

    TunnelOpenSide Side() const { return side_; }
    bool Done() const { return done_; }

    static std::string SideName(int side);
    static std::string MethodName(int method);

protected:
    // Progress report (type 2, next step) unless the strategy is done or has a result port.
    virtual void Next(const std::vector<uint16_t>* ports);
    // Success report: type 5, step 254, own public address, ports [inviter's, passer's].
    void InformComplete(int inviterPort, int passerPort, const IPEndPoint& remote);
    // A report with own public address, this attempt's repeat and side, and ports [a, b].
    void ReportPorts(int messageType, int step, int inviterPort, int passerPort);
    // Ends the method with success and hands the operating socket to the handshake client.
    void doComplete(int inviterPort, int passerPort, const IPEndPoint& remote, bool inform);
    // Runs `step` on the delay thread after delayMs, under the client's lock, only while both
    // this strategy and its client live and this strategy is still the current one.
    void Delay(std::function<void()> step, int delayMs);
    // job beside the handshake worker, then `then` on the worker while this strategy is current.
    void Aside(std::function<void()> job, std::function<void()> then);
    // The strategy's view of "still the attempt the server is running".
    bool IsCurrentAttempt() const;
    // Reads one datagram of at most 24 bytes; the source falls back to the socket's peer.
    int ReadProbe(SOCKET socket, uint8_t* buffer, IPEndPoint* source);
    // The side's name, "UDP"/"TCP" and the like for log lines.
    std::string SideText() const { return SideName(side_); }

private:
    // One send under the send lock: on the connection without `to`.
    int SendLocked(SOCKET socket, const uint8_t* data, int length, int ttl, const IPEndPoint* to);

protected:

    HandshakeClient& client_;
    TunnelOpenSide side_ = NoSide;
    std::vector<uint16_t> ports_;
    bool done_ = false;
    bool accepted_ = false;
    int resultPort_ = 0;
};

} // namespace nodaralib
