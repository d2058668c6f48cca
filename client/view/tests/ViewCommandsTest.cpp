/*
 * Checks the rules that turn view and host state into enabled, checked and labelled commands,
 * without any window. The view command rules are compared with a second statement of them in a
 * table, over each state that AllStates builds. Fixed examples cover the layout items and the
 * connect entries with their id ranges. The host control tests fill a HostStateMirror by hand,
 * build the menu from it and compare the item ids, then check the output slots and what a reset
 * leaves behind.
 */
#include "client/view/HostControlRules.h"
#include "client/view/ViewCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using viewcmd::Inputs;
using viewcmd::State;
using viewcmd::Surface;

// Every combination of the states the rules read.
std::vector<Inputs> AllStates() {
    // 512 flag patterns times 3 view states give 1536 entries. Some are equal, because flags that
    // depend on another one are forced off without it.
    std::vector<Inputs> all;
    for (int bits = 0; bits < (1 << 9); ++bits) {
        for (int viewState = 0; viewState <= 2; ++viewState) {
            Inputs in;
            in.locked = (bits & 1) != 0;
            in.playback = (bits & 2) != 0;
            in.sessions = (bits & 4) != 0;
            // Login needs a session, and the three rights below need a login, so contradictory
            // states are not produced. With bits 40 (8 + 32) there is no session, so loggedIn and
            // canRecord both stay false.
            in.loggedIn = in.sessions && (bits & 8) != 0;
            in.recording = (bits & 16) != 0;
            in.canRecord = in.loggedIn && (bits & 32) != 0;
            in.audioAllowed = in.loggedIn && (bits & 64) != 0;
            in.hostControl = in.loggedIn && (bits & 128) != 0;
            in.autoHideToolbar = (bits & 256) != 0;
            // Held at true throughout, so the table says nothing about the rules when audio is
            // false. primaryToolbar likewise keeps its default and is varied in a test of its own.
            in.audio = true;
            in.viewState = viewState;
            all.push_back(in);
        }
    }
    return all;
}

// Names the failing state in a message, flags as 0 or 1. autoHideToolbar is left out, so two
// states that differ only there read the same.
std::string Describe(const Inputs& in) {
    return "locked " + std::to_string(in.locked) + " playback " + std::to_string(in.playback) + " state " +
           std::to_string(in.viewState) + " sessions " + std::to_string(in.sessions) + " logged in " +
           std::to_string(in.loggedIn) + " recording " + std::to_string(in.recording) + " can record " +
           std::to_string(in.canRecord) + " audio " + std::to_string(in.audioAllowed) + " host " +
           std::to_string(in.hostControl);
}

// One rule for one command on one surface. The rules are plain function pointers, which works
// because the lambdas in the table capture nothing.
struct Expected {
    int id;
    Surface surface;
    // enabled, and the check mark (-1: none given)
    bool (*enabled)(const Inputs&);
    int (*checked)(const Inputs&);
};

// The -1 makes the test skip the check mark; it does not demand that the command has none.
int NoCheck(const Inputs&) {
    return -1;
}

} // namespace

