/*
 * Joins session workers, camera windows and full-screen windows to the main view without a pointer
 * to the view itself. Work for the user-interface thread is posted to the view's target, recording
 * work goes to the recording manager's thread, and state that workers share is copied in and out
 * under a mutex or kept in atomics. Handlers the view installs are copied under the lock and
 * called after it is released, so they may call back in here. The playback flag, the remote
 * playback dialog and the archive wizard work the other way: their locks stay held while the
 * caller's function runs.
 */
#include "client/view/ViewServices.h"

#include "client/view/JoystickSteering.h"

#include "client/shell/StatusBarsState.h"

#include "client/shell/AppGlobals.h"
#include "client/shell/RecManagerService.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/recording/RecManagerServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"
#include "client/view/DeskCounts.h"
#include "client/view/SavedViews.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewSettings.h"
#include "platform/messages/MessageTarget.h"
#include "ui/StringTable.h"

#include <algorithm>

// The settings and counts must not be null, since later calls use them unchecked; the view manager
// may be null. The camera map is filled here so that readers never meet its zero-initialised rows.
CViewServices::CViewServices(std::shared_ptr<CViewSettings> settings, std::shared_ptr<CViewManager> viewManager,
                             plat::TargetId viewTarget, double programVersion, std::shared_ptr<CDeskCounts> counts)
    : m_settings(std::move(settings)), m_viewManager(std::move(viewManager)), m_viewTarget(viewTarget),
      m_dProgramVersion(programVersion), m_counts(std::move(counts)) {
    ResetCameraMap();
}

// Held weakly, so these services do not keep the connection manager alive; once it is gone,
// queries answer as if nothing were connected.
void CViewServices::SetConnectionMngr(std::weak_ptr<CConnectionMngr> manager) {
    std::lock_guard lock(m_lock);
    m_manager = std::move(manager);
}

// The directory is not owned. Its owner must pass null before destroying it, and that call waits
// for a record store in progress because both take m_lock.
void CViewServices::SetEntryMngr(CConnectionEntryMngr* entries) {
    std::lock_guard lock(m_lock);
    m_pEntries = entries;
}

void CViewServices::SetAudioSink(std::function<void(std::vector<uint8_t>, uint32_t)> sink) {
    std::lock_guard lock(m_lock);
    m_audioSink = std::move(sink);
}

void CViewServices::SetAudioSwitchHandler(std::function<void(bool)> handler) {
    std::lock_guard lock(m_lock);
    m_audioSwitch = std::move(handler);
}

// The returned pointer keeps the manager alive for the caller's whole use, after m_lock has been
// released. It is null before a manager is set and after it has been destroyed.
std::shared_ptr<CConnectionMngr> CViewServices::Manager() const {
    std::lock_guard lock(m_lock);
    return m_manager.lock();
}

void CViewServices::SetPlaybackMode(bool on) {
    std::lock_guard lock(m_playbackLock);
    m_bPlayback = on;
}

// The lock stays held throughout the action, so playback mode cannot end halfway through it. The
// mutex is not recursive: the action must not call SetPlaybackMode, IsPlaybackMode or this method.
bool CViewServices::WithPlaybackMode(const std::function<void()>& action) {
    std::lock_guard lock(m_playbackLock);
    if (!m_bPlayback) {
        return false;
    }
    action();
    return true;
}

void CViewServices::SetPlaybackDialog(std::shared_ptr<PlaybackDialogHooks> hooks) {
    std::lock_guard lock(m_lock);
    m_playbackDialog = std::move(hooks);
}

std::shared_ptr<CViewServices::PlaybackDialogHooks> CViewServices::PlaybackDialog() const {
    std::lock_guard lock(m_lock);
    return m_playbackDialog;
}

void CViewServices::SetPlayState(int32_t speed, const plat::SYSTEMTIME& time) {
    // The speed is atomic and needs no lock; the time is a structure of several fields, so it is
    // written under m_lock to keep readers from seeing half of it.
    m_nPlaySpeed = speed;
    std::lock_guard lock(m_lock);
    m_playTime = time;
}

