#pragma once

#include "controls/taskowiz/WizardPage.h"
#include "platform/time/SystemTime.h"

#include <array>

namespace ui {
class Button;
class DateTimeCtrl;
class MonthCalCtrl;
class SliderCtrl;
class SpinCtrl;
} // namespace ui

namespace taskowiz {

class MarkerTrack;
class TimeLineWidget;

// The date and time page (the wizard holds a start and an end instance): a
// month calendar with recording days in red over archive days in blue, month
// buttons coloured the same way, the chosen day's time line, a marker with
// the picker riding on it, and sliders for the hour, minute and second.
class PlayRecPage final : public WizardPage {
public:
    static constexpr int kCalendar = 204;
    static constexpr int kHourSlider = 208;
    static constexpr int kMinuteSlider = 209;
    static constexpr int kSecondSlider = 210;
    static constexpr int kPicker = 213;
    static constexpr int kFirstMonth = 218; // to 229
    static constexpr int kYear = 231;
    static constexpr int kHourDisplay = 233;
    static constexpr int kMinuteDisplay = 234;
    static constexpr int kSecondDisplay = 235;

    explicit PlayRecPage(bool startPage);

    bool IsStartPage() const { return m_startPage; }
    // The picker's date and time.
    plat::SYSTEMTIME PickerTime() const;
    double PickerDate() const;
    bool InRecording() const { return m_inRecording; }
    TimeLineWidget* TimeLine() const { return m_timeLine; }
    MarkerTrack* Track() const { return m_track; }
    // The marker follows x (in the time line's coordinates) as a drag does.
    void DragMarkerTo(int x);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;

private:
    void BuildControls();
    void MarkCalendarDays();
    void UpdateState();
    // The calendar's day changed: its spans, then the picker from the marker.
    void RebuildTimeLine();
    void FillTimeLine();
    void RecolourMonths();
    void MarkerFromPicker();
    void PickerFromMarker();
    void SlidersFromPicker();
    void PickerFromSliders();
    void UpdateDisplays();
    void SetPicker(const plat::SYSTEMTIME& time);
    void SetCalendarDay(int year, int month, int day);

    bool m_startPage;
    bool m_inRecording = false;
    // Set while the page itself moves the picker or the calendar.
    bool m_updating = false;
    ui::MonthCalCtrl* m_calendar = nullptr;
    ui::DateTimeCtrl* m_picker = nullptr;
    ui::SliderCtrl* m_hour = nullptr;
    ui::SliderCtrl* m_minute = nullptr;
    ui::SliderCtrl* m_second = nullptr;
    std::array<ui::Button*, 3> m_displays{};
    std::array<ui::Button*, 12> m_months{};
    ui::SpinCtrl* m_year = nullptr;
    MarkerTrack* m_track = nullptr;
    TimeLineWidget* m_timeLine = nullptr;
};

} // namespace taskowiz
