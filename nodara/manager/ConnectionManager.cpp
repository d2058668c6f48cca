#include "nodara/manager/ConnectionManager.h"

#include "nodara/base/DelegateMember.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/UDPCPMessageDispatcher.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/index/VNManager.h"
#include "nodara/manager/FunctionDelegate.h"
#include "nodara/manager/HandshakeLink.h"
#include "nodara/net/UTIL.h"

#include <thread>
#include <chrono>
#include <algorithm>

namespace nodaralib {

std::mutex& ConnectionManager::PollMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::set<const ConnectionManager*>& ConnectionManager::CM_POLL() {
    static auto* live = new std::set<const ConnectionManager*>();
    return *live;
}
std::atomic<bool> ConnectionManager::_CanUseUPNP{false};
std::atomic<bool> ConnectionManager::_CanUseNATPNP{false};

ConnectionManager::ConnectionManager(const IPEndPoint& checkpoint) { Init(checkpoint, IPEndPoint::ANY, {}); }

ConnectionManager::ConnectionManager(const IPEndPoint& checkpoint, const IPEndPoint& second) {
    Init(checkpoint, second, {});
}

ConnectionManager::ConnectionManager(const IPEndPoint& checkpoint, Services services) {
    Init(checkpoint, IPEndPoint::ANY, std::move(services));
}

ConnectionManager::~ConnectionManager() {
    Dispose();
}

void ConnectionManager::Init(const IPEndPoint& checkpoint, const IPEndPoint& second, Services services) {
    Uninetwork::InitNetwork();
    {
        std::lock_guard<std::mutex> lock(PollMutex());
        CM_POLL().insert(this);
    }
    services_ = std::move(services);
    if (!services_.handshake) {
        handshakeLink_ = std::make_unique<HandshakeLink>(*this);
        services_.handshake = std::make_unique<HandshakeWorker>(*handshakeLink_);
    }
    if (!services_.stun) {
        services_.stun = MakeStunProbe();
    }
    if (!services_.portControl) {
        services_.portControl = MakePortControlGateway();
    }
    WriteLogEntry("Initialising ::ConnectionManager");
    localPeer.id = Guid::Empty;
    localPeer.osName = UTIL::GetOS();
    // The library's default lets every peer in; callers that never expect tunnels replace it.
    builtInResolver_ = std::make_unique<FunctionDelegate<ConnectionManager*, Peer*, ConnectionType, bool*>>(
        [](ConnectionManager* manager, Peer*, ConnectionType, bool* answer) {
            if (answer != nullptr) {
                *answer = manager != nullptr;
            }
        },
        false);
    resolver_ = builtInResolver_.get();
    receiveBuffer_.resize(RCVBUFF_LEN);
    // Owned here, not by the queue: a queued echo or keep-alive may be dropped without a call.
    echoCallback_ = std::make_unique<DelegateMember<ConnectionManager, CheckPointMessage&, bool>>(
        this, &ConnectionManager::EchoDone, false, false);
    auditCallback_ = std::make_unique<DelegateMember<ConnectionManager, CheckPointMessage&, bool>>(
        this, &ConnectionManager::CheckPointAudit, false, false);
    primaryCheckpoint_ = checkpoint;
    secondCheckpoint_ = second;
    currentCheckpoint_ = IPEndPoint::ANY;
    worker_.Start(&ConnectionManager::Worker, this);
    auxWorker_.Start(&ConnectionManager::AUX_Worker, this);
}

void ConnectionManager::CheckNotDisposed() const {
    if (disposed_) {
        throw nodara_exception(nodara_exception::DisposedObject);
    }
}

bool ConnectionManager::___crssthread_is_disposed() const {
    std::lock_guard<std::mutex> lock(PollMutex());
    return CM_POLL().count(this) == 0 || disposed_ || terminating_;
}

void ConnectionManager::join_primary_thread() {
    if (worker_.IsRunning()) {
        worker_.Join();
    }
}

VNManager* ConnectionManager::VNIndexManager() { return indexManager_.get(); }

IPEndPoint ConnectionManager::CurrentCheckpoint() const {
    std::lock_guard<std::mutex> lock(checkpointMutex_);
    return currentCheckpoint_;
}

void ConnectionManager::SetCurrentCheckpoint(const IPEndPoint& endPoint) {
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        currentCheckpoint_ = endPoint;
    }
    // Only the checkpoint we talk to is heard.
    if (!(endPoint == IPEndPoint::ANY)) {
        auto dispatcher = CurrentDispatcher();
        if (auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher.get())) {
            udp->AcceptOnlyFrom(endPoint);
        }
    }
}

std::shared_ptr<DispatcherBase> ConnectionManager::CurrentDispatcher() const {
    std::lock_guard<std::mutex> lock(dispatcherMutex_);
    return dispatcher_;
}

bool ConnectionManager::IsCurrent(const DispatcherBase* dispatcher) const {
    std::lock_guard<std::mutex> lock(dispatcherMutex_);
    return dispatcher != nullptr && dispatcher_.get() == dispatcher;
}

