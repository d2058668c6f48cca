#pragma once

#include "nodara/base/SRunnable.h"
#include "nodara/base/ThreadWrapper.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/tcpudp/DatagramBatch.h"
#include "nodara/tcpudp/TcpUdpProtocol.h"
#include "nodara/types/IPEndPoint.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nodaralib {

// An ordinary connected TCP socket for the application whose bytes travel through a punched
// UDP hole. The emulation builds a connected pair of loopback TCP sockets, hands one end (the
// application socket) to its creator and relays between the other end (the proxy socket) and
// the UDP socket with the TCP-over-UDP protocol, on a set-up thread of its own.
//
// Ownership: Create returns shared ownership; the core keeps a second reference while the
// emulation is registered. Dispose (also run by the destructor) stops the thread, closes the
// proxy and UDP sockets and takes the emulation out of its core; call it through a reference
// you hold. The core must outlive every emulation registered in it.
class TCPUDPEmulation : private tcpudp::TcpUdpLink {
public:
    class TCPUDPEmulationsCore;

    // (UDP socket, phase, code); called on the creating thread and on the set-up thread.
    using EventCallback = std::function<void(SOCKET udpSocket, int phase, int code)>;
    // The local port for one bind attempt (0 to 4); RandomLocalPort by default.
    using PortPicker = std::function<unsigned short(int attempt)>;

    enum StateCode : int16_t {
        Starting = 0,
        Ready = 200,
        Cancelled = -800,
        Closed = -900,
        Disposed = -1000,
        ProxyCreateFailed = -1001,
        ProxyBindFailed = -1002,
        ProxyListenFailed = -1003,
        ApplicationCreateFailed = -1004,
        ApplicationBindFailed = -1005,
        ProxyAcceptFailed = -1006,
        InternalConnectFailed = -1007,
    };

    enum PhaseCode : int {
        PhaseCreate = 1,
        PhaseInitialize = 2,
        PhasePrepareSocket = 3,
        PhaseNegotiating = 4,
        PhasePollRegistering = 5,
        PhaseReady = 6,
        PhaseOperating = 7,
        PhaseClose = 8,
        PhaseTerminate = 9,
    };

    static constexpr int kPortAttempts = 5;

    // Takes ownership of udpSocket. side is the tunnel side (a TunnelOpenSide value), kept only.
    // In external-application mode another local process connects to the proxy end point
    // instead of the application socket made here.
    static std::shared_ptr<TCPUDPEmulation> Create(TCPUDPEmulationsCore* core, SOCKET udpSocket,
                                                   const IPEndPoint& peer, int side, bool externalApplication,
                                                   EventCallback callback, PortPicker portPicker = {});
    ~TCPUDPEmulation() override;
    TCPUDPEmulation(const TCPUDPEmulation&) = delete;
    TCPUDPEmulation& operator=(const TCPUDPEmulation&) = delete;

    // A set-up in progress ends with state -800.
    void Cancel();
    // Closes, reports -1000 and leaves the core; once only.
    void Dispose();

    static void LogEmulationEvent(SOCKET udpSocket, int phase, int code);
    static std::string PhaseText(int phase);
    static std::string StateText(int code);
    // ((r1 div 2 + r2 div 2) div 3 * 2 + offset) mod 65400 over two random ports; the offset
    // grows from the third attempt on so that retries land elsewhere.
    static unsigned short RandomLocalPort(int attempt);

    int16_t GetState() const { return state_.load(); }
    // The end handed to the application; the emulation never closes it.
    SOCKET GetApplicationSocket() const { return applicationSocket_.load(); }
    IPEndPoint GetProxyEndPoint() const { return proxyEndPoint_; }
    bool IsRunning() const { return running_.load(); }
    // Monotonic milliseconds after which the core removes the emulation; 0 while not set.
    uint64_t GetRemovalTime() const { return removalTimeMs_.load(); }
    int GetSide() const { return side_; }

private:
    TCPUDPEmulation(TCPUDPEmulationsCore* core, SOCKET udpSocket, const IPEndPoint& peer, int side,
                    bool externalApplication, EventCallback callback, PortPicker portPicker);

