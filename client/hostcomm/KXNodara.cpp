/*
 * Reaches hosts through a peer-to-peer session. StartHolePunch registers an attempt, queries for
 * the peer id and introduces the local peer to each result; a connect message from such a peer
 * makes OnInstantMessage open a tunnel, and OnPeerConnected posts its socket to the main window.
 * Attempts sit in a shared registry under one lock, and destroying the attempt object removes its
 * entry, so late callbacks find nothing to act on. A thread of its own reopens the session some
 * time after it went down.
 */
#include "client/hostcomm/KXNodara.h"

#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/WindowMessages.h"
#include "nodara/base/nodara_exception.h"
#include "platform/messages/MessageTarget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace hostcomm::detail {

// The attempts in progress, shared by the manager and the attempts. Lock
// order: this lock is the last one taken; while it is held, only posts happen.
struct AttemptRegistry {
    // The peer list is empty until the query answers and is emptied again once a tunnel is
    // claimed. In both states FindByPeer does not match the attempt.
    struct Attempt {
        uint64_t id = 0;
        plat::LPARAM client = 0; // only ever posted, never dereferenced
        std::vector<nodaralib::Guid> peers;
    };
    std::mutex lock;
    std::vector<Attempt> attempts;
    // Ids are counted up and not reused, so a late query answer cannot be taken for a newer
    // attempt's.
    uint64_t nextId = 1;

    // The pointer leads into the vector and holds only while the lock is kept, as adding or
    // erasing an attempt can move the entries. The same goes for FindByPeer.
    Attempt* Find(uint64_t id) {
        const auto it = std::find_if(attempts.begin(), attempts.end(), [&](const Attempt& a) { return a.id == id; });
        return it != attempts.end() ? &*it : nullptr;
    }
    Attempt* FindByPeer(const nodaralib::Guid& peer) {
        for (Attempt& a : attempts) {
            if (std::find(a.peers.begin(), a.peers.end(), peer) != a.peers.end()) {
                return &a;
            }
        }
        return nullptr;
    }
};

} // namespace hostcomm::detail

using hostcomm::detail::AttemptRegistry;

namespace {

constexpr size_t kMaxLocalIdBytes = 128;
constexpr int kQueryPageLimit = 64;

// One attempt to reach one host for one client; owned by the client.
class CKXHolePunchAttempt : public CKXHolePunch {
public:
    CKXHolePunchAttempt(std::shared_ptr<AttemptRegistry> registry, uint64_t id)
        : m_registry(std::move(registry)), m_id(id) {}
    // Once the entry is gone, nothing more is posted for this client, whose value would otherwise
    // outlive it in the registry.
    ~CKXHolePunchAttempt() override {
        std::lock_guard lock(m_registry->lock);
        std::erase_if(m_registry->attempts, [&](const AttemptRegistry::Attempt& a) { return a.id == m_id; });
    }

private:
    std::shared_ptr<AttemptRegistry> m_registry;
    uint64_t m_id;
};

// Turns a parse exception into an empty result, so a malformed message is dropped and does not
// throw through the event callback.
std::optional<nodaralib::Peer> ParsePeer(std::span<const uint8_t> body) {
    try {
        return nodaralib::Peer::ParsePeer(body.data(), 0, static_cast<int>(body.size()));
    } catch (const nodaralib::nodara_exception&) {
        return std::nullopt;
    }
}

std::vector<uint8_t> PeerBytes(const nodaralib::Peer& peer) {
    int length = 0;
    const std::unique_ptr<uint8_t[]> bytes = peer.new_GetBytes(&length, true);
    return bytes != nullptr ? std::vector<uint8_t>(bytes.get(), bytes.get() + length) : std::vector<uint8_t>();
}

} // namespace

CKXNodara::CKXNodara(std::unique_ptr<INodaraConnectionManager> manager, PeerToPeerSettings settings)
    : m_pManager(std::move(manager)), m_settings(std::move(settings)),
      m_registry(std::make_shared<AttemptRegistry>()) {
    m_pManager->SetEvents(this);
    // Started last, because the loop uses the manager and the settings.
    m_reopenThread = std::thread([this] { ReopenLoop(); });
}

