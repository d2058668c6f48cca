/*
 * Runs all handshake attempts of one manager on a single thread that starts with the first
 * accepted request. Start puts a client in the table; each pass then opens its communication,
 * checks its deadlines, polls its sockets and hands events to the client or its current strategy.
 * Results do not leave from inside a pass: they are posted to the completions and run between
 * passes. Ended clients stay in the table until their removal time. The destructor stops and joins
 * the thread before it terminates the clients that remain.
 */
#include "nodara/handshake/HandshakeWorker.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/handshake/AsideJobs.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/net/UTIL.h"

#include <poll.h>

namespace nodaralib {

void HandshakeCompletions::SetOnPost(std::function<void()> onPost) {
    std::lock_guard<std::mutex> lock(mutex_);
    onPost_ = std::move(onPost);
}

// A result posted after Close is dropped. Because the signal is called under the lock, none can
// still be running in the worker once Close has returned.
void HandshakeCompletions::Post(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) {
        calls_.push_back(std::move(call));
        if (onPost_) {
            onPost_();
        }
    }
}

bool HandshakeCompletions::Empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.empty();
}

void HandshakeCompletions::RunAll() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the list out first lets a call post again without deadlock; such a new result
        // waits for the next RunAll.
        due.swap(calls_);
    }
    for (auto& call : due) {
        call();
    }
}

void HandshakeCompletions::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    onPost_ = nullptr;
    calls_.clear();
}

HandshakeWorker::HandshakeWorker(HandshakeHost& host) : host_(host), aside_(std::make_shared<AsideJobs>()) {
    // The callback holds a bare pointer to this worker, which is why the destructor must close the
    // completions.
    completions_->SetOnPost([this] { Kick(); });
}

void HandshakeWorker::Kick() {
    {
        std::lock_guard<std::mutex> lock(idleMutex_);
        ++kicks_;
    }
    idle_.notify_all();
}

HandshakeWorker::~HandshakeWorker() {
    // Set before the kick, so that a sleeping thread finds it true when it wakes.
    stop_ = true;
    Kick();
    // A gateway request under way ends within its own bound; nothing new starts.
    aside_->Stop();
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Results already reached go out; the clients ended now report nothing more.
    completions_->RunAll();
    completions_->Close();
    std::map<Guid, Entry> clients;
    {
        // The table is emptied under its lock and the clients are terminated after its release,
        // which keeps the two kinds of lock apart.
        std::lock_guard<std::mutex> lock(tableMutex_);
        clients.swap(clients_);
    }
    for (auto& [id, entry] : clients) {
        std::lock_guard<std::recursive_mutex> lock(entry.client->Lock());
        entry.client->TerminateHC();
    }
}

bool HandshakeWorker::Exists(const Guid& handshakeId) {
    std::lock_guard<std::mutex> lock(tableMutex_);
    return clients_.count(handshakeId) != 0;
}

size_t HandshakeWorker::Count() {
    std::lock_guard<std::mutex> lock(tableMutex_);
    return clients_.size();
}

// Returns false when stopping, for an id already in the table, or at a limit; done is then
// discarded without being called.
bool HandshakeWorker::Start(const HandshakeRequest& request, Done done) {
    if (stop_) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        // An ended client still holds its id until a pass removes it, so the same id is refused
        // until then.
        if (clients_.count(request.handshakeId) != 0) {
            return false;
        }
        size_t active = 0;
        size_t forPeer = 0;
        for (const auto& [id, entry] : clients_) {
            if (!entry.terminated->load()) {
                ++active;
                forPeer += entry.peerId == request.remotePeer.id ? 1 : 0;
            }
        }
        // A peer with 4 active attempts is refused a fifth even if those are the only ones of the
        // 64 allowed.
        if (active >= MaxClients || forPeer >= MaxClientsPerPeer) {
            WriteLogEntry("Handshake refused: " + std::to_string(active) + " attempts active, " +
                          std::to_string(forPeer) + " for this peer");
            return false;
        }
        Entry entry;
        entry.client = std::make_shared<HandshakeClient>(host_, completions_, request, std::move(done));
        entry.client->SetAsideJobs(aside_);
        entry.peerId = request.remotePeer.id;
        clients_.emplace(request.handshakeId, std::move(entry));
    }
    // The client is already in the table, so an awakened thread finds it in its next pass, and a
    // thread created below finds it in its first.
    Kick();
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    return true;
}

void HandshakeWorker::Run() {
    while (!stop_) {
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(idleMutex_);
            // Read before the pass, so that a Start during it is not missed: if seen is 5 and
            // Start raises kicks_ to 6, the wait below returns at once.
            seen = kicks_;
        }
        Pass();
        completions_->RunAll();
        if (Count() == 0 && completions_->Empty()) {
            // Nothing to serve: asleep until a Start, a posted result or the end.
            std::unique_lock<std::mutex> lock(idleMutex_);
            idle_.wait(lock, [&] { return stop_ || kicks_ != seen; });
            continue;
        }
        SleepMs(1);
    }
    WriteLogEntry("Exited worker thread!");
}

