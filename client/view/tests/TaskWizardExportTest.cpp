#include "client/view/TaskWizardDesk.h"

#include "client/export/tests/ExportTestStore.h"
#include "client/view/tests/RecordingControl.h"
#include "platform/com/ClassTable.h"
#include "platform/time/OleDate.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

using plat::com::Variant;

// The date travels as the raw bits of its double, not as a converted number; a numeric cast to an
// integer would drop the time of day, which is the fraction.
Variant DateOf(const plat::SYSTEMTIME& t) {
    return Variant::Fixed(plat::com::VT_DATE, std::bit_cast<uint64_t>(plat::OleDate(t).Value()));
}

// Spells the call as the control logs it: kind 1, member 6, one argument of type 7 (VT_DATE).
// to_string prints six decimals of a day, so times less than about 0.09 seconds apart can give the
// same text.
std::string DateText(const plat::SYSTEMTIME& t) {
    return "1:6(7=" + std::to_string(plat::OleDate(t).Value()) + ",)";
}

} // namespace

// Catches a wizard filled without the recorded periods or cameras, an
// archive of other windows than the mask's (window 40 lost to a 32-bit
// mask), or a finished export that never tells the wizard it is done.
TEST(TaskWizardExport, CreateArchiveWritesTheMaskedWindowsAndReportsTheEnd) {
    ui::test::App();
    ui::Strings().Load(ui::KXClientStringsText());
    std::vector<std::string> calls;
    plat::com::ComPtr<testctl::RecordingControl> made;
    constexpr plat::com::CLSID kWizardClass{0x7a14, 1};
    // The factory keeps a second reference in made, because the desk creates the control itself
    // and the test has no other way to raise events on it.
    plat::com::RegisterClass(kWizardClass, CTaskoWiz::kProgId, "TASKOWIZ.TaskoWizCtrl.1",
                             [&](const plat::com::IID& iid, void** ppv) {
                                 auto control = plat::com::MakeObject<testctl::RecordingControl>();
                                 control->calls = &calls;
                                 made = control;
                                 return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                             });
    std::vector<std::string> messages;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return ui::IDOK;
    });

    // A recording of 41 cameras, six seconds from 10:00:00.
    exporttest::Store store;
    exporttest::Source source;
    // 41 cameras give indexes 0 to 40, so the last one needs a mask bit that 32 bits cannot hold.
    source.cameras = 41;
    source.blocks = 6;
    const plat::SYSTEMTIME start = rectest::Time(10, 0, 0);
    CRecording* recording = store.AddFile("00000001.kxr", exporttest::MakeSource(source, start));
    ASSERT_NE(recording, nullptr);
    const plat::SYSTEMTIME first = *recording->m_pStart;
    const plat::SYSTEMTIME last = *recording->m_pEnd;

    QWidget parent;
    int posted = 0;
    CTaskWizardDesk::Services services;
    services.cameraCount = [] { return 41; };
    services.isRecording = [] { return false; };
    services.postOpenExport = [&] { ++posted; };
    CTaskWizardDesk desk(parent, store.manager, services);
    // Raise works on made, which is set only when the desk creates its wizard, so a task command
    // has to come first.
    ASSERT_TRUE(desk.OnCommand(32831));
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    ASSERT_NE(at("1:9(2=40,8=Camera41,3=1,)"), calls.end());
    // The two dates must follow 1:7() directly, and the show call must come last; comparing the
    // whole tail also catches any extra call after the periods.
    const auto periods = at("1:7()");
    ASSERT_NE(periods, calls.end());
    EXPECT_EQ(std::vector<std::string>(periods + 1, calls.end()),
              (std::vector<std::string>{DateText(first), DateText(last), "1:5(3=3,)"}));

    const std::string path = store.dir.Sub("task.kxa");
    // Bits 0, 31 and 40. Bit 31 is there for sign extension: read as a negative 32-bit number it
    // would also select 32 to 40, and channel 2 would then be Cam 32 instead of Cam 40.
    const uint64_t mask = (uint64_t{1} << 40) | (uint64_t{1} << 31) | 1U;
    made->Raise(3, {Variant::Text(path), DateOf(start), DateOf(rectest::Time(10, 0, 5)),
                    Variant::Fixed(plat::com::VT_I8, mask), Variant::I4(0), Variant::I4(0), Variant::I4(0)});
    ASSERT_EQ(posted, 1);
    // The event only asks for the dialog through postOpenExport, which merely counts here, so the
    // test makes the call that the posted request stands for.
    desk.OpenPendingExportDialog();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return desk.CurrentExport() == nullptr; }, 20000));
    // front() is evaluated only if the expectation fails, so it is not called on an empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_NE(at("1:10(2=100,)"), calls.end()) << "the wizard hears that the archive is done";

    exporttest::ArchiveReader archive(path);
    // Selected windows are packed in rising order: 0, 31 and 40 become channels 0, 1 and 2. The
    // empty name of channel 3 shows that no fourth window got in.
    EXPECT_STREQ(archive.reader->GetCameraName(0), "Cam 0");
    EXPECT_STREQ(archive.reader->GetCameraName(1), "Cam 31");
    EXPECT_STREQ(archive.reader->GetCameraName(2), "Cam 40");
    EXPECT_STREQ(archive.reader->GetCameraName(3), "");
    CRecExtract original(recording, store.manager);
    for (const auto& [channel, camera] : {std::pair{0, 0}, std::pair{1, 31}, std::pair{2, 40}}) {
        // Compares compressed bytes at the same block, so a picture that was encoded anew would
        // show up as a difference. The check for empty comes first because two empty results would
        // also be equal.
        const std::vector<uint8_t> copied = exporttest::CompressedAt(*archive.reader, archive.At(1), channel);
        EXPECT_FALSE(copied.empty()) << channel;
        EXPECT_EQ(copied, exporttest::CompressedAt(original, exporttest::Pos(recording, 0, 1), camera)) << channel;
    }
    // The responder and the class factory hold references to locals of this test, so both are
    // removed before those go out of scope.
    ui::SetMessageBoxResponder({});
    plat::com::UnregisterClass(kWizardClass);
}

