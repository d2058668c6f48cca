#pragma once

#include "client/video/BaseWnd.h"
#include "client/video/BigWndRules.h"
#include "ui/PopupMenu.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class QPushButton;

// The large window: the picture of one camera window in (0, 0, 320, 240),
// under it the camera's title band (which blinks with its alarm) and the
// "Accelerate"/"Decelerate" and "PTZ Ctrl" buttons; its right-button menu
// sets the digital zoom and opens the picture adjustment; a left-button drag,
// the wheel and the PTZ page's commands steer a fisheye camera's dewarped
// view. It draws on the user-interface thread when the view asks (the view
// coalesces the requests) and reaches the view only through the full-screen
// and camera-window services. User-interface thread only.
class CVBigWnd : public CBaseWnd {
public:
    CVBigWnd(QWidget* parent, int x, int y, int width, int height);
    ~CVBigWnd() override;

    // Camera window index 0..63, -1 for none; the title starts normal. The
    // PTZ page follows the camera (shown when it can be steered).
    void SelectCamera(int window);
    int GetCamera() const { return m_nCamera; }
    // Local playback: the window becomes the played camera, and the playback
    // dialog is told to play that camera's sound (through the sink the view
    // sets; without one only the picture follows).
    void SelectPlaybackCamera(int window);
    void SetPlaybackSoundSink(std::function<void(int window)> sink) { m_playbackSoundSink = std::move(sink); }
    // The playback camera in local playback, else the live one.
    int GetSelectedCamera() const;
    // The title in the normal colour, or in the alarm colour.
    void DrawCaption(bool normal);
    // The title's colour now (COLORREF).
    uint32_t CaptionColour() const;
    // Logged in, a camera with a PTZ device, and the right to steer it.
    bool CanControlPTZ() const;
    // Shows or hides the buttons and sets their texts (the idle pass runs it).
    void UpdateControls();

    // A PTZ keypad command for a fisheye camera window: steers its dewarped
    // view (the text is the speed) and repeats every 100 ms until a stop.
    void PerformPTZCommand(int window, int ptzCode, const std::string& text);
    // A wheel turn over the window zooms the selected camera's dewarped view.
    void ZoomByWheel(int delta);
    bool IsSteering() const { return m_bSteeringTimer; }
    int SteeringCommand() const { return m_nSteerCommand; }
    int SteeringSpeed() const { return m_nSteerSpeed; }

    // The right-button menu as it would open at (x, y); none where it does not.
    std::optional<ui::PopupMenu> BuildMenu(int x, int y) const;
    void OnCommand(int command);

    QPushButton* AccelerateButton() const { return m_pAccelerate; }
    QPushButton* PTZButton() const { return m_pPTZ; }

protected:
    void paintEvent(QPaintEvent* event) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT timerId) override;

private:
    // Sends a view command to the window's dewarper and redraws.
    void SendSteering(int window, int command, int speed);
    void StartSteeringTimer();
    void StopSteeringTimer();
    bool CanSteer() const;

    bigwnd::Geometry m_geometry;
    QPushButton* m_pAccelerate = nullptr;
    QPushButton* m_pPTZ = nullptr;
    int m_nCamera = -1;
    std::function<void(int)> m_playbackSoundSink;
    bool m_bCaptionNormal = true;
    int m_pressX = 0;
    int m_pressY = 0;
    // A left-button drag runs from the press on a steerable camera to the release.
    bool m_bDragging = false;
    bool m_bSteeringTimer = false;
    int m_nSteerWindow = -1;
    int m_nSteerCommand = 22;
    int m_nSteerSpeed = 0;
    int m_idleCookie = 0;
};
