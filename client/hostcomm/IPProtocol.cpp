#include "client/hostcomm/IPProtocol.h"

#include "client/core/OsVersion.h"
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/WindowMessages.h"
#include "platform/net/NetInfo.h"
#include "platform/net/SocketError.h"
#include "platform/net/SocketNotifier.h"
#include "platform/sync/ThisThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <poll.h>
#include <sys/socket.h>

CIPProtocol::CIPProtocol(CCommProtocol* engine) : CCommMedia(engine), m_reader(engine) {}

CIPProtocol::~CIPProtocol() {
    // Closing the socket also ends its notifications.
    m_socket.Close();
}

CCommClient* CIPProtocol::Client() const {
    return m_pEngine != nullptr ? m_pEngine->GetOwner() : nullptr;
}

bool CIPProtocol::WatchSocket() {
    return plat::SocketNotifier::Watch(
        m_socket.Fd(), plat::FD_READ | plat::FD_WRITE | plat::FD_ACCEPT | plat::FD_CONNECT | plat::FD_CLOSE,
        [this](unsigned event, int wsaError) {
            switch (event) {
            case plat::FD_CONNECT:
                OnConnect(wsaError);
                break;
            case plat::FD_READ:
                OnReceive(wsaError);
                break;
            case plat::FD_WRITE:
                OnSend(wsaError);
                break;
            case plat::FD_CLOSE:
                OnClose(wsaError);
                break;
            default:
                break;
            }
        });
}

bool CIPProtocol::Connect(const char* address, uint32_t port) {
    if (!m_socket.Create(plat::SocketType::Tcp)) {
        return false;
    }
    if (!WatchSocket()) {
        m_socket.Close();
        return false;
    }
    SetSocketOptions();
    m_strAddress = address != nullptr ? address : "";
    m_nPort = port;
    if (m_pEngine != nullptr) {
        m_pEngine->GetConnectRequestEvent().Set();
    }
    return true;
}

bool CIPProtocol::ConnectToHost() {
    int wsaError = 0;
    bool resolved = true;
    if (m_nPort > 0xFFFF) {
        wsaError = plat::WSAEINVAL;
    } else if (auto remote = plat::ResolveHostV4(m_strAddress, static_cast<uint16_t>(m_nPort))) {
        if (m_socket.ConnectNonBlocking(*remote)) {
            return true;
        }
        wsaError = plat::WsaGetLastError();
    } else {
        wsaError = plat::WsaGetLastError();
        resolved = false;
    }
    if (plat::IsWouldBlock(wsaError)) {
        return true;
    }
    CCommClient* client = Client();
    // The operator learns that the call ended, and why where it is known.
    if (client != nullptr && !m_bQuiet) {
        client->SetStatusText(resolved ? "Failed to connect." : SessionString(IDS_HOST_NOT_RESOLVED).c_str());
    }
    hostcomm::PostToMainWnd(WTM_CONNECTFAILED, 0, client != nullptr ? client->ClientParam() : 0);
    return false;
}

bool CIPProtocol::AttachSocket(int socket) {
    m_socket.Adopt(socket);
    if (!WatchSocket()) {
        return false;
    }
    return SetSocketOptions();
}

bool CIPProtocol::SetSocketOptions() {
    bool ok = m_socket.SetDontLinger();
    ok = m_socket.SetKeepAlive(true) && ok;
    // Fixed buffers were a gain only where the system kept small ones of its
    // own. Where it sizes them to the connection, 65535 bytes would hold every
    // host to a 64 KiB window: an archive block or a burst of video waits on
    // each window's worth, and a distant host sends at most 64 KiB a round trip.
    if (!IsWindowsVistaOrLater() && !plat::Socket::SystemSizesTcpBuffers()) {
        ok = m_socket.SetReceiveBufferSize(kSocketBufferBytes) && ok;
        ok = m_socket.SetSendBufferSize(kSocketBufferBytes) && ok;
    }
    return ok;
}

void CIPProtocol::OnConnect(int error) {
    CCommClient* client = Client();
    if (client != nullptr) {
        client->ResetTotals();
        if (error != 0) {
            if (!m_bQuiet) {
                client->SetStatusText("Failed to connect.");
            }
            hostcomm::PostToMainWnd(WTM_CONNECTFAILED, 0, client->ClientParam());
        } else {
            client->OnConnected();
        }
    }
    m_bConnected = (error == 0);
}

void CIPProtocol::OnReceive(int /*error*/) {
    if (m_pEngine != nullptr) {
        m_pEngine->GetReceiveEvent().Set();
    }
}

void CIPProtocol::OnSend(int /*error*/) {
    m_hReadyToSend.Set();
}