// Catches a command enabled, greyed or checked against its rule in any
// combination of lock, playback, view state, sessions, login, recording and
// the hosts' rights, on the frame's bars and on the full-screen tool bars.
TEST(ViewCommandRules, EveryRuleOverEveryState) {
    const Surface D = Surface::Desk;
    const Surface T = Surface::FullScreenToolbar;
    // A command has a row for each surface because the rules can differ: 32833 needs no sessions
    // on the desk but is always enabled on the tool bar. The lock works in one direction for two
    // commands. Locked, 32800 is refused while recording but may still start a recording if
    // canRecord holds, and 32809 is refused with sessions open but allowed without them.
    const std::vector<Expected> table{
        {32776, D, [](const Inputs& s) { return s.viewState == 0 && !s.locked; }, [](const Inputs& s) { return int(s.playback); }},
        {32776, T, [](const Inputs& s) { return s.viewState == 0 && !s.locked; }, [](const Inputs& s) { return int(s.playback); }},
        {32779, D, [](const Inputs& s) { return !s.playback; }, NoCheck},
        {32782, D, [](const Inputs& s) { return s.loggedIn || s.playback; }, NoCheck},
        {32782, T, [](const Inputs& s) { return s.loggedIn || s.playback; }, NoCheck},
        {32784, D, [](const Inputs& s) { return s.viewState == 0; }, NoCheck},
        {32789, D, [](const Inputs& s) { return s.loggedIn && !s.locked; }, [](const Inputs&) { return 0; }},
        {32792, D, [](const Inputs& s) { return s.viewState == 0 && !s.playback; }, NoCheck},
        {32793, D, [](const Inputs& s) { return s.viewState == 0 && !s.playback && !s.locked; }, NoCheck},
        {32793, T, [](const Inputs& s) { return s.viewState == 0 && !s.playback && !s.locked; }, NoCheck},
        {32798, D, [](const Inputs&) { return true; }, [](const Inputs& s) { return int(!s.locked); }},
        {32800, D, [](const Inputs& s) { return s.locked && s.recording ? false : s.canRecord; }, [](const Inputs& s) { return int(s.recording); }},
        {32800, T, [](const Inputs& s) { return s.locked && s.recording ? false : s.canRecord; }, [](const Inputs& s) { return int(s.recording); }},
        {32809, D, [](const Inputs& s) { return !s.playback && (!s.locked || !s.sessions); }, [](const Inputs& s) { return int(s.sessions); }},
        {32809, T, [](const Inputs& s) { return !s.playback && (!s.locked || !s.sessions); }, [](const Inputs& s) { return int(s.sessions); }},
        {32813, T, [](const Inputs& s) { return s.hostControl; }, NoCheck},
        {32816, T, [](const Inputs& s) { return s.audioAllowed; }, NoCheck},
        {32833, D, [](const Inputs& s) { return !s.sessions; }, NoCheck},
        {32833, T, [](const Inputs&) { return true; }, NoCheck},
        {57665, D, [](const Inputs& s) { return !s.locked; }, NoCheck},
        {6006, T, [](const Inputs& s) { return !s.locked; }, NoCheck},
        {6000, T, [](const Inputs&) { return true; }, NoCheck},
        {6005, T, [](const Inputs&) { return true; }, NoCheck},
        {6008, T, [](const Inputs&) { return true; }, [](const Inputs& s) { return int(!s.autoHideToolbar); }},
        {32783, T, [](const Inputs&) { return true; }, NoCheck},
        {32799, D, [](const Inputs&) { return true; }, NoCheck},
    };
    for (const Inputs& in : AllStates()) {
        for (const Expected& e : table) {
            const State s = viewcmd::CommandState(e.id, in, e.surface);
            // An unhandled command ends the test at once; it would otherwise be reported again for
            // each of the 1536 states.
            ASSERT_TRUE(s.handled) << e.id;
            EXPECT_EQ(s.enabled, e.enabled(in)) << e.id << (e.surface == T ? " tool bar, " : " desk, ") << Describe(in);
            const int check = e.checked(in);
            if (check >= 0) {
                // Must be an ASSERT, since the next line dereferences the optional.
                ASSERT_TRUE(s.checked.has_value()) << e.id;
                EXPECT_EQ(int(*s.checked), check) << e.id << ", " << Describe(in);
            }
        }
    }
}

