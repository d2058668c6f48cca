#include "client/view/ViewPlayback.h"

#include "client/audio/SoundMgr.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/export/gui/PlaybackSave.h"
#include "client/core/ProgramGlobals.h"
#include "client/playback/PlayerServices.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/recording/RecManager.h"
#include "client/video/BigWnd.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/ViewManager.h"
#include "client/view/AmbrelView.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "client/view/DeskCounts.h"
#include "client/view/DialogStacking.h"
#include "client/view/TaskWizardDesk.h"
#include "platform/messages/MessageTarget.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QScreen>

#include <algorithm>
#include <atomic>

// The camera windows as the player sees them, and the recording manager's
// notices for the dialog. Workers call it; it reaches the dialog only by
// posting to its target id.
class CViewPlayerView : public IPlayerView, public IRecPlaybackSink {
public:
    CViewPlayerView(std::shared_ptr<CViewServices> services, int soundDevice)
        : m_services(std::move(services)), m_nSoundDevice(soundDevice) {}

    void SetDialog(plat::TargetId dialog) { m_dialog = dialog; }

    int GetCameraWindowCount() const override { return m_services->GetCameraCount(); }
    std::shared_ptr<CPlaybackPicture> GetPlaybackPicture(int window) override {
        const auto w = GetVWnd(window);
        return w ? w->GetPlaybackPicture() : nullptr;
    }
    // The player calls this when a window's picture came or went: the window
    // then shows a played-back picture, or "Not Recorded".
    void InvalidateCameraWindow(int window) override {
        if (const auto w = GetVWnd(window)) {
            const auto picture = w->GetPlaybackPicture();
            bool has = false;
            if (picture->lock.Lock("CViewPlayerView::InvalidateCameraWindow")) {
                has = picture->hasPicture;
                picture->lock.Unlock();
            }
            w->ModifyState([has](VWndCameraState& s) { s.bShowingPlayback = has ? 1 : 0; });
            plat::PostMessageCoalesced(w->GetTargetId(), WTM_PLAYFRAME);
        }
    }
    void SetCameraCaption(int window, const std::string& caption) override {
        if (const auto w = GetVWnd(window)) {
            w->SetCaption(caption);
        }
    }
    int GetLayoutMode() const override { return g_nLayoutMode.load(); }
    bool IsFullScreenDisplay() const override { return m_bFullScreen.load(); }
    void InPlaybackMode(const std::function<void()>& action) override { m_services->WithPlaybackMode(action); }
    plat::TargetId GetPlaybackDialog() const override { return m_dialog.load(); }
    void OnEndOfRecordings() override { plat::PostMessage(m_dialog.load(), WTM_PLAYDLG_STOP); }
    void StepForwardCommand() override { plat::PostMessage(m_dialog.load(), WTM_PLAYDLG_STEPFORWARD); }
    int GetSoundOutputDevice() const override { return m_nSoundDevice; }
    int GetPlaybackSoundFormat() const override { return 0; }

    // --- IRecPlaybackSink (the manager's thread) ---
    void OnRecordingChanged(uint64_t recordingId) override {
        plat::PostMessage(m_dialog.load(), WTM_PLAYDLG_RECCHANGED, static_cast<plat::WPARAM>(recordingId));
    }
    void OnRecordingRemoved(uint64_t recordingId, uint64_t fileId) override {
        plat::PostMessage(m_dialog.load(), WTM_PLAYDLG_RECREMOVED, static_cast<plat::WPARAM>(recordingId),
                          static_cast<plat::LPARAM>(fileId));
    }

    // The view manager's full-screen flag, mirrored on the user-interface thread.
    void SetFullScreen(bool on) { m_bFullScreen = on; }

private:
    const std::shared_ptr<CViewServices> m_services;
    const int m_nSoundDevice;
    std::atomic<plat::TargetId> m_dialog{plat::kNoTarget};
    std::atomic<bool> m_bFullScreen{false};
};

namespace {

// A window's picture of an ended playback: the window shows none, and the
// player of the next playback finds none, so that its first picture marks the
// window as showing one again (a picture left from before would not).
void ForgetPlayedPicture(CVWnd& window) {
    if (const auto picture = window.GetPlaybackPicture();
        picture && picture->lock.Lock("CViewPlayback::ForgetPlayedPicture")) {
        picture->hasPicture = false;
        picture->lock.Unlock();
    }
    window.ModifyState([](VWndCameraState& s) { s.bShowingPlayback = 0; });
}

} // namespace

CViewPlayback::CViewPlayback(CAmbrelView& view, std::shared_ptr<CViewServices> services, CRecManager& manager)
    : m_view(view), m_services(std::move(services)), m_manager(manager),
      m_playerView(std::make_shared<CViewPlayerView>(m_services, m_view.Settings()->Get().OutputDeviceId)) {}

CViewPlayback::~CViewPlayback() {
    Close();
}

std::shared_ptr<IRecPlaybackSink> CViewPlayback::Sink() const {
    return m_playerView;
}

std::shared_ptr<IPlayerView> CViewPlayback::GetPlayerView() {
    return m_playerView;
}

