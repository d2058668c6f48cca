/*
 * Puts the library's connection manager behind the transport's interface. Events come in on
 * delegates and go through a shared relay to the one registered receiver, while outgoing calls go
 * to the manager directly and absorb the library's exceptions. The relay's lock covers the
 * receiver, the count of running deliveries and the table of open queries. Teardown depends on its
 * order: silence the receiver, unhook, dispose of the manager, join the opener, then free queries
 * that got no answer.
 */
#include "client/hostcomm/NodaraConnection.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/manager/FunctionDelegate.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using namespace nodaralib;

// Shared by this object and every delegate handed to the library.
struct CNodaraConnection::Relay {
    // Guards the fields below; it is never held while a receiver or a query's result runs.
    std::mutex lock;
    std::condition_variable idle;
    INodaraEvents* events = nullptr;
    // Deliveries running outside the lock; SetEvents waits until this is zero.
    int delivering = 0;
    // Query delegates the library has not called yet; freed here when the
    // manager is gone without calling them.
    uint64_t nextQuery = 1;
    // Whoever ends a query erases its entry, so what is left at destruction was never called and
    // is still ours to free.
    std::map<uint64_t, QueryResultDelegate*> queries;

    // Runs deliver(events) unless no receiver is set; false then.
    template <class F> bool Deliver(F deliver) {
        INodaraEvents* target = nullptr;
        {
            std::lock_guard guard(lock);
            if (events == nullptr) {
                return false;
            }
            // Copying the receiver and counting the delivery under one lock means
            // SetEvents(nullptr) either prevents this delivery or waits for it.
            target = events;
            ++delivering;
        }
        // Runs unlocked so that the receiver can call back into Query, which takes the same
        // non-recursive lock.
        deliver(*target);
        {
            std::lock_guard guard(lock);
            --delivering;
        }
        idle.notify_all();
        return true;
    }
};

namespace {

void DeliverTunnel(CNodaraConnection::Relay& relay, Peer* peer) {
    if (peer == nullptr) {
        return;
    }
    // The tunnel's socket is ours now: closed when nobody takes it.
    const int socket = peer->socketHandle;
    // Deliver returns false only when no receiver was set. Once a receiver has been called, the
    // socket is its own to close, even if it had no use for it.
    if (!relay.Deliver([&](INodaraEvents& events) { events.OnPeerConnected(*peer); }) && socket > 0) {
        ::close(socket);
    }
}

} // namespace

