/*
 * Carries the peer traffic that goes through the checkpoint server: peer queries, connection
 * requests and consents, instant messages and state tracking. A query, a connect request or an
 * instant message sent over UDP is entered in a table under its transaction id before it is sent;
 * an answer, an acknowledgement, a send timeout or an expiry pass later takes it out and reports
 * the outcome. Each table has its own mutex, and workerWakes_ is told when the next expiry pass is
 * due. An approved connection leaves the table and moves on to the handshake service, which comes
 * back through OnHandshakeComplete.
 */
#include "nodara/manager/ConnectionManager.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/UDPCPMessageDispatcher.h"
#include "nodara/index/VNManager.h"
#include "nodara/manager/FunctionDelegate.h"

#include <tinyxml2.h>

namespace nodaralib {

namespace {
constexpr int DefaultPageLimit = 64;
constexpr int MaxPageLimit = 256;
constexpr int MaxFragments = 65535;

bool IsType(const CheckPointMessage& m, CheckPointMessageType type) {
    return m.messageType == static_cast<int>(type);
}

// Translates the value of a negative connect response into a failure reason. HandleConnectResponse
// also comes here with a value of 1 when the response carries no peer record; that case ends in
// the default branch as UNKNOWN.
PeerConnectFailureReason RefusalReason(int value) {
    switch (value) {
    case -4:
        return PeerConnectFailureReason::REFUSED_BY_PEER;
    case -2:
        return PeerConnectFailureReason::PEER_NOT_FOUND;
    case -6:
        return PeerConnectFailureReason::OPERATION_FORBIDEN_ON_NETWORK;
    default:
        return PeerConnectFailureReason::UNKNOWN;
    }
}
} // namespace

// ---- queries ----

Guid ConnectionManager::Query(const std::string& filter, QueryResultDelegate* whenDone, int page, int pageLimit) {
    // A limit of 0 or less becomes 64 and one of 1000 becomes 256, while 50 is kept as it is. The
    // value settled here is also the one stored with the pending query and handed back to the
    // delegates.
    if (pageLimit <= 0) {
        pageLimit = DefaultPageLimit;
    } else if (pageLimit > MaxPageLimit) {
        pageLimit = MaxPageLimit;
    }
    return SendQuery(filter, whenDone, page, pageLimit);
}

// Goes straight to SendQuery, because the other overload would turn the page limit 0 into the
// default of 64.
Guid ConnectionManager::Query(const Guid& peerId, QueryResultDelegate* whenDone) {
    // Page and page limit 0 travel as they are: one record is asked for.
    return SendQuery("_id: ObjectId(\"" + VNManager::IndexHandleFromGuid(peerId) + "\")", whenDone, 0, 0);
}

// Wraps the filter in a q element, registers the query under the transaction id of the message and
// sends it. It throws without a connection. The outcome arrives later through FinishQuery, so
// whenDone has to stay alive until then.
Guid ConnectionManager::SendQuery(const std::string& filter, QueryResultDelegate* whenDone, int page, int pageLimit) {
    CheckNotDisposed();
    if (!CurrentDispatcher()) {
        throw nodara_exception(nodara_exception::InstantMessageNoConnection);
    }
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* q = document.NewElement("q");
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        q->SetAttribute("ApplicationUID", token2_.ToString().c_str());
    }
    q->SetAttribute("page", page);
    q->SetAttribute("pageLimit", pageLimit);
    // Set as element text and not pasted into a string, so the printer escapes characters such as
    // < and & in the filter.
    q->SetText(filter.c_str());
    document.InsertEndChild(q);
    // Without a file the printer writes to its own memory, which CStr reads below.
    tinyxml2::XMLPrinter printer(nullptr, false);
    document.Print(&printer);

    CheckPointMessage request;
    request.messageType = static_cast<int>(CheckPointMessageType::QueryPeersRequest);
    request.peerId = localPeer.id;
    request.query = printer.CStr();
    {
        // The entry has to be in the table before SendRequest runs: an answer that finds no entry
        // is dropped by HandleQueryResponse.
        std::lock_guard<std::mutex> lock(queryMutex_);
        PendingQuery pending;
        pending.created = MonotonicMilisec();
        pending.queryId = request.transactionId;
        pending.whenDone = whenDone;
        pending.page = page;
        pending.pageLimit = pageLimit;
        // ExpireQueries tests for strictly later than created plus the timeout, so the extra
        // millisecond makes this the first moment at which the test can succeed. A wake-up one
        // millisecond earlier would find the query still valid.
        const uint64_t expiry = pending.created + UDP_RESULT_REQUEST_TIMEOUT + 1;
        queries_.emplace(request.transactionId, std::move(pending));
        workerWakes_.At(expiry);
    }
    // The result of the send is not looked at here. A query that never gets out ends through
    // Dispatcher_onMessageTimeout or ExpireQueries.
    SendRequest(request);
    return request.transactionId;
}

