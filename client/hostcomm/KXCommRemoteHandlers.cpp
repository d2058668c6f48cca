/*
 * Handles the host commands that Dispatch does not take itself: camera state, settings and rights,
 * requests, remote playback, archive download and sound. DispatchMore picks a handler by command
 * code; most handlers read numbered items from a CInfoCmd into preset variables, so that a missing
 * item leaves the preset standing. The results go into m_hostInfo, into a video window, or on to
 * the session's owners and services, which are fetched anew per call and may be null. Commands
 * arrive with m_lock held by OnReceiveCommand, while OnReceiveRaw does not take that lock itself.
 * Two timed checks at the end close a connection that has gone silent.
 */
#include "client/hostcomm/KXCommRemote.h"

#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ItemValues.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/video/Decompress.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/time/Tick.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The host's own picture header of a playback frame is kept up to this size.
constexpr size_t kPlayHeaderBytes = 68;
// Shared by CheckAlive and CheckHostVersionWait. Both compare with a strict greater-than, so a
// silence of exactly 60000 ms still passes.
constexpr uint32_t kAliveSilenceMs = 60000;
// Stands in for a missing item 343, and the bytes received still bound it: without that item 10000
// bytes of sound are cut to 8000, while 3000 stay 3000.
constexpr uint32_t kDefaultSoundLength = 8000;

// Gives a view, not a copy, so the span must not outlive the command. A missing item and an empty
// one look the same to the caller; where that matters, FindItem has to be asked directly, as
// OnDigOutSettings does.
std::span<const uint8_t> Bytes(const CInfoCmd& cmd, uint32_t tag) {
    const CInfoCmdItem* item = cmd.FindItem(tag);
    return item != nullptr ? std::span<const uint8_t>(item->GetValue(), item->GetLength())
                           : std::span<const uint8_t>();
}

// Cuts at the first zero byte or after maxChars bytes, whichever comes first. Without a zero byte
// find gives npos, and the minimum then falls to maxChars; "Door", a zero and leftover bytes with
// a limit of 30 give "Door".
std::string Text(const CInfoCmd& cmd, uint32_t tag, size_t maxChars) {
    const std::span<const uint8_t> bytes = Bytes(cmd, tag);
    std::string text(bytes.begin(), bytes.end());
    text = text.substr(0, std::min(text.find('\0'), maxChars));
    return text;
}

// On false the caller's time is left untouched. An item longer than needed is accepted and only
// its leading bytes are read.
bool ReadTime(const CInfoCmd& cmd, uint32_t tag, plat::SYSTEMTIME& time) {
    const std::span<const uint8_t> bytes = Bytes(cmd, tag);
    if (bytes.size() < plat::kSystemTimeBytes) {
        return false;
    }
    plat::ReadLE(bytes.first<plat::kSystemTimeBytes>(), time);
    return true;
}

} // namespace

