#pragma once

#include "client/video/BaseWndCore.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/video/BmpLock.h"
#include "client/video/PlaybackPicture.h"
#include "client/video/VWndDewarpers.h"
#include "client/video/ZeroedBytes.h"
#include "platform/messages/MessageTarget.h"
#include "platform/time/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CCompress;
class CDecompress;
class CVWndSession;

// Title colours (COLORREF, 0x00BBGGRR): normal, and the alarm blink's.
inline constexpr uint32_t kCaptionNormalColour = 0x9B9B41;
inline constexpr uint32_t kCaptionAlarmColour = 0x0000FF;
struct HostCameraRecord;

// What a camera window knows of its camera: the binding, the host's options
// for it, the fisheye values and the web access. Copied whole under the
// window's field lock (see CVWnd).
struct VWndCameraState {
    int nHostCamera = -1;
    std::string strCameraName;
    std::string strHostName;
    std::string strPlaybackCaption;

    uint8_t bAssigned = 0;
    uint8_t bEnabled = 1;
    uint8_t bDisplayed = 1;
    uint8_t bColor = 1;
    uint8_t bAlarmOnMotion = 1;
    uint8_t bAlarmOnNoSignal = 1;
    uint8_t bVisualWarning = 1;
    uint8_t bAudibleWarning = 1;
    uint8_t bEnableRecording = 1;
    uint8_t bSwitchToSelectedWindow = 1;
    uint8_t bSwitchToFullScreen = 1;
    uint8_t bSendEmail = 1;
    uint8_t bAddSnapshotToEmail = 1;
    uint8_t bPlaceOutgoingCall = 1;
    uint8_t bEnableRemoteAccess = 1;
    uint8_t bAlarmActive = 0;
    uint8_t bShowingPlayback = 0;

    int32_t nPictureOffset = 0;
    int32_t nPictureGain = 0;
    uint8_t bAccelerated = 0;
    int32_t nPTZDeviceType = 0; // 12: a fisheye steered by dewarping
    int32_t nControlLevel = 0;  // 2 forbids camera control from here

    uint8_t bOmniLens = 0;
    uint8_t bPanomorphLens = 0;
    uint8_t bDewarping = 0;
    int32_t nLensCenterX = 0;
    int32_t nLensCenterY = 0;
    int32_t nLensSizeX = 0;
    int32_t nLensSizeY = 0;
    uint8_t bCeilingMount = 0;
    double dPan = 0.0;
    double dTilt = 0.0;
    double dZoom = 0.0;

    int32_t nAudioInput = 0;
    uint8_t bAudioFlag = 0;

    std::string strWebAddress;
    std::string strWebUser;
    std::string strWebPassword;
    int32_t nWebPort = 80;
    uint8_t bWebFlag = 0;

    uint8_t bTourFlag = 0;
    uint8_t nTourBytes[4] = {};
};

// Default header of a reset camera window picture: 320 x 240, 24 bits.
void SetDefaultFrameHeader(BITMAPINFOHEADER& header);

// One camera position (window index 0..63) of the main view: which camera of
// which host session it shows, that camera's options, the live and playback
// pictures with their locks, the decoders and the encoder that work on them,
// and the fisheye state. The tiles and the large window draw from it; it draws
// nothing itself. Created on the user-interface thread; it receives the local
// player's WTM_PLAYFRAME there.
//
// Threads and locks. Session workers decode into the live picture and write
// the camera fields; the user-interface thread, the recorder and the tiles read
// them. The live picture, its header and the live decoder are used only under
// the live picture lock ("BmpLock"), the playback picture, its header and the
// remote-playback decoder only under the playback lock ("PlayBmpLock"). The
// camera fields are guarded by the window's field lock, which is a leaf: it is
// held only to copy fields in or out, never while another lock is taken or a
// service is called. Order: a session's lock, then the live picture lock, then
// the playback picture lock, then the dewarper lock, then the field lock.
class CVWnd : public plat::MessageTarget, public CBaseWndCore {
public:
    // 704 x 480 x 3: every window keeps this much for each picture from the start.
    static constexpr uint32_t kInitialPictureBytes = 1013760;
    // Source pictures above these sizes are dewarped (640 x 480 and 320 x 240 x 3).
    static constexpr uint32_t kBigWarpThreshold = 921600;
    static constexpr uint32_t kSmallWarpThreshold = 230400;
    static constexpr int kMenuIdBase = 5000;
    static constexpr int kMaxWindows = 64;