// Reports the outcome first to the event and then to the query's own delegate, and erases the
// entry last. The caller holds queryMutex_, and the delegates run under it. The iterator is
// invalid after the call.
void ConnectionManager::FinishQuery(std::map<Guid, PendingQuery>::iterator it, bool success, int total) {
    PendingQuery& q = it->second;
    // The id and the result pointer refer to this copy and to the entry's own vector, so receivers
    // may use them only during the call and must copy any peers they want to keep.
    Guid id = q.queryId;
    Peer* results = q.results.empty() ? nullptr : q.results.data();
    const int count = static_cast<int>(q.results.size());
    onQueryResult.Raise(results, count, success, &id, q.page, q.pageLimit, total);
    if (q.whenDone != nullptr) {
        (*q.whenDone)(results, count, success, &id, q.page, q.pageLimit, total);
    }
    queries_.erase(it);
}

// Collects the peers of one answer. A result may be spread over several messages with the same
// transaction id, so the query stays in the table until enough records have come in or the wait
// runs out.
void ConnectionManager::HandleQueryResponse(CheckPointMessage& message) {
    std::lock_guard<std::mutex> lock(queryMutex_);
    auto it = queries_.find(message.transactionId);
    if (it == queries_.end()) {
        return;
    }
    PendingQuery& q = it->second;
    const int total = message.value;
    if (total > 0) {
        const int expected = ExpectedQueryResults(total, q.page, q.pageLimit);
        // A negative capacity marks a query that has had no positive answer yet. Later answers
        // with another total leave the first limit in place.
        if (q.capacity < 0) {
            q.capacity = expected;
        }
        // Results grow with the peers that really arrive, never beyond the first expectation.
        for (const Peer& peer : message.peers) {
            if (static_cast<int>(q.results.size()) >= q.capacity) {
                break;
            }
            q.results.push_back(peer);
        }
        q.total = total;
        const int received = static_cast<int>(q.results.size());
        // With a page limit of 64 and a total of 10, the tenth record completes the query through
        // the first test. With a total of 100 a full page of 64 does it through the second, and a
        // shorter last page ends at the expected count. With page limit 0 only the total counts.
        if (received == total || (q.pageLimit != 0 && (received == q.pageLimit || received == expected))) {
            FinishQuery(it, true, total);
            WriteLogEntry("Pending peer query request has been completed with success!");
            return;
        }
    } else if (total < 0) {
        FinishQuery(it, false, 0);
        WriteLogEntry("Pending peer query request has been unsuccessfull ERROR returned!");
        return;
    }
    // Reached while records are still outstanding, and also for a total of 0. Every such answer
    // restarts the timeout, so a slow but steady series of answers does not expire.
    q.lastResponse = MonotonicMilisec();
    workerWakes_.At(q.lastResponse + UDP_RESULT_REQUEST_TIMEOUT + 1);
}

// Ends queries whose wait has run out. lastResponse is 0 until the first answer that leaves the
// query open; from then on the time counts from the latest answer, and the records gathered so far
// are delivered with success set to false.
void ConnectionManager::ExpireQueries(uint64_t now) {
    std::lock_guard<std::mutex> lock(queryMutex_);
    for (auto it = queries_.begin(); it != queries_.end();) {
        // Taken before FinishQuery erases the current entry, which would leave nothing to advance
        // from. Erasing from a map leaves the iterators to other entries valid.
        auto next = std::next(it);
        const PendingQuery& q = it->second;
        if (q.lastResponse == 0 && now > q.created + UDP_RESULT_REQUEST_TIMEOUT) {
            FinishQuery(it, false, 0);
            WriteLogEntry("Pending peer query request has expired");
        } else if (q.lastResponse != 0 && now > q.lastResponse + UDP_RESULT_REQUEST_TIMEOUT) {
            FinishQuery(it, false, q.total);
            WriteLogEntry("Pending peer query request has expired, part of result is returned");
        }
        it = next;
    }
}

// ---- connections ----

Guid ConnectionManager::Connect(Peer& peer, ConnectionType type, const IPEndPoint& local,
                                ConnectResultDelegate* whenDone) {
    // Guid::Empty means that the caller has no transaction id of its own, so the one made with the
    // message is used.
    return Connect(peer.secondaryId, peer.id, type, Guid::Empty, local, whenDone);
}

