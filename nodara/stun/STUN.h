#pragma once

#include "nodara/net/Uninetwork.h"
#include "nodara/stun/StunMessage.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nodaralib {

// NAT classification values.
using NAT_Type = int;

// The result of STUN::Query.
struct StunResponse {
    NAT_Type natType = 10;
    IPEndPoint publicEndPoint;
    // MAPPED-ADDRESS ports of the answers, in order of arrival, directly repeated values removed.
    std::vector<uint16_t> mappedPorts;
};

// Classic STUN (RFC 3489) over a UDP socket that the caller owns and has bound. Static and
// reentrant; the caller must not read from the socket while a query runs.
class STUN {
public:
    static constexpr int HeaderSize = 20;
    static constexpr int ChangePortFlag = 2;
    static constexpr int ChangeIpFlag = 4;
    static constexpr int IPv4Family = 1;
    static constexpr int IPv6Family = 2;

    static constexpr NAT_Type UdpBlocked = 0;
    static constexpr NAT_Type SymmetricUdpFirewall = 20;
    static constexpr NAT_Type Symmetric = 50;
    static constexpr NAT_Type PortRestrictedCone = 100;
    static constexpr NAT_Type RestrictedCone = 150;
    static constexpr NAT_Type FullCone = 200;
    static constexpr NAT_Type OpenInternet = 255;
    static constexpr NAT_Type Unknown = 10;

    static std::string NATTypeName(NAT_Type type);

    // Classifies the NAT in front of the socket (RFC 3489 tests I, II, I at the server's second
    // address, III). Throws nodara_exception 9935 when the second address does not answer.
    static StunResponse Query(SOCKET socket, const IP4Address& server, unsigned short serverPort,
                              unsigned short waitMs);
    // Resolves the host first (nodara_exception 2000 passes to the caller).
    static StunResponse Query(SOCKET socket, const char* host, unsigned short serverPort, unsigned short waitMs);

    // The public end point that each of the server's four address and port pairs sees; 0 when
    // the first answered, -1 otherwise.
    static int PortQuery(std::map<std::string, IPEndPoint>* mapped, SOCKET socket, const IPEndPoint& server,
                         int waitMs);
    static int PortQueryUniquePorts(std::set<uint16_t>* ports, SOCKET socket, const IPEndPoint& server, int waitMs);

private:
    static StunMessage CreateRequest(bool changePort, bool changeIp, const uint8_t* transactionId);
    // The last matching Binding Response within the whole wait, or null.
    static std::unique_ptr<StunMessage> new_DoTransaction(const StunMessage& request, SOCKET socket,
                                                          const IPEndPoint& destination, int waitMs);
};

} // namespace nodaralib