plat::SYSTEMTIME CViewServices::GetPlayTime() const {
    std::lock_guard lock(m_lock);
    return m_playTime;
}

bool CViewServices::IsPlaybackDialogShown() const {
    const auto hooks = PlaybackDialog();
    // The local shared pointer keeps the hooks alive even if the dialog is replaced during the
    // call. A missing dialog and an empty hook both count as not shown.
    return hooks && hooks->isShown && hooks->isShown();
}

void CViewServices::ShowPlaybackDialog(bool show) {
    if (const auto hooks = PlaybackDialog(); hooks && hooks->show) {
        hooks->show(show);
    }
}

bool CViewServices::IsPlaybackDialogDocked() const {
    const auto hooks = PlaybackDialog();
    return hooks && hooks->isDocked && hooks->isDocked();
}

void CViewServices::DockPlaybackDialog() {
    if (const auto hooks = PlaybackDialog(); hooks && hooks->dock) {
        hooks->dock();
    }
}

void CViewServices::FloatPlaybackDialog(const std::string& title) {
    if (const auto hooks = PlaybackDialog(); hooks && hooks->floatUp) {
        hooks->floatUp(title);
    }
}

std::array<int, 4> CViewServices::GetQuadCameras() const {
    // Quadrants hold -1 when there is no view manager to ask.
    std::array<int, 4> cameras{-1, -1, -1, -1};
    if (m_viewManager) {
        for (int q = 0; q < 4; ++q) {
            cameras[static_cast<size_t>(q)] = m_viewManager->GetQuadCamera(q);
        }
    }
    return cameras;
}

bool CViewServices::IsPlaybackMode() const {
    std::lock_guard lock(m_playbackLock);
    return m_bPlayback;
}

void CViewServices::SetCameraMapEntryValue(int map, int entry, int value) {
    // Eight maps of 64 entries exist; indexes outside them are dropped silently, while the value
    // itself is stored unchecked.
    if (map < 0 || map >= 8 || entry < 0 || entry >= 64) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_cameraMap[static_cast<size_t>(map)][static_cast<size_t>(entry)] = value;
}

void CViewServices::ResetCameraMap() {
    std::lock_guard lock(m_lock);
    for (auto& row : m_cameraMap) {
        for (size_t c = 0; c < row.size(); ++c) {
            // Values count from one while entries count from zero: entry 0 gets 1 and entry 63
            // gets 64, so each position maps to its own camera.
            row[c] = static_cast<int32_t>(c + 1);
        }
    }
}

HostStateMirror CViewServices::GetMirror() const {
    // The caller gets a copy taken in one piece, which later host messages do not change.
    std::lock_guard lock(m_lock);
    return m_mirror;
}

void CViewServices::ClearMirror() {
    std::lock_guard lock(m_lock);
    hostcontrol::ResetHostState(m_mirror);
}

void CViewServices::SetPictureAdjust(bool on) {
    std::lock_guard lock(m_lock);
    m_mirror.pictureAdjust = on;
}

void CViewServices::SetRemotePlayback(IRemotePlaybackDlg* dialog) {
    std::lock_guard lock(m_remotePlaybackLock);
    m_pRemotePlayback = dialog;
    // The atomic copy lets IsRemotePlaybackOpen answer without waiting for the lock, which a
    // worker may hold for the length of a call. Pointer and flag must be changed together here.
    m_bRemotePlaybackOpen = dialog != nullptr;
}

void CViewServices::SetArchiveWizard(IHostRecWizard* wizard) {
    // Same scheme as the remote playback dialog, but with a lock of its own, so a long wizard call
    // does not hold up playback traffic.
    std::lock_guard lock(m_wizardLock);
    m_pArchiveWizard = wizard;
    m_bArchiveWizardOpen = wizard != nullptr;
}

// --- IVWndServices ---

int CViewServices::GetCameraCount() const {
    return m_counts->GetCameraCount();
}

