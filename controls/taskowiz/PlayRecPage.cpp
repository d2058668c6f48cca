/*
 * Lets the user choose a moment by calendar, marker, sliders or picker and keeps these in step.
 * The picker holds the chosen date and time: the other controls write into it, and the marker,
 * sliders and displays are then refreshed from it. OnNotify is the entry for control changes, and
 * m_updating makes it ignore those the page causes itself. UpdateState derives the buttons, marker
 * picture and end page bounds from the picker and the shared state. Next stores the result there,
 * while Finish in a play wizard sends it to the host as an event.
 */
#include "controls/taskowiz/PlayRecPage.h"

#include "controls/taskowiz/MarkerTrack.h"
#include "controls/taskowiz/TaskoWizIds.h"
#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/TimeLineWidget.h"
#include "controls/taskowiz/WizardPictures.h"
#include "controls/taskowiz/WizardTexts.h"
#include "controls/taskowiz/rules/ControlMembers.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "controls/taskowiz/rules/TimeLine.h"
#include "platform/time/OleDate.h"
#include "ui/Layout.h"

#include <ctime>

namespace taskowiz {

namespace {

constexpr uint32_t kTemplate = 103;
constexpr uint32_t kCaption = 1103;
constexpr uint32_t kPlayCaption = 1109;
constexpr uint32_t kTitle = 216;
constexpr uint32_t kSubtitle = 217;
constexpr uint32_t kMonthTexts = 1160;
constexpr uint32_t kYearLabel = 1172;
constexpr uint32_t kRecordingRed = 0x0000FF;  // COLORREF 0x00BBGGRR
constexpr uint32_t kArchiveBlue = 0xFF0000;
const char* const kDisplayStyle = "background-color: rgb(231, 231, 214); color: black;";

// A date that cannot be converted becomes the current local time. Milliseconds are dropped because
// the page works in whole seconds.
plat::SYSTEMTIME SystemTimeOf(double date) {
    plat::SYSTEMTIME t{};
    if (!plat::OleDate(date).GetAsSystemTime(t)) {
        t = plat::GetLocalTime();
    }
    t.wMilliseconds = 0;
    return t;
}

std::string Formatted(const plat::SYSTEMTIME& t, const char* format) {
    // Only the time fields are filled, so format may use hour, minute and second codes but no date
    // codes. In the C locale, 14 hours with "%I %p" gives "02 PM".
    std::tm tm{};
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    char text[32] = {};
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

QString MonthStyle(MonthColour colour) {
    switch (colour) {
    case MonthColour::Red:
        return QStringLiteral("color: rgb(255, 0, 0);");
    case MonthColour::Blue:
        return QStringLiteral("color: rgb(0, 0, 255);");
    default:
        return QStringLiteral("color: rgb(0, 0, 0);");
    }
}

} // namespace

PlayRecPage::PlayRecPage(bool startPage) : WizardPage(kTemplate, Text(kCaption)), m_startPage(startPage) {
    SetHeader(Text(kTitle), Text(kSubtitle));
    setObjectName(startPage ? QStringLiteral("StartTimePage") : QStringLiteral("EndTimePage"));
}

void PlayRecPage::BuildControls() {
    m_calendar = AddMonthCalendar(kCalendar);
    m_calendar->setGridVisible(true);
    m_year = AddSpin(kYear, 1990, 2100);
    m_picker = AddTimePicker(kPicker);
    // Only the time is shown, but the picker also carries the date that SetPicker gave it, and
    // PickerDate reads both.
    m_picker->SetFormat("HH:mm:ss");
    m_hour = AddSlider(kHourSlider, 0, 23);
    m_hour->SetTicFreq(3);
    m_minute = AddSlider(kMinuteSlider, 0, 59);
    m_minute->SetTicFreq(10);
    m_second = AddSlider(kSecondSlider, 0, 59);
    m_second->SetTicFreq(10);
    for (int i = 0; i < 3; ++i) {
        // Relies on the three display ids being consecutive: hour, minute, second.
        ui::Button* display = AddButton(kHourDisplay + i, "");
        display->setStyleSheet(QString::fromLatin1(kDisplayStyle));
        display->setEnabled(false);
        display->setMinimumWidth(64);
        m_displays[static_cast<size_t>(i)] = display;
    }
    auto* months = new ui::GridLayout();
    for (int i = 0; i < 12; ++i) {
        // Button id, text id and array index all run with i. For i = 7 that is id 225, text 1167,
        // and row 1, column 1 of the grid.
        ui::Button* button = AddButton(kFirstMonth + i, Text(kMonthTexts + static_cast<uint32_t>(i)));
        m_months[static_cast<size_t>(i)] = button;
        months->Add(button, i / 6, i % 6);
    }
    m_track = new MarkerTrack(this);
    m_track->SetMarkerPicture(MarkerPicture(MarkerKind::Neutral));
    // Makes the picker a child of the track, which from then on sets its position.
    m_track->SetRider(m_picker);
    m_timeLine = new TimeLineWidget(this);

    auto* grid = new ui::GridLayout(this);
    grid->Add(m_calendar, 0, 0, 3, 1);
    auto* yearRow = new ui::FormLayout();
    yearRow->AddRow(Text(kYearLabel), m_year);
    grid->AddLayout(yearRow, 0, 1);
    grid->AddLayout(months, 1, 1);
    grid->SetRowStretch(2, 1);
    // The track and the time line span the same columns, so they share left edge and width. An x
    // from one can therefore be used in the other without conversion.
    grid->Add(m_track, 3, 0, 1, 2);
    grid->Add(m_timeLine, 4, 0, 1, 2);
    auto* sliders = new ui::GridLayout();
    const std::array<ui::SliderCtrl*, 3> bars{m_hour, m_minute, m_second};
    for (int i = 0; i < 3; ++i) {
        sliders->Add(bars[static_cast<size_t>(i)], i, 0);
        sliders->Add(m_displays[static_cast<size_t>(i)], i, 1);
    }
    sliders->SetColumnStretch(0, 1);
    grid->AddLayout(sliders, 5, 0, 1, 2);

    m_track->onDrag = [this](int x) { DragMarkerTo(x); };
    // The marker keeps its time when the line changes width.
    m_track->onResized = [this] { MarkerFromPicker(); };
    // Both widgets need the handler: the marker's x comes from the line's width and is clamped to
    // the track's, and either may be resized last.
    m_timeLine->onResized = [this] { MarkerFromPicker(); };
    m_timeLine->onClick = [this](int minute, int x) {
        // Only a recording moves the marker; archives and empty time do not.
        if (HitsSpan(minute, m_timeLine->Recordings())) {
            DragMarkerTo(x);
        }
    };
}

bool PlayRecPage::OnInitDialog() {
    BuildControls();
    // The end page opens at the chosen start if that is valid; otherwise, and on the start page,
    // it is the current time.
    MarkCalendarDays();
    const double initial = m_startPage || !IsValidDate(State().selectedStart)
                               ? plat::OleDate::GetCurrentTime().Value()
                               : State().selectedStart;
    const plat::SYSTEMTIME when = SystemTimeOf(initial);
    // Holds back OnNotify until year, calendar and picker all have their values. The calls after
    // it then do the refresh in order: the time line from the calendar's day, the marker and
    // sliders from the picker.
    m_updating = true;
    m_year->SetPos(when.wYear);
    m_calendar->SetCurSel(when);
    SetPicker(when);
    m_updating = false;
    FillTimeLine();
    MarkerFromPicker();
    SlidersFromPicker();
    UpdateDisplays();
    return true;
}

void PlayRecPage::MarkCalendarDays() {
    // Archives first, so that a day with both shows red.
    const std::vector<double>& archives = State().archives;
    DateParts before;
    for (const double date : archives) {
        const DateParts p = PartsOf(date);
        // Skips an entry on the same day as the one just before it, so a run of archive entries
        // within one day marks it once. An invalid date is not marked.
        if (p.IsValid() && !before.SameDay(p.year, p.month, p.day)) {
            m_calendar->MarkDay(SystemTimeOf(date), kArchiveBlue);
        }
        before = p;
    }
    for (const double date : State().recordings) {
        if (IsValidDate(date)) {
            m_calendar->MarkDay(SystemTimeOf(date), kRecordingRed);
        }
    }
}

bool PlayRecPage::OnSetActive() {
    // This case sets its own caption and calls the PropertyPage handler directly, passing over
    // WizardPage's.
    if (m_startPage && State().wizardType == kWizardPlay && Wizard()) {
        Wizard()->ShowPageCaption(Text(kPlayCaption));
        UpdateState();
        return ui::PropertyPage::OnSetActive();
    }
    // Runs at every activation, because selectedStart may have changed since the last visit and
    // the end page's bounds depend on it.
    UpdateState();
    return WizardPage::OnSetActive();
}

plat::SYSTEMTIME PlayRecPage::PickerTime() const {
    // Before OnInitDialog there is no picker, and the result is all zeros.
    return m_picker ? m_picker->GetTime() : plat::SYSTEMTIME{};
}

double PlayRecPage::PickerDate() const {
    const plat::SYSTEMTIME t = PickerTime();
    return DateOf(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

void PlayRecPage::SetPicker(const plat::SYSTEMTIME& time) {
    // The old value is restored rather than false, so a call from inside a guarded block, as in
    // OnInitDialog, does not end that block's guard early.
    const bool was = m_updating;
    m_updating = true;
    m_picker->SetTime(time);
    m_updating = was;
}

void PlayRecPage::SetCalendarDay(int year, int month, int day) {
    plat::SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    // Moving from 31 January to February would otherwise name a day that does not exist.
    // m_updating is not set here, so a selection change reported by the calendar still rebuilds
    // the time line.
    t.wDay = static_cast<uint16_t>(ClampDay(year, month, day));
    m_calendar->SetCurSel(t);
}

void PlayRecPage::UpdateState() {
    if (!m_picker) {
        return;
    }
    const double t = PickerDate();
    const bool inArchive = InSpans(State().archives, t);
    m_inRecording = InSpans(State().recordings, t);
    // An empty result leaves the wizard's buttons as they are.
    if (const auto buttons = DatePageButtons(State().wizardType, m_startPage, m_inRecording, inArchive);
        buttons && Wizard()) {
        Wizard()->SetWizardButtons(*buttons);
    }
    MarkerKind marker = MarkerKind::Neutral;
    if (inArchive) {
        marker = MarkerKind::Archive;
    }
    // Tested last, so a recording wins over an archive at the same moment.
    if (m_inRecording) {
        marker = MarkerKind::Recording;
    }
    m_track->SetMarkerPicture(MarkerPicture(marker));
    if (!m_startPage) {
        const plat::SYSTEMTIME day = m_calendar->GetCurSel();
        const plat::SYSTEMTIME now = PickerTime();
        m_timeLine->SetBounds(EndPageLowerBound(State().selectedStart, day.wYear, day.wMonth, day.wDay),
                              now.wHour * 60 + now.wMinute);
        m_timeLine->repaint();
    }
}

void PlayRecPage::RebuildTimeLine() {
    FillTimeLine();
    // The marker keeps its place when the day changes, so the picker gets the new date with the
    // time of day the marker stands at.
    PickerFromMarker();
}

void PlayRecPage::FillTimeLine() {
    const plat::SYSTEMTIME day = m_calendar->GetCurSel();
    m_timeLine->Clear();
    for (const MinuteSpan& span : SpansOnDay(State().recordings, day.wYear, day.wMonth, day.wDay)) {
        m_timeLine->AddRecording(span);
    }
    for (const MinuteSpan& span : SpansOnDay(State().archives, day.wYear, day.wMonth, day.wDay)) {
        m_timeLine->AddArchive(span);
    }
    m_timeLine->update();
    // The calendar can move into another year by itself. The guard keeps this correction from
    // coming back through OnNotify as a year change.
    if (m_year->GetPos() != day.wYear) {
        const bool was = m_updating;
        m_updating = true;
        m_year->SetPos(day.wYear);
        m_updating = was;
    }
    RecolourMonths();
}

void PlayRecPage::RecolourMonths() {
    const std::array<MonthColour, 12> colours =
        MonthColours(m_calendar->GetCurSel().wYear, State().recordings, State().archives);
    for (size_t i = 0; i < colours.size(); ++i) {
        m_months[i]->setStyleSheet(MonthStyle(colours[i]));
    }
}

void PlayRecPage::MarkerFromPicker() {
    if (!m_picker) {
        return;
    }
    const plat::SYSTEMTIME t = PickerTime();
    // Seconds do not move the marker: 14:30:05 and 14:30:55 both use minute 870.
    m_track->PlaceMarker(m_timeLine->MinuteToX(t.wHour * 60 + t.wMinute));
}

void PlayRecPage::PickerFromMarker() {
    const plat::SYSTEMTIME before = PickerTime();
    // The current second is handed in, since the marker is placed by whole minutes. The date comes
    // from the calendar, not from the old picker value.
    const TimeOfDay time = TimeAtMarker(m_track->MarkerCentre(), m_timeLine->width(), before.wSecond);
    plat::SYSTEMTIME t = m_calendar->GetCurSel();
    t.wHour = static_cast<uint16_t>(time.hour);
    t.wMinute = static_cast<uint16_t>(time.minute);
    t.wSecond = static_cast<uint16_t>(time.second);
    SetPicker(t);
    UpdateState();
}

void PlayRecPage::SlidersFromPicker() {
    const plat::SYSTEMTIME t = PickerTime();
    const bool was = m_updating;
    m_updating = true;
    m_hour->SetPos(t.wHour);
    m_minute->SetPos(t.wMinute);
    m_second->SetPos(t.wSecond);
    m_updating = was;
}

void PlayRecPage::PickerFromSliders() {
    // The sliders know only the time, so the calendar supplies the date.
    plat::SYSTEMTIME t = m_calendar->GetCurSel();
    t.wHour = static_cast<uint16_t>(m_hour->GetPos());
    t.wMinute = static_cast<uint16_t>(m_minute->GetPos());
    t.wSecond = static_cast<uint16_t>(m_second->GetPos());
    SetPicker(t);
    UpdateState();
    MarkerFromPicker();
    UpdateDisplays();
}

void PlayRecPage::UpdateDisplays() {
    const plat::SYSTEMTIME t = PickerTime();
    m_displays[0]->SetWindowText(Formatted(t, "%I %p"));
    m_displays[1]->SetWindowText(Formatted(t, "%M"));
    m_displays[2]->SetWindowText(Formatted(t, "%S"));
}

void PlayRecPage::DragMarkerTo(int x) {
    // The order matters: PickerFromMarker reads the centre set here, and the sliders and displays
    // then read the picker.
    m_track->PlaceMarker(x);
    PickerFromMarker();
    SlidersFromPicker();
    UpdateDisplays();
}

int PlayRecPage::OnWizardNext() {
    (m_startPage ? State().selectedStart : State().selectedEnd) = PickerDate();
    return 0;
}

bool PlayRecPage::OnWizardFinish() {
    if (State().wizardType == kWizardPlay && Wizard()) {
        const double t = PickerDate();
        // A moment covered by both counts as a recording; whatever lies in no recording is sent as
        // an archive.
        const int32_t event = InSpans(State().recordings, t) ? EVENT_PLAYRECORDING : EVENT_PLAYARCHIVE;
        Wizard()->Fire(event, {DateValue(t)});
    }
    return true;
}

bool PlayRecPage::OnCommand(int id) {
    if (id >= kFirstMonth && id < kFirstMonth + 12) {
        const plat::SYSTEMTIME day = m_calendar->GetCurSel();
        // Button 219 gives month 2; year and day stay, apart from the clamping of the day.
        SetCalendarDay(day.wYear, id - kFirstMonth + 1, day.wDay);
        return true;
    }
    return WizardPage::OnCommand(id);
}

void PlayRecPage::OnNotify(int id, int code) {
    // Without this, each value the page sets would start another round of updates between picker,
    // sliders and calendar.
    if (m_updating) {
        return;
    }
    if (id == kCalendar && code == ui::MCN_SELCHANGE) {
        RebuildTimeLine();
    } else if (id == kYear) {
        const plat::SYSTEMTIME day = m_calendar->GetCurSel();
        // Month and day are kept, but 29 February needs the clamp when the new year is not a leap
        // year.
        SetCalendarDay(m_year->GetPos(), day.wMonth, day.wDay);
        RecolourMonths();
    } else if ((id == kHourSlider || id == kMinuteSlider || id == kSecondSlider) &&
               code == ui::TB_POSITIONCHANGED) {
        PickerFromSliders();
    } else if (id == kPicker && code == ui::DTN_DATETIMECHANGE) {
        // The picker already holds the new time, so only the controls that follow it are
        // refreshed. Writing it back through PickerFromMarker would replace it with the time at
        // the marker's pixel.
        MarkerFromPicker();
        SlidersFromPicker();
        UpdateDisplays();
        UpdateState();
    }
}

} // namespace taskowiz