Guid ConnectionManager::Connect(Peer& peer, ConnectionType type, const Guid& transactionId, const IPEndPoint& local,
                                ConnectResultDelegate* whenDone) {
    return Connect(peer.secondaryId, peer.id, type, transactionId, local, whenDone);
}

Guid ConnectionManager::Connect(const Guid& secondaryId, const Guid& id, ConnectionType type, const IPEndPoint& local,
                                ConnectResultDelegate* whenDone) {
    return Connect(secondaryId, id, type, Guid::Empty, local, whenDone);
}

// All other Connect overloads end here. The request is stored whole, because FailConnect takes the
// target ids from it and HandleConnectResponse needs the local end point for the handshake.
Guid ConnectionManager::Connect(const Guid& secondaryId, const Guid& id, ConnectionType type,
                                const Guid& transactionId, const IPEndPoint& local, ConnectResultDelegate* whenDone) {
    CheckNotDisposed();
    if (!CurrentDispatcher()) {
        throw nodara_exception(nodara_exception::InstantMessageNoConnection);
    }
    WriteLogEntry("Connect started, Peer: " + id.ToString());
    CheckPointMessage request;
    request.messageType = static_cast<int>(CheckPointMessageType::PeerConnectRequest);
    request.connectionType = static_cast<int>(type);
    request.peerId = localPeer.id;
    request.connectTargetId = id;
    request.connectTargetSecondaryId = secondaryId;
    // A given id replaces the message's own and becomes the key in connects_, so the caller can
    // recognise later events by an id it already knows.
    if (!(transactionId == Guid::Empty)) {
        request.transactionId = transactionId;
    }
    {
        std::lock_guard<std::mutex> lock(connectMutex_);
        // Assignment and not emplace: a second request with the same transaction id replaces the
        // first one and its delegate, and starts a new timeout.
        connects_[request.transactionId] = PendingConnect{MonotonicMilisec(), request, local, whenDone};
        workerWakes_.At(connects_[request.transactionId].created + UDP_RESULT_REQUEST_TIMEOUT + 1);
    }
    SendRequest(request);
    return request.transactionId;
}

// Reports a failed connect request to the event and then to the request's delegate. It leaves
// connects_ alone, so removing the entry is up to the caller, before or after this call.
void ConnectionManager::FailConnect(PendingConnect& pending, const Guid& transactionId,
                                    PeerConnectFailureReason reason) {
    // The delegates take plain pointers to modifiable ids, so they get local copies and cannot
    // change the stored request or the map key.
    Guid secondary = pending.request.connectTargetSecondaryId;
    Guid target = pending.request.connectTargetId;
    Guid transaction = transactionId;
    onRequestedConnectFailed.Raise(&secondary, &target, &transaction, reason);
    if (pending.whenDone != nullptr) {
        (*pending.whenDone)(nullptr, &secondary, &target, &transaction, false, reason);
    }
}

// Hands the data of an approved connection to the handshake service. Role 1 is the side that asked
// for the connection, role 2 the side that accepted it. On false the caller has to report the
// failure itself.
bool ConnectionManager::StartHandshake(const CheckPointMessage& message, int role, const IPEndPoint& bind,
                                       ConnectResultDelegate* whenDone) {
    if (!services_.handshake || message.peers.empty()) {
        return false;
    }
    HandshakeRequest request;
    request.handshakeEndPoint = message.handshakeEndPoint;
    request.handshakeId = message.handshakeId;
    request.sessionToken = message.sessionToken;
    request.transactionId = message.transactionId;
    request.remotePeer = message.peers.front();
    request.connectionType = message.connectionType;
    request.role = role;
    request.requestedBind = bind;
    const Guid transaction = message.transactionId;
    // The completion gets the transaction id and role by value, since the message is gone by the
    // time it runs. It also keeps this and whenDone as bare pointers, so both must still exist
    // then.
    return services_.handshake->Start(request, [this, transaction, role, whenDone](bool success, Peer remote) {
        OnHandshakeComplete(success, std::move(remote), transaction, role, whenDone);
    });
}

