#include "client/hostcomm/CommProtocol.h"

#include "client/core/LogFile.h"
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/IPProtocol.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/ModemSupport.h"
#include "client/hostcomm/PacketDispatch.h"
#include "client/hostcomm/WindowMessages.h"
#include "platform/sync/ThisThread.h"

#include <array>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace {

// A worker that has not ended this long after being told to stop is reported.
constexpr uint32_t kJoinReportMs = 15000;

} // namespace

CCommProtocol::CCommProtocol(CCommClient* owner, int priority, uint32_t transportKind, int socket)
    : m_pOwner(owner), m_nTransportKind(transportKind) {
    MakeTransport(socket, nullptr);
    Start(priority);
}

CCommProtocol::CCommProtocol(CCommClient* owner, int priority, uint32_t transportKind,
                             CSerialPort* serialPort)
    : m_pOwner(owner), m_nTransportKind(transportKind) {
    MakeTransport(-1, serialPort);
    Start(priority);
}

void CCommProtocol::MakeTransport(int socket, CSerialPort* serialPort) {
    if (!IsModem()) {
        m_pIPProtocol = std::make_unique<CIPProtocol>(this);
        m_pTransport = m_pIPProtocol.get();
        if (socket != -1) {
            m_pIPProtocol->AttachSocket(socket);
        }
        return;
    }
    // Without installed modem support the engine has no transport: it cannot
    // connect, and Close ends the worker directly.
    CModemSupport* modem = CModemSupport::Get();
    if (modem != nullptr) {
        m_pModemProtocol = modem->CreateTransport(*this, serialPort);
        m_pTransport = m_pModemProtocol.get();
    }
}

void CCommProtocol::Start(int priority) {
    m_worker.Start([this] { ClientThread(); });
    m_worker.SetPriority(priority);
    if (IsModem() && m_pModemProtocol != nullptr) {
        m_commEventThread.Start([this] { CommEventThread(); });
    }
}

CCommProtocol::~CCommProtocol() {
    StopAndJoin();
    {
        std::lock_guard lock(m_lock);
        m_sendList.clear();
    }
    m_receiveList.clear();
    m_pTransport = nullptr;
    m_pIPProtocol.reset();
    m_pModemProtocol.reset();
}

bool CCommProtocol::IsWorkerThread() const {
    return m_worker.IsStarted() && m_worker.GetId() == plat::CurrentThreadId();
}

void CCommProtocol::StopAndJoin() {
    {
        // From here on the worker does not report its end: its owner is going
        // away (normally it reported long ago).
        std::lock_guard lock(m_endLock);
        m_bDestroying = true;
    }
    if (!m_bEnded.load()) {
        m_bClosing = true;
        m_stopEvent.Set();
    }
    m_lineStopEvent.Set();
    if (m_pModemProtocol != nullptr) {
        m_pModemProtocol->StopDial();
    }
    if (m_pIPProtocol != nullptr) {
        // Unblocks a write that waits for room.
        m_pIPProtocol->OnTransferError();
    }
    for (plat::Thread* thread : {&m_worker, &m_commEventThread}) {
        if (thread->IsStarted() && !thread->Join(kJoinReportMs)) {
            g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "COMMUNICATION thread did not end within %u ms\n",
                                    kJoinReportMs);
            thread->Join(plat::INFINITE);
        }
    }
}

bool CCommProtocol::RequestConnect(const char* address, uint32_t port) {
    if (m_pTransport == nullptr) {
        return false;
    }
    return m_pTransport->Connect(address, port);
}

void CCommProtocol::Queue(std::unique_ptr<CKXCommandProtocol> packet, bool spaceOut) {
    {
        std::lock_guard lock(m_lock);
        m_sendList.push_back(std::move(packet));
        if (spaceOut) {
            plat::Sleep(kModemQueueSpacingMs);
        }
    }
    m_sendEvent.Set();
}

void CCommProtocol::QueueInfoCmd(const CInfoCmd& cmd, bool awaitsAnswer) {
    std::unique_ptr<CKXCommandProtocol> packet = CKXCommandProtocol::FromInfoCmd(PACKET_COMMAND, cmd, this, IsModem());
    if (awaitsAnswer) {
        packet->SetAwaitsAnswer();
        if (!IsModem() && IsWorkerThread() && SendAtOnce(*packet)) {
            return;
        }
    }
    Queue(std::move(packet), IsModem());
}

