#pragma once

#include "client/video/FullScreen.h"
#include "ui/Window.h"

#include <QWidget>

#include <functional>
#include <memory>

class CPagePTZ;
class CTabLog;
namespace ui {
class ResizablePropertySheet;
}

// The control bar along the bottom edge of the primary monitor's full-screen
// window: a resizable sheet with the log page in front and the PTZ page
// behind it. It hides itself when "AutoHideControlBar" is on and the pointer
// has left it. User-interface thread.
class CControlBarDlg : public QWidget, public ui::Window, public IFullScreenPanel {
public:
    static constexpr uint32_t kTemplateId = 2446;
    static constexpr int kBarHeight = 200;
    static constexpr ui::UINT kAutoHideTimer = 5000;
    static constexpr uint32_t kAutoHidePeriodMs = 500;

    struct Options {
        // The view's auto-hide settings, read at each use.
        std::function<bool()> autoHideControlBar;
        std::function<bool()> autoHideManagerBar;
        // Where the pointer is now, in global coordinates (tests move it).
        std::function<QPoint()> cursorPos;
    };

    // Takes the pages (the sheet owns them from then on).
    CControlBarDlg(CFullScreen& owner, CTabLog* logPage, CPagePTZ* ptzPage, Options options);
    ~CControlBarDlg() override;

    // Moves the bar to the owner's bottom 200 pixels (less the menu panel's
    // width unless that hides itself) and the sheet onto the bar.
    void Reposition();
    ui::ResizablePropertySheet& Sheet() const { return *m_sheet; }
    // The PTZ page in front of the log page.
    void ShowPTZTab();
    CPagePTZ* PTZPage() const { return m_ptzPage; }
    CTabLog* LogPage() const { return m_logPage; }

    // --- IFullScreenPanel ---
    void ShowPanel(bool show) override;
    bool IsPanelVisible() const override { return isVisible(); }
    int PanelWidth() const override { return width(); }
    int PanelHeight() const override { return kBarHeight; }
    void Place() override { Reposition(); }

    void OnTimer(ui::UINT timerId) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CFullScreen& m_owner;
    Options m_options;
    std::unique_ptr<ui::ResizablePropertySheet> m_sheet;
    CTabLog* m_logPage;
    CPagePTZ* m_ptzPage;
};
