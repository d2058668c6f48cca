#include "client/view/CallWin.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/view/CallWinView.h"
#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The main view and its connection manager; every call is noted in order.
class ViewDouble : public ICallWinView {
public:
    bool IsClosing() const override { return closing; }
    bool IsReconnectBlocked() const override { return blocked; }
    // Stores the name for GetCurrentEntryName and logs it with a prefix for its kind, so a
    // mixed-up group flag shows in the call list.
    void SetCurrentEntry(const std::string& name, bool group) override {
        entryName = name;
        calls.push_back(std::string(group ? "entry group " : "entry host ") + name);
    }
    std::string GetCurrentEntryName() const override { return entryName; }
    void ClearJoystickState() override { calls.push_back("clear joystick"); }
    void EnableBigWindowPTZ(bool enable) override {
        calls.push_back(enable ? "ptz button on" : "ptz button off");
    }
    void RefreshCommandStates() override { calls.push_back("idle"); }
    bool IsAnyConnected() const override { return connected; }
    // Counts its reads, because a test must tell a skipped read from one that returned the same
    // rate.
    double GetBitRate() override {
        ++rateReads;
        return bitRate;
    }
    // Counted apart from the call list, so status ticks add nothing to the sequences that tests
    // compare exactly.
    void CheckSessionsAlive() override { ++aliveChecks; }
    void DeleteAllSessions() override { calls.push_back("delete sessions"); }
    // Reports success and leaves the entry untouched, so changes a test finds in a host's retry
    // fields come from CCallWin. A false result from ConnectEntry therefore means that the entry
    // was not found.
    bool ConnectHost(tagHOSTENTRY& entry) override {
        calls.push_back("connect " + entry.Name);
        return true;
    }
    void ConnectGroup(const tagGROUPENTRY& group) override { calls.push_back("connect group " + group.Name); }
    void ShowGroupCameras(const std::string& hostName) override { calls.push_back("place " + hostName); }

    bool closing = false;
    bool blocked = false;
    bool connected = true;
    double bitRate = 0;
    int rateReads = 0;
    int aliveChecks = 0;
    std::string entryName;
    std::vector<std::string> calls;
};

// Holds timers as a map from id to period and runs none of them: a timer event happens when a test
// calls Tick. Starting a timer again overwrites its period, and stopping an absent one does
// nothing.
class WindowDouble : public ICallWinWindow {
public:
    void SetDateText(const std::string& text) override { date = text; }
    void SetBitRateText(const std::string& text) override { bitRate = text; }
    void ShowConnectedIcon(bool on) override { connectedIcon = on; }
    void StartTimer(unsigned id, uint32_t periodMs) override { timers[id] = periodMs; }
    void StopTimer(unsigned id) override { timers.erase(id); }
    void SetTimerHandler(std::function<void(unsigned)> h) override { handler = std::move(h); }
    void Redraw() override { ++redraws; }
    // Knows the text of one resource id and gives an empty string for others, so a warning loaded
    // by a wrong id would not match.
    std::string LoadString(uint32_t id) override { return id == 381 ? "Failed to load Joystick.ocx" : ""; }

    // Calls the handler even if the timer is not in the map, so a test about a running timer must
    // look at the map too. The handler must be set first; CCallWin does that when constructed.
    void Tick(unsigned id) { handler(id); }

    std::string date;
    // Starts with a text that no rate produces, so a field that was emptied differs from one that
    // was not written.
    std::string bitRate = "unset";
    // Stays without a value until the first call. Comparing it with false therefore proves that
    // the icon was switched off explicitly, not merely left alone.
    std::optional<bool> connectedIcon;
    std::map<unsigned, uint32_t> timers;
    std::function<void(unsigned)> handler;
    int redraws = 0;
};

// Puts lines and warnings into one list with a prefix each, which keeps their order relative to
// each other visible.
class LogPageDouble : public ICallWinLogPage {
public:
    void AddLine(const std::string& text) override { rows.push_back("line " + text); }
    void AddWarning(const std::string& text) override { rows.push_back("warning " + text); }
    std::vector<std::string> rows;
};

class PTZPageDouble : public ICallWinPTZPage {
public:
    void ShowForCamera(int w) override { calls.push_back("show " + std::to_string(w)); }
    void Hide() override { calls.push_back("hide"); }
    void QueueCommand(int32_t code, int32_t camera, const std::string& text) override {
        calls.push_back("queue " + std::to_string(code) + " " + std::to_string(camera) + " " + text);
    }
    void FlushCommands() override { calls.push_back("flush"); }
    void SendCommand(int32_t code, int w, const std::string& text) override {
        calls.push_back("send " + std::to_string(code) + " " + std::to_string(w) + " " + text);
    }
    void SelectCamera(int w) override { calls.push_back("select " + std::to_string(w)); }
    void SetRealTimeControlMode(bool on) override { calls.push_back(on ? "realtime on" : "realtime off"); }
    std::vector<std::string> calls;
};

