#include "client/view/ConnectionListRules.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionWizardLauncher.h"
#include "client/view/ViewSettings.h"
#include "client/view/tests/ViewTestSupport.h"
#include "platform/file/tests/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The connection wizard as a script: records how it was opened and does what
// the test tells it (typically adds an entry as Finish would).
class ScriptedLauncher : public IConnectionWizardLauncher {
public:
    bool RunWizard(int startPage, const std::string& entryName) override {
        runs.emplace_back(startPage, entryName);
        return script ? script(startPage, entryName) : false;
    }
    void OnHostAnswer(const std::string& hostName, bool answered) override {
        answers.push_back(hostName + (answered ? " yes" : " no"));
    }
    std::function<bool(int, const std::string&)> script;
    std::vector<std::pair<int, std::string>> runs;
    std::vector<std::string> answers;
};

// The window side: answers questions and records what it was asked.
class ListUi : public IConnectionListUi {
public:
    void Refresh() override { ++refreshes; }
    bool AskOkCancel(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + ": " + text);
        return answerOk;
    }
    std::string LoadString(uint32_t id) override {
        switch (id) {
        case 150:
            return "Host %s at %s is about to be deleted.";
        case 151:
            return "Group Entry %s is about to be deleted.";
        case 152:
            return "Delete Host Entry";
        default:
            return {};
        }
    }
    void SetBusy(bool on) override { busy = on; }
    bool answerOk = true;
    bool busy = false;
    int refreshes = 0;
    std::vector<std::string> questions;
};

class ListHost : public IConnectionListHost {
public:
    bool HasSessions() const override { return sessions; }
    void ConnectDisconnect() override { connected.push_back(list->GetRow(-1) ? list->GetRow(-1)->name : "<none>"); }
    CConnectionEntryMngr* Directory() override { return stored != nullptr ? stored : &directory; }
    CViewSettings& Settings() override { return settings; }
    bool SaveSettings() override { return settings.Save(g_strSettingsKey); }
    IConnectionWizardLauncher& WizardLauncher() override { return launcher; }
    bool TakeAutoConnectShot() override { return !std::exchange(shotTaken, true); }

    bool sessions = false;
    bool shotTaken = false;
    std::vector<std::string> connected;
    // Monitoring mode: nothing is loaded from the stores at construction.
    CConnectionEntryMngr directory{true};
    // A directory over the real stores, when a test gives one.
    CConnectionEntryMngr* stored = nullptr;
    CViewSettings settings;
    ScriptedLauncher launcher;
    CConnectionListRules* list = nullptr;
};

class ConnectionListTest : public RegistryTest {
protected:
    void SetUp() override {
        m_savedKey = g_strSettingsKey;
        g_strSettingsKey = key;
    }
    void TearDown() override { g_strSettingsKey = m_savedKey; }

    // Loads the settings (after the test stored its own) and fills the list.
    void Start(std::vector<std::string> hosts, std::vector<std::string> groups = {}) {
        host.settings.Load(key, devices.inputs, devices.outputs);
        for (const std::string& name : hosts) {
            AddHost(name);
        }
        for (const std::string& name : groups) {
            auto group = std::make_unique<tagGROUPENTRY>();
            group->Name = name;
            host.directory.AppendGroupEntry(std::move(group));
        }
        host.list = &rules;
        rules.SetUi(&ui);
        rules.Initialise();
    }
    void AddHost(const std::string& name) {
        auto entry = std::make_unique<tagHOSTENTRY>();
        entry->Name = name;
        entry->Phone = "10.0.0." + std::to_string(name.size());
        host.directory.AppendHostEntry(std::move(entry));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& row : rules.Rows()) {
            names.push_back(row.group ? "[" + row.name + "]" : row.name);
        }
        return names;
    }
    std::string Selected() const {
        const auto row = rules.GetRow(-1);
        return row ? row->name : "<none>";
    }

    plat::test::ScratchDir folders;
    plat::test::ScopedEnv dataDir{"KX_DATA_DIR", folders.Path()};
    plat::test::ScopedEnv programDir{"KX_PROGRAM_DIR", folders.Path()};
    SoundDeviceTables devices{{}, {}};
    ListHost host;
    ListUi ui;
    CConnectionListRules rules{host};

private:
    std::string m_savedKey;
};

} // namespace

// Catches a list sorted with regard to letter case, hosts and groups kept
// apart, entries without a name listed, or selection by name that ignores case
// or does not fall back to row 0.
TEST_F(ConnectionListTest, SortsIgnoringCaseAndSelectsByExactName) {
    RegSetString(key, "AutoConnectEntry", "alpha");
    Start({"beta", "Alpha", "", "delta", "alpha"}, {"Gamma", "", "ALPHA"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "alpha", "[ALPHA]", "beta", "delta", "[Gamma]"}));
    EXPECT_EQ(rules.GetSelectedIndex(), 1) << "the exact name, not the first that matches ignoring case";

    struct Case {
        const char* name;
        int row;
    };
    for (const Case& c : {Case{"Alpha", 0}, Case{"ALPHA", 2}, Case{"Gamma", 5}, Case{"gamma", 0}, Case{"", 0}}) {
        rules.SelectByName(c.name);
        EXPECT_EQ(rules.GetSelectedIndex(), c.row) << c.name;
    }
}

