// The player's camera windows and big window: fed by the playback engine from
// a recording made by the recorder, redraw coalescing, large frames, the speed
// text, zoom, steering, lens settings and the clipboard.
#include "client/core/Settings.h"
#include "client/playback/Player.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "client/video/VWndDewarpers.h"
#include "player/AmbrelView.h"
#include "player/Dewarpers.h"
#include "player/dialogs/IMVLensSettings.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/tests/ViewerTestSupport.h"
#include "ui/Clipboard.h"
#include "ui/PopupMenu.h"
#include "ui/tests/GalleryShots.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <array>
#include <atomic>
#include <optional>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <tuple>

using namespace kxviewer;

namespace {

// What the fisheye dewarper was told, and what its lens dialog answers.
struct OmniLog {
    // Not recursive: code that holds it must not call Last(), which takes it again.
    std::mutex lock;
    // Steering calls in order of arrival, as (command, speed). It grows for the life of the log,
    // so Last() gives the newest one.
    std::vector<std::pair<int, int>> ptz;
    // The dialog: the lens it returns (none: cancelled) and the picture sizes it was shown.
    std::optional<std::array<int, 5>> dialogLens;
    std::vector<std::pair<int, int>> dialogPictures;
    // The pair {-1, -1} means that no command came at all, which differs from a stop, logged as
    // {22, 0}. The row about the small picture depends on this difference.
    std::pair<int, int> Last() {
        std::lock_guard guard(lock);
        return ptz.empty() ? std::pair{-1, -1} : ptz.back();
    }
};

// Stands in for the real fisheye dewarper. Each instance has its own lens and viewpoint, but they
// share one OmniLog, so a test can read what was sent without knowing which window's dewarper got
// it.
class LoggingOmni : public IOmniDewarper {
public:
    explicit LoggingOmni(std::shared_ptr<OmniLog> log) : m_log(std::move(log)) {}
    void SetParameters(int32_t x, int32_t y, int32_t cx, int32_t cy, int ceiling) override {
        m_lens = {x, y, cx, cy, ceiling};
    }
    void SetViewpoint(double pan, double tilt, double zoom) override { m_view = {pan, tilt, zoom}; }
    void GetViewpoint(double& pan, double& tilt, double& zoom) const override {
        pan = m_view[0];
        tilt = m_view[1];
        zoom = m_view[2];
    }
    // Zoom in (5) moves the view's zoom by a hundredth of the speed, pan right (4) by the speed.
    void SetPTZCommand(int command, int speed) override {
        std::lock_guard guard(m_log->lock);
        m_log->ptz.emplace_back(command, speed);
        // Two calls (5, 5) add 0.05 twice and move the zoom from 0 to 0.1, and one call (4, 30)
        // moves the pan from 0 to 30. Other commands, such as 6, 16 or 22, are logged but leave
        // the view as it is.
        if (command == 5) {
            m_view[2] += speed / 100.0;
        } else if (command == 4) {
            m_view[0] += speed;
        }
    }
    void GetParameters(int32_t& x, int32_t& y, int32_t& cx, int32_t& cy, int& ceiling) const override {
        x = m_lens[0];
        y = m_lens[1];
        cx = m_lens[2];
        cy = m_lens[3];
        ceiling = m_lens[4];
    }
    // Only the size is kept, one entry for each call, so the length of dialogPictures tells how
    // often a picture was handed over for the dialog.
    void SetImageForDialog(const BITMAPINFOHEADER& header, std::span<const uint8_t>) override {
        std::lock_guard guard(m_log->lock);
        m_log->dialogPictures.emplace_back(header.biWidth, header.biHeight);
    }
    bool ShowDialog() override {
        std::lock_guard guard(m_log->lock);
        // An empty answer plays the operator's Cancel: the lens stays untouched and the caller
        // gets false.
        if (!m_log->dialogLens) {
            return false;
        }
        m_lens = *m_log->dialogLens;
        return true;
    }
    void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER&,
                      std::span<uint8_t> out) override {
        // The output is one flat grey whatever the lens or view, so fisheye rows must check the
        // log, the lens or the settings and not the pixels.
        std::fill(out.begin(), out.end(), uint8_t{0x30});
    }

private:
    std::shared_ptr<OmniLog> m_log;
    std::array<int, 5> m_lens{};
    std::array<double, 3> m_view{};
};