    explicit CVWnd(int windowIndex);
    ~CVWnd() override;

    int GetIndex() const { return m_nIndex; }

    // --- Binding ---
    // Forgets the camera and restores every option to its default; the picture
    // offset and gain stay.
    void ClearCamera();
    // Binds to camera n of the current session and copies its record.
    void SetCamera(int hostCamera);
    // Menu ids 5000 + 100 x session position + camera number.
    void AssignCameraFromMenu(int commandId);
    void AssignCamera(uint32_t systemId, int hostCamera);
    // The session's camera-settings handler: takes the record's values, the
    // host name and the session. True when the camera name changed.
    bool TakeCameraRecord(const std::shared_ptr<CVWndSession>& session, const std::string& hostName,
                          const HostCameraRecord& record);
    void SetSession(const std::shared_ptr<CVWndSession>& session);
    std::shared_ptr<CVWndSession> GetSession() const;

    // --- Camera fields (copied under the field lock) ---
    VWndCameraState GetState() const;
    template <class F> void ModifyState(F&& change) {
        std::lock_guard lock(m_fieldLock);
        change(m_state);
    }
    int GetHostCamera() const;
    std::string GetHostName() const;
    std::string GetCameraName() const;
    std::string GetDefaultName() const { return m_strDefaultName; }
    // The caption a local recording gives the window (an empty one is a
    // blank); a changed caption redraws every view of the window and the
    // large window's title when it shows this window.
    void SetCaption(const std::string& name);
    // The name shown for the window: live, an assigned and busy window's
    // camera name ("host - camera" in a group); in local playback, the
    // caption while it shows a recording; else the default name.
    std::string GetDisplayName() const;
    plat::SYSTEMTIME GetFrameTime() const;
    void SetFrameTime(const plat::SYSTEMTIME& time);

    // --- State tests ---
    bool HasSession() const;
    bool IsAssigned() const;
    bool IsIdle() const;
    bool IsIdleForPlayback() const;
    bool IsWithoutCamera() const;
    bool IsDisplayed() const;
    bool IsBigWindowCamera() const;
    bool IsAdministrator() const;
    // The host's recording right when recording is allowed, else 0.
    uint8_t IsRecordingAllowed() const;
    bool IsPTZCapable() const;
    bool IsOmniViewActive() const;
    bool IsIMVViewActive() const;
    bool IsDewarpCapable() const;
    bool IsWarpingActive() const;

    // --- Title ---
    // The title's colour: normal, or the alarm colour of the blink's other
    // phase. Drawn by whatever shows this window (tiles, the big window);
    // they are asked to redraw when it changes.
    void DrawCaption(bool normal);
    bool IsCaptionNormal() const { return m_bCaptionNormal.load(); }
    // The camera's picture is being adjusted (the picture dialog is open on it).
    void SetAdjusting(bool on) { m_bAdjusting = on; }
    bool IsAdjusting() const { return m_bAdjusting.load(); }

    // --- Frame path ---
    // A session decoded a live frame into the live picture (its worker, lock released).
    void OnFrameReceived();
    void RefreshViews();
    void RedrawPlayFrame();
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    // Headers back to their defaults and the live picture zeroed.
    void Reset();
    void InitBitmapInfo();

    // --- Pictures: use only while holding the matching lock (for the source
    // and display accessors: the live lock, or the playback lock in local
    // playback) ---
    bool LockBmp(const char* caller) { return m_liveLock.Lock(caller); }
    void UnlockBmp() { m_liveLock.Unlock(); }
    bool LockPlayBmp(const char* caller) { return m_playLock.Lock(caller); }
    void UnlockPlayBmp() { m_playLock.Unlock(); }
    CBmpLock& GetBmpLock() { return m_liveLock; }
    CBmpLock& GetPlayBmpLock() { return m_playLock; }
    // The lock of the source picture: the playback lock in local playback, else the live lock.
    CBmpLock& GetSourceBmpLock() { return IsLocalPlayback() ? m_playLock : m_liveLock; }

