/*
 * Receives what the protocol engine delivers, sets up the session with the host and shows its live
 * pictures. OnReceiveCommand takes m_lock and lets Dispatch choose a handler by the first byte;
 * codes not listed there go on to DispatchMore. Set-up is a chain: the system information asks for
 * camera 0, each camera answer asks for the next, and the last one starts the frames. Live
 * pictures come either as a command with items or in two parts with a compact binary header, and
 * both ways meet in DecodeLiveFrame. Handlers may lock m_lock again under OnReceiveCommand, so it
 * has to be re-entrant.
 */
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/HostRecordFill.h"

#include "client/core/LogFile.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ItemValues.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/video/Decompress.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/time/Tick.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// Eleven leading bytes plus eleven 4-byte format words: 11 + 44 = 55.
constexpr size_t kTwoPartHeaderBytes = 55;

// A picture header a host sent, checked before anything is sized from it.
bool ReadPictureHeader(std::span<const uint8_t> bytes, BITMAPINFOHEADER& header) {
    if (bytes.size() < kBitmapInfoHeaderSize) {
        return false;
    }
    // The caller's header is overwritten even when the sides are then refused, so it may be used
    // only after a true result.
    header = ReadBitmapInfoHeaderLE(bytes.first<kBitmapInfoHeaderSize>());
    return header.biWidth >= 1 && header.biWidth <= CKXCommRemote::kMaxPictureSide && header.biHeight >= 1 &&
           header.biHeight <= CKXCommRemote::kMaxPictureSide;
}

// A view into the command's item, valid only while the command lives. A missing item gives an
// empty span, which the length checks of the callers then turn away.
std::span<const uint8_t> ItemBytes(const CInfoCmd& cmd, uint32_t tag) {
    const CInfoCmdItem* item = cmd.FindItem(tag);
    return item != nullptr ? std::span<const uint8_t>(item->GetValue(), item->GetLength())
                           : std::span<const uint8_t>();
}

} // namespace

// Asks whether a picture of the current size may be replaced by one of the wanted size. Nothing is
// charged here; the caller adds the new size once the picture has really grown.
bool CKXCommRemote::PictureFitsBudget(uint32_t current, uint32_t wanted, const BITMAPINFOHEADER& header,
                                     const char* kind) {
    if (m_pictureBudget.Fits(current, wanted)) {
        return true;
    }
    // Logged once for this connection object, since a host that sends too large pictures would
    // otherwise write a line per frame.
    if (!m_bPictureBudgetLogged) {
        m_bPictureBudgetLogged = true;
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll,
                                "Host %s: a %dx%d %s picture passes the session's picture memory of %llu MiB "
                                "(%llu MiB in use); such frames are refused\n",
                                m_options.hostName.c_str(), static_cast<int>(header.biWidth),
                                static_cast<int>(header.biHeight), kind,
                                static_cast<unsigned long long>(m_pictureBudget.Limit() >> 20),
                                static_cast<unsigned long long>(m_pictureBudget.Used() >> 20));
    }
    return false;
}

// Restarts the silence that CheckAlive measures.
void CKXCommRemote::TouchReceive() {
    m_nLastReceiveTick = plat::GetTickCount();
}

// The first byte is the command code and the rest its data; the check for an empty command also
// keeps length - 1 from wrapping. The lock is held until the handler has returned, so commands are
// handled one at a time.
void CKXCommRemote::OnReceiveCommand(CCommProtocol* /*engine*/, const uint8_t* cmd, uint32_t length) {
    if (m_bClosing || cmd == nullptr || length == 0) {
        return;
    }
    // Done before waiting for the lock, so a command held up by another thread already counts as a
    // sign of life.
    TouchReceive();
    std::lock_guard lock(m_lock);
    Dispatch(cmd[0], cmd + 1, length - 1);
}

void CKXCommRemote::Dispatch(uint8_t code, const uint8_t* data, uint32_t length) {
    switch (code) {
    case CMD_LOGINACCEPTED:
        OnLoginAccepted();
        break;
    case CMD_LOGINREJECTED:
        OnLoginRejected(data, length);
        break;
    case CMD_HOSTVERSION:
        OnHostVersion(data, length);
        break;
    case CMD_SYSTEMINFO:
        OnSystemInfo(CInfoCmd(data, length));
        break;
    case CMD_CAMERAINFO:
        OnCameraInfo(CInfoCmd(data, length));
        break;
    case CMD_CAMERASETTINGS:
        OnCameraSettings(CInfoCmd(data, length));
        break;
    case CMD_VIDEOFRAME:
        OnReceiveFrame(CInfoCmd(data, length));
        break;
    case 152:
        OnCommand152(CInfoCmd(data, length));
        break;
    default:
        // Keep-alive answers (108) only refresh the receive tick; MPEG-4 frames
        // and panic buttons are not used.
        DispatchMore(code, data, length);
        break;
    }
}

