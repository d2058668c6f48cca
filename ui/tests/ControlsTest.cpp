#include "ui/ControlMap.h"
#include "ui/ControlNotify.h"
#include "ui/ScrollNotices.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

enum : int { kCombo = 1311, kEditable, kSlider, kScroll, kSpin, kDate, kTime, kCalendar, kEdit, kProgress };

// A window that records every notice its controls raise.
class NoticeWindow : public QWidget, public ui::ControlMap {
public:
    NoticeWindow() : ui::ControlMap(this) {}

    std::vector<std::pair<int, int>> notices;
    std::vector<std::tuple<int, int, int>> scrolls;
    // Set by a test: the position OnScroll puts the bar to, as a window that
    // keeps its own first row does.
    int forcePosition = -1;

protected:
    void OnNotify(int id, int code) override { notices.emplace_back(id, code); }
    void OnScroll(int id, int code, int position) override
    {
        scrolls.emplace_back(id, code, position);
        if (forcePosition >= 0 && id == kScroll) {
            Control<ui::ScrollBar>(id)->SetScrollPos(forcePosition);
        }
    }
};

plat::SYSTEMTIME Moment(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second)
{
    plat::SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// Would catch a combo box that loses item data when entries move, finds by
// data or text wrongly, or takes an out-of-range selection.
TEST(ComboBox, EntriesCarryTheirDataThroughInsertDeleteAndFind)
{
    ui::test::App();
    NoticeWindow window;
    ui::ComboBox* combo = window.AddCombo(kCombo);
    EXPECT_EQ(combo->AddString("Camera 2", 202), 0);
    EXPECT_EQ(combo->AddString("Camera 3", 303), 1);
    EXPECT_EQ(combo->InsertString(0, "camera 1", 101), 0);
    EXPECT_EQ(combo->InsertString(9, "past the end", 1), ui::CB_ERR);
    ASSERT_EQ(combo->GetCount(), 3);

    struct Case {
        uint64_t data;
        int index;
    };
    for (const Case& c : {Case{101, 0}, Case{202, 1}, Case{303, 2}, Case{404, ui::CB_ERR}}) {
        EXPECT_EQ(combo->FindItemData(c.data), c.index) << c.data;
    }
    EXPECT_EQ(combo->FindItemData(101, 1), ui::CB_ERR) << "the search starts at start";

    struct TextCase {
        std::string text;
        int prefix;
        int exact;
    };
    for (const TextCase& c : {TextCase{"CAMERA", 0, ui::CB_ERR}, TextCase{"Camera 3", 2, 2},
                              TextCase{"camera 2", 1, 1}, TextCase{"Door", ui::CB_ERR, ui::CB_ERR}}) {
        EXPECT_EQ(combo->FindString(0, c.text), c.prefix) << c.text;
        EXPECT_EQ(combo->FindStringExact(0, c.text), c.exact) << c.text;
    }

    EXPECT_EQ(combo->SelectItemData(303), 2);
    EXPECT_EQ(combo->SetCurSel(7), ui::CB_ERR);
    EXPECT_EQ(combo->GetCurSel(), 2) << "a refused selection keeps the old one";
    EXPECT_EQ(combo->DeleteString(0), 2);
    EXPECT_EQ(combo->GetItemData(0), 202u);
    EXPECT_EQ(combo->GetLBText(1), "Camera 3");
    EXPECT_EQ(combo->GetItemData(5), 0u);
    EXPECT_EQ(window.GetDlgItemText(kCombo), "Camera 3");
    window.SetDlgItemText(kCombo, "camera 2");
    EXPECT_EQ(combo->GetCurSel(), 0) << "a list takes the exact entry, case ignored";
    combo->SetCurSel(-1);
    EXPECT_EQ(combo->GetCurSel(), ui::CB_ERR);
}

// Would catch notices raised by the owner's own calls (which loop back into
// its handlers) or missing for the user's typing.
TEST(ComboBox, OnlyTheUserRaisesNotices)
{
    ui::test::App();
    NoticeWindow window;
    ui::ComboBox* list = window.AddCombo(kCombo);
    list->AddString("Low");
    list->AddString("High");
    ui::ComboBox* editable = window.AddCombo(kEditable, true);
    editable->AddString("192.168.0.10");
    editable->SetWindowText("10.0.0.1");
    list->SetCurSel(1);
    EXPECT_TRUE(window.notices.empty());
    EXPECT_EQ(editable->GetWindowText(), "10.0.0.1");
    EXPECT_EQ(editable->GetCount(), 1);

    window.show();
    editable->LimitText(12);
    editable->lineEdit()->clear();
    QTest::keyClicks(editable->lineEdit(), "host.example.org");
    EXPECT_EQ(editable->GetWindowText(), "host.example") << "typing stops at the limit";
    EXPECT_EQ(editable->GetCount(), 1) << "Enter or typing adds no entry";
    ASSERT_FALSE(window.notices.empty());
    EXPECT_EQ(window.notices.back(), std::make_pair(static_cast<int>(kEditable), ui::CBN_EDITCHANGE));
}

// Would catch a scroll bar whose page is not taken off the range (a first
// row past the last one), positions not clamped, or notices that do not
// carry where the move leads.
TEST(ScrollBar, PageLimitsTheThumbAndMovesReportWhereTheyLead)
{
    ui::test::App();
    NoticeWindow window;
    ui::ScrollBar* bar = window.AddScrollBar(kScroll);
    bar->SetScrollRange(0, 31);
    bar->SetPageSize(3);
    struct Case {
        int set;
        int expected;
    };
    for (const Case& c : {Case{0, 0}, Case{28, 28}, Case{29, 29}, Case{30, 29}, Case{-4, 0}}) {
        bar->SetScrollPos(c.set);
        EXPECT_EQ(bar->GetScrollPos(), c.expected) << c.set;
    }
    EXPECT_EQ(bar->GetScrollLimit(), 29);
    EXPECT_TRUE(window.scrolls.empty()) << "positions set by code raise no notice";

    bar->SetScrollPos(28);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    const std::vector<std::tuple<int, int, int>> expected = {
        {kScroll, ui::SB_PAGEDOWN, 29},   {kScroll, ui::SB_ENDSCROLL, 29}, {kScroll, ui::SB_PAGEDOWN, 29},
        {kScroll, ui::SB_ENDSCROLL, 29},  {kScroll, ui::SB_LINEUP, 28},    {kScroll, ui::SB_ENDSCROLL, 28}};
    EXPECT_EQ(window.scrolls, expected);

    // The owner's answer wins over where the bar would have gone.
    window.forcePosition = 5;
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->GetScrollPos(), 5);
}

