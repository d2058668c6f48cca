#pragma once

#include "nodara/base/NodaraBase.h"
#include "nodara/handshake/HandshakeHost.h"
#include "nodara/manager/ManagerSeams.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nodaralib {

class HandshakeClient;

// Results waiting to leave the handshake clients. The clients post; the worker runs them with
// no lock of its own held, so that a result handler may start the next handshake. After Close
// nothing is run any more.
class HandshakeCompletions {
public:
    void Post(std::function<void()> call);
    void RunAll();
    void Close();

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::function<void()>> calls_;
};

// The handshake starter of one connection manager: the table of active handshake clients and
// the one thread that serves all of them (poll over at most 64 handshake and 64 operating
// sockets, 30 ms at most, so that deadlines are seen that often).
// Lock order: tableMutex_, then a client's lock.
class HandshakeWorker : public HandshakeStarter, public NodaraBase {
public:
    static constexpr int MaxSockets = 64;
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
    std::mutex tableMutex_;
    std::map<Guid, std::shared_ptr<HandshakeClient>> clients_;
    std::atomic<bool> stop_{false};
    std::mutex threadMutex_;
    std::thread thread_;
};

} // namespace nodaralib
