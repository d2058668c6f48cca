/*
 * Builds the commands a host session sends. A method either fills a CInfoCmd with tagged items for
 * SendInfoCmd, or lays out plain bytes for SendSimple, which passes them to SendCmd as a
 * PACKET_COMMAND body. The frame-type methods turn window numbers into the host's own camera
 * numbers through GetHostCameraNumber and add that number to a base tag, so one command can
 * describe many cameras. SendFramesTypes picks the variant for the current layout, while
 * StartSendingFrames describes the displayed windows and then turns on audio, dialer and recording
 * as options and rights allow.
 */
#include "client/hostcomm/KXCommRemote.h"

#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ItemValues.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/SessionServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/time/CalendarTime.h"
#include "platform/time/Tick.h"

#include <vector>

namespace {

// Base tags to which the host camera number is added: camera 5 has its frame type under 28 and its
// wanted flag under 156. A tag has meaning only within its command, since 24 is camera 1's frame
// type here but the control level in SendCameraSettings.
constexpr uint32_t kFrameTypeTag = 23;
constexpr uint32_t kWantedTag = 151;

// The time is written little-endian into a byte array first, so the item does not depend on how
// the struct lies in memory.
void AddTimeItem(CInfoCmd& cmd, uint32_t tag, const plat::SYSTEMTIME& time) {
    uint8_t bytes[plat::kSystemTimeBytes];
    plat::WriteLE(time, bytes);
    cmd.AddItem(tag, INFO_TYPE_BINARY, bytes, sizeof bytes);
}

void SendEmpty(CKXCommRemote& session, uint8_t code) {
    session.SendInfoCmd(CInfoCmd(code));
}

// Commands of one item.
void SendIntCommand(CKXCommRemote& session, uint8_t code, uint32_t tag, int32_t value) {
    CInfoCmd cmd(code);
    AddIntItem(cmd, tag, value);
    session.SendInfoCmd(cmd);
}

void SendDwordCommand(CKXCommRemote& session, uint8_t code, uint32_t tag, uint32_t value, bool awaitsAnswer) {
    CInfoCmd cmd(code);
    AddDwordItem(cmd, tag, value);
    session.SendInfoCmd(cmd, awaitsAnswer);
}

void SendByteCommand(CKXCommRemote& session, uint8_t code, uint32_t tag, uint8_t value) {
    CInfoCmd cmd(code);
    AddByteItem(cmd, tag, value);
    session.SendInfoCmd(cmd);
}

} // namespace

// The code becomes the first body byte and the data follows as it is, without tags or a count. An
// empty span gives a body of one byte.
void CKXCommRemote::SendSimple(uint8_t code, std::span<const uint8_t> data) {
    std::vector<uint8_t> body;
    body.reserve(1 + data.size());
    body.push_back(code);
    body.insert(body.end(), data.begin(), data.end());
    SendCmd(PACKET_COMMAND, body.data(), static_cast<uint32_t>(body.size()));
}

// Outside group mode, or without services, window and camera numbers are the same, so a window in
// range maps to itself. In group mode a window may show another host's camera: window 5 showing
// camera 2 of this host gives 2, but gives -1 to a session whose host name differs. Callers must
// treat -1 as "not ours".
int CKXCommRemote::GetHostCameraNumber(int window) const {
    const auto services = GetSessionServices();
    if (services == nullptr || !services->IsGroupMode()) {
        return window >= 0 && window < CVWnd::kMaxWindows ? window : -1;
    }
    const auto wnd = GetVWnd(window);
    if (wnd == nullptr) {
        return -1;
    }
    const VWndCameraState state = wnd->GetState();
    return state.strHostName == m_options.hostName ? state.nHostCamera : -1;
}

// --- Set-up ---

