#pragma once

#include <functional>
#include <memory>

namespace plat::com {

// The apartment of a thread that owns windows: calls from other threads into
// objects that live there run on that thread, and the thread keeps serving such
// calls while it waits for a worker. A thread without one is free-threaded and
// is called directly.
class Apartment {
public:
    virtual ~Apartment() = default;
    virtual bool IsCurrentThread() const = 0;
    // Runs task on the apartment's thread and waits for it (inline on that
    // thread). False when the apartment is gone and the task did not run.
    virtual bool SendAndWait(std::function<void()> task) = 0;
    // On the apartment's thread: serves calls until done() holds.
    virtual void WaitUntil(const std::function<bool()>& done) = 0;
};

// Enters (nests) and leaves the apartment of the calling thread.
void EnterApartment(std::shared_ptr<Apartment> apartment);
void LeaveApartment();
// The calling thread's apartment; empty for a free-threaded thread.
std::shared_ptr<Apartment> CurrentApartment();

// Waits until done() holds. A thread in an apartment keeps serving calls into it
// meanwhile; others call wait() (a plain blocking wait for the same condition).
void WaitServingCalls(const std::function<bool()>& done, const std::function<void()>& wait);

} // namespace plat::com