// Returns false for a code it does not know; Dispatch ignores that, so such commands are dropped
// without a trace. The temporary CInfoCmd lives until the handler has returned, which keeps spans
// taken from it valid inside the handler but not after it.
bool CKXCommRemote::DispatchMore(uint8_t code, const uint8_t* data, uint32_t length) {
    switch (code) {
    case CMD_ALARM_DETECTED: OnAlarmDetected(data, length); break;
    case CMD_PTZCONTROL: OnPTZControl(data, length); break;
    case CMD_ADMINCAMERAON: OnAdminCameraOn(CInfoCmd(data, length)); break;
    case CMD_PLAYBACKFRAME: OnCmdPlayFrame(CInfoCmd(data, length)); break;
    case CMD_RPLAYCAMTITLES: OnRPlayCamTitles(CInfoCmd(data, length)); break;
    case CMD_RPLAYMODE: OnRPlayMode(CInfoCmd(data, length)); break;
    case CMD_RPLAYBADTIME: OnRPlayBadTime(CInfoCmd(data, length)); break;
    case CMD_UPDATEARCPROG: OnUpdateArcProg(CInfoCmd(data, length)); break;
    case CMD_UPDATEARCTIMELEFT: OnUpdateArcTimeLeft(CInfoCmd(data, length)); break;
    case CMD_ARCFINISHED: OnArcFinished(CInfoCmd(data, length)); break;
    case CMD_REPLYTESTSPEED: OnReplyTestSpeed(CInfoCmd(data, length)); break;
    // The block (up to the frame limit) is written before the handler
    // returns, while the packet still holds it: it is not copied first.
    case CMD_ARCBLOCK: OnArcBlock(CInfoCmd(data, length, CInfoCmd::BorrowValues{})); break;
    case CMD_DISCONNECTBYTIME: OnDisconnectByTime(); break;
    case CMD_FRAMEDATETIME: OnFrameDateTime(CInfoCmd(data, length)); break;
    case CMD_ACCESSSETTINGS: OnAccessSettings(CInfoCmd(data, length)); break;
    case CMD_HOSTSETTINGS: OnHostSettings(CInfoCmd(data, length)); break;
    case CMD_DIGOUTSETTINGS: OnDigOutSettings(CInfoCmd(data, length)); break;
    case CMD_VIRTUALPOSITION: OnVirtualPosition(CInfoCmd(data, length)); break;
    case CMD_SOUNDBLOCK: OnSoundBlock(CInfoCmd(data, length)); break;
    default: return false;
    }
    return true;
}

// --- Camera state ---

void CKXCommRemote::OnAlarmDetected(const uint8_t* data, uint32_t length) {
    // Both bytes are needed: the camera number, then the value handed on to OnAlarm.
    if (length < 2) {
        return;
    }
    const int camera = data[0];
    // The number comes from an unsigned byte and cannot be negative, so the upper bound is the
    // only one to test.
    if (camera >= m_hostInfo.m_nCameraCount) {
        return;
    }
    const int w = GetWindowForHostCamera(camera);
    const auto owners = GetSessionOwners();
    if (w != -1 && owners != nullptr) {
        owners->OnAlarm(w, data[1]);
    }
}

void CKXCommRemote::OnAdminCameraOn(const CInfoCmd& cmd) {
    // Without item 7 the camera stays -1, which GetWindowForHostCamera answers with -1, instead of
    // falling back to camera 0.
    int32_t camera = -1;
    CopyItem(cmd, 7, camera);
    const int w = GetWindowForHostCamera(camera);
    const auto window = GetVWnd(w);
    if (window == nullptr) {
        return;
    }
    uint8_t assigned = 0;
    {
        // Seeds the value from the window's present state, so that a command without item 10
        // leaves the assignment as it was.
        const VWndCameraState before = window->GetState();
        assigned = before.bAssigned;
    }
    CopyItem(cmd, 10, assigned);
    window->ModifyState([&](VWndCameraState& s) {
        s.bAssigned = assigned;
        // An assigned and enabled camera becomes displayed, an assigned but disabled one keeps its
        // display flag, and an unassigned one loses it.
        s.bDisplayed = assigned != 0 && s.bEnabled != 0 ? 1 : (assigned != 0 ? s.bDisplayed : 0);
    });
    const auto services = GetSessionServices();
    if (assigned == 0 && services != nullptr) {
        // The big window must not stay on a camera that has just been taken away. The selection is
        // cleared first, then the lowest window that is both assigned and enabled takes over; if
        // there is none, it stays at -1. This relies on ModifyState having run already, or the
        // loop could pick the same window again.
        if (services->GetBigWindowCamera() == w) {
            services->SelectBigWindowCamera(-1);
            // Bounds the reported count so that the loop stays within the existing window numbers.
            const int count = std::clamp(services->GetCameraCount(), 0, CVWnd::kMaxWindows);
            for (int i = 0; i < count; ++i) {
                const auto other = GetVWnd(i);
                if (other != nullptr && other->IsAssigned() && other->GetState().bEnabled) {
                    services->SelectBigWindowCamera(i);
                    break;
                }
            }
        }
        services->OnCameraUpdate(w);
    }
    SendFramesTypes();
    window->RefreshViews();
    if (services != nullptr) {
        services->RedrawBigWindow();
    }
}