// A dispatcher may be the one whose thread we are on: the Worker deletes it later.
void ConnectionManager::RetireDispatcher(uint64_t delayMs) {
    std::lock_guard<std::mutex> lock(dispatcherMutex_);
    if (dispatcher_) {
        retired_.emplace_back(MonotonicMilisec() + delayMs, std::move(dispatcher_));
        dispatcher_.reset();
        workerWakes_.At(retired_.back().first);
    }
}

void ConnectionManager::SetStatus(ConnectionManagerStatus status) {
    if (status_.exchange(status) != status) {
        // The keep-alive waits for the end of Connecting.
        auxWakes_.Now();
        onStatusChanged.Raise(this, status);
        WriteLogEntry("Status change:" + ConnectionManagerStatusName(status));
    }
}

ConnectionManagerStatus ConnectionManager::GetStatus() const {
    CheckNotDisposed();
    return status_;
}

void ConnectionManager::setAccessTokens(const Guid& first, const Guid& second, const std::string& password) {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    token1_ = first;
    token2_ = second;
    password_ = password;
}

void ConnectionManager::setCheckpointCommunicationType(ConnectionType type) {
    const int wanted = type == ConnectionType::UDP ? static_cast<int>(DispatcherType::UDP)
                                                   : static_cast<int>(DispatcherType::TCP);
    if (communicationType_ == wanted) {
        return;
    }
    const auto status = status_.load();
    if (status == ConnectionManagerStatus::Connecting || status == ConnectionManagerStatus::Connected) {
        throw nodara_exception(nodara_exception::CommunicationTypeLocked);
    }
    communicationType_ = wanted;
}

ConnectionType ConnectionManager::getCheckpointCommunicationType() const {
    return communicationType_ == static_cast<int>(DispatcherType::UDP) ? ConnectionType::UDP : ConnectionType::TCP;
}

void ConnectionManager::SetAcceptPeerConnectionResolver(AcceptResolverDelegate* resolver) {
    if (resolver_.load() == nullptr) {
        return;
    }
    resolver_ = resolver;
}

void ConnectionManager::Delay(DelayedCall* call, int delayMs) {
    const uint64_t created = MonotonicMilisec();
    {
        std::lock_guard<std::mutex> lock(delayMutex_);
        delays_.push_back(DelayCarrier{delayMs, created, call});
    }
    auxWakes_.At(created + static_cast<uint64_t>(std::max(delayMs, 0)));
}

void ConnectionManager::Close() {
    if (disposed_) {
        return;
    }
    closing_ = true;
    if (status_ == ConnectionManagerStatus::Connected) {
        Brodcast_close_then_close(false);
    } else {
        CloseSession();
    }
    WriteLogEntry("Session closed");
}

void ConnectionManager::Brodcast_close_then_close(bool terminate) {
    {
        // The receive thread may be copying the local peer (an answer to an accept request).
        localPeer.lock.Acquire();
        BusyLockGuard guard(&localPeer.lock);
        localPeer.extraValue = 0;
    }
    CheckPointMessage message;
    message.messageType = static_cast<int>(CheckPointMessageType::PeerStateChanged);
    message.peerId = localPeer.id;
    message.peer = localPeer;
    SendRequest(message);
    auto dispatcher = CurrentDispatcher();
    if (auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher.get())) {
        for (int i = 0; i < 10 && udp->TransactionIsInSendQueue(message.transactionId); ++i) {
            SleepMs(20);
        }
    }
    dispatcher.reset();
    CloseSession();
    if (terminate) {
        SleepMs(80);
        TerminateCM();
    }
}

void ConnectionManager::CloseSession() {
    RetireDispatcher(0);
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        keepAlive_.reset();
    }
    if (status_ == ConnectionManagerStatus::Connected) {
        onSessionDown.Raise(this);
    }
    SetStatus(ConnectionManagerStatus::None);
    SetCurrentCheckpoint(IPEndPoint::ANY);
    closing_ = false;
}

void ConnectionManager::Dispose() {
    if (disposed_) {
        return;
    }
    if (status_ == ConnectionManagerStatus::Connected) {
        Brodcast_close_then_close(true);
    } else {
        TerminateCM();
    }
}

