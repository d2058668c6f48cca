#include "client/video/BaseWnd.h"

#include "client/video/tests/TestPictures.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const testpic::Bgr kRed{0, 0, 255};
const testpic::Bgr kBlue{255, 0, 0};

// Restores the process-wide aspect setting after a test changes it.
struct AspectSettingGuard {
    bool saved = CBaseWnd::IsMaintainAspectRatio();
    ~AspectSettingGuard() { CBaseWnd::SetMaintainAspectRatio(saved); }
};

// Counts the repaint requests that reach the window, as a derived window's
// message map would see them before passing them on.
class CountingWnd : public CBaseWnd {
public:
    using CBaseWnd::CBaseWnd;
    std::atomic<int> frameReady{0};

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (message == kFrameReadyMessage) {
            ++frameReady;
        }
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
};

// Redraws its frame in its paint handler, as tiles do on paint.
class PaintingWnd : public CBaseWnd {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QImage frame = NewFrame();
        frame.fill(Qt::green);
        ReplaceFrame(std::move(frame));
        CBaseWnd::paintEvent(event);
    }
};

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

} // namespace

// Catches a frame drawn on a worker thread that never reaches the screen, shows
// upside down, ignores the aspect setting, or gets bars in another colour than
// the window's black brush.
TEST(BaseWndTest, WorkerFrameIsShownLetterboxedByTheAspectSetting) {
    ui::test::Bridge();
    AspectSettingGuard guard;
    const auto header = testpic::Header24(352, 288);
    const auto pixels = testpic::TopBottom(352, 288, kRed, kBlue);
    struct Case {
        bool aspect;
        CRect drawn;
        QColor left; // at (5, 120): a bar, or the picture
        const char* png;
    };
    const Case cases[] = {
        {true, {13, 0, 307, 240}, QColor(Qt::black), "base_wnd_letterboxed.png"},
        {false, {0, 0, 320, 240}, QColor(0, 0, 255), "base_wnd_stretched.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        CBaseWnd::SetMaintainAspectRatio(c.aspect);
        CountingWnd wnd;
        wnd.resize(320, 240);
        wnd.show();
        CRect drawn;
        std::thread worker([&] {
            wnd.RenderFrame([&](QPainter& painter, const CRect& client) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                drawn = CBaseWnd::DrawDIB(painter, client, {0, 0, 352, 288}, pixels, header,
                                          wnd.GetBackgroundBrush());
            });
        });
        worker.join();
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return wnd.frameReady > 0; }));
        EXPECT_EQ(drawn, c.drawn);
        const QImage shown = wnd.grab().toImage();
        shown.save(QString::fromUtf8(c.png));
        EXPECT_EQ(At(shown, 315, 120) == QColor(Qt::black), c.aspect);
        EXPECT_EQ(At(shown, 5, 120), c.left);
        EXPECT_EQ(At(shown, 160, 20), QColor(255, 0, 0));
        EXPECT_EQ(At(shown, 160, 220), QColor(0, 0, 255));
    }
}

// Catches one repaint per frame flooding the queue, a torn or stale frame size
// while the window is resized under a drawing worker, a frame that is not the
// latest, and drawing into a window that has no area.
TEST(BaseWndTest, ManyWorkerFramesDuringResizesCoalesceAndFollowTheSize) {
    CountingWnd wnd;
    wnd.resize(200, 160);
    wnd.show();
    constexpr int kFrames = 300;
    std::atomic<bool> done{false};
    std::atomic<int> badSizes{0};
    std::thread worker([&] {
        for (int i = 0; i < kFrames; ++i) {
            wnd.RenderFrame([&](QPainter& painter, const CRect& client) {
                const bool known = (client.Width() == 200 && client.Height() == 160) ||
                                   (client.Width() == 100 && client.Height() == 80);
                if (!known) {
                    ++badSizes;
                }
                painter.fillRect(0, 0, client.Width(), client.Height(), Qt::blue);
            });
        }
        done = true;
    });
    bool small = false;
    while (!done) {
        small = !small;
        wnd.resize(small ? 100 : 200, small ? 80 : 160);
        ui::test::ProcessUntil([] { return false; }, 2);
    }
    worker.join();
    EXPECT_EQ(badSizes, 0);

    wnd.resize(160, 120);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return wnd.FrameSize() == QSize(160, 120); }));
    std::thread last([&] {
        wnd.RenderFrame([](QPainter& painter, const CRect& client) {
            painter.fillRect(0, 0, client.Width(), client.Height(), Qt::red);
        });
    });
    last.join();
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] { return !plat::IsPending(wnd.GetTargetId(), CBaseWnd::kFrameReadyMessage); }));
    ui::test::ProcessUntil([] { return false; }, 20);
    EXPECT_GT(wnd.frameReady, 0);
    EXPECT_LT(wnd.frameReady, kFrames);
    EXPECT_EQ(wnd.ShownFrame().size(), QSize(160, 120));
    EXPECT_EQ(At(wnd.grab().toImage(), 80, 60), QColor(Qt::red));

    // Without an area (a tile squeezed to nothing) there is nothing to draw into.
    QWidget parent;
    parent.resize(50, 50);
    parent.show();
    CountingWnd tile(&parent);
    tile.show();
    tile.resize(0, 0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return tile.FrameSize().isEmpty(); }));
    bool called = false;
    tile.RenderFrame([&](QPainter&, const CRect&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(tile.NewFrame().isNull());
}

// Catches a redraw inside the paint handler that asks for yet another paint, so
// that the window repaints without end.
TEST(BaseWndTest, RedrawInPaintHandlerDoesNotLoop) {
    PaintingWnd wnd;
    wnd.resize(64, 48);
    wnd.show();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return wnd.paints > 0; }));
    ui::test::ProcessUntil([] { return false; }, 100);
    EXPECT_LE(wnd.paints, 3);
    EXPECT_EQ(At(wnd.ShownFrame(), 10, 10), QColor(Qt::green));
}

// Catches an overlay font that does not exist before it is created, or that
// draws nothing on a worker thread (no usable face for "MS Sans Serif").
TEST(BaseWndTest, OverlayFontDrawsOnWorkerThreads) {
    CountingWnd wnd;
    wnd.resize(200, 60);
    wnd.show();
    EXPECT_FALSE(wnd.HasOverlayFont());
    wnd.CreateOverlayFont("MS Sans Serif", 12, 600);
    ASSERT_TRUE(wnd.HasOverlayFont());
    EXPECT_EQ(wnd.GetOverlayFont().pixelSize(), 12);
    EXPECT_EQ(wnd.GetOverlayFont().weight(), QFont::DemiBold);

    std::thread worker([&] {
        wnd.RenderFrame([&](QPainter& painter, const CRect&) {
            painter.setFont(wnd.GetOverlayFont());
            painter.setPen(QColor(255, 255, 240));
            painter.drawText(10, 40, QStringLiteral("Camera 1"));
        });
    });
    worker.join();
    const QImage shown = wnd.ShownFrame();
    ASSERT_EQ(shown.size(), QSize(200, 60));
    int lit = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            lit += At(shown, x, y) != QColor(Qt::black) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20);
    shown.save(QStringLiteral("base_wnd_overlay_font.png"));
}
