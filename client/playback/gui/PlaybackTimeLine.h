#pragma once

#include "client/playback/PlaybackTimeLineModel.h"
#include "ui/Window.h"

#include <QWidget>

#include <functional>

class CPlayer;

// The 16-pixel strip of the playback navigator: recorded periods in green,
// the time before the oldest and after the newest recording in blue, the
// selection as a grey box and a tick at every hour. Hovering shows the time
// under the mouse; a left click sends the player there.
class CPlaybackTimeLine : public QWidget, public ui::Window {
public:
    static constexpr uint32_t kWhite = 0xFFFFFF;
    static constexpr uint32_t kGreen = 0x00C000;
    static constexpr uint32_t kGrey = 0x808080;
    static constexpr uint32_t kBlue = 0xFF0000;

    // model: owned by the navigator, which outlives this window.
    CPlaybackTimeLine(QWidget* parent, int x, int y, int width, int height, int id, CPlaybackTimeLineModel& model,
                      std::function<CPlayer*()> player, bool twelveHour);

    int GetControlId() const { return m_nId; }
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CPlaybackTimeLineModel& m_model;
    std::function<CPlayer*()> m_player;
    bool m_bTwelveHour;
    int m_nId;
};