// Catches a wizard archive that made no file reported to the wizard as
// complete ("Archive Created Successfully"), or a failure nobody is told of.
TEST(TaskWizardExport, AFailedArchiveIsReportedAndNeverComplete) {
    ui::test::App();
    ui::Strings().Load(ui::KXClientStringsText());
    std::vector<std::string> calls;
    plat::com::ComPtr<testctl::RecordingControl> made;
    constexpr plat::com::CLSID kWizardClass{0x7a16, 1};
    plat::com::RegisterClass(kWizardClass, CTaskoWiz::kProgId, "TASKOWIZ.TaskoWizCtrl.1",
                             [&](const plat::com::IID& iid, void** ppv) {
                                 auto control = plat::com::MakeObject<testctl::RecordingControl>();
                                 control->calls = &calls;
                                 made = control;
                                 return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                             });
    std::vector<std::string> messages;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return ui::IDOK;
    });
    exporttest::Store store;
    exporttest::Source source;
    source.cameras = 2;
    source.blocks = 6;
    ASSERT_NE(store.AddFile("00000001.kxr", exporttest::MakeSource(source, rectest::Time(10, 0, 0))), nullptr);

    struct Case {
        std::string path;
        plat::SYSTEMTIME start;
        plat::SYSTEMTIME end;
        std::string said; // the start of what the operator is told
    };
    // The first case has a valid period but a folder that does not exist; the second has a
    // writable path but a period two hours after the six recorded seconds.
    const Case cases[] = {
        {store.dir.Sub("no-such-folder/task.kxa"), rectest::Time(10, 0, 0), rectest::Time(10, 0, 5), "Could not open"},
        {store.dir.Sub("late.kxa"), rectest::Time(12, 0, 0), rectest::Time(12, 0, 5), ""}, // string 232: no recording then
    };
    QWidget parent;
    for (const Case& c : cases) {
        // The control and the responder append to the same two vectors in each round, so without
        // clearing, the second case would count the first one's message.
        calls.clear();
        messages.clear();
        CTaskWizardDesk::Services services;
        services.cameraCount = [] { return 2; };
        services.isRecording = [] { return false; };
        CTaskWizardDesk desk(parent, store.manager, services);
        ASSERT_TRUE(desk.OnCommand(32831));
        // Mask 3 is bits 0 and 1, both cameras of the source, so the selection is not what makes
        // the export fail.
        made->Raise(3, {Variant::Text(c.path), DateOf(c.start), DateOf(c.end),
                        Variant::I4(3), Variant::I4(0), Variant::I4(0), Variant::I4(0)});
        desk.OpenPendingExportDialog();
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return desk.CurrentExport() == nullptr; }, 20000)) << c.path;
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "1:10(2=100,)"), calls.end()) << c.path;
        // Exactly one message: none would leave the operator uninformed, two would report one
        // failure twice. It is an ASSERT because the next line reads messages[0].
        ASSERT_EQ(messages.size(), 1u) << c.path;
        EXPECT_EQ(messages[0].rfind(c.said, 0), 0u) << messages[0];
    }
    ui::SetMessageBoxResponder({});
    plat::com::UnregisterClass(kWizardClass);
}