// A picture whose pixel (x, y) (top-down) is pixel(x, y) in every channel.
void Feed(CVWnd& window, int width, int height, const std::function<uint8_t(int x, int y)>& pixel) {
    CPlaybackPicture& picture = *window.GetPlaybackPicture();
    // The room for the header at the front stays zero, as the header itself goes into
    // picture.header. Rows are packed without padding, which agrees with the four-byte row
    // alignment of a bitmap only for widths divisible by 4: 704 * 3 = 2112 fits, while 350 * 3 =
    // 1050 would need two more bytes.
    std::vector<uint8_t> frame(kBitmapInfoHeaderSize + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Bitmap rows are stored bottom-up. With a height of 240, y = 0 goes to stored row 239 and
        // y = 239 to stored row 0.
        uint8_t* row = frame.data() + kBitmapInfoHeaderSize + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            const uint8_t v = pixel(x, y);
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
        }
    }
    // The pixels are prepared before the lock is taken, so it is held just for the handover;
    // header, frame and flag change together under it. A failed ASSERT leaves this helper only,
    // and the calling test runs on.
    ASSERT_TRUE(picture.lock.Lock("test"));
    FillBitmapInfoHeader24(picture.header, width, height);
    picture.frame = std::move(frame);
    picture.hasPicture = true;
    picture.lock.Unlock();
    // The count is read before the notice is posted, so the wait ends on a drawing made after the
    // new picture was in place.
    const int before = window.RedrawCount();
    plat::PostMessage(window.GetTargetId(), WTM_PLAYFRAME);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return window.RedrawCount() > before; }));
}

// For cases where only the size or a plain background matters.
void FeedFlat(CVWnd& window, int width, int height, uint8_t value) {
    Feed(window, width, height, [value](int, int) { return value; });
}

// The area is cut to the image first, so an area wholly outside it yields false. The bounds are
// inclusive because QRect's right() and bottom() name the last pixel: QRect(520, 570, 200, 30)
// covers x 520 to 719 and y 570 to 599.
bool AnyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// Acts on the next modal dialog of type D once it shows, as an operator would.
template <class D> void AnswerNextDialog(std::function<void(D&)> act) {
    // On the heap because this function returns before the dialog opens; the timer then fires
    // inside the dialog's own event loop. It polls until a dialog of type D is the active modal
    // one, so call this just before the step that opens it.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so that an event loop started by act cannot fire it again.
            // It is deleted later because this code still runs within the timer's own signal.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

// A picture whose halves and quarters all differ, so that every view of it shows.
uint8_t Pattern(int x, int y) {
    // The value wraps at 256: (0, 0) gives 0, (36, 0) gives 252 and (40, 0) gives 280 - 256 = 24.
    // Neighbours differ by 7 across and by 3 down, so a shifted or turned view gives other pixels.
    return static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
}

// Delivery is synchronous: when this returns, the handler has finished, including a menu choice or
// dialog it ran. As Qt expects, button is the one that changed and buttons are those held after
// the event, so a release passes the left button and then none, and a move the reverse.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The settings outlive the view, so MakeView() in the middle of a test acts as a restart of the
// program, while SetUp and TearDown start from fresh settings.
class CameraWindows : public ::testing::Test {
public:
    void SetUp() override {
        viewertest::StartPlayerTest();
        omni = std::make_shared<OmniLog>();
        // The lambda holds its own reference to the log, so dewarpers can write to it for as long
        // as they live. Both factories are set before the view is made, so that its windows find
        // these dewarpers from the start.
        SetOmniDewarperFactory([log = omni] { return std::make_unique<LoggingOmni>(log); });
        SetPanomorphDewarperFactory(CreateViewerPanomorph);
        MakeView();
    }
    void TearDown() override {
        // The view goes first, so that whatever it stores while closing is wiped by the reset at
        // the end and cannot reach the next row. The menu responder must go too, since it may
        // refer to variables of a row that has ended.
        view.reset();
        ui::SetPopupMenuResponder({});
        SetOmniDewarperFactory({});
        SetPanomorphDewarperFactory({});
        viewertest::ResetPlayerSettings();
    }
    void MakeView() {
        // The old view must be gone before the new one is built. With the assignment alone, the
        // new view would be constructed first and would read the settings before the old one had
        // finished with them.
        view.reset();
        view = std::make_unique<CAmbrelView>(nullptr);
        view->resize(680, 460);
        view->show();
        ui::test::Settle();
    }
    // The reference is valid until the next MakeView() or TearDown(), so ask again after either.
    CVWnd& W(int n) { return *view->GetCameraWindow(n); }
    CVBigWnd& Big() { return *view->GetBigWnd(); }

    std::shared_ptr<OmniLog> omni;
    std::unique_ptr<CAmbrelView> view;
};

} // namespace