class ListDouble : public ICallWinConnectionList {
public:
    // Index -1 stands for the selected row. With selection 1, GetRow(-1) gives row 1, while
    // GetRow(0) gives row 0 whatever is selected.
    std::optional<Row> GetRow(int index) const override {
        const int at = index == -1 ? selection : index;
        // The index can still be -1 here when nothing is selected, so the negative check has to
        // come before the cast to size_t, which would turn it into a huge index.
        if (at < 0 || at >= static_cast<int>(rows.size())) {
            return std::nullopt;
        }
        return rows[static_cast<size_t>(at)];
    }
    void OnHostAnswer(const std::string& name, bool answered) override {
        answers.push_back(name + (answered ? " yes" : " no"));
    }
    std::vector<Row> rows;
    int selection = -1;
    std::vector<std::string> answers;
};

// Writes to a list owned by the test, since CCallWin owns the joystick itself. That list must
// outlive the joystick, so tests declare it before the CCallWin.
class JoystickDouble : public IJoystickControl {
public:
    explicit JoystickDouble(std::vector<std::string>& log) : m_log(log) {}
    void SetEnabled(bool on) override { m_log.push_back(on ? "enabled" : "disabled"); }
    void SetAcquired(bool on) override { m_log.push_back(on ? "acquired" : "released"); }

private:
    std::vector<std::string>& m_log;
};

// Member order matters: the clock override exists before the constructor body builds CCallWin, and
// callWin, declared last, is destroyed first, while the view and window it was given still exist.
class CallWinTest : public ::testing::Test {
protected:
    CallWinTest() {
        auto directory = std::make_unique<CConnectionEntryMngr>(true);
        for (const char* name : {"Gate", "Yard", "Dock"}) {
            auto host = std::make_unique<tagHOSTENTRY>();
            host->Name = name;
            // Not zero, so that a reset of the count on connecting can be seen.
            host->RetryCount = 3;
            directory->AppendHostEntry(std::move(host));
        }
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = "Site";
        directory->AppendGroupEntry(std::move(group));
        // The directory is filled before it is moved in; afterwards tests reach it through
        // callWin->Directory(). The null joystick factory leaves a joystick warning waiting at the
        // start of each test.
        callWin = std::make_unique<CCallWin>(view, window, std::move(directory), nullptr);
        // Row 0 is a host and row 1 a group. Yard and Dock are in the directory but not in the
        // list.
        list->rows = {{"Gate", false}, {"Site", true}};
        callWin->SetConnectionList(list);
    }

    // Dereferences the lookup unchecked, so the name must be one of the hosts added by the
    // constructor.
    tagHOSTENTRY& Host(const char* name) { return *callWin->Directory().GetHostEntryByName(name, 0); }

    plat::ScopedTickOverride clock{100000};
    ViewDouble view;
    WindowDouble window;
    std::shared_ptr<ListDouble> list = std::make_shared<ListDouble>();
    std::unique_ptr<CCallWin> callWin;
};

} // namespace

// Catches a status window that does not tick every 500 ms, starts with the connected icon, or loses the
// joystick warning when the control is missing.
TEST_F(CallWinTest, ConstructionStartsTheStatusTimerAndQueuesTheJoystickWarning) {
    // Comparing the whole map also shows that the reconnect timer is not running yet.
    EXPECT_EQ(window.timers, (std::map<unsigned, uint32_t>{{1802u, 500u}}));
    EXPECT_EQ(window.connectedIcon, false);
    auto page = std::make_shared<LogPageDouble>();
    callWin->SetLogPage(page);
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(page->rows, std::vector<std::string>{"warning Failed to load Joystick.ocx"});
    EXPECT_FALSE(window.date.empty());

    std::vector<std::string> joystickLog;
    // A second window keeps this instance from replacing the timer handler of the fixture's
    // CCallWin.
    WindowDouble other;
    CCallWin withJoystick(view, other, std::make_unique<CConnectionEntryMngr>(true),
                          [&] { return std::make_unique<JoystickDouble>(joystickLog); });
    EXPECT_EQ(joystickLog, (std::vector<std::string>{"enabled", "acquired"}));
    ASSERT_NE(withJoystick.Joystick(), nullptr);
}

