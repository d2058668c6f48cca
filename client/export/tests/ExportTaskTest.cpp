#include "client/core/DurationText.h"
#include "client/export/ExportProgress.h"
#include "client/export/ExportTask.h"
#include "client/export/tests/ExportTestStore.h"
#include "platform/file/FileSystem.h"
#include "platform/time/CalendarTime.h"

#include <gtest/gtest.h>

#include <thread>

using namespace exporttest;

// Catches a progress bar that moves in other steps than whole seconds allow,
// time-left texts before more than 3 s were processed, a negative estimate,
// and the end being read wrong from the done and cancel flags.
TEST(ExportProgress, TimerTicks) {
    ExportProgressView view;
    const int total = 10;
    std::vector<int> shown;
    for (int s = 0; s <= 10; ++s) {
        const ExportTick t = ExportTimerTick(view, {false, false, s * 100 / total, s}, total, s);
        if (t.percentChanged || s == 0) {
            shown.push_back(t.percent);
        }
        EXPECT_EQ(t.leftText.has_value(), s == 4 || s == 8) << "refresh after more than 3 s, at " << s;
        EXPECT_EQ(t.end, ExportTick::End::None);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    ExportProgressView fresh;
    // 4 of 10 s done in 20 s of work: 30 s left.
    ExportTick t = ExportTimerTick(fresh, {false, false, 40, 4}, 10, 20);
    EXPECT_EQ(*t.elapsedText, FormatTimeSpan(20));
    EXPECT_EQ(*t.leftText, FormatTimeSpan(30));
    // More done than the total (a period past the end): never negative.
    t = ExportTimerTick(fresh, {false, false, 100, 20}, 10, 20);
    EXPECT_EQ(*t.leftText, FormatTimeSpan(0));

    EXPECT_EQ(ExportTimerTick(fresh, {false, true, 100, 20}, 10, 20).end, ExportTick::End::Ok);
    EXPECT_EQ(ExportTimerTick(fresh, {true, true, 50, 5}, 10, 20).end, ExportTick::End::Cancel);
    EXPECT_EQ(ExportTimerTick(fresh, {true, false, 50, 5}, 10, 20).end, ExportTick::End::None);
}

// Catches file names cut at the wrong separator.
TEST(ExportProgress, FileNameAfterTheLastSeparator) {
    EXPECT_EQ(ExportFileName("C:\\out\\cam.kxa"), "cam.kxa");
    EXPECT_EQ(ExportFileName("/tmp/a\\b/c.mp4"), "c.mp4");
    EXPECT_EQ(ExportFileName("cam.kxa"), "cam.kxa");
}

// Catches a job without a recording never setting done (the dialog would
// wait for ever), and start = end not giving one second.
TEST(ExportTask, DoneOnEveryPath) {
    Store store;
    CExportTask task(nullptr, store.manager);
    const int64_t t = plat::CalendarTime(rectest::Time(10, 0, 0)).GetTime();
    task.SetArchiveJob(store.dir.Sub("a.kxa"), t, t, {}, false, kMjpg, 0);
    EXPECT_EQ(task.GetTotalSeconds(), 1);
    EXPECT_EQ(task.GetStart(), rectest::Time(10, 0, 0));
    task.Start();
    task.Join();
    EXPECT_TRUE(task.Poll().done);
    EXPECT_EQ(task.GetNotice().kind, ExportNotice::Kind::NoRecording);
}

// Catches a task destroyed while its worker runs: the worker must be cancelled
// and joined before the reader and the state go (the sanitizer build sees a
// use after free otherwise), and the cancelled file must not stay.
TEST(ExportTask, DestroyingARunningTaskCancelsAndJoins) {
    Store store;
    Source s;
    s.cameras = 1;
    s.blocks = 60;
    CRecording* recording = store.AddFile("00000001.kxr", MakeSource(s, rectest::Time(10, 0, 0)));
    const std::string path = store.dir.Sub("out.mp4");
    {
        CExportTask task(recording, store.manager);
        const int64_t t = plat::CalendarTime(rectest::Time(10, 0, 0)).GetTime();
        task.SetMP4Job(path, t, t + 59, 0, -1, 2, 2);
        task.Start();
        while (task.Poll().processedSeconds < 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_FALSE(plat::FileExists(path));
}
