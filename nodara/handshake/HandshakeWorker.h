#pragma once

#include "nodara/base/NodaraBase.h"
#include "nodara/handshake/HandshakeHost.h"
#include "nodara/manager/ManagerSeams.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nodaralib {

class AsideJobs;
class HandshakeClient;

// Results waiting to leave the handshake clients. The clients post; the worker runs them with
// no lock of its own held, so that a result handler may start the next handshake. After Close
// nothing is run any more.
class HandshakeCompletions {
public:
    // Called (under this object's lock, so it must only signal) whenever a result is posted.
    void SetOnPost(std::function<void()> onPost);
    void Post(std::function<void()> call);
    bool Empty();
    void RunAll();
    void Close();

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::function<void()> onPost_;
    std::vector<std::function<void()>> calls_;
};

// The handshake starter of one connection manager: the table of active handshake clients and
// the one thread that serves all of them (poll over every client's sockets, 30 ms at most, so
// that deadlines are seen that often). With no client and no result to deliver the thread
// sleeps until the next Start. Connections to the handshake server are made without
// waiting; at most MaxClients attempts run, MaxClientsPerPeer with one remote peer.
// Lock order: tableMutex_ is only held to copy, add to or remove from the table, never together
// with a client's lock and never across a network call, so Start and Exists (called on the
// rendezvous receive thread) never wait for a client's network work. idleMutex_ is a leaf (taken
// inside the completions' lock by their post signal).
class HandshakeWorker : public HandshakeStarter, public NodaraBase {
public:
    // Attempts not yet ended, in all and with one remote peer; further requests are refused.
    static constexpr size_t MaxClients = 64;
    static constexpr size_t MaxClientsPerPeer = 4;
    static constexpr int WaitMs = 30;

    explicit HandshakeWorker(HandshakeHost& host);
    ~HandshakeWorker() override;
    HandshakeWorker(const HandshakeWorker&) = delete;
    HandshakeWorker& operator=(const HandshakeWorker&) = delete;

    std::string ObjectClassName() const override { return "HandshakeClient"; }

    bool Exists(const Guid& handshakeId) override;
    bool Start(const HandshakeRequest& request, Done done) override;
    // Active clients (tests).
    size_t Count();

private:
    void Run();
    void Pass();

    HandshakeHost& host_;
    std::shared_ptr<HandshakeCompletions> completions_ = std::make_shared<HandshakeCompletions>();
    // Requests that wait on the network (gateways) run here, never on the worker.
    std::shared_ptr<AsideJobs> aside_;
    struct Entry {
        std::shared_ptr<HandshakeClient> client;
        Guid peerId;
        // Mirrors the client's state for the table's counts, read without the client's lock.
        std::shared_ptr<std::atomic<bool>> terminated = std::make_shared<std::atomic<bool>>(false);
    };
    std::mutex tableMutex_;
    std::map<Guid, Entry> clients_;
    // Wakes the idle thread.
    void Kick();
    std::atomic<bool> stop_{false};
    std::mutex idleMutex_;
    std::condition_variable idle_;
    uint64_t kicks_ = 0;
    std::mutex threadMutex_;
    std::thread thread_;
};

} // namespace nodaralib