// Takes the pending request out of the table and then either reports the refusal or starts the
// handshake as role 1.
void ConnectionManager::HandleConnectResponse(CheckPointMessage& message) {
    if (!(message.peerId == localPeer.id)) {
        return;
    }
    std::lock_guard<std::mutex> lock(connectMutex_);
    auto it = connects_.find(message.transactionId);
    if (it == connects_.end()) {
        return;
    }
    // Copied and erased before anything else happens, so a repeated response finds no entry and
    // ExpireConnects cannot report a timeout for a handshake under way.
    PendingConnect pending = it->second;
    connects_.erase(it);
    // A handshake with this id already exists, so a second one is not started.
    if (services_.handshake && services_.handshake->Exists(message.handshakeId)) {
        return;
    }
    const std::string target = pending.request.connectTargetId.ToString();
    // Approval takes a value of at least 1 that is not the NoValue marker, plus a peer record to
    // connect to. A value of -4, for example, is reported as REFUSED_BY_PEER.
    if (message.value < 1 || message.value == CheckPointMessage::NoValue || message.peers.empty()) {
        const auto reason = RefusalReason(message.value);
        FailConnect(pending, message.transactionId, reason);
        WriteLogEntry("Peer Connect Response (Peer:" + target +
                      ") indicates that connection is not approved:" + PeerConnectFailureReasonName(reason));
        return;
    }
    WriteLogEntry("Peer Connect Response (Peer:" + target +
                  ") indicates that connection is approved. Initialising Handshake client...");
    // Brought up to date before the handshake starts, because handshake clients read localPeer
    // through HandshakeLink::LocalPeer. The two flags are set by the port control check, which
    // runs on its own thread and may finish at any time.
    localPeer.portMappingAvailable = _CanUseUPNP || _CanUseNATPNP;
    if (!StartHandshake(message, 1, pending.local, pending.whenDone)) {
        FailConnect(pending, message.transactionId, PeerConnectFailureReason::UNKNOWN);
        WriteLogEntry("Peer Connect Response (Peer:" + target +
                      ") indicates that connection is not approved. \nError creating handshake client!");
    }
}

// Returns true only if the message belonged to a pending connect request, so the caller can tell
// whether the answer has been dealt with here.
bool ConnectionManager::HandleConnectNotFound(CheckPointMessage& message) {
    std::lock_guard<std::mutex> lock(connectMutex_);
    auto it = connects_.find(message.transactionId);
    if (it == connects_.end() || !IsType(it->second.request, CheckPointMessageType::PeerConnectRequest)) {
        return false;
    }
    WriteLogEntry("NOT FOUND MESSAGE RECEIVED");
    PendingConnect pending = it->second;
    connects_.erase(it);
    FailConnect(pending, message.transactionId, PeerConnectFailureReason::PEER_NOT_FOUND);
    return true;
}

// Fails requests that got no response in time. Only unanswered requests are still in the table,
// since HandleConnectResponse removes an entry before its handshake starts.
void ConnectionManager::ExpireConnects(uint64_t now) {
    std::lock_guard<std::mutex> lock(connectMutex_);
    for (auto it = connects_.begin(); it != connects_.end();) {
        if (now > it->second.created + UDP_RESULT_REQUEST_TIMEOUT) {
            FailConnect(it->second, it->first, PeerConnectFailureReason::TIMEOUT_EXPIRED);
            WriteLogEntry("Pending connect request (" +
                          std::string(it->second.request.connectionType == ConnectionType::TCP ? "TCP" : "UDP") +
                          ") has expired");
            // The entry goes after the report and the log line, which both still read it. Erase
            // returns the next valid iterator.
            it = connects_.erase(it);
        } else {
            ++it;
        }
    }
}

// Decides on a connection another peer asks for, starts the handshake as role 2 if it is approved,
// and answers in either case, so the requester also hears about a refusal.
void ConnectionManager::HandleAcceptRequest(CheckPointMessage& message) {
    if (!(message.peerId == localPeer.id)) {
        return;
    }
    WriteLogEntry("Peer Accept Request received, Peer:" + message.peerId.ToString());
    bool answer = true;
    Peer requester = message.peers.empty() ? Peer() : message.peers.front();
    // Without a resolver the request is approved. With one, the answer starts as false, so a
    // resolver that leaves it untouched refuses.
    if (AcceptResolverDelegate* resolver = resolver_.load()) {
        answer = false;
        (*resolver)(this, &requester, static_cast<ConnectionType>(message.connectionType == 0 ? 0 : 1), &answer);
    }
    if (!answer) {
        WriteLogEntry("Requested connection acception is not approved");
    } else {
        WriteLogEntry("Connection acception is approved, initialising handshake client");
        // A repeated request whose handshake already exists skips the start but is still answered
        // with consent.
        if (!message.peers.empty() && !(services_.handshake && services_.handshake->Exists(message.handshakeId))) {
            localPeer.portMappingAvailable = _CanUseUPNP || _CanUseNATPNP;
            if (!StartHandshake(message, 2, IPEndPoint::ANY, nullptr)) {
                // No room for another attempt: the requester hears a refusal, not a consent
                // nobody acts on.
                answer = false;
                WriteLogEntry("Handshake client could not be started, connection acception withdrawn");
            }
        }
    }
    CheckPointMessage response;
    response.messageType = static_cast<int>(CheckPointMessageType::PeerAcceptResponse);
    // The response repeats the transaction and handshake ids of the request, which is how the
    // other side matches it to its own entry. localPeer is attached as the record of the accepting
    // peer.
    response.transactionId = message.transactionId;
    response.value = answer ? 1 : 0;
    response.handshakeId = message.handshakeId;
    response.handshakeEndPoint = message.handshakeEndPoint;
    response.connectionType = message.connectionType;
    response.peers = {requester};
    response.peerId = localPeer.id;
    response.peer = localPeer;
    SendRequest(response);
    WriteLogEntry("Outcome of connection acception reported back to checkpoint server");
}