// The stored count stays as the host sent it, so code that indexes or loops by it should come
// through here. A count of -5 gives 0.
int CKXCommRemote::ClampedCameraCount() const {
    std::lock_guard lock(m_lock);
    return std::clamp<int32_t>(m_hostInfo.m_nCameraCount, 0, CHostInfo::kMaxCameras);
}

int CKXCommRemote::GetHostCameraCount() const {
    return ClampedCameraCount();
}

CHostInfo CKXCommRemote::GetHostInfo() const {
    std::lock_guard lock(m_lock);
    return m_hostInfo;
}

// The index is checked against the size of the array, not the host's camera count, so true does
// not mean that the host has sent this camera.
bool CKXCommRemote::GetCameraRecord(int n, HostCameraRecord& record) const {
    if (n < 0 || n >= CHostInfo::kMaxCameras) {
        return false;
    }
    std::lock_guard lock(m_lock);
    record = m_hostInfo.m_cameras[n];
    return true;
}

// Outside group mode window and host camera share one number. In group mode cameras of several
// hosts are spread over the windows, so the window is searched for. The answer is -1 when no
// window shows the camera.
int CKXCommRemote::GetWindowForHostCamera(int hostCamera) const {
    if (hostCamera < 0 || hostCamera >= CVWnd::kMaxWindows) {
        return -1;
    }
    const auto services = GetSessionServices();
    if (services == nullptr || !services->IsGroupMode()) {
        return hostCamera;
    }
    for (int w = 0; w < CVWnd::kMaxWindows; ++w) {
        const auto window = GetVWnd(w);
        if (window == nullptr) {
            continue;
        }
        const VWndCameraState state = window->GetState();
        // The host name has to match too, because two hosts can both have a camera 3.
        if (state.strHostName == m_options.hostName && state.nHostCamera == hostCamera) {
            return w;
        }
    }
    return -1;
}

// --- Set-up ---

void CKXCommRemote::OnSystemInfo(const CInfoCmd& cmd) {
    int32_t cameras = 0;
    {
        std::lock_guard lock(m_lock);
        CopyItem(cmd, 1, m_hostInfo.m_nCameraCount);
        CopyItem(cmd, 328, m_hostInfo.m_nOutputCount);
        CopyItem(cmd, 354, m_hostInfo.m_bBlockAudioForm);
        cameras = m_hostInfo.m_nCameraCount;
    }
    // Read through a local that starts with the current value, so a missing item changes nothing;
    // the two values below are handled the same way.
    uint32_t codec = m_nCodec;
    CopyItem(cmd, 310, codec);
    m_nCodec = codec;
    uint8_t frameCameraItem = m_bFrameCameraItem;
    CopyItem(cmd, 356, frameCameraItem);
    m_bFrameCameraItem = frameCameraItem;
    uint32_t systemId = m_nSystemId;
    CopyItem(cmd, 322, systemId);
    m_nSystemId = systemId;

    char line[128];
    // The text resource serves as the format and must expect exactly one int. A longer result is
    // cut to fit the buffer.
    std::snprintf(line, sizeof line, SessionString(IDS_CONNECTION_ACCEPTED).c_str(), static_cast<int>(cameras));
    SetStatusText(line);
    if (const auto services = GetSessionServices()) {
        services->RefreshAllWindows();
        if (!services->IsGroupMode()) {
            std::lock_guard lock(m_lock);
            services->SetHostCounts(ClampedCameraCount(), m_hostInfo.m_nOutputCount);
        }
    }
    // Starts the camera chain, which OnCameraInfo carries on.
    SendGetCameraInfo(0);
}

// With 4 cameras, the answer for number 2 asks for number 3, and the answer for 3 ends the chain
// because 3 is not below 4 - 1. With no cameras at all the first answer ends it.
void CKXCommRemote::OnCameraInfo(const CInfoCmd& cmd) {
    const int n = OnCameraSettings(cmd);
    // Counted wide: the host's count may be anything.
    if (static_cast<int64_t>(n) < static_cast<int64_t>(ClampedCameraCount()) - 1) {
        SendGetCameraInfo(n + 1);
        return;
    }
    const auto services = GetSessionServices();
    // A host check only wants to know that the host answers: the main window is told, the
    // connection is closed, and no frames are requested.
    if (services != nullptr && services->IsHostCheckMode()) {
        hostcomm::PostToMainWnd(WTM_HOSTONLINE, 0, ClientParam());
        OnConnectionClosed();
        return;
    }
    SendCommand152();
    hostcomm::PostToMainWnd(WTM_CONNECT, 0, ClientParam());
    StartSendingFrames();
}

