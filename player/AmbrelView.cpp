/*
 * Wires the camera windows, the big window, the layout manager and the playback dialog together
 * and turns commands, timers and posted messages into layout changes. The constructor builds
 * everything except the playback dialog, which a one-shot timer creates later in OnStartup, so
 * much of the code checks whether the dialog exists yet. Commands arrive through OnCommand,
 * whether from keys, menus or the dialog; requests from the services arrive as messages in
 * WindowProc. After a change, PublishState copies the view's state into the services object, and
 * the engine's link is told of the layout mode and the sound output. The destructor takes the
 * parts down in a fixed order, because the windows still read the view while they are deleted.
 */
#include "player/AmbrelView.h"

#include "client/audio/SoundMgr.h"
#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/export/gui/PlaybackSave.h"
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/video/VWndServices.h"
#include "client/settings/gui/DlgSound.h"
#include "client/view/ClockFormat.h"
#include "client/view/ViewSettings.h"
#include "player/AppGlobals.h"
#include "player/LargeView.h"
#include "player/MainFrame.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/ViewFullScreen.h"
#include "player/dialogs/ClipboardHelpDlg.h"
#include "player/dialogs/GeneralSettingsDlg.h"
#include "player/ViewLayoutRules.h"
#include "player/ViewManager.h"
#include "player/ViewerServices.h"
#include "ui/Accelerators.h"
#include "ui/CommandState.h"
#include "ui/FileDialog.h"
#include "ui/InputMapping.h"
#include "ui/MessageBox.h"
#include "ui/ScrollBar.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QLocale>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>

namespace kxviewer {

// The constructor fills these pointers and the destructor sets them back to null; the view owns
// the windows. The layout mode is atomic and is written in OnLayoutModeChanged.
CAmbrelView* g_pView = nullptr;
std::array<CVWnd*, CAmbrelView::kCameraWindows> g_apCamWnd{};
CVBigWnd* g_pBigWnd = nullptr;
std::atomic<int> g_nLayoutMode{0};

namespace {

constexpr int kVkF2 = ui::VK_F1 + 1;
constexpr int kVkF3 = ui::VK_F1 + 2;
constexpr int kVkF4 = ui::VK_F1 + 3;
constexpr int kVkF5 = ui::VK_F1 + 4;
// The order matters: entry i is loaded into m_strStatus[i], and GetNotRecordedText returns index
// 2, which is string 461.
constexpr std::array<uint32_t, 7> kStatusStrings{463, 464, 461, 462, 465, 466, 467};
constexpr uint32_t kDefaultSizeString = 311;
constexpr uint32_t kSizeItemString = 312;
constexpr uint32_t kForwardString = 148;
constexpr uint32_t kRewindString = 149;
// Labels and patterns alternate between the bars, and a double bar ends the list.
constexpr const char* kOpenFilter =
    "All Video Files (*.kxa;*.kxr;*.kxl)|*.kx*|Video Archive (*.kxa)|*.kxa|Recording Files (*.kxr)|*.kxr|"
    "Recording Backup (*.kxl)|*.kxl||";
// The six-window view's slots (x, y), each 160 x 147.
constexpr std::array<std::array<int, 2>, 6> kSixSlots{{{5, 3}, {170, 3}, {5, 153}, {170, 153}, {5, 303}, {170, 303}}};

// Names keep the table's order, so an index found in the result can be passed back to Entry() of
// the same table.
std::vector<std::string> DeviceNames(const CSoundDeviceTable& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.Count(); ++i) {
        names.push_back(table.Entry(i).strName);
    }
    return names;
}

} // namespace

