// The test container answers the wizard's archive request as the desk does:
// the request's camera mask becomes the export's selection, and the export
// task writes the archive from a recording that the recorder made.

#include "controls/taskowiz/tests/ContainerHelpers.h"

#include "client/export/ExportTask.h"
#include "client/export/tests/ExportTestStore.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "client/view/TaskWizardRules.h"
#include "platform/time/CalendarTime.h"

using namespace containertest;

namespace {

int64_t SecondsOf(double oleDate) {
    plat::SYSTEMTIME local{};
    EXPECT_TRUE(plat::OleDate(oleDate).GetAsSystemTime(local));
    return static_cast<int64_t>(plat::CalendarTime(local).GetTime());
}

// Catches cameras 32..63 lost or folded onto 0..31 between the wizard's request and the archive:
// cameras 5 and 37 chosen in the wizard are the archive's two cameras.
class RecordedWizard : public WizardContainer {
protected:
    std::unique_ptr<CRecManager> recorded_;
};

TEST_F(RecordedWizard, ArchiveRequestExportsCameras5And37) {
    // The recorder writes four one-second blocks of 40 cameras.
    rectest::TempDir store;
    constexpr int kBlocks = 4;
    const plat::SYSTEMTIME first = rectest::Time(10, 0, 0);
    CRecording* recording = nullptr;
    {
        rectest::Rig rig(store.Sub("drive"), first);
        rig.cameras.count = 40;
        rig.Start();
        for (int b = 0; b < kBlocks; ++b) {
            rig.Block();
        }
        rig.Stop();
        std::lock_guard guard(rig.manager->GetLock());
        ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 1u);
        recorded_ = std::move(rig.manager);
        recording = recorded_->GetRecordingsNoLock().front();
    }
    const double start = plat::OleDate(first).Value();
    const double end = plat::OleDate(rectest::Time(10, 0, kBlocks - 1)).Value();
    const std::string folder = store.Sub("out");
    std::filesystem::create_directories(folder);
    Fill(64, {start, end});

    std::string path;
    uint64_t mask = 0;
    sink_->onEvent = [&](com::DISPID id) {
        if (id != EVENT_CREATEKXARCHIVE) {
            return;
        }
        // The desk's answer: the mask read as 64 cameras, the job given to an export task.
        mask = sink_->lastArgs[3].bits;
        path = sink_->lastArgs[0].str;
        const auto selection = taskwizard::SelectionFromMask(mask);
        std::array<bool, kRecMaxChannels> chosen{};
        std::copy(selection.begin(), selection.end(), chosen.begin());
        CExportTask task(recording, *recorded_);
        task.SetArchiveJob(path, SecondsOf(std::bit_cast<double>(sink_->lastArgs[1].bits)),
                           SecondsOf(std::bit_cast<double>(sink_->lastArgs[2].bits)), chosen, sink_->lastArgs[5].AsI4Bits() > 0,
                           taskwizard::kCodecMjpg, static_cast<uint32_t>(sink_->lastArgs[6].AsI4Bits()));
        task.Start();
        task.Join();
        Call(DISPID_UPDATEPROGRESS, {Variant::I2(100)});
    };
    const plat::OleDate day(start);
    EXPECT_TRUE(RunWizard(3, [&](QDialog* sheet) {
        PickTime(ActivePage(sheet), day.GetYear(), day.GetMonth(), day.GetDay(), 10, 0, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        PickTime(ActivePage(sheet), day.GetYear(), day.GetMonth(), day.GetDay(), 10, 0, kBlocks - 1);
        ASSERT_TRUE(Press(sheet, kNext));
        QWidget* settings = ActivePage(sheet);
        SetChecks(Ctl<QTreeWidget>(settings, 254), {5, 37});
        Ctl<QLineEdit>(settings, 255)->setText(QString::fromStdString(folder + "/cams.kxa"));
        ASSERT_TRUE(Press(sheet, kNext));
        Drain();
        ASSERT_TRUE(Press(sheet, kNext));
        Ctl<QRadioButton>(ActivePage(sheet), 250)->click();
        Drain();
        ASSERT_TRUE(Press(sheet, kFinish));
    }));
    EXPECT_EQ(mask, 0x0000002000000020u);
    // Next on the finished archive's progress page tells the host a KX archive is complete.
    ASSERT_EQ(Heard().size(), 2u);
    EXPECT_EQ(Heard()[1], "5(3)");
    ASSERT_EQ(path, folder + "/cams.kxa");
    ASSERT_TRUE(std::filesystem::exists(path));
    exporttest::ArchiveReader archive(path);
    EXPECT_GE(archive.file->m_nBlocks, static_cast<uint32_t>(kBlocks));
    EXPECT_STREQ(archive.reader->GetCameraName(0), "Camera 6");
    EXPECT_STREQ(archive.reader->GetCameraName(1), "Camera 38");
    EXPECT_STREQ(archive.reader->GetCameraName(2), "");
}

} // namespace
