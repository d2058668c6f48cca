/*
 * Drives the connection wizard's model without its dialogs: page fields are filled in, checked,
 * kept in a WizardState and finally written to a CConnectionEntryMngr. A host passes through
 * InitWorkingEntries, LoadConnectionFields, StoreConnectionFields and FinishHost; a group passes
 * its name and host checks and ends in FinishGroup, which takes the cells from a CLayoutPreview.
 * The working entries, the entry name and the edit flag are carried in the state from step to
 * step, so the order of the calls matters. The remaining tests cover the lists, the host check,
 * the layout items and the camera tree on their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionWizardModel.h"
#include "client/directory/LayoutPreview.h"
#include "client/directory/tests/DirectoryTestSupport.h"

namespace {

using namespace wizard;

class WizardModelTest : public DirectoryTestBase {
protected:
    // The first records get names such as "Gate-cam0" and the others stay unnamed, which
    // BuildCameraTree takes as no camera. The loop does not check cameras against the size of the
    // Cameras array, so the caller must stay within it.
    static std::unique_ptr<tagHOSTENTRY> Host(const std::string& name, int connection, int cameras = 0) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = name;
        host->Phone = name + ".example";
        host->Login = "op";
        host->Password = "pw";
        host->Connection = connection;
        for (int c = 0; c < cameras; ++c) {
            // snprintf cuts a name that is too long for the record's array and still terminates
            // it.
            std::snprintf(host->Cameras[c].szCameraName, sizeof host->Cameras[c].szCameraName, "%s-cam%d",
                          name.c_str(), c);
        }
        return host;
    }
    // Gives a page that passes the checks, so a test that spoils one field sees the result of that
    // field alone. The port is text, as typed, and is turned into a number by
    // StoreConnectionFields.
    static HostConnectionFields Typed(const std::string& name, bool tcp) {
        HostConnectionFields f;
        f.name = name;
        f.phone = "10.0.0.1";
        f.login = "op";
        f.password = "pw";
        f.tcpIp = tcp;
        f.portText = "6107";
        return f;
    }
};

// Catches a new host stored without the defaults of its connection kind (the
// operator finishes without touching the compression page).
TEST_F(WizardModelTest, NewHostUntouchedGetsTheDefaultsOfItsKind) {
    // The connection kind decides both expectations: quality 6000 with audio for TCP/IP, 3000
    // without audio for a modem.
    struct Case {
        bool tcp;
        uint32_t quality;
        bool audioEnabled;
    };
    for (const Case& c : {Case{true, 6000, true}, Case{false, 3000, false}}) {
        CConnectionEntryMngr directory;
        WizardState state;
        // The name passed here becomes the login of the working host, so LoadConnectionFields
        // returns a login before anything is typed.
        InitWorkingEntries(state, "OVERSEERCHIEF");
        HostConnectionFields typed = LoadConnectionFields(state.workingHost);
        EXPECT_EQ(typed.login, "OVERSEERCHIEF");
        typed.name = "Lobby";
        typed.phone = "10.0.0.9";
        typed.password = "pw";
        typed.tcpIp = c.tcp;
        // Must come before InitCompressionFields: that page is made from workingHost, and the
        // connection kind it depends on is put there by this call.
        ASSERT_EQ(StoreConnectionFields(typed, false, directory, state.workingHost), HostCheck::Ok);
        CompressionFields page = InitCompressionFields(state.workingHost, false);
        EXPECT_EQ(CompressionRules(page, state.workingHost).audio, c.audioEnabled);
        EXPECT_FALSE(CompressionRules(page, state.workingHost).keyFrame);
        FinishHost(state, page, directory);

        const tagHOSTENTRY* stored = directory.GetHostEntryByName("Lobby", 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->VCompressorID, kFourCCMjpg);
        EXPECT_EQ(stored->Quality, c.quality);
        EXPECT_EQ(stored->KeyFrame, 10u);
        EXPECT_EQ(stored->IPProtocolPort, 6107u);
        EXPECT_EQ(stored->Login, "OVERSEERCHIEF");
        EXPECT_EQ(stored->Connection, c.tcp ? kConnectionTcpIp : kConnectionModem);
        EXPECT_TRUE(state.committed);
        EXPECT_EQ(state.entryName, "Lobby");
        directory.EnableControlButtons = false; // each case starts from an empty store
    }
}

// Catches hole punching left on where it cannot work, or controls enabled for
// the wrong connection kind.
TEST_F(WizardModelTest, ConnectionRulesClearHolePunching) {
    struct Case {
        bool tcp, dynamicIP, userPort;
        bool punchingKept, punchingEnabled, portEnabled;
    };
    // A cleared value and a disabled box are separate results. The modem case disables the box but
    // keeps the value, while TCP/IP with an own port or a fixed address clears it.
    const Case cases[] = {
        {true, true, false, true, true, false},   // the one place it is offered
        {true, true, true, false, false, true},   // own port
        {true, false, false, false, false, false}, // fixed address
        {false, true, false, true, false, false},  // modem: boxes disabled
    };
    for (const Case& c : cases) {
        HostConnectionFields f = Typed("x", c.tcp);
        f.dynamicIP = c.dynamicIP;
        f.userPort = c.userPort;
        // Switched on beforehand in all cases, so a value that is off afterwards was cleared by
        // the rules.
        f.holePunching = true;
        // Corrects f in place and returns which controls are enabled, so both f and the result
        // have to be checked after the call.
        const HostConnectionEnables e = ApplyConnectionRules(f, false);
        EXPECT_EQ(f.holePunching, c.punchingKept) << c.tcp << c.dynamicIP << c.userPort;
        EXPECT_EQ(e.holePunching, c.punchingEnabled);
        EXPECT_EQ(e.portBox, c.portEnabled);
        EXPECT_EQ(e.dynamicIP, c.tcp);
    }
}

// Catches a port text read wrongly (digits after letters, too many
// characters, a number no port can have) or checks let through.
TEST_F(WizardModelTest, HostPageChecks) {
    CConnectionEntryMngr directory;
    // Yard is the name of a group, to show that a new host may not take the name of a group
    // either.
    directory.AppendGroupEntry(std::make_unique<tagGROUPENTRY>(tagGROUPENTRY{"Yard", 4, 0, {}, {}}));
    // storedPort is expected even where the check fails, because the port reaches the host before
    // the refusal: "80" with an empty login still leaves 80.
    struct Case {
        std::string name, port, login;
        bool editing;
        HostCheck check;
        uint32_t storedPort;
    };
    // Digits count up to the first other character, so "8080x9" gives 8080 and "abc" gives 0. In
    // the long text the 8 comes after the characters that are read, which leaves 0 as well. 65536
    // is one above the highest port number and is refused with 0 stored.
    const Case cases[] = {
        {"Gate", "8080x9", "op", false, HostCheck::Ok, 8080},
        {"Gate", "abc", "op", false, HostCheck::Ok, 0},
        {"Gate", "0000000000000008000", "op", false, HostCheck::Ok, 0}, // only 15 characters read
        {"Gate", "65536", "op", false, HostCheck::MissingField, 0},
        {"Gate", "80", "", false, HostCheck::MissingField, 80},
        {"Yard", "80", "op", false, HostCheck::DuplicateName, 80}, // named like a group
        {"Yard", "80", "op", true, HostCheck::Ok, 80},
    };
    for (const Case& c : cases) {
        HostConnectionFields f = Typed(c.name, true);
        f.portText = c.port;
        f.login = c.login;
        tagHOSTENTRY host;
        // With editing set, the name is not tested for duplicates, since an edited host is itself
        // in the directory under that name; Yard is refused as new and accepted as edited.
        EXPECT_EQ(StoreConnectionFields(f, c.editing, directory, host), c.check) << c.name << " " << c.port;
        EXPECT_EQ(host.IPProtocolPort, c.storedPort) << c.port;
    }
}

// Catches "Default" changing a modem host, or the key frame left above the
// spin's range.
TEST_F(WizardModelTest, DefaultButtonOnlyForTcpHosts) {
    for (const int connection : {kConnectionTcpIp, kConnectionModem}) {
        tagHOSTENTRY host;
        host.Connection = connection;
        host.Quality = 2000;
        host.KeyFrame = 5;
        host.VCompressorID = kFourCCMjpg;
        // Built for an edit, so the page starts from the stored quality 2000 and key frame 5. The
        // modem case still finds them after the button, while TCP/IP ends at 6000 and
        // kKeyFrameMax.
        CompressionFields f = InitCompressionFields(host, true);
        ApplyCompressionDefaults(f, host);
        if (connection == kConnectionTcpIp) {
            EXPECT_EQ(f.quality, 6000);
            EXPECT_EQ(f.keyFrame, kKeyFrameMax);
        } else {
            EXPECT_EQ(f.quality, 2000);
            EXPECT_EQ(f.keyFrame, 5);
        }
    }
}

// Catches an edit that loses the host's camera records or reconnect state, or
// leaves the old copy in the directory.
TEST_F(WizardModelTest, EditedHostMovesToTheEndWithItsRecords) {
    CConnectionEntryMngr directory;
    // The camera names and the reconnect state are not typed in this test. They survive only if
    // the working host is a full copy of the stored one and is written back whole.
    auto first = Host("First", kConnectionTcpIp, 2);
    first->bReconnect = 1;
    first->RetryCount = 3;
    directory.AppendHostEntry(std::move(first));
    directory.AppendHostEntry(Host("Second", kConnectionTcpIp));

    WizardState state;
    state.edit = true;
    InitWorkingEntries(state, "OVERSEERCHIEF");
    // Has to follow InitWorkingEntries, which sets up fresh working entries; the stored host then
    // replaces the working one.
    SetHostEntry(state, *directory.GetHostEntryByName("First", 0));
    state.entryName = "First";
    HostConnectionFields f = LoadConnectionFields(state.workingHost);
    // The locked name goes together with the duplicate test that StoreConnectionFields leaves out
    // for an edit: a name that cannot change cannot run into another entry.
    EXPECT_TRUE(ApplyConnectionRules(f, true).nameReadOnly);
    f.password = "new";
    ASSERT_EQ(StoreConnectionFields(f, true, directory, state.workingHost), HostCheck::Ok);
    // The edited host is appended and its old entry removed, so the count stays 2 and Second moves
    // from position 1 to 0. A host index kept across an edit may therefore mean another host
    // afterwards.
    FinishHost(state, InitCompressionFields(state.workingHost, true), directory);

    ASSERT_EQ(directory.GetHostCount(), 2);
    EXPECT_EQ(directory.GetHostEntry(0)->Name, "Second");
    const tagHOSTENTRY* moved = directory.GetHostEntry(1);
    EXPECT_EQ(moved->Name, "First");
    EXPECT_EQ(moved->Password, "new");
    EXPECT_STREQ(moved->Cameras[1].szCameraName, "First-cam1");
    EXPECT_EQ(moved->bReconnect, 1);
    EXPECT_EQ(moved->RetryCount, 3u);
    // The stored login and not the name given to InitWorkingEntries, which would appear here if
    // SetHostEntry had not replaced the working host.
    EXPECT_EQ(moved->Login, "op");
}

// Catches modem hosts offered for a group, lists not in reversed directory
// order, or moved rows landing out of their order.
TEST_F(WizardModelTest, GroupHostListsAndMoves) {
    CConnectionEntryMngr directory;
    for (const char* name : {"A", "B", "C", "D"}) {
        directory.AppendHostEntry(Host(name, kConnectionTcpIp));
    }
    // Appended last, so in the reversed order a modem host listed by mistake would stand first.
    directory.AppendHostEntry(Host("Dialup", kConnectionModem));
    WizardState state;
    InitWorkingEntries(state, "x");
    GroupHostLists lists = LoadGroupHostLists(directory, state);
    // Joins the one-letter names, so that the order of a whole list can be compared as one string.
    auto names = [](const std::vector<HostRow>& rows) {
        std::string s;
        for (const HostRow& r : rows) {
            s += r.name;
        }
        return s;
    };
    EXPECT_EQ(names(lists.available), "DCBA");
    // Z is already selected in the target list; the move has to clear that mark and put the
    // arrivals in front of Z.
    lists.chosen.push_back({"Z", true});
    lists.available[1].selected = true; // C
    lists.available[3].selected = true; // A
    // Positions 1 and 3 of DCBA are C and A. They keep their order and land at the front, which
    // gives CAZ and leaves DB.
    MoveSelectedHosts(lists.available, lists.chosen);
    EXPECT_EQ(names(lists.available), "DB");
    EXPECT_EQ(names(lists.chosen), "CAZ");
    EXPECT_FALSE(lists.chosen[2].selected);
    MoveSelectedHosts(lists.available, lists.chosen); // nothing selected: no change
    EXPECT_EQ(names(lists.chosen), "CAZ");
    // The last argument moves the rows whatever their selection: Z is no longer selected and goes
    // along. The block again lands in front, CAZ before DB.
    MoveSelectedHosts(lists.chosen, lists.available, true);
    EXPECT_EQ(names(lists.available), "CAZDB");
}

// Catches a group page that lets a nameless, taken or empty group through.
TEST_F(WizardModelTest, GroupPageChecks) {
    CConnectionEntryMngr directory;
    directory.AppendHostEntry(Host("Dialup", kConnectionModem));
    directory.AppendHostEntry(Host("Gate", kConnectionTcpIp));
    WizardState state;
    InitWorkingEntries(state, "x");
    // Left empty, as the lists would be in a directory with nothing but modem hosts, because those
    // are not offered for a group.
    GroupHostLists onlyModems;
    GroupHostLists withHost;
    withHost.chosen.push_back({"Gate", false});
    struct Case {
        std::string name;
        // A reference, so the two lists above have to outlive the table.
        const GroupHostLists& lists;
        GroupCheck check;
    };
    // The two name cases use a list that has a host, so they can fail only for the name. Gate is
    // the name of a host, which a group may not take either.
    const Case cases[] = {
        {"", withHost, GroupCheck::NoName},
        {"Gate", withHost, GroupCheck::NameUsed},
        {"Yard", onlyModems, GroupCheck::NoHosts},
        {"Yard", withHost, GroupCheck::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckGroupPage(state, c.name, c.lists, directory), c.check) << c.name;
    }
    // An accepted page leaves its name in the state, where FinishGroup later finds it.
    EXPECT_EQ(state.entryName, "Yard");
}

// Catches the wait ended by answers of hosts that were not asked, or by one
// host answering twice.
TEST_F(WizardModelTest, HostCheckCountsOneAnswerPerChosenHost) {
    HostCheckProgress progress;
    // The answer is dropped, as no host has been asked yet.
    EXPECT_FALSE(progress.OnHostAnswer("A", true)); // not started
    progress.Start({"A", "B", "C"});
    EXPECT_FALSE(progress.OnHostAnswer("Other", true));
    // The result says whether the answer counted, not whether the host was reached: a failure from
    // a chosen host still counts.
    ASSERT_TRUE(progress.OnHostAnswer("A", false));
    // If this repeated answer counted, A, A and B would make three and end the wait before C had
    // answered.
    EXPECT_FALSE(progress.OnHostAnswer("A", true));
    ASSERT_TRUE(progress.OnHostAnswer("B", false));
    EXPECT_TRUE(progress.Waiting());
    // C is the third different host and so ends the wait. Its success alone is enough for
    // AnySuccess, although A and B failed.
    const auto last = progress.OnHostAnswer("C", true);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->success);
    EXPECT_TRUE(progress.Done());
    EXPECT_TRUE(progress.AnySuccess());
    // A new start must forget the earlier run; if the success of C were kept, AnySuccess would
    // still be true after A fails.
    progress.Start({"A"});
    progress.OnHostAnswer("A", false);
    EXPECT_TRUE(progress.Done());
    EXPECT_FALSE(progress.AnySuccess());
}

// Catches a stored group count that selects the wrong layout item.
TEST_F(WizardModelTest, LayoutItemByCount) {
    // The result is a position in the layout list, not a number of cells. 24 and 25 share item 9,
    // 32 and 36 share item 10, and counts without a layout, such as 5 and 0, fall back to item 0,
    // the one for a single cell.
    const std::pair<int, int> cases[] = {{1, 0}, {4, 1}, {9, 5}, {16, 8}, {24, 9}, {25, 9},
                                         {32, 10}, {36, 10}, {64, 12}, {5, 0}, {0, 0}};
    for (const auto& [count, item] : cases) {
        EXPECT_EQ(LayoutItemForCount(count), item) << count;
    }
    // Position and type are different numbers: position 9 holds type 10, so a position must not be
    // passed where a layout type is wanted.
    EXPECT_EQ(LayoutListTypes()[9], 10);
}

// Catches cells stored at the wrong index, monitors not made per extra
// display, or an edited group losing its monitors.
TEST_F(WizardModelTest, FinishGroupStoresCellsByPositionAndMonitors) {
    CConnectionEntryMngr directory;
    directory.AppendHostEntry(Host("Gate", kConnectionTcpIp, 8));
    CLayoutPreview preview(290, 260);
    preview.SetLayout(4); // 8 cells
    // The cells leave gaps and each ID is one above its cell, so that index, ID and place in the
    // stored list cannot be confused: the last camera is Cells[2] with Index 7 and ID 8.
    for (int cell : {0, 3, 7}) {
        preview.PlaceCamera(tagCAMERAENTRY{cell, "Gate", cell + 1, "cam"});
    }
    WizardState state;
    InitWorkingEntries(state, "x");
    state.entryName = "Yard";
    // The 4 matches the layout set in the preview, and the 2 is the number of displays. One extra
    // display gives one monitor, numbered 1, with the group's view of 8.
    ASSERT_EQ(FinishGroup(state, preview, 4, 2, directory), LayoutCheck::Ok);
    tagGROUPENTRY* group = directory.GetGroupEntryByName("Yard");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CameraView, 8);
    // Empty cells are not stored: eight cells in the layout give three entries, and Index alone
    // tells where they belong.
    ASSERT_EQ(group->Cells.size(), 3u);
    EXPECT_EQ(group->Cells[0]->Index, 0);
    EXPECT_EQ(group->Cells[1]->Index, 3);
    EXPECT_EQ(group->Cells[2]->Index, 7);
    EXPECT_EQ(group->Cells[2]->ID, 8);
    ASSERT_EQ(group->Monitors.size(), 1u);
    EXPECT_EQ(group->Monitors[0]->MonitorID, 1);
    EXPECT_EQ(group->Monitors[0]->CameraView, 8);

    // Editing replaces the cells and keeps the monitors.
    WizardState edit;
    edit.edit = true;
    InitWorkingEntries(edit, "x");
    SetGroupEntry(edit, directory, *group);
    edit.entryName = "Yard";
    preview.ClearCell(CLayoutPreview::kAllCells);
    // An edit is refused too when no camera is left. The same state is used again below, so a
    // refusal must leave it fit for another try.
    EXPECT_EQ(FinishGroup(edit, preview, 4, 1, directory), LayoutCheck::NoCamera);
    preview.PlaceCamera(tagCAMERAENTRY{5, "Gate", 2, "cam"});
    // The checks below go through the pointer fetched before the edit, so the group has to be
    // changed in place, unlike an edited host, which moves to the end. The single display passed
    // now must not remove the monitor made earlier.
    ASSERT_EQ(FinishGroup(edit, preview, 4, 1, directory), LayoutCheck::Ok);
    EXPECT_EQ(directory.GetGroupCount(), 1);
    ASSERT_EQ(group->Cells.size(), 1u);
    EXPECT_EQ(group->Cells[0]->Index, 5);
    EXPECT_EQ(group->Monitors.size(), 1u);
}

// Catches hosts without camera names put in the tree, or cameras out of
// their record order.
TEST_F(WizardModelTest, CameraTreeFromNamedRecords) {
    CConnectionEntryMngr directory;
    auto gate = Host("Gate", kConnectionTcpIp);
    // Records 2 and 40 are named and those between them are not, so the search must not stop at
    // the first unnamed record.
    std::strcpy(gate->Cameras[2].szCameraName, "Door");
    std::strcpy(gate->Cameras[40].szCameraName, "Back");
    directory.AppendHostEntry(std::move(gate));
    directory.AppendHostEntry(Host("Silent", kConnectionTcpIp));
    // Silent has no named camera and Gone is not in the directory. Both are left out without an
    // error, and Gate becomes the first node although it was asked for second.
    const std::vector<HostNode> tree = BuildCameraTree(directory, {"Silent", "Gate", "Gone"});
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].cameras.size(), 2u);
    // The id is the number of the camera's record, not its place in the node: the first camera
    // listed has id 2.
    EXPECT_EQ(tree[0].cameras[0].id, 2);
    EXPECT_EQ(tree[0].cameras[1].name, "Back");
    EXPECT_EQ(CameraNameIn(tree, "Gate", 40), "Back");
    // Record 3 has no name and is not in the tree, so the lookup returns an empty name.
    EXPECT_EQ(CameraNameIn(tree, "Gate", 3), "");
}

} // namespace