// The settings are loaded before anything that depends on them, such as the link's sound output
// and the first layout. A null frame is allowed: the view then installs no keys and sets no frame
// size.
CAmbrelView::CAmbrelView(CMainFrame* frame, QWidget* parent, Hooks hooks)
    : QWidget(parent), ui::ControlMap(this), m_pFrame(frame), m_hooks(std::move(hooks)) {
    g_pView = this;
    setObjectName(QStringLiteral("view"));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);

    // The clock format is read from the default locale once, so a locale change while the program
    // runs has no effect on it.
    m_bTwelveHourClock = IsTwelveHourFormat(QLocale().timeFormat(QLocale::LongFormat).toStdString());
    for (size_t i = 0; i < kStatusStrings.size(); ++i) {
        m_strStatus[i] = ui::LoadString(kStatusStrings[i]);
    }
    m_osdFont = QFont(QStringLiteral("Arial"));
    m_osdFont.setPixelSize(14);
    m_osdFont.setWeight(QFont::Black);
    LoadSettings();
    m_bSeveralDisplays = QGuiApplication::screens().size() > 1;

    m_pViewManager = std::make_unique<CViewManager>(*this);
    m_pViewManager->SetFullScreenFactory([this] { return std::make_unique<CViewFullScreen>(*this); });
    // The services get this view's target id, which lets them post the WTM_VIEW messages here
    // instead of calling the widgets directly.
    m_services = std::make_shared<CViewerServices>(GetTargetId());
    SetVWndServices(m_services);
    SetFullScreenServices(m_services);

    // OnCreate: the six slots, the windows (hidden), the big window, the scroll bar.
    for (size_t i = 0; i < kSixSlots.size(); ++i) {
        // Each slot is x, y, width, height, in the order OnVScroll passes them to setGeometry.
        m_slots[i] = {kSixSlots[i][0], kSixSlots[i][1], 160, 147};
    }
    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    for (int i = 0; i < kCameraWindows; ++i) {
        // The view is the Qt parent, but the destructor deletes the windows itself so that they go
        // while the view's members are still alive.
        auto* window = new CVWnd(*this, i, this);
        window->setGeometry(0, 0, CVWnd::kDefaultWidth, CVWnd::kDefaultHeight);
        window->hide();
        m_apCamWnd[static_cast<size_t>(i)] = window;
        g_apCamWnd[static_cast<size_t>(i)] = window;
        // Position i in this list belongs to camera window i, so the order must follow the loop.
        pictures.push_back(window->GetPlaybackPicture());
    }
    m_pBigWnd = new CVBigWnd(*this, this);
    m_pBigWnd->setGeometry(CVBigWnd::kDefaultX, CVBigWnd::kDefaultY, CVBigWnd::kDefaultWidth, CVBigWnd::kDefaultHeight);
    g_pBigWnd = m_pBigWnd;
    // The engine's end-of-recordings and step-forward notices go to the dialog.
    m_dialogTarget = std::make_shared<std::atomic<plat::TargetId>>(plat::kNoTarget);
    CCameraPlaybackLink::Handlers handlers;
    handlers.onEndOfRecordings = [target = m_dialogTarget] { plat::PostMessage(target->load(), WTM_PLAYDLG_STOP); };
    handlers.onStepForward = [target = m_dialogTarget] { plat::PostMessage(target->load(), WTM_PLAYDLG_STEPFORWARD); };
    m_link = std::make_shared<CCameraPlaybackLink>(std::move(pictures), std::move(handlers));
    // This relies on LoadSettings having already resolved m_nSoundOutput; -1 means that no output
    // device was found.
    m_link->SetSoundOutput(m_nSoundOutput, m_settings.audioCompression);

    m_pScrollBar = AddScrollBar(kScrollBarId, true);
    m_pScrollBar->setGeometry(334, 3, 12, 448);
    m_pScrollBar->hide();

    if (m_pFrame != nullptr) {
        InstallViewKeys(*m_pFrame);
    }
    LayoutWindows();
    // Start-up waits for the timer so that the file dialog, which blocks, opens from the event
    // loop and not inside this constructor.
    SetOneShotTimer(kStartupTimer, kStartupTimerMs);
    PublishState();
}

// Unqueued, the handler returns what OnCommand returns, so an unknown command counts as unhandled.
// Queued, it returns true before the command has run.
void CAmbrelView::InstallViewKeys(QWidget& window, bool queued, bool escapeLeavesFullScreen) {
    // The document's keys: F2 multi, F3 quad, F4 single, F5 full screen;
    // in the full-screen window Escape leaves it too.
    ui::AcceleratorTable keys = {{ui::FVIRTKEY, kVkF2, ID_MULTI_VIEW},
                                 {ui::FVIRTKEY, kVkF3, ID_QUAD_VIEW},
                                 {ui::FVIRTKEY, kVkF4, ID_SINGLE_VIEW},
                                 {ui::FVIRTKEY, kVkF5, ID_FULL_SCREEN_VIEW}};
    if (escapeLeavesFullScreen) {
        // The command toggles full screen, so Escape is added just for a window that exists in
        // full-screen mode; elsewhere it would switch full screen on.
        keys.Add(ui::FVIRTKEY, ui::VK_ESCAPE, ID_FULL_SCREEN_VIEW);
    }
    ui::InstallAccelerators(window, keys,
                            [this, queued](int commandId) {
                                if (!queued) {
                                    return OnCommand(commandId);
                                }
                                // The view is the context object of the queued call, so Qt drops
                                // the call if the view is destroyed before it is delivered.
                                QMetaObject::invokeMethod(
                                    this, [this, commandId] { OnCommand(commandId); }, Qt::QueuedConnection);
                                return true;
                            });
}

// Order matters here: timer and keys stop first, the settings are saved, the services are
// withdrawn, and then the dialog goes while the link, the layout manager and the windows it works
// with still exist. The windows go last.
CAmbrelView::~CAmbrelView() {
    KillTimer(kStartupTimer);
    if (m_pFrame != nullptr) {
        // The installed key handler captures this view, so an empty table and handler replace it
        // before the view goes.
        ui::InstallAccelerators(*m_pFrame, {}, {});
    }
    // A screen size picked from the menu changes just m_settings, so this save is what carries it
    // to the next run if no settings dialog has stored it earlier.
    SaveViewSettings();
    SetFullScreenServices(nullptr);
    SetVWndServices(nullptr);
    m_pPlaybackDlg.reset();
    m_dialogTarget->store(plat::kNoTarget);
    m_link->SetPlaybackDialog(plat::kNoTarget);
    m_pViewManager.reset();
    // The windows read the view while they go.
    delete m_pBigWnd;
    m_pBigWnd = nullptr;
    g_pBigWnd = nullptr;
    for (size_t i = 0; i < m_apCamWnd.size(); ++i) {
        delete m_apCamWnd[i];
        m_apCamWnd[i] = nullptr;
        g_apCamWnd[i] = nullptr;
    }
    // The pointer is cleared only if it still names this view, so a view created later keeps its
    // own registration.
    if (g_pView == this) {
        g_pView = nullptr;
    }
}

