#pragma once

#include "client/hostcomm/HolePunch.h"
#include "client/hostcomm/NodaraManager.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Instant-message kinds between client and host.
inline constexpr int PEER_MSG_INTRODUCE = 52;
inline constexpr int PEER_MSG_CONNECT = 53;

struct PeerToPeerSettings {
    // The local peer's "Id": the computer's host name (up to 128 bytes).
    std::string localId;
    // Introductions from other peers are answered only when this is on.
    bool acceptIntroductions = false;
    uint32_t reopenDelayMs = 2000;
};

namespace hostcomm::detail {
struct AttemptRegistry;
}

// The program's peer-to-peer manager: keeps the rendezvous session open
// (reopening it after a drop unless the program is closing), answers the
// instant messages of the introduction exchange, and starts attempts that
// reach one host for one client.
//
// Safety: a tunnel is asked for only toward peers that an attempt's own query
// returned; library events reach the attempt whose peer they are about; a
// tunnel socket that no attempt claims is closed. Attempts and the manager
// share a registry, so an attempt may outlive the manager.
class CKXNodara : public CPeerToPeerManager, private INodaraEvents {
public:
    CKXNodara(std::unique_ptr<INodaraConnectionManager> manager, PeerToPeerSettings settings);
    ~CKXNodara() override;

    void OpenSession();
    // False when the session was not open and is being opened now.
    bool ReopenSession();
    bool IsSessionSettled() const;
    // The main view is closing: no more reopening.
    void SetClosing();

    std::unique_ptr<CKXHolePunch> StartHolePunch(CCommClient& client, const std::string& peerId) override;

    // Peer ids are pasted into the library's query filter: only these characters pass.
    static bool IsValidPeerId(const std::string& peerId);

private:
    void OnSessionDown() override;
    void OnInstantMessage(int kind, std::span<const uint8_t> body) override;
    void OnPeerConnected(const nodaralib::Peer& peer) override;
    void OnConnectFailure(const nodaralib::Peer& peer) override;
    void ReopenLoop();

    std::unique_ptr<INodaraConnectionManager> m_pManager;
    PeerToPeerSettings m_settings;
    std::shared_ptr<hostcomm::detail::AttemptRegistry> m_registry;
    std::mutex m_reopenLock;
    std::condition_variable m_reopenWake;
    bool m_bClosing = false;
    bool m_bReopenDue = false;
    std::thread m_reopenThread; // waits for drops, then reopens after the delay
};
