#pragma once

#include "nodara/base/Delegate.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace nodaralib {

namespace detail {

template <class DelegateType> struct EventEntry {
    DelegateType* delegate;
    // The delegate was auto-delete when added: the events that list it own it. Other delegates
    // belong to someone else and may be gone before the event; the event never touches them
    // again except to call them.
    bool owned;
    // Tells this entry from a later one of the same delegate.
    uint64_t id;
};

template <class DelegateType, class List> class EventRaise;

// The list and its lock. Library threads raise events while the application adds and removes
// delegates, and a handler may change the list it is called from; the lock is never held while a
// delegate runs.
template <class DelegateType, class... Args> class EventRaise<DelegateType, TypeList<Args...>> {
public:
    // Calls every listed delegate in order; arguments passed by value are copied for each one.
    // A delegate removed (or cleared) before its turn is not called; an owned one is kept alive
    // until the raise is past it.
    void Raise(Args... args) {
        std::vector<EventEntry<DelegateType>> snapshot;
        {
            std::lock_guard<std::mutex> lock(this->lock_);
            if (list_.empty()) {
                return;
            }
            snapshot.reserve(list_.size());
            for (const auto& entry : list_) {
                snapshot.push_back(entry);
                if (entry.owned) {
                    entry.delegate->PinForRaise();
                }
            }
        }
        for (const auto& entry : snapshot) {
            if (StillListed(entry.id)) {
                (*entry.delegate)(args...);
            }
            if (entry.owned && entry.delegate->UnpinAfterRaise()) {
                delete entry.delegate;
            }
        }
    }
    void operator()(Args... args) { Raise(args...); }

protected:
    bool StillListed(uint64_t id) const {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& entry : list_) {
            if (entry.id == id) {
                return true;
            }
        }
        return false;
    }

    mutable std::mutex lock_;
    std::list<EventEntry<DelegateType>> list_;
    uint64_t nextId_ = 1;
};

} // namespace detail

// An ordered list of delegates raised together. Safe to raise, add to, remove from and clear
// from several threads; a delegate the event does not own must outlive a raise that is under way
// when it is removed.
template <class A1 = void, class A2 = void, class A3 = void, class A4 = void, class A5 = void,
          class A6 = void, class A7 = void, class A8 = void>
class Event : public detail::EventRaise<Delegate<A1, A2, A3, A4, A5, A6, A7, A8>,
                                        detail::ArgList<A1, A2, A3, A4, A5, A6, A7, A8>> {
    using Entry = detail::EventEntry<Delegate<A1, A2, A3, A4, A5, A6, A7, A8>>;

public:
    using DelegateType = Delegate<A1, A2, A3, A4, A5, A6, A7, A8>;

    Event() = default;
    // Copies share the delegates with the original.
    Event(const Event& other) {
        for (const Entry& entry : other.Entries()) {
            Hold(entry.delegate, entry.owned);
        }
    }
    Event& operator=(const Event& other) {
        if (this != &other) {
            const std::vector<Entry> entries = other.Entries();
            Clear();
            for (const Entry& entry : entries) {
                Hold(entry.delegate, entry.owned);
            }
        }
        return *this;
    }
    ~Event() { Clear(); }

    Event& operator+=(DelegateType* d) {
        if (d != nullptr) {
            d->heldByEvent = true;
            Hold(d, d->autoDelete);
        }
        return *this;
    }
    Event& operator+=(void* d) { return *this += static_cast<DelegateType*>(d); }

    // Removes every entry of d; d itself is neither deleted nor changed.
    Event& operator-=(DelegateType* d) {
        std::lock_guard<std::mutex> lock(this->lock_);
        for (auto it = this->list_.begin(); it != this->list_.end();) {
            if (it->delegate == d) {
                if (it->owned) {
                    --d->eventEntries_;
                }
                it = this->list_.erase(it);
            } else {
                ++it;
            }
        }
        return *this;
    }
    Event& operator-=(void* d) { return *this -= static_cast<DelegateType*>(d); }

    // Empties the list and deletes the auto-delete delegates that no other entry (or raise under
    // way) refers to.
    void Clear() {
        std::list<Entry> entries;
        {
            std::lock_guard<std::mutex> lock(this->lock_);
            entries.swap(this->list_);
        }
        for (const Entry& entry : entries) {
            if (entry.owned && --entry.delegate->eventEntries_ == 0 && entry.delegate->LastEntryCleared()) {
                delete entry.delegate;
            }
        }
    }

    int Count() const {
        std::lock_guard<std::mutex> lock(this->lock_);
        return static_cast<int>(this->list_.size());
    }
    bool IsEmpty() const { return Count() == 0; }

private:
    std::vector<Entry> Entries() const {
        std::lock_guard<std::mutex> lock(this->lock_);
        return std::vector<Entry>(this->list_.begin(), this->list_.end());
    }
    void Hold(DelegateType* d, bool owned) {
        std::lock_guard<std::mutex> lock(this->lock_);
        if (owned) {
            ++d->eventEntries_;
            d->raiseHolds_.fetch_and(~1); // listed again: no longer waiting to be deleted
        }
        this->list_.push_back(Entry{d, owned, this->nextId_++});
    }
};

} // namespace nodaralib
