#pragma once

#include <atomic>

namespace nodaralib {

template <class, class, class, class, class, class, class, class> class Event;
namespace detail {
template <class, class> class EventRaise;
}

// Ownership flags shared by every delegate.
//
// An auto-delete delegate that is called directly (handed to one operation) deletes itself after
// that single call; once it has been added to an event, only the event deletes it, when the last
// event entry referring to it is cleared.
class NodaraDelegateBase {
public:
    NodaraDelegateBase() = default;
    explicit NodaraDelegateBase(bool autoDeleteFlag) : autoDelete(autoDeleteFlag) {}
    // Copies take the flags only: a copy is held by no event yet.
    NodaraDelegateBase(const NodaraDelegateBase& other)
        : autoDelete(other.autoDelete), heldByEvent(other.heldByEvent) {}
    NodaraDelegateBase& operator=(const NodaraDelegateBase& other) {
        autoDelete = other.autoDelete;
        heldByEvent = other.heldByEvent;
        return *this;
    }
    virtual ~NodaraDelegateBase() = default;

    bool autoDelete = false;
    // Set when the delegate is added to an event; never cleared.
    bool heldByEvent = false;

    // For an operation that drops a delegate handed to it without calling it: frees the
    // delegate when the call would have. Null is ignored.
    static void ReleaseUncalled(NodaraDelegateBase* delegate);

protected:
    // Applies the auto-delete rule after a call; the object may be gone afterwards.
    void AfterCall();

private:
    template <class, class, class, class, class, class, class, class> friend class Event;
    template <class, class> friend class detail::EventRaise;

    // A raise under way keeps an owned delegate whose last entry is cleared meanwhile; the raise
    // deletes it once past it.
    void PinForRaise() { raiseHolds_ += 2; }
    // True when the caller must delete the delegate now.
    bool UnpinAfterRaise() { return raiseHolds_.fetch_sub(2) - 2 == 1; }
    bool LastEntryCleared() { return raiseHolds_.fetch_or(1) == 0; }

    // Entries of events (and of their copies) that own this auto-delete delegate, so that it is
    // deleted exactly once, with the last of them.
    std::atomic<int> eventEntries_{0};
    // Twice the raises under way that hold this delegate, plus 1 once its last entry was cleared.
    std::atomic<int> raiseHolds_{0};
};

} // namespace nodaralib