bool CCommProtocol::SendAtOnce(CKXCommandProtocol& packet) {
    // Only when nothing queued should go out before it, and the line takes it
    // without waiting: the handler may hold a lock the user-interface thread
    // takes, and a send that waits for a host that stopped reading would hold
    // that lock as long. Anything queued from now on goes out after it, since
    // only this worker sends.
    if (m_bClosing.load() || m_pTransport == nullptr) {
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        if (!m_sendList.empty()) {
            return false;
        }
    }
    if (!m_pTransport->CanSendAtOnce(packet.GetSize())) {
        return false;
    }
    if (m_pTransport->SendPacket(packet) == 1) {
        // As the worker's send step: the connection ends.
        m_bSendFailed = true;
        m_pTransport->OnTransferError();
        m_bAnswerDue = false;
        return true;
    }
    m_bAnswerDue = true;
    return true;
}

void CCommProtocol::QueueCmd(uint8_t kind, const uint8_t* body, uint32_t length) {
    Queue(CKXCommandProtocol::FromBody(kind, body, length, this, IsModem()), IsModem());
}

void CCommProtocol::QueueRaw(const uint8_t* data, uint32_t length) {
    if (IsModem()) {
        return;
    }
    Queue(CKXCommandProtocol::Raw(data, length, this, false), false);
}

void CCommProtocol::SendKeepAlive() {
    QueueInfoCmd(CInfoCmd(CMD_TESTCONNECTION));
}

void CCommProtocol::Close() {
    m_bClosing = true;
    if (!IsModem()) {
        if (m_pTransport != nullptr) {
            m_pTransport->OnTransferError();
        }
        m_stopEvent.Set();
        return;
    }
    m_lineStopEvent.Set();
    m_lineCloseEvent.Set();
    if (m_pModemProtocol != nullptr) {
        m_pModemProtocol->StopDial();
    } else {
        // No line to wait for: nothing else would stop the worker.
        m_stopEvent.Set();
    }
}

size_t CCommProtocol::GetSendQueueSize() {
    std::lock_guard lock(m_lock);
    return m_sendList.size();
}

int CCommProtocol::SendQueued() {
    for (;;) {
        // Once closing began nothing more goes out; what is still queued is
        // dropped with the engine.
        if (m_bClosing.load()) {
            return 0;
        }
        std::unique_ptr<CKXCommandProtocol> packet;
        {
            std::lock_guard lock(m_lock);
            if (m_sendList.empty()) {
                return 0;
            }
            packet = std::move(m_sendList.front());
            m_sendList.pop_front();
        }
        // The next packet goes out at once: giving up the processor after
        // each one put the worker behind every busy thread of a loaded
        // machine, once per packet.
        if (m_pTransport == nullptr || m_pTransport->SendPacket(*packet) == 1) {
            return 1;
        }
        m_bAnswerDue = m_bAnswerDue || packet->AwaitsAnswer();
    }
}

int CCommProtocol::ProcessReceived() {
    if (m_pTransport == nullptr || m_bClosing.load()) {
        return 1;
    }
    if (m_pTransport->ReceivePacket() == 1) {
        return 1;
    }
    try {
        while (!m_receiveList.empty() && m_receiveList.front()->IsComplete()) {
            std::unique_ptr<CKXCommandProtocol> packet = std::move(m_receiveList.front());
            m_receiveList.pop_front();
            if (m_pOwner != nullptr) {
                DispatchPacket(*m_pOwner, this, *packet);
            }
        }
    } catch (const std::exception& e) {
        LogException("RECEIVE", e.what());
    }
    return 0;
}

void CCommProtocol::LogException(const char* step, const char* what) {
    // The message is cut like the framework's 256-character message buffer.
    const std::string message = std::string(what != nullptr ? what : "").substr(0, 255);
    g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll,
                            "Exception in COMMUNICATION ClientThread Processing %s - %s\n", step,
                            message.c_str());
}

void CCommProtocol::CommEventThread() {
    m_pModemProtocol->CommEventThread();
    m_stopEvent.Set();
}