// --- Settings ---

void CAmbrelView::LoadSettings() {
    m_settings = LoadViewSettings(g_strSettingsKey);
    // A stored index outside the menu's range is pulled to the nearest end, for example -3 to 0.
    // The size menu and LayoutWindows use the index without checking it again.
    m_settings.windowCountIndex = std::clamp(m_settings.windowCountIndex, 0, kMaxWindowCountIndex);
    ResolveSoundDevices();
}

// Turns the stored device choices into device ids in two steps: a position in the table, then that
// entry's nId. A choice found at position 2 whose entry has nId 5 gives 5, not 2. A negative
// position gives -1. Without a sound manager the ids stay as they were, -1 at first.
void CAmbrelView::ResolveSoundDevices() {
    if (g_pSoundMgr == nullptr) {
        return;
    }
    const int input = ResolveSoundDevice(DeviceNames(g_pSoundMgr->GetInputDevices()), m_settings.soundDeviceIn);
    const int output = ResolveSoundDevice(DeviceNames(g_pSoundMgr->GetOutputDevices()), m_settings.soundDeviceOut);
    m_nSoundInput = input < 0 ? -1 : g_pSoundMgr->GetInputDevices().Entry(input).nId;
    m_nSoundOutput = output < 0 ? -1 : g_pSoundMgr->GetOutputDevices().Entry(output).nId;
}

void CAmbrelView::SaveViewSettings() {
    // The qualification is needed: inside the class the plain name finds this member function,
    // which hides the free function.
    kxviewer::SaveViewSettings(g_strSettingsKey, m_settings);
}

// Builds a complete snapshot and hands it over in one call. Code that changes the dialog, the
// layout, the play state or the notify settings must call this afterwards, or the services keep
// reporting the old values.
void CAmbrelView::PublishState() {
    if (!m_services) {
        return;
    }
    CViewerServices::State state;
    state.cameraCount = GetCameraCount();
    state.playbackDialog = m_pPlaybackDlg != nullptr;
    state.playbackDialogShown = m_pPlaybackDlg != nullptr && m_pPlaybackDlg->IsShown();
    // Docked means that the dialog is a child widget and not a top-level window, the same test
    // LayoutWindows uses before giving it a slot.
    state.playbackDialogDocked = m_pPlaybackDlg != nullptr && !m_pPlaybackDlg->isWindow();
    if (m_pBigWnd != nullptr) {
        const QRect big(m_pBigWnd->mapToGlobal(QPoint(0, 0)), m_pBigWnd->size());
        // The right and bottom edges are exclusive: left 100 and width 300 give 400, where
        // QRect::right() would give 399.
        state.bigWindow = {big.left(), big.top(), big.left() + big.width(), big.top() + big.height()};
    }
    state.layoutMode = GetLayoutMode();
    state.fullScreen = IsFullScreen();
    state.bigWindowCamera = m_pBigWnd != nullptr ? m_pBigWnd->GetSelectedCamera() : 0;
    state.playState = m_nPlaySpeed;
    state.playTime = m_playTime;
    state.settings.cameraNotifyEnable = m_settings.cameraNotifyEnable;
    state.settings.cameraNotifyPos = m_settings.cameraNotifyPos;
    state.settings.dateTimeNotifyEnable = m_settings.dateTimeNotifyEnable;
    state.settings.dateTimeNotifyPos = m_settings.dateTimeNotifyPos;
    m_services->Publish(state);
    // This is also called after the layout manager is gone or before a start-up is complete, so
    // the quad cameras are published only while a manager exists.
    if (m_pViewManager) {
        std::array<int, 4> quad{};
        for (int q = 0; q < 4; ++q) {
            quad[static_cast<size_t>(q)] = m_pViewManager->GetQuadCamera(q);
        }
        m_services->SetQuadCameras(quad);
    }
}

// --- State the windows read ---

int CAmbrelView::GetLayoutMode() const {
    // The manager does not exist early in the constructor or late in the destructor, while camera
    // windows may still ask. They get the multi layout then.
    return m_pViewManager ? m_pViewManager->GetLayoutMode() : kLayoutMulti;
}

bool CAmbrelView::IsFullScreen() const {
    return m_pViewManager && m_pViewManager->IsFullScreen();
}

int CAmbrelView::GetPlaySpeed() const {
    // An open dialog is asked directly; otherwise the last speed it reported through
    // OnPlaySpeedChanged is used.
    return m_pPlaybackDlg ? m_pPlaybackDlg->GetPlaySpeed() : m_nPlaySpeed;
}

CVWnd* CAmbrelView::GetCameraWindow(int n) const {
    // Out-of-range numbers give null instead of failing, and callers rely on it: scrolling past
    // the last window, a snapshot with camera -1 and posted camera numbers are all filtered here.
    return n >= 0 && n < kCameraWindows ? m_apCamWnd[static_cast<size_t>(n)] : nullptr;
}

void CAmbrelView::RedrawLayoutWindows(int camera) {
    if (m_pViewManager) {
        m_pViewManager->RedrawCamera(camera);
    }
}

