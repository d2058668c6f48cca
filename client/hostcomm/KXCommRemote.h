#pragma once

#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/PictureBudget.h"
#include "client/video/HostInfo.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/video/VWndSession.h"
#include "platform/sync/CriticalSection.h"
#include "platform/time/SystemTime.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CInfoCmd;
class CVWnd;
class ISessionServices;

// What the connection manager takes from the host entry for a session.
struct SessionEntryOptions {
    std::string hostName;
    bool sendAudio = false;
    bool startRecord = false;
    bool receiveAudio = false;
    bool callBack = false;
    std::string callBackNumber;
    // The picture memory the session may make its windows take.
    uint64_t pictureBudgetBytes = CPictureBudget::kDefaultBytes;
};

// The session with one connected host: it answers the host's version with the
// login, sets itself up from the host's system and camera information,
// decodes live frames into the camera windows, and sends every command the
// program has for the host.
//
// The connection manager owns sessions through shared pointers (made by
// Create), so that camera windows can refer to theirs weakly; a worker that
// ends up with the last reference hands the session to the client reaper. Received commands run on the engine's
// worker with the session lock held; senders may be called from any thread
// (the engine's send queue has its own lock). Lock order: the session lock,
// then a camera window's picture lock, then its field lock; the session lock
// may be held while the connection manager's lock is taken, never the reverse.
class CKXCommRemote : public CCommClient,
                      public CVWndSession,
                      public std::enable_shared_from_this<CKXCommRemote> {
public:
    // Host versions that change what is sent.
    static constexpr double kOldestHostVersion = 3.59;
    static constexpr double kCipherLoginVersion = 5.42;
    static constexpr double kBlockLoginVersion = 5.51;
    static constexpr double kZeroBasedFeaturedVersion = 5.52;
    static constexpr double kExtendedKeepAliveVersion = 5.16;
    static constexpr double kVersionTolerance = 0.005;
    // Login fields are enciphered into buffers of these sizes.
    static constexpr size_t kUserFieldBytes = 50;
    static constexpr size_t kPasswordFieldBytes = 100;
    // Largest picture side a host may announce.
    static constexpr int32_t kMaxPictureSide = 4096;
    static constexpr uint32_t kCodecMjpg = 0x67706a6d; // "mjpg"

    CKXCommRemote(uint32_t transportKind, const char* portName);
    ~CKXCommRemote() override;

    // A session shared with camera windows and workers: whichever thread drops
    // the last reference, the session is destroyed on the thread that created
    // it or, from any other thread, on the client reaper (never on its own
    // worker, which the destructor joins).
    static std::shared_ptr<CKXCommRemote> Create(uint32_t transportKind, const char* portName);

    // Before Start: what the host entry says.
    void SetEntryOptions(SessionEntryOptions options);
    void Start(const char* address, uint32_t systemId, const char* userName, const char* password,
               uint8_t clientOption, uint32_t codec, uint32_t quality, uint32_t keyFrame, int redialCount,
               bool frameAck, uint32_t port, CPeerToPeerManager* peerToPeer = nullptr);

    bool HasAdminRights() const;

    // --- CCommClient ---
    void OnConnected() override;
    void OnReceiveCommand(CCommProtocol* engine, const uint8_t* cmd, uint32_t length) override;
    void OnReceiveTwoPart(CCommProtocol* engine, const uint8_t* part1, uint32_t length1, const uint8_t* part2,
                          uint32_t length2) override;
    void OnReceiveRaw(CCommProtocol* engine, const uint8_t* data, uint32_t length) override;
    void OnClosing(CCommProtocol* engine) override;
    void SetStatusText(const char* text) override;

    // --- CVWndSession ---
    std::string GetHostName() const override { return m_options.hostName; }
    std::string GetUserName() const override { return m_strUserName; }
    bool IsLoggedIn() const override { return m_bLoggedIn.load(); }
    // Without the session lock, as HasControlRight.
    uint8_t GetRecordingRight() const override { return m_bRecordingRight.load(); }
    bool GetCameraRecord(int n, HostCameraRecord& record) const override;
    void SendFramesTypes() override;

    void TouchReceive();
    // Host camera number -> camera window index, -1 when none (or outside 0..63).
    int GetWindowForHostCamera(int hostCamera) const;
    // Camera window index -> this host's camera number, -1 when the window
    // shows no camera of this host.
    int GetHostCameraNumber(int window) const;

    // --- Outgoing commands ---
    void SendLogin(std::span<const uint8_t> user, uint32_t userLength, std::span<const uint8_t> password,
                   uint32_t passwordLength);
    void SendGetSysInfo();
    void SendGetCameraInfo(int camera);
    void SendCommand152();
    void StartSendingFrames();
    void SendFramesTypesMain();
    void SendFramesTypesFullScreen();
    void SendFramesTypesSingle();
    void SendFramesTypesQuad();
    void SendReceivedFrame();
    void SendReceivedPlayedFrame();
    void SendAdminCameraOn(int window, bool on);
    void SendEnableScheduler(bool on);
    void SendEnableAlarm(bool on);
    void SendEnableRecord(bool on);
    void SendEnableAudio(bool on);
    void SendRemoteOptions(uint8_t value);
    void SendPTZControl(uint32_t ptzCode, uint32_t hostCamera, const std::string& text);
    void SendStartRemotePlayback();
    void SendStopRemotePlayback();
    void SendRPlayCamera(int camera);
    void SendRPlayMode(int mode, int speed);
    void SendRPlayGoTime(const plat::SYSTEMTIME& time);
    void SendRemoteViewCameras(std::span<const uint8_t, 64> shown);
    void SendGenerateArchive(time_t start, time_t end, std::span<const uint8_t, 64> cameras, uint8_t flag,
                             uint32_t codec);
    void SendTestSpeed(int stage);
    void SendGetArcBlock(uint32_t block);
    void SendFinishArc(uint8_t flag);
    void SendPauseLiveVideo(bool on);
    void SendCameraSettings(int window);
    void SendFeaturedCamera();
    void SendDigOutSettings(int output, uint8_t state);
    void SendDigOutSettingsExBoard(int output);
    void SendVoiceDialer(uint8_t flag);
    void SendSoundBlock(std::span<const uint8_t> data, uint32_t format);
    void SendTestConnectionEx();
    // Hosts of 5.16 and above: the extended keep-alive, and the end of a
    // session that stayed silent too long.
    void CheckAlive();
    // Before the host's version: a host that accepted the connection and sent
    // no version for the same silence ends the session as a lost connection.
    void CheckHostVersionWait();
    // The connection stands (the transport reported it) and the host's
    // version arrived, respectively.
    bool IsTransportConnected() const { return m_bTransportConnected.load(); }
    bool HasHostVersion() const { return m_bHostVersionSeen.load(); }

    // 0 full rate in colour, bit 1 reduced rate, bit 0 black-and-white.
    static int FrameTypeCode(bool fullRate, bool colour);
    bool IsFullRateWindow(int window) const;

    // --- State ---
    double GetHostVersion() const { return m_dHostVersion.load(); }
    uint32_t GetSystemId() const { return m_nSystemId.load(); }
    uint32_t GetCodec() const { return m_nCodec.load(); }
    bool IsRemotePlaybackActive() const { return m_bRemotePlayback.load(); }
    bool AreFramesArriving() const { return m_bFramesArriving.load(); }
    uint32_t GetLastReceiveTick() const { return m_nLastReceiveTick.load(); }
    uint32_t GetLastFrameTick() const { return m_nLastFrameTick.load(); }
    uint8_t GetFrameCameraItemFlag() const { return m_bFrameCameraItem.load(); }
    // The host's camera count, within 0..64.
    int GetHostCameraCount() const;
    CHostInfo GetHostInfo() const;
    uint8_t GetHostAudioPermission() const { return m_bHostAudioPermission.load(); }
    // The host's camera-control right (host settings item 313). Read without
    // the session lock: tiles ask while they hold their own drawing lock, which
    // this session's worker takes under the session lock.
    bool HasControlRight() const { return m_bControlRight.load() != 0; }

private:
    void Dispatch(uint8_t code, const uint8_t* data, uint32_t length);
    // Login exchange.
    void OnHostVersion(const uint8_t* data, uint32_t length);
    void OnLoginAccepted();
    void OnLoginRejected(const uint8_t* data, uint32_t length);
    // Set-up and frames.
    void OnSystemInfo(const CInfoCmd& cmd);
    void OnCameraInfo(const CInfoCmd& cmd);
    int OnCameraSettings(const CInfoCmd& cmd);
    void OnCommand152(const CInfoCmd& cmd);
    // Camera state, settings, host requests, playback, archive and sound;
    // false for a code nobody handles.
    bool DispatchMore(uint8_t code, const uint8_t* data, uint32_t length);
    void OnAlarmDetected(const uint8_t* data, uint32_t length);
    void OnAdminCameraOn(const CInfoCmd& cmd);
    void OnVirtualPosition(const CInfoCmd& cmd);
    void OnFrameDateTime(const CInfoCmd& cmd);
    void OnHostSettings(const CInfoCmd& cmd);
    void OnAccessSettings(const CInfoCmd& cmd);
    void OnDigOutSettings(const CInfoCmd& cmd);
    void OnPTZControl(const uint8_t* data, uint32_t length);
    void OnDisconnectByTime();
    void OnCmdPlayFrame(const CInfoCmd& cmd);
    void DecodePlayFrame(const CInfoCmd& cmd, int window, bool keyFrame);
    void OnRPlayCamTitles(const CInfoCmd& cmd);
    void OnRPlayMode(const CInfoCmd& cmd);
    void OnRPlayBadTime(const CInfoCmd& cmd);
    void OnUpdateArcProg(const CInfoCmd& cmd);
    void OnUpdateArcTimeLeft(const CInfoCmd& cmd);
    void OnArcFinished(const CInfoCmd& cmd);
    void OnReplyTestSpeed(const CInfoCmd& cmd);
    void OnArcBlock(const CInfoCmd& cmd);
    void OnSoundBlock(const CInfoCmd& cmd);
    void OnReceiveFrame(const CInfoCmd& cmd);
    // Decodes one MJPEG frame into the window's live picture (under its lock);
    // `scaleToWindow` keeps the picture's size and scales into it. False when
    // the frame was refused or could not be decoded.
    bool DecodeLiveFrame(CVWnd& window, const BITMAPINFOHEADER& header, std::span<const uint8_t> data,
                         bool scaleToWindow, const char* lockHolder);
    // Whether a window's picture may grow from current to wanted bytes within
    // the session's budget; the first refusal is logged. Under the session lock.
    bool PictureFitsBudget(uint32_t current, uint32_t wanted, const BITMAPINFOHEADER& header, const char* kind);

    void ShowStatus(uint32_t stringId);
    // How one form of the frame-type request picks its windows: all 64 or the
    // view's camera count, which of them, and their rate and wanted byte.
    struct FrameTypeRule {
        bool allWindows;
        std::function<bool(int, const CVWnd&)> considered;
        std::function<bool(int)> fullRate;
        std::function<bool(int)> wanted;
    };
    void SendFrameTypeItems(uint8_t code, bool addUncovered, const FrameTypeRule& rule);
    bool IsWantedWindow(int window) const;
    int ClampedCameraCount() const;
    void SendSimple(uint8_t code, std::span<const uint8_t> data);

    SessionEntryOptions m_options;
    std::string m_strUserName;
    std::string m_strPassword;

    uint8_t m_nClientOption = 0;
    std::atomic<uint8_t> m_bFrameCameraItem{0};
    std::array<std::array<uint32_t, 11>, 2> m_streamFormats{};
    mutable plat::CriticalSection m_lock; // the session lock
    std::atomic<bool> m_bClosing{false};
    bool m_bFrameAck = false;
    std::atomic<bool> m_bRemotePlayback{false};
    std::atomic<uint32_t> m_nTestSpeedTick{0};
    std::atomic<uint32_t> m_nLastFrameTick{0};
    CHostInfo m_hostInfo; // under the session lock
    CPictureBudget m_pictureBudget; // under the session lock
    bool m_bPictureBudgetLogged = false;
    std::atomic<double> m_dHostVersion{0.0};
    uint32_t m_nStartTick = 0;
    std::atomic<uint32_t> m_nSystemId{0};
    uint32_t m_nQuality = 0;
    uint32_t m_nKeyFrame = 0;
    std::atomic<uint32_t> m_nLastReceiveTick{0};
    std::atomic<bool> m_bTransportConnected{false};
    std::atomic<uint32_t> m_nConnectedTick{0};
    std::atomic<bool> m_bHostVersionSeen{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<uint8_t> m_bHostAudioPermission{0};
    // Copies of host-info rights for readers that must not take the session lock.
    std::atomic<uint8_t> m_bControlRight{0};
    std::atomic<uint8_t> m_bRecordingRight{0};
    std::atomic<bool> m_bFramesArriving{false};
    std::atomic<uint32_t> m_nCodec{0};
    // The last remote-playback picture header (under the session lock).
    std::vector<uint8_t> m_lastPlayHeader;
};
