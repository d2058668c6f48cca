#pragma once

#include "nodara/base/Delegate.h"
#include "nodara/types/Guid.h"
#include "nodara/types/Peer.h"

#include <string>

namespace nodaralib {

class ConnectionManager;

// Which transport the checkpoint session uses, and which kind of tunnel a connect asks for.
enum ConnectionType : int { UDP = 0, TCP = 1 };

enum class ConnectionManagerStatus : int { None = 0, Connecting = 1, Connected = 2, Down = 3 };

enum class SessionFailReason : int {
    NONE = 0,
    TIMEOUT_EXPIRED = 1,
    AUTHENTFICATION_FAILURE = 2,
    SERVER_UNREACHABLE = 3,
    CLIENT_ERROR = 4,
    API_VERSION_UNSUPPORTED = 5,
    UNEXPECTED_SERVER_REACTION = 6,
};

enum class PeerConnectFailureReason : int {
    NONE = 0,
    UNKNOWN = 1,
    PEER_NOT_FOUND = 2,
    TIMEOUT_EXPIRED = 3,
    REFUSED_BY_PEER = 4,
    HANDSHAKE_UNSUCCESSFUL = 5,
    OPERATION_FORBIDEN_ON_NETWORK = 6,
};

// Names as they appear in the log; "" outside the tables.
std::string ConnectionManagerStatusName(ConnectionManagerStatus status);
std::string SessionFailReasonName(SessionFailReason reason);
std::string PeerConnectFailureReasonName(PeerConnectFailureReason reason);

using OpenDelegate = Delegate<ConnectionManager*, bool, SessionFailReason>;
// results, count, success, query id, page, page limit, total
using QueryResultDelegate = Delegate<Peer*, int, bool, Guid*, int, int, int>;
// remote peer (or null), target secondary id, target id, transaction id, success, reason
using ConnectResultDelegate = Delegate<Peer*, Guid*, Guid*, Guid*, bool, PeerConnectFailureReason>;
using InstantMessageResultDelegate = Delegate<Guid*, bool>;
// manager, requesting peer, tunnel kind, answer
using AcceptResolverDelegate = Delegate<ConnectionManager*, Peer*, ConnectionType, bool*>;
using DelayedCall = Delegate<>;

} // namespace nodaralib