// Keeps the layout mode and asks for full screen outright, unlike OnFullScreenView, which toggles
// it. Nothing happens until a playback dialog exists.
void CAmbrelView::SwitchToFullScreen() {
    if (m_pViewManager && m_pPlaybackDlg) {
        m_pViewManager->SetLayout(GetLayoutMode(), true);
    }
}

void CAmbrelView::OnSelectedCamera(int camera) {
    // Recorded sound follows the big window.
    if (m_pPlaybackDlg && camera >= 0) {
        m_pPlaybackDlg->SetAudioChannel(camera);
    }
    PublishState();
}

// The reader's count is limited to the windows that exist, so 70 cameras give 64. Without a
// dialog, player or reader the field answers: 16 at first and 64 once OnStartup has opened the
// dialog.
int CAmbrelView::GetCameraCount() const {
    if (m_pPlaybackDlg) {
        if (CPlayer* player = m_pPlaybackDlg->GetPlayer()) {
            if (const auto reader = player->GetCurrentReader()) {
                return std::clamp(reader->GetCameraCount(), 0, kCameraWindows);
            }
        }
    }
    return m_nCameraCount;
}

QRect CAmbrelView::GetMonitorArea() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // This is the fallback: the primary screen's size placed at the origin, or 1024 x 768 when Qt
    // reports no screen. A successful monitor lookup below replaces it entirely.
    QRect area = primary != nullptr ? QRect(QPoint(0, 0), primary->size()) : QRect(0, 0, 1024, 768);
    MonitorRect monitor;
    if (GetMonitorRect(m_settings.defaultMonitor, &monitor) == S_OK) {
        area = QRect(monitor.left, monitor.top, monitor.right - monitor.left, monitor.bottom - monitor.top);
    }
    return area;
}

std::string CAmbrelView::GetString(uint32_t id) const {
    return ui::LoadString(id);
}

std::string CAmbrelView::FormattedPlayTime() const {
    if (!m_pPlaybackDlg) {
        return {};
    }
    const plat::SYSTEMTIME t = m_pPlaybackDlg->GetPlayTime();
    std::tm tm{};
    // SYSTEMTIME holds the full year and months from 1, while tm counts years from 1900 and months
    // from 0: March 2024 becomes 124 and 2.
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    char text[256] = {};
    // The date and time forms follow the C locale. strftime returns 0 if the text does not fit,
    // which makes the string empty.
    const size_t length = std::strftime(text, sizeof text, "%x %X", &tm);
    return SnapshotCaption(std::string(text, length));
}

std::string CAmbrelView::SpeedText() const {
    // As in SaveViewSettings, the namespace must be named because this member hides the free
    // function.
    return kxviewer::SpeedText(GetPlaySpeed(), ui::LoadString(kForwardString), ui::LoadString(kRewindString));
}

// --- IPlaybackDlgHost ---

CRecManager& CAmbrelView::GetRecManager() {
    return RecManager();
}

CSoundMgr* CAmbrelView::GetSoundMgr() {
    return g_pSoundMgr;
}

// In the windowed multi layout the time is just stored and published. In the other layouts the
// selected camera is redrawn as well.
void CAmbrelView::OnPlaybackTimeChanged(const plat::SYSTEMTIME& time) {
    m_playTime = time;
    PublishState();
    if (GetLayoutMode() != kLayoutMulti || IsFullScreen()) {
        const int shown = m_pBigWnd != nullptr ? m_pBigWnd->GetSelectedCamera() : 0;
        // No null check is needed: both conditions above can hold only when a layout manager
        // exists.
        m_pViewManager->RedrawCamera(shown);
    }
}

void CAmbrelView::OnPlaySpeedChanged(int speed) {
    m_nPlaySpeed = speed;
    PublishState();
}

int CAmbrelView::GetBigWindowChannel() const {
    // Returns -1 when there is no big window, so the caller can tell that from camera 0.
    // PublishState reports 0 in that case.
    return m_pBigWnd != nullptr ? m_pBigWnd->GetSelectedCamera() : -1;
}

void CAmbrelView::SaveSelection(bool mp4, int64_t from, int64_t to, CRecording* recording, CRecExtract* reader,
                                QWidget* owner) {
    const SaveChannels channels = ChannelsOf(reader);
    if (mp4) {
        SaveMP4As(RecManager(), from, to, recording, channels, owner);
    } else {
        SaveArchiveAs(RecManager(), from, to, recording, channels, owner);
    }
}

std::string CAmbrelView::GetProductTitle() const {
    return g_strProductName;
}

// --- Start-up ---

void CAmbrelView::OnTimer(ui::UINT timerId) {
    if (timerId == kStartupTimer) {
        // The timer is stopped before start-up, since OnStartup may wait in the file dialog while
        // the event loop keeps delivering timers.
        KillTimer(kStartupTimer);
        OnStartup();
    }
}

// With a frame the close is posted, so the current handler returns before the frame acts on it.
// The hook, used without a frame, runs at once.
void CAmbrelView::CloseProgram() {
    if (m_pFrame != nullptr) {
        m_pFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    } else if (m_hooks.closeProgram) {
        m_hooks.closeProgram();
    }
}

