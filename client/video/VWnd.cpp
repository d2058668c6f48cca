/*
 * Binds a window to a host camera, tells whether that camera may be shown, recorded or steered,
 * and hands out the header and bytes to draw, dewarped when the lens asks for it. Binding stores
 * the session weakly and copies the host's record into one state struct, which the tests then read
 * as a copy. A decoded frame reaches the views through OnFrameReceived and RefreshViews; the views
 * come back for the picture while holding its lock. Header and bytes are picked by matching rules
 * in ShowsDewarped and GetDisplayBits, so a change to one needs the same change in the other.
 * Service calls are made after the field lock is released.
 */
#include "client/video/VWnd.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/video/HostInfo.h"
#include "client/video/AccountNames.h"
#include "client/video/Compress.h"
#include "client/video/Decompress.h"
#include "client/video/VWndServices.h"
#include "client/video/VWndSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Read on each header reset. It selects both the dewarped output size and the source size above
// which the omni view is used.
constexpr const char* kSettingBigFrames = "BigFramesForFullScreen";
constexpr const char* kSettingFishLensMount = "FishLenseRemoteMountCeiling";
constexpr int kFisheyeDeviceType = 12;

std::string FormatCameraName(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "Camera%d", number);
    return text;
}

// The values a window takes from the host's camera record when it binds.
void CopyRecordValues(const HostCameraRecord& record, VWndCameraState& state) {
    // The name is a fixed array that may be filled to its last byte without a terminator, so the
    // length is bounded by the array size.
    state.strCameraName.assign(record.szCameraName, strnlen(record.szCameraName, sizeof record.szCameraName));
    state.bAssigned = record.bAssigned;
    state.bEnabled = record.bEnabled;
    state.bColor = record.bColor;
    state.bVisualWarning = record.bVisualWarning;
    state.bAudibleWarning = record.bAudibleWarning;
    state.bEnableRecording = record.bEnableRecording;
    state.bSwitchToSelectedWindow = record.bSwitchToSelectedWindow;
    state.bSwitchToFullScreen = record.bSwitchToFullScreen;
    state.bSendEmail = record.bSendEmail;
    state.bAddSnapshotToEmail = record.bAddSnapshotToEmail;
    state.bPlaceOutgoingCall = record.bPlaceOutgoingCall;
    state.bEnableRemoteAccess = record.bEnableRemoteAccess;
    state.bAlarmOnMotion = record.bAlarmOnMotion;
    state.bAlarmOnNoSignal = record.bAlarmOnNoSignal;
    state.nPTZDeviceType = static_cast<int32_t>(record.nPTZDeviceType);
    state.nPictureOffset = record.nPictureOffset;
    state.nPictureGain = record.nPictureGain;
    state.nControlLevel = static_cast<int32_t>(record.nControlLevel);
    state.bOmniLens = record.bOmniLens;
    state.bPanomorphLens = record.bPanomorphLens;
    state.bDewarping = record.bDewarping;
    state.nLensCenterX = record.nLensCenterX;
    state.nLensCenterY = record.nLensCenterY;
    state.nLensSizeX = record.nLensSizeX;
    state.nLensSizeY = record.nLensSizeY;
    state.bCeilingMount = record.bCeilingMount;
    state.dPan = record.dPan;
    state.dTilt = record.dTilt;
    state.dZoom = record.dZoom;
}

std::string TextField(const char* field, size_t capacity) {
    return std::string(field, strnlen(field, capacity));
}

// Holds a picture lock for a scope; `held` is false when the wait ran out.
class PictureLockScope {
public:
    // The wait can end without the lock, so each user tests `held` before it touches the picture;
    // the destructor unlocks on the same condition.
    PictureLockScope(CBmpLock& lock, const char* caller) : m_lock(lock), held(lock.Lock(caller)) {}
    ~PictureLockScope() {
        if (held) {
            m_lock.Unlock();
        }
    }
    // A copy would unlock the same lock a second time.
    PictureLockScope(const PictureLockScope&) = delete;
    PictureLockScope& operator=(const PictureLockScope&) = delete;

private:
    CBmpLock& m_lock;

public:
    const bool held;
};

} // namespace

