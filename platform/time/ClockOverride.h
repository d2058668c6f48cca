#pragma once

// Internal to plat_time: the test overrides of one clock. Overrides nest; while
// none is installed, reading the clock costs one atomic load and takes no lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace plat::detail {

// What one override answers: its source when it has one, else a time the test
// moves by hand.
struct ClockOverrideState {
    std::function<uint64_t()> source;
    std::atomic<uint64_t> manualMs{0};

    uint64_t Now() const { return source ? source() : manualMs.load(); }
};

template <typename State> class ClockOverrideStack {
public:
    // The innermost override's time, or real() when none is installed.
    uint64_t Read(uint64_t (*real)()) {
        if (!m_overridden.load(std::memory_order_acquire)) {
            return real();
        }
        std::shared_ptr<State> state;
        {
            std::lock_guard lock(m_lock);
            state = m_current;
        }
        return state ? state->Now() : real();
    }

    // Installs state; previous receives the override it hides.
    void Push(const std::shared_ptr<State>& state, std::shared_ptr<State>& previous) {
        std::lock_guard lock(m_lock);
        previous = m_current;
        m_current = state;
        m_overridden.store(true, std::memory_order_release);
    }

    // Puts back the override that Push hid.
    void Pop(const std::shared_ptr<State>& previous) {
        std::lock_guard lock(m_lock);
        m_current = previous;
        m_overridden.store(static_cast<bool>(m_current), std::memory_order_release);
    }

private:
    std::mutex m_lock;
    std::shared_ptr<State> m_current;
    std::atomic<bool> m_overridden{false};
};

} // namespace plat::detail