void CKXCommRemote::OnVirtualPosition(const CInfoCmd& cmd) {
    int32_t w = -1;
    CopyItem(cmd, 7, w);
    // Here item 7 is used directly as a window number, without the host camera lookup the
    // neighbouring handlers use, hence the range check of its own.
    const auto window = w >= 0 && w < CVWnd::kMaxWindows ? GetVWnd(w) : nullptr;
    if (window == nullptr) {
        return;
    }
    // A missing item means 0 for that axis, not the window's previous value.
    double pan = 0, tilt = 0, zoom = 0;
    CopyItem(cmd, 39, pan);
    CopyItem(cmd, 40, tilt);
    CopyItem(cmd, 41, zoom);
    window->SetOmniViewpoint(pan, tilt, zoom);
}

void CKXCommRemote::OnFrameDateTime(const CInfoCmd& cmd) {
    int32_t camera = -1;
    CopyItem(cmd, 7, camera);
    const auto window = GetVWnd(GetWindowForHostCamera(camera));
    plat::SYSTEMTIME time{};
    // If the item is missing or too short, the window keeps the time it had.
    if (window != nullptr && ReadTime(cmd, 312, time)) {
        window->SetFrameTime(time);
    }
}

// --- Host settings and rights ---

void CKXCommRemote::OnHostSettings(const CInfoCmd& cmd) {
    // The items are copied straight into the stored host information, so a command that carries
    // only some of them leaves the other fields unchanged.
    CopyItem(cmd, 2, m_hostInfo.m_bHostSetting2);
    CopyItem(cmd, 3, m_hostInfo.m_bHostSetting3);
    CopyItem(cmd, 313, m_hostInfo.m_bControlRight);
    // The right is held in two places. It is copied after the item has been read, so both agree
    // even when the item was missing.
    m_bControlRight = m_hostInfo.m_bControlRight;
    CopyItem(cmd, 318, m_hostInfo.m_bOperatorAudioAccepted);
    const auto services = GetSessionServices();
    const auto owners = GetSessionOwners();
    // In group mode the view is not given one host's settings; they are only stored. With no
    // services at all the session counts as not grouped.
    if (owners != nullptr && (services == nullptr || !services->IsGroupMode())) {
        owners->SetViewHostSettings({m_hostInfo.m_bHostSetting2, m_hostInfo.m_bHostSetting3,
                                     m_hostInfo.m_bControlRight, m_hostInfo.m_bOperatorAudioAccepted});
    }
}

void CKXCommRemote::OnAccessSettings(const CInfoCmd& cmd) {
    CHostInfo& h = m_hostInfo;
    CopyItem(cmd, 4, h.m_bAccess4);
    CopyItem(cmd, 5, h.m_bAccess5);
    CopyItem(cmd, 6, h.m_bAccess6);
    CopyItem(cmd, 279, h.m_bAccess279);
    CopyItem(cmd, 293, h.m_bAccess293);
    CopyItem(cmd, 309, h.m_bAccess309);
    CopyItem(cmd, 311, h.m_bRecordingRight);
    // Keeps the separate member in step with the stored record, as OnHostSettings does for the
    // control right.
    m_bRecordingRight = h.m_bRecordingRight;
    CopyItem(cmd, 314, h.m_bAccess314);
    CopyItem(cmd, 316, h.m_bAccess316);
    // Read through a local that starts with the current permission, so without item 317 the member
    // simply gets its old value back.
    uint8_t audio = m_bHostAudioPermission;
    CopyItem(cmd, 317, audio);
    m_bHostAudioPermission = audio;
    const auto services = GetSessionServices();
    const auto owners = GetSessionOwners();
    if (owners != nullptr && (services == nullptr || !services->IsGroupMode())) {
        owners->SetViewAccessSettings({h.m_bAccess4, h.m_bAccess5, h.m_bAccess6, h.m_bAccess279, h.m_bAccess293,
                                       h.m_bAccess309, h.m_bAccess314, h.m_bAccess316});
    }
}