// Receives the outcome of both kinds of handshake. Role 2 raises the incoming events, any other
// role the requested ones, and whenDone follows after the event. HandleAcceptRequest passes no
// delegate, so incoming tunnels are reported by event alone.
void ConnectionManager::OnHandshakeComplete(bool success, Peer remote, Guid transactionId, int role,
                                            ConnectResultDelegate* whenDone) {
    // A handshake can end after the manager has been disposed; its result is then dropped without
    // any event.
    if (disposed_) {
        return;
    }
    WriteLogEntry("Handshake procedure is completed");
    Guid secondary = remote.secondaryId;
    Guid id = remote.id;
    const bool incoming = role == 2;
    if (success) {
        WriteLogEntry(incoming ? "Tunnel for incoming connection is created" : "Tunnel for requested connection is created");
        if (incoming) {
            onIncomingTunnelCreated.Raise(&remote, &transactionId);
        } else {
            onRequestedTunnelCreated.Raise(&remote, &transactionId);
        }
        if (whenDone != nullptr) {
            (*whenDone)(&remote, &secondary, &id, &transactionId, true, PeerConnectFailureReason::NONE);
        }
        return;
    }
    const auto reason = PeerConnectFailureReason::HANDSHAKE_UNSUCCESSFUL;
    WriteLogEntry(std::string(incoming ? "Tunnel for incoming connection is not created:"
                                       : "Tunnel for requested connection is not created:") +
                  PeerConnectFailureReasonName(reason));
    if (incoming) {
        onIncomingConnectFailed.Raise(&secondary, &id, &transactionId, reason);
    } else {
        onRequestedConnectFailed.Raise(&secondary, &id, &transactionId, reason);
    }
    if (whenDone != nullptr) {
        (*whenDone)(&remote, &secondary, &id, &transactionId, false, reason);
    }
}

// ---- instant messages ----

Guid ConnectionManager::SendInstantMessage(Peer& peer, const unsigned char* data, int length, int kind,
                                           InstantMessageResultDelegate* whenDone) {
    return SendInstantMessage(peer.secondaryId, peer.id, data, length, kind, whenDone);
}

Guid ConnectionManager::SendInstantMessage(Peer& peer, const std::string& text, int kind,
                                           InstantMessageResultDelegate* whenDone) {
    return SendInstantMessage(peer.secondaryId, peer.id, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()), kind, whenDone);
}

Guid ConnectionManager::SendInstantMessage(const Guid& secondaryId, const Guid& id, const std::string& text, int kind,
                                           InstantMessageResultDelegate* whenDone) {
    return SendInstantMessage(secondaryId, id, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()), kind, whenDone);
}