void CAmbrelView::OnStartup() {
    if (m_bStartupDone) {
        return;
    }
    // The flag is set before the file dialog opens, so a second call made while it waits returns
    // at once. It also stays set after a cancel, so start-up is not tried again.
    m_bStartupDone = true;
    std::string path = g_strOpenFileName;
    if (path.empty()) {
        ui::FileDialogRequest request;
        request.open = true;
        request.defaultExtension = "kxa";
        request.filter = kOpenFilter;
        const std::optional<std::string> chosen = ui::FileDialog(request).DoModal(this);
        if (!chosen) {
            CloseProgram();
            return;
        }
        path = *chosen;
    }
    m_pPlaybackDlg = std::make_unique<CPlaybackDlg>(*this, std::nullopt, path, this);
    // Both the handlers and the link learn the dialog's id before it is shown, so engine notices
    // from then on have a target.
    m_dialogTarget->store(m_pPlaybackDlg->GetTargetId());
    m_link->SetPlaybackDialog(m_pPlaybackDlg->GetTargetId());
    m_pPlaybackDlg->ShowDialog(true);
    // LayoutWindows gives the dialog its slot only while it is docked, so it runs after the layout
    // manager has placed the dialog.
    m_pViewManager->PlacePlaybackDialog();
    LayoutWindows();
    for (CVWnd* window : m_apCamWnd) {
        window->SetZoom(1);
        window->SetZoomPoint(QPoint(80, 60));
        window->Redraw();
    }
    // The 64 windows in rows of two make 32 rows, numbered 0 to 31, and the six slots show a page
    // of three rows.
    m_pScrollBar->SetScrollRange(0, 31);
    m_pScrollBar->SetPageSize(3);
    m_pScrollBar->SetScrollPos(0);
    m_nFirstRow = 0;
    // This replaces the initial 16 used while no reader can give a count. The layout below then
    // decides on the scroll bar with the new value.
    m_nCameraCount = kCameraWindows;
    LayoutWindows();
    m_pBigWnd->DrawPicture();
    PublishState();
    ui::IdleHook::RunNow();
}

// The targets are cleared before the dialog is destroyed, so a notice arriving meanwhile is not
// posted to it. The view stays usable without a dialog, and a second call does nothing.
void CAmbrelView::CloseForExit() {
    if (m_pPlaybackDlg) {
        m_dialogTarget->store(plat::kNoTarget);
        m_link->SetPlaybackDialog(plat::kNoTarget);
        m_pPlaybackDlg.reset();
        PublishState();
    }
}

// --- Layout ---

void CAmbrelView::LayoutWindows() {
    ++m_nLayouts;
    const int n = WindowCountForIndex(m_settings.windowCountIndex);
    const QRect area = GetMonitorArea();
    const ViewPlacement placement =
        PrepareLayout(m_settings.theme, n, {area.left(), area.top(), area.width(), area.height()});
    // The classic frame takes its size class; the full-screen interface's
    // frame already covers its monitor (its own placement).
    if (m_pFrame != nullptr && m_settings.theme != kThemeFullScreenInterface) {
        m_pFrame->SetFrameSize(placement.frame.width, placement.frame.height);
    }
    const auto place = [](QWidget* widget, const SlotRect& r) { widget->setGeometry(r.x, r.y, r.width, r.height); };
    if (m_pPlaybackDlg && !m_pPlaybackDlg->isWindow()) {
        // Docked, the dialog takes its slot whatever its controls would ask for.
        if (QLayout* layout = m_pPlaybackDlg->layout()) {
            layout->setSizeConstraint(QLayout::SetNoConstraint);
        }
        m_pPlaybackDlg->setMinimumSize(0, 0);
        place(m_pPlaybackDlg.get(), placement.playbackDialog);
    }
    place(m_pBigWnd, placement.bigWindow);
    const bool multi = GetLayoutMode() == kLayoutMulti;
    // The loop covers all windows, not just the first n, so that surplus ones are hidden. With n =
    // 16 in the multi layout, windows 0 to 15 are placed and shown and 16 to 63 hidden; in quad or
    // single mode all are hidden.
    for (int i = 0; i < kCameraWindows; ++i) {
        CVWnd* window = m_apCamWnd[static_cast<size_t>(i)];
        if (i < n) {
            place(window, placement.cameras[static_cast<size_t>(i)]);
        }
        window->RecalcRects();
        window->setVisible(multi && i < n);
    }
    if (ScrollBarShown(m_settings.theme, m_settings.windowCountIndex, GetCameraCount(), GetLayoutMode())) {
        // The placement above starts at camera 0, so the scroll position has to return to the
        // first row to match it.
        m_nFirstRow = 0;
        m_pScrollBar->SetScrollPos(0);
        m_pScrollBar->show();
    } else {
        m_pScrollBar->hide();
    }
}

void CAmbrelView::OnScroll(int id, int code, int position) {
    if (id == kScrollBarId) {
        OnVScroll(code, position);
    }
}

