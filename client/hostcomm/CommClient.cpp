/*
 * Runs one host connection from the program's side. Connect takes one of three routes: a hole
 * punch, a TCP engine, or a serial port with a modem engine; the send calls then pass their data
 * to that engine. An engine starts its worker thread while it is constructed, so the virtual
 * handlers can be called from another thread from then on. Ending has two stages: Close only
 * signals the engine, whose worker posts WTM_DISCONNECT as it ends, and destroying the engine
 * joins that worker.
 */
#include "client/hostcomm/CommClient.h"

#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/HolePunch.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/ModemSupport.h"
#include "client/hostcomm/WindowMessages.h"
#include "platform/sync/Thread.h"

#include <ctime>
#include <unistd.h>

namespace {
// Counts from 1, so no client gets 0, which an engine without an owner posts as its lParam.
std::atomic<CCommClient::ClientId> g_nextClientId{1};
}

CCommClient::CCommClient(uint32_t transportKind, const char* portName)
    : m_nClientId(g_nextClientId.fetch_add(1)), m_nTransportKind(transportKind), m_strPortName(portName != nullptr ? portName : "") {}

CCommClient::~CCommClient() {
    m_pHolePunch.reset();
    // Joins the worker. A modem engine was given a bare pointer to the serial port, so the port
    // has to go after it.
    m_pProtocol.reset();
    m_pSerialPort.reset();
}

void CCommClient::DeleteProtocol() {
    // The worker may be in a handler that sends through m_pProtocol: it has to
    // be gone before the pointer changes.
    if (m_pProtocol != nullptr) {
        // Also keeps a worker that is still running from posting WTM_DISCONNECT for this client
        // when it ends.
        m_pProtocol->StopAndJoin();
    }
    m_pProtocol.reset();
}

void CCommClient::OnConnected() {}

void CCommClient::SetProtocol(std::unique_ptr<CCommProtocol> engine) {
    // Replacing an engine destroys the old one, which joins its worker, so this must not run on
    // that worker.
    m_pProtocol = std::move(engine);
    if (m_pProtocol != nullptr && m_pProtocol->GetTransport() != nullptr) {
        m_pProtocol->GetTransport()->OnConnect(0);
    }
}

void CCommClient::OnReceiveCommand(CCommProtocol* /*engine*/, const uint8_t* /*cmd*/, uint32_t /*length*/) {}

void CCommClient::OnReceiveTwoPart(CCommProtocol* /*engine*/, const uint8_t* /*part1*/, uint32_t /*length1*/,
                                   const uint8_t* /*part2*/, uint32_t /*length2*/) {}

void CCommClient::OnReceiveRaw(CCommProtocol* /*engine*/, const uint8_t* /*data*/, uint32_t /*length*/) {}

void CCommClient::Close(CCommProtocol* engine) {
    // The transports, the worker and the user-interface thread may all get here;
    // exactly one of them closes.
    if (m_bClosed.exchange(true)) {
        return;
    }
    // Comes before the engine's Close, after which the worker takes nothing more from its send
    // queue.
    OnClosing(engine);
    if (m_pProtocol != nullptr) {
        m_pProtocol->Close();
    }
}

void CCommClient::OnClosing(CCommProtocol* /*engine*/) {}

void CCommClient::SetStatusText(const char* /*text*/) {}

void CCommClient::OnConnectionClosed() {
    if (m_pProtocol == nullptr) {
        hostcomm::PostToMainWnd(WTM_DISCONNECT, 0, ClientParam());
        return;
    }
    if (!m_pProtocol->IsEnded()) {
        Close(m_pProtocol.get());
    }
}

void CCommClient::OnIndicatorA(uint8_t /*flag*/) {}

void CCommClient::OnIndicatorB(uint8_t /*flag*/) {}

