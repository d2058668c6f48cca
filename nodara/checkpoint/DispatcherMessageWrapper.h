#pragma once

#include "nodara/base/Delegate.h"
#include "nodara/checkpoint/CheckPointMessage.h"
#include "nodara/types/IPEndPoint.h"

#include <cstdint>

namespace nodaralib {

// Completion of one queued message: the message and whether it was acknowledged (or, for a
// message that needs no acknowledgement, sent).
using DispatcherCallback = Delegate<CheckPointMessage&, bool>;

// One message waiting in the UDP send queue.
struct DispatcherMessageWrapper {
    CheckPointMessage message;
    // Monotonic milliseconds; 0 = not sent yet.
    uint64_t firstSendTime = 0;
    uint64_t lastSendTime = 0;
    // Not owned; may be null. An auto-delete delegate frees itself after its one call.
    DispatcherCallback* callback = nullptr;
    IPEndPoint destination;
    // Kept with the entry; the socket's own time-to-live applies.
    short timeToLive = 0;
    bool noAck = false;
};

} // namespace nodaralib