// Row r shows windows 2r to 2r + 5. Going from row 0 to row 1 hides windows 0 and 1, moves 2 to 5
// up one row and shows 6 and 7 in the last two slots.
void CAmbrelView::OnVScroll(int code, int position) {
    const int count = GetCameraCount();
    const int row = ScrollRow(m_nFirstRow, code, position, count);
    if (row != m_nFirstRow) {
        // The windows that leave the six slots hide; the next six take them.
        const int old = m_nFirstRow;
        for (int i = 2 * old; i < 2 * old + kScrollSlots; ++i) {
            if (i < 2 * row || i >= 2 * row + kScrollSlots) {
                if (CVWnd* window = GetCameraWindow(i)) {
                    window->hide();
                }
            }
        }
        m_nFirstRow = row;
        for (int k = 0; k < kScrollSlots; ++k) {
            // Slots past the last camera window get null and are skipped: row 31 would fill just
            // two slots, with windows 62 and 63.
            if (CVWnd* window = GetCameraWindow(2 * row + k)) {
                const auto& slot = m_slots[static_cast<size_t>(k)];
                window->setGeometry(slot[0], slot[1], slot[2], slot[3]);
                window->RecalcRects();
                window->show();
            }
        }
    }
    // The position is set even if the row did not change, so the thumb returns to the row actually
    // shown.
    m_pScrollBar->SetScrollPos(m_nFirstRow);
}

void CAmbrelView::wheelEvent(QWheelEvent* event) {
    m_pViewManager->OnMouseWheel(event->angleDelta().y(), event->globalPosition().toPoint());
}

// Copies the manager's new state to the places that cannot ask the view: the atomic global, the
// engine's link and the services.
void CAmbrelView::OnLayoutModeChanged() {
    g_nLayoutMode = GetLayoutMode();
    m_link->SetLayoutMode(GetLayoutMode());
    m_link->SetFullScreen(IsFullScreen());
    PublishState();
}

// Unlike the menu commands, this does not check for a playback dialog; the mode is passed on as
// given.
void CAmbrelView::SetLayout(int mode, bool fullScreen) {
    m_pViewManager->SetLayout(mode, fullScreen);
    AfterLayoutChange();
}

void CAmbrelView::AfterLayoutChange() {
    PublishState();
    ui::IdleHook::RunNow();
}

// Of the three mode commands this one also runs LayoutWindows, because the camera windows are
// visible only in the multi layout and must be placed and shown again. The states are refreshed
// even if the mode was already multi.
void CAmbrelView::OnMultiCameraView() {
    if (!m_pPlaybackDlg) {
        return;
    }
    if (GetLayoutMode() != kLayoutMulti) {
        m_pViewManager->SetLayout(kLayoutMulti, IsFullScreen());
        LayoutWindows();
    }
    AfterLayoutChange();
}

void CAmbrelView::OnQuadCameraView() {
    if (!m_pPlaybackDlg) {
        return;
    }
    if (GetLayoutMode() != kLayoutQuad) {
        m_pViewManager->SetLayout(kLayoutQuad, IsFullScreen());
    }
    AfterLayoutChange();
}

void CAmbrelView::OnSingleCameraView() {
    if (!m_pPlaybackDlg) {
        return;
    }
    if (GetLayoutMode() != kLayoutSingle) {
        m_pViewManager->SetLayout(kLayoutSingle, IsFullScreen());
    }
    AfterLayoutChange();
}

void CAmbrelView::OnFullScreenView() {
    if (!m_pPlaybackDlg) {
        return;
    }
    // The mode is kept and full screen is inverted, so the same command enters and leaves it.
    m_pViewManager->SetLayout(GetLayoutMode(), !IsFullScreen());
    AfterLayoutChange();
}

void CAmbrelView::OnChangeViewMode() {
    // The next mode goes through the ordinary command methods, so their dialog check and refresh
    // apply here too.
    switch (NextViewMode(GetLayoutMode())) {
    case kLayoutQuad:
        OnQuadCameraView();
        break;
    case kLayoutSingle:
        OnSingleCameraView();
        break;
    default:
        OnMultiCameraView();
        break;
    }
}

// --- Menus ---

QPoint CAmbrelView::MenuPoint(int buttonId) const {
    int left = QCursor::pos().x();
    if (m_pFrame != nullptr && m_pFrame->ToolBar() != nullptr) {
        if (const QToolButton* button = m_pFrame->ToolBar()->Button(buttonId)) {
            left = button->mapToGlobal(QPoint(0, 0)).x();
        }
    }
    return {left + 5, mapToGlobal(QPoint(0, 0)).y()};
}

ui::PopupMenu CAmbrelView::BuildViewsMenu() const {
    ui::PopupMenu menu;
    // The text after the tab only displays the key. The binding is made in InstallViewKeys, so a
    // changed key must be changed in both places.
    menu.Add(ID_MULTI_VIEW, "Multi Camera View\tF2");
    menu.Add(ID_QUAD_VIEW, "Quad Camera View\tF3");
    menu.Add(ID_SINGLE_VIEW, "Single Camera View\tF4");
    menu.AddSeparator();
    menu.Add(ID_FULL_SCREEN_VIEW, "Full Screen View\tF5");
    menu.Check(ID_MULTI_VIEW, GetLayoutMode() == kLayoutMulti);
    menu.Check(ID_QUAD_VIEW, GetLayoutMode() == kLayoutQuad);
    menu.Check(ID_SINGLE_VIEW, GetLayoutMode() == kLayoutSingle);
    return menu;
}

void CAmbrelView::ShowViewsMenu(QPoint screenPoint) {
    const int chosen = BuildViewsMenu().Track(this, screenPoint);
    // Zero means that the menu was closed without a choice. The other menus follow the same rule.
    if (chosen != 0) {
        OnCommand(chosen);
    }
}

