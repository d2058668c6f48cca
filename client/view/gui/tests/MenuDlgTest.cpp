#include "client/view/gui/MenuDlg.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionWizardLauncher.h"
#include "client/video/FullScreen.h"
#include "client/view/MenuPanelHost.h"
#include "client/view/ViewSettings.h"
#include "client/view/gui/MenuCameraList.h"
#include "client/view/gui/MenuConnectionList.h"
#include "ui/TreeCtrl.h"
#include "ui/PopupMenu.h"
#include "platform/messages/Message.h"
#include "ui/ControlMap.h"
#include "ui/FolderBar.h"
#include "ui/ListCtrl.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// The connection wizard as a script: adds the host Finish would store.
class ScriptedLauncher : public IConnectionWizardLauncher {
public:
    explicit ScriptedLauncher(CConnectionEntryMngr& directory) : m_directory(directory) {}
    bool RunWizard(int startPage, const std::string& entryName) override {
        runs.emplace_back(startPage, entryName);
        if (whileOpen) {
            whileOpen();
        }
        if (startPage != 0) {
            return false;
        }
        auto entry = std::make_unique<tagHOSTENTRY>();
        entry->Name = "Lobby";
        m_directory.AppendHostEntry(std::move(entry));
        return true;
    }
    void OnHostAnswer(const std::string&, bool) override {}
    std::vector<std::pair<int, std::string>> runs;
    // Runs while the wizard is open.
    std::function<void()> whileOpen;

private:
    CConnectionEntryMngr& m_directory;
};

class PanelHost : public IMenuPanelHost {
public:
    bool HasSessions() const override { return sessions; }
    void ConnectDisconnect() override {
        const auto row = registered ? registered->GetRow(-1) : std::nullopt;
        connected.push_back(row ? row->name : "<none>");
    }
    CConnectionEntryMngr* Directory() override { return &directory; }
    CViewSettings& Settings() override { return settings; }
    bool SaveSettings() override { return false; }
    IConnectionWizardLauncher& WizardLauncher() override { return launcher; }
    bool TakeAutoConnectShot() override { return false; }
    void RunCommand(int commandId) override { commands.push_back(commandId); }
    void RegisterConnectionList(std::shared_ptr<CConnectionListRules> list) override { registered = std::move(list); }
    void UnregisterConnectionList(const CConnectionListRules* list) override {
        if (registered.get() == list) {
            registered.reset();
        }
    }

    std::optional<cameratree::HostCameras> DescribeSession(uint64_t clientId) override {
        const auto found = hosts.find(clientId);
        return found != hosts.end() ? std::optional(found->second) : std::nullopt;
    }
    CameraWhereabouts LocateCamera(uint32_t systemId, int slot) override {
        located.emplace_back(systemId, slot);
        return {};
    }
    CFullScreen* FullScreenAt(int, int) override { return atCursor; }

    bool sessions = false;
    std::map<uint64_t, cameratree::HostCameras> hosts;
    std::vector<std::pair<uint32_t, int>> located;
    CFullScreen* atCursor = nullptr;
    std::vector<std::string> connected;
    std::vector<int> commands;
    CConnectionEntryMngr directory{true};
    CViewSettings settings;
    ScriptedLauncher launcher{directory};
    std::shared_ptr<CConnectionListRules> registered;
};

// The full-screen window's tool bar, as far as the panel's placement reads it.
class ToolbarDouble : public IFullScreenPanel {
public:
    void ShowPanel(bool) override {}
    bool IsPanelVisible() const override { return true; }
    int PanelWidth() const override { return 0; }
    int PanelHeight() const override { return 48; }
    void Place() override {}
};

void SaveGrab(QWidget& widget, const char* name) {
    const QString folder = QDir::currentPath() + QStringLiteral("/menupanel-grabs");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name));
}

class MenuPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
    }
    void TearDown() override {
        CMenuDlg::SetCursorSource({});
        SetFullScreenPanelFactory({});
    }
    // A full-screen window of 1024 x 768 at x = left whose menu slot holds a
    // panel (and a tool bar when asked).
    std::unique_ptr<CFullScreen> Window(bool primary, bool toolbar = false, int left = 0) {
        SetFullScreenPanelFactory([this, toolbar](CFullScreen& window, bool isPrimary) {
            FullScreenPanels panels;
            if (toolbar) {
                panels.toolbar = std::make_unique<ToolbarDouble>();
            }
            panels.menu = std::make_unique<CMenuDlg>(isPrimary, window, host);
            return panels;
        });
        return std::make_unique<CFullScreen>(CRect{left, 0, left + 1024, 768}, primary ? 1 : 2, primary);
    }
    static CMenuDlg& Panel(CFullScreen& window) { return *dynamic_cast<CMenuDlg*>(window.GetMenuPanel()); }
    static std::vector<std::string> Titles(const CMenuDlg& panel) {
        std::vector<std::string> titles;
        for (int i = 0; i < panel.Bar().GetFolderCount(); ++i) {
            titles.push_back(panel.Bar().GetFolderTitle(i));
        }
        return titles;
    }

    PanelHost host;
};

} // namespace

// Catches a panel with the wrong folders for its monitor, another folder than
// the first one open, or a secondary panel that takes over the status
// window's connection list.
TEST_F(MenuPanelTest, PrimaryAndSecondaryPanelsCarryTheirFolders) {
    struct Case {
        bool primary;
        std::vector<std::string> titles;
        bool connectionList;
        const char* grab;
    };
    const Case cases[] = {
        {true, {"Connections", "Tasko to ...", "Cameras", "Tools"}, true, "primary.png"},
        {false, {"Cameras", "Views"}, false, "secondary.png"},
    };
    for (const Case& c : cases) {
        host.registered.reset();
        auto window = Window(c.primary);
        CMenuDlg& panel = Panel(*window);
        EXPECT_EQ(Titles(panel), c.titles);
        EXPECT_EQ(panel.Bar().GetSelFolder(), 0);
        EXPECT_EQ(host.registered != nullptr, c.connectionList);
        EXPECT_EQ(panel.ConnectionList() != nullptr, c.connectionList);
        EXPECT_EQ(ui::FindControl(&panel, CMenuConnectionList::kListId) != nullptr, c.connectionList);
        panel.ShowPanel(true);
        SaveGrab(panel, c.grab);
    }
    EXPECT_EQ(host.registered, nullptr) << "the list leaves the status window with its panel";
}

// Catches task shortcuts that run the wrong command or none, and folder-bar
// notifications answered wrongly.
TEST_F(MenuPanelTest, TaskAndToolItemsRunTheirCommands) {
    auto window = Window(true);
    CMenuDlg& panel = Panel(*window);
    ui::FolderBar& bar = panel.Bar();
    EXPECT_EQ(bar.GetItemText(1, 1), "Create Archive");
    for (const auto& [folder, item] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{1, 2}, std::pair{3, 0}}) {
        bar.SetSelFolder(folder);
        bar.ClickItem(folder, item);
    }
    EXPECT_EQ(host.commands, (std::vector<int>{32830, 32831, 32832, 32828}));
    panel.ShowPanel(true);
    bar.SetSelFolder(1);
    SaveGrab(panel, "tasks.png");
    for (const auto& [code, answer] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{4, 1}, std::pair{6, 0}}) {
        EXPECT_EQ(panel.OnOutBarNotify(code, 0), answer) << code;
    }
}