// Catches the bit-rate field showing 0.1 kbit/s, not showing 0.15, reading the rate more than once a second
// (which restarts the counts), or emptying the field while no session is logged in.
TEST_F(CallWinTest, BitRateText) {
    EXPECT_EQ(CBitRateDisplay::Format(0.1), "");
    // 0.15 as a double lies slightly below 0.15, so it passes the limit for showing a rate yet
    // rounds down to 0.1. The number is padded to six characters, as in "  64.0".
    EXPECT_EQ(CBitRateDisplay::Format(0.15), "   0.1 Kbps");
    EXPECT_EQ(CBitRateDisplay::Format(0.16), "   0.2 Kbps");
    EXPECT_EQ(CBitRateDisplay::Format(1234.56), "1234.6 Kbps");
    EXPECT_EQ(CBitRateDisplay::Format(0), "");

    view.bitRate = 64;
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(window.bitRate, "  64.0 Kbps");
    clock.Advance(1000);
    view.bitRate = 0.1;
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(view.rateReads, 1) << "read again after exactly one second";
    clock.Advance(1);
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(view.rateReads, 2);
    EXPECT_EQ(window.bitRate, "");

    view.bitRate = 5;
    // No time has passed since the last read, so the new rate of 5 is picked up by the tick after
    // the next advance.
    window.Tick(CCallWin::kStatusTimer);
    clock.Advance(2000);
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(window.bitRate, "   5.0 Kbps");
    view.connected = false;
    clock.Advance(2000);
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(window.bitRate, "   5.0 Kbps");
    // Six ticks so far, with one check each, including those that did not read the rate.
    EXPECT_EQ(view.aliveChecks, 6);

    // While the program closes the timers do nothing at all.
    view.closing = true;
    window.Tick(CCallWin::kStatusTimer);
    EXPECT_EQ(view.aliveChecks, 6);
}

// Catches status lines kept for a log page that does not exist, warnings dropped or reordered before it
// exists, or host answers not passed to the connection list.
TEST_F(CallWinTest, WarningsWaitForTheLogPage) {
    callWin->ShowStatusLine("dropped");
    callWin->AddWarningLine("first");
    auto page = std::make_shared<LogPageDouble>();
    callWin->SetLogPage(page);
    callWin->ShowStatusLine("connected");
    callWin->AddWarningLine("second");
    window.Tick(CCallWin::kStatusTimer);
    callWin->AddWarningLine("third");
    // The joystick warning comes after "connected", so setting the page does not itself write out
    // the waiting warnings.
    EXPECT_EQ(page->rows, (std::vector<std::string>{"line connected", "warning Failed to load Joystick.ocx",
                                                    "warning first", "warning second", "warning third"}));

    callWin->OnHostAnswer("Gate", true);
    callWin->OnHostAnswer("Yard", false);
    EXPECT_EQ(list->answers, (std::vector<std::string>{"Gate yes", "Yard no"}));
}

// Catches a single host connected beside the sessions of other hosts, a retry count not reset, a missing
// entry that still deletes sessions, or a connection that does not start the reconnect timer.
TEST_F(CallWinTest, ConnectingClosesEverySessionFirst) {
    ASSERT_TRUE(callWin->ConnectEntry("Gate", false));
    // Sessions have to be deleted before the connect, or the new session would be deleted with the
    // old ones.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"clear joystick", "entry host Gate", "delete sessions",
                                                    "connect Gate"}));
    EXPECT_EQ(Host("Gate").RetryCount, 0u);
    EXPECT_EQ(window.timers.count(CCallWin::kReconnectTimer), 1u);

    view.calls.clear();
    // Removed by hand, so that its absence below shows that the failed attempts did not start it.
    window.timers.erase(CCallWin::kReconnectTimer);
    EXPECT_FALSE(callWin->ConnectEntry("Nowhere", false));
    EXPECT_FALSE(callWin->ConnectEntry("Gate", true)) << "a host's name is not a group";
    // A failed lookup still clears the joystick and sets the current entry, but leaves the
    // existing sessions alone.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"clear joystick", "entry host Nowhere", "clear joystick",
                                                    "entry group Gate"}));
    EXPECT_EQ(window.timers.count(CCallWin::kReconnectTimer), 0u);

    view.calls.clear();
    // Selects the group row, so ConnectSelected(-1) has to take both the name and the group flag
    // from the list.
    list->selection = 1;
    ASSERT_TRUE(callWin->ConnectSelected(-1));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"clear joystick", "entry group Site", "delete sessions",
                                                    "connect group Site"}));
    EXPECT_EQ(window.redraws, 1);

    view.calls.clear();
    list->selection = -1;
    EXPECT_FALSE(callWin->ConnectSelected(-1));
    EXPECT_EQ(view.calls, std::vector<std::string>{"clear joystick"});
    ASSERT_TRUE(callWin->ConnectSelected(0));
    EXPECT_EQ(view.calls.back(), "connect Gate");
}