void CKXCommRemote::OnDigOutSettings(const CInfoCmd& cmd) {
    // The preset of -1 makes a command without an output number fail the range check below instead
    // of changing output 0.
    int32_t n = -1;
    CopyItem(cmd, 327, n);
    if (n < 0 || n >= CHostInfo::kMaxOutputs) {
        return;
    }
    HostOutputRecord& output = m_hostInfo.m_outputs[n];
    // The presence test matters because Text gives an empty string for a missing item, which would
    // wipe the stored name. An item that is present but empty does clear it.
    if (cmd.FindItem(325) != nullptr) {
        output.strName = Text(cmd, 325, 131);
    }
    CopyItem(cmd, 326, output.nState);
    CopyItem(cmd, 329, output.bFlag);
    const auto services = GetSessionServices();
    const auto owners = GetSessionOwners();
    if (owners != nullptr && (services == nullptr || !services->IsGroupMode())) {
        // Passes on the whole stored output, including fields that this command did not carry.
        owners->SetViewOutput(n, output.nState, output.strName, output.bFlag);
    }
}

// --- Host requests ---

void CKXCommRemote::OnPTZControl(const uint8_t* data, uint32_t length) {
    // Three 4-byte words come before the text, so with this check length - 12 cannot wrap below
    // zero. A 20-byte packet that states 500 bytes of text yields 8.
    if (length < 12) {
        return;
    }
    const uint32_t code = plat::LoadU32(data);
    const uint32_t camera = plat::LoadU32(data + 4);
    // The host's length word is bounded by what the packet really carries.
    const uint32_t textLength = std::min(plat::LoadU32(data + 8), length - 12);
    std::string text(reinterpret_cast<const char*>(data + 12), textLength);
    text = text.substr(0, text.find('\0'));
    if (const auto owners = GetSessionOwners()) {
        owners->QueuePTZCommand(static_cast<int32_t>(code), static_cast<int32_t>(camera), text);
    }
}

void CKXCommRemote::OnDisconnectByTime() {
    SetStatusText(kConnectionTimeExpiredText);
    SetStatusText(kDisconnectedByHostText);
    OnConnectionClosed();
}

// --- Remote playback ---

void CKXCommRemote::OnCmdPlayFrame(const CInfoCmd& cmd) {
    const auto owners = GetSessionOwners();
    // The empty callback only asks whether there is a playback dialog to work with. Without one
    // the frame is neither acknowledged nor decoded.
    if (!m_bRemotePlayback || owners == nullptr || !owners->WithRemotePlayback([](IRemotePlaybackDlg&) {})) {
        return;
    }
    // Acknowledged before the picture is looked at, so a frame whose picture turns out unusable is
    // still answered.
    if (m_bFrameAck) {
        SendReceivedPlayedFrame();
    }
    uint8_t present = 0;
    CopyItem(cmd, 290, present);
    plat::SYSTEMTIME time{};
    // The result is not needed: when the time cannot be read it stays all zero and is passed on
    // like that.
    ReadTime(cmd, 289, time);
    int32_t w = -1;
    CopyItem(cmd, 7, w);
    uint8_t keyFrame = 0;
    CopyItem(cmd, 285, keyFrame);
    // A frame that names no window cannot be shown, so the dialog is told that no picture came,
    // whatever item 290 said.
    if (w == -1) {
        present = 0;
    }
    if (present != 0 && w >= 0 && w < CVWnd::kMaxWindows) {
        owners->WithRemotePlayback([&](IRemotePlaybackDlg& dlg) { dlg.SetCurrentCamera(GetClientId(), w); });
        DecodePlayFrame(cmd, w, keyFrame != 0);
    }
    owners->WithRemotePlayback([&](IRemotePlaybackDlg& dlg) { dlg.OnPlayFrame(GetClientId(), present != 0, time, w); });
    // Set whether or not a picture was decoded, because the tick records the frame's arrival.
    m_nLastFrameTick = plat::GetTickCount();
}