// Catches a panel that hides without the setting, under the pointer, or
// while one of its lists has a question or wizard open.
TEST_F(MenuPanelTest, HidesWhenThePointerLeavesOnlyIfAskedAndNotBusy) {
    struct Case {
        bool autoHide;
        bool pointerInside;
        bool busy;
        bool visibleAfter;
    };
    const Case cases[] = {
        {false, false, false, true},
        {true, true, false, true},
        {true, false, false, false},
        {true, false, true, true},
    };
    auto window = Window(true);
    CMenuDlg& panel = Panel(*window);
    for (const Case& c : cases) {
        host.settings.Modify([&](ViewSettingsValues& v) { v.AutoHideManagerBar = c.autoHide; });
        window->ShowControls();
        panel.ShowPanel(true);
        ASSERT_TRUE(panel.IsPanelVisible());
        const QPoint inside = panel.mapToGlobal(QPoint(75, 300));
        const QPoint outside = window->mapToGlobal(QPoint(100, 300));
        CMenuDlg::SetCursorSource([=] { return c.pointerInside ? inside : outside; });
        panel.SetBusy(c.busy);
        panel.SendMessage(plat::WM_TIMER, 5000);
        EXPECT_EQ(panel.IsPanelVisible(), c.visibleAfter) << c.autoHide << c.pointerInside << c.busy;
        panel.SetBusy(false);
    }
}

// Catches a panel placed off the right edge, over the tool bar, or not
// overlapping it by the one pixel the desk expects.
TEST_F(MenuPanelTest, SitsAtTheRightEdgeBesideTheToolBar) {
    struct Case {
        bool toolbar;
        bool autoHideToolbar;
        QRect expected; // in the window's coordinates
    };
    const Case cases[] = {
        {false, false, QRect(874, 0, 150, 768)},
        {true, true, QRect(874, 0, 150, 768)},
        {true, false, QRect(874, 47, 150, 721)},
    };
    for (const Case& c : cases) {
        host.settings.Modify([&](ViewSettingsValues& v) { v.AutoHideToolbar = c.autoHideToolbar; });
        auto window = Window(true, c.toolbar, 1920);
        Panel(*window).Place();
        EXPECT_EQ(Panel(*window).geometry(), c.expected) << c.toolbar << c.autoHideToolbar;
    }
}

