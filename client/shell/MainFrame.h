#pragma once

#include "client/shell/FramePlacement.h"
#include "client/shell/MainView.h"
#include "client/shell/UpdateClientDlg.h"
#include "ui/PopupMenu.h"
#include "ui/Window.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class CDriveStat;
class CRecStat;
namespace ui {
class ToolBar;
} // namespace ui

inline constexpr plat::UINT WM_CLOSE = 0x0010;
inline constexpr plat::UINT WM_SYSCOMMAND = 0x0112;
inline constexpr plat::UINT WM_HOTKEY = 0x0312;
inline constexpr plat::WPARAM SC_CLOSE = 0xF060;

// Hot keys of the main window (no modifiers).
inline constexpr int kHotKeyF2 = 8020;
inline constexpr int kHotKeyF3 = 8022;
inline constexpr int kHotKeyF1 = 8023;

// Commands of the tool bar and its menus.
enum FrameCommand : int {
    ID_VIEWS = 32801,
    ID_PLAYBACK = 32776,
    ID_SNAPSHOT = 32782,
    ID_SETUP = 32793,
    ID_RECORD = 32800,
    ID_AUDIO = 32816,
    ID_HOST = 32813,
    ID_CONNECT = 32809,
    ID_LOCK = 32798,
    ID_TASKS = 32833,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_MONITORING = 32837,
    ID_PLAYBACK_VIDEO = 32830,
    ID_CREATE_ARCHIVE = 32831,
    ID_CREATE_DISC = 32832,
    ID_BACKUP_TO_DISC = 3119,
    ID_EXPORT_CONLIST = 3021,
    ID_REVIEW_INCIDENT = 3130,
    ID_CONNECT_TO_HOST = 3131,
    ID_LOCATION_ALERTS = 3132,
    ID_LOGOFF = 3118,
    // The settings menu of ID_SETUP.
    ID_GENERAL_SETTINGS = 32788,
    ID_MONITORS_CONFIGURATION = 3094,
    ID_CHANGE_PASSWORD = 32778,
    ID_SOUND_SETTINGS = 32790,
    ID_RECORDING_SETTINGS = 32780,
    ID_REMOTE_ACCESS_SETTINGS = 32784,
    ID_DOWNLOAD_CONLIST = 32804,
    ID_UPDATE_SOFTWARE = 32792,
};

// The program's top-level window: tool bar at the top, the main view, and the
// recording and drive status bars at the bottom; no menu bar and no caption.
// Every message posted to the main window goes on to the main view (or to the
// update dialog while it updates), and closing goes through the view's orderly
// shutdown.
class CMainFrame : public QMainWindow, public ui::Window {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the bars, the caption and the view; false when the tool bar
    // cannot be made.
    bool Create(const std::function<std::unique_ptr<IMainView>(CMainFrame&)>& createView);
    // Places the window from the settings (before it is shown).
    void PlaceFromSettings();
    // Shows the frame maximised on its screen; the place from the settings is
    // where it goes when restored.
    void ShowMaximised();

    void SetUpdateDlgSource(std::function<IUpdateClientDlg*()> source) { m_updateDlg = std::move(source); }
    // The application's own commands (about): the frame offers every command
    // there first; true when the application took it.
    void SetAppCommandHandler(std::function<bool(int commandId)> handler) { m_appCommand = std::move(handler); }
    // Routes a command as a button or menu item does: application, then view.
    void OnFrameCommand(int commandId);
    // The idle pass: asks the view for the state of every command of the bars.
    void UpdateCommandStates();
    // Drops a tool-bar button's menu down under it, as its arrow does.
    void ShowToolBarDropDown(int commandId);
    IMainView* View() const { return m_view.get(); }
    ui::ToolBar* ToolBar() const { return m_wndToolBar; }
    CRecStat* RecStat() const { return m_wndRecStat; }
    CDriveStat* DriveStat() const { return m_wndDriveStat; }

    void RemoveToolBarButton(int commandId);
    const std::string& Caption() const { return m_strCaption; }

    // The program's version as one number: major + minor / 10 + third / 100.
    double m_dVersion = 0.0;

    // The task menu for these modes and states.
    // The settings menu; only the commands whose windows the program has are enabled.
    static ui::PopupMenu BuildSetupMenu(bool viewPresent);
    static ui::PopupMenu BuildTaskMenu(bool activateExportConList, bool monitoring, bool exportEnabled,
                                       bool playbackMode);
    static ui::PopupMenu BuildMonitoringMenu();

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT timerId) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnClose();
    void OnHotKey(int hotKeyId);
    void OnDropDown(int commandId, QPoint screenPoint);
    bool OnUpdateFrameCommand(ui::CmdUI& cmd);

    ui::ToolBar* m_wndToolBar = nullptr;
    CRecStat* m_wndRecStat = nullptr;
    CDriveStat* m_wndDriveStat = nullptr;
    std::unique_ptr<IMainView> m_view;
    std::function<IUpdateClientDlg*()> m_updateDlg;
    std::function<bool(int)> m_appCommand;
    int m_idleCookie = 0;
    std::string m_strCaption;
    bool m_closeAllowed = false;
};

// The one main frame while it exists.
extern CMainFrame* g_pMainFrame;
