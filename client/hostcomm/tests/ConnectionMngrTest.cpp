#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"
#include "client/directory/tests/LoopbackHostEntry.h"
#include "client/hostcomm/ClientReaper.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/tests/FakeConnectionHost.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/time/Tick.h"
#include "tools/testhost/DirectoryServer.h"

using hostcomm_test::FakeConnectionHost;
using hostcomm_test::SessionFixture;
using testhost::HostSession;
using testhost::TestHost;

namespace {

class ConnectionManager : public SessionFixture {
protected:
    void TearDown() override {
        manager.reset();
        SessionFixture::TearDown();
    }
    tagHOSTENTRY& AddHost(const std::string& name, uint16_t port) {
        auto entry = LoopbackHostEntry(name, port);
        return *directory.AppendHostEntry(std::move(entry));
    }
    static void AddCell(CameraCellList& cells, int index, const std::string& host, int id) {
        auto cell = std::make_unique<tagCAMERAENTRY>();
        cell->Index = index;
        cell->HostName = host;
        cell->ID = id;
        cells.push_back(std::move(cell));
    }

    FakeConnectionHost view;
    CConnectionEntryMngr directory{true};
    std::unique_ptr<CConnectionMngr> manager = std::make_unique<CConnectionMngr>(directory, view);
};

} // namespace

// Catches the entry's stored port used for a host that takes the default one.
TEST(ConnectionManagerPort, DefaultPortUnlessUserDefinedOrDynamic) {
    struct Case {
        uint8_t userDefined, dynamic;
        uint32_t expected;
    } cases[] = {{0, 0, 6107}, {1, 0, 4000}, {0, 1, 4000}, {1, 1, 4000}};
    for (const Case& c : cases) {
        tagHOSTENTRY entry;
        entry.IPProtocolPort = 4000;
        entry.IsUserDefinedPort = c.userDefined;
        entry.DynamicIP = c.dynamic;
        EXPECT_EQ(CConnectionMngr::PortFor(entry), c.expected) << int(c.userDefined) << int(c.dynamic);
    }
}

// Catches a group that connects a host twice, binds cameras to the wrong
// windows, numbers menu entries wrongly, or posts "no sessions" more than once.
TEST_F(ConnectionManager, AGroupOfTwoHostsConnectsEachOnceAndMapsItsCameras) {
    TestHost hostA, hostB;
    HostSession sideA(hostA, {.systemId = 1});
    HostSession sideB(hostB, {.systemId = 2});
    AddHost("A", hostA.Port());
    AddHost("B", hostB.Port());
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = "G";
    group->CameraView = 4;
    AddCell(group->Cells, 0, "A", 0);
    AddCell(group->Cells, 1, "B", 0);
    AddCell(group->Cells, 2, "A", 3);
    AddCell(group->Cells, 3, "B", 3);
    const tagGROUPENTRY* stored = directory.AppendGroupEntry(std::move(group));
    services->groupMode = true;
    manager->GroupMode = 1;
    manager->CurrentGroupName = "G";

    manager->ConnectGroup(*stored);
    ASSERT_TRUE(hostA.WaitForClient(5000));
    ASSERT_TRUE(hostB.WaitForClient(5000));
    ASSERT_TRUE(sideA.SendHostVersion());
    ASSERT_TRUE(sideB.SendHostVersion());
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            int ready = 0;
            for (const auto& m : mainWindow.messages) {
                ready += m.message == WTM_CONNECT;
            }
            return ready == 2;
        },
        5000));
    EXPECT_EQ(hostA.ConnectionCount(), 1);
    EXPECT_EQ(hostB.ConnectionCount(), 1);
    EXPECT_EQ(view.statusTexts.front(), "Connecting to A ...");
    EXPECT_EQ(view.connectionState, 1);

    const auto a = manager->GetSessionAt(0);
    const auto b = manager->GetSessionAt(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetHostName(), "A");
    const std::pair<int, std::shared_ptr<CKXCommRemote>> bound[] = {{0, a}, {1, b}, {2, a}, {3, b}};
    for (const auto& [w, session] : bound) {
        EXPECT_EQ(Window(w)->GetSession(), std::static_pointer_cast<CVWndSession>(session)) << w;
        EXPECT_EQ(view.MapEntry(0, w), w + 1);
    }
    EXPECT_EQ(Window(2)->GetHostCamera(), 3);

    // Window 3 shows camera 3 of the second session.
    const std::optional<CameraMenu> menu = manager->BuildCameraMenu(3);
    ASSERT_TRUE(menu.has_value());
    ASSERT_EQ(menu->size(), 2u);
    const CameraMenuItem& item = (*menu)[1].items.at(3);
    EXPECT_EQ(item.commandId, 5103);
    EXPECT_TRUE(item.checked);
    EXPECT_TRUE((*menu)[1].items.at(0).greyed);   // window 1 shows it
    EXPECT_FALSE((*menu)[1].items.at(1).greyed);  // nobody shows it
    EXPECT_EQ((*menu)[0].hostName, "A");

    manager->RemoveSession(a.get());
    EXPECT_FALSE(Window(0)->HasSession());
    EXPECT_EQ(Window(0)->GetHostCamera(), -1);
    EXPECT_EQ(Window(1)->GetSession(), std::static_pointer_cast<CVWndSession>(b));
    EXPECT_EQ(view.windowResets, 0);
    manager->RemoveSession(b.get());
    loop.PumpPending();
    int noSessions = 0;
    for (const auto& m : mainWindow.messages) {
        noSessions += m.message == WTM_NOSESSIONS;
    }
    EXPECT_EQ(noSessions, 1);
    EXPECT_EQ(view.windowResets, 1);
}

