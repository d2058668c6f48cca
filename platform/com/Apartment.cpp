/*
 * Keeps the apartments each thread has entered as a stack of its own, innermost last, and lets the
 * top one decide how that thread waits.
 */
#include "platform/com/Apartment.h"

#include <vector>

namespace plat::com {

namespace {
thread_local std::vector<std::shared_ptr<Apartment>> t_apartments;
}

void EnterApartment(std::shared_ptr<Apartment> apartment) {
    t_apartments.push_back(std::move(apartment));
}

void LeaveApartment() {
    if (!t_apartments.empty()) {
        t_apartments.pop_back();
    }
}

std::shared_ptr<Apartment> CurrentApartment() {
    return t_apartments.empty() ? nullptr : t_apartments.back();
}

void WaitServingCalls(const std::function<bool()>& done, const std::function<void()>& wait) {
    // An apartment entered on a thread it does not belong to cannot serve calls there, so wait()
    // is used.
    if (auto apartment = CurrentApartment(); apartment && apartment->IsCurrentThread()) {
        apartment->WaitUntil(done);
        return;
    }
    wait();
}

} // namespace plat::com
