#pragma once

#include "client/hostcomm/CommClient.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Asks the directory server for the current address and port of a host whose
// address changes, by its numeric system id. One query per client; the
// connection stays open after the answer until its owner closes it.
class CRetrieveSystemInfo : public CCommClient {
public:
    static constexpr uint32_t kDirectoryPort = 8080;

    // `accessText` is sent with every query (a setting; see ResolverSettings.h).
    explicit CRetrieveSystemInfo(std::string accessText);
    ~CRetrieveSystemInfo() override;

    void SetSystemId(const std::string& systemId);
    // Connects to the server; the query goes out once the connection stands.
    bool Start(const std::string& server, uint32_t port = kDirectoryPort);

    bool IsAnswered() const { return m_bAnswered.load(); }
    bool IsSent() const { return m_bSent.load(); }
    // Valid once IsAnswered: empty and 0 for what the answer did not carry.
    std::string GetAddress() const;
    uint32_t GetPort() const;

    // The system id as a signed decimal number: its leading digits, 0 without any.
    static int32_t SystemIdNumber(const std::string& systemId);

    // --- CCommClient ---
    void OnConnected() override;
    void OnReceiveCommand(CCommProtocol* engine, const uint8_t* cmd, uint32_t length) override;
    void OnClosing(CCommProtocol* engine) override;
    // Connection progress is nobody's business here.
    void SetStatusText(const char* text) override;
    void OnConnectionClosed() override;

private:
    std::string m_strAccessText;
    mutable std::mutex m_answerLock;
    std::string m_strAddress;
    uint32_t m_nPort = 0;
    std::string m_strSystemId;
    std::atomic<bool> m_bClosed{false};
    std::atomic<bool> m_bAnswered{false};
    std::atomic<bool> m_bSent{false};
    std::atomic<CCommProtocol*> m_pClosingEngine{nullptr};
};