// 320 x 240 x 3 is 230400 bytes, exactly kSmallWarpThreshold. The size tests use "greater than",
// so a picture of this size is shown without dewarping.
void SetDefaultFrameHeader(BITMAPINFOHEADER& header) {
    FillBitmapInfoHeader24(header, 320, 240);
}

// m_playLock refers to the lock inside the shared playback picture, so m_pPlayPicture has to stay
// declared before it in the class. The default name counts from one: window 0 is "Camera1".
CVWnd::CVWnd(int windowIndex)
    : m_nIndex(windowIndex), m_pPlayPicture(std::make_shared<CPlaybackPicture>(GetTargetId())),
      m_playLock(m_pPlayPicture->lock), m_liveBits(kInitialPictureBytes), m_playBits(kInitialPictureBytes) {
    Reset();
    m_strDefaultName = FormatCameraName(windowIndex + 1);
    m_state.strPlaybackCaption = m_strDefaultName;
    LoadFishLensMount();
}

CVWnd::~CVWnd() {
    SaveFishLensMount();
}

// --- Binding ---

void CVWnd::ClearCamera() {
    {
        // The dewarper keeps the lens it was created with, so it is dropped with the camera. The
        // lock is released before the field lock is taken below.
        std::lock_guard lock(m_dewarpLock);
        m_pOmni.reset();
    }
    std::lock_guard lock(m_fieldLock);
    // Everything not carried over falls back to the struct's defaults, such as host camera -1.
    // Besides the picture values, the playback caption and the audio flag survive.
    VWndCameraState fresh;
    fresh.nPictureOffset = m_state.nPictureOffset;
    fresh.nPictureGain = m_state.nPictureGain;
    fresh.strPlaybackCaption = std::move(m_state.strPlaybackCaption);
    fresh.bAudioFlag = m_state.bAudioFlag;
    m_state = std::move(fresh);
    m_session.reset();
}

void CVWnd::SetCamera(int hostCamera) {
    // The session is asked before the field lock is taken, because a session's own lock comes
    // earlier in the lock order.
    const std::shared_ptr<CVWndSession> session = GetSession();
    HostCameraRecord record;
    const bool known = session != nullptr && session->GetCameraRecord(hostCamera, record);
    const std::string hostName = session != nullptr ? session->GetHostName() : std::string();
    std::lock_guard lock(m_fieldLock);
    // The number is kept even when there is no session or it does not know the camera; the options
    // then stay as they were.
    m_state.nHostCamera = hostCamera;
    if (known) {
        CopyRecordValues(record, m_state);
        m_state.strHostName = hostName;
    }
}

void CVWnd::SetSession(const std::shared_ptr<CVWndSession>& session) {
    std::lock_guard lock(m_fieldLock);
    m_session = session;
    if (session == nullptr) {
        m_state.nHostCamera = -1;
    }
}

// The window does not own its session. The returned pointer keeps it alive for the caller's work
// and is null once the session is gone, so callers test it.
std::shared_ptr<CVWndSession> CVWnd::GetSession() const {
    std::lock_guard lock(m_fieldLock);
    return m_session.lock();
}

bool CVWnd::TakeCameraRecord(const std::shared_ptr<CVWndSession>& session, const std::string& hostName,
                             const HostCameraRecord& record) {
    std::lock_guard lock(m_fieldLock);
    // The old name has to be saved before the record overwrites it, as the result is the
    // comparison of the two.
    const std::string oldName = m_state.strCameraName;
    CopyRecordValues(record, m_state);
    m_state.nHostCamera = record.nCameraNumber;
    m_state.strHostName = hostName;
    m_state.nAudioInput = static_cast<int32_t>(record.nAudioInput);
    m_state.strWebAddress = TextField(record.szWebAddress, sizeof record.szWebAddress);
    m_state.strWebUser = TextField(record.szWebUser, sizeof record.szWebUser);
    m_state.strWebPassword = TextField(record.szWebPassword, sizeof record.szWebPassword);
    m_state.nWebPort = record.nWebPort;
    m_state.bWebFlag = record.bWebFlag;
    m_session = session;
    return oldName != m_state.strCameraName;
}