// Catches a host whose retry time lies in the future connected early (or never), a reconnect while the view
// blocks them, or a host not placed in the group's windows before it connects.
TEST_F(CallWinTest, ReconnectsOnlyWhenDue) {
    callWin->SetReconnectTimer(true);
    Host("Gate").bReconnect = 1;
    // The clock stands at 100000: Gate is due after 105000, while Dock, at 99999, is already past
    // its time. Yard asks for no reconnect and must stay out of the calls.
    Host("Gate").NextRetryTick = 100000 + 5000;
    Host("Dock").bReconnect = 1;
    Host("Dock").NextRetryTick = 100000 - 1;

    window.Tick(CCallWin::kReconnectTimer);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"place Dock", "connect Dock"}));
    EXPECT_EQ(Host("Dock").bReconnect, 0);

    view.calls.clear();
    // Now exactly 105000, equal to Gate's retry time, which does not count as due; one more
    // millisecond does.
    clock.Advance(5000);
    window.Tick(CCallWin::kReconnectTimer);
    EXPECT_TRUE(view.calls.empty()) << "due means past the retry time";
    clock.Advance(1);
    view.blocked = true;
    window.Tick(CCallWin::kReconnectTimer);
    EXPECT_TRUE(view.calls.empty());
    view.blocked = false;
    // The blocked tick left Gate's request pending, so it connects as soon as the block is lifted.
    // Its retry time then becomes the current tick, 105001.
    window.Tick(CCallWin::kReconnectTimer);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"place Gate", "connect Gate"}));
    EXPECT_EQ(Host("Gate").NextRetryTick, 105001u);
}

// Catches a disconnect that leaves reconnects pending, the reconnect timer running, the last bit rate shown,
// the connected icon on, or the PTZ control in real-time mode.
TEST_F(CallWinTest, AllDisconnectedResetsTheStatus) {
    auto ptz = std::make_shared<PTZPageDouble>();
    callWin->SetPTZPage(ptz);
    // The steps up to the disconnect put each state into the opposite of what is expected later:
    // timer running, icon on, a rate shown and a reconnect pending. Otherwise the checks could
    // pass without any reset.
    ASSERT_TRUE(callWin->ConnectEntry("Gate", false));
    callWin->SetConnectedIcon(true);
    view.bitRate = 30;
    window.Tick(CCallWin::kStatusTimer);
    Host("Yard").bReconnect = 1;
    view.calls.clear();

    callWin->OnAllDisconnected();
    EXPECT_EQ(Host("Yard").bReconnect, 0);
    EXPECT_EQ(window.bitRate, "");
    EXPECT_EQ(window.connectedIcon, false);
    EXPECT_EQ(window.timers.count(CCallWin::kReconnectTimer), 0u);
    EXPECT_EQ(ptz->calls, (std::vector<std::string>{"hide", "realtime off"}));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"ptz button off", "idle"}));
}

// Catches a PTZ request sent to the wrong operation of the page, or one that fails while no page exists.
TEST_F(CallWinTest, PTZRequestsGoToThePage) {
    callWin->QueuePTZCommand(70, 2, "x"); // no page yet: nothing happens
    auto ptz = std::make_shared<PTZPageDouble>();
    callWin->SetPTZPage(ptz);
    callWin->ShowPTZControl(3);
    callWin->QueuePTZCommand(70, 2, "PANLEFTLAN");
    callWin->FlushPTZCommands();
    callWin->SendPTZCommand(101, 4, "STOPPANLEFT");
    callWin->SelectPTZCamera(5);
    callWin->SetPTZRealTimeMode(true);
    callWin->HidePTZControl();
    // The request made before the page existed is missing here: unlike warnings, PTZ commands are
    // not kept for a later page.
    EXPECT_EQ(ptz->calls,
              (std::vector<std::string>{"show 3", "queue 70 2 PANLEFTLAN", "flush", "send 101 4 STOPPANLEFT",
                                        "select 5", "realtime on", "hide"}));
    // The test keeps its own reference, so the page can still be inspected after it is
    // unregistered; the count stays at seven.
    callWin->SetPTZPage(nullptr);
    callWin->ShowPTZControl(1);
    EXPECT_EQ(ptz->calls.size(), 7u);
}

// Catches a PTZ page that, going after a newer page registered (a primary
// window made again), takes the newer page's registration with it.
TEST_F(CallWinTest, AnOldPTZPageLeavesWithoutTheNewOne) {
    auto older = std::make_shared<PTZPageDouble>();
    auto newer = std::make_shared<PTZPageDouble>();
    callWin->SetPTZPage(older);
    callWin->SetPTZPage(newer);
    // The page is identified by its address. The older one no longer matches the registered page,
    // so the newer keeps receiving requests until it leaves itself.
    callWin->LeavePTZPage(older.get());
    callWin->ShowPTZControl(2);
    EXPECT_EQ(newer->calls, (std::vector<std::string>{"show 2"}));
    callWin->LeavePTZPage(newer.get());
    callWin->ShowPTZControl(3);
    EXPECT_EQ(newer->calls.size(), 1u);
    EXPECT_TRUE(older->calls.empty());
}