CKXNodara::~CKXNodara() {
    // The order matters: the flag ends the loop, the join makes sure no reopen is still running,
    // and only then is this object taken off the manager's events.
    SetClosing();
    m_reopenThread.join();
    m_pManager->SetEvents(nullptr);
}

void CKXNodara::OpenSession() {
    nodaralib::Peer& local = m_pManager->LocalPeer();
    // The properties are set before Open so that the session starts with them. An id longer than
    // 128 bytes is cut.
    local["Id"] = m_settings.localId.substr(0, kMaxLocalIdBytes);
    local["Mode"] = "Client";
    const int status = m_pManager->GetStatus();
    if (status == INodaraConnectionManager::kStatusNone || status == INodaraConnectionManager::kStatusDown) {
        m_pManager->Open();
    }
}

// True means only that the session is neither absent nor down; it may still be connecting, which
// is why StartHolePunch asks IsSessionSettled too. False means an open has just been started.
bool CKXNodara::ReopenSession() {
    const int status = m_pManager->GetStatus();
    if (status == INodaraConnectionManager::kStatusNone || status == INodaraConnectionManager::kStatusDown) {
        m_pManager->Open();
        return false;
    }
    return true;
}

bool CKXNodara::IsSessionSettled() const {
    return m_pManager->GetStatus() != INodaraConnectionManager::kStatusConnecting;
}

void CKXNodara::SetClosing() {
    {
        // The flag changes under the lock so that the loop cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(m_reopenLock);
        m_bClosing = true;
    }
    m_reopenWake.notify_all();
}

// Only leaves a note for the reopen thread, so the manager's callback returns without waiting or
// opening anything itself.
void CKXNodara::OnSessionDown() {
    {
        std::lock_guard lock(m_reopenLock);
        m_bReopenDue = true;
    }
    m_reopenWake.notify_all();
}

void CKXNodara::ReopenLoop() {
    std::unique_lock lock(m_reopenLock);
    for (;;) {
        m_reopenWake.wait(lock, [&] { return m_bClosing || m_bReopenDue; });
        if (m_bClosing) {
            return;
        }
        // Cleared before the delay, so calls made earlier merge into one reopen while one that
        // arrives during the delay brings another round.
        m_bReopenDue = false;
        // Waits out the delay but can be cut short by closing: true means closing, false that the
        // time has passed.
        if (m_reopenWake.wait_for(lock, std::chrono::milliseconds(m_settings.reopenDelayMs),
                                  [&] { return m_bClosing; })) {
            return;
        }
        // Released while the manager works, so that SetClosing and OnSessionDown are not held up
        // by the open.
        lock.unlock();
        ReopenSession();
        lock.lock();
    }
}

bool CKXNodara::IsValidPeerId(const std::string& peerId) {
    if (peerId.empty() || peerId.size() > kMaxLocalIdBytes) {
        return false;
    }
    return std::all_of(peerId.begin(), peerId.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ' ';
    });
}