ui::PopupMenu CAmbrelView::BuildScreenSizeMenu() const {
    ui::PopupMenu menu;
    menu.Add(ID_SCREEN_SIZE_FIRST, ui::LoadString(kDefaultSizeString));
    const std::string format = ui::LoadString(kSizeItemString);
    // An item's command is the first id plus its index, so size 3 is 10103, and OnCommand
    // subtracts the base again. The last id, 10116, leaves room for indices up to 16.
    for (int i = 1; i <= kMaxWindowCountIndex; ++i) {
        menu.Add(ID_SCREEN_SIZE_FIRST + i, ScreenSizeItemText(format, i));
    }
    menu.Check(ID_SCREEN_SIZE_FIRST + m_settings.windowCountIndex, true);
    return menu;
}

void CAmbrelView::OnScreenSizeMenu() {
    const int chosen = BuildScreenSizeMenu().Track(this, MenuPoint(ID_VIEW_SIZE));
    if (chosen != 0) {
        OnCommand(chosen);
    }
}

ui::PopupMenu CAmbrelView::BuildSetupMenu() const {
    ui::PopupMenu menu;
    menu.Add(ID_GENERAL_SETTINGS, "General Settings");
    menu.Add(ID_SOUND_SETTINGS, "Audio/Sound Settings");
    return menu;
}

void CAmbrelView::OnSetupMenu() {
    const int chosen = BuildSetupMenu().Track(this, MenuPoint(ID_SETUP));
    if (chosen != 0) {
        OnCommand(chosen);
    }
}

void CAmbrelView::OnSoundSettings() {
    if (m_hooks.soundSettings) {
        m_hooks.soundSettings(*this);
        return;
    }
    if (g_pSoundMgr == nullptr) {
        return;
    }
    // The shared dialog keeps the player's sound settings under the player's key.
    CViewSettings settings;
    settings.Load(g_strSettingsKey, g_pSoundMgr->GetInputDevices(), g_pSoundMgr->GetOutputDevices());
    CDlgSound dialog({*g_pSoundMgr, settings, g_strSettingsKey, true, FindMixerProgram()}, this);
    if (dialog.DoModal() == ui::IDOK) {
        // The dialog works on its own settings object, so the results are read back from the
        // store. Only the three sound fields are copied; taking everything would lose changes held
        // just in m_settings, such as the screen size.
        const ViewSettings stored = LoadViewSettings(g_strSettingsKey);
        m_settings.soundDeviceIn = stored.soundDeviceIn;
        m_settings.soundDeviceOut = stored.soundDeviceOut;
        m_settings.audioCompression = stored.audioCompression;
        ResolveSoundDevices();
        // The engine is told at once, so a new output device applies without restarting the
        // player.
        m_link->SetSoundOutput(m_nSoundOutput, m_settings.audioCompression);
    }
}

// --- Snapshot ---

void CAmbrelView::OnSnapshot() {
    // Without a playback dialog a snapshot has nothing to copy.
    if (!m_pPlaybackDlg) {
        return;
    }
    // If the hook is set it replaces the player's own help, and the copy follows here whether or
    // not the message is turned on. Otherwise the copy is handed over as a callback.
    if (m_hooks.clipboardHelp) {
        if (m_settings.displayClipboardMessage) {
            m_hooks.clipboardHelp(*this);
        }
        CopySnapshot(-1);
        return;
    }
    ShowClipboardHelpThenCopy(m_settings.displayClipboardMessage, g_strSettingsKey, this, [this] { CopySnapshot(-1); });
}

// The dialog edits a local set of values, and m_settings takes them over only after OK, so a
// cancel leaves the running settings alone. With the hook, a true result means that it changed the
// settings itself and they need saving.
void CAmbrelView::OnGeneralSettings() {
    if (m_hooks.generalSettings) {
        if (m_hooks.generalSettings(*this)) {
            SaveViewSettings();
        }
        return;
    }
    display_settings::DisplayValues values;
    values.anchorEnable = m_settings.anchorEnable;
    values.cameraNotifyEnable = m_settings.cameraNotifyEnable;
    values.dateTimeNotifyEnable = m_settings.dateTimeNotifyEnable;
    values.cameraNotifyPos = m_settings.cameraNotifyPos;
    values.dateTimeNotifyPos = m_settings.dateTimeNotifyPos;
    // OK writes the pages, the theme and the view's own settings in one batch.
    CGeneralSettings dialog({values, g_strSettingsKey,
                             [this, &values](plat::RegBatch& batch) {
                                 // A copy is written so that the fields the dialog does not show,
                                 // such as the sound devices, are stored with their current values
                                 // while m_settings stays unchanged.
                                 ViewSettings settings = m_settings;
                                 settings.anchorEnable = values.anchorEnable;
                                 settings.cameraNotifyEnable = values.cameraNotifyEnable;
                                 settings.dateTimeNotifyEnable = values.dateTimeNotifyEnable;
                                 settings.cameraNotifyPos = values.cameraNotifyPos;
                                 settings.dateTimeNotifyPos = values.dateTimeNotifyPos;
                                 AddViewSettings(batch, g_strSettingsKey, settings);
                             }},
                            this);
    if (dialog.DoModal() == ui::IDOK) {
        m_settings.anchorEnable = values.anchorEnable;
        m_settings.cameraNotifyEnable = values.cameraNotifyEnable;
        m_settings.dateTimeNotifyEnable = values.dateTimeNotifyEnable;
        m_settings.cameraNotifyPos = values.cameraNotifyPos;
        m_settings.dateTimeNotifyPos = values.dateTimeNotifyPos;
        PublishState();
    }
}