void HandshakeWorker::Pass() {
    struct Watched {
        std::shared_ptr<HandshakeClient> client;
        std::shared_ptr<TunnelClient> strategy;
        enum class What { Connect, Handshake, Operating, Magic } what;
    };
    // The table lock is held only to copy the table and to remove from it: whatever a client
    // does on the network, starting or finding an attempt never waits for it.
    std::vector<std::pair<Guid, Entry>> clients;
    {
        std::lock_guard<std::mutex> table(tableMutex_);
        // The copies share the client and the terminated flag with the table, so a store to the
        // flag below is what Start reads.
        clients.assign(clients_.begin(), clients_.end());
    }
    std::vector<pollfd> fds;
    std::vector<Watched> watched;
    std::vector<Guid> removable;
    const uint64_t now = UTIL::GetMonotonicMilisec();
    for (auto& [id, entry] : clients) {
        const std::shared_ptr<HandshakeClient>& client = entry.client;
        std::unique_lock<std::recursive_mutex> lock(client->Lock());
        if (!client->CommunicationStarted()) {
            // Communication begins here, on the worker thread, so the caller of Start does not
            // wait for it.
            client->InitCom();
        } else if (client->Terminated() && now >= client->RemovalTime()) {
            removable.push_back(id);
            continue;
        }
        client->CheckConnectDeadline(now);
        client->CheckOverallDeadline(now);
        client->CheckMagicDeadline(now);
        // There is no continue here, so one client can have several sockets in the same poll.
        if (client->CheckingMagic()) {
            fds.push_back(pollfd{client->MagicSocket(), POLLIN, 0});
            watched.push_back({client, nullptr, Watched::What::Magic});
        }
        // Stored after the deadline checks, so an attempt they end stops counting against the
        // limits in this same pass.
        entry.terminated->store(client->Terminated());
        // A pending connect reports its outcome as writability. Until then the strategy and
        // reading are skipped for this client.
        if (client->Connecting() && client->HandshakeSocket() != 0) {
            fds.push_back(pollfd{client->HandshakeSocket(), POLLOUT, 0});
            watched.push_back({client, nullptr, Watched::What::Connect});
            continue;
        }
        std::shared_ptr<TunnelClient> strategy = client->CurrentStrategy();
        // A deadline of 0 means none is set.
        if (strategy && !client->Completed() && strategy->deadline != 0 && now > strategy->deadline) {
            strategy->doExpiration();
        }
        if (client->Introduced() && !client->Completed()) {
            const SOCKET op = client->OperatingSocket();
            if (strategy && op != 0) {
                short events = 0;
                // Waiting for a TCP connect takes precedence over waiting for data. With neither
                // flag set the operating socket is not polled.
                if (client->GetConnectionType() == ConnectionType::TCP && strategy->waitForConnect) {
                    events = POLLOUT;
                } else if (strategy->waitForData) {
                    events = POLLIN;
                }
                if (events != 0) {
                    fds.push_back(pollfd{op, events, 0});
                    watched.push_back({client, strategy, Watched::What::Operating});
                }
            }
            if (client->HandshakeSocket() != 0) {
                fds.push_back(pollfd{client->HandshakeSocket(), POLLIN, 0});
                watched.push_back({client, nullptr, Watched::What::Handshake});
            }
        }
    }
    if (!removable.empty()) {
        std::vector<std::shared_ptr<HandshakeClient>> gone;
        {
            std::lock_guard<std::mutex> table(tableMutex_);
            for (const Guid& id : removable) {
                auto it = clients_.find(id);
                if (it != clients_.end()) {
                    WriteLogEntry("Removing Handshake client....");
                    gone.push_back(std::move(it->second.client));
                    clients_.erase(it);
                }
            }
        }
        // Destroyed here, outside the table lock (a client closes its sockets as it goes).
    }
    const bool anyClient = !clients.empty();
    // Drops this pass's references before the wait; watched keeps the clients and strategies that
    // the events need.
    clients.clear();
    // With clients but no sockets, the sleep stands in for the poll timeout, so deadlines are
    // still checked at that interval.
    if (fds.empty()) {
        if (anyClient) {
            SleepMs(WaitMs);
        }
        return;
    }
    // A timeout and a poll error are treated alike: the next pass builds the lists afresh.
    if (::poll(fds.data(), fds.size(), WaitMs) <= 0) {
        return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        // Not compared with the requested events, because poll also reports errors and hang-ups,
        // which must reach the handlers too.
        if (fds[i].revents == 0) {
            continue;
        }
        // Both lists are filled in pairs, so the same index gives the owner of the descriptor.
        Watched& w = watched[i];
        std::lock_guard<std::recursive_mutex> lock(w.client->Lock());
        // Whatever changed since the wait (another event of this pass, a delayed step) wins.
        if (w.what == Watched::What::Magic) {
            if (w.client->CheckingMagic() && w.client->MagicSocket() == fds[i].fd) {
                w.client->ReadMagic();
            }
            continue;
        }
        if (w.what == Watched::What::Connect) {
            if (w.client->HandshakeSocket() == fds[i].fd && w.client->Connecting()) {
                w.client->FinishConnect();
            }
            continue;
        }
        if (w.what == Watched::What::Handshake) {
            if (w.client->HandshakeSocket() == fds[i].fd && !w.client->Terminated()) {
                w.client->ReadHandshakeSocket();
            }
            continue;
        }
        // No client lock was held during the wait, so the attempt may have completed, changed
        // strategy or replaced its socket. An event for the old state is dropped.
        if (w.client->Completed() || !w.client->IsCurrent(w.strategy.get()) ||
            w.client->OperatingSocket() != fds[i].fd) {
            continue;
        }
        // Chosen by what was asked for, not by what came back, so an error on a connecting socket
        // goes to the connect handler.
        if (fds[i].events == POLLOUT) {
            w.strategy->operating_socket_connect(fds[i].fd);
        } else {
            w.strategy->operating_socket_receive(fds[i].fd);
        }
    }
}

} // namespace nodaralib
