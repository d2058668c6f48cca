// The main view's operator commands: the command rule's inputs, the handlers
// of the view's own commands, the operator lock, the host controls and the
// drop-down menus.
#include "client/view/AmbrelView.h"
#include "client/view/DialogStacking.h"

#include "client/core/ProgramGlobals.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/recording/RecManagerServices.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/MainFrame.h"
#include "client/shell/RecManagerService.h"
#include "client/video/BigWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/ViewManager.h"
#include "client/view/AudioRouting.h"
#include "client/view/DeskToolbars.h"
#include "client/view/HostControlRules.h"
#include "client/view/SnapshotDesk.h"
#include "client/view/ViewAudio.h"
#include "client/view/ViewDialogs.h"
#include "client/view/ViewMenus.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/StringTable.h"

#include <algorithm>
#include <utility>

namespace {
// String table id of the question OnSchedulerMode asks before it switches the host's scheduler on.
constexpr uint32_t kSchedulerWarning = 165;
}

// --- The rule's inputs ---

viewcmd::Inputs CAmbrelView::CommandInputs() const {
    // Gathers one set of values for the command rule, so UpdateCommand and the settings menu judge
    // from the same facts. Each field is read once, without a common lock, so values that other
    // threads change may come from slightly different moments.
    viewcmd::Inputs in;
    in.locked = m_bLocked;
    in.playback = IsPlaybackMode();
    in.viewState = g_nViewState.load();
    in.layoutMode = g_nLayoutMode.load();
    const CConnectionMngr* sessions = m_pConnectionMngr.get();
    // Without a connection manager every session-based input is false, because each test stops at
    // the null check.
    in.sessions = sessions != nullptr && sessions->HasSessions();
    in.loggedIn = sessions != nullptr && sessions->IsAnyConnected();
    in.recording = g_RecManager.IsRecording();
    in.canRecord = sessions != nullptr && sessions->CanAnyRecord();
    in.audioAllowed = sessions != nullptr && CAudioRouting::IsAudioMenuEnabled(sessions->IsAnyAudioAllowed());
    in.hostControl = IsHostControlAvailable();
    in.changePasswordOpen = m_bChangePasswordOpen;
    in.remotePlaybackOpen = m_bRemotePlaybackOpen;
    in.autoHideToolbar = m_settings->Get(&ViewSettingsValues::AutoHideToolbar);
    in.snapshotManagerVisible = m_snapshots && m_snapshots->IsManagerVisible();
    in.audio = m_audio != nullptr;
    in.receiving = m_audio && m_audio->Routing().IsReceiving();
    in.sending = m_audio && m_audio->Routing().IsSending();
    return in;
}

bool CAmbrelView::UpdateCommand(ui::CmdUI& cmd, viewcmd::Surface surface, bool primaryToolbar) {
    viewcmd::Inputs in = CommandInputs();
    // CommandInputs leaves this field alone since only the caller knows which toolbar is asking,
    // so it has to be set before the rule runs.
    in.primaryToolbar = primaryToolbar;
    const viewcmd::State state = viewcmd::CommandState(cmd.id, in, surface);
    // An id the rule doesn't know leaves the control untouched, and false tells the caller so.
    if (!state.handled) {
        return false;
    }
    cmd.Enable(state.enabled);
    // Check mark and text are optional results. A value of false still calls SetCheck(0), while an
    // absent value makes no call and leaves the control's mark as it was.
    if (state.checked) {
        cmd.SetCheck(*state.checked ? 1 : 0);
    }
    if (state.text) {
        cmd.SetText(*state.text);
    }
    return true;
}

void CAmbrelView::UpdateViewControls() {
    if (m_toolbars) {
        m_toolbars->UpdateAll();
    }
}

void CAmbrelView::RunFrameCommand(int commandId) {
    m_frame.OnFrameCommand(commandId);
}

// --- Commands ---

