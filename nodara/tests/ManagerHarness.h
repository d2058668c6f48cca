/*
 * Starts a scripted checkpoint process, connects a manager to it and turns the manager's events
 * into lists that a test can wait on. A test creates the Rendezvous first, because the Client
 * needs its end point, then calls Open and WaitOpened. Events run through delegates into
 * ManagerRecord, which appends under its mutex and wakes the waiting test. Tunnel requests can go
 * to FakeHandshake, which answers from a separate thread with a local socket.
 */
#pragma once

// A connection manager logged into the emulated checkpoint (tools/checkpoint/rendezvous_server.py),
// with everything it reports kept for the test, and a handshake starter that the test decides.

#include "nodara/manager/ConnectionManager.h"
#include "nodara/manager/FunctionDelegate.h"
#include "nodara/tests/ScriptPeer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace nodaratest {

// Opens tunnels by handing over one end of a socketpair (or failing), on a thread of its own.
class FakeHandshake : public nodaralib::HandshakeStarter {
public:
    explicit FakeHandshake(bool succeed) : succeed_(succeed) {}
    // Joins without holding mutex_, since a thread still running may need it to store its socket.
    // The threads use this object, so it must not go before they end.
    ~FakeHandshake() override {
        for (auto& t : threads_) {
            t.join();
        }
    }
    bool Exists(const nodaralib::Guid&) override { return false; }
    // Returns true at once; the outcome comes later through done, on the new thread. Request and
    // callback are captured by value because they must outlive this call.
    bool Start(const nodaralib::HandshakeRequest& request, Done done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.push_back(request);
        threads_.emplace_back([this, request, done] {
            nodaralib::Peer remote = request.remotePeer;
            if (succeed_) {
                int pair[2];
                if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
                    remote.socketHandle = pair[0];
                    // The test's end is stored before done runs, so it is already in otherEnds
                    // when the tunnel is reported. The lock ends with this block, so done is free
                    // to call Start again.
                    std::lock_guard<std::mutex> l(mutex_);
                    otherEnds.push_back(pair[1]);
                }
            }
            done(succeed_, remote);
        });
        return true;
    }
    // Filled under the private mutex_, so a test should read these lists only after waiting for an
    // event that follows the handshake.
    std::vector<nodaralib::HandshakeRequest> requests;
    std::vector<int> otherEnds;

private:
    bool succeed_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Each list keeps its events in order of arrival, and all fields are guarded by mutex.
struct ManagerRecord {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<nodaralib::ConnectionManagerStatus> statuses;
    std::vector<nodaralib::SessionFailReason> openFailures;
    std::vector<std::pair<bool, nodaralib::SessionFailReason>> opened;
    int sessionDowns = 0;
    struct Im {
        int kind;
        std::vector<uint8_t> data;
    };
    std::vector<Im> ims;
    struct QueryEnd {
        int count;
        bool success;
        int page;
        int pageLimit;
        int total;
    };
    std::vector<QueryEnd> queries;
    std::vector<nodaralib::PeerConnectFailureReason> connectFailures;
    std::vector<int> tunnels;
    std::vector<int> incomingTunnels;

    // Runs f with the lock held, so f must not call Add or WaitFor: the mutex is not recursive.
    template <class F> void Add(F f) {
        std::lock_guard<std::mutex> lock(mutex);
        f();
        cv.notify_all();
    }
    // Waits up to timeoutMs of real time for the condition (checked under the lock).
    template <class P> bool WaitFor(P predicate, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives the predicate's value at the end: true at once if it already holds, false if it
        // still fails after the timeout.
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), predicate);
    }
};