// The playback dialog's part: it answers each play time as shown.
class PlayTimeAnswer : public plat::MessageTarget {
public:
    explicit PlayTimeAnswer(CPlayer& player) : m_player(player) {}
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        if (message == WTM_PLAYTIME) {
            // The time is fetched and the frame then reported as shown for each notice; times
            // counts these answers.
            m_player.GetPlayTime();
            m_player.SetFrameShown();
            ++times;
        }
        return 0;
    }
    int times = 0;

private:
    // Not owned: the player must be declared before this object so that it outlives it.
    CPlayer& m_player;
};

// Catches windows that show another channel than their own, lose a frame size
// the engine decoded, or never get the file's camera names; and an engine that
// cannot tell the playback dialog its times or reach the end through the windows.
TEST_F(CameraWindows, PlaybackEngineFeedsEachWindowItsCamera) {
    rectest::TempDir dir;
    rectest::Rig rig(dir.path, rectest::Time(10, 0, 0));
    rig.cameras.count = 2;
    // The two cameras differ in size as well as in grey level, so a swapped channel shows in the
    // header checks and in the pixel checks.
    rig.cameras.SetPicture(0, 704, 480, 1);
    rig.cameras.SetPicture(1, 720, 300, 2);
    for (int i = 0; i < 2; ++i) {
        rig.cameras.W(i).time = plat::GetLocalTime();
    }
    rig.Start();
    for (int s = 0; s < 3; ++s) {
        rig.Block();
    }
    rig.Stop();

    // Shared with the handler, so the counter lives as long as either side needs it; being atomic,
    // it may be raised on another thread.
    auto ended = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    // The position in this list is the window's number. Each window is handed over, although the
    // recording has two cameras, so window 2 can be checked to stay empty.
    for (int i = 0; i < CAmbrelView::kCameraWindows; ++i) {
        pictures.push_back(W(i).GetPlaybackPicture());
    }
    auto link = std::make_shared<CCameraPlaybackLink>(
        std::move(pictures), CCameraPlaybackLink::Handlers{[ended] { ++*ended; }, {}});
    CPlayer::Services services;
    services.manager = rig.manager.get();
    services.view = link;
    CPlayer player(services);
    PlayTimeAnswer dialog(player);
    link->SetPlaybackDialog(dialog.GetTargetId());
    const plat::SYSTEMTIME start = rectest::Time(10, 0, 0);
    player.GoToTime(&start, true);
    // Pictures and camera names may arrive at different moments, so the wait covers both before
    // anything is compared.
    ASSERT_TRUE(ui::test::ProcessUntil([&] {
        return W(0).HasPicture() && W(1).HasPicture() && W(0).GetCaption() == "Camera 1" &&
               W(1).GetCaption() == "Camera 2";
    }));
    EXPECT_EQ(W(0).GetBitmapInfo().biWidth, 704);
    EXPECT_EQ(W(0).GetBitmapInfo().biHeight, 480);
    EXPECT_EQ(W(1).GetBitmapInfo().biWidth, 720);
    EXPECT_EQ(W(1).GetBitmapInfo().biHeight, 300);
    EXPECT_FALSE(W(2).HasPicture());
    // The recorder's pictures are grey ramps x * 4 + seed * 37: at x = 10, 77
    // for camera 1 and 114 for camera 2 (give or take the codec).
    const QImage first = W(0).DisplayImage();
    const QImage second = W(1).DisplayImage();
    // The expected greys are 10 * 4 + 1 * 37 = 77 and 10 * 4 + 2 * 37 = 114. They lie 37 apart,
    // well beyond the tolerance of 10, so a swap cannot pass.
    EXPECT_NEAR(first.pixelColor(10, 240).green(), 77, 10);
    EXPECT_NEAR(second.pixelColor(10, 150).green(), 114, 10);
    // The big window shows the selected camera 0.
    EXPECT_EQ(Big().GetSelectedCamera(), 0);
    ui::test::SaveShot(*view, "viewer-camera-windows");

    // Played to the end at the fastest speed, every play time answered.
    player.Play(1);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return ended->load() > 0; }));
    EXPECT_GT(dialog.times, 1);
    // The dialog object is destroyed before the player and the link, so its address is withdrawn
    // while it still exists.
    link->SetPlaybackDialog(plat::kNoTarget);
}