bool CAmbrelView::OnViewCommand(int commandId) {
    using namespace viewcmd;
    // Output commands form a half-open id range, so they are sorted out before the switch:
    // kFirstOutput + 2 toggles output 2. The answer can still be false when the host has fewer
    // outputs than there are ids.
    if (commandId >= kFirstOutput && commandId < kFirstOutput + kOutputSlots) {
        return ToggleDigitalOutput(commandId - kFirstOutput);
    }
    switch (commandId) {
    case kPlayback:
        OnPlayback();
        return true;
    case kMultiCameraView:
    case kSingleCameraView:
    case kQuadCameraView:
        // Layout modes are numbered 0 for multi-camera, 1 for single and 2 for quad;
        // SetViewLayoutMode and g_nLayoutMode use the same numbers.
        SetViewLayoutMode(commandId == kMultiCameraView ? 0 : (commandId == kSingleCameraView ? 1 : 2));
        return true;
    case kViews:
        m_frame.ShowToolBarDropDown(commandId);
        return true;
    case kChangePassword:
        // The flag is up only while the dialog call runs. A repeated command in that time opens
        // nothing yet still counts as handled, and CommandInputs passes the flag on to the rule.
        if (!m_bChangePasswordOpen) {
            m_bChangePasswordOpen = true;
            m_dialogs->ChangePassword();
            m_bChangePasswordOpen = false;
        }
        return true;
    case kGeneralSettings:
        if (m_dialogs->RunSettings(commandId)) {
            ShowFullScreenControls(true);
        }
        // Saved whatever RunSettings returned; only the refresh of the full-screen controls
        // depends on its result.
        m_settings->Save(g_strSettingsKey);
        return true;
    case kRecordingSettings:
    case kSoundSettings:
    case kMonitorsConfiguration:
    case kUpdateSoftware:
        m_dialogs->RunSettings(commandId);
        return true;
    case kRemoteAccess:
        RunModemDialog();
        return true;
    case kSetup:
    case kHostControl:
    case kSoundOptions:
    case kTasks:
        // A plain click on these buttons drops their menus down.
        m_frame.ShowToolBarDropDown(commandId);
        return true;
    case kRemotePlayback:
        OnRemotePlayback();
        return true;
    case kHostArchive:
        OnHostArchive();
        return true;
    case kScheduler:
        OnSchedulerMode();
        return true;
    case kAlarms:
        OnEnableAlarms();
        return true;
    case kHostRecording:
        OnHostRecording();
        return true;
    case kHostAudio:
        OnHostAudio();
        return true;
    case kLock:
        OnLockUnlock();
        return true;
    case kFullScreenView:
        // The video windows to the front, over whatever came before them.
        if (m_dialogStacking) {
            m_dialogStacking->BringVideoToFront();
        }
        return true;
    case kRecord:
        OnRecord();
        return true;
    case kConnectionWindow:
        RefreshCommandStates();
        return true;
    case kCameraPickList:
        ShowCameraSearch(0);
        return true;
    case kToolbarLogin:
        LogIn();
        return true;
    case kToolbarLogout:
        LogOff();
        return true;
    case kToolbarAutoHide:
        ToggleAutoHideToolbar();
        return true;
    default:
        return false;
    }
}

bool CAmbrelView::RunModemDialog() {
    return m_dialogs->RunSettings(viewcmd::kRemoteAccess);
}

void CAmbrelView::SetViewLayoutMode(int mode) {
    // No layout change while remote playback runs; a single camera or a quad
    // needs something to show.
    if (g_nLayoutMode.load() == mode || m_bRemotePlaybackOpen) {
        return;
    }
    // Going back to mode 0 needs no connection, and in playback mode modes 1 and 2 don't either.
    if (mode != 0 && !IsPlaybackMode() && !IsAnyConnected()) {
        return;
    }
    m_pViewManager->SetLayoutMode(mode, m_pViewManager->IsFullScreen());
    // Written after the view manager has switched, so the early return above and CommandInputs see
    // the new mode from here on.
    g_nLayoutMode = mode;
    OnLayoutChanged();
    ui::IdleHook::RequestPass();
}

void CAmbrelView::OnRecord() {
    // Start and stop are posted to the recording manager's thread, so this returns without waiting
    // for the recording state to change.
    if (g_RecManager.IsRecording()) {
        // A locked desk may start recording but not stop it.
        if (!m_bLocked) {
            g_RecManager.PostThreadMessage(WTM_RECSTOP, 0, 0);
        }
    } else {
        g_RecManager.PostThreadMessage(WTM_RECSTART, 0, 0);
    }
}

// --- Operator lock ---

void CAmbrelView::OnLockUnlock() {
    // Locking asks nothing; unlocking needs a successful login, and a refused or cancelled one
    // leaves the desk locked. The command states are refreshed in either case.
    if (m_bLocked) {
        if (m_dialogs->AskLogin()) {
            SetLocked(false);
        }
    } else {
        SetLocked(true);
    }
    RefreshCommandStates();
}

