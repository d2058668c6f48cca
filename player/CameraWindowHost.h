#pragma once

#include <QFont>

#include <string>

namespace kxviewer {

class CVWnd;
class CVBigWnd;

// What the player's camera windows and its big window ask of the view that
// owns them. User-interface thread only.
class ICameraWindowHost {
public:
    virtual ~ICameraWindowHost() = default;

    // "Theme": 0 classic window, 1 full-screen interface.
    virtual int GetTheme() const = 0;
    // "ScreenSize": the multi view's window-count index.
    virtual int GetWindowCountIndex() const = 0;
    // 0 multi view, 1 single view, 2 quad view.
    virtual int GetLayoutMode() const = 0;
    virtual bool IsFullScreen() const = 0;
    // The play speed factor: above 1 fast forward, below -1 fast rewind.
    virtual int GetPlaySpeed() const = 0;
    // The view's "Not Recorded" text and its OSD font.
    virtual std::string GetNotRecordedText() const = 0;
    virtual QFont GetOsdFont() const = 0;

    // Camera window n (null when there is none) and the big window.
    virtual CVWnd* GetCameraWindow(int n) const = 0;
    virtual CVBigWnd* GetBigWnd() const = 0;

    // Outside the multi view (or in full screen) the layout windows show the
    // camera: they redraw it.
    virtual void RedrawLayoutWindows(int camera) = 0;
    // The camera window's "Full Screen" command.
    virtual void SwitchToFullScreen() = 0;
    // The big window selected camera n: recorded sound follows it.
    virtual void OnSelectedCamera(int camera) = 0;
};

} // namespace kxviewer
