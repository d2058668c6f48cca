#include "client/video/BitmapInfoHeader.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndDewarpers.h"
#include "client/view/gui/RemoteFullScreen.h"
#include "client/view/gui/RemoteViewHost.h"
#include "client/view/gui/RemoteWnd.h"
#include "ui/Clipboard.h"
#include "ui/PopupMenu.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class Host : public IRemoteViewHost {
public:
    std::shared_ptr<CKXCommRemote> GetSingleSession() const override { return nullptr; }
    std::shared_ptr<CKXCommRemote> FindSession(uint64_t) const override { return nullptr; }
    int GetActiveCameraCount() const override { return cameras; }
    bool IsTwelveHourClock() const override { return false; }
    int GetCameraNotifyPos() const override { return 3; }
    int GetDateTimeNotifyPos() const override { return 3; }
    QRect GetDefaultMonitorRect() const override { return QRect(0, 0, 800, 600); }
    void AddSnapshot(int) override {}
    void SetHostAudioHeldBack(bool) override {}
    std::string GetLastArchivePath() const override { return "/tmp"; }
    void SetLastArchivePath(const std::string&) override {}
    int cameras = 4;
};

class Owner : public IRemotePlaybackOwner {
public:
    IRemoteViewHost& Host() override { return host; }
    bool IsSingleCameraMode() const override { return single; }
    std::string GetCameraTitle(int camera) const override { return "Cam " + std::to_string(camera); }
    int GetSpeed() const override { return 1; }
    void SelectCamera(int camera) override { selected.push_back(camera); }
    void SendCamera(int) override {}
    void SendCameraSelection(const std::array<uint8_t, 64>& shown) override { selections.push_back(shown); }
    void SetTimeText(const plat::SYSTEMTIME&) override {}
    ::Host host;
    bool single = false;
    std::vector<int> selected;
    std::vector<std::array<uint8_t, 64>> selections;
};

// A dewarper that writes its whole output and keeps nothing else.
class FillingDewarper : public IOmniDewarper {
public:
    void SetParameters(int32_t, int32_t, int32_t, int32_t, int) override {}
    void SetViewpoint(double, double, double) override {}
    void SetPTZCommand(int, int) override {}
    void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER& outHeader,
                      std::span<uint8_t> out) override {
        const size_t wanted = static_cast<size_t>(outHeader.biWidth) * static_cast<size_t>(outHeader.biHeight) * 3;
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, out.size())), 0x40);
    }
};

class RemoteWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        for (int i = 0; i < 4; ++i) {
            SetVWnd(i, std::make_shared<CVWnd>(i));
        }
        SetOmniDewarperFactory([] { return std::make_unique<FillingDewarper>(); });
    }
    void TearDown() override {
        ui::SetPopupMenuResponder({});
        SetOmniDewarperFactory({});
        layout.reset();
        for (int i = 0; i < 4; ++i) {
            SetVWnd(i, nullptr);
        }
    }
    void Open(const QRect& rect) {
        layout = std::make_unique<CRemoteFullScreen>(owner, nullptr, rect);
        layout->ApplyLayout(0);
    }
    // Camera 0's playback picture: width x height, 24 bits.
    void SetPicture(int width, int height) {
        const auto w = GetVWnd(0);
        ASSERT_TRUE(w->LockPlayBmp("test"));
        ASSERT_TRUE(w->GrowPlayPicture(static_cast<uint32_t>(width * height * 3)));
        FillBitmapInfoHeader24(w->PlayHeader(), width, height);
        w->UnlockPlayBmp();
    }
    // Camera 0's playback picture in one colour.
    void SetPicture(int width, int height, QColor colour) {
        SetPicture(width, height);
        const auto w = GetVWnd(0);
        ASSERT_TRUE(w->LockPlayBmp("test"));
        const std::span<uint8_t> bits = w->PlayBits();
        for (size_t i = 0; i + 2 < static_cast<size_t>(width * height * 3); i += 3) {
            bits[i] = static_cast<uint8_t>(colour.blue());
            bits[i + 1] = static_cast<uint8_t>(colour.green());
            bits[i + 2] = static_cast<uint8_t>(colour.red());
        }
        w->UnlockPlayBmp();
    }
    // Hands window 0 a frame and waits for its drawing; the frame then shown.
    QImage Frame(bool present, const plat::SYSTEMTIME& time) {
        CRemoteWnd* w = layout->GetWnd(0);
        const int before = w->GetDrawCount();
        layout->OnPlayFrame(present, time, 0);
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return w->GetDrawCount() > before; }, 20000));
        return w->ShownFrame();
    }
    void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    Owner owner;
    std::unique_ptr<CRemoteFullScreen> layout;
};

