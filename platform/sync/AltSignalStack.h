#pragma once

#include <cstddef>

namespace plat {

// Gives the calling thread an alternate signal stack of its own for as long
// as the object lives, so that a fault handler still runs when the thread
// has overflowed its own stack (every thread has a separate one; a handler
// set up on another thread does not help this one). A thread that already
// has one (the sanitizer runtime gives each thread its own) keeps it.
// Create it first thing on the thread, and let it end there.
class AltSignalStack {
public:
    static constexpr size_t kSizeBytes = 128 * 1024;

    AltSignalStack();
    ~AltSignalStack();
    AltSignalStack(const AltSignalStack&) = delete;
    AltSignalStack& operator=(const AltSignalStack&) = delete;

    // This object installed a stack (false when one was there already or
    // memory was short).
    bool Installed() const { return m_stack != nullptr; }

private:
    void* m_stack = nullptr;
};

} // namespace plat