std::unique_ptr<CKXHolePunch> CKXNodara::StartHolePunch(CCommClient& client, const std::string& peerId) {
    const plat::LPARAM clientParam = client.ClientParam();
    uint64_t id = 0;
    {
        std::lock_guard lock(m_registry->lock);
        id = m_registry->nextId++;
        // Registered before the query starts, since its callback looks the attempt up by id and
        // gives up if it is not there.
        m_registry->attempts.push_back({id, clientParam, {}});
    }
    auto attempt = std::make_unique<CKXHolePunchAttempt>(m_registry, id);
    // If the session was down or is still connecting, the caller gets a registered attempt for
    // which no query has run and no failure has been posted.
    if (!ReopenSession() || !IsSessionSettled()) {
        return attempt;
    }
    // A quote or backslash would change what the filter asks for.
    if (!IsValidPeerId(peerId)) {
        hostcomm::PostStatusText(kNoPeerFoundText);
        hostcomm::PostToMainWnd(WTM_CONNECTFAILED, 0, clientParam);
        return attempt;
    }
    // The fixed text takes 46 characters and a valid id at most 128, so 175 bytes with the
    // terminator fit.
    char filter[256];
    std::snprintf(filter, sizeof filter, "\"Properties.Mode\":\"Server\", \"Properties.Id\":\"%s\"", peerId.c_str());
    // A weak reference, so a pending query does not keep the registry alive.
    const std::weak_ptr<AttemptRegistry> registry = m_registry;
    INodaraConnectionManager* manager = m_pManager.get();
    manager->Query(filter, 0, kQueryPageLimit,
                   [registry, id, manager](const std::vector<nodaralib::Peer>& peers, bool /*complete*/) {
                       const auto shared = registry.lock();
                       if (shared == nullptr) {
                           return;
                       }
                       {
                           std::lock_guard lock(shared->lock);
                           AttemptRegistry::Attempt* attempt = shared->Find(id);
                           // The client has dropped its attempt in the meantime, so neither a
                           // failure nor an introduction is sent.
                           if (attempt == nullptr) {
                               return;
                           }
                           if (peers.empty()) {
                               hostcomm::PostStatusText(kNoPeerFoundText);
                               hostcomm::PostToMainWnd(WTM_CONNECTFAILED, 0, attempt->client);
                               return;
                           }
                           for (const nodaralib::Peer& peer : peers) {
                               attempt->peers.push_back(peer.id);
                           }
                       }
                       // Sending happens after the lock is released, as only posts are allowed
                       // under it. The peers are already recorded by now, so even a quick connect
                       // reply is recognised.
                       const std::vector<uint8_t> local = PeerBytes(manager->LocalPeer());
                       for (const nodaralib::Peer& peer : peers) {
                           manager->SendInstantMessage(peer, local, PEER_MSG_INTRODUCE);
                       }
                   });
    return attempt;
}

void CKXNodara::OnInstantMessage(int kind, std::span<const uint8_t> body) {
    if (kind != PEER_MSG_INTRODUCE && kind != PEER_MSG_CONNECT) {
        return;
    }
    const std::optional<nodaralib::Peer> peer = ParsePeer(body);
    if (!peer.has_value()) {
        return;
    }
    // An introduction is answered with our own peer data as a connect message, and only if the
    // settings accept introductions. It opens no tunnel on this side.
    if (kind == PEER_MSG_INTRODUCE) {
        if (m_settings.acceptIntroductions) {
            m_pManager->SendInstantMessage(*peer, PeerBytes(m_pManager->LocalPeer()), PEER_MSG_CONNECT);
        }
        return;
    }
    // The answer is carried out of the locked block so that Connect runs without the lock.
    bool requested = false;
    {
        std::lock_guard lock(m_registry->lock);
        requested = m_registry->FindByPeer(peer->id) != nullptr;
    }
    // Only peers our own queries found get a tunnel.
    if (requested) {
        m_pManager->Connect(*peer, INodaraConnectionManager::kConnectionTypeTcp);
    }
}

// Hands the tunnel's socket to the main window or closes it. A tunnel that no attempt claims, for
// instance because the client has gone, is closed here.
void CKXNodara::OnPeerConnected(const nodaralib::Peer& peer) {
    std::lock_guard lock(m_registry->lock);
    AttemptRegistry::Attempt* attempt = m_registry->FindByPeer(peer.id);
    if (attempt == nullptr) {
        if (peer.socketHandle > 0) {
            ::close(peer.socketHandle);
        }
        return;
    }
    // One tunnel per attempt: later tunnels of the same query are not claimed.
    attempt->peers.clear();
    const plat::TargetId target = hostcomm::GetMainWndTarget();
    // Once the post succeeds, the socket belongs to whoever handles the message. If there is no
    // window or the post fails, nobody else will close it.
    if (target == plat::kNoTarget ||
        !plat::PostMessage(target, WTM_TUNNELREADY, static_cast<plat::WPARAM>(peer.socketHandle), attempt->client)) {
        ::close(peer.socketHandle);
    }
}

// The attempt keeps its peers, so a tunnel to another result can still be claimed after this. Once
// one has been claimed the list is empty, and a late failure posts nothing.
void CKXNodara::OnConnectFailure(const nodaralib::Peer& peer) {
    std::lock_guard lock(m_registry->lock);
    if (AttemptRegistry::Attempt* attempt = m_registry->FindByPeer(peer.id)) {
        hostcomm::PostToMainWnd(WTM_CONNECTFAILED, 0, attempt->client);
    }
}