void CVWnd::AssignCameraFromMenu(int commandId) {
    const int offset = commandId - kMenuIdBase;
    // Id 5203 gives offset 203: session position 2, camera 3. Id 5170 gives camera 70 and is
    // ignored, as is anything from offset 6400 up. Testing for a negative offset first keeps the
    // division and remainder meaningful.
    if (offset < 0 || offset >= 100 * kMaxWindows || offset % 100 >= kMaxWindows) {
        return;
    }
    const auto services = GetVWndServices();
    BindChosenCamera(services != nullptr ? services->GetSessionAt(offset / 100) : nullptr, offset % 100);
}

void CVWnd::AssignCamera(uint32_t systemId, int hostCamera) {
    const auto services = GetVWndServices();
    BindChosenCamera(services != nullptr ? services->GetSessionBySystemId(systemId) : nullptr, hostCamera);
}

void CVWnd::BindChosenCamera(const std::shared_ptr<CVWndSession>& session, int hostCamera) {
    const std::shared_ptr<CVWndSession> oldSession = GetSession();
    // The old session is fetched before this line replaces it, and the new one must be in place
    // before SetCamera, which reads the record through GetSession. With a null session the window
    // is left unbound, with host camera -1.
    SetSession(session);
    // Both hosts are told which of their cameras are shown now.
    if (session != nullptr) {
        SetCamera(hostCamera);
        session->SendFramesTypes();
    }
    if (oldSession != nullptr) {
        oldSession->SendFramesTypes();
    }
    const auto services = GetVWndServices();
    if (services != nullptr && services->GetLayoutMode() == 0) {
        services->SelectBigWindowCamera(m_nIndex);
    }
}

// --- Fields ---

VWndCameraState CVWnd::GetState() const {
    std::lock_guard lock(m_fieldLock);
    return m_state;
}

int CVWnd::GetHostCamera() const {
    std::lock_guard lock(m_fieldLock);
    return m_state.nHostCamera;
}

std::string CVWnd::GetHostName() const {
    std::lock_guard lock(m_fieldLock);
    return m_state.strHostName;
}

std::string CVWnd::GetCameraName() const {
    std::lock_guard lock(m_fieldLock);
    return m_state.strCameraName;
}

void CVWnd::SetCaption(const std::string& name) {
    // The blank is put in before the comparison, so a second empty caption counts as unchanged and
    // redraws nothing.
    const std::string caption = name.empty() ? std::string(" ") : name;
    {
        std::lock_guard lock(m_fieldLock);
        if (m_state.strPlaybackCaption == caption) {
            return;
        }
        m_state.strPlaybackCaption = caption;
    }
    // The field lock is already released here. RefreshViews reads the state under that same
    // non-recursive mutex and would deadlock if it were still held.
    RefreshViews();
    if (IsBigWindowCamera()) {
        if (const auto services = GetVWndServices()) {
            services->RedrawBigWindow();
        }
    }
}

std::string CVWnd::GetDisplayName() const {
    const auto services = GetVWndServices();
    // One copy serves all the tests and the text, so the name cannot mix the values of two cameras
    // while a session worker updates the fields.
    const VWndCameraState state = GetState();
    if (services != nullptr && services->IsPlaybackMode()) {
        // The assigned flag is left out of the idle test here, since a recording can be shown in a
        // window that has no live camera assigned.
        return state.bShowingPlayback != 0 && !IsIdleFor(state, false) ? state.strPlaybackCaption : m_strDefaultName;
    }
    if (!state.bAssigned || !state.bEnabled || IsIdleFor(state, true)) {
        return m_strDefaultName;
    }
    if (services != nullptr && services->IsGroupMode()) {
        return state.strHostName + " - " + state.strCameraName;
    }
    return state.strCameraName;
}

plat::SYSTEMTIME CVWnd::GetFrameTime() const {
    std::lock_guard lock(m_fieldLock);
    return m_frameTime;
}

