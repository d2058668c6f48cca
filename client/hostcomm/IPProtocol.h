#pragma once

#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/FrameReader.h"
#include "platform/net/Socket.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <cstdint>
#include <string>

class CCommClient;

// The TCP transport. Its socket is created (or adopted) on the thread that asks
// for the connection, which must run a plat message loop: connect, receive,
// send and close notifications arrive there and only set events, report the
// connect result or close the client. The connect call, every read and every
// write run on the engine's worker.
//
// Destroy it on the thread that created the socket (the engine's owner does).
class CIPProtocol : public CCommMedia {
public:
    // A write gives up after this many 100 ms waits for send readiness within one packet.
    static constexpr uint32_t kSendWaitMs = 100;
    static constexpr uint32_t kMaxSendTimeouts = 101;
    // Whole packets one receive step takes at most.
    static constexpr uint32_t kMaxPacketsPerReceive = 64;
    // How often a receive pause looks whether the bytes it waits for are there
    // where the socket cannot wake it for a byte count.
    static constexpr uint32_t kPauseSliceMs = 1;
    // Socket buffer sizes applied on systems that do not size them themselves
    // (plat::Socket::SystemSizesTcpBuffers is false).
    static constexpr int kSocketBufferBytes = 65535;

    explicit CIPProtocol(CCommProtocol* engine);
    ~CIPProtocol() override;

    bool Connect(const char* address, uint32_t port) override;
    int SendPacket(CKXCommandProtocol& packet) override;
    int ReceivePacket() override;
    void OnTransferError() override;
    int ReadModemAnswer() override { return 1; }
    int CheckCarrier() override { return 0; }
    void CheckLineErrors() override {}
    void OnLineDropped() override {}
    void ShowStatus(const char* /*text*/) override {}
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;
    // Ends as soon as the socket holds what the next read step needs to
    // finish its piece (the rest of a length word or of a frame): waiting on
    // for more would gather nothing for that step. Between frames with
    // nothing waiting it does not wait at all.
    bool PauseBeforeReceive(uint32_t ms) override;
    bool WaitForData(uint32_t ms) override;
    bool IsInsideFrame() const override;
    // The socket has room: it reports itself writable, which on TCP means
    // free space well above a request's few bytes (bytes are not compared).
    bool CanSendAtOnce(uint32_t bytes) override;
    void SetQuietReads(bool on) override;
    // Send readiness came back.
    void OnSend(int error);

    // Worker: starts the connect to the stored address and port. False, after
    // posting WTM_CONNECTFAILED, when it fails at once.
    bool ConnectToHost();
    // Adopts a connected socket with every notification and the usual options.
    bool AttachSocket(int socket);
    // Lingering off, keep-alive on, and fixed buffer sizes where the system
    // does not size them.
    bool SetSocketOptions();

    // The connect notification reported success.
    bool IsConnected() const { return m_bConnected.load(); }
    int GetSocket() const { return m_socket.Fd(); }
    const std::string& GetAddress() const { return m_strAddress; }
    uint32_t GetPort() const { return m_nPort; }

private:
    bool WatchSocket();
    // The pause where the socket cannot wake it for a byte count: looks every
    // kPauseSliceMs.
    bool PauseInSlices(uint32_t ms);
    CCommClient* Client() const;

    plat::Socket m_socket;
    std::string m_strAddress;
    uint32_t m_nPort = 0;
    CFrameReader m_reader;
    plat::Event m_hReadyToSend{true, false};
    std::atomic<bool> m_bConnected{false};
    bool m_bQuietReads = false; // the worker's alone
};