// Catches a camera menu offered outside group mode.
TEST_F(ConnectionManager, NoCameraMenuOutsideGroupMode) {
    EXPECT_FALSE(manager->BuildCameraMenu(0).has_value());
}

// Catches a dynamic entry that ignores the directory server's answer.
TEST_F(ConnectionManager, ADynamicEntryConnectsToTheResolvedPort) {
    TestHost directoryHost;
    testhost::DirectoryServer server(directoryHost, kDefaultDirectoryAccessText);
    server.AddEntry(321, {"127.0.0.1", host.Port()});
    view.resolver.server = "127.0.0.1";
    view.resolver.port = directoryHost.Port();
    view.resolver.answerWaitMs = 5000;
    tagHOSTENTRY& entry = AddHost("Dyn", 1);
    entry.IsUserDefinedPort = 0;
    entry.DynamicIP = 1;
    entry.Phone = "000321";

    ASSERT_TRUE(manager->ConnectHost(entry));
    EXPECT_TRUE(host.WaitForClient(5000));
    EXPECT_EQ(entry.IPProtocolPort, host.Port());
}

// Catches reconnects scheduled beyond "Retry", or a failed resolution in the
// host check reported as text instead of to the wizard.
TEST_F(ConnectionManager, UnresolvedDynamicEntriesScheduleARetryWhileRetriesRemain) {
    plat::ScopedTickOverride clock(100000);
    manager->SetAddressResolver([](const std::string&, std::string&, uint32_t&) { return false; });
    struct Case {
        uint32_t retryCount;
        uint8_t hostCheck;
        bool scheduled;
    } cases[] = {{2, 0, true}, {3, 0, true}, {4, 0, false}, {2, 1, false}};
    for (const Case& c : cases) {
        tagHOSTENTRY& entry = AddHost("D" + std::to_string(c.retryCount) + std::to_string(c.hostCheck), 1);
        entry.DynamicIP = 1;
        entry.RetryCount = c.retryCount;
        manager->HostCheckMode = c.hostCheck;
        view.statusTexts.clear();
        EXPECT_FALSE(manager->ConnectHost(entry));
        EXPECT_EQ(entry.bReconnect, c.scheduled ? 1 : 0) << c.retryCount;
        if (c.scheduled) {
            EXPECT_EQ(entry.RetryCount, c.retryCount + 1);
            EXPECT_EQ(entry.NextRetryTick, 100000u + 30000u);
        } else {
            EXPECT_EQ(entry.RetryCount, c.retryCount);
        }
        EXPECT_EQ(view.statusTexts, c.hostCheck ? std::vector<std::string>{}
                                                : std::vector<std::string>{"Could not resolve or find HOST"});
    }
    loop.PumpPending();
    const plat::Message* failed = mainWindow.Find(WTM_CONNECTCHECKFAILED);
    ASSERT_NE(failed, nullptr);
    const std::unique_ptr<char[]> name(reinterpret_cast<char*>(failed->wParam));
    EXPECT_STREQ(name.get(), "D21");
    EXPECT_FALSE(manager->HasSessions());
}

// Catches an address longer than the connection's buffer being cut and used.
TEST_F(ConnectionManager, AddressesThatDoNotFitAreRefused) {
    tagHOSTENTRY& entry = AddHost("Long", host.Port());
    entry.Phone = std::string(132, '1');
    EXPECT_FALSE(manager->ConnectHost(entry));
    entry.DynamicIP = 1; // a system id that long is refused before any query
    manager->SetAddressResolver([](const std::string&, std::string&, uint32_t&) {
        ADD_FAILURE() << "queried";
        return true;
    });
    EXPECT_FALSE(manager->ConnectHost(entry));
    EXPECT_FALSE(manager->HasSessions());
    EXPECT_EQ(host.ConnectionCount(), 0);
}

// Catches a receive rate computed in whole seconds (a division by zero below one second).
TEST_F(ConnectionManager, BitRateCountsFractionsOfASecondAndSkipsNoTime) {
    plat::ScopedTickOverride clock(500000);
    AddHost("A", host.Port());
    ASSERT_TRUE(manager->ConnectHost(*directory.GetHostEntryByName("A", 0)));
    ASSERT_TRUE(host.WaitForClient(5000));
    manager->GetSessionAt(0)->TakeByteCount();
    clock.Advance(500);
    manager->GetSessionAt(0)->AddReceivedBytes(64000);
    EXPECT_DOUBLE_EQ(manager->GetBitRate(), 1000.0);
    manager->GetSessionAt(0)->AddReceivedBytes(64000);
    EXPECT_DOUBLE_EQ(manager->GetBitRate(), 0.0);
}

