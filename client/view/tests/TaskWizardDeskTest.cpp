#include "client/view/TaskWizardDesk.h"

#include "client/core/ProgramGlobals.h"
#include "client/export/gui/ExportDlg.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "client/view/tests/RecordingControl.h"
#include "client/view/tests/WidgetControl.h"
#include "platform/com/ClassTable.h"
#include "platform/time/OleDate.h"
#include "ui/ControlId.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

using plat::com::Variant;

Variant Date(int year, int month, int day, int hour, int minute, int second) {
    return Variant::Fixed(plat::com::VT_DATE,
                          std::bit_cast<uint64_t>(plat::OleDate(year, month, day, hour, minute, second).Value()));
}

// The desk with a task wizard that records what it is asked, and an empty
// recording store.
class TaskWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        plat::com::RegisterClass(kWizardClass, CTaskoWiz::kProgId, "TASKOWIZ.TaskoWizCtrl.1",
                                 [this](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<testctl::RecordingControl>();
                                     control->calls = &calls;
                                     made = control;
                                     return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                                 });
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.caption + ": " + r.text);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        plat::com::UnregisterClass(kWizardClass);
    }
    CTaskWizardDesk::Services Services() {
        CTaskWizardDesk::Services s;
        s.cameraCount = [this] { return cameras; };
        s.isRecording = [this] { return recording; };
        s.postOpenExport = [this] { ++posted; };
        return s;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> shown;
        for (const std::string& call : calls) {
            if (call.rfind("1:5(", 0) == 0) {
                shown.push_back(call);
            }
        }
        return shown;
    }

    static constexpr plat::com::CLSID kWizardClass{0x7a12, 1};
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    plat::com::ComPtr<testctl::RecordingControl> made;
    int cameras = 3;
    bool recording = false;
    int posted = 0;
    QWidget parent;
    CRecManager manager;
};

} // namespace

// Catches a wizard opened without recordings to work on, a backup started
// while recording, the disc wizard refused for lack of recordings, or a
// wizard shown without its cameras and settings.
TEST_F(TaskWizardTest, TaskCommandsCheckFirstThenFillAndShowTheWizard) {
    struct Case {
        int command;
        bool recording;
        std::vector<std::string> messages;
        std::vector<std::string> shown;
    };
    const std::string none = "Tasko wizard: There are no available recordings.";
    const Case cases[] = {
        {32830, false, {none}, {}},
        {32831, false, {none}, {}},
        {3119, true, {"Backup: Please disable recording in order to backup your recorded video"}, {}},
        {3119, false, {none}, {}},
        {32832, false, {}, {"1:5(3=2,)"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        messages.clear();
        recording = c.recording;
        CTaskWizardDesk desk(parent, manager, Services());
        EXPECT_TRUE(desk.OnCommand(c.command));
        EXPECT_EQ(messages, c.messages) << c.command;
        EXPECT_EQ(Shown(), c.shown) << c.command;
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"4:2(2=3,)", "4:3(8=" + g_strSettingsKey + ",)",
                                               calls[2], // the program folder
                                               "1:9(2=0,8=Camera1,3=1,)", "1:9(2=1,8=Camera2,3=1,)",
                                               "1:9(2=2,8=Camera3,3=1,)", "1:7()", "1:5(3=2,)"}));
    CTaskWizardDesk desk(parent, manager, Services());
    EXPECT_FALSE(desk.OnCommand(32809)) << "not a task command";
}