void CKXCommRemote::SendGetSysInfo() {
    CInfoCmd cmd(CMD_GETSYSINFO);
    AddDwordItem(cmd, 310, m_nCodec);
    SendInfoCmd(cmd);
    // The stored codec goes out once. Later calls send kCodecMjpg until the field is set again, so
    // this has to stay behind the line that adds the item.
    m_nCodec = kCodecMjpg;
}

// The camera number goes out as given, so it must already be the host's number and not a window
// number. Quality and key frame come from the session's fields.
void CKXCommRemote::SendGetCameraInfo(int camera) {
    CInfoCmd cmd(CMD_GETCAMERAINFO);
    AddIntItem(cmd, 7, camera);
    AddDwordItem(cmd, 21, m_nQuality);
    AddDwordItem(cmd, 22, m_nKeyFrame);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendCommand152() {
    SendEmpty(*this, 152);
}

// --- Frame types ---

int CKXCommRemote::FrameTypeCode(bool fullRate, bool colour) {
    // Bit 1 stands for reduced rate and bit 0 for no colour: full rate in colour is 0, full rate
    // without colour 1, reduced in colour 2, reduced without colour 3.
    return (fullRate ? 0 : 2) | (colour ? 0 : 1);
}

// High resolution or full-screen mode gives every window the full rate. Otherwise only the big
// window gets it, and without services no window does.
bool CKXCommRemote::IsFullRateWindow(int window) const {
    const auto services = GetSessionServices();
    if (services == nullptr) {
        return false;
    }
    if (services->GetHighResolution() != 0) {
        return true;
    }
    if (services->IsFullScreenMode()) {
        // Every camera counts as visible in the full-screen layouts.
        return true;
    }
    return window == services->GetBigWindowCamera();
}

bool CKXCommRemote::IsWantedWindow(int window) const {
    const auto wnd = GetVWnd(window);
    if (wnd == nullptr || wnd->IsIdle()) {
        return false;
    }
    const auto services = GetSessionServices();
    // In accelerated mode only the accelerated window gets pictures.
    return services == nullptr || !services->IsAcceleratedMode() || wnd->GetState().bAccelerated != 0;
}

// Shared by the frame-type variants. The rule decides which windows are looked at, which get the
// full rate and which are wanted; IsWantedWindow can still clear the wanted flag. The command is
// sent even if no window passed.
void CKXCommRemote::SendFrameTypeItems(uint8_t code, bool addUncovered, const FrameTypeRule& rule) {
    const auto services = GetSessionServices();
    // The cap keeps the loop within the window range if the services report more cameras than
    // there are windows. Without services the count is 0, so only a rule with allWindows set looks
    // at windows at all.
    const int viewCount = services != nullptr ? std::min(services->GetCameraCount(), CVWnd::kMaxWindows) : 0;
    const int last = rule.allWindows ? CVWnd::kMaxWindows : viewCount;
    bool covered[CHostInfo::kMaxCameras] = {};
    CInfoCmd cmd(code);
    for (int w = 0; w < last; ++w) {
        const auto wnd = GetVWnd(w);
        if (wnd == nullptr || !rule.considered(w, *wnd)) {
            continue;
        }
        const int k = GetHostCameraNumber(w);
        // Skips windows that belong to another host (-1) and keeps k within the covered array.
        if (k < 0 || k >= CHostInfo::kMaxCameras) {
            continue;
        }
        const bool colour = wnd->GetState().bColor != 0;
        // For example, a reduced-rate colour window on host camera 3 adds item 26 with the value 2
        // and item 154 with 1 or 0.
        AddIntItem(cmd, kFrameTypeTag + k, FrameTypeCode(rule.fullRate(w), colour));
        AddByteItem(cmd, kWantedTag + k, rule.wanted(w) && IsWantedWindow(w) ? 1 : 0);
        covered[k] = true;
    }
    if (addUncovered) {
        // Cameras without a considered window are named too, as not wanted, so the command states
        // a flag for each of the host's cameras and not just for those on screen. The covered
        // array has kMaxCameras entries, which ClampedCameraCount must not exceed.
        const int cameras = ClampedCameraCount();
        for (int k = 0; k < cameras; ++k) {
            if (!covered[k]) {
                AddIntItem(cmd, kFrameTypeTag + k, 1);
                AddByteItem(cmd, kWantedTag + k, 0);
            }
        }
    }
    SendInfoCmd(cmd);
}

// Goes through the whole window range and picks windows by host name. Host cameras that have no
// such window are reported as not wanted.
void CKXCommRemote::SendFramesTypesMain() {
    SendFrameTypeItems(CMD_FRAMESTYPES, true,
                       {true, [this](int, const CVWnd& wnd) { return wnd.GetHostName() == m_options.hostName; },
                        [this](int w) { return IsFullRateWindow(w); }, [](int) { return true; }});
}

// A window outside the full-screen layout is not considered, so its camera falls to the uncovered
// pass and goes out as not wanted.
void CKXCommRemote::SendFramesTypesFullScreen() {
    const auto services = GetSessionServices();
    SendFrameTypeItems(
        CMD_FRAMESTYPES, true,
        {false, [&](int w, const CVWnd&) { return services != nullptr && services->IsCameraInFullScreen(w); },
         [this](int w) { return IsFullRateWindow(w); }, [](int) { return true; }});
}

// One test serves as both full rate and wanted: with big window 2, window 2 alone can be flagged
// and the other windows go out at reduced rate with flag 0. Cameras without a window are left out
// of the command. Without services big is -1, which matches no window.
void CKXCommRemote::SendFramesTypesSingle() {
    const auto services = GetSessionServices();
    const int big = services != nullptr ? services->GetBigWindowCamera() : -1;
    const auto isBig = [big](int w) { return w == big; };
    SendFrameTypeItems(CMD_FRAMESTYPES, false, {false, [](int, const CVWnd&) { return true; }, isBig, isBig});
}

// Works like the single layout, but for the four quad cameras. A slot of -1 matches nothing,
// because window numbers start at 0.
void CKXCommRemote::SendFramesTypesQuad() {
    const auto services = GetSessionServices();
    const std::array<int, 4> quad = services != nullptr ? services->GetQuadCameras() : std::array<int, 4>{-1, -1, -1, -1};
    const auto inQuad = [quad](int w) { return std::find(quad.begin(), quad.end(), w) != quad.end(); };
    SendFrameTypeItems(CMD_FRAMESTYPES, false, {false, [](int, const CVWnd&) { return true; }, inQuad, inQuad});
}

// Layout mode 0 splits into full screen and main view. A mode other than 0, 1 or 2 sends nothing,
// and so does a session without services.
void CKXCommRemote::SendFramesTypes() {
    const auto services = GetSessionServices();
    if (services == nullptr) {
        return;
    }
    switch (services->GetLayoutMode()) {
    case 0:
        if (services->IsFullScreenMode()) {
            SendFramesTypesFullScreen();
        } else {
            SendFramesTypesMain();
        }
        break;
    case 1:
        SendFramesTypesSingle();
        break;
    case 2:
        SendFramesTypesQuad();
        break;
    default:
        break;
    }
}

void CKXCommRemote::StartSendingFrames() {
    const auto services = GetSessionServices();
    // With no big window chosen yet, the first assigned window becomes it. This has to come before
    // the frame types are worked out, because IsFullRateWindow compares against the big window and
    // would otherwise give this one the reduced rate.
    if (services != nullptr && services->GetBigWindowCamera() == -1) {
        for (int w = 0; w < CVWnd::kMaxWindows; ++w) {
            const auto wnd = GetVWnd(w);
            if (wnd != nullptr && wnd->IsAssigned()) {
                services->SelectBigWindowCamera(w);
                services->RedrawBigWindow();
                break;
            }
        }
    }

    const int cameras = ClampedCameraCount();
    CInfoCmd cmd(CMD_STARTSENDINGFRAMES);
    for (int w = 0; w < CVWnd::kMaxWindows; ++w) {
        const auto wnd = GetVWnd(w);
        const int k = GetHostCameraNumber(w);
        if (wnd == nullptr || k < 0 || k >= cameras || !wnd->IsDisplayed()) {
            continue;
        }
        AddIntItem(cmd, kFrameTypeTag + k, FrameTypeCode(IsFullRateWindow(w), wnd->GetState().bColor != 0));
        // Each displayed window is asked for here without consulting IsWantedWindow; accelerated
        // mode is dealt with further down.
        AddByteItem(cmd, kWantedTag + k, 1);
    }
    SendInfoCmd(cmd);

    // Without services the frames command has still gone out, but audio, dialer and recording are
    // skipped.
    if (services == nullptr) {
        return;
    }
    const bool hostAudio = m_bHostAudioPermission != 0;
    // Receiving audio takes both the local option and the host's permission. Sending it, below,
    // takes admin rights as well.
    if (m_options.receiveAudio && hostAudio) {
        services->SetHostAudioOn();
        SendRemoteOptions(1);
    }
    if (m_options.callBack && !m_options.callBackNumber.empty()) {
        SendVoiceDialer(1);
    }
    if (m_options.sendAudio && hostAudio && HasAdminRights()) {
        services->SetOperatorAudioAllowed();
    }
    // The command above flagged every displayed window. SendFramesTypes goes through
    // IsWantedWindow, which clears the flag for windows that are not the accelerated one, so it
    // must follow that command.
    if (services->IsAcceleratedMode()) {
        SendFramesTypes();
    }
    if (m_options.startRecord && GetRecordingRight() != 0) {
        services->StartRecording(0);
    }
}

// Reports which camera of this host is in the big window, or -1 if there is none. The window must
// match by host name and also belong to this very session object.
void CKXCommRemote::SendFeaturedCamera() {
    const auto services = GetSessionServices();
    const int big = services != nullptr ? services->GetBigWindowCamera() : -1;
    int32_t featured = -1;
    for (int w = 0; w < CVWnd::kMaxWindows; ++w) {
        const auto wnd = GetVWnd(w);
        if (wnd == nullptr || w != big || wnd->GetHostName() != m_options.hostName ||
            wnd->GetSession().get() != static_cast<const CVWndSession*>(this)) {
            continue;
        }
        featured = GetHostCameraNumber(w);
        // Older hosts count their cameras from 1 here.
        if (featured != -1 && GetHostVersion() < kZeroBasedFeaturedVersion) {
            // Camera 0 becomes 1 for such a host. The value -1 is left alone, as adding one would
            // turn "no camera" into a camera number.
            ++featured;
        }
    }
    SendIntCommand(*this, CMD_FEATUREDCAMERA, 324, featured);
}

// --- Frames and playback ---

void CKXCommRemote::SendReceivedFrame() {
    SendEmpty(*this, CMD_RECEIVED_FRAME);
}

void CKXCommRemote::SendReceivedPlayedFrame() {
    SendEmpty(*this, CMD_RECEIVED_PLAYED_FRAME);
}

void CKXCommRemote::SendStartRemotePlayback() {
    SendEmpty(*this, CMD_START_RPLAYBACK);
    m_bRemotePlayback = true;
}

void CKXCommRemote::SendStopRemotePlayback() {
    // Cleared first, so that playback frames still on their way are ignored.
    m_bRemotePlayback = false;
    SendEmpty(*this, CMD_STOP_RPLAYBACK);
}

void CKXCommRemote::SendRPlayCamera(int camera) {
    SendIntCommand(*this, CMD_RPLAYCAMERA, 7, camera);
}

void CKXCommRemote::SendRPlayMode(int mode, int speed) {
    CInfoCmd cmd(CMD_RPLAYMODE);
    AddIntItem(cmd, 291, mode);
    AddIntItem(cmd, 360, speed);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendRPlayGoTime(const plat::SYSTEMTIME& time) {
    CInfoCmd cmd(CMD_RPLAYGOTIME);
    AddTimeItem(cmd, 292, time);
    SendInfoCmd(cmd);
}

// Index k is added to the same base tag as the wanted flags, so the 64 bytes take tags 151 to 214.
// They go out as given, without being reduced to 0 or 1.
void CKXCommRemote::SendRemoteViewCameras(std::span<const uint8_t, 64> shown) {
    CInfoCmd cmd(CMD_REMOTEVIEWCAMERAS);
    for (uint32_t k = 0; k < shown.size(); ++k) {
        AddByteItem(cmd, kWantedTag + k, shown[k]);
    }
    SendInfoCmd(cmd);
}

// --- Archives ---

void CKXCommRemote::SendGenerateArchive(time_t start, time_t end, std::span<const uint8_t, 64> cameras,
                                        uint8_t flag, uint32_t codec) {
    plat::SYSTEMTIME from{};
    plat::SYSTEMTIME to{};
    // The range travels as two calendar times and not as time_t values, in the same item form that
    // SendRPlayGoTime uses.
    plat::CalendarTime(start).GetAsSystemTime(from);
    plat::CalendarTime(end).GetAsSystemTime(to);
    CInfoCmd cmd(CMD_GENERATEARCHIVE);
    AddTimeItem(cmd, 294, from);
    AddTimeItem(cmd, 295, to);
    // Here the 64 camera bytes form a single binary item, whereas SendRemoteViewCameras spreads
    // them over one tag each.
    cmd.AddItem(296, INFO_TYPE_BINARY, cameras.data(), static_cast<uint32_t>(cameras.size()));
    AddByteItem(cmd, 297, flag);
    AddDwordItem(cmd, 310, codec);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendTestSpeed(int stage) {
    // Taken before the command is handed over, so a time measured from this tick includes the
    // sending.
    m_nTestSpeedTick = plat::GetTickCount();
    SendIntCommand(*this, CMD_TESTSPEED, 304, stage);
}

void CKXCommRemote::SendGetArcBlock(uint32_t block) {
    // The host answers with the block at once: the worker reads the answer
    // as soon as it has sent this.
    SendDwordCommand(*this, CMD_GETARCBLOCK, 305, block, true);
}

void CKXCommRemote::SendFinishArc(uint8_t flag) {
    SendByteCommand(*this, CMD_FINISHARC, 308, flag);
}

// --- Host switches and settings ---

void CKXCommRemote::SendEnableScheduler(bool on) {
    // This switch and the three after it go through SendSimple: the body is the code and one byte,
    // 0 or 1, with no item tag around it.
    const uint8_t value[1] = {static_cast<uint8_t>(on)};
    SendSimple(CMD_ENABLESCHEDULER, value);
}

void CKXCommRemote::SendEnableAlarm(bool on) {
    const uint8_t value[1] = {static_cast<uint8_t>(on)};
    SendSimple(CMD_ENABLEALARM, value);
}

void CKXCommRemote::SendEnableRecord(bool on) {
    const uint8_t value[1] = {static_cast<uint8_t>(on)};
    SendSimple(CMD_ENABLERECORD, value);
}

void CKXCommRemote::SendEnableAudio(bool on) {
    const uint8_t value[1] = {static_cast<uint8_t>(on)};
    SendSimple(CMD_ENABLEAUDIO, value);
}

void CKXCommRemote::SendPauseLiveVideo(bool on) {
    SendByteCommand(*this, CMD_PAUSELIVEVIDEO, 300, on ? 1 : 0);
}

void CKXCommRemote::SendRemoteOptions(uint8_t value) {
    SendByteCommand(*this, CMD_REMOTEOPTIONS, 321, value);
}

// Lays out three little-endian words (code, host camera, text length) and then the text without a
// terminator. A text of 4 characters gives 16 bytes: the length 4 at offset 8 and the text from
// offset 12. The camera must already be the host's number, as nothing maps it here.
void CKXCommRemote::SendPTZControl(uint32_t ptzCode, uint32_t hostCamera, const std::string& text) {
    std::vector<uint8_t> data(12 + text.size());
    plat::StoreU32(data.data(), ptzCode);
    plat::StoreU32(data.data() + 4, hostCamera);
    plat::StoreU32(data.data() + 8, static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), data.begin() + 12);
    SendSimple(CMD_PTZCONTROL, data);
}

void CKXCommRemote::SendAdminCameraOn(int window, bool on) {
    const int k = GetHostCameraNumber(window);
    // The window shows no camera of this host, so there is nothing to switch and no command is
    // sent.
    if (k == -1) {
        return;
    }
    CInfoCmd cmd(CMD_ADMINCAMERAON);
    AddIntItem(cmd, 7, k);
    AddByteItem(cmd, 10, on ? 1 : 0);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendCameraSettings(int window) {
    const int k = GetHostCameraNumber(window);
    const auto wnd = GetVWnd(window);
    if (k == -1 || wnd == nullptr) {
        return;
    }
    // One copy of the state feeds all the items, so the command does not mix values from before
    // and after a change made meanwhile.
    const VWndCameraState s = wnd->GetState();
    CInfoCmd cmd(CMD_CAMERASETTINGS);
    AddIntItem(cmd, 7, k);
    const std::pair<uint32_t, uint8_t> flags[] = {
        {14, s.bVisualWarning},   {15, s.bAudibleWarning},         {16, s.bEnableRecording},
        {17, s.bSwitchToSelectedWindow}, {25, s.bSwitchToFullScreen}, {26, s.bSendEmail},
        {27, s.bAddSnapshotToEmail}, {18, s.bPlaceOutgoingCall},    {28, s.bEnableRemoteAccess},
        {19, s.bAlarmOnMotion},   {20, s.bAlarmOnNoSignal},
    };
    for (const auto& [tag, value] : flags) {
        AddByteItem(cmd, tag, value);
    }
    AddIntItem(cmd, 280, s.nPictureOffset);
    AddIntItem(cmd, 281, s.nPictureGain);
    AddDwordItem(cmd, 24, static_cast<uint32_t>(s.nControlLevel));
    AddByteItem(cmd, 11, s.bColor);
    AddByteItem(cmd, 10, s.bAssigned);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendDigOutSettings(int output, uint8_t state) {
    CInfoCmd cmd(CMD_DIGOUTSETTINGS);
    AddIntItem(cmd, 327, output);
    AddByteItem(cmd, 326, state);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendDigOutSettingsExBoard(int output) {
    SendIntCommand(*this, CMD_DIGOUTSETTINGSEXBOARD, 330, output);
}

// The call-back number goes along whatever the flag is; StartSendingFrames calls this only when
// the number is not empty.
void CKXCommRemote::SendVoiceDialer(uint8_t flag) {
    CInfoCmd cmd(CMD_VOICEDIALER);
    AddByteItem(cmd, 336, flag);
    cmd.AddItem(337, INFO_TYPE_STRING, m_options.callBackNumber.c_str(), 0);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendSoundBlock(std::span<const uint8_t> data, uint32_t format) {
    CInfoCmd cmd(CMD_SOUNDBLOCK);
    cmd.AddItem(342, INFO_TYPE_BINARY, data.data(), static_cast<uint32_t>(data.size()));
    // The byte count is sent as an item of its own, beside the length given with the sound data.
    AddDwordItem(cmd, 343, static_cast<uint32_t>(data.size()));
    AddDwordItem(cmd, 359, format);
    SendInfoCmd(cmd);
}

void CKXCommRemote::SendTestConnectionEx() {
    SendEmpty(*this, CMD_TESTCONNECTIONEX);
}
