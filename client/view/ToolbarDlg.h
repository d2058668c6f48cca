#pragma once

#include "client/video/FullScreen.h"
#include "ui/CommandState.h"
#include "ui/PopupMenu.h"
#include "ui/Window.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class CFullScreen;
namespace ui {
class ToolBar;
}

// What a full-screen window's tool bar asks of the desk. User-interface thread.
class IToolbarHost {
public:
    virtual ~IToolbarHost() = default;
    // The state of a button now (the view's command rule for these tool bars).
    virtual bool UpdateToolbarCommand(ui::CmdUI& cmd, bool primary) = 0;
    // Runs a command of the main view.
    virtual void RunCommand(int commandId) = 0;
    // The menu a button drops down (settings, host options, snapshot, sound,
    // tasks), or none.
    virtual std::optional<ui::PopupMenu> DropDownMenu(int commandId) = 0;
    // The connect menu over the connection directory.
    virtual ui::PopupMenu ConnectMenu() = 0;
    // A chosen item of the connect menu (4000 + host, 4500 + group).
    virtual void ConnectMenuEntry(int itemId) = 0;
    // Disconnects every host (the Connect button while sessions exist).
    virtual void DisconnectAll() = 0;
    // A snapshot of a camera window (-1: the large window's camera).
    virtual void AddSnapshot(int window) = 0;
    virtual bool HasSessions() const = 0;
    virtual int CameraCount() const = 0;
    virtual bool IsAutoHide() const = 0;
    virtual void ToggleAutoHide() = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void LogIn() = 0;
    virtual void LogOut() = 0;
};

// The tool bar of one full-screen window: a child along the window's top edge
// with the operator's command buttons (twelve on the primary monitor, four on
// the others) and the one-button "Login" bar shown instead while the desk is
// locked. Its 500 ms timer refreshes the buttons and, with auto-hide on, hides
// the bar once the pointer has left it and no menu or command of it is open;
// the window shows it again at its top hot edge.
class CToolbarDlg : public QWidget, public ui::Window, public IFullScreenPanel {
public:
    static constexpr ui::UINT kRefreshTimer = 5000;
    static constexpr uint32_t kRefreshMs = 500;
    static constexpr int kToolbarId = 1000;

    CToolbarDlg(CFullScreen& window, bool primary, IToolbarHost& host);
    ~CToolbarDlg() override;

    bool IsPrimary() const { return m_bPrimary; }
    ui::ToolBar& MainBar() const { return *m_main; }
    ui::ToolBar& LoginBar() const { return *m_login; }
    bool IsMenuOpen() const { return m_menuOpen > 0; }

    // Logged in: the command buttons; logged out: the Login button.
    void ShowLoginState(bool loggedIn);
    void UpdateButtons();
    // A button as a click on it (tests and keys).
    void Click(int commandId);
    void ClickDropDown(int commandId);
    // One tick of the refresh timer.
    void OnRefreshTimer();

    // --- IFullScreenPanel ---
    void ShowPanel(bool show) override;
    bool IsPanelVisible() const override { return isVisible(); }
    int PanelWidth() const override { return width(); }
    int PanelHeight() const override;
    void Place() override;

    // Where the pointer is, in screen coordinates; tests set their own
    // (none: the real pointer).
    static void SetCursorSource(std::function<QPoint()> source);

protected:
    void OnTimer(ui::UINT timerId) override;

private:
    void OnButton(int commandId, bool arrow);
    QPoint BelowButton(int commandId) const;
    // Runs `what` with the menu-open flag set, so the bar stays up meanwhile.
    void WithMenuOpen(const std::function<void()>& what);
    void TrackAndRun(const ui::PopupMenu& menu, int commandId, int dropPx = 0);
    void OnLayoutMenu(int commandId);
    void OnConnect(bool arrow);
    // A snapshot of the camera of the tile selected on this window.
    void AddSnapshot();

    CFullScreen& m_window;
    const bool m_bPrimary;
    IToolbarHost& m_host;
    ui::ToolBar* m_main = nullptr;
    ui::ToolBar* m_login = nullptr;
    int m_menuOpen = 0;
    bool m_loggedIn = true;
};
