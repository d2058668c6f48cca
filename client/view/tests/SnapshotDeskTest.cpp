#include "client/view/SnapshotDesk.h"

#include "client/core/SystemTimeUtils.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/tests/TestPictures.h"
#include "client/view/tests/RecordingControl.h"
#include "platform/com/ClassTable.h"
#include "ui/Clipboard.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QImage>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Camera window 2 with a live picture (red over blue, as seen) and a name,
// and a snapshot manager that records what it is asked.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        plat::com::RegisterClass(kSnapshotClass, CKXSnapshot::kProgId, "KXSNAPSHOT.KXSnapshotCtrl.1",
                                 [this](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<testctl::RecordingControl>();
                                     control->calls = &calls;
                                     control->answer = answer;
                                     made = control;
                                     return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                                 });
        auto window = std::make_shared<CVWnd>(2);
        window->LockBmp("test");
        window->LiveHeader() = testpic::Header24(64, 48);
        const std::vector<uint8_t> pixels = testpic::TopBottom(64, 48, {0, 0, 200}, {200, 0, 0});
        std::copy(pixels.begin(), pixels.end(), window->LiveBits().begin());
        window->UnlockBmp();
        window->ModifyState([](VWndCameraState& s) { s.strCameraName = "Gate"; });
        window->SetFrameTime(frameTime);
        SetVWnd(2, window);
        ui::SetClipboardImage(QImage());
    }
    void TearDown() override {
        SetVWnd(2, nullptr);
        plat::com::UnregisterClass(kSnapshotClass);
    }
    std::unique_ptr<CSnapshotDesk> Desk() {
        auto control = std::make_unique<CKXSnapshot>();
        EXPECT_TRUE(control->Create());
        CSnapshotDesk::Services services;
        services.bigWindowSource = [this] { return bigWindow; };
        services.isConnected = [this] { return connected; };
        services.isPlaybackOpen = [] { return false; };
        return std::make_unique<CSnapshotDesk>(std::move(control), services);
    }

    static constexpr plat::com::CLSID kSnapshotClass{0x7a13, 1};
    const plat::SYSTEMTIME frameTime{2026, 3, 0, 1, 10, 20, 30, 400};
    std::vector<std::string> calls;
    plat::com::Variant answer;
    plat::com::ComPtr<testctl::RecordingControl> made;
    int bigWindow = -1;
    bool connected = false;
};

} // namespace

// Catches a snapshot taken with nothing to take (and the manager called
// anyway), a picture put on the clipboard upside down, a title without the
// camera or its frame time, or a picture handed to the manager while no
// host is connected.
TEST_F(SnapshotTest, TheBigWindowsPictureGoesToTheClipboardAndTheManager) {
    auto desk = Desk();
    desk->AddSnapshot(-1);
    EXPECT_TRUE(ui::ClipboardImage().isNull()) << "no source, nothing copied";
    EXPECT_TRUE(calls.empty());

    bigWindow = 2;
    desk->AddSnapshot(-1);
    const QImage copied = ui::ClipboardImage();
    ASSERT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(QColor(copied.pixel(5, 2)), QColor(200, 0, 0)) << "top of the picture as seen";
    EXPECT_EQ(QColor(copied.pixel(5, 45)), QColor(0, 0, 200));
    EXPECT_TRUE(calls.empty()) << "not connected: the manager is not called";

    connected = true;
    desk->AddSnapshot(-1);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:2(8=Gate_" + SystemTimeToText(frameTime) + ",)"}));
}

// Catches a toggle that shows a manager already shown, or hides a hidden one.
TEST_F(SnapshotTest, ToggleFollowsTheManagersVisibility) {
    for (const auto& [visible, expected] : {std::pair{0, "1:1(3=1,)"}, std::pair{1, "1:1(3=0,)"}}) {
        calls.clear();
        answer = plat::com::Variant::I4(visible);
        Desk()->ToggleSnapshotManager();
        EXPECT_EQ(calls, (std::vector<std::string>{"1:4()", expected})) << visible;
    }
}

// Catches a copy that goes on when the picture's lock could not be had (a
// worker holds it past the wait): it copied bytes that may be changing and
// then released a lock it did not hold, which the holder still needs.
TEST_F(SnapshotTest, APictureHeldElsewhereIsNotCopied) {
    auto desk = Desk();
    std::promise<void> held;
    std::promise<void> release;
    std::promise<bool> unlockedByHolder;
    std::thread holder([&] {
        const bool locked = GetVWnd(2)->LockBmp("holder");
        held.set_value();
        release.get_future().wait();
        if (locked) {
            GetVWnd(2)->UnlockBmp();
        }
        unlockedByHolder.set_value(locked);
    });
    held.get_future().wait();
    std::string title;
    EXPECT_FALSE(desk->CopyPictureToClipboard(title, 2)); // waits out the picture's lock
    EXPECT_TRUE(ui::ClipboardImage().isNull());
    EXPECT_EQ(GetVWnd(2)->GetBmpLock().GetHolder(), "holder") << "the holder keeps its lock";
    release.set_value();
    EXPECT_TRUE(unlockedByHolder.get_future().get());
    holder.join();
    // Free again: the copy works.
    EXPECT_TRUE(desk->CopyPictureToClipboard(title, 2));
    EXPECT_FALSE(ui::ClipboardImage().isNull());
}
