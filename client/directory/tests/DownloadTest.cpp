/*
 * Tests the download of a user's connection list from an FTP server, from the stored settings to
 * the reloaded directory. The fixture serves packed lists from a folder below the test root and
 * stores the server's address, its password and the access code. A test builds a Request, passes
 * it to Fetch through Run, and compares the status lines and the data folder's files with what it
 * expects. Fetch leaves its result in a temporary file; Install is the separate step that puts it
 * in place of the old list. The last test checks the name, listing and server rules without a
 * fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/core/Settings.h"
#include "client/directory/AccessCode.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionListDownload.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/ListFolders.h"
#include "client/directory/ZipCompressor.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/crypto/DataProtection.h"
#include "platform/file/FileSystem.h"
#include "platform/inet/tests/FtpTestServer.h"

namespace {

using namespace download;

// A packed list of one host.
std::vector<uint8_t> PackedList(const std::string& hostName, const std::string& accessCode) {
    // Both counts must match the sections that follow: one Host0 section and no group.
    const std::string text = "[General]\nHostEntries=1\nGroupEntries=0\nEnableControlButtons=1\n[Host0]\nName=" +
                             hostName + "\nPhone=10.1.1.1\nLogin=op\nPassword=pw\nConnection=1\n";
    std::vector<uint8_t> container;
    CZipCompressor().CompressBytes(std::vector<uint8_t>(text.begin(), text.end()), accessCode, container);
    return container;
}

class DownloadTest : public DirectoryTestBase {
protected:
    // The base must run first, since it creates m_root and points the registry and data folder
    // there. The list files and the settings are then written for each test anew.
    void SetUp() override {
        DirectoryTestBase::SetUp();
        ftpRoot = m_root + "/ftp";
        std::filesystem::create_directories(ftpRoot + "/lists/guard7");
        WriteBytes(ftpRoot + "/lists/guard7/guard7.qcl", PackedList("Fetched", "code7"));
        // Packed the same way as guard7; the cut transfer case asks for this one and expects the
        // download to break off after it has begun.
        WriteBytes(ftpRoot + "/lists/guard7/cut7.qcl", PackedList("Cut", "code7"));
        server = std::make_unique<plat::test::FtpTestServer>(ftpRoot, "kxCLuser", "serverpw");
        ASSERT_TRUE(server->Running());
        // The port is known only once the server runs, so the address is stored after the Running
        // check.
        RegSetString(g_strSettingsKey, kSettingCLServer, "127.0.0.1:" + std::to_string(server->Port()));
        RegSetString(g_strSettingsKey, kSettingCLServerPassword, "serverpw"); // plain text is read as it is
        // Must be the code the lists above were packed with, or the directory could not unpack
        // them on reload.
        ASSERT_TRUE(WriteConnectionListAccessCode("code7"));
        // The list the user has now.
        WriteBytes(ListDataFolder() + "/old.qcl", PackedList("Old", "code7"));
    }
    void TearDown() override {
        // Stops the server before the base deletes m_root, which holds the folder being served.
        server.reset();
        DirectoryTestBase::TearDown();
    }
    // Returns the status lines in the order Fetch reported them and hands the outcome back through
    // result.
    std::vector<std::string> Run(const Request& request, Result& result) {
        std::vector<std::string> lines;
        result = Fetch(request, [&](const std::string& line) { lines.push_back(line); });
        return lines;
    }
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(ListDataFolder())) {
            // Subfolders are skipped, so only files count, a leftover temporary file included.
            if (entry.is_regular_file()) {
                names.push_back(entry.path().filename().string());
            }
        }
        // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string ftpRoot;
    std::unique_ptr<plat::test::FtpTestServer> server;
};

// Catches a fetched list that does not replace the old one and reach the
// directory, or status lines out of their order.
TEST_F(DownloadTest, FetchesTheUsersListAndTheDirectoryReloadsIt) {
    Result result;
    const auto lines = Run(RequestFromSettings("lists/guard7", "guard7"), result);
    EXPECT_EQ(lines, (std::vector<std::string>{kConnecting, kDownloading, kDownloaded, kDisconnected}));
    ASSERT_TRUE(result.fetched);
    CConnectionEntryMngr directory(true);
    ASSERT_TRUE(Install(directory, result));
    // One check covers both halves of the install: guard7.qcl has arrived and old.qcl is gone.
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"guard7.qcl"}));
    // Empties the directory first, so the one host found afterwards can only come from the load.
    directory.RemoveAll();
    directory.LoadEntries();
    ASSERT_EQ(directory.GetHostCount(), 1);
    EXPECT_EQ(directory.GetHostEntry(0)->Name, "Fetched");
    directory.EnableControlButtons = false;
}

// Catches the server password kept in clear where the desk tools store it,
// or stored in a form the download cannot log in with.
TEST_F(DownloadTest, ServerPasswordIsStoredProtectedAndLogsIn) {
    ASSERT_TRUE(WriteListServerPassword("serverpw"));
    const std::string stored = RegGetString(g_strSettingsKey, kSettingCLServerPassword, "");
    EXPECT_NE(stored, "serverpw");
    EXPECT_TRUE(plat::LooksProtected(stored)) << stored;
    // SetUp stored this same password as plain text, so the scan also shows that the protected
    // write left no readable copy behind in the registry files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root + "/registry")) {
        if (entry.is_regular_file()) {
            const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("serverpw"), std::string::npos) << entry.path();
        }
    }
    Result result;
    const auto lines = Run(RequestFromSettings("lists/guard7", "guard7"), result);
    EXPECT_EQ(lines, (std::vector<std::string>{kConnecting, kDownloading, kDownloaded, kDisconnected}));
    EXPECT_TRUE(result.fetched);
    // This test never installs the result, so it removes the fetched temporary file itself.
    plat::DeleteFile(result.tempPath);
    ASSERT_TRUE(WriteListServerPassword(""));
    // The default "x" differs from the expected text, so a missing value would fail here too.
    EXPECT_EQ(RegGetString(g_strSettingsKey, kSettingCLServerPassword, "x"), "");
}

// Catches failures that delete the local lists, leave temporary files, or
// show the wrong lines; a second try after a failure must work the same.
TEST_F(DownloadTest, FailuresKeepTheLocalLists) {
    // One failing download: what to ask for, the password to log in with, and the exact status
    // lines it must report.
    struct Case {
        const char* what;
        std::string location, user, serverPassword;
        std::vector<std::string> lines;
    };
    // A missing folder and a missing list report the same lines. A refused login ends at
    // kConnectFailed with no kDisconnected, because that line follows only a session that was
    // opened.
    const std::vector<Case> cases = {
        {"missing location", "lists/nobody", "guard7", "serverpw", {kConnecting, kNotFound, kDisconnected}},
        {"no such list", "lists/guard7", "guard8", "serverpw", {kConnecting, kNotFound, kDisconnected}},
        {"cut transfer", "lists/guard7", "cut7", "serverpw",
         {kConnecting, kDownloading, kDownloadFailed, kDisconnected}},
        {"login refused", "lists/guard7", "guard7", "wrong", {kConnecting, kConnectFailed}},
    };
    // The second round repeats every case against the same server and data folder, so state left
    // by a failure in the first would show up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const Case& c : cases) {
            Request request = RequestFromSettings(c.location, c.user);
            // Replaces the password in the request only; the stored setting stays valid for the
            // other cases.
            request.server.password = c.serverPassword;
            Result result;
            EXPECT_EQ(Run(request, result), c.lines) << c.what;
            EXPECT_FALSE(result.fetched) << c.what;
            EXPECT_EQ(DataFiles(), (std::vector<std::string>{"old.qcl"})) << c.what;
        }
    }
}

// Catches names that escape the data folder or reach the server at all.
TEST_F(DownloadTest, RefusedNamesContactNothing) {
    // A bare listener stands in for the server. The address leaves the port at 0, so the system
    // picks a free one, and getsockname reads it back for the setting.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing accepts connections here; the system still queues an attempt, which poll can then
    // see.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    RegSetString(g_strSettingsKey, kSettingCLServer, "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    struct Case {
        std::string location, user;
        const char* line;
    };
    // User names are refused for a path separator, a leading dot, no characters at all, or a
    // length of 65. The line break in the last location would end an FTP command early and start a
    // second one, so it is refused as well, but reported as kNotFound.
    const std::vector<Case> cases = {
        {"lists", "../x", kInvalidUser},  {"lists", "a/b", kInvalidUser},   {"lists", ".hidden", kInvalidUser},
        {"lists", "", kInvalidUser},      {"lists", std::string(65, 'a'), kInvalidUser},
        {"lists\r\nDELE x", "guard7", kNotFound},
    };
    for (const Case& c : cases) {
        Result result;
        // Exactly one line is expected: the refusal comes before kConnecting is reported.
        EXPECT_EQ(Run(RequestFromSettings(c.location, c.user), result), std::vector<std::string>{c.line}) << c.user;
    }
    // A zero timeout only looks at what has already happened. Fetch has returned by then, so a
    // connection it made would be waiting in the queue.
    pollfd pfd{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 0), 0) << "the server was contacted";
    ::close(listener);

    // No server configured: nothing to contact.
    RegSetString(g_strSettingsKey, kSettingCLServer, "");
    Result result;
    // Unlike a refused name, a missing server is reported as a connection attempt that failed.
    EXPECT_EQ(Run(RequestFromSettings("lists", "guard7"), result),
              (std::vector<std::string>{kConnecting, kConnectFailed}));
}

// Catches names the rules let through or refuse wrongly.
TEST(DownloadRules, NamesAndServers) {
    for (const char* ok : {"guard7", "a.b-c_d", "A"}) {
        EXPECT_TRUE(IsSafeUserName(ok)) << ok;
    }
    // The wanted name has to be the end of a listed entry, so a folder or other text in front
    // still matches, while a suffix such as .bak or a missing first letter does not.
    EXPECT_TRUE(ListingHasMatch({"x", "site/oldguard7.qcl"}, "guard7.qcl"));
    EXPECT_FALSE(ListingHasMatch({"guard7.qcl.bak", "uard7.qcl"}, "guard7.qcl"));
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        uint16_t port;
    };
    // Without a port the FTP default 21 applies. Brackets separate an IPv6 address from its port,
    // so "[::1]:99" gives "::1" and 99. Port 0, an empty port and 70000, which exceeds 65535, are
    // refused, as is a user part before the host.
    const Case cases[] = {
        {"ftp.example", true, "ftp.example", 21}, {"10.0.0.1:2121", true, "10.0.0.1", 2121},
        {"[::1]:99", true, "::1", 99},           {"", false, "", 0},
        {"h:0", false, "", 0},                   {"h:70000", false, "", 0},
        {"h:", false, "", 0},                    {"user@h", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(ParseServer(c.text, host, port), c.ok) << c.text;
        // Host and port are compared only for accepted texts; what a refusal leaves in them is not
        // tested.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    const auto segments = LocationSegments("/a//b c/");
    ASSERT_TRUE(segments);
    // Leading, doubled and trailing slashes yield no empty segments, and the space inside "b c" is
    // kept.
    EXPECT_EQ(*segments, (std::vector<std::string>{"a", "b c"}));
}

} // namespace
