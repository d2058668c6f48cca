#pragma once

#include "client/hostcomm/CommClient.h"

#include <cstdint>
#include <memory>

namespace hostcomm {

// Destroys connection clients on a thread of its own. A client's destructor
// joins its engine's worker, so the client must not be destroyed on that
// worker, nor on another worker that may hold a lock the engine's worker waits
// for. Where the last reference may be dropped on such a thread, the client is
// handed over here instead.
//
// Lock order: the reaper's lock guards its queue only; it is never held while
// a client is destroyed, and it is taken under no other lock.
void ReapClient(std::unique_ptr<CCommClient> client);

// Waits until every client handed over so far is destroyed; false on the
// time-out. On the user-interface thread it serves what workers send to it
// meanwhile (so a worker that sends while it ends cannot deadlock the wait).
bool WaitForReapedClients(uint32_t timeoutMs);

} // namespace hostcomm
