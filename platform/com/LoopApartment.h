#pragma once

#include "platform/com/Apartment.h"
#include "platform/messages/MessageLoop.h"
#include "platform/sync/WaitResult.h"

#include <chrono>
#include <memory>
#include <thread>

namespace plat::com {

// The apartment of a thread that runs a plat::MessageLoop. Defined in the header
// on purpose: it must bind to the message loop of the binary that enters it,
// not to a copy inside a library that was loaded by name.
class LoopApartment final : public Apartment {
public:
    explicit LoopApartment(LoopHandle loop) : loop_(std::move(loop)) {}

    bool IsCurrentThread() const override { return loop_.IsLoopThread(); }
    bool SendAndWait(std::function<void()> task) override { return loop_.SendAndWait(std::move(task)); }
    void WaitUntil(const std::function<bool()>& done) override {
        while (!done()) {
            MessageLoop* loop = MessageLoop::Current();
            if (loop && !loop->HasQuit()) {
                loop->RunUntil(done, 1000);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

private:
    LoopHandle loop_;
};

// Puts the calling thread into the apartment of its message loop; false when it
// runs none. Pair with LeaveApartment().
inline bool EnterLoopApartment() {
    LoopHandle loop = MessageLoop::CurrentHandle();
    if (!loop.IsValid()) {
        return false;
    }
    EnterApartment(std::make_shared<LoopApartment>(std::move(loop)));
    return true;
}

} // namespace plat::com