    // The live picture at its whole size: a picture decoded reduced for its
    // tiles is decoded whole again first (see DecodeLivePicture).
    BITMAPINFOHEADER& LiveHeader() {
        MakeLivePictureWhole();
        return m_liveHeader;
    }
    std::span<uint8_t> LiveBits() {
        MakeLivePictureWhole();
        return m_liveBits.Writable();
    }
    uint32_t GetLiveSize() const { return static_cast<uint32_t>(m_liveBits.size()); }
    // Replaces the live picture by a zero-filled one of `size` bytes when it is
    // smaller; false (picture kept) when the memory cannot be had.
    bool GrowLivePicture(uint32_t size);
    // The same for the playback picture (under the playback lock).
    bool GrowPlayPicture(uint32_t size);
    BITMAPINFOHEADER& PlayHeader() { return m_playHeader; }
    std::span<uint8_t> PlayBits() { return m_playBits.Writable(); }
    uint32_t GetPlaySize() const { return static_cast<uint32_t>(m_playBits.size()); }
    const BITMAPINFOHEADER& DewarpedHeader() const { return m_dewarpedHeader; }
    std::unique_ptr<CDecompress>& LiveDecoder() { return m_pLiveDecoder; }

    // --- Live decoding (under the live picture lock) ---
    // Decodes a host's live frame with the live decoder into the live
    // picture: at the frame's size, or into the picture's own whole size when
    // scaleToWindow is set. A frame at its own size that only tiles showed
    // smaller since the last one (no zoom, no dewarping, nothing read it
    // whole) is decoded reduced by 1/2, 1/4 or 1/8, to the smallest size not
    // below the largest of those tiles; its bytes are kept so that whatever
    // reads the picture through the source accessors, LiveHeader or LiveBits
    // gets it whole. Reading it whole keeps the following frames whole for a
    // while. False when the frame could not be decoded.
    bool DecodeLivePicture(const BITMAPINFOHEADER& in, std::span<const uint8_t> data, bool scaleToWindow);
    // For a tile that only draws the live picture, tileWidth x tileHeight
    // large: the picture as decoded, reduced or not, unless a reduced one
    // would be shown enlarged (a layout change, a larger tile), which is made
    // whole first. The tile's size steers the next frame's reduction.
    const BITMAPINFOHEADER& GetShownLivePicture(int tileWidth, int tileHeight, std::span<const uint8_t>& bits);
    // Frames decoded whole after the picture was last read whole.
    static constexpr int kWholeFramesAfterRead = 25;
    std::unique_ptr<CDecompress>& RemoteDecoder() { return m_pRemoteDecoder; }
    std::unique_ptr<CCompress>& Encoder() { return m_pEncoder; }

    // The picture the local player writes for this window (shared with it).
    std::shared_ptr<CPlaybackPicture> GetPlaybackPicture() const { return m_pPlayPicture; }
    // The source picture (playback picture in local playback, else live).
    const BITMAPINFOHEADER& GetBitmapInfo();
    std::span<const uint8_t> GetFrameBits();
    // The header and bytes to show; both follow the same dewarping rule.
    const BITMAPINFOHEADER& GetDisplayBitmapInfo();
    std::span<const uint8_t> GetDisplayBits();

    // --- Fisheye ---
    void EnsureOmniCamera();
    void SendOmniPTZCommand(int command, int value);
    void SetOmniViewpoint(double pan, double tilt, double zoom);
    void EnsureIMVCamera();
    void MoveIMVView(int command, int speed);
    void SaveFishLensMount();
    void LoadFishLensMount();
    // The lens set-up of a fisheye picture larger than 320 x 240: the lens
    // dialog over a copy of the source picture; its choice becomes this
    // window's lens and mount. User-interface thread; no lock is held while
    // the dialog runs. False when the picture is too small or there is no
    // dewarper or dialog.
    bool OnSetupFishEyeLens();
    bool GetPlaybackCeilingMount() const { return m_bPlaybackCeilingMount; }
    // The lens dialog's choice for played pictures (then SaveFishLensMount).
    void SetPlaybackCeilingMount(bool on) { m_bPlaybackCeilingMount = on; }
    bool HasOmniDewarper() const;

