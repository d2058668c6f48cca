#include "client/hostcomm/ClientReaper.h"

#include "platform/messages/WaitPumping.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/WaitResult.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace hostcomm {

namespace {

class Reaper {
public:
    Reaper() {
        m_thread.Start([this] { Run(); });
    }

    void Hand(std::unique_ptr<CCommClient> client) {
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back(std::move(client));
            m_idle.Reset();
        }
        m_wake.notify_one();
    }

    plat::Event& Idle() { return m_idle; }

private:
    void Run() {
        for (;;) {
            std::unique_ptr<CCommClient> client;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                client = std::move(m_queue.front());
                m_queue.pop_front();
            }
            client.reset();
            std::lock_guard lock(m_lock);
            if (m_queue.empty()) {
                m_idle.Set();
            }
        }
    }

    std::mutex m_lock; // guards m_queue and the idle event's changes
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<CCommClient>> m_queue;
    plat::Event m_idle{true, true};
    plat::Thread m_thread;
};

// Started on first use and kept for the run: clients may be handed over until
// the very end, and its thread waits for work without holding anything.
std::atomic<Reaper*> g_reaper{nullptr};
std::once_flag g_reaperStarted;

Reaper& TheReaper() {
    std::call_once(g_reaperStarted, [] { g_reaper = new Reaper(); });
    return *g_reaper.load();
}

} // namespace

void ReapClient(std::unique_ptr<CCommClient> client) {
    if (client != nullptr) {
        TheReaper().Hand(std::move(client));
    }
}

bool WaitForReapedClients(uint32_t timeoutMs) {
    Reaper* reaper = g_reaper.load();
    if (reaper == nullptr) {
        return true; // nothing was ever handed over
    }
    return plat::WaitPumping(reaper->Idle(), timeoutMs) == plat::WAIT_OBJECT_0;
}

} // namespace hostcomm