void CVWnd::SetFrameTime(const plat::SYSTEMTIME& time) {
    std::lock_guard lock(m_fieldLock);
    m_frameTime = time;
}

// --- State tests ---

bool CVWnd::IsLocalPlayback() const {
    const auto services = GetVWndServices();
    return services != nullptr && services->IsPlaybackMode();
}

bool CVWnd::IsIdleFor(const VWndCameraState& state, bool withAssigned) const {
    const auto services = GetVWndServices();
    const int cameraCount = services != nullptr ? services->GetCameraCount() : 0;
    // Without services the camera count is 0, which every window index reaches, so this test
    // returns and the services pointer below is not used while null.
    if ((withAssigned && !state.bAssigned) || !state.bEnabled || !state.bDisplayed || m_nIndex >= cameraCount) {
        return true;
    }
    return services->IsRemotePlaybackOpen() || services->IsArchiveWizardOpen();
}

bool CVWnd::HasSession() const {
    return GetSession() != nullptr;
}

bool CVWnd::IsAssigned() const {
    std::lock_guard lock(m_fieldLock);
    return m_state.bAssigned && m_state.bEnabled;
}

bool CVWnd::IsIdle() const {
    return IsIdleFor(GetState(), true);
}

bool CVWnd::IsIdleForPlayback() const {
    return IsIdleFor(GetState(), false);
}

// Differs from IsIdle in one point: an open remote playback or archive wizard makes a window idle
// but does not make it one without a camera.
bool CVWnd::IsWithoutCamera() const {
    const VWndCameraState state = GetState();
    const auto services = GetVWndServices();
    const int cameraCount = services != nullptr ? services->GetCameraCount() : 0;
    return !state.bAssigned || !state.bEnabled || !state.bDisplayed || m_nIndex >= cameraCount;
}

bool CVWnd::IsDisplayed() const {
    const VWndCameraState state = GetState();
    if (IsLocalPlayback()) {
        return state.bShowingPlayback != 0;
    }
    return state.bAssigned && state.bEnabled && !IsIdleFor(state, true);
}

bool CVWnd::IsBigWindowCamera() const {
    const auto services = GetVWndServices();
    return services != nullptr && services->GetBigWindowCamera() == m_nIndex;
}

bool CVWnd::IsAdministrator() const {
    const auto services = GetVWndServices();
    const std::shared_ptr<CVWndSession> session = GetSession();
    if (services == nullptr || !services->IsAnyConnected() || session == nullptr) {
        return false;
    }
    return services->IsMonitoring() || session->GetUserName() == GetAdminAccountName();
}

uint8_t CVWnd::IsRecordingAllowed() const {
    // The session pointer is held for the whole test, so the session cannot disappear between the
    // login test and reading the right.
    const std::shared_ptr<CVWndSession> session = GetSession();
    if (IsIdle() || session == nullptr || !session->IsLoggedIn()) {
        return 0;
    }
    return session->GetRecordingRight();
}

bool CVWnd::IsPTZCapable() const {
    const int32_t type = GetState().nPTZDeviceType;
    // A live camera of type 3 is steered through its host and gives true, type 0 gives false. Type
    // 12 and every window in local playback depend on whether the picture can be dewarped.
    if (!IsLocalPlayback() && type != kFisheyeDeviceType) {
        return type != 0;
    }
    return IsDewarpCapable();
}

bool CVWnd::IsOmniViewActive() const {
    const VWndCameraState state = GetState();
    // In local playback the omni lens flag is not required; the dewarping flag alone decides.
    return (IsLocalPlayback() || state.bOmniLens) && state.bDewarping;
}