// Catches the operator lock's text, the Login button on a secondary monitor,
// and ids the view has no rule for being reported as handled (which would
// keep them enabled on the frame).
TEST(ViewCommandRules, LockTextLoginButtonAndUnknownIds) {
    Inputs in;
    in.locked = true;
    // Without a third argument the desk's rules apply. value_or turns a missing text into an
    // ordinary mismatch instead of reading an empty optional.
    EXPECT_EQ(viewcmd::CommandState(32798, in).text.value_or(""), "Unlock");
    in.locked = false;
    EXPECT_EQ(viewcmd::CommandState(32798, in).text.value_or(""), "Lock");
    in.primaryToolbar = false;
    EXPECT_FALSE(viewcmd::CommandState(6001, in, Surface::FullScreenToolbar).enabled);
    in.primaryToolbar = true;
    EXPECT_TRUE(viewcmd::CommandState(6001, in, Surface::FullScreenToolbar).enabled);
    // The desk relabels Connect; the full-screen bar keeps its label.
    in.sessions = true;
    EXPECT_EQ(viewcmd::CommandState(32809, in).text.value_or(""), "Disconnect");
    EXPECT_FALSE(viewcmd::CommandState(32809, in, Surface::FullScreenToolbar).text.has_value());
    // 3116 is a real layout item, yet it is unhandled here: layout items are decided by
    // IsLayoutItemEnabled, not by CommandState. 3099 lies just below 3100, the id of the first
    // host output.
    for (const int id : {0, 1, 32787, 3099, 3116, 40000}) {
        EXPECT_FALSE(viewcmd::CommandState(id, in).handled) << id;
    }
}

// Catches the layout items mapped to the wrong layout type or greyed at the
// wrong camera counts (25 and 36 grey below their counts, 49 and 64 never).
TEST(ViewCommandRules, LayoutMenuTypesAndGreying) {
    // The types run from 0 to 13 without a gap while the ids follow no order, so a type cannot be
    // computed from its id. A new layout needs an entry here and in the tool bar's list, whose
    // size is compared below.
    const std::vector<std::pair<int, int>> types{{2393, 0}, {140, 1},   {141, 2},   {2419, 3},  {2433, 4},
                                                 {142, 5},  {2420, 6},  {2421, 7},  {2422, 8},  {143, 9},
                                                 {2391, 10}, {2392, 11}, {3115, 12}, {3116, 13}};
    for (const auto& [id, type] : types) {
        EXPECT_EQ(viewcmd::LayoutTypeOfMenuItem(id), type) << id;
    }
    EXPECT_EQ(viewcmd::LayoutTypeOfMenuItem(4000), -1);
    EXPECT_EQ(viewcmd::ToolbarLayoutItems().size(), types.size());
    // on25 is the expected state of item 2391, on36 that of item 2392.
    struct Row {
        int cameras;
        bool on25, on36;
    };
    // The pairs 24/25 and 35/36 sit on both sides of each limit, so a comparison that is off by
    // one fails: at 25 cameras the first item is on and the second still grey.
    for (const Row r : {Row{4, false, false}, Row{24, false, false}, Row{25, true, false}, Row{35, true, false},
                        Row{36, true, true}, Row{64, true, true}}) {
        EXPECT_EQ(viewcmd::IsLayoutItemEnabled(2391, r.cameras), r.on25) << r.cameras;
        EXPECT_EQ(viewcmd::IsLayoutItemEnabled(2392, r.cameras), r.on36) << r.cameras;
        EXPECT_TRUE(viewcmd::IsLayoutItemEnabled(3115, r.cameras));
        EXPECT_TRUE(viewcmd::IsLayoutItemEnabled(3116, r.cameras));
    }
}

// Catches connect items renumbered after an unnamed entry, more than 100 of
// a kind offered, or ids decoded into the wrong kind or index.
TEST(ViewCommandRules, ConnectItemsKeepTheirEntryIndex) {
    // 130 names with the second one empty. Only indexes 0 to 99 are offered and index 1 is
    // skipped, which leaves 99 items.
    std::vector<std::string> names{"North", "", "South"};
    for (int i = 3; i < 130; ++i) {
        names.push_back("Host " + std::to_string(i));
    }
    const auto items = viewcmd::ConnectItems(names, viewcmd::kFirstHostEntry);
    ASSERT_EQ(items.size(), 99u);
    EXPECT_EQ(items[0].id, 4000);
    // The id is the base plus the index in the names, 4000 + 2, not the position in the menu.
    // Closing the gap would make the id decode to the unnamed entry.
    EXPECT_EQ(items[1].id, 4002);
    EXPECT_EQ(items[1].name, "South");
    EXPECT_EQ(items.back().id, 4099);
    // Both start with values the first decode must replace, so a function that returns true
    // without writing them is caught.
    int index = -1;
    bool group = true;
    EXPECT_TRUE(viewcmd::DecodeConnectItem(4002, index, group));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(group);
    // Hosts take 4000 to 4099 and groups end at 4599, each with indexes up to 99. The ids 4100 and
    // 4600 below are the first ones past each range.
    EXPECT_TRUE(viewcmd::DecodeConnectItem(4599, index, group));
    EXPECT_EQ(index, 99);
    EXPECT_TRUE(group);
    EXPECT_FALSE(viewcmd::DecodeConnectItem(4100, index, group));
    EXPECT_FALSE(viewcmd::DecodeConnectItem(4600, index, group));
}