// Catches a selection left on a row that no longer exists after a deletion,
// Edit/Del left enabled on an empty list, or a delete that is not stored.
TEST_F(ConnectionListTest, DeletingKeepsASelectionOnTheNextOrLastRow) {
    struct Case {
        const char* selected;
        std::vector<std::string> after;
        const char* selectedAfter;
    };
    const Case cases[] = {
        {"a", {"b", "c"}, "b"},
        {"b", {"a", "c"}, "c"},
        {"c", {"a", "b"}, "b"},
    };
    Start({"a", "b", "c"});
    for (const Case& c : cases) {
        host.directory.RemoveAll();
        for (const char* name : {"a", "b", "c"}) {
            AddHost(name);
        }
        rules.FillList();
        rules.SelectByName(c.selected);
        rules.OnDelete();
        EXPECT_EQ(Names(), c.after) << c.selected;
        EXPECT_EQ(Selected(), c.selectedAfter) << c.selected;
        EXPECT_TRUE(rules.CanEditOrDelete());
    }
    host.directory.RemoveAll();
    AddHost("only");
    rules.FillList();
    rules.SelectByName("only");
    rules.OnDelete();
    EXPECT_TRUE(rules.Rows().empty());
    EXPECT_EQ(rules.GetSelectedIndex(), -1);
    EXPECT_FALSE(rules.CanEditOrDelete());

    // The deletion reached the stores: a directory loaded afresh lacks it.
    CConnectionEntryMngr reloaded(false);
    EXPECT_EQ(reloaded.GetHostEntryByName("only", 0), nullptr);
}