bool CVWnd::IsIMVViewActive() const {
    const VWndCameraState state = GetState();
    // The flags are tested first so that a window without a panomorph view does not wait for a
    // picture lock.
    if (!state.bPanomorphLens || !state.bDewarping) {
        return false;
    }
    const bool playback = IsLocalPlayback();
    // Takes a picture lock, so it must not be called with the dewarper or field lock held.
    // ShowsDewarped and GetDisplayBits call it while their caller already holds this lock, so the
    // lock has to admit the same thread again.
    PictureLockScope scope(playback ? m_playLock : m_liveLock, "CVWnd::IsIMVViewActive");
    // The whole header is used for a live picture, so that decoding it reduced for small tiles
    // does not switch the view off.
    return scope.held && (playback ? m_playHeader : WholeLiveHeader()).biSizeImage > kSmallWarpThreshold;
}

bool CVWnd::IsDewarpCapable() const {
    return IsOmniViewActive() || IsIMVViewActive();
}

bool CVWnd::UsesOmniView(const BITMAPINFOHEADER& source) const {
    // One size rule for the bytes and the header shown, so that they always
    // belong together.
    const uint32_t threshold = m_bBigFrames ? kBigWarpThreshold : kSmallWarpThreshold;
    // With big frames a 640 x 480 source (921600 bytes) is shown as it is, and a 704 x 480 one
    // (1013760 bytes) is dewarped. Without them anything above 230400 bytes is dewarped.
    return IsOmniViewActive() && source.biSizeImage > threshold;
}

bool CVWnd::IsWarpingActive() const {
    const bool playback = IsLocalPlayback();
    PictureLockScope scope(playback ? m_playLock : m_liveLock, "CVWnd::IsWarpingActive");
    return scope.held && UsesOmniView(playback ? m_playHeader : WholeLiveHeader());
}

// --- Frame path ---

void CVWnd::OnFrameReceived() {
    const auto services = GetVWndServices();
    if (services == nullptr || services->GetLoginOption() != 0) {
        return;
    }
    if (services->IsRecording() && IsRecordingAllowed() != 0) {
        services->PostRecordFrame(m_nIndex);
    }
    // In layout mode 0 outside full screen the large window is a separate view and is redrawn too.
    // In the other case the update goes straight to the camera's views, without RefreshViews
    // preparing a dewarper.
    if (services->GetLayoutMode() == 0 && !services->IsFullScreenMode()) {
        if (IsBigWindowCamera()) {
            services->RedrawBigWindow();
        }
        RefreshViews();
    } else {
        services->OnCameraUpdate(m_nIndex);
    }
}

void CVWnd::DrawCaption(bool normal) {
    // The exchange stores the new phase and returns the old one in one atomic step, so repeating
    // the same phase costs no redraw.
    if (m_bCaptionNormal.exchange(normal) != normal) {
        RefreshViews();
    }
}

// Call it with neither the dewarper lock nor the field lock held: both are taken on the way, and
// neither can be taken twice by one thread.
void CVWnd::RefreshViews() {
    if (GetState().bDewarping) {
        EnsureOmniCamera();
    }
    if (const auto services = GetVWndServices()) {
        services->OnCameraUpdate(m_nIndex);
    }
}

void CVWnd::RedrawPlayFrame() {
    RefreshViews();
}

plat::LRESULT CVWnd::OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == WTM_PLAYFRAME) {
        // A burst of played frames costs one drawing: only the last one queued
        // draws, and it shows the newest picture.
        if (!plat::IsPending(GetTargetId(), WTM_PLAYFRAME)) {
            RedrawPlayFrame();
        }
        return 0;
    }
    return plat::MessageTarget::OnMessage(message, wParam, lParam);
}

void CVWnd::InitBitmapInfo() {
    // The flag sets the output size here and the source threshold in UsesOmniView, so output and
    // threshold change together.
    m_bBigFrames = RegGetBool(g_strSettingsKey, kSettingBigFrames, false);
    if (m_bBigFrames) {
        FillBitmapInfoHeader24(m_dewarpedHeader, 640, 480);
    } else {
        SetDefaultFrameHeader(m_dewarpedHeader);
    }
    {
        // The playback lock is released before the live lock is taken below. Holding both would
        // take them against the class's order, live before playback, and could deadlock with a
        // thread that follows it. A header whose lock is not obtained stays unchanged.
        PictureLockScope scope(m_playLock, "CVWnd::Reset");
        if (scope.held) {
            SetDefaultFrameHeader(m_playHeader);
        }
    }
    PictureLockScope scope(m_liveLock, "CVWnd::Reset");
    if (scope.held) {
        SetDefaultFrameHeader(m_liveHeader);
        // A reduced picture's kept frame must not come back over the reset.
        m_bLiveReduced = false;
        m_keptFrame.clear();
    }
}