// Catches a host that accepts the connection and then says nothing keeping the
// session "connected" for good: without the host's version 60 s after the
// connect, the session has to end as a lost connection (a disconnect notice
// for it), and a version that came in time has to stop that count.
TEST_F(ConnectionManager, ASessionWithoutHostVersionEndsSixtySecondsAfterTheConnect) {
    struct Case {
        const char* name;
        int versionAtMs; // -1: the host stays silent
        uint32_t checkAtMs;
        bool ends;
    } cases[] = {
        {"silent, at 60 s", -1, 60000, false},
        {"silent, after 60 s", -1, 60001, true},
        {"version at 59 s, checked at 61 s", 59000, 61000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ScopedTickOverride clock(1000000);
        TestHost silent;
        HostSession side(silent, {});
        tagHOSTENTRY& entry = AddHost(c.name, silent.Port());
        ASSERT_TRUE(manager->ConnectHost(entry));
        const std::shared_ptr<CKXCommRemote> session = manager->GetSessionAt(0);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(silent.WaitForClient(5000));
        ASSERT_TRUE(loop.RunUntil([&] { return session->IsTransportConnected(); }, 5000));

        if (c.versionAtMs >= 0) {
            clock.Set(1000000 + static_cast<uint64_t>(c.versionAtMs));
            ASSERT_TRUE(side.SendHostVersion());
            ASSERT_TRUE(loop.RunUntil([&] { return session->IsLoggedIn(); }, 5000));
        }
        clock.Set(1000000 + uint64_t{c.checkAtMs} - 1);
        manager->CheckSessionsAlive();
        EXPECT_FALSE(session->IsClosed());
        clock.Set(1000000 + uint64_t{c.checkAtMs});
        manager->CheckSessionsAlive();
        EXPECT_EQ(session->IsClosed(), c.ends);
        if (c.ends) {
            EXPECT_TRUE(silent.WaitForClientGone(5000));
            ASSERT_TRUE(loop.RunUntil(
                [&] {
                    const plat::Message* m = mainWindow.Find(WTM_DISCONNECT);
                    return m != nullptr && m->lParam == session->ClientParam();
                },
                5000));
        }
        manager->DeleteAllSessions();
        mainWindow.messages.clear();
    }
}

// Catches a session destroyed on its own worker when that worker drops the
// last reference (a tile or handler there holds the session while the
// user-interface thread deletes all sessions): the destructor cannot join its
// own thread and frees the engine under the running worker.
TEST_F(ConnectionManager, ASessionLastHeldByItsOwnWorkerIsDestroyedOffThatWorker) {
    HostSession side(host, {});
    tagHOSTENTRY& entry = AddHost("North", host.Port());
    plat::Event held(true, false);
    plat::Event deleted(true, false);
    std::atomic<bool> once{false};
    CConnectionMngr* const sessions = manager.get();
    services->onRefreshAll = [&] {
        if (once.exchange(true)) {
            return;
        }
        // As a tile's question about the sessions does on a worker.
        std::shared_ptr<CKXCommRemote> keep = sessions->GetSessionAt(0);
        held.Set();
        deleted.Wait(10000);
        keep.reset();
    };
    ASSERT_TRUE(manager->ConnectHost(entry));
    ASSERT_TRUE(host.WaitForClient(5000));
    ASSERT_TRUE(side.SendHostVersion());
    ASSERT_TRUE(loop.RunUntil([&] { return held.IsSet(); }, 5000));
    const std::weak_ptr<CKXCommRemote> weak = manager->GetSessionAt(0);

    manager->DeleteAllSessions();
    EXPECT_FALSE(weak.expired());
    deleted.Set();
    ASSERT_TRUE(host.WaitForClientGone(10000));
    EXPECT_TRUE(hostcomm::WaitForReapedClients(10000));
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(mainWindow.Has(WTM_DISCONNECT));
}

// Catches the group and host-check modes kept as plain fields: switching
// entries writes them on the user-interface thread while session and tile
// workers read them for every frame (a data race the thread checker reports).
TEST_F(ConnectionManager, ModesChangeWhileWorkersReadThem) {
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> seen{0};
    plat::Thread reader;
    reader.Start([&] {
        while (!stop.load()) {
            seen += manager->GroupMode + manager->HostCheckMode;
            seen += manager->CanControlCamera(0) ? 1 : 0;
            ++reads;
        }
    });
    // Switches on until the reader has been at it a while; ends on both set.
    for (int i = 0; i < 2000 || reads.load() < 200 || (i & 3) != 0; ++i) {
        manager->GroupMode = static_cast<uint8_t>(i & 1);
        manager->HostCheckMode = static_cast<uint8_t>((i >> 1) & 1);
    }
    stop = true;
    ASSERT_TRUE(reader.Join(10000));
    EXPECT_EQ(manager->GroupMode, 1);
    EXPECT_EQ(manager->HostCheckMode, 1);
}