namespace {

// Separators are items with id 0, so they show up as zeros in the expected lists and their places
// are checked too.
std::vector<int> Ids(const hostcontrol::Menu& menu) {
    std::vector<int> ids;
    for (const auto& item : menu.items) {
        ids.push_back(item.id);
    }
    return ids;
}

} // namespace

// Catches host items shown to a group or without their rights, the host
// recording item's right-314 rule, and the scheduler hiding the switches.
TEST(HostControlRules, MenuFollowsRightsSwitchesAndGroups) {
    HostStateMirror m;
    EXPECT_EQ(Ids(hostcontrol::BuildHostMenu(m, false, false)), (std::vector<int>{32814}))
        << "a host that does not record offers its recording switch without right 314";
    m.settings.controlRight = 1; // the host records
    EXPECT_TRUE(hostcontrol::BuildHostMenu(m, false, false).items.empty());
    // With the right, the switch is offered although the host records, and its check mark shows
    // that it does.
    m.access.item314 = 1;
    EXPECT_EQ(Ids(hostcontrol::BuildHostMenu(m, false, false)), (std::vector<int>{32814}));
    EXPECT_TRUE(hostcontrol::BuildHostMenu(m, false, false).items[0].checked);

    // Sets all eight rights, so that whatever is missing from the menus below is missing for
    // another reason.
    m.access = {1, 1, 1, 1, 1, 1, 1, 1};
    m.settings.operatorAudioAccepted = 1;
    EXPECT_EQ(Ids(hostcontrol::BuildHostMenu(m, false, true)),
              (std::vector<int>{32814, 0, 32815, 0, 32797, 0, 32783, 0, 32794, 0, 32789, 0, 32808}));
    // 32814, 32815 and 32797 drop out together with their separators. This call also passes false
    // for the alarm, so the absence of 32783 is not by itself an effect of the scheduler. The
    // first item left, 32794, is checked because item2 is set.
    m.settings.item2 = 1; // scheduler on: its switches go
    const hostcontrol::Menu scheduled = hostcontrol::BuildHostMenu(m, false, false);
    EXPECT_EQ(Ids(scheduled), (std::vector<int>{32794, 0, 32789, 0, 32808}));
    EXPECT_TRUE(scheduled.items[0].checked);

    // A group: only Alarm Reset, and only while an alarm blinks.
    EXPECT_TRUE(hostcontrol::BuildHostMenu(m, true, false).items.empty());
    // The second argument of BuildHostMenu means group and the third a blinking alarm. All rights
    // are still set here, so it is the group that removes the other items.
    EXPECT_EQ(Ids(hostcontrol::BuildHostMenu(m, true, true)), (std::vector<int>{32783}));
    // The arguments after the mirror are logged in, group and alarm, one more than BuildHostMenu
    // takes. For a group the answer follows the alarm alone, once somebody is logged in.
    EXPECT_FALSE(hostcontrol::IsHostControlAvailable(m, true, true, false));
    EXPECT_TRUE(hostcontrol::IsHostControlAvailable(m, true, true, true));
    EXPECT_FALSE(hostcontrol::IsHostControlAvailable(m, false, false, true)) << "nobody logged in";

    // An untouched mirror still gives a menu with 32814, as the first check of this test shows,
    // but host control is not available for it. The two functions therefore do not answer the same
    // question.
    HostStateMirror none;
    EXPECT_FALSE(hostcontrol::IsHostControlAvailable(none, true, false, false));
    // The right item5 alone is enough, until the scheduler is switched on and takes that away
    // again.
    none.access.item5 = 1;
    EXPECT_TRUE(hostcontrol::IsHostControlAvailable(none, true, false, false));
    none.settings.item2 = 1;
    EXPECT_FALSE(hostcontrol::IsHostControlAvailable(none, true, false, false));
}