// Decodes one playback picture into the window's play picture. The steps run from cheap to costly:
// header, sides, lock, decoder, memory budget, then decoding. Giving up at one of them leaves the
// caller to report the frame to the dialog as usual.
void CKXCommRemote::DecodePlayFrame(const CInfoCmd& cmd, int w, bool keyFrame) {
    const auto window = GetVWnd(w);
    if (window == nullptr) {
        return;
    }
    uint8_t newFormat = 0;
    CopyItem(cmd, 287, newFormat);
    const std::span<const uint8_t> headerItem = Bytes(cmd, 288);
    // A frame may come without its header; the last one received then applies. A new header
    // replaces the old one completely.
    if (!headerItem.empty()) {
        m_lastPlayHeader.assign(headerItem.begin(), headerItem.begin() + std::min(headerItem.size(), kPlayHeaderBytes));
    }
    // Checked like a live header before anything is sized from it.
    BITMAPINFOHEADER header;
    // Also catches frames that arrive before a first header has been stored.
    if (m_lastPlayHeader.size() < kBitmapInfoHeaderSize) {
        return;
    }
    header = ReadBitmapInfoHeaderLE(std::span<const uint8_t>(m_lastPlayHeader).first<kBitmapInfoHeaderSize>());
    // The sides must be positive for the unsigned casts below. This also refuses a negative
    // height, which a bitmap header may use for rows stored top down.
    if (header.biWidth < 1 || header.biWidth > kMaxPictureSide || header.biHeight < 1 ||
        header.biHeight > kMaxPictureSide) {
        return;
    }
    const std::span<const uint8_t> data = Bytes(cmd, 286);
    // Three bytes per pixel with no row padding: 640 x 480 needs 921600 bytes.
    const uint32_t size = static_cast<uint32_t>(header.biWidth) * static_cast<uint32_t>(header.biHeight) * 3;
    // From here on the play picture is locked, and the code must run through to UnlockPlayBmp; do
    // not add a return in between.
    if (!window->LockPlayBmp("CKXCommRemote::OnCmdPlayFrame")) {
        return;
    }
    std::unique_ptr<CDecompress>& decoder = window->RemoteDecoder();
    // The decoder is kept between frames and rebuilt only when the host flags a new format or none
    // exists yet. One that failed to open stays in place, and the IsOpen test below keeps it from
    // being used.
    if (newFormat != 0 || decoder == nullptr) {
        decoder = std::make_unique<CDecompress>(header);
    }
    const uint32_t current = window->GetPlaySize();
    // The budget is asked before the picture grows and charged only after the growth succeeded, so
    // a refused or failed growth costs nothing.
    const bool fits = PictureFitsBudget(current, size, header, "played");
    const bool grown = fits && window->GrowPlayPicture(size);
    if (grown) {
        m_pictureBudget.Add(current, size);
    }
    if (grown && decoder->IsOpen()) {
        // The picture keeps the size the host sent, as live pictures do; left
        // at the window's starting 320 x 240 the decoder would shrink every
        // played picture to it.
        BITMAPINFOHEADER& played = window->PlayHeader();
        played.biWidth = header.biWidth;
        played.biHeight = header.biHeight;
        played.biSizeImage = size;
        decoder->Decompress(&header, data, &played, window->PlayBits(), keyFrame);
    }
    window->UnlockPlayBmp();
}