bool CViewServices::IsMonitoring() const {
    return g_nMonitoring != 0;
}

int CViewServices::GetLayoutMode() const {
    return g_nLayoutMode.load();
}

bool CViewServices::IsFullScreenMode() const {
    return m_viewManager && m_viewManager->IsFullScreen();
}

void CViewServices::OnCameraUpdate(int window) {
    if (m_viewManager) {
        m_viewManager->OnCameraUpdate(window);
    }
    // The big window draws on the user-interface thread, and only while shown.
    if (window == m_nBigWindowCamera.load() && m_bBigWindowShown.load()) {
        RedrawBigWindow();
    }
}

void CViewServices::SelectBigWindowCamera(int window) {
    // The camera is stored before the notice is posted, so the view's handler finds the new value
    // when it runs.
    m_nBigWindowCamera = window;
    RedrawBigWindow();
}

void CViewServices::RedrawBigWindow() {
    // The flag goes up with the first notice, and further changes post nothing until the view
    // calls OnBigWindowSynced. Three quick camera updates thus leave one message in the queue. If
    // the view never reported back, later changes would go unannounced.
    if (!m_bBigWindowPosted.exchange(true)) {
        plat::PostMessage(m_viewTarget, WTM_VIEWBIGWINDOW);
    }
}

void CViewServices::ShowStatusWindow(bool show) {
    m_bStatusWindowShown = show;
    RedrawBigWindow();
}

void CViewServices::AddSnapshot(int camera) {
    plat::PostMessage(m_viewTarget, WTM_VIEWSNAPSHOT, static_cast<plat::WPARAM>(camera), 0);
}

void CViewServices::ShowBigWindow(bool show) {
    m_bBigWindowShown = show;
    RedrawBigWindow();
}

bool CViewServices::IsRecording() const {
    return g_RecManager.IsRecording();
}

void CViewServices::PostRecordFrame(int window) {
    // Only the window number travels; the recording manager's thread handles the frame when it
    // takes the message.
    g_RecManager.PostThreadMessage(WTM_RECORDFRAME, static_cast<plat::WPARAM>(window), 0);
}

bool CViewServices::IsAnyConnected() const {
    const auto manager = Manager();
    return manager && manager->IsAnyConnected();
}

std::shared_ptr<CVWndSession> CViewServices::GetSessionAt(int position) const {
    const auto manager = Manager();
    return manager ? manager->GetSessionAt(position) : nullptr;
}

std::shared_ptr<CVWndSession> CViewServices::GetSessionBySystemId(uint32_t systemId) const {
    const auto manager = Manager();
    return manager ? manager->GetSessionBySystemId(systemId) : nullptr;
}

// --- ISessionServices ---

bool CViewServices::IsGroupMode() const {
    const auto manager = Manager();
    // With no manager the answer is false, so callers then follow the single-host path.
    return manager && manager->GroupMode != 0;
}

bool CViewServices::IsHostCheckMode() const {
    const auto manager = Manager();
    return manager && manager->HostCheckMode != 0;
}

int CViewServices::GetMonitoringMode() const {
    return g_nMonitoring;
}

uint8_t CViewServices::GetHighResolution() const {
    return m_settings->Get(&ViewSettingsValues::BigFramesForFullScreen) ? 1 : 0;
}

void CViewServices::RefreshAllWindows() {
    // The windows are the user-interface thread's: the step runs there.
    plat::PostMessage(m_viewTarget, WTM_VIEWREFRESH);
}

void CViewServices::SetHostCounts(int cameras, int outputs) {
    // Outside group mode the host's counts are the view's own: its camera
    // windows, layouts and frame requests follow.
    if (!m_counts->TakeHostCounts(IsGroupMode(), cameras, outputs)) {
        return;
    }
    // Taken only now because IsGroupMode above locks m_lock itself through Manager, and locking it
    // twice on one thread would hang. The mirror is filled from the desk's counts rather than from
    // the arguments, so it holds what the desk accepted. When the counts were not taken, the
    // mirror stays as it was.
    std::lock_guard lock(m_lock);
    m_mirror.cameraCount = m_counts->GetCameraCount();
    m_mirror.outputCount = hostcontrol::ClampOutputCount(m_counts->GetOutputCount());
}