// Takes over the socket in either case: a new engine receives it, or it is closed here.
void CCommClient::AttachSocket(int socket) {
    if (m_pProtocol == nullptr) {
        m_pProtocol =
            std::make_unique<CCommProtocol>(this, plat::THREAD_PRIORITY_NORMAL, m_nTransportKind, socket);
    } else if (socket >= 0) {
        // The engine already has its connection; the offered one is not used.
        ::close(socket);
    }
    if (m_pProtocol->GetTransport() != nullptr) {
        m_pProtocol->GetTransport()->OnConnect(0);
    }
}

bool CCommClient::IsPeerToPeer() const {
    // True once a hole punch is held, even before its tunnel stands.
    return m_pHolePunch != nullptr;
}

bool CCommClient::Connect(const char* address, int redialCount, uint32_t port, bool quiet,
                          CPeerToPeerManager* peerToPeer) {
    m_strAddress = address != nullptr ? address : "";
    m_nConnectTime = static_cast<int64_t>(std::time(nullptr));

    if (m_nTransportKind == TRANSPORT_TCPIP && peerToPeer != nullptr) {
        // No engine is made on this route; AttachSocket creates it when a connected socket is
        // delivered.
        m_pHolePunch = peerToPeer->StartHolePunch(*this, m_strAddress);
        return true;
    }

    if (m_nTransportKind == TRANSPORT_TCPIP) {
        if (m_pProtocol == nullptr) {
            m_pProtocol =
                std::make_unique<CCommProtocol>(this, plat::THREAD_PRIORITY_NORMAL, TRANSPORT_TCPIP, -1);
        }
        if (!quiet) {
            SetStatusText("Calling to server...");
        }
    } else {
        if (m_pSerialPort == nullptr) {
            CModemSupport* modem = CModemSupport::Get();
            std::unique_ptr<CSerialPort> serialPort = modem != nullptr ? modem->CreateSerialPort() : nullptr;
            if (serialPort == nullptr || !serialPort->Open(m_strPortName.c_str())) {
                // Shown even when quiet: the user has to fix the port.
                SetStatusText("Error opening communication port");
                // Unlike a failed start below, this posts no WTM_CONNECTFAILED; the caller learns
                // of it from the result.
                return false;
            }
            // Kept only once open, so after a failure the next Connect tries the port again.
            m_pSerialPort = std::move(serialPort);
        }
        if (m_pProtocol == nullptr) {
            m_pProtocol = std::make_unique<CCommProtocol>(this, plat::THREAD_PRIORITY_NORMAL, TRANSPORT_MODEM,
                                                          m_pSerialPort.get());
            if (m_pProtocol->GetModemTransport() != nullptr) {
                // A negative count becomes 0, while 3 stays 3. An engine kept from an earlier
                // Connect keeps its limit.
                m_pProtocol->GetModemTransport()->SetRedialLimit(redialCount > 0 ? redialCount : 0);
            }
        }
    }
    if (m_pProtocol->GetTransport() != nullptr) {
        // Set before the attempt starts, so that a failure reported from another thread already
        // finds the flag.
        m_pProtocol->GetTransport()->SetQuiet(quiet);
    }

    const bool started = m_pProtocol->RequestConnect(m_strAddress.c_str(), port);
    if (!started) {
        if (!quiet) {
            SetStatusText("Cannot establish connection. Try again.");
        }
        hostcomm::PostToMainWnd(WTM_CONNECTFAILED, 0, ClientParam());
    }
    return started;
}

void CCommClient::SendInfoCmd(const CInfoCmd& cmd, bool awaitsAnswer) {
    if (m_pProtocol != nullptr) {
        // With awaitsAnswer, a call on a TCP engine's own worker may send the packet before
        // returning instead of queuing it.
        m_pProtocol->QueueInfoCmd(cmd, awaitsAnswer);
    }
}

void CCommClient::SendCmd(uint8_t kind, const uint8_t* body, uint32_t length) {
    if (m_pProtocol != nullptr) {
        m_pProtocol->QueueCmd(kind, body, length);
    }
}

void CCommClient::SendRaw(const uint8_t* data, uint32_t length) {
    if (m_pProtocol != nullptr) {
        // A modem engine drops raw data.
        m_pProtocol->QueueRaw(data, length);
    }
}