void CVWnd::Reset() {
    // Runs before the live lock is taken, because it takes the playback lock first.
    InitBitmapInfo();
    PictureLockScope scope(m_liveLock, "CVWnd::Reset");
    if (scope.held) {
        m_liveBits.Clear();
    }
}

// Growing replaces the buffer, so spans taken from the live picture earlier must not be used
// afterwards.
bool CVWnd::GrowLivePicture(uint32_t size) {
    return m_liveBits.Grow(size);
}

bool CVWnd::GrowPlayPicture(uint32_t size) {
    return m_playBits.Grow(size);
}

// --- Pictures ---

const BITMAPINFOHEADER& CVWnd::GetBitmapInfo() {
    if (IsLocalPlayback()) {
        // What the local player wrote, once it wrote something.
        return m_pPlayPicture->hasPicture ? m_pPlayPicture->header : m_playHeader;
    }
    // Must come before the header is read, as a reduced picture is decoded again here and its
    // header changes. A call can therefore cost a full decode.
    MakeLivePictureWhole();
    return m_liveHeader;
}

std::span<const uint8_t> CVWnd::GetFrameBits() {
    if (IsLocalPlayback()) {
        const CPlaybackPicture& picture = *m_pPlayPicture;
        if (!picture.hasPicture || picture.Pixels() == nullptr) {
            return m_playBits.Bytes();
        }
        // The player's frame holds the header in front of the pixels, so the header's size is
        // taken off the length.
        return std::span<const uint8_t>(picture.Pixels(), picture.frame.size() - kBitmapInfoHeaderSize);
    }
    MakeLivePictureWhole();
    return m_liveBits.Bytes();
}

const BITMAPINFOHEADER& CVWnd::GetDisplayBitmapInfo() {
    return ShowsDewarped() ? m_dewarpedHeader : GetBitmapInfo();
}

// Creates the dewarper if needed rather than just testing the flags. When none can be created the
// answer is false, and the source header is returned to match the source bytes that GetDisplayBits
// then gives.
bool CVWnd::ShowsDewarped() {
    const BITMAPINFOHEADER source = GetBitmapInfo();
    const bool omni = UsesOmniView(source);
    // Evaluated before the dewarper lock is taken, because the test takes a picture lock, which
    // comes earlier in the order. The omni view wins when both would apply.
    const bool panomorph = !omni && IsIMVViewActive();
    std::lock_guard lock(m_dewarpLock);
    if (omni) {
        EnsureOmniCameraLocked(source);
        return m_pOmni != nullptr;
    }
    if (panomorph) {
        if (m_pPanomorph == nullptr) {
            m_pPanomorph = CreatePanomorphDewarper(m_nIndex);
        }
        return m_pPanomorph != nullptr;
    }
    return false;
}

// The result points into the source picture or the dewarp buffer, so the caller keeps the source
// picture's lock until it has finished with the bytes.
std::span<const uint8_t> CVWnd::GetDisplayBits() {
    const BITMAPINFOHEADER source = GetBitmapInfo();
    const std::span<const uint8_t> bits = GetFrameBits();
    const bool omni = UsesOmniView(source);
    const bool panomorph = !omni && IsIMVViewActive();
    std::lock_guard lock(m_dewarpLock);
    if (omni) {
        // In local playback the source is the playback picture, whose header
        // gives the circle when the lens values are unknown.
        EnsureOmniCameraLocked(source);
        if (m_pOmni == nullptr) {
            return bits;
        }
        const std::span<uint8_t> out = EnsureDewarpBuffer();
        m_pOmni->ProcessImage(source, bits, m_dewarpedHeader, out);
        return out;
    }
    if (panomorph) {
        if (m_pPanomorph == nullptr) {
            m_pPanomorph = CreatePanomorphDewarper(m_nIndex);
        }
        if (m_pPanomorph == nullptr) {
            return bits;
        }
        m_pPanomorph->Init();
        const std::span<uint8_t> out = EnsureDewarpBuffer();
        m_pPanomorph->Dewarp(source, bits, m_dewarpedHeader, out);
        return out;
    }
    return bits;
}

