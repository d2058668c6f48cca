/*
 * Runs the session from creation to login. Start stores the login data and begins the connection;
 * the host's version then decides whether the session ends or SendLogin answers with credentials
 * in the form that version reads. An accepted login leads to the system information request, a
 * rejected one to status texts and a close. Flags and ticks shared with other threads are atomics,
 * and user-visible messages are posted as status text.
 */
#include "client/hostcomm/KXCommRemote.h"

#include "client/core/CryptString.h"
#include "client/core/DurationText.h"
#include "client/hostcomm/ClientReaper.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ItemValues.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/video/AccountNames.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/sync/ThisThread.h"
#include "platform/time/Tick.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

CKXCommRemote::CKXCommRemote(uint32_t transportKind, const char* portName)
    : CCommClient(transportKind, portName) {
    // Counts frame silence from the session's creation, not from tick zero.
    m_nLastFrameTick = plat::GetTickCount();
}

// Remembers the creating thread in the deleter, which runs on whichever thread drops the last
// reference. A worker that deleted its own session would have to join itself, so other threads
// pass ownership to the reaper.
std::shared_ptr<CKXCommRemote> CKXCommRemote::Create(uint32_t transportKind, const char* portName) {
    const plat::ThreadId owner = plat::CurrentThreadId();
    return std::shared_ptr<CKXCommRemote>(new CKXCommRemote(transportKind, portName),
                                          [owner](CKXCommRemote* session) {
                                              if (plat::CurrentThreadId() == owner) {
                                                  delete session;
                                              } else {
                                                  hostcomm::ReapClient(std::unique_ptr<CCommClient>(session));
                                              }
                                          });
}

// The engine is deleted here, not left to the base class, because a running handler may still use
// this class's members and overrides. The closing flag is raised first, so such a handler can
// already see it.
CKXCommRemote::~CKXCommRemote() {
    m_bClosing = true;
    // The worker may be inside a handler; it must be gone before the members.
    DeleteProtocol();
}

// Takes no session lock although the budget is guarded by it, so call it before Start brings the
// worker into play.
void CKXCommRemote::SetEntryOptions(SessionEntryOptions options) {
    m_options = std::move(options);
    m_pictureBudget.SetLimit(m_options.pictureBudgetBytes);
}

void CKXCommRemote::Start(const char* address, uint32_t systemId, const char* userName, const char* password,
                          uint8_t clientOption, uint32_t codec, uint32_t quality, uint32_t keyFrame,
                          int redialCount, bool frameAck, uint32_t port, CPeerToPeerManager* peerToPeer) {
    // The login data is stored before Connect because the host's version may arrive on the worker
    // soon afterwards, and OnHostVersion reads these fields. Null texts become empty ones.
    m_strUserName = userName != nullptr ? userName : "";
    m_strPassword = password != nullptr ? password : "";
    m_nSystemId = systemId;
    m_nQuality = quality;
    m_nKeyFrame = keyFrame;
    m_nClientOption = clientOption;
    m_nCodec = codec;
    m_bFrameAck = frameAck;
    // A failed attempt arrives later as a window message.
    Connect(address, static_cast<int16_t>(redialCount), port, false, peerToPeer);
    m_nStartTick = plat::GetTickCount();
}

// False until the login is accepted. After that a non-zero monitoring mode is enough; otherwise
// the user name must equal the administrator account's exactly, including case.
bool CKXCommRemote::HasAdminRights() const {
    if (!m_bLoggedIn) {
        return false;
    }
    const auto services = GetSessionServices();
    if (services != nullptr && services->GetMonitoringMode() != 0) {
        return true;
    }
    return m_strUserName == GetAdminAccountName();
}

void CKXCommRemote::OnConnected() {
    // The tick is stored before the flag, so a thread that sees the connection up also finds its
    // start time.
    m_nConnectedTick = plat::GetTickCount();
    m_bTransportConnected = true;
}

void CKXCommRemote::OnClosing(CCommProtocol* /*engine*/) {
    // A call that never connected had no duration to report.
    if (!m_bTransportConnected.load()) {
        return;
    }
    const int64_t seconds = static_cast<int64_t>(std::time(nullptr)) - GetConnectTime();
    SetStatusText(FormatDurationShort(SessionString(IDS_DISCONNECTED_DURATION), seconds).c_str());
}

void CKXCommRemote::SetStatusText(const char* text) {
    hostcomm::PostStatusText(text != nullptr ? text : "");
}

void CKXCommRemote::ShowStatus(uint32_t stringId) {
    SetStatusText(SessionString(stringId).c_str());
}

// --- Login exchange ---