// Splits the data into fragments that share one transaction id and sends them in order. Over UDP
// the result comes from acknowledgements or a timeout, over TCP directly from the writes. Too long
// a message or a missing connection throws before anything is sent.
Guid ConnectionManager::SendInstantMessage(const Guid& secondaryId, const Guid& id, const unsigned char* data,
                                           int length, int kind, InstantMessageResultDelegate* whenDone) {
    CheckNotDisposed();
    if (length < 0 || length > MaxInstantMessageLength) {
        throw nodara_exception(nodara_exception::InstantMessageTooLong);
    }
    // Rounds up: one byte more than two full fragments gives 3. An empty message would give 0, so
    // the lower limit of 1 makes sure that one fragment without data still goes out.
    const int fragments = std::max(1, (length + InstantMessageFragment - 1) / InstantMessageFragment);
    // The fragment count travels in 16 bits.
    if (fragments > MaxFragments) {
        throw nodara_exception(nodara_exception::InstantMessageTooLong);
    }
    auto dispatcher = CurrentDispatcher();
    if (!dispatcher) {
        throw nodara_exception(nodara_exception::InstantMessageNoConnection);
    }
    const bool overTcp = dispatcher->getTypeOfDispatcher() == DispatcherType::TCP;
    const Guid transaction = Guid::NewGuid();
    if (!overTcp) {
        // Registered before the first send, because an acknowledgement may arrive while the loop
        // is still running and would otherwise not be counted.
        std::lock_guard<std::mutex> lock(outgoingMutex_);
        outgoing_[transaction] = OutgoingMessage{fragments, 0, whenDone};
    }
    std::vector<Guid> queued;
    bool allWritten = true;
    for (int n = 1; n <= fragments; ++n) {
        CheckPointMessage m;
        m.messageType = static_cast<int>(CheckPointMessageType::InstantMessage);
        m.transactionId = transaction;
        m.peerId = localPeer.id;
        m.messageTargetId = id;
        m.messageTargetSecondaryId = secondaryId;
        m.messageKind = kind;
        // The count sits in the upper 16 bits and the number, starting at 1, in the lower ones.
        // Fragment 2 of 3 gives 3 * 65536 + 2 = 196610, which HandleInstantMessage takes apart
        // again. The shift is done unsigned, as counts from 32768 up would reach the sign bit.
        m.value = static_cast<int32_t>((static_cast<uint32_t>(fragments) << 16) | static_cast<uint32_t>(n));
        const int offset = (n - 1) * InstantMessageFragment;
        const int size = std::min(InstantMessageFragment, length - offset);
        if (size > 0) {
            // The send queue keeps the message after we return; the caller's bytes may not live on.
            auto copy = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
            std::copy_n(data + offset, size, copy.get());
            // The message takes over the copied buffer, so the unique_ptr has to let go of it
            // here.
            m.Data(copy.release(), size, true);
            m.waitForAck = true;
            if (queued.size() >= static_cast<size_t>(MaxUnackedFragments)) {
                // Keeps a sliding window: with a window of W, fragment W + 1 waits for fragment 1,
                // fragment W + 2 for fragment 2, and so on. The first W fragments wait for
                // nothing.
                m.waitForMessageId = queued[queued.size() - MaxUnackedFragments];
            }
        }
        queued.push_back(m.messageId);
        // SendRequest stands first on purpose. The other way round, one failed write would make
        // the && skip the sending of all later fragments.
        allWritten = SendRequest(m) && allWritten;
    }
    // Over TCP nothing is acknowledged: the result is known once the last fragment is written.
    if (overTcp && whenDone != nullptr) {
        // The delegate runs before this method returns, so the caller does not have the
        // transaction id yet and learns it from this argument.
        Guid id2 = transaction;
        (*whenDone)(&id2, allWritten);
    }
    return transaction;
}

// Counts acknowledged fragments. A message of 3 fragments succeeds with the third acknowledgement;
// the entry is then removed, so the success is reported once.
void ConnectionManager::Dispatcher_onMessageSentSuccess(CheckPointMessage& message) {
    if (disposed_ || !IsType(message, CheckPointMessageType::InstantMessage)) {
        return;
    }
    std::lock_guard<std::mutex> lock(outgoingMutex_);
    auto it = outgoing_.find(message.transactionId);
    if (it == outgoing_.end()) {
        return;
    }
    if (++it->second.acknowledged >= it->second.fragments) {
        // Copied because erasing the entry destroys the key and the delegate pointer that are
        // still needed below.
        Guid id = it->first;
        auto* whenDone = it->second.whenDone;
        outgoing_.erase(it);
        if (whenDone != nullptr) {
            (*whenDone)(&id, true);
        }
    }
}