// --- Fisheye ---

void CVWnd::EnsureOmniCameraLocked(const BITMAPINFOHEADER& playHeader) {
    // An existing dewarper is left alone, so lens values that change later do not reach it from
    // here; whoever changes them has to pass them on, as OnSetupFishEyeLens does.
    if (m_pOmni != nullptr) {
        return;
    }
    m_pOmni = CreateOmniDewarper();
    if (m_pOmni == nullptr) {
        return;
    }
    const VWndCameraState state = GetState();
    // A zero in either centre coordinate counts as unknown lens values. A live picture then keeps
    // the parameters the dewarper was created with.
    if (state.nLensCenterX != 0 && state.nLensCenterY != 0) {
        m_pOmni->SetParameters(state.nLensCenterX, state.nLensCenterY, state.nLensSizeX, state.nLensSizeY,
                               state.bCeilingMount);
    } else if (IsLocalPlayback()) {
        // Without lens values a played fisheye is taken to fill the picture.
        const int32_t halfWidth = playHeader.biWidth / 2;
        const int32_t halfHeight = playHeader.biHeight / 2;
        m_pOmni->SetParameters(halfWidth, halfHeight, halfWidth, halfHeight, m_bPlaybackCeilingMount ? 1 : 0);
    }
    m_pOmni->SetViewpoint(state.dPan, state.dTilt, state.dZoom);
}

void CVWnd::EnsureOmniCamera() {
    BITMAPINFOHEADER playHeader{};
    {
        // The header is copied out so that the playback lock is not held while a dewarper is
        // created. The caller must not hold the dewarper lock, which is taken after this one.
        PictureLockScope scope(m_playLock, "CVWnd::EnsureOmniCamera");
        if (scope.held) {
            playHeader = m_playHeader;
        }
    }
    std::lock_guard lock(m_dewarpLock);
    EnsureOmniCameraLocked(playHeader);
}

bool CVWnd::HasOmniDewarper() const {
    std::lock_guard lock(m_dewarpLock);
    return m_pOmni != nullptr;
}

void CVWnd::SendOmniPTZCommand(int command, int value) {
    if (!GetState().bDewarping) {
        return;
    }
    EnsureOmniCamera();
    std::lock_guard lock(m_dewarpLock);
    // Tested again because creation can fail, and because ClearCamera on another thread can drop
    // the dewarper between the two locks.
    if (m_pOmni != nullptr) {
        m_pOmni->SetPTZCommand(command, value);
    }
}

void CVWnd::SetOmniViewpoint(double pan, double tilt, double zoom) {
    if (!GetState().bDewarping) {
        return;
    }
    // Stored in the state first, so that a dewarper created now or later starts with this view.
    // One that already exists does not read the state again and is set explicitly below.
    ModifyState([&](VWndCameraState& state) {
        state.dPan = pan;
        state.dTilt = tilt;
        state.dZoom = zoom;
    });
    EnsureOmniCamera();
    {
        std::lock_guard lock(m_dewarpLock);
        if (m_pOmni != nullptr) {
            m_pOmni->SetViewpoint(pan, tilt, zoom);
        }
    }
    RefreshViews();
}

void CVWnd::EnsureIMVCamera() {
    std::lock_guard lock(m_dewarpLock);
    if (m_pPanomorph == nullptr) {
        m_pPanomorph = CreatePanomorphDewarper(m_nIndex);
    }
    if (m_pPanomorph != nullptr) {
        m_pPanomorph->Init();
    }
}

