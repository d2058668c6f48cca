/*
 * Exercises the socket, routing, DNS, clock and text helpers against the running system rather
 * than against mocks. What a helper claims to have set is read back with getsockopt, fcntl or
 * getsockname, so a mere success code is not enough. Sockets created through Uninetwork stand in a
 * process-wide live record, which is why the tests close them through SocketClose and why some
 * compare the record before and after. Resolution failures are provoked with a name under
 * .invalid, a domain reserved for never resolving.
 */
#include "nodara/base/nodara_exception.h"
#include "nodara/net/DnsHelper.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/net/UTIL.h"
#include "nodara/net/Uninetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

using namespace nodaralib;

namespace {

// The -1 start value remains when getsockopt fails, so a failed read does not pass for one of the
// expected values.
int IntOption(SOCKET s, int level, int name) {
    int value = -1;
    socklen_t length = sizeof(value);
    ::getsockopt(s, level, name, &value, &length);
    return value;
}

// F_GETFD fails on a closed descriptor. The system reuses numbers, so the answer is meaningful
// only if nothing else was opened since the close.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Returns the code of the nodara_exception thrown, or -1 when nothing was thrown. Other exception
// types pass through and fail the test.
int ExceptionCode(auto&& call) {
    try {
        call();
    } catch (const nodara_exception& e) {
        return e.code;
    }
    return -1;
}

} // namespace

// Catches random ports outside 1024..65534.
TEST(UninetworkTest, RandomPortRange) {
    // Both start at the opposite end of the range, so the first port drawn replaces them.
    unsigned lowest = 65535;
    unsigned highest = 0;
    for (int i = 0; i < 20000; ++i) {
        const unsigned port = Uninetwork::GetRandomPort();
        lowest = std::min(lowest, port);
        highest = std::max(highest, port);
    }
    EXPECT_GE(lowest, 1024u);
    EXPECT_LE(highest, 65534u);
    // The range checks above would accept a constant port; these two ask for spread. With even
    // draws about 6 % of the ports lie below 5000, so 20000 draws practically cannot miss that
    // zone.
    EXPECT_LT(lowest, 5000u);
    EXPECT_GT(highest, 60000u);
}

// Catches TTL changed for ttl <= 0, or invalid handles passed to the system.
TEST(UninetworkTest, SetSockTtl) {
    const SOCKET s = Uninetwork::createUDPSocket();
    ASSERT_NE(s, INVALID_SOCKET);
    const int defaultTtl = IntOption(s, IPPROTO_IP, IP_TTL);
    EXPECT_EQ(Uninetwork::setSockTTL(0, 5), -1);
    EXPECT_EQ(Uninetwork::setSockTTL(INVALID_SOCKET, 5), -1);
    // A ttl of 0 or below reports success but changes nothing, unlike a bad handle, which gives
    // -1. The default is read beforehand because it depends on the system.
    EXPECT_EQ(Uninetwork::setSockTTL(s, 0), 0);
    EXPECT_EQ(Uninetwork::setSockTTL(s, -3), 0);
    EXPECT_EQ(IntOption(s, IPPROTO_IP, IP_TTL), defaultTtl);
    EXPECT_EQ(Uninetwork::setSockTTL(s, 5), 0);
    EXPECT_EQ(IntOption(s, IPPROTO_IP, IP_TTL), 5);
    Uninetwork::SocketClose(s);
}

// Catches options that report success without taking effect.
TEST(UninetworkTest, SocketOptions) {
    const SOCKET s = Uninetwork::createTCPSocket();
    ASSERT_NE(s, INVALID_SOCKET);
    // Nothing in this test asks for address reuse, and a plain socket starts with 0, so
    // createTCPSocket must have set it.
    EXPECT_EQ(IntOption(s, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_TRUE(Uninetwork::setSocketBlockingMode(s, false));
    EXPECT_NE(::fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(Uninetwork::setSocketBlockingMode(s, true));
    EXPECT_EQ(::fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(Uninetwork::setTCPSocketNoDelay(s, true));
    EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_NODELAY), 1);

    // 1500 ms has to be split into 1 s and 500000 µs; putting the whole value in one field would
    // show here.
    EXPECT_TRUE(Uninetwork::setSocketReceiveTimeout(s, 1500));
    timeval tv{};
    socklen_t length = sizeof(tv);
    ::getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, &length);
    EXPECT_EQ(tv.tv_sec, 1);
    EXPECT_EQ(tv.tv_usec, 500000);

    // The linger time is in seconds, unlike the receive timeout above.
    EXPECT_TRUE(Uninetwork::setTCPSocketLinger(s, true, 3));
    linger l{};
    length = sizeof(l);
    ::getsockopt(s, SOL_SOCKET, SO_LINGER, &l, &length);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 3);
    Uninetwork::SocketClose(s);
    EXPECT_FALSE(Uninetwork::setSocketReuse(INVALID_SOCKET));
}