// Catches outputs listed beyond the host's count, unlisted outputs offered,
// names kept whole past 64 bytes or cut inside a character, and a count above
// the 16 slots.
TEST(HostControlRules, OutputsAndTheirLimits) {
    HostStateMirror m;
    m.outputCount = hostcontrol::ClampOutputCount(40);
    EXPECT_EQ(m.outputCount, 16);
    EXPECT_EQ(hostcontrol::ClampOutputCount(-3), 0);
    // Lowers the count to 3, so only slots 0 to 2 can be listed. StoreOutput takes the slot,
    // whether it is listed, the name and whether the output is on.
    m.outputCount = 3;
    hostcontrol::StoreOutput(m, 0, 1, "Door", 1);
    hostcontrol::StoreOutput(m, 1, 0, "Hidden", 0);
    // 63 letters plus a two-byte character make 65 bytes before the tail. A cut at 64 would keep
    // only the first byte of that character, so it is dropped whole and 63 bytes remain.
    hostcontrol::StoreOutput(m, 2, 1, std::string(63, 'a') + "\xC3\xA9" + "tail", 0);
    // Slot 5 exists among the 16 but lies beyond the count, so it must not be listed. 16 and -1
    // are outside the array and must not be written at all.
    hostcontrol::StoreOutput(m, 5, 1, "Beyond", 0);
    hostcontrol::StoreOutput(m, 16, 1, "Nowhere", 0);
    hostcontrol::StoreOutput(m, -1, 1, "Nowhere", 0);
    EXPECT_EQ(m.outputs[2].name, std::string(63, 'a'));
    const hostcontrol::Menu menu = hostcontrol::BuildHostMenu(m, false, false);
    ASSERT_EQ(menu.outputs.size(), 2u);
    EXPECT_EQ(menu.outputs[0].id, 3100);
    EXPECT_TRUE(menu.outputs[0].checked);
    // The id is 3100 plus the slot. The unlisted slot 1 leaves a gap, so the second entry is 3102
    // and still points to its own output.
    EXPECT_EQ(menu.outputs[1].id, 3102);
    EXPECT_FALSE(menu.outputs[1].checked);
    ASSERT_FALSE(menu.items.empty());
    EXPECT_EQ(menu.items.back().id, 0) << "a separator before the outputs";
}

// Catches disconnecting losing right 279 or the outputs, or keeping a switch.
TEST(HostControlRules, ResetKeepsRight279AndTheOutputs) {
    HostStateMirror m;
    // Everything is set before the reset, so a field that ResetHostState forgets is seen as still
    // on.
    m.settings = {1, 1, 1, 1};
    m.access = {1, 1, 1, 1, 1, 1, 1, 1};
    m.pictureAdjust = true;
    m.hostAudioOn = true;
    m.operatorAudioAllowed = true;
    m.outputCount = 2;
    hostcontrol::StoreOutput(m, 1, 1, "Gate", 1);
    hostcontrol::ResetHostState(m);
    // Fails if any one of the four switches is still on, without saying which.
    EXPECT_FALSE(m.SchedulerOn() || m.AlarmsOn() || m.HostRecordingOn() || m.HostAudioOn());
    EXPECT_EQ(m.access.item279, 1);
    // The other seven of the eight rights; a right added to the mirror has to be added here as
    // well, or its reset goes unchecked.
    for (const uint8_t right : {m.access.item4, m.access.item5, m.access.item6, m.access.item293, m.access.item309,
                                m.access.item314, m.access.item316}) {
        EXPECT_EQ(right, 0);
    }
    EXPECT_FALSE(m.pictureAdjust || m.hostAudioOn || m.operatorAudioAllowed);
    // The count and the names have to survive together, since the menu lists only slots below the
    // count.
    EXPECT_EQ(m.outputCount, 2);
    EXPECT_EQ(m.outputs[1].name, "Gate");
}