void CVWnd::MoveIMVView(int command, int speed) {
    // Does not create a dewarper: a move before the first panomorph view exists has no effect.
    std::lock_guard lock(m_dewarpLock);
    if (m_pPanomorph != nullptr) {
        m_pPanomorph->Move(command, speed);
    }
}

bool CVWnd::OnSetupFishEyeLens() {
    constexpr size_t kSmallestLensPicture = 230400;
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> picture;
    {
        PictureLockScope scope(GetSourceBmpLock(), "CVWnd::OnSetupFishEyeLens");
        if (!scope.held) {
            return false;
        }
        header = GetBitmapInfo();
        const std::span<const uint8_t> bits = GetFrameBits();
        // A negative height marks a top-down bitmap, so its absolute value is used. The 64-bit
        // arithmetic keeps the product from overflowing, and a width of zero or less gives 0
        // bytes, which is refused below.
        const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
        const int64_t imageBytes = int64_t{header.biWidth > 0 ? header.biWidth : 0} * height * 3;
        // 320 x 240 gives exactly 230400 bytes and is refused; 640 x 480 gives 921600 and passes.
        // The second test keeps the copy within the bytes really present.
        if (imageBytes <= static_cast<int64_t>(kSmallestLensPicture) || static_cast<uint64_t>(imageBytes) > bits.size()) {
            return false;
        }
        picture.assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(imageBytes));
    }
    // A dewarper of its own for the dialog: the window's may be replaced
    // while the dialog runs.
    std::unique_ptr<IOmniDewarper> dialog = CreateOmniDewarper();
    if (dialog == nullptr) {
        return false;
    }
    const VWndCameraState state = GetState();
    if (state.nLensCenterX != 0 && state.nLensCenterY != 0) {
        dialog->SetParameters(state.nLensCenterX, state.nLensCenterY, state.nLensSizeX, state.nLensSizeY,
                              state.bCeilingMount);
    }
    dialog->SetImageForDialog(header, picture);
    // Leaving here changes nothing, as the choice has so far lived in the dialog's own dewarper.
    if (!dialog->ShowDialog()) {
        return false;
    }
    int32_t centerX = 0, centerY = 0, sizeX = 0, sizeY = 0, ceiling = 0;
    dialog->GetParameters(centerX, centerY, sizeX, sizeY, ceiling);
    ModifyState([&](VWndCameraState& s) {
        s.nLensCenterX = centerX;
        s.nLensCenterY = centerY;
        s.nLensSizeX = sizeX;
        s.nLensSizeY = sizeY;
        s.bCeilingMount = ceiling > 0 ? 1 : 0;
    });
    {
        std::lock_guard lock(m_dewarpLock);
        // The window's dewarper does not read the state again, so the new lens is handed to it
        // directly; its viewpoint stays. If there is none yet, the next one is created from the
        // stored values.
        if (m_pOmni != nullptr) {
            m_pOmni->SetParameters(centerX, centerY, sizeX, sizeY, ceiling > 0 ? 1 : 0);
        }
    }
    m_bPlaybackCeilingMount = ceiling > 0;
    SaveFishLensMount();
    RefreshViews();
    return true;
}

void CVWnd::SaveFishLensMount() {
    // Sixty-four windows share the value: only a change is written, so that
    // closing the program does not write it sixty-four times (nor over a
    // stored value this window could not read).
    if (m_bPlaybackCeilingMount != m_bStoredCeilingMount &&
        RegSetBool(g_strSettingsKey, kSettingFishLensMount, m_bPlaybackCeilingMount)) {
        // Updated after a successful write alone, so after a failed one the values still differ
        // and the next save, at the latest the destructor's, tries again.
        m_bStoredCeilingMount = m_bPlaybackCeilingMount;
    }
}

void CVWnd::LoadFishLensMount() {
    m_bPlaybackCeilingMount = RegGetBool(g_strSettingsKey, kSettingFishLensMount, true);
    // Set to what was loaded, the default included, so a window whose mount is not changed writes
    // nothing. If true was loaded and the dialog sets false, the two differ and the next save
    // writes.
    m_bStoredCeilingMount = m_bPlaybackCeilingMount;
}