bool CCommProtocol::ReceiveStep() {
    try {
        if (m_pTransport == nullptr) {
            plat::Sleep(kReceivePauseMs);
        } else if (m_pTransport->PauseBeforeReceive(kReceivePauseMs)) {
            ++m_nReceivePauses;
        }
        if (ProcessReceived() == 1 && !m_bClosing.load() && m_pTransport != nullptr) {
            m_pTransport->OnTransferError();
        }
    } catch (const std::exception& e) {
        LogException("RECEIVE", e.what());
        return false;
    }
    return true;
}

bool CCommProtocol::SendStep() {
    try {
        if (SendQueued() == 1) {
            if (!IsModem()) {
                m_bSendFailed = true;
            }
            if (m_pTransport != nullptr) {
                m_pTransport->OnTransferError();
            }
            m_bAnswerDue = false;
        }
    } catch (const std::exception& e) {
        LogException("SEND", e.what());
        return false;
    }
    return true;
}

bool CCommProtocol::ReadAnswers() {
    // Reading an answer may run a handler that sends the next request at once.
    while (std::exchange(m_bAnswerDue, false)) {
        if (!ReadAnswer()) {
            return false;
        }
    }
    return true;
}

bool CCommProtocol::ReadAnswer() {
    if (m_pTransport == nullptr) {
        return true;
    }
    // While answers follow requests back to back (a download), the reads
    // leave the receive notice unarmed: each would otherwise wake the socket
    // notifier and the user-interface thread for bytes this worker takes
    // itself. The notice is armed again once no such request is waiting.
    m_pTransport->SetQuietReads(true);
    bool ok = true;
    if (!m_bClosing.load() && m_pTransport->WaitForData(kReceivePauseMs)) {
        // A frame larger than the socket holds comes in several pieces: each
        // step pauses for the rest of it, and a few steps take the whole answer.
        for (uint32_t step = 0; step < kMaxAnswerSteps && ok; ++step) {
            ok = ReceiveStep();
            if (m_bClosing.load() || !m_pTransport->IsInsideFrame()) {
                break;
            }
        }
    }
    if (!ok || m_bClosing.load() || (!m_bAnswerDue && !IsAnswerAwaitedNext())) {
        m_pTransport->SetQuietReads(false);
    }
    return ok;
}

bool CCommProtocol::IsAnswerAwaitedNext() {
    std::lock_guard lock(m_lock);
    return !m_sendList.empty() && m_sendList.front()->AwaitsAnswer();
}

void CCommProtocol::ClientThread() {
    for (;;) {
        const bool sendFailed = m_bSendFailed.load();
        // Earliest wins when several are set: stop, then send, then receive.
        std::array<plat::Waitable*, 4> events = {&m_stopEvent, &m_sendEvent, &m_receiveEvent,
                                                 &m_connectRequestEvent};
        // Once a write failed only the stop matters; the socket is being shut down.
        const std::span<plat::Waitable* const> waitOn(events.data(), sendFailed ? 1 : events.size());
        const uint32_t result = plat::WaitForMultiple(waitOn, false, kKeepAliveMs);

        if (result == plat::WAIT_TIMEOUT) {
            if (!sendFailed && !IsModem() && m_pIPProtocol != nullptr && m_pIPProtocol->IsConnected()) {
                SendKeepAlive();
            }
            continue;
        }
        if (result == plat::WAIT_OBJECT_0 || result == plat::WAIT_FAILED) {
            break;
        }
        if (result == plat::WAIT_OBJECT_0 + 3) {
            m_connectRequestEvent.Reset();
            if (!IsModem() && m_pIPProtocol != nullptr && !m_pIPProtocol->ConnectToHost()) {
                break;
            }
            continue;
        }
        if (result == plat::WAIT_OBJECT_0 + 2) {
            m_receiveEvent.Reset();
            if (!ReceiveStep() || !ReadAnswers()) {
                break;
            }
            continue;
        }
        if (result == plat::WAIT_OBJECT_0 + 1) {
            m_sendEvent.Reset();
            if (!SendStep()) {
                break;
            }
            if (!m_bAnswerDue && m_pTransport != nullptr) {
                // No answer awaited after all (or the write failed): the
                // receive notice is armed again.
                m_pTransport->SetQuietReads(false);
            }
            if (!ReadAnswers()) {
                break;
            }
        }
    }

    std::lock_guard lock(m_endLock);
    m_bEnded = true;
    if (!m_bDestroying) {
        hostcomm::PostToMainWnd(WTM_DISCONNECT, m_nTransportKind, m_pOwner != nullptr ? m_pOwner->ClientParam() : 0);
    }
}