// Stores one camera's record and brings its window up to date. The returned number is what
// OnCameraInfo continues from, so it matters even when k is out of range and nothing is stored.
int CKXCommRemote::OnCameraSettings(const CInfoCmd& cmd) {
    int32_t k = 0;
    CopyItem(cmd, 7, k);
    if (k < 0 || k >= CHostInfo::kMaxCameras) {
        return k;
    }
    HostCameraRecord record;
    {
        std::lock_guard lock(m_lock);
        HostCameraRecord& stored = m_hostInfo.m_cameras[k];
        FillHostCameraRecord(cmd, stored);
        // Set after the fill, so the record's number always agrees with its place in the array.
        stored.nCameraNumber = k;
        m_hostInfo.UpdateCameraAvailable(k);
        // The window and the services below work from this copy, not from the stored record.
        record = stored;
    }

    const auto services = GetSessionServices();
    const bool hostCheck = services != nullptr && services->IsHostCheckMode();
    const int w = GetWindowForHostCamera(k);
    if (w != -1 && !hostCheck) {
        if (const auto window = GetVWnd(w)) {
            // Locking the weak pointer yields null, where shared_from_this would throw, if no
            // shared owner is left.
            const bool renamed = window->TakeCameraRecord(weak_from_this().lock(), m_options.hostName, record);
            if (record.bWebFlag) {
                hostcomm::PostToMainWnd(WTM_CAMERASETTINGS, static_cast<plat::WPARAM>(w), 0);
            }
            if (renamed && services != nullptr) {
                services->OnCameraUpdate(w);
            }
        }
    }
    // A true hostCheck implies that services is not null.
    if (hostCheck && record.bAvailable) {
        services->StoreHostCameraRecord(m_options.hostName, k, record);
    }

    // For hosts with this feature the chain continues from item 348 instead of the camera just
    // stored.
    if (m_bFrameCameraItem) {
        int32_t returned = -1;
        CopyItem(cmd, 348, returned);
        return returned;
    }
    return k;
}

void CKXCommRemote::OnCommand152(const CInfoCmd& cmd) {
    // The host's record is read and not used.
    uint8_t record[64] = {};
    cmd.GetItem(609, INFO_TYPE_BINARY, record, sizeof record);
}

// --- Live frames ---

bool CKXCommRemote::DecodeLiveFrame(CVWnd& window, const BITMAPINFOHEADER& header, std::span<const uint8_t> data,
                                    bool scaleToWindow, const char* lockHolder) {
    // A frame cut short would decode with a grey remainder over a good picture.
    if (!HasJpegEndOfImage(data.first(std::min<size_t>(header.biSizeImage, data.size())))) {
        return false;
    }
    // Past this point each way out has to unlock. The check above comes first so that a cut frame
    // never takes the lock.
    if (!window.LockBmp(lockHolder)) {
        return false;
    }
    std::unique_ptr<CDecompress>& decoder = window.LiveDecoder();
    // A decoder is reused as long as the format stays the same; a change of format drops it and a
    // new one is built below.
    if (decoder != nullptr && !decoder->IsSameFormat(header)) {
        decoder.reset();
    }
    if (decoder == nullptr) {
        decoder = std::make_unique<CDecompress>(header);
        if (!decoder->IsOpen()) {
            // The next frame tries again.
            decoder.reset();
            window.UnlockBmp();
            return false;
        }
    }
    const bool decoded = window.DecodeLivePicture(header, data, scaleToWindow);
    window.UnlockBmp();
    return decoded;
}