void CAmbrelView::LogIn() {
    // Asks even when the desk is already unlocked. A failed login changes neither the lock nor the
    // toolbars.
    if (!m_dialogs->AskLogin()) {
        return;
    }
    SetLocked(false);
    if (m_toolbars) {
        m_toolbars->ShowLoginStateAll(true);
    }
    ShowFullScreenControls(!AreAllBarsAutoHidden());
}

void CAmbrelView::LogOff() {
    // The counterpart of LogIn, without a question: lock first, then the toolbars' login state,
    // then the full-screen controls according to whether all bars hide themselves.
    SetLocked(true);
    if (m_toolbars) {
        m_toolbars->ShowLoginStateAll(false);
    }
    ShowFullScreenControls(!AreAllBarsAutoHidden());
}

void CAmbrelView::ToggleAutoHideToolbar() {
    // The flip happens inside Modify, so the old value is read and the new one written in one call
    // on the settings.
    m_settings->Modify([](ViewSettingsValues& v) { v.AutoHideToolbar = !v.AutoHideToolbar; });
    ShowFullScreenControls(true);
}

// --- Host controls ---

std::shared_ptr<CKXCommRemote> CAmbrelView::GetSingleSession() const {
    // Gives the session that single-host commands go to, or null without a manager or while a
    // group is connected. Callers must test the result; the shared pointer they hold keeps the
    // session alive while they use it, even across a modal dialog.
    if (!m_pConnectionMngr || m_desk.IsGroupConnected()) {
        return nullptr;
    }
    return m_pConnectionMngr->GetSessionAt(0);
}

bool CAmbrelView::IsAnyAlarmed() const {
    // Empty window slots are skipped, and the first active alarm ends the search.
    for (int i = 0; i < kCameraWindows; ++i) {
        const auto window = GetVWnd(i);
        if (window && window->GetState().bAlarmActive != 0) {
            return true;
        }
    }
    return false;
}

bool CAmbrelView::IsHostControlAvailable() const {
    return hostcontrol::IsHostControlAvailable(m_services->GetMirror(), IsAnyConnected(), m_desk.IsGroupConnected(),
                                               IsAnyAlarmed());
}

ui::PopupMenu CAmbrelView::BuildHostOptionsMenu() const {
    // An empty menu stands for "nothing to offer"; ShowHostOptionsMenu checks for it before
    // tracking.
    if (!IsAnyConnected()) {
        return {};
    }
    return viewmenus::HostOptionsMenu(
        hostcontrol::BuildHostMenu(m_services->GetMirror(), m_desk.IsGroupConnected(), IsAnyAlarmed()));
}

void CAmbrelView::OnEnableAlarms() {
    // Sends the opposite of the mirrored host state: AlarmsOn() true sends false. The mirror is
    // only read here, not updated. The recording and audio handlers below work the same way, and
    // with a group connected all three send nothing.
    if (const auto session = GetSingleSession()) {
        session->SendEnableAlarm(!m_services->GetMirror().AlarmsOn());
    }
}

void CAmbrelView::OnHostRecording() {
    if (const auto session = GetSingleSession()) {
        session->SendEnableRecord(!m_services->GetMirror().HostRecordingOn());
    }
}

void CAmbrelView::OnHostAudio() {
    if (const auto session = GetSingleSession()) {
        session->SendEnableAudio(!m_services->GetMirror().HostAudioOn());
    }
}

void CAmbrelView::OnSchedulerMode() {
    const auto session = GetSingleSession();
    if (!session) {
        return;
    }
    const bool on = m_services->GetMirror().SchedulerOn();
    // Only switching on asks for confirmation; when the scheduler is on, the test stops at !on and
    // no box appears. The state was read before the question, so what is sent matches what the
    // operator was asked about even if the mirror changes meanwhile.
    if (!on && ui::MessageBox(this, ui::LoadString(kSchedulerWarning), g_strProductName,
                              ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION) != ui::IDOK) {
        return;
    }
    session->SendEnableScheduler(!on);
}

bool CAmbrelView::ToggleDigitalOutput(int output) {
    // One copy of the mirror serves both the range check and the state, so count and entry belong
    // together. With outputCount 4, outputs 0 to 3 pass and output 4 returns false.
    const HostStateMirror mirror = m_services->GetMirror();
    if (mirror.outputCount < 1 || output < 0 || output >= mirror.outputCount) {
        return false;
    }
    if (const auto session = GetSingleSession()) {
        // Any non-zero state is sent as 0 and a zero state as 1. The command counts as handled
        // even when there is no single session to send to.
        session->SendDigOutSettings(output, mirror.outputs[static_cast<size_t>(output)].state != 0 ? 0 : 1);
    }
    return true;
}