// Catches a window that draws once per queued notice instead of once per burst.
TEST_F(CameraWindows, BurstOfFrameNoticesDrawsAtMostTwice) {
    // A first picture is drawn and waited for, so that the count below covers the burst alone.
    FeedFlat(W(1), 352, 240, 0x50);
    const int before = W(1).RedrawCount();
    // All 100 notices are posted before the event loop runs again, so they are there together when
    // the window gets to the first.
    for (int i = 0; i < 100; ++i) {
        plat::PostMessage(W(1).GetTargetId(), WTM_PLAYFRAME);
    }
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !plat::IsPending(W(1).GetTargetId(), WTM_PLAYFRAME); }));
    // The queue being empty does not mean that the last drawing is done; settling lets it finish
    // before the count is read.
    ui::test::Settle();
    EXPECT_GE(W(1).RedrawCount() - before, 1);
    EXPECT_LE(W(1).RedrawCount() - before, 2);
}

// Catches a frame buffer of fixed size that a full-HD frame overruns or cuts.
TEST_F(CameraWindows, FullHdFrameShowsWhole) {
    Feed(W(0), 1920, 1080, [](int x, int y) { return static_cast<uint8_t>((x + y) & 0xFF); });
    EXPECT_EQ(W(0).GetBitmapInfo().biWidth, 1920);
    EXPECT_GE(W(0).GetFrameBufferBytes(), 1920u * 1080u * 3u);
    const QImage shown = W(0).DisplayImage();
    ASSERT_EQ(shown.size(), QSize(1920, 1080));
    // 1919 + 1079 = 2998, and its low byte is 2998 - 11 * 256 = 182. This is the last pixel of the
    // picture, so a frame cut in width or height would miss it.
    EXPECT_EQ(shown.pixelColor(1919, 1079).red(), (1919 + 1079) & 0xFF);
    EXPECT_EQ(shown.pixelColor(0, 0).red(), 0);
    EXPECT_FALSE(W(0).ShownFrame().isNull());
    // A smaller frame afterwards is shown at its own size.
    FeedFlat(W(0), 352, 240, 9);
    EXPECT_EQ(W(0).DisplayImage().size(), QSize(352, 240));
    // Drawn the right way up: a dark top half stays at the top of the window.
    Feed(W(1), 352, 240, [](int, int y) { return static_cast<uint8_t>(y < 120 ? 0x10 : 0xE0); });
    const QImage drawn = W(1).ShownFrame();
    // A quarter and three quarters of the drawing area's height fall in the middle of the dark and
    // the light half, away from the edge that scaling may blur. The limits 0x40 and 0xB0 leave
    // room around the fed values 0x10 and 0xE0.
    const int drawingHeight = W(1).GetDrawingRect().Height();
    EXPECT_LT(drawn.pixelColor(80, drawingHeight / 4).red(), 0x40);
    EXPECT_GT(drawn.pixelColor(80, drawingHeight * 3 / 4).red(), 0xB0);
}

