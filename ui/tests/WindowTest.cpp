#include "ui/PictureWidget.h"
#include "ui/Window.h"
#include "ui/tests/QtTestEnvironment.h"

#include "platform/messages/MessageThread.h"
#include "platform/sync/Thread.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr ui::UINT kWorkerNote = plat::WM_USER + 0x118;

class NoteWindow : public QWidget, public ui::Window {
public:
    std::vector<ui::WPARAM> notes;
    std::vector<std::thread::id> threads;
    std::vector<ui::UINT> ticks;

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM) override
    {
        if (message == kWorkerNote) {
            notes.push_back(wParam);
            threads.push_back(std::this_thread::get_id());
        }
        return 0;
    }
    void OnTimer(ui::UINT id) override { ticks.push_back(id); }
};

} // namespace

// Catches worker posts that run on the worker instead of the user-interface thread,
// arrive out of order, or reach a window that is already gone.
TEST(Window, WorkerPostsRunOnUiThreadAndFailAfterClose)
{
    ui::test::Bridge();
    auto window = std::make_unique<NoteWindow>();
    const plat::TargetId id = window->GetTargetId();

    std::thread worker([id] {
        for (ui::WPARAM i = 0; i < 50; ++i) {
            EXPECT_TRUE(plat::PostMessage(id, kWorkerNote, i));
        }
    });
    worker.join();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return window->notes.size() == 50; }));
    for (ui::WPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(window->notes[i], i);
        EXPECT_EQ(window->threads[i], std::this_thread::get_id());
    }

    // Queued before the window closes: dropped, never delivered to freed memory.
    EXPECT_TRUE(plat::PostMessage(id, kWorkerNote, 99));
    window.reset();
    ui::test::ProcessUntil([] { return false; }, 50);
    std::atomic<bool> posted{true};
    std::thread late([&] { posted = plat::PostMessage(id, kWorkerNote, 100); });
    late.join();
    EXPECT_FALSE(posted);
}

// Catches timers that do not reach OnTimer with their id, one-shots that repeat,
// and killed timers that keep firing.
TEST(Window, TimersById)
{
    NoteWindow window;
    ASSERT_TRUE(window.SetTimer(1798, 20));
    ASSERT_TRUE(window.SetOneShotTimer(100, 10));
    ASSERT_TRUE(ui::test::ProcessUntil([&] {
        return std::count(window.ticks.begin(), window.ticks.end(), 1798u) >= 3;
    }));
    EXPECT_EQ(std::count(window.ticks.begin(), window.ticks.end(), 100u), 1);
    EXPECT_TRUE(window.KillTimer(1798));
    const auto seen = window.ticks.size();
    ui::test::ProcessUntil([] { return false; }, 80);
    EXPECT_EQ(window.ticks.size(), seen);
}

// Catches a worker-drawn picture that never reaches the screen, or a repaint
// request per frame flooding the queue.
TEST(Window, WorkerDrawingIsCoalescedAndPainted)
{
    ui::PictureWidget widget;
    widget.resize(64, 48);
    widget.Surface()->Resize(32, 24);
    std::thread worker([surface = widget.Surface()] {
        for (int i = 0; i < 200; ++i) {
            surface->Draw([i](QImage& image) { image.fill(i < 199 ? Qt::blue : Qt::red); });
        }
    });
    worker.join();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return widget.RepaintRequests() > 0; }));
    ui::test::ProcessUntil([] { return false; }, 20);
    EXPECT_LT(widget.RepaintRequests(), 200);
    const QImage shown = widget.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(30, 20)), QColor(Qt::red));
}

// Catches a join on the user-interface thread that stops serving messages:
// a worker that sends to a window while it ends would wait for the join,
// and the join for the worker, for ever.
TEST(Window, JoinOnUiThreadServesMessagesSentByTheWorker)
{
    ui::test::Bridge();
    NoteWindow window;
    const plat::TargetId id = window.GetTargetId();
    plat::Thread worker;
    ASSERT_TRUE(worker.Start([id] { plat::SendMessage(id, kWorkerNote, 7); }));
    EXPECT_TRUE(worker.Join(5000));
    ASSERT_EQ(window.notes.size(), 1u);
    EXPECT_EQ(window.notes[0], 7u);
}

// Catches a thread WM_QUIT that does not end the Qt event loop with its code.
// (Last in this program: once the loop has quit, nothing more reaches a window.)
TEST(Window, QuitMessageEndsQtLoop)
{
    const plat::ThreadId uiThread = ui::test::Bridge().Loop().GetThreadId();
    QTimer::singleShot(0, [uiThread] {
        std::thread([uiThread] { plat::PostThreadMessage(uiThread, plat::WM_QUIT, 3); }).join();
    });
    EXPECT_EQ(QApplication::exec(), 3);
}
