#include "platform/messages/WaitPumping.h"

#include "platform/messages/LoopCore.h"
#include "platform/messages/MessageLoop.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace plat {

uint32_t WaitPumping(Waitable& object, uint32_t timeoutMs) {
    MessageLoop* loop = MessageLoop::Current();
    if (loop == nullptr) {
        return WaitForSingle(object, timeoutMs);
    }
    detail::LoopCore& core = *loop->Handle().CoreForModule();
    const bool infinite = timeoutMs == INFINITE;
    const auto deadline =
        detail::LoopCore::Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    auto remaining = [&] { return infinite ? INFINITE : detail::MsUntil(deadline); };

    std::array<Waitable*, 2> objects{&object, &core.Signal()};
    for (;;) {
        if (!core.IsAlive()) {
            return WaitForSingle(object, remaining());
        }
        const uint32_t left = remaining();
        if (core.PrepareWait()) {
            // Nothing queued: sleep until the object, new work or the next timer.
            uint32_t r = WaitForMultiple(objects, false, std::min(left, core.NextTimerDelayMs()));
            if (r != WAIT_OBJECT_0 + 1 && r != WAIT_TIMEOUT) {
                return r; // the object (or its abandonment), or a failure
            }
        } else {
            // Work is queued; the object still comes first.
            uint32_t r = WaitForSingle(object, 0);
            if (r != WAIT_TIMEOUT) {
                return r;
            }
        }
        if (left == 0) {
            return WaitForSingle(object, 0);
        }
        loop->PumpPending();
    }
}

} // namespace plat
