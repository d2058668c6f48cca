#pragma once

#include "client/shell/StatusBarsState.h"
#include "ui/DialogBar.h"

#include <QTimer>

#include <functional>
#include <memory>

// Control ids of the two bars.
inline constexpr int IDC_RECSTAT_TIME = 1142;
inline constexpr int IDC_RECSTAT_CALCULATING = 1134;
inline constexpr int IDC_RECSTAT_INDICATOR = 1133;
inline constexpr int IDC_RECSTAT_SIZE = 1132;

inline constexpr int IDC_DRIVESTAT_START = 1142;
inline constexpr int IDC_DRIVESTAT_MODE = 1141;
inline constexpr int IDC_DRIVESTAT_DRIVE = 1140;
inline constexpr int IDC_DRIVESTAT_DRIVEBAR = 1135;
inline constexpr int IDC_DRIVESTAT_DRIVECAP = 1139;
inline constexpr int IDC_DRIVESTAT_TOTAL = 1138;
inline constexpr int IDC_DRIVESTAT_TOTALBAR = 1137;
inline constexpr int IDC_DRIVESTAT_TOTALCAP = 1136;

// What the bars ask of the main view at each tick; unset: no view yet.
struct StatusBarView {
    // The view exists and is not closing the program.
    std::function<bool()> isActive;
    std::function<bool()> isAnyConnected;
};

// The recording status bar at the bottom of the main frame: the local time of
// the latest live frame (while a session is connected), the recording
// indicator "STD" and the size of the current recording file. Its setters
// (through State()) may come from any thread; a one-second tick applies them.
// The controls keep to the bar's right edge.
class CRecStat : public ui::DialogBar {
public:
    static constexpr uint32_t kTemplateId = 149;
    static constexpr int kTimerMs = 1000;

    // recFileSizeMiB: the size bar's range (taken once, when the bar is made).
    CRecStat(int recFileSizeMiB, bool twelveHour, QWidget* parent = nullptr);

    const std::shared_ptr<RecStatState>& State() const { return m_state; }
    void SetView(StatusBarView view) { m_view = std::move(view); }
    // The timer's tick (tests call it in place of the timer).
    void OnTick();
    QTimer& Timer() { return m_timer; }

private:
    std::shared_ptr<RecStatState> m_state;
    StatusBarView m_view;
    QTimer m_timer;
};

// The drive status bar: when the current recordings started, "WRITING" or
// "OVERWRITING", the recording drive with its capacity and usage, and all
// drives together. Values come from the recording manager's thread through
// State(); a one-second tick copies them into the controls when they changed.
class CDriveStat : public ui::DialogBar {
public:
    static constexpr uint32_t kTemplateId = 150;
    static constexpr int kTimerMs = 1000;

    explicit CDriveStat(bool twelveHour, QWidget* parent = nullptr);

    const std::shared_ptr<DriveStatState>& State() const { return m_state; }
    void SetView(StatusBarView view) { m_view = std::move(view); }
    void OnTick();
    QTimer& Timer() { return m_timer; }

private:
    std::shared_ptr<DriveStatState> m_state;
    StatusBarView m_view;
    QTimer m_timer;
};