void CIPProtocol::OnClose(int /*error*/) {
    CCommClient* client = Client();
    if (client != nullptr) {
        client->Close(m_pEngine);
    }
}

void CIPProtocol::OnTransferError() {
    m_socket.Shutdown(plat::ShutdownHow::Both);
}

void CIPProtocol::SetQuietReads(bool on) {
    if (m_bQuietReads && !on) {
        // What the skipped reads would each have done.
        plat::SocketNotifier::Reenable(m_socket.Fd(), plat::FD_READ);
    }
    m_bQuietReads = on;
}

int CIPProtocol::ReceivePacket() {
    CSocketByteSource source(m_socket, m_bQuietReads);
    uint32_t counted = 0;
    CFrameReader::PacketList scratch;
    CFrameReader::PacketList& received = m_pEngine != nullptr ? m_pEngine->GetReceiveList() : scratch;
    // Every whole packet already waiting is taken in this step, up to a bound that lets a queued
    // send go out between steps. One packet per step would hold a busy host to one frame per
    // receive pause, far below what its cameras send.
    int result = 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < kMaxPacketsPerReceive; ++i) {
        const size_t before = received.size();
        result = m_reader.ReadStep(source, received, counted);
        total += counted;
        if (result != 0 || received.size() == before) {
            break;
        }
    }
    CCommClient* client = Client();
    if (total > 0 && client != nullptr) {
        client->AddReceivedBytes(total);
    }
    return result;
}

bool CIPProtocol::PauseBeforeReceive(uint32_t ms) {
    // An error ends the pause too: the read step reports it.
    const int available = m_socket.BytesAvailable();
    const uint32_t missing = m_reader.GetMissingBytes();
    if (available < 0 || static_cast<uint32_t>(available) >= missing) {
        return false;
    }
    if (available == 0 && m_reader.GetState() == 0 && missing == 4) {
        // Between frames with nothing waiting: no frame is on its way that the
        // pause could let finish (the notifier reports the next byte), and
        // waiting would hold up what the worker has queued to send, such as
        // the request the host waits for before it sends anything more.
        return false;
    }
    // The kernel wakes the wait once the socket holds what the step needs. It
    // caps the mark at what the socket can hold and grows a smaller buffer to
    // fit it, so a frame larger than the buffer does not wait out the pause.
    const int fd = m_socket.Fd();
    const int mark = static_cast<int>(std::min<uint32_t>(missing, INT_MAX));
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark) != 0) {
        return PauseInSlices(ms);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left)) >= 0 || errno != EINTR) {
            break;
        }
    }
    // Back to the usual mark: the socket notifier reports any waiting byte.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
    return true;
}

bool CIPProtocol::WaitForData(uint32_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd watch{m_socket.Fd(), POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::max<int64_t>(left, 0)));
        if (ready > 0) {
            // An error or the peer's end is there to read too: the read step reports it.
            return true;
        }
        if (ready == 0 || errno != EINTR || left <= 0) {
            return false;
        }
    }
}

bool CIPProtocol::CanSendAtOnce(uint32_t /*bytes*/) {
    pollfd watch{m_socket.Fd(), POLLOUT, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLOUT) != 0 &&
           (watch.revents & (POLLERR | POLLHUP)) == 0;
}

bool CIPProtocol::IsInsideFrame() const {
    return m_reader.GetState() != 0 || m_reader.GetMissingBytes() < 4;
}

bool CIPProtocol::PauseInSlices(uint32_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool waited = false;
    for (;;) {
        const int available = m_socket.BytesAvailable();
        if (available < 0 || static_cast<uint32_t>(available) >= m_reader.GetMissingBytes()) {
            return waited;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return waited;
        }
        plat::Sleep(std::min<uint32_t>(kPauseSliceMs, static_cast<uint32_t>(left)));
        waited = true;
    }
}

int CIPProtocol::SendPacket(CKXCommandProtocol& packet) {
    const uint32_t size = packet.GetSize();
    const uint8_t* data = packet.GetBuffer();
    uint32_t sent = 0;
    uint32_t timeouts = 0;
    while (sent < size) {
        m_hReadyToSend.Reset();
        const int n = m_socket.Send(data + sent, size - sent);
        if (n >= 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        if (!plat::IsWouldBlock(plat::WsaGetLastError())) {
            return 1;
        }
        if (m_hReadyToSend.Wait(kSendWaitMs) == plat::WAIT_TIMEOUT && ++timeouts > kMaxSendTimeouts) {
            return 1;
        }
    }
    CCommClient* client = Client();
    if (client != nullptr) {
        client->AddSentBytes(sent);
    }
    packet.SetComplete();
    return 0;
}