void CViewServices::SetHostAudioOn() {
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(m_lock);
        m_mirror.hostAudioOn = true;
        // Copied inside the lock and called outside it: a handler that reads the mirror would
        // otherwise block on the lock its own thread holds.
        handler = m_audioSwitch;
    }
    if (handler) {
        handler(true);
    }
}

void CViewServices::SetOperatorAudioAllowed() {
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(m_lock);
        m_mirror.operatorAudioAllowed = true;
        handler = m_audioSwitch;
    }
    if (handler) {
        // The same handler serves both audio directions; false stands for the operator's audio to
        // the host, true for the host's audio to the desk.
        handler(false);
    }
}

void CViewServices::StartRecording(uintptr_t value) {
    g_RecManager.PostThreadMessage(WTM_RECSTART, 0, static_cast<plat::LPARAM>(value));
}

void CViewServices::SetRecStat(std::shared_ptr<RecStatState> recStat) {
    std::lock_guard lock(m_lock);
    m_recStat = std::move(recStat);
}

void CViewServices::SetCurrentTime(const plat::SYSTEMTIME& time) {
    std::shared_ptr<RecStatState> recStat;
    {
        std::lock_guard lock(m_lock);
        // The shared copy keeps the bar's state alive for the call below, even if SetRecStat
        // replaces it meanwhile.
        recStat = m_recStat;
    }
    if (recStat) {
        recStat->SetCurrentTime(&time);
    }
}

bool CViewServices::IsCameraInFullScreen(int window) const {
    return m_viewManager && m_viewManager->IsCameraInFullScreen(window);
}

void CViewServices::StoreHostCameraRecord(const std::string& hostName, int camera, const HostCameraRecord& record) {
    // m_lock keeps the directory from going while it is used; the directory's
    // own lock comes last.
    std::lock_guard lock(m_lock);
    if (m_pEntries != nullptr) {
        m_pEntries->StoreHostCameraRecord(hostName, camera, record);
    }
}

// --- IFullScreenServices ---

FullScreenSettings CViewServices::GetSettings() const {
    // One copy of all settings is taken first, so the options returned belong to the same moment
    // even if the user changes them meanwhile.
    const ViewSettingsValues v = m_settings->Get();
    FullScreenSettings s;
    s.cameraNotifyEnable = v.CameraNotifyEnable;
    s.cameraNotifyPos = v.CameraNotifyPos;
    s.dateTimeNotifyEnable = v.DateTimeNotifyEnable;
    s.dateTimeNotifyPos = v.DateTimeNotifyPos;
    s.recNotifyEnable = v.RecNotifyEnable;
    s.maintainRatioForFullScreen = v.MaintainRatioForFullScreen;
    s.autoHideToolbar = v.AutoHideToolbar;
    s.autoHideManagerBar = v.AutoHideManagerBar;
    s.autoHideControlBar = v.AutoHideControlBar;
    s.touchScreenMode = v.TouchScreenMode;
    s.doubleClickToFullScreen = v.DoubleClickToFullScreen;
    s.reversePan = v.ReverseOnScreenPanDirection;
    s.reverseTilt = v.ReverseOnScreenTiltDirection;
    return s;
}

bool CViewServices::CanControlCamera(int camera) const {
    const auto manager = Manager();
    return manager && manager->CanControlCamera(camera);
}

std::array<int32_t, 64> CViewServices::GetMonitorCameraMap(int monitorIndex) const {
    std::lock_guard lock(m_lock);
    // The mask keeps the index within the eight maps: 8 reads map 0 and 9 reads map 1. The row is
    // returned by value, so the caller can use it without the lock.
    return m_cameraMap[static_cast<size_t>(monitorIndex & 7)];
}

std::string CViewServices::GetString(uint32_t id) const {
    return ui::LoadString(id);
}