// Ends whatever was waiting for a message the dispatcher has given up on, chosen by message type.
// Each branch first looks for its pending entry, so a timeout for something already finished has
// no further effect on it.
void ConnectionManager::Dispatcher_onMessageTimeout(DispatcherBase* dispatcher, CheckPointMessage& message) {
    if (disposed_) {
        return;
    }
    const auto type = static_cast<CheckPointMessageType>(message.messageType);
    // A lost message over UDP may mean that the connection itself is gone, so a keep-alive is
    // brought forward. A lost keep-alive is left out, otherwise each one would call for the next.
    if (type != CheckPointMessageType::KeepAlive && dispatcher != nullptr &&
        dispatcher->getTypeOfDispatcher() == DispatcherType::UDP) {
        KeepAliveSoon();
    }
    switch (type) {
    case CheckPointMessageType::AuthenticateRequest: {
        bool pending = false;
        bool haveKeepAlive = false;
        {
            // The lock covers just the reading of the state. It is released before the events and
            // StartAuth, since other code here takes sessionMutex_ too.
            std::lock_guard<std::mutex> lock(sessionMutex_);
            pending = message.transactionId == pendingAuth_;
            haveKeepAlive = keepAlive_ != nullptr;
        }
        // A timeout from an earlier attempt carries an old transaction id and must not take down
        // the session now being opened.
        if (!pending || status_ != ConnectionManagerStatus::Connecting) {
            return;
        }
        onSessionDown.Raise(this);
        SetStatus(ConnectionManagerStatus::Down);
        FailOpen(SessionFailReason::TIMEOUT_EXPIRED);
        WriteLogEntry("Session open failed, " + SessionFailReasonName(SessionFailReason::TIMEOUT_EXPIRED));
        if (autoReauth_ && dispatcher != nullptr && dispatcher->getTypeOfDispatcher() == DispatcherType::UDP) {
            if (!haveKeepAlive) {
                PrepareKeepAlive();
            } else {
                // Try again over UDP a little later.
                Delay(new FunctionDelegate<>([this] { StartAuth(0); }, true), TCP_DISPATCHER_RECOVER_DELAY);
            }
        }
        return;
    }
    case CheckPointMessageType::QueryPeersRequest: {
        std::lock_guard<std::mutex> lock(queryMutex_);
        auto it = queries_.find(message.transactionId);
        // A query that already has records did reach the server, so it is left to ExpireQueries,
        // which delivers the partial result.
        if (it != queries_.end() && it->second.results.empty()) {
            FinishQuery(it, false, 0);
            WriteLogEntry("Pending peer query request has expired becuse it could not be sent");
        }
        return;
    }
    case CheckPointMessageType::PeerConnectRequest: {
        std::lock_guard<std::mutex> lock(connectMutex_);
        auto it = connects_.find(message.transactionId);
        if (it != connects_.end()) {
            FailConnect(it->second, it->first, PeerConnectFailureReason::TIMEOUT_EXPIRED);
            WriteLogEntry("Pending peer connect request, tranasactionUID: " + it->first.ToString() + " has expired");
            // Erased last, as the log line above still reads the key through the iterator.
            connects_.erase(it);
        }
        return;
    }
    case CheckPointMessageType::InstantMessage: {
        InstantMessageResultDelegate* whenDone = nullptr;
        Guid id = message.transactionId;
        {
            std::lock_guard<std::mutex> lock(outgoingMutex_);
            auto it = outgoing_.find(id);
            // The first fragment to time out fails the whole message and removes the entry.
            // Timeouts of its other fragments stop here, so the failure is reported once.
            if (it == outgoing_.end()) {
                return;
            }
            whenDone = it->second.whenDone;
            onInstantMessageSent.Raise(&id, false);
            if (whenDone != nullptr) {
                (*whenDone)(&id, false);
            }
            outgoing_.erase(it);
        }
        WriteLogEntry("Instant message send operation timed out MessageUID: " + id.ToString());
        // The remaining fragments are useless without the lost one and are taken out of the send
        // queue. The cast gives null for a dispatcher of another kind and for a null pointer.
        if (auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher)) {
            udp->ClearTransactionFromSendQueue(id);
        }
        return;
    }
    case CheckPointMessageType::RegisterPeerStateTrack:
    case CheckPointMessageType::UnregisterPeerStateTrack:
    case CheckPointMessageType::PeerStateChanged: {
        WriteLogEntry(type == CheckPointMessageType::RegisterPeerStateTrack
                          ? "Peer state track registration cound not be performed becuse it could not be sent"
                      : type == CheckPointMessageType::UnregisterPeerStateTrack
                          ? "Peer state track un-registration cound not be performed becuse it could not be sent"
                          : "Brodcasting of state change cound not be performed becuse it could not be sent");
        // State requests are kept in no table, so the transaction id returned by the sending
        // method is all the receiver has to match this event with.
        Guid id = message.transactionId;
        onRequestNotSent.Raise(&id);
        return;
    }
    default:
        return;
    }
}

