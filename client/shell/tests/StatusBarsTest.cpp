#include "client/shell/StatusBars.h"
#include "client/shell/StatusBarsState.h"
#include "ui/ProgressCtrl.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

plat::SYSTEMTIME At(int hour, int minute, int second = 0) {
    plat::SYSTEMTIME t{2026,
                       12,
                       0,
                       14,
                       static_cast<uint16_t>(hour),
                       static_cast<uint16_t>(minute),
                       static_cast<uint16_t>(second),
                       0};
    plat::RecomputeDayOfWeek(t);
    return t;
}

class StatusBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        view.isActive = [this] { return active; };
        view.isAnyConnected = [this] { return connected; };
    }
    bool Visible(QWidget& bar, int id) {
        return !dynamic_cast<ui::ControlMap&>(bar).GetDlgItem(id)->isHidden();
    }

    bool active = true;
    bool connected = true;
    StatusBarView view;
};

} // namespace

// Catches a usage bar that divides by a zero capacity, rounds instead of
// truncating, or leaves the 0..20 range for odd figures.
TEST(DriveStatRules, BarPositionIsTwentiethsOfTheCapacityTruncated) {
    struct Case {
        double used, capacity;
        int position;
    } const cases[] = {
        {10.5, 21.0, 10}, {20.99, 21.0, 19}, {21.0, 21.0, 20}, {5.0, 0.0, 0},
        {30.0, 21.0, 20}, {-1.0, 21.0, 0},   {0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveStatState::BarPosition(c.used, c.capacity), c.position)
            << c.used << " of " << c.capacity;
    }
    EXPECT_EQ(RecStatRange(16), 16);
    EXPECT_EQ(RecStatRange(70000), 65535) << "the size bar's range is a 16-bit value";
    EXPECT_EQ(RecStatRange(-3), 0);
}

// Catches texts that are not the bar's own forms, a usage that marks the bar
// changed without a change, and fields that reach the controls while hidden.
TEST(DriveStatRules, ChangesReachTheFieldsOnlyWhileShownAndOnlyWhenChanged) {
    DriveStatState state("WRITING", "OVERWRITING");
    state.SetDriveSpace('C', 1234.5, 2000.0);
    state.SetUsageBars(617.25, 100.0);
    state.SetRecordingState(false);
    const plat::SYSTEMTIME start = At(13, 5, 7);
    state.SetRecordingStart(&start);
    const DriveStatState::Fields f = state.Current();
    EXPECT_EQ(f.drive, "C:");
    EXPECT_EQ(f.driveCapacity, "1234.50 Gb");
    EXPECT_EQ(f.totalCapacity, "2000.00 Gb");
    EXPECT_EQ(f.drivePosition, 10);
    EXPECT_EQ(f.totalPosition, 1);
    EXPECT_EQ(f.mode, "WRITING");
    EXPECT_EQ(f.start, "Recordings start: December 14 2026 13:05:07");

    DriveStatState::Tick hidden = state.TakeTick();
    EXPECT_FALSE(hidden.fields) << "nothing is written while the fields are hidden";
    EXPECT_FALSE(hidden.visible);

    state.SetVisible(true);
    DriveStatState::Tick first = state.TakeTick();
    EXPECT_FALSE(first.fields) << "texts set while hidden come one tick after showing";
    ASSERT_TRUE(first.visible);
    EXPECT_TRUE(*first.visible);
    DriveStatState::Tick second = state.TakeTick();
    ASSERT_TRUE(second.fields);
    EXPECT_EQ(second.fields->driveCapacity, "1234.50 Gb");
    EXPECT_FALSE(state.TakeTick().fields) << "no change, no write";

    state.SetUsageBars(617.25, 100.0);
    EXPECT_FALSE(state.IsChanged()) << "the same usage twice is not a change";
    state.SetRecordingState(false);
    EXPECT_TRUE(state.IsChanged()) << "a text set again is";
    state.SetRecordingState(true);
    EXPECT_EQ(state.Current().mode, "OVERWRITING");
    state.SetRecordingStart(nullptr);
    EXPECT_EQ(state.Current().start, "");

    DriveStatState twelve("WRITING", "OVERWRITING", true);
    twelve.SetRecordingStart(&start);
    EXPECT_EQ(twelve.Current().start, "Recordings start: December 14 2026 01:05:07PM");
}

// Catches a recording bar that formats the frame time wrongly, reports the
// same size or indicator again, or keeps a cleared time line.
TEST(RecStatRules, TickReportsTheTimeAndOnlyChangedSizeAndIndicator) {
    RecStatState state(true);
    EXPECT_EQ(state.TakeTick().timeText, "");
    const plat::SYSTEMTIME t = At(13, 5, 9);
    state.SetCurrentTime(&t);
    state.SetRecording(true);
    state.SetFileSize(3);
    RecStatState::Tick tick = state.TakeTick();
    EXPECT_EQ(tick.timeText, "Current Local Time: December 14 2026 01:05:09PM");
    EXPECT_EQ(tick.position, 3);
    EXPECT_EQ(tick.indicator, true);
    tick = state.TakeTick();
    EXPECT_FALSE(tick.position);
    EXPECT_FALSE(tick.indicator);
    state.Reset();
    state.SetRecording(false);
    state.SetCurrentTime(nullptr);
    tick = state.TakeTick();
    EXPECT_EQ(tick.position, 0);
    EXPECT_EQ(tick.indicator, false);
    EXPECT_EQ(tick.timeText, "");

    state.SetTwelveHour(false);
    state.SetCurrentTime(&t);
    EXPECT_EQ(state.TakeTick().timeText, "Current Local Time: December 14 2026 13:05:09");
}