    // --- Display state (user-interface thread) ---
    // The live zoom is also read by tile workers on every frame.
    std::atomic<int> m_nLiveZoom{1};
    int m_nPlayZoom = 1;
    std::atomic<int> m_nLiveZoomCenterX{60};
    std::atomic<int> m_nLiveZoomCenterY{80};
    int m_nPlayZoomCenterX = 60;
    int m_nPlayZoomCenterY = 80;
    uint32_t m_nRecorderValue = 0;

private:
    // The operator chose a camera (or a position without a session).
    void BindChosenCamera(const std::shared_ptr<CVWndSession>& session, int hostCamera);
    bool IsLocalPlayback() const;
    // Under the live lock: decodes the kept bytes of a reduced live picture
    // whole, and keeps the next frames whole for a while.
    void MakeLivePictureWhole();
    // The live picture's header at its whole size (the host's picture size),
    // which decides dewarping whatever size it was decoded at.
    const BITMAPINFOHEADER& WholeLiveHeader() const { return m_bLiveReduced ? m_liveWholeHeader : m_liveHeader; }
    bool IsIdleFor(const VWndCameraState& state, bool withAssigned) const;
    // Omni dewarping applies to the current source picture (the size rule).
    bool UsesOmniView(const BITMAPINFOHEADER& source) const;
    bool ShowsDewarped();
    // Creates and sets up the omni dewarper; the caller holds m_dewarpLock.
    // `playHeader` gives the circle of a played picture without lens values.
    void EnsureOmniCameraLocked(const BITMAPINFOHEADER& playHeader);

    const int m_nIndex;
    std::string m_strDefaultName;

    mutable std::mutex m_fieldLock;
    VWndCameraState m_state;
    std::weak_ptr<CVWndSession> m_session;
    plat::SYSTEMTIME m_frameTime{};

    // Taken by the const state tests too.
    std::atomic<bool> m_bCaptionNormal{true};
    std::atomic<bool> m_bAdjusting{false};
    mutable CBmpLock m_liveLock{"BmpLock"};
    // The local player writes this picture; its lock is the window's playback
    // picture lock, which also guards the remote-playback picture below.
    std::shared_ptr<CPlaybackPicture> m_pPlayPicture;
    CBmpLock& m_playLock;
    CZeroedBytes m_liveBits;
    CZeroedBytes m_playBits;
    BITMAPINFOHEADER m_liveHeader{};
    // A reduced live picture: its whole header, and the frame it came from.
    bool m_bLiveReduced = false;
    BITMAPINFOHEADER m_liveWholeHeader{};
    BITMAPINFOHEADER m_keptFrameHeader{};
    std::vector<uint8_t> m_keptFrame;
    // The largest tile that drew the live picture since the last frame (0
    // when none), and the frames still to decode whole after a whole read.
    int m_nShownWidth = 0;
    int m_nShownHeight = 0;
    int m_nWholeFrames = 0;
    BITMAPINFOHEADER m_playHeader{};
    BITMAPINFOHEADER m_dewarpedHeader{};
    bool m_bBigFrames = false;
    bool m_bPlaybackCeilingMount = true;
    bool m_bStoredCeilingMount = true;

    std::unique_ptr<CDecompress> m_pLiveDecoder;
    std::unique_ptr<CDecompress> m_pRemoteDecoder;
    std::unique_ptr<CCompress> m_pEncoder;
    // The dewarpers and the dewarp buffer are used by whichever thread draws
    // (holding the source picture's lock) and created or dropped by others, so
    // they have a lock of their own, taken after a picture lock and before the
    // field lock.
    mutable std::mutex m_dewarpLock;
    std::unique_ptr<IOmniDewarper> m_pOmni;
    std::unique_ptr<IPanomorphDewarper> m_pPanomorph;
};
