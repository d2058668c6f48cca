#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

// The big window: one camera window's live picture under a title band with
// the camera's name. The title takes the camera windows' title colours, so
// that it blinks with its camera's alarm. User-interface thread only.
class CVBigWnd : public QWidget {
public:
    static constexpr int kTitleHeight = 20;

    CVBigWnd(QWidget* parent, int x, int y, int width, int height);

    // Camera window index 0..63, -1 for none; the title starts normal.
    void SelectCamera(int window);
    int GetCamera() const { return m_nCamera; }
    // The title in the normal colour, or in the alarm colour.
    void DrawCaption(bool normal);
    // The title's colour now (COLORREF).
    uint32_t CaptionColour() const;

    // A PTZ keypad command for a fisheye camera window: steers its dewarped
    // view (the text is the speed) and repeats every 100 ms until a stop.
    void PerformPTZCommand(int window, int ptzCode, const std::string& text);
    // A wheel turn over the window zooms the selected camera's dewarped view.
    void ZoomByWheel(int delta);
    static constexpr int kSteeringTimerMs = 100;
    bool IsSteering() const { return m_steerTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Sends a view command to the window's dewarper and redraws it.
    void SendSteering(int window, int command, int speed);

    QTimer m_steerTimer;
    int m_nSteerWindow = -1;
    int m_nSteerCommand = 22;
    int m_nSteerSpeed = 0;
    int m_nCamera = -1;
    bool m_bCaptionNormal = true;
};
