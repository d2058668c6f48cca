#include "client/view/SessionEvents.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/shell/StatusText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Records what the dispatcher asked for; sessions 1 ("A") and 2 ("B") exist.
class RecordingTarget : public ISessionEventTarget {
public:
    bool IsKnownSession(uint64_t id) const override { return hosts.count(id) != 0; }
    std::string GetSessionHostName(uint64_t id) const override {
        const auto it = hosts.find(id);
        return it != hosts.end() ? it->second : std::string();
    }
    void UpdateConnectionMenus(int kind, uint64_t id) override { Log("menus" + std::to_string(kind), id); }
    void OnSessionClosed(uint64_t id, plat::WPARAM) override { Log("closed", id); }
    bool HasStatusWindow() const override { return statusWindow; }
    void FlushPTZQueue() override { Log("ptz", 0); }
    void AddStatusLine(const std::string& text) override { calls.push_back("line " + text); }
    void ReportHostAnswer(const std::string& host, bool answered) override {
        calls.push_back(std::string(answered ? "answer " : "no answer ") + host);
    }
    bool IsGroupConnected() const override { return group; }
    void DistributeConnectedGroup() override { Log("distribute", 0); }
    void ApplyConnectionLayout() override { Log("layout", 0); }
    void ResetRetryCount(const std::string& host) override { calls.push_back("retry0 " + host); }
    bool CloseClient(uint64_t id) override {
        Log("close", id);
        return IsKnownSession(id);
    }
    bool AttachSocket(uint64_t id, int) override {
        Log("attach", id);
        return IsKnownSession(id);
    }
    void OpenCameraWebPage(int window) override { Log("web", static_cast<uint64_t>(window)); }
    void OpenPendingExportDialog() override { Log("export", 0); }
    void SelectWizardPage(int page) override { Log("page", static_cast<uint64_t>(page)); }

    void Log(const std::string& what, uint64_t id) { calls.push_back(what + " " + std::to_string(id)); }

    std::map<uint64_t, std::string> hosts{{1, "A"}, {2, "B"}};
    bool statusWindow = true;
    bool group = false;
    std::vector<std::string> calls;
};

struct Fixture : ::testing::Test {
    RecordingTarget target;
    CSessionEventTable table{target};
    std::vector<std::string> Run(plat::UINT message, plat::WPARAM w, plat::LPARAM l) {
        target.calls.clear();
        table.Dispatch(message, w, l);
        return target.calls;
    }
};

using Calls = std::vector<std::string>;

} // namespace

// Catches a notice acted on for a client that is not (or no longer) a
// session, a wrong order of menu update and loss handling, and numbers
// outside the table that do something.
TEST_F(Fixture, EachNoticeActsOnlyOnWhatItsTestsAllow) {
    struct Case {
        const char* name;
        plat::UINT message;
        plat::WPARAM w;
        plat::LPARAM l;
        Calls expected;
    } cases[] = {
        {"lost, no client", WTM_DISCONNECT, 0, 0, {}},
        {"lost, not a session (address query or removed)", WTM_DISCONNECT, 0, 99, {}},
        {"lost session", WTM_DISCONNECT, 5, 2, {"menus4 2", "closed 2"}},
        {"ptz flush", WTM_PTZFLUSH, 0, 0, {"ptz 0"}},
        {"connect of a gone session", WTM_CONNECT, 0, 7, {}},
        {"connect failed, session", WTM_CONNECTFAILED, 0, 1, {"no answer A", "close 1"}},
        {"connect failed, no client", WTM_CONNECTFAILED, 0, 0, {}},
        {"tunnel for a session", WTM_TUNNELREADY, static_cast<plat::WPARAM>(-1), 1, {"attach 1"}},
        {"export dialog", WTM_OPENEXPORTDLG, 1, 0, {"export 0"}},
        {"export without dialog", WTM_OPENEXPORTDLG, 0, 0, {}},
        {"wizard page", WTM_SELECTWIZPAGE, 1, 4, {"page 4"}},
        {"online", WTM_HOSTONLINE, 0, 2, {"answer B"}},
        {"rejected", WTM_HOSTREJECTED, 0, 1, {"no answer A"}},
        {"online of a gone session", WTM_HOSTONLINE, 0, 42, {}},
        {"no sessions", WTM_NOSESSIONS, 0, 0, {}},
        {"web page", WTM_CAMERASETTINGS, 3, 0, {"web 3"}},
        {"web page beyond the windows", WTM_CAMERASETTINGS, 64, 0, {}},
        {"status text without text", WTM_STATUSTEXT, 0, 0, {}},
        {"update state", 0x501, 0, 1, {}},
        {"recording scan", 0x530, 0, 1, {}},
        {"refresh views", 0x55E, 3, 1, {}},
        {"outside the range", 0x200, 0, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.message, c.w, c.l), c.expected) << c.name;
    }
}

// Catches a status text that is lost or leaked (the asan build reports the
// leak), and a host-not-resolved name read after its owner freed it.
TEST_F(Fixture, TextNoticesTakeTheirCopies) {
    EXPECT_EQ(Run(WTM_STATUSTEXT, MakeStatusText("Calling to server..."), 0), (Calls{"line Calling to server..."}));
    EXPECT_EQ(Run(WTM_CONNECTCHECKFAILED, MakeStatusText("Lobby"), 0), (Calls{"no answer Lobby"}));
    target.statusWindow = false;
    EXPECT_EQ(Run(WTM_CONNECTCHECKFAILED, MakeStatusText("Lobby"), 0), Calls{});
}

// Catches layouts re-applied by a later host of the same connect, a retry
// count left standing, and layouts that stay "applied" after the fall back to idle.
TEST_F(Fixture, LayoutsFollowTheFirstConnectionOnly) {
    EXPECT_EQ(Run(WTM_CONNECT, 0, 1), (Calls{"layout 0", "retry0 A", "menus3 1"}));
    EXPECT_EQ(Run(WTM_CONNECT, 0, 2), (Calls{"retry0 B", "menus3 2"}));
    EXPECT_TRUE(table.LayoutsApplied());
    table.ClearLayoutsApplied();
    target.group = true;
    EXPECT_EQ(Run(WTM_CONNECT, 0, 2), (Calls{"distribute 0", "retry0 B", "menus3 2"}));
}

// Catches a tunnel socket left open when its client is gone.
TEST_F(Fixture, AnUnclaimedTunnelIsClosed) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(Run(WTM_TUNNELREADY, static_cast<plat::WPARAM>(pair[0]), 9), (Calls{"attach 9"}));
    char byte = 0;
    EXPECT_EQ(::read(pair[1], &byte, 1), 0) << "the other end sees the close";
    ::close(pair[1]);
}