void CKXCommRemote::OnRPlayCamTitles(const CInfoCmd& cmd) {
    int32_t camera = 0;
    CopyItem(cmd, 7, camera);
    const std::string title = Text(cmd, 8, 30);
    if (const auto owners = GetSessionOwners()) {
        owners->WithRemotePlayback([&](IRemotePlaybackDlg& dlg) { dlg.SetCameraName(GetClientId(), camera, title); });
    }
}

void CKXCommRemote::OnRPlayMode(const CInfoCmd& cmd) {
    int32_t state = 0;
    CopyItem(cmd, 291, state);
    if (const auto owners = GetSessionOwners()) {
        owners->WithRemotePlayback([&](IRemotePlaybackDlg& dlg) { dlg.SetPlayState(GetClientId(), state); });
    }
}

void CKXCommRemote::OnRPlayBadTime(const CInfoCmd& cmd) {
    // The block has a fixed size: an item of 10 bytes is followed by 6 zeros, and one longer than
    // 16 is cut.
    std::array<uint8_t, 16> block{};
    const std::span<const uint8_t> bytes = Bytes(cmd, 292);
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    if (const auto owners = GetSessionOwners()) {
        owners->WithRemotePlayback([&](IRemotePlaybackDlg& dlg) { dlg.PostPlayCommand(GetClientId(), block); });
    }
}

// --- Host archive ---

void CKXCommRemote::OnUpdateArcProg(const CInfoCmd& cmd) {
    int32_t percent = 0;
    CopyItem(cmd, 298, percent);
    if (const auto owners = GetSessionOwners()) {
        owners->WithArchiveWizard([&](IHostRecWizard& wizard) { wizard.SetGenerateProgress(percent); });
    }
}

void CKXCommRemote::OnUpdateArcTimeLeft(const CInfoCmd& cmd) {
    const std::string text = Text(cmd, 299, 255);
    if (const auto owners = GetSessionOwners()) {
        owners->WithArchiveWizard([&](IHostRecWizard& wizard) { wizard.SetGenerateStatus(text); });
    }
}

void CKXCommRemote::OnArcFinished(const CInfoCmd& cmd) {
    // Without a result the archive is not known to be ready.
    int32_t result = -1;
    CopyItem(cmd, 301, result);
    uint32_t size = 0;
    if (result == 0) {
        CopyItem(cmd, 302, size);
    }
    const auto owners = GetSessionOwners();
    // Set inside the callback, so the speed test is started only if a wizard was really there to
    // take the size.
    bool ready = false;
    if (owners != nullptr) {
        owners->WithArchiveWizard([&](IHostRecWizard& wizard) {
            if (result == 0) {
                wizard.SetArchiveSize(size);
                ready = true;
            } else {
                wizard.OnArchiveError(result);
            }
        });
    }
    // Sent outside the wizard's lock.
    if (ready) {
        // Starts the stage 0 measurement. Its answer comes back to OnReplyTestSpeed, which then
        // reports the archive as ready.
        SendTestSpeed(0);
    }
}

void CKXCommRemote::OnReplyTestSpeed(const CInfoCmd& cmd) {
    // Read before the items are parsed, so that parsing does not count as transfer time.
    const uint32_t now = plat::GetTickCount();
    int32_t stage = 0;
    CopyItem(cmd, 304, stage);
    uint32_t bytes = 0;
    CopyItem(cmd, 306, bytes);
    const uint32_t sent = m_nTestSpeedTick;
    if (now < sent) {
        // The tick counter wrapped during the test: measure again.
        SendTestSpeed(stage);
        return;
    }
    // An answer within the same tick counts as 1 ms, which keeps the division below from dividing
    // by zero.
    const uint64_t elapsed = std::max<uint32_t>(now - sent, 1);
    // Bytes per second: 50000 bytes in 200 ms give 250000. The product is formed in 64 bits, since
    // times 1000 it can pass 32 bits, and the result is capped at the largest 32-bit value.
    const auto rate = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{bytes} * 1000 / elapsed, UINT32_MAX));
    const auto owners = GetSessionOwners();
    // Only the stage 0 answer completes the archive preparation; for other stages the rate is
    // dropped.
    if (owners != nullptr && stage == 0) {
        owners->WithArchiveWizard([&](IHostRecWizard& wizard) { wizard.OnArchiveReady(rate); });
    }
}

