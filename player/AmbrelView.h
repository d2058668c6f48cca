#pragma once

#include "client/playback/gui/PlaybackDlgHost.h"
#include "platform/time/SystemTime.h"
#include "player/CameraPlaybackLink.h"
#include "player/CameraWindowHost.h"
#include "player/ViewSettings.h"
#include "player/ViewerView.h"
#include "ui/ControlMap.h"
#include "ui/PopupMenu.h"
#include "ui/Window.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CPlaybackDlg;

namespace kxviewer {

class CMainFrame;
class CViewManager;
class CVWnd;
class CVBigWnd;
class CViewerServices;

// Commands the view answers beside the tool bar's.
enum ViewCommand : int {
    ID_QUAD_VIEW = 32785,         // F3
    ID_SINGLE_VIEW = 32786,       // F4
    ID_MULTI_VIEW = 32777,        // F2
    ID_FULL_SCREEN_VIEW = 32799,  // F5
    ID_GENERAL_SETTINGS = 61205,
    ID_SOUND_SETTINGS = 32804,
    ID_SCREEN_SIZE_FIRST = 10100, // "Default size"; + i: the i-th size
    ID_SCREEN_SIZE_LAST = 10116,
};
inline constexpr int kScrollBarId = 10054;
inline constexpr int kStartupTimerMs = 300;

// The player's only view: it owns the 64 camera windows, the big window and
// the layout manager; it opens the file of the command line (or asks for one)
// into the playback dialog, keeps the display settings, lays the windows out
// (the six-window view scrolls by rows of two), and answers the tool bar's
// commands. User-interface thread only; the playback engine reaches the
// windows through PlaybackLink().
class CAmbrelView : public QWidget,
                    public ui::ControlMap,
                    public ui::Window,
                    public IViewerView,
                    public ICameraWindowHost,
                    public IPlaybackDlgHost {
public:
    static constexpr int kCameraWindows = 64;
    static constexpr ui::UINT kStartupTimer = 1805;
    // Posted by the services on any thread; handled on the user-interface thread.
    static constexpr ui::UINT WTM_VIEW_SELECT_BIG = plat::WM_USER + 0x7E0;    // wParam: camera
    static constexpr ui::UINT WTM_VIEW_REDRAW_BIG = plat::WM_USER + 0x7E1;
    static constexpr ui::UINT WTM_VIEW_CAMERA_UPDATE = plat::WM_USER + 0x7E2; // wParam: camera
    static constexpr ui::UINT WTM_VIEW_SHOW_PLAYBACK = plat::WM_USER + 0x7E3; // wParam: show
    static constexpr ui::UINT WTM_VIEW_SNAPSHOT = plat::WM_USER + 0x7E4;      // wParam: camera
    static constexpr ui::UINT WTM_VIEW_SHOW_WINDOW = plat::WM_USER + 0x7E5;   // wParam: window (-1 big), lParam: show
    static constexpr ui::UINT WTM_VIEW_BIG_WHEEL = plat::WM_USER + 0x7E6;     // wParam: delta
    static constexpr ui::UINT WTM_VIEW_PLACE_PLAYBACK = plat::WM_USER + 0x7E7; // the dialog where the layout puts it

    // What the view opens and shows that tests answer instead.
    struct Hooks {
        // The general settings dialog (OK: true); unset: the player's own.
        std::function<bool(CAmbrelView&)> generalSettings;
        // The sound dialog; unset: the shared sound dialog on the player's key.
        std::function<void(CAmbrelView&)> soundSettings;
        // The clipboard help before a snapshot; unset: the player's own.
        std::function<void(CAmbrelView&)> clipboardHelp;
        // The program ends (the open dialog was cancelled) when there is no frame.
        std::function<void()> closeProgram;
    };

    explicit CAmbrelView(CMainFrame* frame, QWidget* parent = nullptr, Hooks hooks = {});
    ~CAmbrelView() override;

    // --- IViewerView ---
    QWidget* Widget() override { return this; }
    int GetTheme() const override { return m_settings.theme; }
    bool OnCommand(int commandId) override;
    // The view's keys (F2 multi, F3 quad, F4 single, F5 full screen) in
    // window, one of the program's top-level windows. Queued: the command
    // runs after the key's delivery (the new layout may destroy the widget
    // the key went to). In the full-screen window Escape leaves full screen.
    void InstallViewKeys(QWidget& window, bool queued = false, bool escapeLeavesFullScreen = false);
    bool OnUpdateCommand(ui::CmdUI& cmd) override;
    void ShowViewsMenu(QPoint screenPoint) override;
    void CloseForExit() override;

    // --- ICameraWindowHost ---
    int GetWindowCountIndex() const override { return m_settings.windowCountIndex; }
    int GetLayoutMode() const override;
    bool IsFullScreen() const override;
    int GetPlaySpeed() const override;
    std::string GetNotRecordedText() const override { return m_strStatus[2]; }
    QFont GetOsdFont() const override { return m_osdFont; }
    CVWnd* GetCameraWindow(int n) const override;
    CVBigWnd* GetBigWnd() const override { return m_pBigWnd; }
    void RedrawLayoutWindows(int camera) override;
    void SwitchToFullScreen() override;
    void OnSelectedCamera(int camera) override;

    // --- IPlaybackDlgHost ---
    std::shared_ptr<IPlayerView> GetPlayerView() override { return m_link; }
    CRecManager& GetRecManager() override;
    CSoundMgr* GetSoundMgr() override;
    QWidget* GetMessageOwner() override { return this; }
    bool IsTwelveHourClock() const override { return m_bTwelveHourClock; }
    void OnPlaybackTimeChanged(const plat::SYSTEMTIME& time) override;
    void OnPlaySpeedChanged(int speed) override;
    void RunHostCommand(int commandId) override { OnCommand(commandId); }
    int GetBigWindowChannel() const override;
    void SaveSelection(bool mp4, int64_t from, int64_t to, CRecording* recording, CRecExtract* reader,
                       QWidget* owner) override;
    std::string GetProductTitle() const override;

    // --- What the layouts, the full-screen window and the dialogs call ---
    void LayoutWindows();
    // The open file's camera count once its reader exists, else the field.
    int GetCameraCount() const;
    // The "DefaultMonitor" screen's rectangle, else the primary screen's.
    QRect GetMonitorArea() const;
    // Window index -1: the big window's selected camera. False when nothing was copied.
    bool CopySnapshot(int window);
    void SaveViewSettings();
    ViewSettings& Settings() { return m_settings; }
    const ViewSettings& Settings() const { return m_settings; }
    CViewManager& GetViewManager() { return *m_pViewManager; }
    CPlaybackDlg* PlaybackDialog() const { return m_pPlaybackDlg.get(); }
    std::string GetString(uint32_t id) const;
    // The play time as "%x %X"; empty without a playback dialog.
    std::string FormattedPlayTime() const;
    // "FF %ldx" / "FR %ldx" at fast speeds, else empty.
    std::string SpeedText() const;
    bool IsFourThirdsMargin() const { return m_bFourThirdsMargin; }
    bool HasSeveralDisplays() const { return m_bSeveralDisplays; }
    bool IsLocalPlayback() const { return m_bLocalPlayback; }
    int GetSoundInputIndex() const { return m_nSoundInput; }
    int GetSoundOutputIndex() const { return m_nSoundOutput; }
    // A layout change from the full-screen window or a layout window (the
    // layout manager's SetLayout, then the tool bar's states).
    void SetLayout(int mode, bool fullScreen);
    // The layout manager changed mode or full screen.
    void OnLayoutModeChanged();

    // The start-up: the open dialog when no file was named, the playback
    // dialog, the layout. The start-up timer runs it once.
    void OnStartup();
    bool StartupDone() const { return m_bStartupDone; }
    // The scroll bar moved (codes of ScrollNotices.h).
    void OnScroll(int id, int code, int position) override;
    // The six-window view's first row and the scroll bar.
    int GetFirstRow() const { return m_nFirstRow; }
    ui::ScrollBar* ScrollBarControl() const { return m_pScrollBar; }
    // The screen-size and setup menus as they would open now.
    ui::PopupMenu BuildScreenSizeMenu() const;
    ui::PopupMenu BuildViewsMenu() const;
    ui::PopupMenu BuildSetupMenu() const;
    // Layouts laid so far (tests).
    int LayoutCount() const { return m_nLayouts; }
    const std::shared_ptr<CCameraPlaybackLink>& PlaybackLink() const { return m_link; }

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void OnTimer(ui::UINT timerId) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void LoadSettings();
    void ResolveSoundDevices();
    void PublishState();
    void OnVScroll(int code, int position);
    void OnMultiCameraView();
    void OnQuadCameraView();
    void OnSingleCameraView();
    void OnFullScreenView();
    void OnChangeViewMode();
    void OnScreenSizeMenu();
    void OnSetupMenu();
    void OnSoundSettings();
    void OnGeneralSettings();
    void OnSnapshot();
    void AfterLayoutChange();
    QPoint MenuPoint(int buttonId) const;
    void CloseProgram();

    CMainFrame* m_pFrame;
    Hooks m_hooks;
    ViewSettings m_settings;
    std::unique_ptr<CViewManager> m_pViewManager;
    QFont m_osdFont;
    std::array<std::array<int, 4>, 6> m_slots{};
    ui::ScrollBar* m_pScrollBar = nullptr;
    int m_nCameraCount = 16;
    int m_nFirstRow = 0;
    int m_nSoundInput = -1;
    int m_nSoundOutput = -1;
    bool m_bLocalPlayback = false; // read by the shared code; the player never sets it
    bool m_bSeveralDisplays = false;
    bool m_bTwelveHourClock = false;
    bool m_bFourThirdsMargin = true;
    std::array<std::string, 7> m_strStatus;
    std::array<CVWnd*, kCameraWindows> m_apCamWnd{};
    CVBigWnd* m_pBigWnd = nullptr;
    std::shared_ptr<CCameraPlaybackLink> m_link;
    std::shared_ptr<std::atomic<plat::TargetId>> m_dialogTarget;
    std::unique_ptr<CPlaybackDlg> m_pPlaybackDlg;
    std::shared_ptr<CViewerServices> m_services;
    int m_nPlaySpeed = 0;
    plat::SYSTEMTIME m_playTime{};
    bool m_bStartupDone = false;
    int m_nLayouts = 0;
};

// The view while it exists, its windows and the layout mode (0 multi,
// 1 single, 2 quad).
extern CAmbrelView* g_pView;
extern std::array<CVWnd*, CAmbrelView::kCameraWindows> g_apCamWnd;
extern CVBigWnd* g_pBigWnd;
extern std::atomic<int> g_nLayoutMode;

} // namespace kxviewer