CSoundMgr* CViewPlayback::GetSoundMgr() {
    return g_pSoundMgr;
}

QWidget* CViewPlayback::GetMessageOwner() {
    return &m_view;
}

bool CViewPlayback::IsTwelveHourClock() const {
    return m_view.IsTwelveHourClock();
}

void CViewPlayback::OnPlaybackTimeChanged(const plat::SYSTEMTIME& time) {
    // The tiles draw the speed note and the time from the mirror.
    m_services->SetPlayState(m_dialog ? m_dialog->GetPlaySpeed() : 0, time);
    // A block's pictures reach the tiles before its time does: while playing
    // the next block draws the stamp, but a still picture (the first one, a
    // step, a seek while stopped) would keep the time it was drawn with.
    const int state = m_dialog ? m_dialog->GetPlayState() : playdlg::kStateStopped;
    if (state != playdlg::kStatePlaying && state != playdlg::kStateFastForward &&
        state != playdlg::kStateFastRewind) {
        // Composed again, not only repainted: a tile draws what it composed.
        if (CFullScreenList* screens = m_view.GetFullScreenList()) {
            for (int n = 1; n <= screens->GetCount(); ++n) {
                if (CFullScreen* screen = screens->GetWindow(n)) {
                    screen->RedrawTiles();
                }
            }
        }
    }
}

void CViewPlayback::OnPlaySpeedChanged(int speed) {
    m_services->SetPlayState(speed, m_services->GetPlayTime());
    m_view.RedrawTilesNow();
}

void CViewPlayback::RunHostCommand(int commandId) {
    if (commandId == CPlaybackDlg::kCreateCd) {
        m_view.OnCreateDiscFromPlayback();
        return;
    }
    m_view.OnCommand(commandId);
}

int CViewPlayback::GetBigWindowChannel() const {
    return m_services->GetBigWindowCamera();
}

void CViewPlayback::SaveSelection(bool mp4, int64_t from, int64_t to, CRecording* recording, CRecExtract* reader,
                                  QWidget* owner) {
    const SaveChannels channels = ChannelsOf(reader);
    if (mp4) {
        SaveMP4As(m_manager, from, to, recording, channels, owner, [this] { RepaintViewNow(); });
    } else {
        SaveArchiveAs(m_manager, from, to, recording, channels, owner);
    }
}

plat::TargetId CViewPlayback::GetMainWindowTarget() const {
    // The frame takes note of the play time and does nothing with it.
    return hostcomm::GetMainWndTarget();
}

void CViewPlayback::RepaintViewNow() {
    ++m_nViewRepaints;
    m_view.repaint();
    if (CFullScreenList* screens = m_view.GetFullScreenList()) {
        for (int n = 1; n <= screens->GetCount(); ++n) {
            if (CFullScreen* screen = screens->GetWindow(n)) {
                screen->InvalidateTiles();
                screen->repaint();
            }
        }
    }
    if (CVBigWnd* big = m_view.GetBigWindow()) {
        big->repaint();
    }
}

std::string CViewPlayback::GetProductTitle() const {
    return g_strProductName;
}

bool CViewPlayback::IsRecorded(const plat::SYSTEMTIME& time) {
    std::lock_guard guard(m_manager.GetLock());
    return m_manager.HasRecordingAt(time);
}

std::optional<std::string> CViewPlayback::AskArchiveFile() {
    ui::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = "kxa";
    request.filter = "Video Archive (*.kxa)|*.kxa||";
    return ui::FileDialog(request).DoModal(&m_view);
}

void CViewPlayback::PrepareForPlayback() {
    m_view.PrepareForPlayback();
}