// Catches a frame flood drawing once per frame, a frame for a camera no
// window shows posting anything, and a right click drawing the queued frame
// before its menu.
TEST_F(RemoteWndTest, QueuedFramesDrawOnceAndARightClickDropsThem) {
    Open(QRect(0, 0, 400, 300));
    ASSERT_EQ(layout->GetWindowCount(), 4);
    CRemoteWnd* w = layout->GetWnd(0);
    const int before = w->GetDrawCount();
    for (int i = 0; i < 10; ++i) {
        layout->OnPlayFrame(true, plat::SYSTEMTIME{2025, 3, 1, 3, 10, 0, static_cast<uint16_t>(i), 0}, 0);
    }
    EXPECT_TRUE(w->IsFramePending());
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !w->IsFramePending(); }, 20000));
    EXPECT_EQ(w->GetDrawCount(), before + 1);
    EXPECT_EQ(w->GetFrameTime().wSecond, 9) << "the last frame's time is shown";

    layout->OnPlayFrame(true, plat::SYSTEMTIME{}, 40);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(layout->GetWnd(i)->IsFramePending()) << "window " << i;
    }

    int menus = 0;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint) {
        ++menus;
        return 0;
    });
    const int drawn = w->GetDrawCount();
    layout->OnPlayFrame(true, plat::SYSTEMTIME{}, 0);
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    ui::test::ProcessUntil([&] { return !w->IsFramePending(); }, 20000);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(w->GetDrawCount(), drawn) << "the queued frame was dropped";
}

// Catches a drawing that leaves pixels of an older frame where it draws
// nothing itself (frames are reused without being cleared): bars after a
// picture that covered the window, and the "Not Recorded" face after a
// picture.
TEST_F(RemoteWndTest, NoPixelsOfAnOlderFrameRemain) {
    Open(QRect(0, 0, 400, 300));
    layout->show();
    CRemoteWnd* w = layout->GetWnd(0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !w->FrameSize().isEmpty(); }, 20000));
    const plat::SYSTEMTIME time{2025, 3, 1, 3, 10, 0, 9, 0};
    const QColor green(0, 200, 0);
    SetPicture(640, 480, green);
    // Twice, so that every frame the window reuses holds the full picture.
    Frame(true, time);
    QImage shown = Frame(true, time);
    const int midX = shown.width() / 2;
    ASSERT_EQ(shown.pixelColor(midX, 0), green) << "4:3 covers the 4:3 window";

    SetPicture(640, 360, green);
    shown = Frame(true, time);
    EXPECT_EQ(shown.pixelColor(midX, 0), QColor(Qt::black)) << "a letterbox bar";
    EXPECT_EQ(shown.pixelColor(midX, shown.height() / 2), green);

    SetPicture(640, 480, green);
    Frame(true, time);
    shown = Frame(false, time);
    EXPECT_EQ(shown.pixelColor(midX, 0), QColor(128, 128, 128)) << "no picture";
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(128, 128, 128));
}

// Catches overlay text kept from an earlier drawing: the time drawn must follow
// the frame's time while the caption below it stays as it was.
TEST_F(RemoteWndTest, TimeOverlayFollowsTheFrame) {
    Open(QRect(0, 0, 400, 300));
    layout->show();
    CRemoteWnd* w = layout->GetWnd(0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !w->FrameSize().isEmpty(); }, 20000));
    SetPicture(640, 480, QColor(30, 60, 90));
    const QImage first = Frame(true, plat::SYSTEMTIME{2025, 3, 1, 3, 10, 0, 9, 0});
    const QImage same = Frame(true, plat::SYSTEMTIME{2025, 3, 1, 3, 10, 0, 9, 0});
    const QImage next = Frame(true, plat::SYSTEMTIME{2025, 3, 1, 3, 10, 0, 10, 0});
    EXPECT_EQ(first, same);
    ASSERT_NE(first, next) << "the time did not change";
    // Both texts sit in the bottom right corner, the caption on the lowest
    // line: only rows above it changed.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    const int line = QFontMetrics(font).height() + 3;
    const int captionTop = first.height() - line;
    EXPECT_EQ(first.copy(0, captionTop, first.width(), line), next.copy(0, captionTop, next.width(), line));
    EXPECT_NE(first.copy(0, captionTop - line, first.width(), line),
              next.copy(0, captionTop - line, next.width(), line));
}

// Catches dewarp steering sent for pictures that are never dewarped, wrong
// drag commands, and a dewarped picture written past its buffer.
TEST_F(RemoteWndTest, DragSteersOnlyDewarpedPictures) {
    GetVWnd(0)->ModifyState([](VWndCameraState& s) {
        s.bOmniLens = 1;
        s.bDewarping = 1;
    });
    owner.single = true;
    Open(QRect(0, 0, 200, 200));
    CRemoteWnd* w = layout->GetWnd(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return w->height() > 0; }, 20000));
    const int h = w->height();
    const auto drag = [&](QPoint to) {
        Mouse(w, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    SetPicture(640, 480);
    drag(QPoint(100, 60));
    w->ZoomByWheel(120);
    EXPECT_TRUE(w->SentSteering().empty()) << "640 x 480 is never dewarped";

    SetPicture(1280, 960);
    layout->OnPlayFrame(true, plat::SYSTEMTIME{}, 0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !w->IsFramePending(); }, 20000));
    drag(QPoint(100, 100 - h / 5));
    drag(QPoint(103, 100));
    w->ZoomByWheel(120);
    const std::vector<std::pair<int, int>> expected = {{1, 20}, {22, 0}, {22, 0}, {22, 0}, {5, 5}};
    EXPECT_EQ(w->SentSteering(), expected);
    EXPECT_FALSE(owner.selected.empty()) << "a click selects the camera";
}

