#pragma once

#include "client/video/Rect.h"

// What the large camera window decides, without windows: its geometry, its
// right-button menu and its two buttons.
namespace bigwnd {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 270;
// The picture is always drawn into (0, 0, 320, 240).
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 240;
inline constexpr unsigned kMenuId = 2182;
inline constexpr int kZoomNone = 780;
inline constexpr int kZoomLast = 787;
inline constexpr int kPictureAdjustment = 32810;
inline constexpr int kAccelerate = 5020;
inline constexpr int kPTZCtrl = 5022;
inline constexpr unsigned kAccelerateString = 170;
inline constexpr unsigned kDecelerateString = 171;
inline constexpr unsigned kSteeringTimer = 1807;
inline constexpr unsigned kSteeringPeriodMs = 100;
// Colours (COLORREF): normal caption and background, local playback, alarm.
inline constexpr unsigned kNormalColour = 0x9B9B41;
inline constexpr unsigned kPlaybackColour = 0x808080;
inline constexpr unsigned kAlarmColour = 0x0000FF;
inline constexpr unsigned kPlaybackTextColour = 0xBEBEBE;

struct Geometry {
    int pictureHeight = 0; // p = (int)(w x 0.75 - 2)
    CRect separator;       // (0, p, w, p + 4)
    CRect accelerate;      // (w / 2 + 70, p + 7, w - 5, h - 6)
    CRect ptz;             // (w - 160, p + 7, w - 100, h - 6)
};
Geometry Layout(int width, int height);

// Zoom items 780..787 stand for 1, 2, 3, 4, 5, 6, 8, 10; 0 for other ids
// and factors.
int FactorOfZoomItem(int id);
int ZoomItemOfFactor(int factor);

struct MenuInputs {
    int selectedCamera = -1;
    bool playback = false;
    bool anyConnected = false;
    bool pictureAdjustRight = false; // the host's item 6
    int connectionState = 0;         // 2 live
    int zoomFactor = 1;              // of the selected camera (playback factor in playback)
};
struct MenuState {
    bool show = false;
    int checkedItem = 0;
    bool pictureAdjustEnabled = false;
};
// The right button at (x, y) of the client area.
MenuState DecideMenu(const MenuInputs& in, int x, int y);

struct ButtonInputs {
    bool anyLoggedIn = false;
    bool accelerated = false;
    int liveCamera = -1;
    int ptzDeviceType = 0;
    bool playback = false;
    bool canControlPTZ = false;
    bool pictureDialogOpen = false;
};
struct ButtonState {
    bool accelerateShown = false;
    bool decelerateText = false;
    bool ptzShown = false;
    bool ptzEnabled = false;
};
ButtonState DecideButtons(const ButtonInputs& in);

} // namespace bigwnd
