#include "nodara/handshake/HandshakeWorker.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/net/UTIL.h"

#include <poll.h>

namespace nodaralib {

void HandshakeCompletions::Post(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) {
        calls_.push_back(std::move(call));
    }
}

void HandshakeCompletions::RunAll() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due.swap(calls_);
    }
    for (auto& call : due) {
        call();
    }
}

void HandshakeCompletions::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    calls_.clear();
}

HandshakeWorker::HandshakeWorker(HandshakeHost& host) : host_(host) {}

HandshakeWorker::~HandshakeWorker() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Results already reached go out; the clients ended now report nothing more.
    completions_->RunAll();
    completions_->Close();
    std::map<Guid, std::shared_ptr<HandshakeClient>> clients;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        clients.swap(clients_);
    }
    for (auto& [id, client] : clients) {
        std::lock_guard<std::recursive_mutex> lock(client->Lock());
        client->TerminateHC();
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

bool HandshakeWorker::Start(const HandshakeRequest& request, Done done) {
    if (stop_) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        if (clients_.count(request.handshakeId) != 0) {
            return false;
        }
        clients_[request.handshakeId] = std::make_shared<HandshakeClient>(host_, completions_, request, std::move(done));
    }
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    return true;
}

void HandshakeWorker::Run() {
    while (!stop_) {
        Pass();
        completions_->RunAll();
        SleepMs(1);
    }
    WriteLogEntry("Exited worker thread!");
}

void HandshakeWorker::Pass() {
    struct Watched {
        std::shared_ptr<HandshakeClient> client;
        std::shared_ptr<TunnelClient> strategy;
        bool handshake;
    };
    std::vector<pollfd> fds;
    std::vector<Watched> watched;
    int handshakeCount = 0;
    int operatingCount = 0;
    {
        std::lock_guard<std::mutex> table(tableMutex_);
        const uint64_t now = UTIL::GetMonotonicMilisec();
        for (auto it = clients_.begin(); it != clients_.end();) {
            std::shared_ptr<HandshakeClient> client = it->second;
            std::unique_lock<std::recursive_mutex> lock(client->Lock());
            if (!client->CommunicationStarted()) {
                client->InitCom();
            } else if (client->Terminated() && now >= client->RemovalTime()) {
                WriteLogEntry("Removing Handshake client....");
                lock.unlock();
                it = clients_.erase(it);
                continue;
            }
            std::shared_ptr<TunnelClient> strategy = client->CurrentStrategy();
            if (strategy && !client->Completed() && strategy->deadline != 0 && now > strategy->deadline) {
                strategy->doExpiration();
            }
            if (client->Introduced() && !client->Completed()) {
                const SOCKET op = client->OperatingSocket();
                if (strategy && op != 0 && operatingCount < MaxSockets) {
                    short events = 0;
                    if (client->GetConnectionType() == ConnectionType::TCP && strategy->waitForConnect) {
                        events = POLLOUT;
                    } else if (strategy->waitForData) {
                        events = POLLIN;
                    }
                    if (events != 0) {
                        fds.push_back(pollfd{op, events, 0});
                        watched.push_back({client, strategy, false});
                        ++operatingCount;
                    }
                }
                if (client->HandshakeSocket() != 0 && handshakeCount < MaxSockets) {
                    fds.push_back(pollfd{client->HandshakeSocket(), POLLIN, 0});
                    watched.push_back({client, nullptr, true});
                    ++handshakeCount;
                }
            }
            ++it;
        }
    }
    if (fds.empty()) {
        SleepMs(WaitMs);
        return;
    }
    if (::poll(fds.data(), fds.size(), WaitMs) <= 0) {
        return;
    }
    std::lock_guard<std::mutex> table(tableMutex_);
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        Watched& w = watched[i];
        std::lock_guard<std::recursive_mutex> lock(w.client->Lock());
        // Whatever changed since the wait (another event of this pass, a delayed step) wins.
        if (w.handshake) {
            if (w.client->HandshakeSocket() == fds[i].fd && !w.client->Terminated()) {
                w.client->ReadHandshakeSocket();
            }
            continue;
        }
        if (w.client->Completed() || !w.client->IsCurrent(w.strategy.get()) ||
            w.client->OperatingSocket() != fds[i].fd) {
            continue;
        }
        if (fds[i].events == POLLOUT) {
            w.strategy->operating_socket_connect(fds[i].fd);
        } else {
            w.strategy->operating_socket_receive(fds[i].fd);
        }
    }
}

} // namespace nodaralib