void CKXCommRemote::OnArcBlock(const CInfoCmd& cmd) {
    uint32_t length = 0;
    CopyItem(cmd, 306, length);
    const std::span<const uint8_t> block = Bytes(cmd, 307);
    // A block whose bytes differ from its stated length would put filler or
    // a cut block into the archive: it is dropped whole.
    if (length == 0 || block.size() != length) {
        return;
    }
    uint32_t offset = 0;
    CopyItem(cmd, 305, offset);
    // The block is written and the next one asked for here, on this worker:
    // a round through the user-interface thread per block would hold the
    // download to that thread's turns. The wizard asks before it writes, and
    // on TCP the request leaves at once (see CCommProtocol::QueueInfoCmd), so
    // the host sends the next block while this one is written. Sending never
    // waits for the host or another thread (a modem line only spaces its
    // commands), and asking under the wizard's lock means nothing is asked
    // for a wizard that the view has let go of.
    if (const auto owners = GetSessionOwners()) {
        owners->WithArchiveWizard([&](IHostRecWizard& wizard) {
            // The callback holds a bare this, so it is meant for use during the call and must not
            // be kept by the wizard.
            wizard.OnArchiveData(GetClientId(), offset, block, [this](uint32_t next) { SendGetArcBlock(next); });
        });
    }
}

// --- Audio from the host ---

void CKXCommRemote::OnSoundBlock(const CInfoCmd& cmd) {
    uint32_t length = kDefaultSoundLength;
    CopyItem(cmd, 343, length);
    const std::span<const uint8_t> sound = Bytes(cmd, 342);
    // Sized by the bytes the host really sent, never by its stated length alone.
    std::vector<uint8_t> block(std::min<size_t>(length, sound.size()));
    std::copy_n(sound.begin(), block.size(), block.begin());
    // Without item 359 the format is 0, the same value OnReceiveRaw passes for its sound.
    uint32_t format = 0;
    CopyItem(cmd, 359, format);
    if (const auto owners = GetSessionOwners()) {
        owners->OnAudioReceived(std::move(block), format);
    }
}

// Takes sound that arrives without a command code or items. The bytes are copied into a vector
// that the receiver then owns, so nothing refers to the caller's buffer after the return.
void CKXCommRemote::OnReceiveRaw(CCommProtocol* /*engine*/, const uint8_t* data, uint32_t length) {
    if (m_bClosing || data == nullptr) {
        return;
    }
    if (const auto owners = GetSessionOwners()) {
        owners->OnAudioReceived(std::vector<uint8_t>(data, data + length), 0);
    }
}

// --- Keep-alive ---

void CKXCommRemote::CheckAlive() {
    // Hosts from 5.16 on know the extended keep-alive (the version as the host
    // sends it; no tolerance).
    if (GetHostVersion() < kExtendedKeepAliveVersion) {
        return;
    }
    // Only the sending depends on the login. The silence check below also covers a connection that
    // is still logging in.
    if (m_bLoggedIn) {
        SendTestConnectionEx();
    }
    if (plat::TickElapsed(m_nLastReceiveTick, plat::GetTickCount()) > kAliveSilenceMs) {
        OnConnectionClosed();
    }
}

// Covers the time between connecting and the host's version arriving, counted from the connect
// tick and not from the last receive. Once the version has been seen this check does nothing more.
void CKXCommRemote::CheckHostVersionWait() {
    if (m_bHostVersionSeen || !m_bTransportConnected) {
        return;
    }
    if (plat::TickElapsed(m_nConnectedTick, plat::GetTickCount()) > kAliveSilenceMs) {
        OnConnectionClosed();
    }
}