bool CAmbrelView::CopySnapshot(int window) {
    if (!m_pPlaybackDlg) {
        return false;
    }
    // A negative number selects the big window's camera. If there is no big window it stays -1,
    // GetCameraWindow returns null and the result is false.
    const int camera = window < 0 ? (m_pBigWnd != nullptr ? m_pBigWnd->GetSelectedCamera() : -1) : window;
    CVWnd* source = GetCameraWindow(camera);
    return source != nullptr && source->HasPicture() && source->CopyToClipboard(FormattedPlayTime());
}

// --- Commands ---

bool CAmbrelView::OnCommand(int commandId) {
    if (commandId >= ID_SCREEN_SIZE_FIRST && commandId <= ID_SCREEN_SIZE_LAST) {
        const int index = commandId - ID_SCREEN_SIZE_FIRST;
        // Choosing the current size again is accepted but does not lay the windows out, which
        // would also reset the scroll position.
        if (index != m_settings.windowCountIndex) {
            m_settings.windowCountIndex = index;
            LayoutWindows();
        }
        return true;
    }
    switch (commandId) {
    case ID_CLIPBOARD:
        OnSnapshot();
        return true;
    case ID_QUAD_VIEW:
        OnQuadCameraView();
        return true;
    case ID_SINGLE_VIEW:
        OnSingleCameraView();
        return true;
    case ID_MULTI_VIEW:
        OnMultiCameraView();
        return true;
    case ID_FULL_SCREEN_VIEW:
        OnFullScreenView();
        return true;
    case ID_VIEW_SIZE:
        OnScreenSizeMenu();
        return true;
    case ID_VIEWS:
        OnChangeViewMode();
        return true;
    case ID_SETUP:
        OnSetupMenu();
        return true;
    case ID_GENERAL_SETTINGS:
        OnGeneralSettings();
        return true;
    case ID_SOUND_SETTINGS:
        OnSoundSettings();
        return true;
    case ID_APP_EXIT:
        CloseProgram();
        return true;
    default:
        // False tells the caller that the command is not one of the view's.
        return false;
    }
}

bool CAmbrelView::OnUpdateCommand(ui::CmdUI& cmd) {
    switch (cmd.id) {
    case ID_CLIPBOARD:
    case ID_APP_EXIT:
    case ID_VIEWS:
        cmd.Enable(true);
        return true;
    case ID_VIEW_SIZE:
    case ID_SETUP:
        // Sizes and setup can be reached from the tool bar only in the multi layout.
        cmd.Enable(GetLayoutMode() == kLayoutMulti);
        return true;
    default:
        return false;
    }
}

// Handles the messages the services post from other threads. Since windows may have gone or
// numbers may be out of range by the time a message arrives, the handlers check before they act.
ui::LRESULT CAmbrelView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // The cast restores negative numbers: a posted -1 arrives as a huge unsigned WPARAM and
    // becomes -1 again.
    const int value = static_cast<int>(wParam);
    switch (message) {
    case WTM_VIEW_SELECT_BIG:
        if (m_pBigWnd != nullptr && GetCameraWindow(value) != nullptr) {
            m_pBigWnd->SetSelectedCamera(value);
        }
        return 0;
    case WTM_VIEW_REDRAW_BIG:
        if (m_pBigWnd != nullptr) {
            m_pBigWnd->DrawPicture();
        }
        return 0;
    case WTM_VIEW_CAMERA_UPDATE:
        for (int i = 0; i < kCameraWindows; ++i) {
            // A negative number updates every camera. Each match redraws its own window and then
            // whatever the current layout shows of that camera.
            if (value < 0 || value == i) {
                m_apCamWnd[static_cast<size_t>(i)]->Redraw();
                RedrawLayoutWindows(i);
            }
        }
        return 0;
    case WTM_VIEW_SHOW_PLAYBACK:
        if (m_pPlaybackDlg) {
            m_pPlaybackDlg->ShowDialog(wParam != 0);
            PublishState();
        }
        return 0;
    case WTM_VIEW_SNAPSHOT:
        CopySnapshot(value);
        return 0;
    case WTM_VIEW_SHOW_WINDOW:
        // The cast gives both branches a common type. A negative number means the big window, and
        // a number of 64 or more gives null and is ignored.
        if (QWidget* window = value < 0 ? static_cast<QWidget*>(m_pBigWnd) : GetCameraWindow(value)) {
            window->setVisible(lParam != 0);
        }
        return 0;
    case WTM_VIEW_BIG_WHEEL:
        if (m_pBigWnd != nullptr) {
            m_pBigWnd->OnMouseWheel(value);
        }
        return 0;
    case WTM_VIEW_PLACE_PLAYBACK:
        // The dialog's docked state and visibility are part of the published state, so publishing
        // follows the placement.
        m_pViewManager->PlacePlaybackDialog();
        PublishState();
        return 0;
    default:
        return ui::Window::WindowProc(message, wParam, lParam);
    }
}

} // namespace kxviewer