void CKXCommRemote::OnHostVersion(const uint8_t* data, uint32_t length) {
    // A version is an 8-byte double. Shorter data is ignored: no login goes out and the version
    // still counts as not received.
    if (length < 8) {
        return;
    }
    const double version = std::bit_cast<double>(plat::LoadU64(data));
    m_dHostVersion = version;
    m_bHostVersionSeen = true;

    char line[128];
    // The string resource is itself the format, so each translation must keep one conversion for a
    // double. Longer text is cut at 127 characters.
    std::snprintf(line, sizeof line, SessionString(IDS_HOST_VERSION).c_str(), version);
    SetStatusText(line);

    const auto services = GetSessionServices();
    const double own = services != nullptr ? services->GetProgramVersion() : 0.0;
    // Negated so that a NaN from the host counts as a mismatch; the oldest-version test below
    // refuses it in the same way. With own version 5.52, a host at 5.42 differs by 0.10 and passes
    // the 3.59 minimum: the user is warned and the login continues. A host at 3.50 is refused.
    // Without services the own version is 0.0, so a host at 5.42 also brings the warning.
    if (!(std::fabs(version - own) <= kVersionTolerance)) {
        const uint32_t whoUpdates = own < version ? IDS_UPDATE_REMOTE : IDS_UPDATE_HOST;
        if (!(version >= kOldestHostVersion)) {
            ShowStatus(IDS_INCOMPATIBLE_HOST);
            ShowStatus(whoUpdates);
            OnConnectionClosed();
            return;
        }
        ShowStatus(IDS_FEATURES_MAY_FAIL);
        ShowStatus(whoUpdates);
    }

    // The cipher buffers are as long as the host reads; longer fields would
    // be cut (or overrun them), so such a login is not sent at all.
    if (m_strUserName.size() >= kUserFieldBytes || m_strPassword.size() >= kPasswordFieldBytes) {
        SetStatusText(kLoginFieldsTooLongText);
        OnConnectionClosed();
        return;
    }

    std::vector<uint8_t> user(kUserFieldBytes, 0);
    std::vector<uint8_t> password(kPasswordFieldBytes, 0);
    // Hosts below 5.42 and the monitoring account get the fields in plain form.
    if (version >= kCipherLoginVersion && m_strUserName != GetMonitoringAccountName()) {
        // A cipher failure leaves the zero fill: the login then goes out empty.
        const CCryptString cipher;
        const std::string passPhrase = GetCipherPassPhrase();
        cipher.Encrypt(m_strUserName.c_str(), user.data(), passPhrase.c_str());
        cipher.Encrypt(m_strPassword.c_str(), password.data(), passPhrase.c_str());
    } else {
        std::memcpy(user.data(), m_strUserName.data(), m_strUserName.size());
        std::memcpy(password.data(), m_strPassword.data(), m_strPassword.size());
    }
    // The lengths are those of the plain fields, whichever branch filled the buffers.
    SendLogin(user, static_cast<uint32_t>(m_strUserName.size()), password,
              static_cast<uint32_t>(m_strPassword.size()));
}

void CKXCommRemote::OnLoginAccepted() {
    m_bLoggedIn = true;
    // Restarts the silence count at login, so time spent connecting is not held against the host.
    m_nLastReceiveTick = plat::GetTickCount();
    SendGetSysInfo();
}

void CKXCommRemote::OnLoginRejected(const uint8_t* data, uint32_t length) {
    // An empty rejection becomes reason 0, which falls to the undefined-error text.
    const uint8_t reason = length >= 1 ? data[0] : 0;
    ShowStatus(IDS_CONNECTION_REJECTED);
    switch (reason) {
    case 1: ShowStatus(IDS_INVALID_LOGIN); break;
    case 2: ShowStatus(IDS_TOO_MANY_USERS); break;
    case 3: ShowStatus(IDS_NO_REMOTE_ACCESS); break;
    case 4: ShowStatus(IDS_ALREADY_CONNECTED); break;
    case 5: ShowStatus(IDS_INCOMPATIBLE_HOST); break;
    default: ShowStatus(IDS_UNDEFINED_LOGIN_ERROR); break;
    }
    const auto services = GetSessionServices();
    // In host check mode the main window is told of the rejection as well, before the session
    // closes.
    if (services != nullptr && services->IsHostCheckMode()) {
        hostcomm::PostToMainWnd(WTM_HOSTREJECTED, 0, ClientParam());
    }
    OnConnectionClosed();
}

void CKXCommRemote::SendLogin(std::span<const uint8_t> user, uint32_t userLength, std::span<const uint8_t> password,
                              uint32_t passwordLength) {
    const auto services = GetSessionServices();
    // From 5.51 on the fields go as binary items with an explicit length, so a zero byte inside
    // enciphered data does not cut them short.
    const bool blocks = GetHostVersion() >= kBlockLoginVersion;
    const int monitoring = services != nullptr ? services->GetMonitoringMode() : 0;

    CInfoCmd cmd(CMD_USERLOGIN);
    if (blocks) {
        // The length is capped at the span's size, since AddItem copies as many bytes as it is
        // told for a binary item.
        cmd.AddItem(282, INFO_TYPE_BINARY, user.data(), std::min<uint32_t>(userLength, user.size()));
        cmd.AddItem(283, INFO_TYPE_BINARY, password.data(), std::min<uint32_t>(passwordLength, password.size()));
    } else {
        // As text a field travels up to its first zero byte; the buffers are
        // longer than the fields, so there always is one.
        cmd.AddItem(282, INFO_TYPE_STRING, user.data(), 0);
        cmd.AddItem(283, INFO_TYPE_STRING, password.data(), 0);
    }
    AddDoubleItem(cmd, 284, services != nullptr ? services->GetProgramVersion() : 0.0);
    AddByteItem(cmd, 319, m_bFrameAck ? 1 : 0);
    AddByteItem(cmd, 633, 1);
    // Non-zero implies that services exist, since the mode is 0 without them; the calls below
    // therefore need no null check.
    if (monitoring != 0) {
        AddByteItem(cmd, 320, static_cast<uint8_t>(monitoring & 0xFF));
        AddIntItem(cmd, 622, services->GetMonitoringValue622());
        AddDwordItem(cmd, 322, services->GetMonitoringValue322());
    } else {
        // Outside monitoring, item 320 carries the host check flag instead of the mode, and items
        // 622 and 322 are left out.
        AddByteItem(cmd, 320, services != nullptr && services->IsHostCheckMode() ? 1 : 0);
    }
    AddByteItem(cmd, 338, m_nClientOption);
    AddByteItem(cmd, 335, services != nullptr ? services->GetHighResolution() : 0);
    SendInfoCmd(cmd);
}
