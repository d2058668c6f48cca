#pragma once

#include "nodara/base/Delegate.h"

#include <list>
#include <vector>

namespace nodaralib {

namespace detail {

template <class DelegateType> struct EventEntry {
    DelegateType* delegate;
    // The delegate was auto-delete when added: the events that list it own it. Other delegates
    // belong to someone else and may be gone before the event; the event never touches them
    // again except to call them.
    bool owned;
};

template <class DelegateType, class List> class EventRaise;

template <class DelegateType, class... Args> class EventRaise<DelegateType, TypeList<Args...>> {
public:
    // Calls every listed delegate in order; arguments passed by value are copied for each one.
    void Raise(Args... args) {
        if (list_.empty()) {
            return;
        }
        // A handler may remove itself (or others) while the event is raised.
        std::vector<DelegateType*> snapshot;
        snapshot.reserve(list_.size());
        for (const auto& entry : list_) {
            snapshot.push_back(entry.delegate);
        }
        for (DelegateType* d : snapshot) {
            (*d)(args...);
        }
    }
    void operator()(Args... args) { Raise(args...); }

protected:
    std::list<EventEntry<DelegateType>> list_;
};

} // namespace detail

// An ordered list of delegates raised together. Holds no lock of its own.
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
        for (const Entry& entry : other.list_) {
            Hold(entry);
        }
    }
    Event& operator=(const Event& other) {
        if (this != &other) {
            Clear();
            for (const Entry& entry : other.list_) {
                Hold(entry);
            }
        }
        return *this;
    }
    ~Event() { Clear(); }

    Event& operator+=(DelegateType* d) {
        if (d != nullptr) {
            d->heldByEvent = true;
            Hold(Entry{d, d->autoDelete});
        }
        return *this;
    }
    Event& operator+=(void* d) { return *this += static_cast<DelegateType*>(d); }

    // Removes every entry of d; d itself is neither deleted nor changed.
    Event& operator-=(DelegateType* d) {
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

    // Empties the list and deletes the auto-delete delegates that no other entry refers to.
    void Clear() {
        std::list<Entry> entries;
        entries.swap(this->list_);
        for (const Entry& entry : entries) {
            if (entry.owned && --entry.delegate->eventEntries_ == 0) {
                delete entry.delegate;
            }
        }
    }

    int Count() const { return static_cast<int>(this->list_.size()); }
    bool IsEmpty() const { return this->list_.empty(); }

private:
    void Hold(const Entry& entry) {
        if (entry.owned) {
            ++entry.delegate->eventEntries_;
        }
        this->list_.push_back(entry);
    }
};

} // namespace nodaralib
