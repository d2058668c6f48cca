#pragma once

#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"

#include <mutex>

namespace nodaralib::detail {

// Which senders a UDP dispatcher listens to. Anyone could otherwise make us acknowledge a forged
// message or hand the session a redirect, so the owner names the server: its address while it
// probes the server's ports, then the one end point it talks to. Without a rule all are heard.
class SourceRule {
public:
    void AcceptAny() { Set(Kind::Any, IPEndPoint::ANY); }
    void AcceptAddress(const IP4Address& address) { Set(Kind::Address, IPEndPoint(address, 0)); }
    void AcceptEndPoint(const IPEndPoint& endPoint) { Set(Kind::EndPoint, endPoint); }

    bool Accepts(const IPEndPoint& sender) const {
        std::lock_guard<std::mutex> lock(mutex_);
        switch (kind_) {
        case Kind::Any:
            return true;
        case Kind::Address:
            return sender.GetAddress() == accepted_.GetAddress();
        case Kind::EndPoint:
            return sender == accepted_;
        }
        return false;
    }

private:
    enum class Kind { Any, Address, EndPoint };

    void Set(Kind kind, const IPEndPoint& accepted) {
        std::lock_guard<std::mutex> lock(mutex_);
        kind_ = kind;
        accepted_ = accepted;
    }

    mutable std::mutex mutex_;
    Kind kind_ = Kind::Any;
    IPEndPoint accepted_;
};

} // namespace nodaralib::detail
