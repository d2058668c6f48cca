#pragma once

#include "client/playback/PlaybackNavModel.h"
#include "ui/Window.h"

#include <QWidget>

#include <functional>
#include <memory>

class CPlaybackTimeLine;
class CPlayer;
class QLabel;

// The playback dialog's navigator: the time line across its top, centred on
// the play time, a marker under its middle and the first and last time of the
// visible range under its ends.
class CPlaybackNav : public QWidget, public ui::Window {
public:
    static constexpr int kTimeLineId = 1004;
    static constexpr int kStartLabelString = 537;
    static constexpr int kEndLabelString = 538;

    // player: the dialog's player, looked up at each use (null: none).
    // periods: where the recorded periods come from; by default the player's reader.
    CPlaybackNav(QWidget* parent, int x, int y, int width, int height, std::function<CPlayer*()> player,
                 bool twelveHour, CPlaybackNavModel::PeriodSource periods = {});
    ~CPlaybackNav() override;

    void SetTime(int zoom, plat::CalendarTime t, bool force);
    void Refresh();

    CPlaybackNavModel& Model() { return m_model; }
    CPlaybackTimeLine& TimeLine() { return *m_pTimeLine; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateRangeLabels();
    void PlaceRangeLabels();

    CPlaybackNavModel m_model;
    bool m_bTwelveHour;
    CPlaybackTimeLine* m_pTimeLine = nullptr; // child widget
    QLabel* m_pStartLabel = nullptr;
    QLabel* m_pEndLabel = nullptr;
    int m_nLabelWidth = 0;
    int m_nMarkerX = 0;
    int m_nMarkerY = 23;
};
