/*
 * Maps a private memory block as the calling thread's signal stack and, on destruction, disables
 * it before unmapping. A null m_stack means nothing was installed, so the destructor leaves a
 * stack it does not own alone.
 */
#include "platform/sync/AltSignalStack.h"

#include <csignal>
#include <sys/mman.h>

namespace plat {

AltSignalStack::AltSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    void* memory = mmap(nullptr, kSizeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    stack_t alt{};
    alt.ss_sp = memory;
    alt.ss_size = kSizeBytes;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(memory, kSizeBytes);
        return;
    }
    m_stack = memory;
}

AltSignalStack::~AltSignalStack()
{
    if (m_stack == nullptr) {
        return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    off.ss_size = kSizeBytes;
    // Disabled before the unmap, since a signal arriving in between would otherwise run on
    // unmapped memory.
    sigaltstack(&off, nullptr);
    munmap(m_stack, kSizeBytes);
}

} // namespace plat