// Catches a speed text at normal speed, or none at fast forward.
TEST_F(CameraWindows, SpeedTextAtFastForward) {
    // The grey picture has equal channels and cannot meet this test, so a match must come from the
    // text.
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    view->OnPlaySpeedChanged(8);
    FeedFlat(W(1), 352, 240, 0x20);
    const QRect topRight(W(1).width() - 60, 0, 60, 22);
    EXPECT_TRUE(AnyPixel(W(1).ShownFrame(), topRight, red));
    view->OnPlaySpeedChanged(1);
    // Feeding again forces a new drawing; without it ShownFrame could still hold the one made at
    // speed 8.
    FeedFlat(W(1), 352, 240, 0x20);
    EXPECT_FALSE(AnyPixel(W(1).ShownFrame(), topRight, red));
}

// Catches each camera-window behaviour of the menus, steering, lens settings
// and clipboard going wrong (one case per row).
TEST_F(CameraWindows, MenusSteeringLensAndClipboard) {
    struct Case {
        const char* what;
        std::function<void(CameraWindows&)> run;
    };
    const Case cases[] = {
        {"zoom menu 8x sets and checks 8",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 704, 480, 0x40);
             std::vector<ui::PopupMenu> opened;
             ui::SetPopupMenuResponder([&opened](const ui::PopupMenu& menu, QPoint) {
                 // Each menu is copied as it opens, so that its check marks can be compared after
                 // both choices. The returned 786 is the command the operator would have picked.
                 opened.push_back(menu);
                 return 786;
             });
             // The first menu is built before the choice takes effect and still has 780 checked;
             // the second shows the result. The clicks go to the big window, yet the zoom changes
             // in window 0, the camera it has selected.
             for (int i = 0; i < 2; ++i) {
                 SendMouse(t.Big(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
             }
             ASSERT_EQ(opened.size(), 2u);
             EXPECT_EQ(t.W(0).GetZoom(), 8);
             EXPECT_FALSE(opened[0].FindItem(786)->checked);
             EXPECT_TRUE(opened[0].FindItem(780)->checked);
             EXPECT_TRUE(opened[1].FindItem(786)->checked);
             EXPECT_FALSE(opened[1].FindItem(780)->checked);
         }},
        {"drags stop inside 5 pixels and steer diagonally",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 704, 480, 0x40);
             t.W(0).OnCommand(ID_FISHEYE_ON_OFF);
             SendMouse(t.Big(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
             // The pointer is 3 pixels right and 4 down from the press, inside the limit on both
             // axes, so a stop is expected.
             SendMouse(t.Big(), QEvent::MouseMove, QPoint(103, 104), Qt::NoButton, Qt::LeftButton);
             EXPECT_EQ(t.omni->Last(), (std::pair{22, 0}));
             // Now it is 40 right and 38 down. The expected speed is the 40 pixels as a percentage
             // of the default width, rounded down by the integer division.
             SendMouse(t.Big(), QEvent::MouseMove, QPoint(140, 138), Qt::NoButton, Qt::LeftButton);
             EXPECT_EQ(t.omni->Last(), (std::pair{16, 40 * 100 / CVBigWnd::kDefaultWidth}));
             SendMouse(t.Big(), QEvent::MouseButtonRelease, QPoint(140, 138), Qt::LeftButton, Qt::NoButton);
             EXPECT_EQ(t.omni->Last(), (std::pair{22, 0}));
         }},
        {"wheel zooms at speed 5",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 704, 480, 0x40);
             t.W(0).OnCommand(ID_FISHEYE_ON_OFF);
             // 120 is one notch of the wheel; its sign chooses between command 5 and command 6,
             // and the speed is 5 both ways.
             t.Big().OnMouseWheel(120);
             EXPECT_EQ(t.omni->Last(), (std::pair{5, 5}));
             t.Big().OnMouseWheel(-120);
             EXPECT_EQ(t.omni->Last(), (std::pair{6, 5}));
         }},
        {"no steering of a small picture",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 320, 240, 0x40);
             t.W(0).OnCommand(ID_FISHEYE_ON_OFF);
             t.Big().OnMouseWheel(120);
             // Neither switching the fisheye on nor turning the wheel may send a command here, not
             // even a stop.
             EXPECT_EQ(t.omni->Last(), (std::pair{-1, -1}));
         }},
        {"fisheye and panomorph exclude each other",
         [](CameraWindows& t) {
             CVWnd& w = t.W(1);
             w.OnCommand(ID_PANOMORPH_ON_OFF);
             EXPECT_TRUE(w.BuildContextMenu().FindItem(ID_PANOMORPH_ON_OFF)->checked);
             w.OnCommand(ID_FISHEYE_ON_OFF);
             // A menu is a snapshot, so it is built anew after the switch. The second panomorph
             // command below then checks the exclusion in the other direction.
             const ui::PopupMenu menu = w.BuildContextMenu();
             EXPECT_TRUE(menu.FindItem(ID_FISHEYE_ON_OFF)->checked);
             EXPECT_FALSE(menu.FindItem(ID_PANOMORPH_ON_OFF)->checked);
             w.OnCommand(ID_PANOMORPH_ON_OFF);
             EXPECT_FALSE(w.GetLens().fisheyeOn);
             EXPECT_TRUE(w.GetLens().panomorphOn);
         }},
        {"Setup Fish Eye Lense from the menu applies and stores the chosen lens",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 704, 480, 0x40);
             // Set before the click, because the menu and the lens dialog both run inside
             // SendMouse.
             t.omni->dialogLens = std::array<int, 5>{352, 240, 300, 290, 1};
             ui::SetPopupMenuResponder([](const ui::PopupMenu& menu, QPoint) {
                 EXPECT_FALSE(menu.FindItem(ID_SETUP_FISHEYE)->grayed);
                 return static_cast<int>(ID_SETUP_FISHEYE);
             });
             SendMouse(t.W(0), QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
             EXPECT_EQ(t.omni->dialogPictures, (std::vector<std::pair<int, int>>{{704, 480}}));
             const LensSettings& lens = t.W(0).GetLens();
             EXPECT_EQ(std::tie(lens.centerX, lens.centerY, lens.sizeCX, lens.sizeCY, lens.mountCeiling),
                       std::make_tuple(352, 240, 300, 290, true));
             // The reference lens above belongs to the old view and must not be used from here on.
             // The new window has had no frame, so the values it shows come from the settings.
             t.MakeView();
             EXPECT_EQ(t.W(0).GetLens().centerX, 352);
             EXPECT_EQ(t.W(0).GetLens().sizeCY, 290);
         }},
        {"a cancelled lens dialog or a small picture changes nothing",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 704, 480, 0x40);
             // No answer has been set yet, so this dialog counts as cancelled, but it has already
             // been given its picture.
             EXPECT_FALSE(t.W(0).SetupFishEyeLens());
             FeedFlat(t.W(1), 320, 240, 0x40);
             t.omni->dialogLens = std::array<int, 5>{1, 2, 3, 4, 0};
             EXPECT_FALSE(t.W(1).SetupFishEyeLens());
             // The one entry is from window 0. Window 1 was refused before a picture reached the
             // dialog, even though an answer was ready.
             EXPECT_EQ(t.omni->dialogPictures.size(), 1u);
             EXPECT_EQ(t.W(0).GetLens(), LensSettings{});
             EXPECT_EQ(t.W(1).GetLens(), LensSettings{});
         }},
        {"a viewpoint steered in the big window survives the exit",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 704, 480, 0x40);
             t.W(0).OnCommand(ID_FISHEYE_ON_OFF);
             t.Big().OnMouseWheel(120);
             t.Big().OnMouseWheel(120);
             // Sent straight to the window, while the two notches before it came through the big
             // window; both paths must reach the same stored viewpoint.
             t.W(0).SendPTZCommand(4, 30);
             t.MakeView();
             EXPECT_DOUBLE_EQ(t.W(0).GetLens().zoom, 0.1);
             EXPECT_DOUBLE_EQ(t.W(0).GetLens().pan, 30.0);
             EXPECT_TRUE(t.W(0).GetLens().fisheyeOn);
         }},
        {"Setup ImmerVision Lens from the menu stores the lens, the view follows it and keeps it after a restart",
         [](CameraWindows& t) {
             const std::string key = std::string(kSettingsKey) + "2";
             Feed(t.W(1), 704, 480, Pattern);
             t.W(1).OnCommand(ID_PANOMORPH_ON_OFF);
             // Taken with the panomorph view already on, so that the later difference is due to
             // the new lens settings and not to switching it on.
             const QImage before = t.W(1).DisplayImage();
             ui::SetPopupMenuResponder([](const ui::PopupMenu& menu, QPoint) {
                 EXPECT_FALSE(menu.FindItem(ID_SETUP_PANOMORPH)->grayed);
                 return static_cast<int>(ID_SETUP_PANOMORPH);
             });
             // Must be armed before the click, which does not return until the dialog has closed.
             AnswerNextDialog<CIMVLensSettings>([](CIMVLensSettings& dialog) {
                 // What was stored before: one view, ceiling.
                 EXPECT_EQ(dialog.GetRadioIndex(CIMVLensSettings::kViewSingle), 0);
                 EXPECT_EQ(dialog.GetRadioIndex(CIMVLensSettings::kMountWall), 1);
                 dialog.SetRadioIndex(CIMVLensSettings::kViewSingle, 1);
                 dialog.SetRadioIndex(CIMVLensSettings::kMountWall, 2);
                 dialog.ClickButton(ui::kIdOk);
             });
             SendMouse(t.W(1), QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
             EXPECT_EQ(RegGetInt(key, "IMVViewType", -1), 1);
             EXPECT_EQ(RegGetInt(key, "IMVMountPosition", -1), 2);
             const QImage quadGround = t.W(1).DisplayImage();
             EXPECT_NE(quadGround, before);
             t.MakeView();
             // A new window has no picture, so the same pattern is fed again; equal settings must
             // then give an identical image, pixel for pixel.
             Feed(t.W(1), 704, 480, Pattern);
             EXPECT_TRUE(t.W(1).GetLens().panomorphOn);
             EXPECT_EQ(t.W(1).DisplayImage(), quadGround);
             // Cancel changes neither the store nor the view.
             ui::SetPopupMenuResponder([](const ui::PopupMenu&, QPoint) { return static_cast<int>(ID_SETUP_PANOMORPH); });
             AnswerNextDialog<CIMVLensSettings>([](CIMVLensSettings& dialog) {
                 // The choice 2 differs from the stored 1, so a Cancel that stored it would be
                 // noticed.
                 dialog.SetRadioIndex(CIMVLensSettings::kViewSingle, 2);
                 dialog.ClickButton(ui::kIdCancel);
             });
             SendMouse(t.W(1), QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton, Qt::RightButton);
             EXPECT_EQ(RegGetInt(key, "IMVViewType", -1), 1);
             EXPECT_EQ(t.W(1).DisplayImage(), quadGround);
         }},
        {"the big window's wheel steers a panomorph view, kept under the window's own key",
         [](CameraWindows& t) {
             Feed(t.W(0), 704, 480, Pattern);
             t.W(0).OnCommand(ID_PANOMORPH_ON_OFF);
             const QImage before = t.W(0).DisplayImage();
             t.Big().OnMouseWheel(-120);
             EXPECT_NE(t.W(0).DisplayImage(), before);
             t.MakeView();
             // Window 1's key (+ 1), never window 0's neighbour's.
             EXPECT_GT(RegGetDouble(std::string(kSettingsKey) + "1", "FishLenseZoomView", 0.0), 0.0);
             // The default of -1.0 coming back shows that nothing was written under this key.
             EXPECT_EQ(RegGetDouble(std::string(kSettingsKey) + "0", "FishLenseZoomView", -1.0), -1.0);
         }},
        {"window 2's lens settings under key + 3 survive a restart",
         [](CameraWindows& t) {
             t.W(2).OnCommand(ID_FISHEYE_ON_OFF);
             t.MakeView();
             EXPECT_TRUE(RegGetBool(std::string(kSettingsKey) + "3", "FishLenseWarping", false));
             EXPECT_TRUE(t.W(2).GetLens().fisheyeOn);
             // Window 1 must stay off, which would fail if windows shared a key or were one place
             // apart when reading.
             EXPECT_FALSE(t.W(1).GetLens().fisheyeOn);
         }},
        {"720 x 300 reaches the clipboard at 720 x 600 with its caption at the bottom right",
         [](CameraWindows& t) {
             FeedFlat(t.W(0), 720, 300, 0x40);
             ASSERT_TRUE(t.W(0).CopyToClipboard("12/17/26 10:00:00"));
             const QImage copied = ui::ClipboardImage();
             // The 300 lines come out doubled to 600, while the width stays as it is.
             ASSERT_EQ(copied.size(), QSize(720, 600));
             // The background of 0x40, which is 64, is neither light nor dark by these limits, so
             // both kinds of pixel must come from the caption.
             const auto light = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 200; };
             const auto dark = [](QColor c) { return c.red() < 20 && c.green() < 20 && c.blue() < 20; };
             EXPECT_TRUE(AnyPixel(copied, QRect(520, 570, 200, 30), light));
             EXPECT_TRUE(AnyPixel(copied, QRect(520, 570, 200, 30), dark));
             EXPECT_FALSE(AnyPixel(copied, QRect(0, 0, 400, 500), light));
             EXPECT_FALSE(t.W(5).CopyToClipboard("none")); // no picture, nothing copied
         }},
        {"the Clipboard button copies nothing without a playback dialog",
         [](CameraWindows& t) {
             // A 4 x 4 image serves as a marker: it is still there afterwards only if the command
             // left the clipboard alone, although window 0 has a picture to copy.
             ui::SetClipboardImage(QImage(4, 4, QImage::Format_RGB32));
             FeedFlat(t.W(0), 704, 480, 0x40);
             t.view->OnCommand(ID_CLIPBOARD);
             EXPECT_EQ(ui::ClipboardImage().size(), QSize(4, 4));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, so each row first clears what came before and
        // then starts with fresh settings, log and view. The last row is cleared by the
        // framework's own TearDown. A failed ASSERT ends its row only, and the trace names the row
        // in the report.
        TearDown();
        SetUp();
        c.run(*this);
    }
}