// Catches sockets missing from the live record, closed when preserved, or left open when closed.
TEST(UninetworkTest, LiveSocketRecord) {
    // One socket of each kind is used, so both create functions are shown to enter their sockets
    // in the record.
    const SOCKET closed = Uninetwork::createUDPSocket();
    const SOCKET kept = Uninetwork::createTCPSocket();
    ASSERT_NE(closed, INVALID_SOCKET);
    ASSERT_NE(kept, INVALID_SOCKET);
    EXPECT_EQ(Uninetwork::LiveSockets().count(closed), 1u);
    EXPECT_EQ(Uninetwork::LiveSockets().count(kept), 1u);

    Uninetwork::SocketClose(closed);
    EXPECT_EQ(Uninetwork::LiveSockets().count(closed), 0u);
    EXPECT_FALSE(IsOpen(closed));

    // Preserving takes the socket out of the record but leaves it open, and cleanup must not close
    // it afterwards. From here on the caller owns it, so the test ends with a plain close.
    Uninetwork::preserveSocketForOtherProcess(kept);
    EXPECT_EQ(Uninetwork::LiveSockets().count(kept), 0u);
    EXPECT_TRUE(IsOpen(kept));
    Uninetwork::cleanup();
    EXPECT_TRUE(IsOpen(kept));
    ::close(kept);
}

// Catches the routing probe answering with the wrong interface or not reporting its failures.
TEST(NetworkHelperTest, BindAddressTowardsRemote) {
    // The address and the name overload are both tried. A loopback destination must be reached
    // from the loopback address.
    EXPECT_EQ(NetworkHelper::getBindAddressForRemoteAddress(IP4Address("127.0.0.1")).ToString(), "127.0.0.1");
    EXPECT_EQ(NetworkHelper::getBindAddressForRemoteAddress("localhost").ToString(), "127.0.0.1");
    EXPECT_EQ(NetworkHelper::getBindAddressForRemoteAddress("0.0.0.0"), IP4Address::ANY);
    // The lookup fails before any routing is tried, and 2000 is the same code that
    // GetFirstHostAddress gives for this name.
    EXPECT_EQ(ExceptionCode([] { NetworkHelper::getBindAddressForRemoteAddress("no-such-host.invalid"); }),
              2000);
    // A broadcast destination cannot be connected to without the broadcast option.
    EXPECT_EQ(ExceptionCode([] { NetworkHelper::getBindAddressForRemoteAddress(IP4Address(0xFFFFFFFFu)); }),
              9943);
}

// Catches a wrong port byte order or a non-ANY answer for an unreadable socket.
TEST(NetworkHelperTest, SocketBindingPoint) {
    SOCKET s = Uninetwork::createUDPSocket();
    sockaddr_in local{};
    // Port 0 lets the system choose a free port, so the expected value has to come from
    // getsockname. It arrives there in network byte order, hence the ntohs in the comparison.
    IP4Address("127.0.0.1").As_sockaddr_in(&local, 0);
    ASSERT_TRUE(Uninetwork::bindSocket(s, local));
    sockaddr_in actual{};
    socklen_t length = sizeof(actual);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&actual), &length);
    const IPEndPoint bound = NetworkHelper::getSocketBindingPoint(s);
    EXPECT_EQ(bound.GetAddress().ToString(), "127.0.0.1");
    EXPECT_EQ(bound.GetPort(), ntohs(actual.sin_port));
    EXPECT_NE(bound.GetPort(), 0);
    Uninetwork::SocketClose(s);
    SOCKET invalid = INVALID_SOCKET;
    EXPECT_EQ(NetworkHelper::getSocketBindingPoint(invalid), IPEndPoint::ANY);
}

