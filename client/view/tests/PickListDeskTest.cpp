#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/ViewServices.h"
#include "client/view/gui/CameraSearchDlg.h"
#include "client/view/tests/DeskFixture.h"
#include "ui/Edit.h"
#include "ui/ListCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PickListDeskTest : public desktest::DeskFixture {};

// Catches the program's pick list not listing the host's cameras, a typed name that does not pick its row,
// and a choice that does not reach the window of the chosen position.
TEST_F(PickListDeskTest, TileMenuPickListPutsTheTypedCameraInTheTilesWindow) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    ASSERT_TRUE(ui::test::ProcessUntil(
        [] {
            return GetVWnd(1)->GetSession() != nullptr && GetVWnd(3)->GetState().strCameraName == "Lobby 3";
        },
        20000));
    const int previousLayout = g_nLayoutMode.load();
    g_nLayoutMode = 0;
    view->GetViewManager()->SetLayoutMode(0, false);
    // Window 3 shows something else now: host camera 3 is one no window shows.
    GetVWnd(3)->ModifyState([](VWndCameraState& state) { state.strCameraName = "elsewhere"; });

    std::vector<std::string> rows;
    int position = 0;
    bool answered = false;
    const auto answer = [&] {
        auto* dialog = dynamic_cast<CCameraSearchDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return false;
        }
        const auto* list = dialog->Control<ui::ListCtrl>(CCameraSearchDlg::kList);
        for (int row = 0; row < list->GetItemCount(); ++row) {
            rows.push_back(list->GetItemText(row, 0) + "@" + list->GetItemText(row, 1));
        }
        position = dialog->GetDlgItemInt(CCameraSearchDlg::kPosition);
        QTest::keyClicks(dialog->Control<ui::Edit>(CCameraSearchDlg::kName), "lobby 3");
        dialog->ClickButton(ui::kIdOk);
        answered = true;
        return true;
    };
    // The tile menu of window 1 (tile 1 of the full-screen window) asks for the list.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!answered) {
            answer();
        }
    });
    poll.start(10);
    view->Services()->ShowCameraSearch(1);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return answered; }, 20000));
    poll.stop();
    EXPECT_EQ(position, 2) << "window 1 is position 2";
    EXPECT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows.front(), "Lobby 0@Lobby");
    ASSERT_TRUE(ui::test::ProcessUntil([] { return GetVWnd(1)->GetState().nHostCamera == 3; }, 20000));
    g_nLayoutMode = previousLayout;
}

// Catches F7, which the tile menu names as the pick list's key, doing
// nothing: on a full-screen window it opens the pick list for the selected tile.
TEST_F(PickListDeskTest, F7OpensThePickListForTheSelectedTile) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_GE(window->GetTileCount(), 3);
    window->SelectTile(2);
    int position = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<CCameraSearchDlg*>(QApplication::activeModalWidget());
            dialog != nullptr && position < 0) {
            position = dialog->GetDlgItemInt(CCameraSearchDlg::kPosition);
            dialog->ClickButton(ui::kIdCancel);
        }
    });
    poll.start(10);
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &f7);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return position >= 0; }, 20000)) << "the pick list opened";
    poll.stop();
    EXPECT_EQ(position, 3) << "tile 2 is position 3";
}

} // namespace