// Catches a clipboard copy of a dewarping window that is the raw fisheye
// picture instead of the dewarped view the window shows.
TEST_F(RemoteWndTest, CopyOfADewarpedWindowIsWhatItShows) {
    GetVWnd(0)->ModifyState([](VWndCameraState& s) {
        s.bOmniLens = 1;
        s.bDewarping = 1;
    });
    owner.single = true;
    Open(QRect(0, 0, 200, 200));
    CRemoteWnd* w = layout->GetWnd(0);
    ASSERT_NE(w, nullptr);
    SetPicture(1280, 960, QColor(255, 0, 0));
    const QImage shown = Frame(true, plat::SYSTEMTIME{2026, 1, 0, 2, 10, 0, 0, 0});
    ASSERT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0x40, 0x40, 0x40)) << "dewarped";
    ASSERT_TRUE(w->CopyToClipboard("title"));
    const QImage copied = ui::ClipboardImage();
    EXPECT_EQ(copied.size(), QSize(640, 480));
    EXPECT_EQ(copied.pixelColor(320, 200), QColor(0x40, 0x40, 0x40));

    // Dewarping off: the raw picture.
    w->ToggleDewarping();
    ASSERT_TRUE(w->CopyToClipboard("title"));
    EXPECT_EQ(ui::ClipboardImage().size(), QSize(1280, 960));
    EXPECT_EQ(ui::ClipboardImage().pixelColor(640, 400), QColor(255, 0, 0));
    ui::SetClipboardImage(QImage());
}

// Catches a maximized window still reporting the other cameras, and a restore
// that does not report them again.
TEST_F(RemoteWndTest, MaximizeReportsOnlyItsCamera) {
    Open(QRect(0, 0, 400, 300));
    CRemoteWnd* w = layout->GetWnd(2);
    w->ToggleMaximize();
    ASSERT_FALSE(owner.selections.empty());
    std::array<uint8_t, 64> only{};
    only[2] = 1;
    EXPECT_EQ(owner.selections.back(), only);
    w->ToggleMaximize();
    std::array<uint8_t, 64> all{};
    all[0] = all[1] = all[2] = all[3] = 1;
    EXPECT_EQ(owner.selections.back(), all);
}

// Catches layout items without their picture, or with one picture for all
// (each shows its own tiles).
TEST_F(RemoteWndTest, LayoutItemsShowTheirTiles) {
    Open(QRect(0, 0, 400, 300));
    const ui::PopupMenu menu = layout->BuildCameraMenu(0);
    const ui::PopupMenu* views = nullptr;
    for (const ui::PopupMenu::Item& item : menu.Items()) {
        views = item.subMenu && item.text == "Standard Views" ? item.subMenu.get() : views;
    }
    ASSERT_NE(views, nullptr);
    for (const ui::PopupMenu::Item& item : views->Items()) {
        EXPECT_FALSE(item.picture.isNull()) << item.text;
    }
    const auto picture = [&](int command) { return views->FindItem(command)->picture.pixmap(16, 16).toImage(); };
    EXPECT_NE(picture(140), picture(141)) << "Single and Quad look alike";
    EXPECT_NE(picture(141), picture(143)) << "Quad and 16 Cameras look alike";
}

// Catches a layout change that frees or moves windows while a session worker
// hands them frames (run under a sanitizer to see the race itself).
TEST_F(RemoteWndTest, LayoutChangesWhileFramesArrive) {
    owner.host.cameras = 16;
    for (int i = 4; i < 16; ++i) {
        SetVWnd(i, std::make_shared<CVWnd>(i));
    }
    Open(QRect(0, 0, 400, 300));
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread worker([&] {
        for (int n = 0; !stop.load(); ++n) {
            layout->OnPlayFrame(true, plat::SYSTEMTIME{2025, 3, 1, 3, 10, 0, 0, 0}, n % 16);
            ++frames;
        }
    });
    const int types[] = {1, 2, 9, 5, 3, 0};
    for (int i = 0; i < 50; ++i) {
        layout->ApplyLayout(types[i % 6]);
        ui::test::ProcessUntil([&] { return frames.load() > i * 10; }, 20000);
    }
    stop = true;
    worker.join();
    layout->ApplyLayout(0);
    ui::test::ProcessUntil([&] {
        for (int i = 0; i < layout->GetWindowCount(); ++i) {
            if (layout->GetWnd(i)->IsFramePending()) {
                return false;
            }
        }
        return true;
    });
    EXPECT_EQ(layout->GetWindowCount(), 16) << "type 0 follows the camera count";
    for (int i = 4; i < 16; ++i) {
        SetVWnd(i, nullptr);
    }
}

} // namespace