void CAmbrelView::TriggerDigitalOutput(uint32_t value) {
    if (const auto session = GetSingleSession()) {
        session->SendDigOutSettingsExBoard(static_cast<int>(value));
    }
}

// --- Picture adjustment ---

namespace {

// The session that shows a camera window, or none.
std::shared_ptr<CKXCommRemote> SessionOfWindow(int window) {
    // A negative index means no window, which is what ClosePictureDialog passes once its window
    // has been given up. A session of another type also ends as null through the cast.
    const auto w = window >= 0 ? GetVWnd(window) : nullptr;
    return w ? std::dynamic_pointer_cast<CKXCommRemote>(w->GetSession()) : nullptr;
}

} // namespace

void CAmbrelView::ShowPictureDialog() {
    // At most one picture dialog exists at a time, and it opens only in view state 2 with layout
    // mode 0.
    if (g_nViewState.load() != 2 || g_nLayoutMode.load() != 0 || m_pictureDlg || !m_pBigWnd) {
        return;
    }
    const int window = m_pBigWnd->GetCamera();
    if (window < 0) {
        return;
    }
    m_pictureDlg = m_dialogs->MakePictureDialog(window);
    // Kept because the big window may show another camera by the time the dialog closes;
    // ClosePictureDialog works from this number.
    m_nPictureWindow = window;
    m_services->SetPictureDialogOpen(m_pictureDlg != nullptr);
}

void CAmbrelView::ClosePictureDialog() {
    // The dialog is destroyed before the settings are sent, so anything its destruction changes is
    // already in place.
    m_pictureDlg.reset();
    m_services->SetPictureDialogOpen(false);
    // The dialog's own camera: what it set (or put back) belongs to it.
    const int window = std::exchange(m_nPictureWindow, -1);
    // A second close finds window -1, gets no session and sends nothing.
    if (const auto session = SessionOfWindow(window); session && session->IsLoggedIn()) {
        session->SendCameraSettings(window);
    }
}

void CAmbrelView::ShowCameraSearch(int window) {
    // The open flag keeps a second search from starting while the first dialog runs.
    if (m_bCameraSearchOpen || !m_pConnectionMngr || !m_pConnectionMngr->IsAnyConnected() || !m_pViewManager) {
        return;
    }
    m_bCameraSearchOpen = true;
    const std::optional<CameraSearchChoice> choice =
        m_dialogs->RunCameraSearch(window + 1, m_pViewManager->GetWindowCount());
    m_bCameraSearchOpen = false;
    // An itemData of -1 is treated like a cancelled dialog.
    if (!choice || choice->itemData == -1) {
        return;
    }
    // The dialog numbers its positions from 1.
    const int position = std::max(choice->position - 1, 0);
    const int shown = CConnectionMngr::FindCameraWindow(choice->hostName, choice->cameraName);
    // A camera that already has a window is moved or shown rather than assigned again. In layout 0
    // outside full screen it is shown at its own window's position and the chosen position is
    // ignored; otherwise it goes to the chosen one. Position 3 from the dialog is 2 here, and 0 is
    // held at 0.
    if (shown >= 0) {
        const bool single = m_pViewManager->GetLayoutMode() == 0 && !m_pViewManager->IsFullScreen();
        m_pViewManager->ShowCamera(single ? shown : position, shown);
    } else if (const auto target = GetVWnd(m_pViewManager->GetTargetWindow(position))) {
        target->AssignCameraFromMenu(choice->itemData);
    }
}

void CAmbrelView::SetPictureAdjustMode(bool on) {
    if (!m_pConnectionMngr || !m_pConnectionMngr->IsAnyConnected()) {
        return;
    }
    // The mode is stored before the tiles are redrawn and the frame types are sent, so both follow
    // the new value.
    m_services->SetPictureAdjust(on);
    if (const auto w = m_pBigWnd ? GetVWnd(m_pBigWnd->GetCamera()) : nullptr) {
        w->SetAdjusting(on);
    }
    RedrawTiles();
    m_pConnectionMngr->SendFramesTypesToAll();
}