void CKXCommRemote::OnReceiveFrame(const CInfoCmd& cmd) {
    const auto services = GetSessionServices();
    if (m_bClosing || (services != nullptr && services->IsPlaybackMode())) {
        return;
    }
    // Set before the window lookup, so frames for a camera without a window count as arriving too.
    m_bFramesArriving = true;

    int32_t camera = 0;
    // Which item carries the camera number depends on what the host announced in its system
    // information.
    CopyItem(cmd, m_bFrameCameraItem ? 355 : 7, camera);
    const auto window = GetVWnd(GetWindowForHostCamera(camera));
    if (window == nullptr) {
        return;
    }
    // Comes after the window lookup and before the picture checks: a frame without a window is not
    // acknowledged, one with a bad picture is.
    if (m_bFrameAck) {
        SendReceivedFrame();
    }

    const std::span<const uint8_t> time = ItemBytes(cmd, 312);
    if (time.size() >= plat::kSystemTimeBytes) {
        plat::SYSTEMTIME frameTime{};
        plat::ReadLE(time.first<plat::kSystemTimeBytes>(), frameTime);
        window->SetFrameTime(frameTime);
        if (services != nullptr) {
            services->SetCurrentTime(frameTime);
        }
    }

    // Everything below is sized from what the host says: check it first.
    BITMAPINFOHEADER header;
    if (!ReadPictureHeader(ItemBytes(cmd, 288), header)) {
        return;
    }
    const std::span<const uint8_t> data = ItemBytes(cmd, 334);
    const uint32_t size = static_cast<uint32_t>(header.biWidth) * static_cast<uint32_t>(header.biHeight) * 3;
    // The picture only ever grows here. Going from 320 x 240 to 640 x 480 raises it from 230400 to
    // 921600 bytes, and a later smaller frame leaves it as it is.
    if (size > window->GetLiveSize()) {
        const uint32_t current = window->GetLiveSize();
        if (!PictureFitsBudget(current, size, header, "live") ||
            !window->LockBmp("CKXCommRemote::OnReceiveFrame1")) {
            return;
        }
        const bool grown = window->GrowLivePicture(size);
        // Released before decoding, because DecodeLiveFrame takes the lock itself.
        window->UnlockBmp();
        if (!grown) {
            return;
        }
        m_pictureBudget.Add(current, size);
    }
    // With another codec nothing is decoded, yet the frame still counts as received below.
    if (m_nCodec == kCodecMjpg) {
        DecodeLiveFrame(*window, header, data, false, "CKXCommRemote::OnReceiveFrame2");
    }
    window->OnFrameReceived();
    m_nLastFrameTick = plat::GetTickCount();
}

// Byte 0 of the first part is the camera, byte 1 selects the stored format, bytes 3 to 6 hold the
// picture's data size, and a nonzero word at 7 says that a new format follows from byte 11. The
// second part is the picture data.
void CKXCommRemote::OnReceiveTwoPart(CCommProtocol* /*engine*/, const uint8_t* part1, uint32_t length1,
                                     const uint8_t* part2, uint32_t length2) {
    const auto services = GetSessionServices();
    if (m_bClosing || (services != nullptr && services->IsPlaybackMode())) {
        return;
    }
    // The format block runs to byte 54; a shorter header is not a frame.
    if (part1 == nullptr || length1 < kTwoPartHeaderBytes) {
        return;
    }
    m_bFramesArriving = true;
    // This entry does not pass through OnReceiveCommand, so it takes the lock itself before
    // touching the stored formats.
    std::lock_guard lock(m_lock);
    const auto window = GetVWnd(GetWindowForHostCamera(part1[0]));
    if (window == nullptr) {
        return;
    }
    if (m_bFrameAck) {
        SendReceivedFrame();
    }
    // Values 0 and 1 share the first slot and higher ones use the second. Kept between frames, so
    // a frame without a format block uses the last one sent for its slot.
    std::array<uint32_t, 11>& format = m_streamFormats[part1[1] <= 1 ? 0 : 1];
    if (plat::LoadU32(part1 + 7) != 0) {
        for (size_t i = 0; i < format.size(); ++i) {
            // The last word starts at 11 + 40 = 51 and ends at byte 54, the final byte the length
            // check guarantees.
            format[i] = plat::LoadU32(part1 + 11 + 4 * i);
        }
    }
    // Word 5 is biSizeImage, which changes from frame to frame, so it is replaced after a new
    // format has been copied. DecodeLiveFrame uses it to find where the picture should end.
    format[5] = plat::LoadU32(part1 + 3);
    // Word 0 is the header's own size field, so a slot without a proper header is turned away
    // here.
    if (format[0] != kBitmapInfoHeaderSize) {
        return;
    }
    uint8_t headerBytes[kBitmapInfoHeaderSize];
    // Ten words make up the 40-byte bitmap header; the eleventh is stored but not used for it.
    // Writing them back as bytes lets these frames go through the same checks as the others.
    for (size_t i = 0; i < 10; ++i) {
        plat::StoreU32(headerBytes + 4 * i, format[i]);
    }
    BITMAPINFOHEADER header;
    const std::span<const uint8_t> data(part2, part2 != nullptr ? length2 : 0);
    if (ReadPictureHeader(headerBytes, header) && m_nCodec == kCodecMjpg) {
        // The decoder scales into the window's picture, whose size stays.
        DecodeLiveFrame(*window, header, data, true, "CKXCommRemote::OnReceiveFrame3");
    }
    window->OnFrameReceived();
    m_nLastFrameTick = plat::GetTickCount();
}
