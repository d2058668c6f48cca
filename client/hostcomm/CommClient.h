#pragma once

#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/KXCommunication.h"
#include "platform/messages/Message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CCommProtocol;
class CInfoCmd;
class CKXHolePunch;
class CPeerToPeerManager;
class CSerialPort;

// Base of every program-side partner of a host connection (the host session,
// the system-information client, the update client). It owns the engine, picks
// the transport, starts the connection, sends, closes once, and receives the
// engine's and the transports' reports through its virtual operations.
//
// The owner deletes a client only after WTM_DISCONNECT for it arrived (the
// engine's worker has then ended) or when it never connected. A derived client
// whose handlers use its own members calls DeleteProtocol() first in its
// destructor, so that no worker is left running into a half-destroyed object.
class CCommClient : public CKXCommunication {
public:
    CCommClient(uint32_t transportKind, const char* portName);
    ~CCommClient() override;

    // Names this client in the messages it posts (lParam): unique for the
    // run, never reused, so a notice queued for a client that is gone cannot
    // be taken for a newer client at the same address.
    using ClientId = uint64_t;
    ClientId GetClientId() const { return m_nClientId; }
    plat::LPARAM ClientParam() const { return static_cast<plat::LPARAM>(m_nClientId); }

    // The connection stands. Clients send their first command here.
    virtual void OnConnected();
    // Takes `engine` as this client's engine and reports it connected.
    virtual void SetProtocol(std::unique_ptr<CCommProtocol> engine);
    // A command packet: `cmd` starts with the command code (worker thread).
    virtual void OnReceiveCommand(CCommProtocol* engine, const uint8_t* cmd, uint32_t length);
    // A two-part packet (worker thread).
    virtual void OnReceiveTwoPart(CCommProtocol* engine, const uint8_t* part1, uint32_t length1,
                                  const uint8_t* part2, uint32_t length2);
    // A raw packet (worker thread).
    virtual void OnReceiveRaw(CCommProtocol* engine, const uint8_t* data, uint32_t length);
    // Ends the connection; only the first call acts.
    virtual void Close(CCommProtocol* engine);
    // Told first when Close acts.
    virtual void OnClosing(CCommProtocol* engine);
    // A status text for the user (the session posts it to the main window).
    virtual void SetStatusText(const char* text);
    // Disconnects: posts WTM_DISCONNECT itself when there is no engine, closes a
    // live engine (whose worker then posts it), does nothing once the engine ended.
    virtual void OnConnectionClosed();
    // Button-state notifications of the line (the update client shows them).
    virtual void OnIndicatorA(uint8_t flag);
    virtual void OnIndicatorB(uint8_t flag);
    // Adopts a connected socket (a peer-to-peer tunnel) and reports it connected.
    virtual void AttachSocket(int socket);
    virtual bool IsPeerToPeer() const;

    // Starts connecting to `address` (host address, telephone number or peer id).
    // True when the attempt started. `quiet` keeps connect failures from the user.
    bool Connect(const char* address, int redialCount, uint32_t port, bool quiet,
                 CPeerToPeerManager* peerToPeer = nullptr);

    // Queue a command, a packet of the given kind, or raw data; nothing happens
    // without an engine.
    // awaitsAnswer: the host answers this command at once (see
    // CCommProtocol::QueueInfoCmd).
    void SendInfoCmd(const CInfoCmd& cmd, bool awaitsAnswer = false);
    void SendCmd(uint8_t kind, const uint8_t* body, uint32_t length);
    void SendRaw(const uint8_t* data, uint32_t length);

    CCommProtocol* GetProtocol() const { return m_pProtocol.get(); }
    uint32_t GetTransportKind() const { return m_nTransportKind; }
    const std::string& GetAddress() const { return m_strAddress; }
    const std::string& GetPortName() const { return m_strPortName; }
    int64_t GetConnectTime() const { return m_nConnectTime; }
    bool IsClosed() const { return m_bClosed.load(); }

protected:
    // Stops the engine, joins its worker, then deletes the engine. Never on
    // the engine's own worker.
    void DeleteProtocol();

    std::unique_ptr<CSerialPort> m_pSerialPort;
    std::unique_ptr<CKXHolePunch> m_pHolePunch;
    std::unique_ptr<CCommProtocol> m_pProtocol;

private:
    const ClientId m_nClientId;
    std::atomic<bool> m_bClosed{false};
    uint32_t m_nTransportKind;
    std::string m_strPortName;
    std::string m_strAddress;
    int64_t m_nConnectTime = 0;
};