class Client {
public:
    Client(const nodaralib::IPEndPoint& checkpoint, std::unique_ptr<nodaralib::HandshakeStarter> handshake = nullptr) {
        using namespace nodaralib;
        ConnectionManager::Services services;
        services.handshake = std::move(handshake);
        manager = std::make_unique<ConnectionManager>(checkpoint, std::move(services));
        // The lambdas capture this alias by reference, which binds them to the member itself, so
        // they stay valid after the constructor returns. A Client must therefore not move while
        // its manager lives.
        auto& r = record;
        manager->onStatusChanged += new FunctionDelegate<ConnectionManager*, ConnectionManagerStatus>(
            [&r](ConnectionManager*, ConnectionManagerStatus s) { r.Add([&] { r.statuses.push_back(s); }); }, true);
        manager->onSessionOpenFailed += new FunctionDelegate<ConnectionManager*, SessionFailReason>(
            [&r](ConnectionManager*, SessionFailReason s) { r.Add([&] { r.openFailures.push_back(s); }); }, true);
        manager->onSessionDown +=
            new FunctionDelegate<ConnectionManager*>([&r](ConnectionManager*) { r.Add([&] { ++r.sessionDowns; }); }, true);
        manager->onInstantMessage += new FunctionDelegate<Guid*, Guid*, Guid*, int, unsigned char*, int>(
            [&r](Guid*, Guid*, Guid*, int kind, unsigned char* data, int length) {
                // The bytes are copied, so the record does not depend on the buffer after the
                // callback returns.
                r.Add([&] { r.ims.push_back({kind, std::vector<uint8_t>(data, data + length)}); });
            },
            true);
        manager->onQueryResult += new FunctionDelegate<Peer*, int, bool, Guid*, int, int, int>(
            [&r](Peer*, int count, bool ok, Guid*, int page, int limit, int total) {
                r.Add([&] { r.queries.push_back({count, ok, page, limit, total}); });
            },
            true);
        manager->onRequestedConnectFailed += new FunctionDelegate<Guid*, Guid*, Guid*, PeerConnectFailureReason>(
            [&r](Guid*, Guid*, Guid*, PeerConnectFailureReason reason) {
                r.Add([&] { r.connectFailures.push_back(reason); });
            },
            true);
        manager->onRequestedTunnelCreated += new FunctionDelegate<Peer*, Guid*>(
            [&r](Peer* p, Guid*) { r.Add([&] { r.tunnels.push_back(p->socketHandle); }); }, true);
        manager->onIncomingTunnelCreated += new FunctionDelegate<Peer*, Guid*>(
            [&r](Peer* p, Guid*) { r.Add([&] { r.incomingTunnels.push_back(p->socketHandle); }); }, true);
        // Kept in a member instead of being attached to an event, because Open passes it to the
        // manager with each attempt.
        openDone_ = std::make_unique<FunctionDelegate<ConnectionManager*, bool, SessionFailReason>>(
            [&r](ConnectionManager*, bool ok, SessionFailReason reason) {
                r.Add([&] { r.opened.emplace_back(ok, reason); });
            },
            false);
    }

    // Tokens and connection type are set before the manager opens. The default password equals the
    // one Rendezvous gives the script, so the two defaults must change together.
    void Open(nodaralib::ConnectionType type, const std::string& password = "s3cret") {
        manager->setAccessTokens(nodaralib::Guid("11111111-2222-3333-4444-555555555555"),
                                 nodaralib::Guid("66666666-7777-8888-9999-aaaaaaaaaaaa"), password);
        manager->setCheckpointCommunicationType(type);
        manager->Open(openDone_.get());
    }
    // Judges the latest result, so a refused login gives false without using up the timeout. An
    // entry from an earlier Open satisfies the wait immediately; a second attempt needs a wait for
    // a larger count.
    bool WaitOpened() {
        return record.WaitFor([&] { return !record.opened.empty(); }) && record.opened.back().first;
    }

    // Declared before the manager: it goes last, after every thread that could report.
    ManagerRecord record;
    // Destroyed after the manager, which holds only a raw pointer to it.
    std::unique_ptr<nodaralib::OpenDelegate> openDone_;
    std::unique_ptr<nodaralib::ConnectionManager> manager;
};

// The emulated checkpoint and its ports.
struct Rendezvous {
    explicit Rendezvous(const std::string& password = "s3cret")
        : peer({"python3", KX_RENDEZVOUS_SCRIPT, password}, [] { return uint64_t{0}; }) {
        // Expects one leading word and three numbers: "ports 4000 4001 4002" sets tcp to 4000,
        // udp1 to 4001 and udp2 to 4002. With any other word count the ports stay 0.
        const auto words = ScriptPeer::Words(peer.Expect("ports", 20000).text);
        if (words.size() == 4) {
            tcp = static_cast<uint16_t>(std::stoi(words[1]));
            udp1 = static_cast<uint16_t>(std::stoi(words[2]));
            udp2 = static_cast<uint16_t>(std::stoi(words[3]));
        }
    }
    // A command that changes how the server answers, once it is in force.
    void Set(const std::string& command) {
        peer.Command(command);
        // Waits for the command's first word only: "mode 3" waits for "done mode". Without a
        // space, find returns npos and substr keeps the whole command.
        peer.Expect("done " + command.substr(0, command.find(' ')));
    }
    nodaralib::IPEndPoint EndPoint() const { return nodaralib::IPEndPoint("127.0.0.1", tcp); }
    ScriptPeer peer;
    uint16_t tcp = 0;
    uint16_t udp1 = 0;
    uint16_t udp2 = 0;
};

} // namespace nodaratest