CNodaraConnection::CNodaraConnection(const NodaraAccess& access) : m_relay(std::make_shared<Relay>()) {
    const std::shared_ptr<Relay> relay = m_relay;
    // The outcome of opening is not used here; callers follow it through GetStatus. The trailing
    // false turns auto-delete off, because the member pointers own these delegates.
    m_openDone = std::make_unique<FunctionDelegate<ConnectionManager*, bool, SessionFailReason>>(
        [](ConnectionManager*, bool, SessionFailReason) {}, false);
    m_sessionDown = std::make_unique<FunctionDelegate<ConnectionManager*>>(
        [relay](ConnectionManager*) {
            relay->Deliver([](INodaraEvents& events) { events.OnSessionDown(); });
        },
        false);
    m_instantMessage = std::make_unique<FunctionDelegate<Guid*, Guid*, Guid*, int, unsigned char*, int>>(
        [relay](Guid*, Guid*, Guid*, int kind, unsigned char* data, int length) {
            // A null buffer or a length of zero or less becomes an empty body; cast directly, a
            // length of -1 would turn into a huge size. The span only views the library's buffer
            // and copies nothing.
            const std::span<const uint8_t> body(
                data, data != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
            relay->Deliver([&](INodaraEvents& events) { events.OnInstantMessage(kind, body); });
        },
        false);
    m_requestedTunnel = std::make_unique<FunctionDelegate<Peer*, Guid*>>(
        [relay](Peer* peer, Guid*) { DeliverTunnel(*relay, peer); }, false);
    m_incomingTunnel = std::make_unique<FunctionDelegate<Peer*, Guid*>>(
        [](Peer* peer, Guid*) {
            if (peer != nullptr && peer->socketHandle > 0) {
                ::close(peer->socketHandle);
                // Clearing the handle keeps a later reader of this peer from using a descriptor
                // number the system may already have given to something else.
                peer->socketHandle = 0;
            }
        },
        false);
    m_refuseIncoming = std::make_unique<FunctionDelegate<ConnectionManager*, Peer*, ConnectionType, bool*>>(
        [](ConnectionManager*, Peer*, ConnectionType, bool* answer) {
            if (answer != nullptr) {
                *answer = false;
            }
        },
        false);
    m_connectFailed = std::make_unique<FunctionDelegate<Guid*, Guid*, Guid*, PeerConnectFailureReason>>(
        [relay](Guid* secondaryId, Guid* id, Guid*, PeerConnectFailureReason) {
            // The receiver gets a peer rebuilt from the two ids alone; an id passed as null keeps
            // its default value.
            Peer peer;
            if (secondaryId != nullptr) {
                peer.secondaryId = *secondaryId;
            }
            if (id != nullptr) {
                peer.id = *id;
            }
            relay->Deliver([&](INodaraEvents& events) { events.OnConnectFailure(peer); });
        },
        false);

    m_manager = std::make_unique<ConnectionManager>(access.checkpoint);
    m_manager->setAccessTokens(access.firstToken, access.secondToken, access.password);
    m_manager->SetAcceptPeerConnectionResolver(m_refuseIncoming.get());
    m_manager->onSessionDown += m_sessionDown.get();
    m_manager->onInstantMessage += m_instantMessage.get();
    m_manager->onRequestedTunnelCreated += m_requestedTunnel.get();
    m_manager->onIncomingTunnelCreated += m_incomingTunnel.get();
    m_manager->onRequestedConnectFailed += m_connectFailed.get();
}

CNodaraConnection::~CNodaraConnection() {
    SetEvents(nullptr);
    m_manager->onSessionDown -= m_sessionDown.get();
    m_manager->onInstantMessage -= m_instantMessage.get();
    m_manager->onRequestedTunnelCreated -= m_requestedTunnel.get();
    m_manager->onIncomingTunnelCreated -= m_incomingTunnel.get();
    m_manager->onRequestedConnectFailed -= m_connectFailed.get();
    // Ends the library's threads: nothing calls a delegate after this. The manager itself stays
    // until the members go, so a call made meanwhile from a library thread still finds it.
    m_manager->Dispose();
    {
        std::lock_guard guard(m_openLock);
        // Joining under m_openLock cannot deadlock, since the opening thread never takes that
        // lock.
        if (m_opener.joinable()) {
            m_opener.join();
        }
    }
    std::map<uint64_t, QueryResultDelegate*> unanswered;
    {
        std::lock_guard guard(m_relay->lock);
        unanswered.swap(m_relay->queries);
    }
    for (auto& [id, whenDone] : unanswered) {
        delete whenDone;
    }
}

void CNodaraConnection::SetEvents(INodaraEvents* events) {
    std::unique_lock guard(m_relay->lock);
    m_relay->events = events;
    // The wait releases the lock so running deliveries can finish. Called from inside an event it
    // would wait for itself. With a new receiver it also waits for deliveries that have already
    // begun on that one.
    m_relay->idle.wait(guard, [&] { return m_relay->delivering == 0; });
}

int CNodaraConnection::GetStatus() const {
    int status = kStatusDown;
    try {
        // The cast relies on the library numbering its states as the kStatus constants do.
        status = static_cast<int>(m_manager->GetStatus());
    } catch (const nodara_exception&) {
        return kStatusDown;
    }
    // Covers the gap before the library reports progress: with m_opening set, 0 or 3 reads as 1,
    // while 2 passes through unchanged.
    if (m_opening.load() && (status == kStatusNone || status == kStatusDown)) {
        return kStatusConnecting;
    }
    return status;
}

void CNodaraConnection::Open() {
    std::lock_guard guard(m_openLock);
    if (m_opening.load()) {
        return;
    }
    if (m_opener.joinable()) {
        // Assigning to a thread that is still joinable would terminate the program, so the
        // finished one is joined first.
        m_opener.join(); // has ended: m_opening is cleared last thing
    }
    // Set before the thread starts, so that GetStatus reads as connecting at once and a second
    // Open returns early.
    m_opening = true;
    m_opener = std::thread([this] {
        try {
            m_manager->Open(m_openDone.get());
        } catch (const nodara_exception&) {
            // Opening already (the library re-authenticates by itself) or disposed.
        }
        m_opening = false;
    });
}

Peer& CNodaraConnection::LocalPeer() {
    return m_manager->localPeer;
}

// The result does not pass through the relay's Deliver, so SetEvents(nullptr) neither stops it nor
// waits for it; what it captures must stay valid until then. It runs on the library's thread, or
// on the caller's if sending fails.
void CNodaraConnection::Query(const std::string& filter, int page, int pageLimit, QueryResult result) {
    const std::shared_ptr<Relay> relay = m_relay;
    uint64_t id = 0;
    {
        std::lock_guard guard(relay->lock);
        // The id is drawn first because the callback must capture it before the delegate's own
        // address exists.
        id = relay->nextQuery++;
    }
    // Called once by the library, which then frees it (auto-delete).
    auto* whenDone = new FunctionDelegate<Peer*, int, bool, Guid*, int, int, int>(
        [relay, id, result](Peer* results, int count, bool success, Guid*, int, int, int) {
            {
                std::lock_guard guard(relay->lock);
                // Unregistered before the result runs, because from here the library frees the
                // delegate and the destructor must not do so too.
                relay->queries.erase(id);
            }
            std::vector<Peer> peers;
            if (results != nullptr && count > 0) {
                peers.assign(results, results + count);
            }
            result(peers, success);
        },
        true);
    {
        std::lock_guard guard(relay->lock);
        // Registered before sending, as the answer may arrive before the manager's Query returns.
        // Registered later, the entry would outlive its delegate and be deleted a second time.
        relay->queries.emplace(id, whenDone);
    }
    try {
        m_manager->Query(filter, whenDone, page, pageLimit);
    } catch (const nodara_exception&) {
        {
            std::lock_guard guard(relay->lock);
            relay->queries.erase(id);
        }
        // The send failed, so the delegate is freed here and the caller still gets its one result.
        delete whenDone;
        result({}, false);
    }
}

void CNodaraConnection::SendInstantMessage(const Peer& to, std::span<const uint8_t> body, int kind) {
    try {
        m_manager->SendInstantMessage(to.secondaryId, to.id, body.data(), static_cast<int>(body.size()), kind,
                                      nullptr);
    } catch (const nodara_exception&) {
    }
}

void CNodaraConnection::Connect(const Peer& peer, int connectionType) {
    try {
        // The outcome comes later as OnPeerConnected or OnConnectFailure; if the call throws, this
        // class raises neither.
        m_manager->Connect(peer.secondaryId, peer.id, static_cast<ConnectionType>(connectionType),
                           IPEndPoint::ANY, nullptr);
    } catch (const nodara_exception&) {
    }
}