    static void SetupThreadMain(void* self);
    void SetupThread();
    bool PrepareInternal();
    bool PrepareExternal();
    bool AcceptApplicationConnection();
    void ProtocolLoop();
    // Both return whether anything was read.
    bool ReadLocalStream(tcpudp::TcpUdpProtocol& protocol, std::vector<uint8_t>& block);
    bool ReadDatagrams(tcpudp::TcpUdpProtocol& protocol);

    void SendDatagram(std::span<const uint8_t> datagram) override;
    void WriteStream(std::span<const uint8_t> bytes) override;

    void Report(int phase, int code) const;
    void Fail(int16_t code, int phase);
    // The closing steps, once: report phase 8, close proxy and UDP, -900, phase 9, removal time.
    void FinishClose();
    // From another thread: let the loop send close, stop it, wait for the thread, then close.
    void StopAndClose();
    bool StopRequested() const { return cancelled_.load() || stopping_.load(); }

    TCPUDPEmulationsCore* core_;
    uint64_t id_ = 0;
    bool registered_ = false;
    SOCKET udpSocket_;
    IPEndPoint peer_;
    sockaddr_in peerAddress_{};
    int side_;
    bool externalApplication_;
    EventCallback callback_;
    PortPicker portPicker_;

    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> disposed_{false};
    std::atomic<bool> removedFromCore_{false};
    std::atomic<int16_t> state_{Starting};
    std::atomic<uint64_t> removalTimeMs_{0};
    std::atomic<SOCKET> applicationSocket_{INVALID_SOCKET};
    std::atomic<SOCKET> proxySocket_{INVALID_SOCKET};
    IPEndPoint proxyEndPoint_;
    // Datagrams read in one call and not yet handed to the protocol, and those the protocol
    // sent during a turn, which leave in one call at its end. Used by the loop's thread only.
    std::unique_ptr<tcpudp::IncomingDatagrams> incoming_;
    std::unique_ptr<tcpudp::OutgoingDatagrams> outgoing_;
    // In-order bytes for the application, written in one send per batch of datagrams.
    std::vector<uint8_t> streamOut_;
    void FlushStream();
    void FlushDatagrams();
    ThreadWrapper setupThread_;

    friend class TCPUDPEmulationsCore;
};

// The per-connection-manager registry of emulations: removes those whose removal time has
// passed. Lock order: the core's lock is innermost; nothing is called on an emulation while
// it is held.
class TCPUDPEmulation::TCPUDPEmulationsCore : public SRunnable {
public:
    TCPUDPEmulationsCore();
    ~TCPUDPEmulationsCore() override;
    TCPUDPEmulationsCore(const TCPUDPEmulationsCore&) = delete;
    TCPUDPEmulationsCore& operator=(const TCPUDPEmulationsCore&) = delete;

    static constexpr uint64_t CleanUpIntervalMs = 1000;

    // Removes every emulation whose removal time has passed; does nothing when the last
    // clean-up was less than CleanUpIntervalMs ago.
    void Run() override;
    // Takes the emulation out of the registry and disposes of it; nothing when not registered.
    void remove_emulation(TCPUDPEmulation* emulation);
    size_t Count() const;

private:
    friend class TCPUDPEmulation;
    void Register(const std::shared_ptr<TCPUDPEmulation>& emulation);
    // Drops the registry's reference without disposing (the emulation disposes itself).
    void Forget(uint64_t id);
    void RemoveById(uint64_t id);

    mutable std::mutex lock_;
    // Keyed by a per-emulation id rather than the socket number, which the system reuses.
    std::map<uint64_t, std::shared_ptr<TCPUDPEmulation>> emulations_;
    uint64_t lastCleanupMs_;
};

} // namespace nodaralib
