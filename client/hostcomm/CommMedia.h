#pragma once

#include "platform/sync/ThisThread.h"

#include <cstdint>

class CCommProtocol;
class CKXCommandProtocol;

// Transport kinds of a client and its engine (wParam of WTM_DISCONNECT).
inline constexpr uint32_t TRANSPORT_TCPIP = 0;
inline constexpr uint32_t TRANSPORT_MODEM = 1;

// The transport of an engine: TCP (CIPProtocol) or the modem line. The engine
// moves packets through it; the transport reports connect, receive and close
// back through its notifications.
class CCommMedia {
public:
    explicit CCommMedia(CCommProtocol* engine) : m_pEngine(engine) {}
    virtual ~CCommMedia() = default;

    CCommMedia(const CCommMedia&) = delete;
    CCommMedia& operator=(const CCommMedia&) = delete;

    // Starts connecting; false when it cannot even start.
    virtual bool Connect(const char* address, uint32_t port) = 0;
    // Writes the whole packet: 0 done, 1 failed.
    virtual int SendPacket(CKXCommandProtocol& packet) = 0;
    // Reads what is available into receive buffers: 0 fine, 1 failed.
    virtual int ReceivePacket() = 0;
    // Called by the worker after a failed read or write.
    virtual void OnTransferError() = 0;
    // Reads and classifies the modem's answer.
    virtual int ReadModemAnswer() = 0;
    // 0, or -1 when the carrier was lost.
    virtual int CheckCarrier() = 0;
    // Clears the line's error state.
    virtual void CheckLineErrors() = 0;
    // The line is gone.
    virtual void OnLineDropped() = 0;
    // A status text for the user.
    virtual void ShowStatus(const char* text) = 0;
    // The connection stands (error 0) or failed.
    virtual void OnConnect(int error) = 0;
    // Data arrived.
    virtual void OnReceive(int error) = 0;
    // The worker's pause before a receive step, at most `ms`; true when it
    // waited. A transport that can tell the bytes it needs are already there
    // ends it early.
    virtual bool PauseBeforeReceive(uint32_t ms) {
        plat::Sleep(ms);
        return true;
    }
    // Waits at most `ms` for bytes to read, on the worker after it sent a
    // request the host answers at once; true when they came. A transport that
    // cannot wait on its line says false at once (the receive notification
    // then brings the answer).
    virtual bool WaitForData(uint32_t /*ms*/) { return false; }
    // A frame is partly read.
    virtual bool IsInsideFrame() const { return false; }
    // A packet of `bytes` would go out now without waiting for room on the
    // line. False where the transport cannot tell.
    virtual bool CanSendAtOnce(uint32_t /*bytes*/) { return false; }
    // While on, the worker's reads leave the receive notice unarmed (the
    // worker reads an answer it waits for itself, and nobody needs waking
    // for it); switching it off arms the notice again.
    virtual void SetQuietReads(bool /*on*/) {}
    // The peer closed the connection.
    virtual void OnClose(int error) = 0;

    CCommProtocol* GetEngine() const { return m_pEngine; }
    bool IsQuiet() const { return m_bQuiet; }
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }

protected:
    CCommProtocol* m_pEngine;
    // Set from CCommClient::Connect's quiet argument: no "Failed to connect." text.
    bool m_bQuiet = false;
};
