#pragma once

#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/FrameReader.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CCommClient;
class CIPProtocol;
class CInfoCmd;
class CKXCommandProtocol;
class CModemMedia;
class CSerialPort;

// The protocol engine of one client connection. It owns the transport, a list
// of packets waiting to be sent (any thread may queue), the received packets
// (worker only) and the worker thread ClientThread, which sends, lets the
// transport read, dispatches complete packets to the client, keeps an idle TCP
// connection alive and posts WTM_DISCONNECT to the main window when it ends.
//
// The destructor stops the worker if it still runs and joins it, so no thread
// uses the engine after it is gone. The owner calls StopAndJoin() first when
// its handlers (run by the worker) use the owner's pointer to the engine, so
// that the pointer stays valid until the worker is gone. Neither may run on
// the engine's own worker.
class CCommProtocol {
public:
    // Idle time after which a connected TCP line gets a keep-alive.
    static constexpr uint32_t kKeepAliveMs = 5000;
    // Longest pause before each receive step, which lets the piece of a packet
    // the step reads next arrive whole (the transport may end it sooner).
    static constexpr uint32_t kReceivePauseMs = 5;
    // Receive steps the worker takes at most for the answer to a request
    // right after sending it.
    static constexpr uint32_t kMaxAnswerSteps = 8;
    // How long a modem queue call holds the lock, so commands queued back to
    // back reach the line at least this far apart.
    static constexpr uint32_t kModemQueueSpacingMs = 100;

    // TCP (kind 0): adopts `socket` when it is not -1. Modem (kind 1): no port.
    CCommProtocol(CCommClient* owner, int priority, uint32_t transportKind, int socket);
    // Modem (kind 1) over an opened serial port.
    CCommProtocol(CCommClient* owner, int priority, uint32_t transportKind, CSerialPort* serialPort);
    ~CCommProtocol();

    CCommProtocol(const CCommProtocol&) = delete;
    CCommProtocol& operator=(const CCommProtocol&) = delete;

    // Starts connecting through the transport; false when it cannot start.
    bool RequestConnect(const char* address, uint32_t port);
    // Queue a command (kind 1, padded on modem lines). awaitsAnswer: the host
    // answers it at once, and the worker that sent it reads the answer
    // straight away (up to kReceivePauseMs) instead of waiting to be woken
    // for it through the socket notifier and the user-interface thread; such
    // a command queued on the worker itself (by a handler) is sent before
    // this returns, on TCP, when nothing else waits to be sent and the line
    // has room (see SendAtOnce).
    void QueueInfoCmd(const CInfoCmd& cmd, bool awaitsAnswer = false);
    // Queue a packet of `kind` from body bytes.
    void QueueCmd(uint8_t kind, const uint8_t* body, uint32_t length);
    // Queue raw data (TCP only; dropped on a modem line).
    void QueueRaw(const uint8_t* data, uint32_t length);
    // Queues CMD_TESTCONNECTION without items.
    void SendKeepAlive();
    // Ends the connection: nothing more is read or dispatched, and the worker
    // ends (on TCP at once, on a modem line once the line is down).
    void Close();

    // Stops the worker as the destructor does (it no longer reports its end)
    // and waits until it has ended; later calls return at once.
    void StopAndJoin();
    // The caller runs on this engine's worker.
    bool IsWorkerThread() const;

    // Worker steps: read once and dispatch every complete packet (1 when the
    // read failed); send everything queued (1 when a write failed), stopping
    // once the engine is closing.
    int ProcessReceived();
    int SendQueued();

    CCommClient* GetOwner() const { return m_pOwner; }
    CCommMedia* GetTransport() const { return m_pTransport; }
    CIPProtocol* GetIPTransport() const { return m_pIPProtocol.get(); }
    CModemMedia* GetModemTransport() const { return m_pModemProtocol.get(); }
    uint32_t GetTransportKind() const { return m_nTransportKind; }
    bool IsModem() const { return m_nTransportKind == TRANSPORT_MODEM; }

    bool IsEnded() const { return m_bEnded.load(); }
    bool IsClosing() const { return m_bClosing.load(); }
    bool IsSendFailed() const { return m_bSendFailed.load(); }

    // For the transports.
    plat::Event& GetConnectRequestEvent() { return m_connectRequestEvent; }
    plat::Event& GetReceiveEvent() { return m_receiveEvent; }
    plat::Event& GetStopEvent() { return m_stopEvent; }
    plat::Event& GetLineStopEvent() { return m_lineStopEvent; }
    plat::Event& GetLineCloseEvent() { return m_lineCloseEvent; }
    // Received packets in arrival order; the worker's alone.
    CFrameReader::PacketList& GetReceiveList() { return m_receiveList; }
    // Packets waiting to be sent (for tests and diagnostics).
    size_t GetSendQueueSize();
    // Receive steps whose pause waited for data (for tests and diagnostics).
    uint64_t GetReceivePauseCount() const { return m_nReceivePauses.load(); }

private:
    void MakeTransport(int socket, CSerialPort* serialPort);
    void Start(int priority);
    void Queue(std::unique_ptr<CKXCommandProtocol> packet, bool spaceOut);
    void ClientThread();
    // One receive step: the pause, then a read; false when the worker must end.
    bool ReceiveStep();
    // Sends what is queued, ending the connection when a write fails; false
    // when the worker must end.
    bool SendStep();
    // On the worker, a request a handler makes that the host answers at once:
    // sends it now, so what the handler does next (writing the block it was
    // just sent) overlaps the host's turn; the worker reads the answer once
    // the handler is done. False, and nothing sent, when other packets are
    // queued or the line has no room: then it is queued as usual.
    bool SendAtOnce(CKXCommandProtocol& packet);
    // After a request that the host answers at once: reads the answer when it
    // comes within the pause; false when the worker must end.
    bool ReadAnswer();
    // ReadAnswer while an answer is due.
    bool ReadAnswers();
    // The next packet to send awaits an answer.
    bool IsAnswerAwaitedNext();
    void CommEventThread();
    void LogException(const char* step, const char* what);

    CCommClient* m_pOwner;
    CCommMedia* m_pTransport = nullptr;
    std::unique_ptr<CIPProtocol> m_pIPProtocol;
    std::unique_ptr<CModemMedia> m_pModemProtocol;
    uint32_t m_nTransportKind;

    std::atomic<bool> m_bEnded{false};
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bSendFailed{false};
    std::atomic<uint64_t> m_nReceivePauses{0};
    // Set by StopAndJoin (and so by the destructor): the owner is going away,
    // so a worker that ends now must not report it to the main window. Guarded by m_endLock together with
    // the worker's last post.
    bool m_bDestroying = false;
    std::mutex m_endLock;

    plat::CriticalSection m_lock; // guards m_sendList
    std::deque<std::unique_ptr<CKXCommandProtocol>> m_sendList;
    CFrameReader::PacketList m_receiveList;
    // A request awaiting its answer was written (worker only).
    bool m_bAnswerDue = false;

    plat::Event m_connectRequestEvent{true, false};
    plat::Event m_sendEvent{true, false};
    plat::Event m_receiveEvent{true, false};
    plat::Event m_stopEvent{true, false};
    plat::Event m_lineStopEvent{true, false};
    plat::Event m_lineCloseEvent{true, false};

    // Declared last: destroyed (and so joined) before everything they use.
    plat::Thread m_commEventThread;
    plat::Thread m_worker;
};
