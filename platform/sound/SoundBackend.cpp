/*
 * Holds the process-wide sound backend in one mutex-guarded slot. CurrentSoundBackend fills an
 * empty slot with an ALSA backend, while ScopedSoundBackend swaps in another and puts the earlier
 * one back on destruction, so nested scopes must end in reverse order.
 */
#include "platform/sound/SoundBackend.h"

#include "platform/sound/AlsaSoundBackend.h"

#include <mutex>

namespace plat {

namespace {

struct BackendSlot {
    std::mutex mutex;
    std::shared_ptr<SoundBackend> backend;
};

// Never destroyed: a library's unload may still close devices after static
// destruction has begun.
BackendSlot& Slot() {
    static auto* slot = new BackendSlot;
    return *slot;
}

std::shared_ptr<SoundBackend> Exchange(std::shared_ptr<SoundBackend> backend) {
    std::lock_guard lock(Slot().mutex);
    std::swap(Slot().backend, backend);
    return backend;
}

} // namespace

std::shared_ptr<SoundBackend> CurrentSoundBackend() {
    BackendSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.backend) {
        slot.backend = std::make_shared<AlsaSoundBackend>();
    }
    return slot.backend;
}

ScopedSoundBackend::ScopedSoundBackend(std::shared_ptr<SoundBackend> backend)
    : m_previous(Exchange(std::move(backend))) {}

ScopedSoundBackend::~ScopedSoundBackend() {
    // A null m_previous empties the slot, and the next CurrentSoundBackend call then creates a new
    // ALSA backend.
    Exchange(std::move(m_previous));
}

} // namespace plat