std::vector<IFullScreenServices::SavedView> CViewServices::GetSavedViews() const {
    std::vector<SavedView> views;
    // The leading :: picks the stored view type; plain SavedView in this class is the full-screen
    // interface's smaller one, which takes over id, name and size.
    for (const ::SavedView& view : ReadSavedViews()) {
        // A view becomes a menu command by its id: ids that cannot be one are left out.
        if (view.id < 0 || view.id > 1000000) {
            continue;
        }
        views.push_back({static_cast<int32_t>(view.id), view.name, static_cast<int32_t>(view.size)});
    }
    return views;
}

void CViewServices::ShowCameraSearch(int window) {
    // A negative window, such as -1 for none, becomes window 0 before the cast, which would
    // otherwise turn it into a huge number.
    plat::PostMessage(m_viewTarget, WTM_VIEWCAMERASEARCH, static_cast<plat::WPARAM>(std::max(window, 0)));
}

void CViewServices::TriggerDigitalOutput(int output) {
    const auto manager = Manager();
    // An output number carries no host with it, so the command is sent only outside group mode,
    // where the session at position 0 is the one meant.
    if (!manager || manager->GroupMode != 0) {
        return;
    }
    if (const auto session = manager->GetSessionAt(0); session && session->IsLoggedIn()) {
        session->SendDigOutSettingsExBoard(output);
    }
}

void CViewServices::SendCameraSettings(int camera) {
    const auto window = GetVWnd(camera);
    // The window hands out its session by a base type, and the cast finds the kind that can send
    // settings. No window, no session or another kind all end in null, and nothing is sent.
    const auto session = window ? std::dynamic_pointer_cast<CKXCommRemote>(window->GetSession()) : nullptr;
    if (session) {
        session->SendCameraSettings(camera);
    }
}

// --- ISessionOwners ---

void CViewServices::OnAlarm(int window, int kind) {
    plat::PostMessage(m_viewTarget, WTM_VIEWALARM, static_cast<plat::WPARAM>(window), static_cast<plat::LPARAM>(kind));
}

void CViewServices::SetViewHostSettings(const HostSettingsCopy& values) {
    std::lock_guard lock(m_lock);
    // The whole set is replaced at once, so a reader of the mirror never sees old and new settings
    // mixed.
    m_mirror.settings = values;
}

void CViewServices::SetViewAccessSettings(const AccessSettingsCopy& values) {
    std::lock_guard lock(m_lock);
    m_mirror.access = values;
}

void CViewServices::SetViewOutput(int output, uint8_t state, const std::string& name, uint8_t flag) {
    std::lock_guard lock(m_lock);
    hostcontrol::StoreOutput(m_mirror, output, state, name, flag);
}

void CViewServices::OnAudioReceived(std::vector<uint8_t> block, uint32_t format) {
    std::function<void(std::vector<uint8_t>, uint32_t)> sink;
    {
        std::lock_guard lock(m_lock);
        sink = m_audioSink;
    }
    if (sink) {
        // The block is moved on rather than copied, so it must not be touched after this. Without
        // a sink the audio is dropped.
        sink(std::move(block), format);
    }
}

bool CViewServices::WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>& use) {
    std::lock_guard lock(m_remotePlaybackLock);
    if (m_pRemotePlayback == nullptr) {
        return false;
    }
    // The lock is held during the call, so the dialog cannot be withdrawn while the worker uses
    // it. The function must not call SetRemotePlayback or come back here, or the thread would wait
    // for itself.
    use(*m_pRemotePlayback);
    return true;
}

bool CViewServices::WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) {
    std::lock_guard lock(m_wizardLock);
    // False tells the worker that no wizard was open and its function did not run.
    if (m_pArchiveWizard == nullptr) {
        return false;
    }
    use(*m_pArchiveWizard);
    return true;
}

void CViewServices::SendFrameTypesToAll() {
    if (const auto manager = Manager()) {
        manager->SendFramesTypesToAll();
    }
}

// --- PTZ page ---