// Catches a question with the wrong text or caption, a Cancel that still
// deletes, or a deletion while connected.
TEST_F(ConnectionListTest, DeleteAsksFirstAndCancelOrASessionKeepsTheEntry) {
    Start({"Hall"}, {"Yard"});
    ui.answerOk = false;
    rules.SelectByName("Hall");
    rules.OnDelete();
    rules.SelectByName("Yard");
    rules.OnDelete();
    EXPECT_EQ(ui.questions, (std::vector<std::string>{"Delete Host Entry: Host Hall at 10.0.0.4 is about to be deleted.",
                                                      "Delete Host Entry: Group Entry Yard is about to be deleted."}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hall", "[Yard]"}));

    ui.answerOk = true;
    host.sessions = true;
    rules.OnDelete();
    EXPECT_EQ(ui.questions.size(), 2u) << "nothing is asked while connected";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hall", "[Yard]"}));

    host.sessions = false;
    rules.OnDelete();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hall"}));
}

// Catches a deleted auto-connect entry that stays the auto-connect entry, or
// a change that waits for the view's save at exit (lost when the program
// ends any other way).
TEST_F(ConnectionListTest, DeletingTheAutoConnectEntryTurnsAutoConnectOffInTheStoreAtOnce) {
    RegSetBool(key, "AutoConnect", true);
    RegSetString(key, "AutoConnectEntry", "Hall");
    Start({"Hall", "Gate"});
    rules.SelectByName("Gate");
    rules.OnDelete();
    EXPECT_TRUE(RegGetBool(key, "AutoConnect", false)) << "another entry leaves it";

    rules.SelectByName("Hall");
    rules.OnDelete();
    EXPECT_FALSE(host.settings.Get(&ViewSettingsValues::AutoConnect));
    EXPECT_FALSE(RegGetBool(key, "AutoConnect", true));
    EXPECT_EQ(RegGetString(key, "AutoConnectEntry", "x"), "");
}

// Catches the wizard opened on the wrong page or entry, opened while
// connected or twice at once, a saved entry that is not selected, or a
// panel that may hide while the wizard is open.
TEST_F(ConnectionListTest, AddAndEditOpenTheWizardOnTheirPage) {
    Start({"Hall"}, {"Yard"});
    bool busyInWizard = false;
    host.launcher.script = [&](int page, const std::string&) {
        busyInWizard = ui.busy;
        rules.OnAdd(); // a second request while the wizard is open
        if (page == 0) {
            AddHost("Annex");
            return true;
        }
        return false;
    };
    rules.SelectByName("Hall");
    rules.OnEdit();
    rules.SelectByName("Yard");
    rules.OnEdit();
    rules.OnAdd();
    EXPECT_EQ(host.launcher.runs,
              (std::vector<std::pair<int, std::string>>{{1, "Hall"}, {3, "Yard"}, {0, ""}}));
    EXPECT_TRUE(busyInWizard);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Annex", "Hall", "[Yard]"}));
    EXPECT_EQ(Selected(), "Annex");

    host.sessions = true;
    rules.OnAdd();
    rules.OnEdit();
    EXPECT_EQ(host.launcher.runs.size(), 3u) << "commands while connected do nothing";

    // A row whose entry left the directory behind the list's back opens nothing.
    host.sessions = false;
    host.directory.DeleteEntry("Hall");
    rules.SelectByName("Hall");
    rules.OnEdit();
    EXPECT_EQ(host.launcher.runs.size(), 3u);
}

// Catches an entry the wizard committed that stays in memory only, so that it
// is lost when the program does not end in order.
TEST_F(ConnectionListTest, WhatTheWizardCommittedIsStoredAtOnce) {
    auto stored = std::make_unique<CConnectionEntryMngr>(false);
    host.stored = stored.get();
    Start({});
    host.launcher.script = [&](int, const std::string&) {
        auto entry = std::make_unique<tagHOSTENTRY>();
        entry->Name = "Annex";
        entry->Phone = "10.0.0.9";
        stored->AppendHostEntry(std::move(entry));
        return true;
    };
    rules.OnAdd();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Annex"}));
    // A second directory reads the stores while the first still lives.
    const CConnectionEntryMngr reader(false);
    EXPECT_NE(reader.GetHostEntryByName("Annex", 0), nullptr);
    host.stored = nullptr;
}

// Catches a first run that does not offer the wizard for a new entry, or one
// that opens it over an existing directory.
TEST_F(ConnectionListTest, FirstRunTimerAddsOnlyToAnEmptyList) {
    Start({});
    EXPECT_FALSE(rules.CanEditOrDelete());
    host.launcher.script = [&](int, const std::string&) {
        AddHost("First");
        return true;
    };
    rules.OnFirstRunTimer();
    EXPECT_EQ(host.launcher.runs, (std::vector<std::pair<int, std::string>>{{0, ""}}));
    EXPECT_EQ(Selected(), "First");
    EXPECT_TRUE(rules.CanEditOrDelete());
    rules.OnFirstRunTimer();
    EXPECT_EQ(host.launcher.runs.size(), 1u);
}

// Catches a double click that connects over a running session, or one that
// connects another row than the one clicked.
TEST_F(ConnectionListTest, DoubleClickSelectsAndConnectsOnlyWithoutSessions) {
    Start({"Hall", "Gate"});
    rules.OnDoubleClick(1);
    EXPECT_EQ(host.connected, (std::vector<std::string>{"Hall"}));
    host.sessions = true;
    rules.OnDoubleClick(0);
    EXPECT_EQ(Selected(), "Gate");
    EXPECT_EQ(host.connected.size(), 1u);
}

// Catches an auto-connect that runs twice, runs for an entry that only
// matches ignoring case or is missing, or runs with the setting off.
TEST_F(ConnectionListTest, AutoConnectRunsOnceForTheExactEntry) {
    struct Case {
        bool autoConnect;
        const char* entry;
        const char* connected; // nullptr: nothing connects
        int selected;
    };
    // Sorted, the list is Gate, Hall.
    const Case cases[] = {
        {true, "Hall", "Hall", 1},
        {true, "hall", nullptr, 0},
        {true, "Nowhere", nullptr, 0},
        {false, "Hall", nullptr, 1},
    };
    for (const Case& c : cases) {
        ListHost caseHost;
        CConnectionListRules list(caseHost);
        caseHost.list = &list;
        RegSetBool(key, "AutoConnect", c.autoConnect);
        RegSetString(key, "AutoConnectEntry", c.entry);
        caseHost.settings.Load(key, devices.inputs, devices.outputs);
        for (const char* name : {"Hall", "Gate"}) {
            auto entry = std::make_unique<tagHOSTENTRY>();
            entry->Name = name;
            caseHost.directory.AppendHostEntry(std::move(entry));
        }
        list.Initialise();
        list.AutoConnect();
        list.AutoConnect();
        const std::vector<std::string> expected =
            c.connected ? std::vector<std::string>{c.connected} : std::vector<std::string>{};
        EXPECT_EQ(caseHost.connected, expected) << c.entry << " " << c.autoConnect;
        EXPECT_EQ(list.GetSelectedIndex(), c.selected) << c.entry;
    }
}

// Catches a host's answer that does not reach the open wizard.
TEST_F(ConnectionListTest, HostAnswersGoToTheWizard) {
    Start({"Hall"});
    rules.OnHostAnswer("Hall", true);
    EXPECT_EQ(host.launcher.answers, (std::vector<std::string>{"Hall yes"}));
}