// Would catch a slider whose keys or drags give no scroll codes, or a
// position set by code that looks like the user's move.
TEST(SliderCtrl, KeysAndDragsGiveScrollCodes)
{
    ui::test::App();
    NoticeWindow window;
    ui::SliderCtrl* slider = window.AddSlider(kSlider, 0, 200);
    slider->SetPageSize(20);
    slider->SetPos(100);
    EXPECT_TRUE(window.scrolls.empty());
    ASSERT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices[0].second, ui::TB_POSITIONCHANGED);

    window.show();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_PageDown);
    QTest::keyClick(slider, Qt::Key_Home);
    slider->setSliderDown(true);
    slider->setSliderPosition(150);
    slider->setSliderDown(false);
    const std::vector<std::tuple<int, int, int>> expected = {
        {kSlider, ui::SB_LINEDOWN, 101},      {kSlider, ui::SB_ENDSCROLL, 101}, {kSlider, ui::SB_PAGEDOWN, 121},
        {kSlider, ui::SB_ENDSCROLL, 121},     {kSlider, ui::SB_TOP, 0},         {kSlider, ui::SB_ENDSCROLL, 0},
        {kSlider, ui::SB_THUMBTRACK, 150},    {kSlider, ui::SB_THUMBPOSITION, 150},
        {kSlider, ui::SB_ENDSCROLL, 150}};
    EXPECT_EQ(window.scrolls, expected);
    EXPECT_EQ(slider->GetPos(), 150);
}

// Would catch pickers that drop the fields they do not show (a moment split
// over a date and a time picker comes back changed) or take impossible dates.
TEST(DateTimeCtrl, PickersKeepTheFieldsTheyDoNotShow)
{
    ui::test::App();
    NoticeWindow window;
    ui::DateTimeCtrl* date = window.AddDatePicker(kDate);
    ui::DateTimeCtrl* time = window.AddTimePicker(kTime);
    const plat::SYSTEMTIME moment = Moment(2024, 2, 29, 23, 59, 58);
    ASSERT_TRUE(date->SetTime(moment));
    ASSERT_TRUE(time->SetTime(moment));

    plat::SYSTEMTIME joined = date->GetTime();
    EXPECT_EQ(joined.wHour, 23);
    EXPECT_EQ(joined.wSecond, 58);
    EXPECT_EQ(joined.wDayOfWeek, 4) << "29 February 2024 is a Thursday";
    joined = time->GetTime();
    EXPECT_EQ(joined.wDay, 29);
    EXPECT_EQ(joined.wMinute, 59);

    struct Case {
        plat::SYSTEMTIME value;
        bool dateTaken;
        bool timeTaken;
    };
    for (const Case& c : {Case{Moment(2023, 2, 29, 10, 0, 0), false, true},
                          Case{Moment(2024, 13, 1, 10, 0, 0), false, true},
                          Case{Moment(2024, 3, 1, 24, 0, 0), true, false},
                          Case{Moment(2024, 3, 1, 12, 60, 0), true, false}}) {
        EXPECT_EQ(date->SetTime(c.value), c.dateTaken);
        EXPECT_EQ(time->SetTime(c.value), c.timeTaken);
    }
    EXPECT_EQ(date->GetTime().wMonth, 3) << "the last date taken stays";
    EXPECT_EQ(time->GetTime().wHour, 10);

    window.notices.clear();
    time->SetTime(Moment(2024, 3, 1, 8, 30, 0));
    ASSERT_FALSE(window.notices.empty());
    EXPECT_EQ(window.notices.back(), std::make_pair(static_cast<int>(kTime), ui::DTN_DATETIMECHANGE));
}

