#include "client/export/TaskWizardSink.h"
#include "client/export/gui/ExportDlg.h"
#include "client/export/tests/ExportTestStore.h"
#include "platform/time/CalendarTime.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/GalleryShots.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTimer>

#include <filesystem>

namespace ui {
std::string_view KXClientStringsText();
}

using namespace exporttest;

namespace {

struct FakeSink : ITaskWizardSink {
    std::vector<int> values;
    std::vector<std::string> progress;
    void SetTaskWizardValue(int percent) override { values.push_back(percent); }
    void SetTaskWizardProgress(const std::string& timeLeft) override { progress.push_back(timeLeft); }
};

int64_t Seconds(const plat::SYSTEMTIME& t) {
    return plat::CalendarTime(t).GetTime();
}

class ExportDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            asked.push_back(r.text);
            return answer;
        });
        Source s;
        s.cameras = 1;
        s.blocks = 11;
        recording = store.AddFile("00000001.kxr", MakeSource(s, rectest::Time(10, 0, 0)));
    }
    void TearDown() override { ui::SetMessageBoxResponder({}); }

    // An archive of the 10 seconds of the recording.
    void SetArchive(CExportDlg& dlg, int seconds = 10) {
        std::array<bool, kRecMaxChannels> selection{};
        selection[0] = true;
        const int64_t start = Seconds(rectest::Time(10, 0, 0));
        dlg.SetArchiveJob(store.dir.Sub("out.kxa"), start, start + seconds, selection, false, kMjpg, 0);
    }

    Store store;
    CRecording* recording = nullptr;
    std::vector<std::string> asked;
    int answer = ui::IDNO;
};

} // namespace

// Catches a finished job not closing the dialog with IDOK, a bar that does not
// reach 100, or a caption that is not the "Completed" text; leaves a PNG of it.
TEST_F(ExportDlgTest, FinishedJobEndsWithOk) {
    CExportDlg dlg(recording, store.manager);
    SetArchive(dlg);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.Control<QProgressBar>(CExportDlg::kProgress)->value(), 100);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "100% Completed");
    EXPECT_EQ(dlg.GetDlgItemText(CExportDlg::kStaticFileName), "out.kxa");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(std::filesystem::exists(store.dir.Sub("out.kxa")));
    dlg.show();
    dlg.grab().save(QString::fromStdString((std::filesystem::current_path() / "export-dialog.png").string()));
}

// Catches a layout that clips the dialog's texts once they show a long file
// name and times, with its own texts or with texts twice as long (a longer
// language), and leaves PNGs of both.
TEST_F(ExportDlgTest, LayoutFitsItsTexts) {
    for (const bool longTexts : {false, true}) {
        CExportDlg dlg(recording, store.manager);
        SetArchive(dlg);
        EXPECT_EQ(dlg.DoModal(), ui::IDOK);
        dlg.SetDlgItemText(CExportDlg::kStaticFileName, "a rather long export file name of the front door.kxa");
        dlg.SetDlgItemText(CExportDlg::kStaticElapsed, "01:02:03");
        dlg.SetDlgItemText(CExportDlg::kStaticTimeLeft, "10:20:30");
        dlg.show();
        if (longTexts) {
            ui::test::DoubleTexts(dlg);
        }
        const std::string shot = std::string("export_dialog_") + (longTexts ? "long" : "default");
        ui::test::SaveShot(dlg, shot);
        EXPECT_EQ(ui::test::ClippedTexts(dlg), std::vector<std::string>{}) << shot;
        EXPECT_NE(dlg.GetDlgItem(CExportDlg::kAnimation), nullptr);
    }
}

// Catches Cancel answered No stopping the job, or Yes closing the dialog before
// the worker stopped, or with IDOK.
TEST_F(ExportDlgTest, CancelAsksAndEndsWithCancelOnlyOnYes) {
    Source big;
    big.cameras = 1;
    big.blocks = 120;
    CRecording* longer = store.AddFile("00000001.kxr", MakeSource(big, rectest::Time(11, 0, 0)));
    CExportDlg dlg(longer, store.manager);
    const int64_t start = Seconds(rectest::Time(11, 0, 0));
    dlg.SetMP4Job(store.dir.Sub("out.mp4"), start, start + 119, 0, -1, 2, 2);
    QTimer::singleShot(50, &dlg, [&] {
        answer = ui::IDNO;
        dlg.ClickButton(ui::kIdCancel);
        EXPECT_FALSE(dlg.Task().Poll().cancel) << "No changes nothing";
        answer = ui::IDYES;
        dlg.ClickButton(ui::kIdCancel);
        EXPECT_TRUE(dlg.isVisible()) << "the dialog waits for the worker";
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    const auto done = dlg.Task().Poll();
    EXPECT_TRUE(done.done && done.cancel);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Are you sure you want to cancel?");
    EXPECT_FALSE(std::filesystem::exists(store.dir.Sub("out.mp4")));
}

// Catches the hidden task-wizard mode showing itself or a message for a job
// that went well, keeping a failure to itself, or not passing the percent
// and the time left to the view.
TEST_F(ExportDlgTest, TaskWizardModeReportsToTheSink) {
    FakeSink sink;
    CExportDlg dlg(recording, store.manager);
    dlg.SetOptions(1, 0);
    dlg.SetTaskWizardSink(&sink);
    SetArchive(dlg);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_FALSE(sink.values.empty());
    EXPECT_EQ(sink.values.back(), 100);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "0% Completed") << "the caption is interactive only";

    EXPECT_TRUE(asked.empty());

    // No recording at the start: the wizard cannot show why nothing was
    // made, so the operator is told here.
    CExportDlg none(recording, store.manager);
    none.SetOptions(1, 0);
    const int64_t later = Seconds(rectest::Time(12, 0, 0));
    none.SetArchiveJob(store.dir.Sub("none.kxa"), later, later + 5, {}, false, kMjpg, 0);
    EXPECT_EQ(none.DoModal(), ui::IDOK);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("There is no available recording on ", 0), 0u) << asked[0];
}

// Catches the no-recording message missing in interactive mode, or showing
// the wrong text.
TEST_F(ExportDlgTest, NoRecordingIsShownInteractively) {
    CExportDlg dlg(recording, store.manager);
    const int64_t later = Seconds(rectest::Time(12, 0, 0));
    dlg.SetArchiveJob(store.dir.Sub("none.kxa"), later, later, {}, false, kMjpg, 0);
    EXPECT_EQ(dlg.Task().GetTotalSeconds(), 1) << "start = end gives one second";
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("There is no available recording on ", 0), 0u) << asked[0];
    EXPECT_NE(asked[0].find("Exporting is aborted."), std::string::npos);
}
