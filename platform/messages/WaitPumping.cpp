#include "platform/messages/WaitPumping.h"

#include "platform/messages/LoopCore.h"
#include "platform/messages/MessageLoop.h"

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

    std::array<Waitable*, 2> objects{&object, &core.SentSignal()};
    for (;;) {
        // The object comes first: a sent task that arrives after it is
        // signalled waits for the loop.
        uint32_t r = WaitForSingle(object, 0);
        if (r != WAIT_TIMEOUT) {
            return r;
        }
        if (core.RunOneSent()) {
            continue;
        }
        const uint32_t left = remaining();
        if (left == 0) {
            return WaitForSingle(object, 0);
        }
        if (!core.PrepareWaitSent()) {
            continue;
        }
        r = WaitForMultiple(objects, false, left);
        if (r != WAIT_OBJECT_0 + 1) {
            return r; // the object (or its abandonment), the time-out, or a failure
        }
    }
}

} // namespace plat