// Delivers a message at once if it has one fragment and otherwise collects the fragments until the
// set is complete. The value 196610, for example, splits into count 3 and number 2.
void ConnectionManager::HandleInstantMessage(CheckPointMessage& message) {
    const uint32_t value = static_cast<uint32_t>(message.value);
    const int count = static_cast<int>(value >> 16);
    const int number = static_cast<int>(value & 0xFFFFu);
    Guid target = message.messageTargetId;
    Guid secondary = message.messageTargetSecondaryId;
    Guid transaction = message.transactionId;
    // A single fragment needs neither the lock nor a copy: the receiver is given the message's own
    // buffer, valid only during the call. A count of 1 with any other number than 1 is dropped.
    if (count == 1) {
        if (number == 1) {
            onInstantMessage.Raise(&target, &secondary, &transaction, message.messageKind,
                                   const_cast<unsigned char*>(message.Data()), message.DataLenght());
        }
        return;
    }
    std::lock_guard<std::mutex> lock(reassemblyMutex_);
    const uint64_t now = MonotonicMilisec();
    // The sender's id is passed along with the transaction id, so the transaction id alone does
    // not decide which set a fragment joins. A negative length is raised to 0 before the cast,
    // which would otherwise turn it into a huge size.
    auto done = reassembly_.Add(
        message.peerId, transaction, count, number,
        std::span<const uint8_t>(message.Data(), static_cast<size_t>(std::max(message.DataLenght(), 0))), now);
    // Uses the same limit as ExpireReassembly, plus one millisecond so that the limit has been
    // passed when the worker wakes.
    workerWakes_.At(now + RequestTimeoutMs + 100 + 1);
    if (done) {
        onInstantMessage.Raise(&target, &secondary, &transaction, message.messageKind,
                               done->data.empty() ? nullptr : done->data.data(), static_cast<int>(done->data.size()));
    }
}

// Drops incomplete messages and only logs them; no event tells the application that a message was
// lost on the way in.
void ConnectionManager::ExpireReassembly(uint64_t now) {
    std::lock_guard<std::mutex> lock(reassemblyMutex_);
    for (const auto& expired : reassembly_.Expire(now, RequestTimeoutMs + 100)) {
        WriteLogEntry("Failed to receive fragmented instand message. Received " + std::to_string(expired.received) +
                      "/" + std::to_string(expired.count) + ", instant message UID:" +
                      expired.transactionId.ToString());
        WriteLogEntry("Fragmented instant message with ID:" + expired.transactionId.ToString() +
                      " cleared from reception queue becuse it did not receive fragment in " +
                      std::to_string(RequestTimeoutMs) + "ms");
    }
}

// ---- state tracking ----

Guid ConnectionManager::SendStateRequest(CheckPointMessageType type, const std::vector<Guid>& ids) {
    // Shared by registering and unregistering. Nothing is remembered about the request: the
    // returned transaction id is the only link to a later onRequestNotSent.
    CheckNotDisposed();
    if (!CurrentDispatcher()) {
        throw nodara_exception(nodara_exception::InstantMessageNoConnection);
    }
    CheckPointMessage request;
    request.messageType = static_cast<int>(type);
    request.peerId = localPeer.id;
    request.peerIds = ids;
    SendRequest(request);
    return request.transactionId;
}

Guid ConnectionManager::RegisterStateTracking(const Guid& peerId) {
    return SendStateRequest(CheckPointMessageType::RegisterPeerStateTrack, {peerId});
}

Guid ConnectionManager::RegisterStateTracking(const std::vector<Guid>* peerIds) {
    // Checked before the list, so a disposed manager throws even if there is nothing to send. A
    // null or empty list then returns Guid::Empty without needing a connection.
    CheckNotDisposed();
    if (peerIds == nullptr || peerIds->empty()) {
        return Guid::Empty;
    }
    return SendStateRequest(CheckPointMessageType::RegisterPeerStateTrack, *peerIds);
}

Guid ConnectionManager::UnregisterStateTracking(const Guid& peerId) {
    return SendStateRequest(CheckPointMessageType::UnregisterPeerStateTrack, {peerId});
}

Guid ConnectionManager::UnregisterStateTracking(const std::vector<Guid>* peerIds) {
    CheckNotDisposed();
    if (peerIds == nullptr || peerIds->empty()) {
        return Guid::Empty;
    }
    return SendStateRequest(CheckPointMessageType::UnregisterPeerStateTrack, *peerIds);
}

// Announces the current localPeer record. Unlike the other requests it does not throw when the
// manager is disposed or offline but returns Guid::Empty, so it can be called at any state change.
Guid ConnectionManager::BrodcastStateChange() {
    if (disposed_ || !CurrentDispatcher()) {
        return Guid::Empty;
    }
    CheckPointMessage message;
    message.messageType = static_cast<int>(CheckPointMessageType::PeerStateChanged);
    message.peerId = localPeer.id;
    message.peer = localPeer;
    SendRequest(message);
    return message.transactionId;
}

} // namespace nodaralib
