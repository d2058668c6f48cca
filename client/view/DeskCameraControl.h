#pragma once

#include "client/view/CameraWebAddress.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAmbrelView;
class CControlBarDlg;
class CFullScreen;
class CPagePTZ;
class IFullScreenPanel;

// The main view's part in operator camera control: the control bar of the
// primary monitor's window with its PTZ page, the PTZ forwarders the
// sessions and tiles reach through the services, camera alarms, the camera
// window commands of the tile menu and the opening of a camera's web page.
// Owned by the view; user-interface thread, except that the services' queue
// forwarder runs on session threads (the view ends every session before
// this object and the status window go).
class CDeskCameraControl {
public:
    // Opens an address in the default browser (no shell); tests record it.
    using UrlOpener = std::function<void(const std::string& url)>;
    static void SetUrlOpener(UrlOpener opener);

    explicit CDeskCameraControl(CAmbrelView& view);
    ~CDeskCameraControl();
    CDeskCameraControl(const CDeskCameraControl&) = delete;
    CDeskCameraControl& operator=(const CDeskCameraControl&) = delete;

    // The control bar of a primary monitor's full-screen window.
    std::unique_ptr<IFullScreenPanel> MakeControlBar(CFullScreen& window);
    // The bar made last, while it exists.
    CControlBarDlg* ControlBar() const;

    // A session's alarm of a kind for a camera window (WTM_VIEWALARM).
    void OnAlarm(int window, int kind);
    // 3053 display, 3088 dewarping, 3121 lens set-up of a camera window.
    void OnCameraWindowCommand(int window, int command);
    // The host's settings carried the web flag (0x583): the page opens once
    // per window and session, and only for a well-formed address.
    void OpenCameraWebPage(int window);
    // A session ended: its windows may open their pages again.
    void ForgetSession(uint64_t clientId) { m_webPages.ForgetSession(clientId); }
    // The large window's camera changed from `previous` to `current`: in
    // group mode the previous camera's host stops sending its sound; the new
    // camera's host is told its featured camera.
    void OnBigWindowCameraChanged(int previous, int current);
    // A fisheye window's keypad command, steering the large window's view.
    void SteerView(int window, int32_t code, const std::string& text);

private:
    void ToggleDisplayCamera(int window);

    CAmbrelView& m_view;
    QPointer<CControlBarDlg> m_bar;
    CWebPageOnce m_webPages;
};