void CAmbrelView::OnRemotePlayback() {
    if (!IsAnyConnected() || m_bRemotePlaybackOpen) {
        return;
    }
    std::unique_ptr<IRemotePlaybackWindow> dialog = m_dialogs->MakeRemotePlayback();
    if (!dialog) {
        return;
    }
    // Set before the modal loop: it blocks a second playback window and, in SetViewLayoutMode, any
    // layout change until the window is gone.
    m_bRemotePlaybackOpen = true;
    m_services->SetRemotePlayback(dialog.get());
    RedrawTiles();
    // A borrowed pointer, valid only during RunModal, through which OnRemoteDisconnect reaches the
    // open window. It and the services' pointer must be withdrawn before the dialog is destroyed.
    m_pOpenPlayback = dialog.get();
    dialog->RunModal();
    m_pOpenPlayback = nullptr;
    // Waits for a session's call into the dialog to end.
    m_services->SetRemotePlayback(nullptr);
    dialog.reset();
    m_bRemotePlaybackOpen = false;
    RedrawTiles();
}

void CAmbrelView::OnHostArchive() {
    const auto session = IsAnyConnected() ? GetSingleSession() : nullptr;
    if (!session) {
        return;
    }
    std::unique_ptr<IHostArchiveWizard> wizard = m_dialogs->MakeHostArchiveWizard();
    if (!wizard) {
        return;
    }
    // Sent only once the wizard exists, so a failed creation leaves live video running. The
    // session is held here until the matching resume below.
    session->SendPauseLiveVideo(true);
    m_services->SetArchiveWizard(wizard.get());
    RedrawTiles();
    m_pOpenWizard = wizard.get();
    const bool finished = wizard->RunModal();
    m_pOpenWizard = nullptr;
    // Let go of the wizard first: a session's call into it ends before this
    // returns, so every block request it made goes out before the end.
    m_services->SetArchiveWizard(nullptr);
    // The host gets 1 for a completed run and 0 for any other end, and live video resumes only
    // after that.
    session->SendFinishArc(finished ? 1 : 0);
    session->SendPauseLiveVideo(false);
    wizard.reset();
    RedrawTiles();
}

void CAmbrelView::OnRemoteDisconnect(uint64_t clientId) {
    m_desk.OnRemoteDisconnect(clientId);
    // A lost host ends the remote playback and the archive download from it.
    if (m_pOpenPlayback != nullptr) {
        m_pOpenPlayback->OnHostLost(clientId);
    }
    if (m_pOpenWizard != nullptr) {
        m_pOpenWizard->OnHostLost(clientId);
    }
}

// --- Drop-down menus ---

std::optional<ui::PopupMenu> CAmbrelView::DropDownMenu(int commandId) {
    // No value means the id has no drop-down here, or that audio is absent for the sound menu.
    // That differs from a present but empty menu, which the host control case returns when nothing
    // is connected.
    switch (commandId) {
    case viewcmd::kSetup:
        return viewmenus::SettingsMenu(CommandInputs());
    case viewcmd::kHostControl:
        return BuildHostOptionsMenu();
    case viewcmd::kSnapshot:
        return viewmenus::SnapshotMenu(m_snapshots && m_snapshots->IsManagerVisible());
    case viewcmd::kSoundOptions:
        if (!m_audio) {
            return std::nullopt;
        }
        return BuildAudioMenu();
    case viewcmd::kTasks:
        return CMainFrame::BuildTaskMenu(ActivateExportConList(), g_nMonitoring != 0, EnableControlButtons(),
                                         IsPlaybackMode());
    default:
        return std::nullopt;
    }
}

void CAmbrelView::ShowLayoutMenu(int x, int y) {
    // Track gives 0 when nothing was picked; any other result goes through OnCommand like any
    // other command id.
    if (const int chosen = viewmenus::LayoutModeMenu(g_nLayoutMode.load()).Track(this, QPoint(x, y)); chosen != 0) {
        OnCommand(chosen);
    }
}

void CAmbrelView::ShowHostOptionsMenu(int x, int y) {
    const ui::PopupMenu menu = BuildHostOptionsMenu();
    if (menu.Items().empty()) {
        return;
    }
    if (const int chosen = menu.Track(this, QPoint(x, y)); chosen != 0) {
        OnCommand(chosen);
    }
}

void CAmbrelView::ShowConnectionMenu(int x, int y) {
    // The program has no separate connection window: it never shows.
    const ui::PopupMenu menu = viewmenus::ConnectionMenu(IsAnyConnected(), false);
    if (menu.Items().empty()) {
        return;
    }
    if (const int chosen = menu.Track(this, QPoint(x, y)); chosen != 0) {
        OnCommand(chosen);
    }
}