// Would catch a calendar that takes days outside its range or loses count of
// the marked days when a day is marked twice.
TEST(MonthCalCtrl, SelectionRangeAndMarks)
{
    ui::test::App();
    NoticeWindow window;
    ui::MonthCalCtrl* calendar = window.AddMonthCalendar(kCalendar);
    ASSERT_TRUE(calendar->SetRange(Moment(2024, 1, 1, 0, 0, 0), Moment(2024, 12, 31, 0, 0, 0)));
    struct Case {
        plat::SYSTEMTIME day;
        bool taken;
    };
    for (const Case& c : {Case{Moment(2024, 6, 15, 0, 0, 0), true}, Case{Moment(2025, 1, 1, 0, 0, 0), false},
                          Case{Moment(2024, 2, 30, 0, 0, 0), false}}) {
        EXPECT_EQ(calendar->SetCurSel(c.day), c.taken) << c.day.wYear << "-" << c.day.wMonth << "-" << c.day.wDay;
    }
    const plat::SYSTEMTIME picked = calendar->GetCurSel();
    EXPECT_EQ(picked.wMonth, 6);
    EXPECT_EQ(picked.wDay, 15);
    EXPECT_EQ(picked.wDayOfWeek, 6) << "15 June 2024 is a Saturday";
    EXPECT_EQ(picked.wHour, 0);

    calendar->MarkDay(Moment(2024, 6, 3, 0, 0, 0), 0x0000FF);
    calendar->MarkDay(Moment(2024, 6, 3, 0, 0, 0), 0xFF0000);
    calendar->MarkDay(Moment(2024, 6, 4, 0, 0, 0), 0xFF0000);
    EXPECT_EQ(calendar->MarkedDays(), 2);
    calendar->ClearMarks();
    EXPECT_EQ(calendar->MarkedDays(), 0);
}

// Would catch an edit limit that does not hold for typing, or a selection
// past the text.
TEST(Edit, LimitAndSelection)
{
    ui::test::App();
    NoticeWindow window;
    ui::Edit* edit = window.AddEdit(kEdit, 12);
    window.show();
    QTest::keyClicks(edit, "0123456789abcdef");
    EXPECT_EQ(edit->GetWindowText(), "0123456789ab");
    struct Case {
        int start;
        int end;
        int gotStart;
        int gotEnd;
    };
    for (const Case& c : {Case{2, 5, 2, 5}, Case{0, -1, 0, 12}, Case{10, 40, 10, 12}, Case{5, 2, 5, 5}}) {
        edit->SetSel(c.start, c.end);
        int start = -1;
        int end = -1;
        edit->GetSel(start, end);
        EXPECT_EQ(start, c.gotStart) << c.start << "," << c.end;
        EXPECT_EQ(end, c.gotEnd) << c.start << "," << c.end;
    }
    edit->SetLimitText(0);
    QTest::keyClicks(edit, "more");
    EXPECT_GT(edit->GetWindowText().size(), 12u) << "limit 0 lifts the limit";

    ui::ProgressCtrl* progress = window.AddProgress(kProgress);
    progress->SetPos(140);
    EXPECT_EQ(progress->GetPos(), 100) << "a position past the range is held at its end";
}

// Would catch notices that still reach a window's control map while the window
// is being destroyed: its edit loses the focus then and reports the end of an
// edit into a map that is already gone (the sanitizer build reports the call).
TEST(ControlMap, NoNoticeReachesAMapThatIsGone)
{
    ui::test::App();
    auto* window = new NoticeWindow;
    ui::Edit* edit = window->AddEdit(kEdit, 0);
    ui::Edit* other = window->AddEdit(kEdit + 1, 0);
    window->show();
    QApplication::setActiveWindow(window);
    edit->setFocus();
    QTest::keyClicks(edit, "typed");
    other->setFocus();
    ASSERT_FALSE(window->notices.empty()) << "a live window hears its edits";
    edit->setFocus();
    QTest::keyClicks(edit, "more");
    delete window;
    SUCCEED();
}

} // namespace
