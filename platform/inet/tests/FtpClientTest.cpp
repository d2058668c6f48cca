#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/inet/FtpClient.h"
#include "platform/inet/tests/FtpTestServer.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kx-ftp-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/site/a b'").c_str()), 0);
        payload.resize(200000);
        for (size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>((i * 131) ^ (i >> 7));
        }
        payload[10] = '\r';
        payload[11] = '\n';
        WriteFile(root + "/site/list.bin", payload);
        WriteFile(root + "/site/cut.bin", payload);
        WriteFile(root + "/site/a b/x.qcl", "x");
        Serve("");
    }
    void Serve(const std::string& mode) {
        server.reset();
        server = std::make_unique<plat::test::FtpTestServer>(root, "user", "pw", mode);
        ASSERT_TRUE(server->Running());
    }
    void TearDown() override {
        server.reset();
        std::system(("rm -rf '" + root + "'").c_str());
    }
    plat::FtpServer Server(const std::string& password = "pw") const {
        plat::FtpServer s;
        s.host = "127.0.0.1";
        s.port = static_cast<uint16_t>(server->Port());
        s.user = "user";
        s.password = password;
        s.connectTimeoutS = 5;
        s.stallTimeoutS = 5;
        return s;
    }
    std::string root;
    std::string payload;
    std::unique_ptr<plat::test::FtpTestServer> server;
};

// Catches a listing that loses names, a folder with a space that is not
// escaped, a missing folder or a bad login not told apart (the caller reports
// them differently), or active mode (a data connection anyone may make).
TEST_F(FtpClientTest, ListsNamesAndTellsFailuresApart) {
    struct Case {
        std::vector<std::string> folder;
        std::string password;
        plat::FtpResult result;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {{"site"}, "pw", plat::FtpResult::Ok, {"a b", "cut.bin", "list.bin"}},
        {{"site", "a b"}, "pw", plat::FtpResult::Ok, {"x.qcl"}},
        {{"missing"}, "pw", plat::FtpResult::FolderNotFound, {}},
        {{"site"}, "wrong", plat::FtpResult::ConnectFailed, {}},
    };
    for (const Case& c : cases) {
        plat::FtpClient client(Server(c.password));
        std::vector<std::string> names;
        EXPECT_EQ(client.ListNames(c.folder, names), c.result) << client.LastError();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
}

// Catches text-mode transfers (line ends changed), a short transfer taken as
// whole, and a size limit that is not kept.
TEST_F(FtpClientTest, RetrievesWholeBinaryFilesOnly) {
    plat::FtpClient client(Server());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(client.Retrieve({"site"}, "list.bin", bytes), plat::FtpResult::Ok) << client.LastError();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), payload);

    EXPECT_EQ(client.Retrieve({"site"}, "cut.bin", bytes), plat::FtpResult::TransferFailed);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(client.Retrieve({"site"}, "absent.bin", bytes), plat::FtpResult::TransferFailed);

    plat::FtpServer small = Server();
    small.maxBytes = 1000;
    plat::FtpClient limited(small);
    EXPECT_EQ(limited.Retrieve({"site"}, "list.bin", bytes), plat::FtpResult::TransferFailed);
}

// Catches the data connection made to the address a server's PASV reply
// names (a third party, here an address of no one) instead of the server's.
TEST_F(FtpClientTest, PassiveAddressOfTheServerIsNotFollowed) {
    Serve("foreign-pasv");
    plat::FtpClient client(Server());
    std::vector<std::string> names;
    ASSERT_EQ(client.ListNames({"site", "a b"}, names), plat::FtpResult::Ok) << client.LastError();
    EXPECT_EQ(names, std::vector<std::string>{"x.qcl"});
    std::vector<uint8_t> bytes;
    ASSERT_EQ(client.Retrieve({"site"}, "list.bin", bytes), plat::FtpResult::Ok) << client.LastError();
    EXPECT_EQ(bytes.size(), payload.size());
}

// Catches a server trickling 2 bytes a second holding the exchange without
// end: the overall deadline and the minimum rate each end it.
TEST_F(FtpClientTest, TricklingServerIsGivenUp) {
    Serve("slow");
    struct Case {
        const char* what;
        long overallS, minRate, windowS;
    } cases[] = {{"deadline", 3, 1, 600}, {"minimum rate", 600, 64, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::FtpServer s = Server();
        s.overallTimeoutS = c.overallS;
        s.minBytesPerS = c.minRate;
        s.minRateWindowS = c.windowS;
        plat::FtpClient client(s);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(client.Retrieve({"site"}, "list.bin", bytes), plat::FtpResult::TransferFailed);
        EXPECT_TRUE(bytes.empty());
    }
}

// Catches a cancel that waits for the transfer (here a listing that would
// trickle for many minutes) instead of ending it.
TEST_F(FtpClientTest, CancelEndsARunningListing) {
    std::string names;
    for (int i = 0; i < 200; ++i) {
        WriteFile(root + "/site/a b/name-" + std::to_string(1000 + i) + ".qcl", "x");
    }
    Serve("slow");
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    plat::FtpServer s = Server();
    s.cancel = cancel;
    plat::FtpClient client(s);
    int seen = 0;
    EXPECT_EQ(client.ListNames({"site", "a b"},
                               [&](std::string_view) {
                                   ++seen;
                                   cancel->store(true);
                               }),
              plat::FtpResult::Cancelled);
    EXPECT_GE(seen, 1);
    EXPECT_LT(seen, 200);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(client.Retrieve({"site"}, "list.bin", bytes), plat::FtpResult::Cancelled);
}

// Catches names cut or joined where the listing's chunks meet, and names past
// the length limit handed on.
TEST_F(FtpClientTest, LongListingsAreMatchedAsTheyArrive) {
    const std::string folder = root + "/site/many";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = std::to_string(i) + std::string(120, 'n') + ".qcl";
        WriteFile(folder + "/" + name, "");
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    plat::FtpClient client(Server());
    std::vector<std::string> names;
    ASSERT_EQ(client.ListNames({"site", "many"}, names), plat::FtpResult::Ok) << client.LastError();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

// Catches a refused connection reported as anything but a failed connect.
TEST(FtpClientNoServer, ClosedPortIsAConnectFailure) {
    plat::FtpServer s;
    s.host = "127.0.0.1";
    s.port = 1; // nothing listens on a privileged port here
    s.connectTimeoutS = 2;
    plat::FtpClient client(s);
    std::vector<std::string> names;
    EXPECT_EQ(client.ListNames({"x"}, names), plat::FtpResult::ConnectFailed);
}

} // namespace
