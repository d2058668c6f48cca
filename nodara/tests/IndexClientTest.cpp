// The index client against an emulated index server written from the byte tables
// (tools/checkpoint/index_server.py), obfuscated and plain.

#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/index/VNManager.h"
#include "nodara/tests/ScriptPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace nodaralib;
using nodaratest::ScriptPeer;

namespace {

// The client gets these two arrays through config and the server gets them as hex arguments; both
// sides must hold the same values.
const std::array<uint8_t, 16> kKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                      0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
const std::array<uint8_t, 16> kVector = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87,
                                         0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};

std::string Hex(const std::array<uint8_t, 16>& bytes) {
    std::string text;
    // Two hex digits and the terminating zero; the 02 keeps leading zeros, so 0x0f gives "0f" and
    // 16 bytes give 32 characters.
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        text += digits;
    }
    return text;
}

// Gives the code of the nodara_exception the operation throws, or -1 if it throws nothing. The -1
// keeps success apart from a failure with code 0, which the round trip expects once. Other
// exception types pass through to the test.
int CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const nodara_exception& e) {
        return e.code;
    }
    return -1;
}

// An index server process with the test's key; options as the script takes them.
class IndexServer {
public:
    // Starts the script and waits for the line in which it reports its port, so the server can be
    // reached once the constructor returns.
    explicit IndexServer(std::vector<std::string> options = {}) {
        std::vector<std::string> arguments = {"python3", KX_INDEX_SERVER_SCRIPT, Hex(kKey), Hex(kVector)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        peer = std::make_unique<ScriptPeer>(arguments, [] { return uint64_t{0}; });
        const auto words = ScriptPeer::Words(peer->Expect("port", 20000).text);
        // "port 40123" has two words and gives 40123; a line of any other shape leaves 0, which
        // SetUp refuses.
        port = words.size() == 2 ? static_cast<uint16_t>(std::stoi(words[1])) : 0;
    }
    IPEndPoint EndPoint() const { return IPEndPoint("127.0.0.1", port); }

    std::unique_ptr<ScriptPeer> peer;
    uint16_t port = 0;
};

// The parameter is the transport mode: true sets the manager's encrypted flag, false leaves the
// traffic plain.
class IndexClientTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        config::set_INDEX_SERVICE_KEY(kKey);
        config::set_INDEX_SERVICE_IV(kVector);
        // A fatal failure in SetUp skips the test body, so no operation is tried against a server
        // without a port.
        ASSERT_NE(0, server_.port);
        local_.id = Guid::NewGuid();
        local_.applicationId = Guid::NewGuid();
        manager_.encrypted = GetParam();
    }

    // The order matters: manager_ is built from the server's end point and the address of local_.
    // Members are destroyed in reverse, so the manager goes before both.
    IndexServer server_;
    Peer local_;
    VNManager manager_{&local_, server_.EndPoint(), 0x1234};
};

} // namespace