// Catches the self-connect check answering wrongly for a local and a foreign address.
TEST(NetworkHelperTest, InterfaceCanTcpAccept) {
    // The count must be the same after both calls, so any recorded socket opened for the check has
    // to be closed on success and on failure alike.
    const size_t liveBefore = Uninetwork::LiveSockets().size();
    EXPECT_TRUE(NetworkHelper::getInterfaceCanTcpAccept(IP4Address("127.0.0.1")));
    // TEST-NET-3: not an address of this machine, so nothing can listen there.
    EXPECT_FALSE(NetworkHelper::getInterfaceCanTcpAccept(IP4Address("203.0.113.5")));
    EXPECT_EQ(Uninetwork::LiveSockets().size(), liveBefore);
}

// Catches the byte count of waiting data being wrong or a failure not reported as -1.
TEST(NetworkHelperTest, DataAvailable) {
    SOCKET s = Uninetwork::createUDPSocket();
    sockaddr_in local{};
    IP4Address("127.0.0.1").As_sockaddr_in(&local, 0);
    ASSERT_TRUE(Uninetwork::bindSocket(s, local));
    const IPEndPoint self = NetworkHelper::getSocketBindingPoint(s);
    EXPECT_EQ(NetworkHelper::dataAvailable(s), 0);
    const sockaddr_in to = self.get_sockaddr_in();
    // The socket sends to its own bound address, so no second socket is needed. The five bytes
    // leave out the string's terminating zero.
    ASSERT_EQ(::sendto(s, "12345", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 5);
    pollfd p{s, POLLIN, 0};
    // Waits up to 5 s for the datagram to arrive, so that the count below is not read too early.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(NetworkHelper::dataAvailable(s), 5);
    Uninetwork::SocketClose(s);
    EXPECT_EQ(NetworkHelper::dataAvailable(INVALID_SOCKET), -1);
}

// Catches name resolution that loses addresses, touches the count on failure, or a wrong host name.
TEST(DnsHelperTest, ResolutionAndHostName) {
    // -7 is a value no lookup would produce; finding it again after a failure proves that the
    // count was left untouched.
    int count = -7;
    auto addresses = DnsHelper::new_GetHostAddresses("127.0.0.1", &count);
    ASSERT_NE(addresses, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(addresses[0].ToString(), "127.0.0.1");

    count = -7;
    EXPECT_EQ(DnsHelper::new_GetHostAddresses("no-such-host.invalid", &count), nullptr);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(DnsHelper::new_GetHostAddresses(nullptr, &count), nullptr);
    EXPECT_EQ(ExceptionCode([] { DnsHelper::GetFirstHostAddress("no-such-host.invalid"); }), 2000);

    char expected[256] = {};
    ::gethostname(expected, sizeof(expected));
    const std::string name = DnsHelper::GetHostName();
    EXPECT_LE(name.size(), 49u);
    // Names of up to 49 characters come back whole. One of 50 or more is replaced by "Unknown",
    // not cut short.
    EXPECT_EQ(name, std::strlen(expected) < 50 ? std::string(expected) : std::string("Unknown"));
    EXPECT_EQ(DnsHelper::GetHostName(), DnsHelper::GetHostName());
}

// Catches a wrong epoch for the wall clock, a monotonic clock at 0, and text helpers that format.
TEST(UtilTest, ClocksAndTexts) {
    const auto unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const uint64_t wall = UTIL::GetCurrentTimeMilisec();
    // The helper's clock runs 11644473600000 ms ahead of Unix time. The 5 s tolerance covers the
    // time between the two readings.
    EXPECT_NEAR(static_cast<double>(wall - 11644473600000ULL), static_cast<double>(unixMs), 5000.0);

    const uint64_t a = UTIL::GetMonotonicMilisec();
    const uint64_t b = UTIL::GetMonotonicMilisec();
    EXPECT_GT(a, 0u);
    // Equal values are allowed because both calls can fall within the same millisecond.
    EXPECT_GE(b, a);

    // The percent signs must come through unchanged, which shows that the text is not used as a
    // format string.
    EXPECT_EQ(UTIL::ConcatTextAndNumber("100%d%s", -5), "100%d%s-5");
    EXPECT_EQ(UTIL::intToString(42), "42");
    EXPECT_EQ(UTIL::EmptyIfNull(nullptr), "");
    EXPECT_EQ(UTIL::EmptyIfNull("x"), "x");
    // The whole text has to match, for example "Linux 6.1.0 64bit".
    EXPECT_TRUE(std::regex_match(UTIL::GetOS(), std::regex(R"(Linux \d+\.\d+\.\d+ (32|64)bit)")))
        << UTIL::GetOS();
}
