#pragma once

#include "nodara/base/Event.h"
#include "nodara/base/NodaraBase.h"
#include "nodara/checkpoint/CheckPointMessage.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/types/IPEndPoint.h"

#include <atomic>
#include <cstdint>

namespace nodaralib {

enum class DispatcherType : int { UDP = 1, TCP = 2 };

// Carries rendezvous messages between the connection manager and the checkpoint server. Every
// outcome leaves through the events, raised on the dispatcher's own threads (or on the caller's
// thread where a subclass says so). Subscribe before the first message can arrive: events hold
// no lock of their own.
class DispatcherBase : public NodaraBase {
public:
    DispatcherBase() = default;
    DispatcherBase(const DispatcherBase&) = delete;
    DispatcherBase& operator=(const DispatcherBase&) = delete;
    ~DispatcherBase() override = default;

    virtual DispatcherType getTypeOfDispatcher() const = 0;
    // Monotonic milliseconds of the last socket recovery.
    virtual uint64_t GetLastRecoverTime() const { return lastRecoverTime_.load(); }
    // A copy: the bind point changes on the dispatcher's threads when the socket is recovered.
    virtual IPEndPoint getBindPoint() const = 0;

    // A queued message was acknowledged, or a message that needs no acknowledgement was sent.
    Event<CheckPointMessage&> onMessageSentSuccess;
    // A message arrived from the given end point.
    Event<DispatcherBase*, CheckPointMessage&, IPEndPoint> onReceiveMessage;
    // A queued message was not acknowledged in time, or could not be sent at all.
    Event<DispatcherBase*, CheckPointMessage&> onMessageTimeout;
    // Waiting on or reading from the socket failed.
    Event<DispatcherBase*> onDispatcherSocketError;

protected:
    std::atomic<bool> disposed_{false};
    std::atomic<uint64_t> lastReceiveTime_{0};
    std::atomic<uint64_t> lastSendTime_{0};
    std::atomic<uint64_t> lastRecoverTime_{0};
    std::atomic<int> messageTimeoutMs_{0};
};

} // namespace nodaralib