// Catches a save, query, membership, authentication or delete that does not survive the trip
// to an independent server: in either transport mode every operation's request and answer must
// be read as the byte tables say.
TEST_P(IndexClientTest, OperationsRoundTrip) {
    // The steps build on each other: the user, network and object saved first are used by the
    // later calls, and the deletes come last. What the server prints is compared as well as the
    // answers, so that both directions are covered.
    const char* mode = GetParam() ? "mode obfuscated" : "mode plain";
    VUser user;
    user.Username("ann");
    user["Mode"] = "Operator";
    const VUser saved = manager_.SaveUser(user, "s3cret");
    // 4660 is the 0x1234 the manager was constructed with, printed in decimal by the server.
    EXPECT_EQ("service 4660", server_.peer->Expect("service").text);
    EXPECT_EQ(mode, server_.peer->Expect("mode").text);
    ASSERT_NE(Guid::Empty, saved.uid);
    // SaveUser also writes the new uid into the object passed in; the later calls rely on
    // user.uid.
    EXPECT_EQ(saved.uid, user.uid);
    EXPECT_EQ("Operator", user.getProperty("Mode"));

    VNetwork network;
    network.Name("site-a");
    manager_.SaveNetwork(network);
    VObject object;
    object["Kind"] = "camera";
    manager_.SaveObject(object);
    ASSERT_NE(Guid::Empty, object.uid);

    manager_.JoinUserToNetwork(user.uid, network.uid);
    EXPECT_EQ("request 12 69", server_.peer->Expect("request 12").text);
    const VUser authenticated = manager_.AuthenticateUser("ann", "s3cret");
    EXPECT_EQ(user.uid, authenticated.uid);
    // Must be fatal: the next check reads element 0.
    ASSERT_EQ(1u, authenticated.guidListA.size());
    EXPECT_EQ(network.uid, authenticated.guidListA[0]);
    EXPECT_EQ(17, CodeOf([&] { manager_.AuthenticateUser("ann", "wrong"); }));

    manager_.ChangeUserPassword(user.uid, "s3cret", "n3w");
    // Proves that the password change took effect on the server; from here on "n3w" is the valid
    // password.
    EXPECT_EQ(user.uid, manager_.AuthenticateUser("ann", "n3w").uid);
    // Saving again keeps the server's lists, as the client sends back what it holds.
    VUser again = authenticated;
    again["Mode"] = "Admin";
    EXPECT_EQ(1u, manager_.SaveUser(again, "n3w").guidListA.size());
    // The property saved one step earlier comes back in the logged-off user, so the second save
    // changed the stored record.
    EXPECT_EQ("Admin", manager_.LogOffUser("ann").getProperty("Mode"));

    EXPECT_EQ(1, manager_.QueryUsersCount("Username=ann"));
    EXPECT_EQ(0, manager_.QueryUsersCount("Username=bob"));
    VNetwork second;
    second.Name("site-b");
    manager_.SaveNetwork(second);
    EXPECT_EQ(2, manager_.QueryNetworksCount(""));
    std::vector<VNetwork> networks;
    manager_.QueryNetworks(&networks, "", 1, 0, "c", "d");
    // Two networks are stored but one is returned, so the numbers in the query reached the server
    // and limited the result.
    ASSERT_EQ(1u, networks.size());
    manager_.QueryNetworks(&networks, "Name=none", 0, 0, "", "");
    // The list is passed in still holding one entry, and the count of 1 shows that the query did
    // not clear it either.
    EXPECT_EQ(1u, networks.size()) << "an empty result appends nothing";
    std::vector<VObject> objects;
    manager_.QueryObjects(&objects, "Kind=camera", 0, 0, "", "");
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(object.uid, objects[0].uid);
    std::vector<VUser> users;
    manager_.QueryUsers(&users, "", 0, 5, "", "");
    ASSERT_EQ(1u, users.size());
    EXPECT_EQ("ann", users[0].Username());

    manager_.UnJoinUserFromNetwork(user.uid, network.uid);
    // Membership is visible in the list that authentication returns: one entry after joining, none
    // after leaving.
    EXPECT_TRUE(manager_.AuthenticateUser("ann", "n3w").guidListA.empty());
    manager_.DeleteUser(user.uid);
    EXPECT_EQ("request 5 53", server_.peer->Expect("request 5").text);
    manager_.DeleteObject(object.uid);
    manager_.DeleteNetwork(network.uid);
    // The network was deleted just before, so the same call now has to fail.
    EXPECT_EQ(404, CodeOf([&] { manager_.DeleteNetwork(network.uid); }));
    // A failure text without a code.
    EXPECT_EQ(0, CodeOf([&] { manager_.LogOffUser("ann"); }));
}

// Runs the fixture once per mode; the lambda supplies the readable test name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, IndexClientTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Obfuscated" : "Plain"; });