bool CViewPlayback::Open(std::optional<plat::SYSTEMTIME> at) {
    if (m_dialog) {
        return false;
    }
    // The desk changes (reconnects off, sound stopped) only once playback
    // really opens: a declined or uncovered request leaves it as it was.
    std::string archive;
    if (at) {
        if (!IsRecorded(*at)) {
            return false;
        }
    } else if (!m_manager.HasRecordings()) {
        if (ui::MessageBox(&m_view, kNoRecordingsText, kNoRecordingsCaption,
                           ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES) {
            return false;
        }
        const auto path = AskArchiveFile();
        if (!path) {
            return false;
        }
        archive = *path;
    }
    PrepareForPlayback();
    const int count = m_services->GetCameraCount();
    for (int i = 0; i < count; ++i) {
        if (const auto w = GetVWnd(i)) {
            ForgetPlayedPicture(*w);
            w->m_nPlayZoom = 1;
            w->m_nPlayZoomCenterX = 80;
            w->m_nPlayZoomCenterY = 60;
            w->RefreshViews();
        }
    }
    if (const auto manager = m_view.GetViewManager()) {
        m_playerView->SetFullScreen(manager->IsFullScreen());
    }
    m_dialog = std::make_unique<CPlaybackDlg>(*this, at, archive, &m_view);
    m_playerView->SetDialog(m_dialog->GetTargetId());
    m_services->SetPlaybackMode(true);
    auto hooks = std::make_shared<CViewServices::PlaybackDialogHooks>();
    hooks->isShown = [this] { return m_dialog && m_dialog->IsShown(); };
    hooks->show = [this](bool show) {
        if (m_dialog) {
            m_dialog->ShowDialog(show);
        }
    };
    hooks->isDocked = [this] { return m_dialog && m_bDocked; };
    hooks->dock = [this] { Dock(); };
    hooks->floatUp = [this](const std::string& title) {
        if (m_dialog) {
            m_dialog->setParent(&m_view, Qt::Tool | Qt::WindowStaysOnTopHint);
            m_dialog->setWindowTitle(QString::fromStdString(title));
            m_dialog->ShowDialog(true);
            if (CDialogStacking* stacking = m_view.GetDialogStacking()) {
                stacking->PlaceOver(m_dialog.get());
            }
            m_bDocked = false;
        }
    };
    m_services->SetPlaybackDialog(std::move(hooks));
    m_view.OnPlaybackLayout();
    // Still inside the view (which the video windows cover) unless the layout
    // docked or floated it: the controls always stand on their own.
    if (!m_dialog->isWindow()) {
        Dock();
    }
    return true;
}

void CViewPlayback::Dock() {
    if (!m_dialog) {
        return;
    }
    // The main view itself is only the frame's bar here, so the dialog stands
    // above the desk in the bottom-right corner of the view's screen.
    m_dialog->setParent(&m_view, Qt::Tool | Qt::WindowStaysOnTopHint);
    m_dialog->setWindowTitle("Playback");
    // On the screen the operator uses, over its video window.
    CDialogStacking* stacking = m_view.GetDialogStacking();
    const QWidget* video = stacking != nullptr ? stacking->OperatorsWindow() : nullptr;
    const QScreen* screen = video != nullptr ? video->screen() : m_view.screen();
    const QSize size = m_dialog->sizeHint();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    m_dialog->setGeometry(std::max(area.left(), area.right() - size.width()),
                          std::max(area.top(), area.bottom() - size.height()), size.width(), size.height());
    m_dialog->ShowDialog(true);
    if (stacking != nullptr) {
        stacking->PlaceOver(m_dialog.get());
    }
    m_dialog->raise();
    m_bDocked = true;
}

void CViewPlayback::Close() {
    if (!m_dialog) {
        return;
    }
    m_services->SetPlaybackMode(false);
    m_view.SetViewLayoutMode(0);
    m_services->SetPlaybackDialog(nullptr);
    m_playerView->SetDialog(plat::kNoTarget);
    m_services->SetPlayState(0, {});
    m_dialog.reset();
    const int count = m_services->GetCameraCount();
    for (int i = 0; i < count; ++i) {
        if (const auto w = GetVWnd(i)) {
            ForgetPlayedPicture(*w);
            w->RefreshViews();
        }
    }
    m_view.OnPlaybackLayout();
}

void CViewPlayback::PlayAt(const plat::SYSTEMTIME& time) {
    if (!m_dialog) {
        Open(time);
        return;
    }
    if (IsRecorded(time)) {
        m_dialog->GoToTime(time);
    }
}

int CViewPlayback::GetPlaybackState() const {
    return m_dialog ? m_dialog->GetPlaySpeed() : 0;
}

// --- The view's side ---

void CAmbrelView::OnPlayback() {
    if (m_playback->IsOpen()) {
        CloseLocalPlayback();
    } else {
        OpenLocalPlayback();
    }
}

bool CAmbrelView::OpenLocalPlayback(std::optional<plat::SYSTEMTIME> at) {
    return m_playback && m_playback->Open(at);
}

void CAmbrelView::CloseLocalPlayback() {
    if (m_playback) {
        m_playback->Close();
    }
}

void CAmbrelView::PlayRecordingAt(const plat::SYSTEMTIME& time) {
    if (m_playback) {
        m_playback->PlayAt(time);
    }
}

int CAmbrelView::GetPlaybackState() const {
    return m_playback ? m_playback->GetPlaybackState() : 0;
}

void CAmbrelView::PrepareForPlayback() {
    m_desk.Counts()->SetCameraCount(CDeskCounts::kMaxCameras);
    m_desk.BlockReconnects();
    // The rest is skipped while the status window shows its connection
    // window; this program has none, so it always runs.
    if (g_pSoundMgr != nullptr) {
        g_pSoundMgr->StopCapture(kAllSoundChannels);
        g_pSoundMgr->StopPlayback();
    }
    // The status window's entry buttons follow the command states.
    RefreshCommandStates();
    if (m_pCallWin) {
        m_pCallWin->Directory().ClearReconnectFlag();
    }
}

void CAmbrelView::OnCreateDiscFromPlayback() {
    // Filling the wizard readies the view for playback.
    if (m_taskWizard) {
        m_taskWizard->OnCommand(taskwizard::kCommandDisc);
    }
}

void CAmbrelView::OnPlaybackLayout() {
    m_pViewManager->ArrangeWindows();
    OnLayoutChanged();
    if (m_pBigWnd) {
        m_pBigWnd->update();
    }
    RedrawTiles();
}