// Catches a first run that does not open the wizard for a new entry, Edit
// and Del enabled on an empty list, a new host that does not appear, or a
// double click that connects over a session.
TEST_F(MenuPanelTest, FirstRunOpensTheWizardAndDoubleClickConnects) {
    auto window = Window(true);
    CMenuDlg& panel = Panel(*window);
    panel.ShowPanel(true);
    CMenuConnectionList& list = *panel.ConnectionList();
    EXPECT_FALSE(list.Tools().Button(CMenuConnectionList::kCommandEdit)->isEnabled());
    EXPECT_FALSE(list.Tools().Button(CMenuConnectionList::kCommandDelete)->isEnabled());
    EXPECT_TRUE(list.Tools().Button(CMenuConnectionList::kCommandAdd)->isEnabled());

    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !host.launcher.runs.empty(); }, 5000));
    EXPECT_EQ(host.launcher.runs, (std::vector<std::pair<int, std::string>>{{0, ""}}));
    ASSERT_EQ(list.List().GetItemCount(), 1);
    EXPECT_EQ(list.List().GetItemText(0, 0), "Lobby");
    EXPECT_TRUE(list.Tools().Button(CMenuConnectionList::kCommandEdit)->isEnabled());
    SaveGrab(panel, "connections.png");

    auto doubleClick = [&] {
        ui::ListCtrl& rows = list.List();
        const QRect cell = rows.visualItemRect(rows.topLevelItem(0));
        // A double click follows a first click, as the user's does.
        QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(rows.viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick();
    EXPECT_EQ(host.connected, (std::vector<std::string>{"Lobby"}));
    host.sessions = true;
    doubleClick();
    EXPECT_EQ(host.connected.size(), 1u);
}

// Catches absent cameras listed, a system id above 0xFFFF cut to 16 bits,
// removal by another than the first exact name, a host item that acts as
// a camera on a double click, or a tree that differs between monitors.
TEST_F(MenuPanelTest, CameraTreesFollowHostsOnEveryPanel) {
    host.hosts[11] = {"Depot", 0x12345, {{0, "Gate"}, {2, "Yard"}}}; // slot 1 absent
    host.hosts[12] = {"Depot", 7, {{0, "Dock"}}};
    host.hosts[13] = {"depot", 9, {}};
    auto primary = Window(true);
    auto secondary = Window(false, false, 1024);
    auto tree = [](CFullScreen& window) -> ui::TreeCtrl& { return Panel(window).CameraList()->Tree(); };
    auto shape = [](const ui::TreeCtrl& t) {
        std::vector<std::string> items;
        for (ui::HTREEITEM h = t.GetRootItem(); h != nullptr; h = t.GetNextSiblingItem(h)) {
            items.push_back(t.GetItemText(h) + "#" + std::to_string(t.GetItemData(h)));
            for (ui::HTREEITEM c = t.GetChildItem(h); c != nullptr; c = t.GetNextSiblingItem(c)) {
                const uint64_t data = t.GetItemData(c);
                items.push_back(" " + t.GetItemText(c) + "@" + std::to_string(cameratree::SystemIdOf(data)) + "/" +
                                std::to_string(cameratree::SlotOf(data)));
            }
        }
        return items;
    };
    for (const uint64_t id : {11u, 12u, 13u}) {
        Panel(*primary).UpdateLists(3, id);
        Panel(*secondary).UpdateLists(3, id);
    }
    Panel(*primary).UpdateLists(2, 11);
    Panel(*primary).UpdateLists(5, 11);
    const std::vector<std::string> all{"Depot#1", " Gate@74565/0", " Yard@74565/2", "Depot#1", " Dock@7/0", "depot#1"};
    EXPECT_EQ(shape(tree(*primary)), all);
    EXPECT_EQ(shape(tree(*secondary)), all);

    // Either "Depot" session going removes the first "Depot" item.
    Panel(*primary).UpdateLists(4, 12);
    EXPECT_EQ(shape(tree(*primary)), (std::vector<std::string>{"Depot#1", " Dock@7/0", "depot#1"}));

    // A double click on a host item places nothing; on a camera it asks for that camera.
    host.atCursor = primary.get();
    ui::TreeCtrl& t = tree(*primary);
    for (ui::HTREEITEM item : {t.GetRootItem(), t.GetChildItem(t.GetRootItem())}) {
        t.SelectItem(item);
        emit t.itemDoubleClicked(item, 0);
    }
    EXPECT_EQ(host.located, (std::vector<std::pair<uint32_t, int>>{{7, 0}}));
}

// Catches a panel that hides under an open wizard or menu of its own lists,
// one that stays after they closed, or a list that marks another monitor's
// panel busy.
TEST_F(MenuPanelTest, StaysWhileItsOwnListsHaveAWizardOrMenuOpen) {
    host.settings.Modify([](ViewSettingsValues& v) { v.AutoHideManagerBar = true; });
    auto primary = Window(true);
    auto secondary = Window(false, false, 1024);
    CMenuDlg::SetCursorSource([] { return QPoint(10, 10); }); // on neither panel
    auto tick = [](CFullScreen& window) {
        Panel(window).SendMessage(plat::WM_TIMER, 5000);
        return Panel(window).IsPanelVisible();
    };
    auto showBoth = [&] {
        Panel(*primary).ShowPanel(true);
        Panel(*secondary).ShowPanel(true);
    };

    showBoth();
    std::vector<bool> duringWizard;
    host.launcher.whileOpen = [&] { duringWizard = {tick(*primary), tick(*secondary)}; };
    Panel(*primary).ConnectionList()->Tools().Button(CMenuConnectionList::kCommandAdd)->click();
    EXPECT_EQ(duringWizard, (std::vector<bool>{true, false})) << "the wizard's panel stays, the other hides";
    EXPECT_FALSE(tick(*primary)) << "it hides once the wizard closed";

    showBoth();
    std::vector<bool> duringMenu;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint) {
        duringMenu = {tick(*primary), tick(*secondary)};
        return 0;
    });
    QWidget* tree = Panel(*secondary).CameraList()->Tree().viewport();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), tree->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(tree, &menuEvent);
    ui::SetPopupMenuResponder({});
    EXPECT_EQ(duringMenu, (std::vector<bool>{false, true})) << "the menu's panel stays, the other hides";
    EXPECT_FALSE(tick(*secondary));
}