// Catches the checks that must refuse a call before anything goes on the wire.
TEST(IndexClient, ArgumentsAreCheckedBeforeAnyTraffic) {
    // There is no peer and no server behind this manager. A call that slipped past its check would
    // try to connect and give 7718, as in the last test of this file, instead of the code expected
    // here.
    VNManager manager(nullptr, IPEndPoint("127.0.0.1", 1), 0);
    const std::string tooLong(256, 'p');
    VUser nameless;
    VUser named;
    named.Username("x");
    VNetwork unnamed;
    // The calls capture the manager and the values above by reference, so the table must not
    // outlive them.
    struct Case {
        const char* what;
        std::function<void()> call;
        int code;
    };
    // The old and the new password have codes of their own, while a long user name gives 9917 both
    // when authenticating and when logging off.
    const Case cases[] = {
        {"user without name", [&] { manager.SaveUser(nameless, "p"); }, 9912},
        {"long password", [&] { manager.SaveUser(named, tooLong); }, 9913},
        {"network without name", [&] { manager.SaveNetwork(unnamed); }, 9914},
        {"long old password", [&] { manager.ChangeUserPassword(Guid::Empty, tooLong, "n"); }, 9915},
        {"long new password", [&] { manager.ChangeUserPassword(Guid::Empty, "o", tooLong); }, 9916},
        {"long user name", [&] { manager.AuthenticateUser(tooLong, "p"); }, 9917},
        {"long password to authenticate", [&] { manager.AuthenticateUser("u", tooLong); }, 9918},
        {"long user name to log off", [&] { manager.LogOffUser(tooLong); }, 9917},
        {"no result list", [&] { manager.QueryUsers(nullptr, "", 0, 0, "", ""); }, 7719},
    };
    for (const Case& c : cases) {
        // The label names the failing case, and the loop goes on to the others.
        EXPECT_EQ(c.code, CodeOf(c.call)) << c.what;
    }
}

// Catches a plain answer that is only taken when it comes in one piece, and a failure answer
// that waits for the server to close although its announced length has arrived.
TEST(IndexClient, PlainAnswersInParts) {
    // One server for each half of the test: the first sends a successful answer in parts, the
    // second a failure while keeping the connection open.
    IndexServer split({"--split", "3"});
    IndexServer held({"--split", "3", "--hold"});
    Peer local;
    VNManager manager(&local, split.EndPoint(), 1);
    manager.encrypted = false;
    VNetwork network;
    network.Name("parts");
    EXPECT_NE(Guid::Empty, manager.SaveNetwork(network).uid);

    // Points the same manager at the second server; the plain mode set above still applies.
    manager.SetObjects(&local, held.EndPoint(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(404, CodeOf([&] { manager.DeleteObject(Guid::NewGuid()); }));
    // The time limit shows that the client went by the announced length and did not wait for the
    // connection to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(1u, ScriptPeer::Words(held.peer->Expect("accepted").text).size());
    // Leaves a moment for a second connection to be reported; one would mean that the client had
    // tried again.
    held.peer->Settle(100);
    EXPECT_TRUE(held.peer->Take("accepted").empty()) << "retried although the answer was complete";
}

// Catches a transaction that gives up after one attempt or goes on beyond two, in both modes.
TEST(IndexClient, ServerThatNeverAnswersGives7718AfterTwoAttempts) {
    for (const bool encrypted : {true, false}) {
        // Accepts and closes at once.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        ASSERT_EQ(0, ::listen(listener, 4));
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::atomic<int> accepted{0};
        std::thread acceptor([&] {
            // Room for one connection more than the two expected, so that a third attempt is
            // counted.
            for (int i = 0; i < 3; ++i) {
                const int c = ::accept(listener, nullptr, nullptr);
                if (c < 0) {
                    return;
                }
                ++accepted;
                ::close(c);
            }
        });
        // Built after getsockname has filled in the port; before that the address held port 0.
        VNManager manager(nullptr, IPEndPoint(address), 0);
        manager.encrypted = encrypted;
        EXPECT_EQ(7718, CodeOf([&] { manager.QueryUsersCount(""); }));
        // Gives the acceptor time to count the last connection and a surplus attempt time to show
        // up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(2, accepted.load()) << (encrypted ? "obfuscated" : "plain");
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        // The shutdown above makes the acceptor's blocked accept fail, which ends its loop;
        // joining before it would hang, as a third connection is not expected.
        acceptor.join();
    }
    // Nobody listening at all.
    VNManager nobody(nullptr, IPEndPoint("127.0.0.1", 1), 0);
    // A refused connection must give the same code as a server that closes without answering.
    EXPECT_EQ(7718, CodeOf([&] { nobody.DeleteUser(Guid::Empty); }));
}
