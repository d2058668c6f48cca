#pragma once

#include "player/ViewerView.h"
#include "ui/Window.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class CDriveStat;
class CRecStat;
namespace ui {
class ToolBar;
} // namespace ui

namespace kxviewer {

inline constexpr ui::UINT WM_CLOSE = 0x0010;
inline constexpr ui::UINT WM_SYSCOMMAND = 0x0112;
inline constexpr ui::UINT WM_HOTKEY = 0x0312;
inline constexpr ui::WPARAM SC_CLOSE = 0xF060;

// The player's top-level window: no menu, the tool bar at the top (Views with
// its drop-down arrow, Clipboard, Setup, ViewSize, Help, Exit), the view, and
// at the bottom the recording status bar (hidden: the player never records)
// and the drive status bar. Its caption is the product title with the version.
class CMainFrame : public QMainWindow, public ui::Window {
public:
    static constexpr int kToolBarButtonHeightPx = 52;
    static constexpr int kClassicWidth = 700;
    static constexpr int kClassicHeight = 575;

    CMainFrame();
    ~CMainFrame() override;

    // Where the window opens, from "Theme", "DefaultMonitor" and the stored
    // position; before Create.
    void PlaceFromSettings();
    // Once shown (when the window system's frame is known): the outer frame,
    // not only the client area, takes the placement's size.
    void FitFrameToPlacement();
    // The layout's frame size (outer, the position kept).
    void SetFrameSize(int width, int height);
    // Builds the bars, the caption and the view; false when that fails.
    bool Create(const std::function<std::unique_ptr<IViewerView>(CMainFrame&)>& createView);

    // Routes a command as a button does: application first, then the view.
    void OnFrameCommand(int commandId);
    void SetAppCommandHandler(std::function<bool(int)> handler) { m_appCommand = std::move(handler); }
    // The idle pass: the tool bar's buttons show what the view can do now.
    void UpdateCommandStates();

    IViewerView* View() const { return m_view.get(); }
    ui::ToolBar* ToolBar() const { return m_wndToolBar; }
    CRecStat* RecStat() const { return m_wndRecStat; }
    CDriveStat* DriveStat() const { return m_wndDriveStat; }
    const std::string& Caption() const { return m_strCaption; }

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnClose();
    void OnDropDown(int commandId, QPoint screenPoint);
    bool OnUpdateFrameCommand(ui::CmdUI& cmd);

    ui::ToolBar* m_wndToolBar = nullptr;
    CRecStat* m_wndRecStat = nullptr;
    CDriveStat* m_wndDriveStat = nullptr;
    std::unique_ptr<IViewerView> m_view;
    std::function<bool(int)> m_appCommand;
    std::string m_strCaption;
    QRect m_placement; // the outer frame's place; empty: the window system's choice
    int m_idleCookie = 0;
    bool m_closeAllowed = false;
};

// The one main frame while it exists.
extern CMainFrame* g_pMainFrame;

} // namespace kxviewer