void CViewServices::SetPTZHandlers(PTZHandlers handlers) {
    std::lock_guard lock(m_lock);
    // All handlers are replaced together. A caller that copied an old one just before may still
    // run it afterwards, so what a handler captures must remain valid beyond this call.
    m_ptz = std::move(handlers);
}

void CViewServices::QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) {
    std::function<void(int32_t, int32_t, const std::string&)> queue;
    {
        std::lock_guard lock(m_lock);
        queue = m_ptz.queue;
    }
    // An empty std::function throws when called, so each forwarder tests its copy first; before
    // the handlers are set, PTZ requests simply have no effect.
    if (queue) {
        queue(ptzCode, hostCamera, text);
    }
}

void CViewServices::BringPTZPageForward() {
    std::function<void()> forward;
    {
        std::lock_guard lock(m_lock);
        forward = m_ptz.bringForward;
    }
    if (forward) {
        forward();
    }
}

void CViewServices::ShowPTZPage(int camera) {
    std::function<void(int)> show;
    {
        std::lock_guard lock(m_lock);
        show = m_ptz.show;
    }
    if (show) {
        show(camera);
    }
}

void CViewServices::HidePTZPage() {
    std::function<void()> hide;
    {
        std::lock_guard lock(m_lock);
        hide = m_ptz.hide;
    }
    if (hide) {
        hide();
    }
}

void CViewServices::SelectPTZCamera(int camera) {
    std::function<void(int)> select;
    {
        std::lock_guard lock(m_lock);
        select = m_ptz.select;
    }
    if (select) {
        select(camera);
    }
}

void CViewServices::SendPTZCommand(int32_t code, int camera, const std::string& text) {
    std::function<void(int32_t, int, const std::string&)> send;
    {
        std::lock_guard lock(m_lock);
        send = m_ptz.send;
    }
    if (send) {
        send(code, camera, text);
    }
}

// The :: in the body calls the free function of the same name; without it this method would call
// itself without end.
void CViewServices::GetPTZSpeedRange(int protocol, int& minSpeed, int& maxSpeed) const {
    ::GetPTZSpeedRange(protocol, minSpeed, maxSpeed);
}

void CViewServices::CameraWindowCommand(int camera, int command) {
    plat::PostMessage(m_viewTarget, WTM_VIEWCAMERACOMMAND, static_cast<plat::WPARAM>(camera),
                      static_cast<plat::LPARAM>(command));
}

// --- Large window ---

bool CViewServices::CanAdjustPicture() const {
    // Works on a copy of the mirror, so the answer reflects the access rights most recently stored
    // there.
    return GetMirror().access.item6 != 0;
}

int CViewServices::GetConnectionState() const {
    return g_nViewState.load();
}

void CViewServices::ShowPictureDialog() {
    // This only asks. IsPictureDialogOpen changes later, when the view reports through
    // SetPictureDialogOpen.
    plat::PostMessage(m_viewTarget, WTM_VIEWPICTUREDIALOG, 1);
}

void CViewServices::ClosePictureDialog() {
    plat::PostMessage(m_viewTarget, WTM_VIEWPICTUREDIALOG, 0);
}

void CViewServices::SetBigWindowHandlers(BigWindowHandlers handlers) {
    std::lock_guard lock(m_lock);
    m_bigWindow = std::move(handlers);
}

bool CViewServices::BigWindowContains(int screenX, int screenY) const {
    std::function<bool(int, int)> contains;
    {
        std::lock_guard lock(m_lock);
        contains = m_bigWindow.contains;
    }
    // Without a handler no point lies inside the big window, and the && keeps the empty function
    // from being called.
    return contains && contains(screenX, screenY);
}

void CViewServices::ZoomBigWindowByWheel(int delta) {
    std::function<void(int)> zoom;
    {
        std::lock_guard lock(m_lock);
        // The copy is taken under m_lock, but zooming runs without it, so drawing work does not
        // hold up session threads storing host state.
        zoom = m_bigWindow.zoomByWheel;
    }
    if (zoom) {
        zoom(delta);
    }
}
