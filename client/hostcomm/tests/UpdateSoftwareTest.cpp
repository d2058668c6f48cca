/*
 * Runs the update client against a scripted server on the loopback test host and checks the login,
 * the version list, the block download and several ways these can fail. The fixture holds the
 * message loop, the window spy and the host. Start brings a client as far as the version list, and
 * Disconnected runs the loop until the spy has the disconnect message. Results are then read from
 * the sink, the server's record of requests, the host's frames and the files on disk.
 */
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/UpdateSoftware.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/TestSupport.h"
#include "client/hostcomm/tests/UpdateServer.h"
#include "platform/file/FileSystem.h"
#include "tools/testhost/TestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using hostcomm_test::MainWindowSpy;
using hostcomm_test::UpdateServer;

namespace {

// What the client tells its dialog, from whatever thread.
class RecordingSink : public IUpdateSink {
public:
    void AddStatusLine(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(text);
    }
    void OnVersionList() override { ++versionLists; }
    void SetProgressRange(uint32_t upper) override { range = upper; }
    void SetProgress(uint32_t position) override { progress = position; }
    void SetIndicatorA(bool) override {}
    void SetIndicatorB(bool) override {}
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Matches a whole line, not a part of one. It searches the copy from Lines(), so the lock is
    // not held meanwhile.
    bool Has(const std::string& text) const {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // Atomic because Start polls it from the loop while the client may report from another thread.
    std::atomic<int> versionLists{0};
    std::atomic<uint32_t> range{0};
    std::atomic<uint32_t> progress{0};

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class UpdateSoftwareTest : public ::testing::Test {
protected:
    UpdateSoftwareTest() {
        // The test's own state folder (tests run side by side share KX_TEST_HOME).
        const std::string base = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "/tmp";
        std::filesystem::create_directories(base);
        // Only the base folder is made here. The download folder is left to the client, so that a
        // test can check the mode it gets.
        files.versionList = base + "/KXVersions.txt";
        files.downloadFolder = base + "/state/Update";
    }
    // Returns after the version list has arrived, or after 20 seconds with a failure recorded.
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    std::unique_ptr<CUpdateSoftware> Start() {
        auto client = std::make_unique<CUpdateSoftware>(TRANSPORT_TCPIP, "", sink, files, host.Port());
        client->SetRequestedFileName("KXClient");
        EXPECT_TRUE(client->Start("127.0.0.1", 0));
        EXPECT_TRUE(loop.RunUntil([&] { return sink->versionLists.load() > 0; }, 20000));
        return client;
    }
    bool Disconnected() {
        // A message kept from an earlier round would end this wait at once, so looping tests clear
        // the spy's messages first.
        return loop.RunUntil([&] { return spy.Has(WTM_DISCONNECT); }, 20000);
    }
    int Requests(uint8_t code) const {
        int n = 0;
        for (const auto& f : host.ReceivedFrames()) {
            n += f.Code() == code ? 1 : 0;
        }
        return n;
    }

    // Declared first and so destroyed last, after the spy whose messages it delivers.
    plat::MessageLoop loop;
    MainWindowSpy spy;
    testhost::TestHost host;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    UpdateFiles files;
};

// The values run 3, 10, 17 and so on, and repeat only after 256 bytes. Blocks of 400 start at
// different points of that cycle (0, 144, 32), so swapped or repeated blocks change the content.
std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

} // namespace

// Catches a second version-list request after a repeated acceptance, blocks
// asked for beyond T + 1 (or short of it), a progress range off by one, a file
// not byte-equal, and a download folder others may read.
TEST_F(UpdateSoftwareTest, DownloadsTheFileInBlocks) {
    // 923 bytes take three blocks (400, 400 and 123), so T = 2. 300 bytes fit in one, so T = 0 and
    // only block 1 is asked for.
    for (const size_t size : {size_t{923}, size_t{300}}) {
        SCOPED_TRACE(size);
        spy.messages.clear();
        // A new sink starts with versionLists at 0, so Start waits for this round's list and not
        // the last one's. It must be in place before Start hands it to the client.
        sink = std::make_shared<RecordingSink>();
        const std::vector<uint8_t> file = Bytes(size);
        UpdateServer server(host, "5.44 Newer\r\n5.43 Current\r\n", file);
        auto client = Start();
        EXPECT_EQ(Requests(CMD_GETREADME), 1);
        std::ifstream list(files.versionList);
        std::string first;
        std::getline(list, first);
        // getline drops the line feed only, so the carriage return shows that the server's line
        // ends were kept.
        EXPECT_EQ(first, "5.44 Newer\r");

        client->RequestFile();
        ASSERT_TRUE(Disconnected());
        EXPECT_EQ(server.RequestedName(), "KXClient");
        const uint32_t t = server.Blocks() - 1;
        std::vector<uint32_t> expected;
        for (uint32_t b = 1; b <= t + 1; ++b) {
            expected.push_back(b);
        }
        EXPECT_EQ(server.Requested(), expected);
        // The server sends T, but the range is the number of blocks: 3 for 923 bytes.
        EXPECT_EQ(sink->range.load(), t + 1);
        EXPECT_TRUE(client->IsDownloaded());
        EXPECT_TRUE(sink->Has("Succesfully downloaded upgrade installation."));
        std::vector<uint8_t> got;
        ASSERT_TRUE(plat::ReadFileBytes(files.DownloadPath(), plat::File::modeRead, 1 << 20, got));
        EXPECT_EQ(got, file);
        struct stat st {};
        ASSERT_EQ(::stat(files.downloadFolder.c_str(), &st), 0);
        // The mask leaves out the file type bits that st_mode also holds.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The host outlives the round, so both ends of this connection are closed before the next
        // client connects.
        client.reset();
        host.CloseClient();
    }
}

// Catches lengths believed beyond the packet, a block count past the limit
// accepted, and anything written from such a download.
TEST_F(UpdateSoftwareTest, LiesOfTheServerEndTheDownload) {
    struct Case {
        const char* what;
        std::optional<uint32_t> blockCount;
        // The first case announces 100000 bytes in a packet that carries 400. In the second, T + 1
        // wraps to 0 in 32 bits, so a limit checked only after the addition would let it through.
        bool lie;
    } cases[] = {{"length past the packet", std::nullopt, true}, {"too many blocks", 0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spy.messages.clear();
        sink = std::make_shared<RecordingSink>();
        // A file left from an earlier download would otherwise fail the checks below.
        std::filesystem::remove_all(files.downloadFolder);
        UpdateServer server(host, "5.44\r\n", Bytes(500));
        // Both fields are set before Start, because the handlers read them on the host's reader
        // thread without the lock.
        server.blockCountOverride = c.blockCount;
        server.lieAboutLength = c.lie;
        auto client = Start();
        client->RequestFile();
        ASSERT_TRUE(Disconnected());
        EXPECT_TRUE(sink->Has("Communication error. Please try again."));
        EXPECT_FALSE(client->IsDownloaded());
        EXPECT_FALSE(plat::FileExists(files.DownloadPath()));
        // The folder may exist or not by the time the download fails. If it does, no partial file
        // may be left in it.
        if (std::filesystem::exists(files.downloadFolder)) {
            EXPECT_TRUE(std::filesystem::is_empty(files.downloadFolder));
        }
        client.reset();
        host.CloseClient();
    }
}

// Catches a block count taken when nobody asked for a file (a server pushing a
// download right after the login), with the blocks it would bring.
TEST_F(UpdateSoftwareTest, AnUnaskedDownloadIsRefused) {
    std::filesystem::remove_all(files.downloadFolder);
    UpdateServer server(host, "5.44\r\n", Bytes(500));
    // Takes the place of the server's own handler, so it must come after the server is built. T =
    // 1 is the right count for 500 bytes, which leaves the missing request as the reason to refuse
    // it.
    host.OnCommand(CMD_GETREADME, [](testhost::TestHost& h, const testhost::HostFrame&) {
        const std::string list = "5.44\r\n";
        h.SendCommand(CMD_GETREADME, hostcomm_test::Prefixed(static_cast<uint32_t>(list.size()),
                                                             std::vector<uint8_t>(list.begin(), list.end())));
        h.SendCommand(CMD_BLOCKNUMBER, hostcomm_test::U32(1));
    });
    auto client = Start();
    ASSERT_TRUE(Disconnected());
    EXPECT_TRUE(sink->Has("Communication error. Please try again."));
    // No block was asked for, so the refusal came at the count and not after a first block.
    EXPECT_EQ(Requests(CMD_BLOCKNUMBER), 0);
    EXPECT_FALSE(client->IsDownloaded());
    EXPECT_FALSE(plat::FileExists(files.DownloadPath()));
    client.reset();
    host.CloseClient();
}

// Catches a file deleted through a download folder that is a link to another
// folder, and a session left open after its download failed.
TEST_F(UpdateSoftwareTest, ALinkedDownloadFolderIsRefusedAndTheSessionEnds) {
    const std::string elsewhere = files.downloadFolder + "-elsewhere";
    std::filesystem::remove_all(files.downloadFolder);
    // Also makes the parent folder that the link needs. The link's own path was cleared above,
    // because creating a link over an existing path throws.
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere + "/Update") << "someone else's file";
    std::filesystem::create_directory_symlink(elsewhere, files.downloadFolder);
    UpdateServer server(host, "5.44\r\n", Bytes(500));
    auto client = Start();
    client->RequestFile();
    ASSERT_TRUE(Disconnected()); // without Disconnect
    EXPECT_TRUE(sink->Has("Error downloding upgrade file."));
    EXPECT_TRUE(plat::FileExists(elsewhere + "/Update"));
    EXPECT_FALSE(client->IsDownloaded());
    client.reset();
    host.CloseClient();
    // Removes the link itself and not its target, which the next line clears.
    std::filesystem::remove(files.downloadFolder);
    std::filesystem::remove_all(elsewhere);
}

// Catches a rejection without its reason lines, and a connection left open.
TEST_F(UpdateSoftwareTest, RejectedLogin) {
    for (const uint8_t reason : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(int{reason});
        spy.messages.clear();
        sink = std::make_shared<RecordingSink>();
        // The reason is captured by value, since the handler stays installed on the host after
        // this round's variable is gone.
        host.OnCommand(CMD_LOGIN, [reason](testhost::TestHost& h, const testhost::HostFrame&) {
            h.SendCommand(CMD_LOGINREJECTED, std::vector<uint8_t>{reason});
        });
        // Start() of the fixture is not used, as it would wait for a version list that a rejected
        // login does not bring.
        auto client = std::make_unique<CUpdateSoftware>(TRANSPORT_TCPIP, "", sink, files, host.Port());
        ASSERT_TRUE(client->Start("127.0.0.1", 0));
        ASSERT_TRUE(Disconnected());
        EXPECT_TRUE(sink->Has("Connection rejected."));
        // Reason 1 must bring the general line alone, and reason 2 must add the one about too many
        // users.
        EXPECT_EQ(sink->Has("Too many users. Try again."), reason != 1);
        EXPECT_EQ(Requests(CMD_GETREADME), 0);
        client.reset();
        host.CloseClient();
    }
}
