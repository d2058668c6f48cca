#pragma once

#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/FrameReader.h"
#include "platform/net/Socket.h"

#include <atomic>
#include <cstdint>
#include <string>

class CCommClient;

// The TCP transport. Its socket is created (or adopted) on the thread that asks
// for the connection; the connect call, every read and every write run on the
// engine's worker, and so do the connect, receive and close notices: the
// socket is watched for the worker, which is woken through the engine's
// receive event and takes them with TakeNotices. No other thread is woken for
// a read, and no notice outlives the worker, which the engine joins before it
// destroys the transport (on any thread).
class CIPProtocol : public CCommMedia {
public:
    // A write gives up after this many 100 ms waits for send readiness within
    // one packet (it polls the socket for room).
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
    // Worker: takes the socket's notices, reports a connect result at once
    // (OnConnect) and returns the FD_ bits taken; the caller reads on FD_READ
    // and then, on FD_CLOSE, calls OnClose(closeError).
    unsigned TakeNotices(int& closeError);

    // Worker: starts the connect to the stored address and port. False, after
    // posting WTM_CONNECTFAILED, when it fails at once.
    bool ConnectToHost();
    // Adopts a connected socket with the same notices and options as one it connects.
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
    std::atomic<bool> m_bConnected{false};
    bool m_bQuietReads = false; // the worker's alone
};