void ConnectionManager::TerminateCM() {
    {
        std::lock_guard<std::mutex> lock(PollMutex());
        CM_POLL().erase(this);
    }
    disposed_ = true;
    workerWakes_.Stop();
    auxWakes_.Stop();
    std::lock_guard<std::mutex> once(terminateMutex_);
    if (terminating_.exchange(true)) {
        return;
    }
    // The port-control search must not complete into a freed manager.
    if (services_.portControl) {
        services_.portControl->Cancel();
    }
    portControlThread_.Join();
    worker_.Join();
    auxWorker_.Join();
    // The handshake threads finish their completions before they go.
    services_.handshake.reset();
    std::shared_ptr<DispatcherBase> current;
    std::vector<std::pair<uint64_t, std::shared_ptr<DispatcherBase>>> retired;
    {
        std::lock_guard<std::mutex> lock(dispatcherMutex_);
        current = std::move(dispatcher_);
        retired.swap(retired_);
    }
    // A dispatcher's thread may be inside one of our handlers, holding its own
    // copy of the dispatcher while it runs (disposed_ turns new messages away).
    // Wait for it to leave before the dispatcher goes: dropped last on its own
    // thread, the dispatcher would be destroyed under its running handler, and
    // the handler would go on into a manager that is gone. Bounded, so a handler
    // that itself waits on this shutdown cannot hold it for ever.
    const auto sole = [](const std::shared_ptr<DispatcherBase>& d) { return !d || d.use_count() == 1; };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until &&
           !(sole(current) && std::all_of(retired.begin(), retired.end(), [&](const auto& r) { return sole(r.second); }))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    current.reset();
    retired.clear();
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        keepAlive_.reset();
    }
    indexManager_.reset();
    // Delayed calls not yet due are never called; the ones handed over to us are freed.
    std::lock_guard<std::mutex> lock(delayMutex_);
    for (const DelayCarrier& carrier : delays_) {
        if (carrier.call != nullptr && carrier.call->autoDelete && !carrier.call->heldByEvent) {
            delete carrier.call;
        }
    }
    delays_.clear();
}

namespace {

// The longest idle wait of a background thread: deadlines wake it earlier, this only bounds the
// cost of a deadline that was missed.
constexpr int kIdleWaitMs = 1000;
// A retired dispatcher still in a handler's hands is looked at again this much later.
constexpr uint64_t kRetiredRetryMs = 10;

} // namespace

void ConnectionManager::Worker(void* self) {
    auto* manager = static_cast<ConnectionManager*>(self);
    while (!manager->disposed_ && !manager->terminating_) {
        manager->workerWakes_.Wait(kIdleWaitMs);
        {
            std::lock_guard<std::mutex> lock(PollMutex());
            if (CM_POLL().count(manager) == 0) {
                manager->disposed_ = true;
                break;
            }
        }
        const uint64_t now = MonotonicMilisec();
        std::vector<std::shared_ptr<DispatcherBase>> due;
        {
            std::lock_guard<std::mutex> lock(manager->dispatcherMutex_);
            auto& retired = manager->retired_;
            for (auto it = retired.begin(); it != retired.end();) {
                // A handler running on the dispatcher's own thread may still hold it; that thread
                // must never be the one that destroys it.
                if (it->first <= now && it->second.use_count() == 1) {
                    due.push_back(std::move(it->second));
                    it = retired.erase(it);
                } else {
                    manager->workerWakes_.At(std::max(it->first, now + kRetiredRetryMs));
                    ++it;
                }
            }
        }
        due.clear();
        manager->ExpireReassembly(now);
        manager->ExpireConnects(now);
        manager->ExpireQueries(now);
    }
}

void ConnectionManager::RunDueDelays() {
    // Due calls leave the list before they run, so that a call may add its successor.
    std::vector<DelayedCall*> due;
    {
        std::lock_guard<std::mutex> lock(delayMutex_);
        const uint64_t now = MonotonicMilisec();
        for (auto it = delays_.begin(); it != delays_.end();) {
            if (it->created + static_cast<uint64_t>(std::max(it->delayMs, 0)) <= now) {
                due.push_back(it->call);
                it = delays_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (DelayedCall* call : due) {
        if (call != nullptr) {
            (*call)();
        }
    }
}

void ConnectionManager::AUX_Worker(void* self) {
    auto* manager = static_cast<ConnectionManager*>(self);
    while (!manager->disposed_ && !manager->terminating_) {
        manager->auxWakes_.Wait(kIdleWaitMs);
        {
            std::lock_guard<std::mutex> lock(PollMutex());
            if (CM_POLL().count(manager) == 0) {
                manager->disposed_ = true;
                break;
            }
        }
        manager->RunDueDelays();
        if (manager->status_ != ConnectionManagerStatus::Connecting) {
            manager->KeepAlive();
        }
        if (manager->stunPending_) {
            manager->RunStunQuery();
            manager->stunPending_ = false;
        }
        if (manager->portControlPending_.exchange(false)) {
            manager->CheckForExternalPortControl();
        }
        {
            // Removes finished emulated tunnels (at most once a second, the core decides).
            std::lock_guard<std::mutex> lock(manager->emulationsMutex_);
            if (manager->emulationsCore_ && manager->emulationsCore_->Count() != 0) {
                manager->emulationsCore_->Run();
                manager->auxWakes_.At(MonotonicMilisec() + TCPUDPEmulation::TCPUDPEmulationsCore::CleanUpIntervalMs);
            }
        }
        manager->ScheduleKeepAlive();
    }
}

} // namespace nodaralib
