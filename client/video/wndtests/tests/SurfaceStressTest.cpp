#include "client/video/BaseWnd.h"

#include "client/video/tests/TestPictures.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#ifndef KX_SURFACE_STRESS_SECONDS
#define KX_SURFACE_STRESS_SECONDS 10
#endif

namespace {

const testpic::Bgr kRed{0, 0, 255};
const testpic::Bgr kBlue{255, 0, 0};

// The owner's table of surfaces by window slot, as a view keeps its camera
// windows: workers look a slot up under the lock and keep only the surface.
class SurfaceTable {
public:
    std::shared_ptr<CBaseWndSurface> Get(size_t slot) {
        std::lock_guard lock(m_lock);
        return m_slots[slot];
    }
    void Set(size_t slot, std::shared_ptr<CBaseWndSurface> surface) {
        std::lock_guard lock(m_lock);
        m_slots[slot] = std::move(surface);
    }

private:
    std::mutex m_lock;
    std::array<std::shared_ptr<CBaseWndSurface>, 16> m_slots;
};

// Draws a live frame as a session thread does: the picture goes through the
// surface's own frame buffer, then into the frame.
void DrawLiveFrame(CBaseWndSurface& surface, const BITMAPINFOHEADER& header, const std::vector<uint8_t>& pixels,
                   std::atomic<int>& drawn, std::atomic<int>& dropped) {
    const bool ok = surface.RenderPicture([&](QPainter& painter, const CRect& client, CBaseWndCore& core) {
        core.EnsureFrameBuffer(header);
        std::copy(pixels.begin(), pixels.end(), core.GetFrameBuffer().begin());
        core.m_nCornerLines = {};
        CBaseWnd::DrawDIB(painter, client, {0, 0, header.biWidth, header.biHeight},
                          core.GetFrameBuffer().first(header.biSizeImage), header, QBrush(Qt::black));
    });
    ++(ok ? drawn : dropped);
}

} // namespace

// Catches a worker drawing into a window the user-interface thread has just
// destroyed (use after free under the address sanitizer), a destroyed window
// whose surface keeps accepting drawings, and a deadlock between a window's
// destruction and a drawing in progress.
TEST(SurfaceStressTest, FourWorkersDrawWhileSixteenWindowsComeAndGo) {
    ui::test::Bridge();
    const auto header = testpic::Header24(176, 144);
    const auto pixels = testpic::TopBottom(176, 144, kRed, kBlue);
    SurfaceTable table;
    std::array<std::unique_ptr<CBaseWnd>, 16> windows;
    std::vector<std::shared_ptr<CBaseWndSurface>> gone;
    std::mt19937 random(1798);
    auto create = [&](size_t slot) {
        windows[slot] = std::make_unique<CBaseWnd>();
        windows[slot]->resize(40 + static_cast<int>(slot) * 4, 30 + static_cast<int>(slot) * 3);
        windows[slot]->show();
        table.Set(slot, windows[slot]->Surface());
    };
    for (size_t slot = 0; slot < windows.size(); ++slot) {
        create(slot);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::atomic<int> dropped{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 pick(w);
            while (!stop) {
                if (auto surface = table.Get(pick() % 16)) {
                    DrawLiveFrame(*surface, header, pixels, drawn, dropped);
                }
            }
        });
    }

    QElapsedTimer clock;
    clock.start();
    int destroyed = 0;
    while (clock.elapsed() < KX_SURFACE_STRESS_SECONDS * 1000) {
        const size_t slot = random() % 16;
        // Half the time the table still names the surface of the window that
        // goes: workers then draw into a surface whose window is gone.
        if (random() % 2 == 0) {
            table.Set(slot, nullptr);
        }
        const auto surface = windows[slot]->Surface();
        windows[slot].reset();
        ++destroyed;
        EXPECT_FALSE(surface->IsAttached());
        if (random() % 4 != 0) {
            create(slot);
        } else {
            gone.push_back(surface);
            ui::test::ProcessUntil([] { return false; }, 1);
            create(slot);
        }
        ui::test::ProcessUntil([] { return false; }, static_cast<int>(random() % 3));
    }
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_GT(destroyed, 100);
    EXPECT_GT(drawn, 0);
    // A window that went never shows another drawing.
    std::atomic<int> late{0};
    std::atomic<int> lateDropped{0};
    for (const auto& surface : gone) {
        DrawLiveFrame(*surface, header, pixels, late, lateDropped);
    }
    EXPECT_EQ(late, 0);

    // The windows still standing show what was drawn last.
    windows[3]->resize(88, 72);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return windows[3]->FrameSize() == QSize(88, 72); }));
    DrawLiveFrame(*table.Get(3), header, pixels, drawn, dropped);
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] { return !plat::IsPending(windows[3]->GetTargetId(), CBaseWnd::kFrameReadyMessage); }));
    const QImage shown = windows[3]->grab().toImage();
    EXPECT_EQ(shown.pixelColor(44, 10), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(44, 60), QColor(0, 0, 255));
}

// Catches a window destroyed while a worker is in the middle of drawing into
// it (the destruction must wait for that drawing), and drawings let through
// after the destruction.
TEST(SurfaceStressTest, DestroyingWaitsForTheDrawingInProgress) {
    auto wnd = std::make_unique<CBaseWnd>();
    wnd->resize(32, 24);
    wnd->show();
    const auto surface = wnd->Surface();
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        surface->RenderPicture([&](QPainter& painter, const CRect& client, CBaseWndCore&) {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            painter.fillRect(0, 0, client.Width(), client.Height(), Qt::red);
            finished = true;
        });
    });
    while (!inside) {
        std::this_thread::yield();
    }
    wnd.reset();
    EXPECT_TRUE(finished);
    worker.join();
    bool called = false;
    EXPECT_FALSE(surface->RenderPicture([&](QPainter&, const CRect&, CBaseWndCore&) { called = true; }));
    EXPECT_FALSE(surface->Present(QImage(8, 8, QImage::Format_RGB32)));
    EXPECT_FALSE(called);
}