// Catches an archive mask read with a sign (a 32-bit top bit selecting
// windows 32..63), a 64-bit mask cut to 32 bits, sound taken from the wrong
// number, or a second export started over a running one.
TEST_F(TaskWizardTest, ArchiveRequestsSelectTheMaskedWindows) {
    struct Case {
        Variant mask;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {Variant::I4(static_cast<int32_t>(0x80000001U)), {0, 31}},
        {Variant::Fixed(plat::com::VT_I8, (uint64_t{1} << 40) | (uint64_t{1} << 31) | 1U), {0, 31, 40}},
    };
    for (const Case& c : cases) {
        CTaskWizardDesk desk(parent, manager, Services());
        ASSERT_TRUE(desk.OnCommand(32832));
        made->Raise(3, {Variant::Text("/tmp/out.kxa"), Date(2026, 3, 1, 10, 0, 0), Date(2026, 3, 1, 10, 5, 0), c.mask,
                        Variant::I4(0), Variant::I4(1), Variant::I4(4)});
        ASSERT_TRUE(desk.LastRequest().has_value());
        const CTaskWizardDesk::ExportRequest& request = *desk.LastRequest();
        std::vector<int> selected;
        for (int i = 0; i < kRecMaxChannels; ++i) {
            if (request.selection[static_cast<size_t>(i)]) {
                selected.push_back(i);
            }
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(request.end - request.start, 300);
        EXPECT_TRUE(request.sound);
        EXPECT_EQ(request.partSize, 4u);
        EXPECT_NE(desk.CurrentExport(), nullptr);
        EXPECT_EQ(posted, 1);

        // While it runs, another request starts nothing.
        made->Raise(3, {Variant::Text("/tmp/second.kxa"), Date(2026, 3, 1, 11, 0, 0), Date(2026, 3, 1, 11, 5, 0),
                        Variant::I4(1), Variant::I4(0), Variant::I4(0), Variant::I4(0)});
        EXPECT_EQ(desk.LastRequest()->path, "/tmp/out.kxa");
        EXPECT_EQ(posted, 1);
        posted = 0;
    }
}

// Catches video requests for a camera the view does not have, a sound of no
// camera, or another compressor than the one the export writes.
TEST_F(TaskWizardTest, VideoRequestsOutsideTheCamerasStartNothing) {
    struct Case {
        int32_t camera;
        int32_t sound;
        uint32_t compressor;
        bool started;
    };
    const Case cases[] = {
        {0, -1, 0x67706A6D, true}, {2, 2, 0x67706A6D, true},  {3, -1, 0x67706A6D, false},
        {0, 3, 0x67706A6D, false}, {-1, -1, 0x67706A6D, false}, {0, -2, 0x67706A6D, false},
        {0, -1, 0x34363258, false},
    };
    for (const Case& c : cases) {
        CTaskWizardDesk desk(parent, manager, Services());
        ASSERT_TRUE(desk.OnCommand(32832));
        made->Raise(4, {Variant::Text("/tmp/out.mp4"), Date(2026, 3, 1, 10, 0, 0), Date(2026, 3, 1, 10, 1, 0),
                        Variant::I4(c.camera), Variant::I4(c.sound), Variant::I4(1),
                        Variant::I4(static_cast<int32_t>(c.compressor)), Variant::I4(2000)});
        EXPECT_EQ(desk.CurrentExport() != nullptr, c.started) << c.camera << " " << c.sound << " " << c.compressor;
        if (c.started) {
            EXPECT_EQ(desk.LastRequest()->video.camera, c.camera);
            EXPECT_EQ(desk.LastRequest()->video.sound, c.sound);
        }
    }
}

// Catches a cancelled or failed export reported to the wizard as finished
// (100), a dialog that stays after its job ended, or a cancel from the
// wizard that does not reach the export.
TEST_F(TaskWizardTest, AnExportThatFindsNothingEndsWithoutReportingFinished) {
    CTaskWizardDesk desk(parent, manager, Services());
    ASSERT_TRUE(desk.OnCommand(32832));
    made->Raise(3, {Variant::Text("/tmp/kx-none.kxa"), Date(2026, 3, 1, 10, 0, 0), Date(2026, 3, 1, 10, 5, 0),
                    Variant::I4(1), Variant::I4(0), Variant::I4(0), Variant::I4(0)});
    ASSERT_NE(desk.CurrentExport(), nullptr);
    desk.OpenPendingExportDialog();
    made->Raise(2, {}); // the operator cancels in the wizard
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return desk.CurrentExport() == nullptr; }, 10000));
    for (const std::string& call : calls) {
        EXPECT_NE(call, "1:10(2=100,)") << "an export that made nothing is not finished";
    }
}

// Catches a task wizard that is not put into the view's window under its id
// and name when first used, one put there again on each command, or one left
// in the window after the desk is gone.
TEST_F(TaskWizardTest, TheWizardIsPlacedInTheViewOnFirstUse) {
    plat::com::UnregisterClass(kWizardClass);
    plat::com::ComPtr<testctl::WidgetControl> control;
    int made = 0;
    plat::com::RegisterClass(kWizardClass, CTaskoWiz::kProgId, "TASKOWIZ.TaskoWizCtrl.1",
                             [&](const plat::com::IID& iid, void** ppv) {
                                 auto made_ = plat::com::MakeObject<testctl::WidgetControl>();
                                 made_->calls = &calls;
                                 control = made_;
                                 ++made;
                                 return static_cast<plat::com::IDispatch*>(made_.Get())->QueryInterface(iid, ppv);
                             });
    {
        CTaskWizardDesk desk(parent, manager, Services());
        EXPECT_EQ(ui::FindControl(&parent, 5011), nullptr) << "made before its first use";
        EXPECT_TRUE(desk.OnCommand(32832));
        EXPECT_TRUE(desk.OnCommand(32832));
        EXPECT_EQ(made, 1);
        ASSERT_TRUE(control);
        QWidget* widget = ui::FindControl(&parent, 5011);
        EXPECT_EQ(widget, control->widget.data());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), "Tasko_wizards");
        EXPECT_EQ(Shown(), (std::vector<std::string>{"1:5(3=2,)", "1:5(3=2,)"}));
    }
    EXPECT_EQ(ui::FindControl(&parent, 5011), nullptr);
    EXPECT_EQ(control->site, nullptr);
}

// Catches a backup opened while the recorder is writing files (the check
// asked of anything but the recording manager's own recorder), or a backup
// still refused once the recorder stopped.
TEST_F(TaskWizardTest, BackupIsRefusedWhileTheRecorderRecords) {
    rectest::TempDir dir;
    rectest::Rig rig(dir.path);
    CTaskWizardDesk::Services services = Services();
    CRecManager& recordings = *rig.manager;
    services.isRecording = [&recordings] { return recordings.IsRecording(); };
    CTaskWizardDesk desk(parent, recordings, std::move(services));
    rig.Start();
    ASSERT_TRUE(rig.recorder->IsRecording());
    for (int block = 0; block < 4; ++block) {
        rig.Block();
    }
    EXPECT_TRUE(desk.OnCommand(3119));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Backup: Please disable recording in order to backup your recorded video"}));
    EXPECT_TRUE(calls.empty()) << "the wizard was made or filled";
    EXPECT_EQ(desk.Wizard(), nullptr);
    EXPECT_EQ(ui::FindControl(&parent, 5011), nullptr);

    rig.Stop();
    messages.clear();
    EXPECT_TRUE(desk.OnCommand(3119));
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Shown(), (std::vector<std::string>{"1:5(3=6,)"}));
}