// Catches a recording bar whose indicator, size bar or time line do not
// follow the stored values at a tick: "STD" and the bar appear at the first
// tick, the bar is full at the file size limit and empty after rotation, the
// time line hides without sessions, and nothing moves while the view is gone.
TEST_F(StatusBarsTest, RecordingBarShowsTheRecorderAtEachTick) {
    CRecStat bar(16, false);
    bar.Timer().stop();
    bar.SetView(view);
    auto* size = bar.Control<ui::ProgressCtrl>(IDC_RECSTAT_SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->maximum(), 16);
    EXPECT_FALSE(Visible(bar, IDC_RECSTAT_INDICATOR));

    bar.State()->SetRecording(true);
    bar.State()->SetFileSize(16);
    const plat::SYSTEMTIME t = At(9, 30);
    bar.State()->SetCurrentTime(&t);
    active = false;
    bar.OnTick();
    EXPECT_FALSE(Visible(bar, IDC_RECSTAT_INDICATOR)) << "no tick work without the view";
    active = true;
    bar.OnTick();
    EXPECT_TRUE(Visible(bar, IDC_RECSTAT_INDICATOR));
    EXPECT_TRUE(Visible(bar, IDC_RECSTAT_SIZE));
    EXPECT_EQ(bar.GetDlgItemText(IDC_RECSTAT_INDICATOR), "STD");
    EXPECT_EQ(size->GetPos(), size->maximum()) << "full at the file size limit";
    EXPECT_TRUE(Visible(bar, IDC_RECSTAT_TIME));
    EXPECT_EQ(bar.GetDlgItemText(IDC_RECSTAT_TIME), "Current Local Time: December 14 2026 09:30:00");

    bar.State()->SetFileSize(0);
    connected = false;
    bar.OnTick();
    EXPECT_EQ(size->GetPos(), 0) << "empty after the next file opens";
    EXPECT_FALSE(Visible(bar, IDC_RECSTAT_TIME)) << "no session, no time line";

    bar.State()->SetRecording(false);
    bar.OnTick();
    EXPECT_FALSE(Visible(bar, IDC_RECSTAT_INDICATOR));
    EXPECT_FALSE(Visible(bar, IDC_RECSTAT_SIZE));
}

// Catches a drive bar that writes its controls while hidden (hidden fields
// keep their texts), or shows its fields without the "Total" label.
TEST_F(StatusBarsTest, DriveBarWritesItsFieldsOnlyWhileShown) {
    CDriveStat bar(false);
    bar.Timer().stop();
    bar.SetView(view);
    bar.State()->SetDriveSpace('D', 21.0, 42.0);
    bar.State()->SetUsageBars(10.5, 0.0);
    bar.State()->SetRecordingState(false);
    bar.OnTick();
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_DRIVECAP), "") << "hidden fields keep their texts";

    bar.State()->SetVisible(true);
    bar.OnTick();
    for (const int id :
         {IDC_DRIVESTAT_START, IDC_DRIVESTAT_MODE, IDC_DRIVESTAT_DRIVE, IDC_DRIVESTAT_DRIVEBAR,
          IDC_DRIVESTAT_DRIVECAP, IDC_DRIVESTAT_TOTAL, IDC_DRIVESTAT_TOTALBAR, IDC_DRIVESTAT_TOTALCAP}) {
        EXPECT_TRUE(Visible(bar, id)) << id;
    }
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_TOTAL), "Total");
    bar.OnTick();
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_MODE), "WRITING");
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_DRIVE), "D:");
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_DRIVECAP), "21.00 Gb");
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_TOTALCAP), "42.00 Gb");
    EXPECT_EQ(bar.Control<ui::ProgressCtrl>(IDC_DRIVESTAT_DRIVEBAR)->GetPos(), 10);
    EXPECT_EQ(bar.Control<ui::ProgressCtrl>(IDC_DRIVESTAT_TOTALBAR)->GetPos(), 0);

    bar.State()->SetVisible(false);
    bar.OnTick();
    bar.State()->SetRecordingState(true);
    bar.OnTick();
    EXPECT_FALSE(Visible(bar, IDC_DRIVESTAT_MODE));
    EXPECT_EQ(bar.GetDlgItemText(IDC_DRIVESTAT_MODE), "WRITING") << "hidden fields keep their texts";
}

// Catches controls that do not keep to the bar's right edge when it widens.
TEST_F(StatusBarsTest, ControlsKeepToTheRightEdge) {
    CRecStat bar(16, false);
    bar.Timer().stop();
    bar.SetView(view);
    bar.State()->SetRecording(true);
    bar.OnTick();
    for (const int width : {400, 900}) {
        bar.resize(width, 24);
        bar.show();
        QWidget* size = bar.GetDlgItem(IDC_RECSTAT_SIZE);
        ui::test::ProcessUntil([&] { return size->geometry().right() > width - 20; }, 2000);
        EXPECT_NEAR(size->geometry().right(), width - 1 - 4, 2) << width;
    }
}
