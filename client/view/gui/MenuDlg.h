#pragma once

#include "client/video/FullScreen.h"
#include "ui/Window.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class CFullScreen;
class CMenuCameraList;
class CMenuConnectionList;
class CMenuViewList;
class IMenuPanelHost;

namespace ui {
class FolderBar;
}

// The menu panel of one full-screen window: a 150-pixel column at the
// window's right edge with the folder bar of the operator's lists and task
// shortcuts (see menupanel::Folders). It hides itself when the pointer has
// left it, if the operator asked for that, except while one of its own lists
// has a menu, a question or a wizard open. User-interface thread only.
class CMenuDlg : public QWidget, public ui::Window, public IFullScreenPanel {
public:
    CMenuDlg(bool primary, CFullScreen& window, IMenuPanelHost& host);
    ~CMenuDlg() override;

    bool IsPrimary() const { return m_bPrimary; }
    ui::FolderBar& Bar() const { return *m_bar; }
    // The connection list (primary monitor's panel only), else null.
    CMenuConnectionList* ConnectionList() const { return m_connectionList; }
    CMenuCameraList* CameraList() const { return m_cameraList; }
    // The saved views (secondary monitors' panels only), else null.
    CMenuViewList* ViewList() const { return m_viewList; }

    // A list update from the main view: 1 the saved views changed, 3 a
    // session became ready (its client id), 4 a session closed; other kinds
    // change nothing.
    void UpdateLists(uint32_t kind, uint64_t clientId);

    // A list of this panel opened or closed a menu, a question or a wizard.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_busyCount > 0; }

    // Places the panel beside its full-screen window.
    void PositionWindow();
    // The folder bar's notification; the answer goes back to the bar.
    ui::LRESULT OnOutBarNotify(int code, int param);

    // --- IFullScreenPanel ---
    void ShowPanel(bool show) override;
    bool IsPanelVisible() const override { return isVisible(); }
    int PanelWidth() const override;
    int PanelHeight() const override { return height(); }
    void Place() override { PositionWindow(); }

    // Where the pointer is, in screen coordinates; tests set their own
    // (none: the real pointer).
    static void SetCursorSource(std::function<QPoint()> source);

protected:
    void OnTimer(ui::UINT timerId) override;

private:
    const bool m_bPrimary;
    CFullScreen& m_window;
    IMenuPanelHost& m_host;
    ui::FolderBar* m_bar = nullptr;
    CMenuConnectionList* m_connectionList = nullptr;
    CMenuCameraList* m_cameraList = nullptr;
    CMenuViewList* m_viewList = nullptr;
    int m_busyCount = 0;
};
