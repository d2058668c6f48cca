/*
 * Keeps the list of host sessions and is where they are opened, looked up, questioned and ended.
 * ConnectHost turns a directory entry into an address, a port and options, lists the new session
 * and then starts it; RemoveSession takes it off again and clears its windows. m_sessionLock
 * guards only the list: methods copy the shared pointers under the lock and call the sessions
 * after releasing it, so a session may leave the list meanwhile but stays alive while the copy
 * exists. Camera windows are reached by number through GetVWnd and tied to a host by name and
 * camera number. A separate PTZ channel is opened on first use.
 */
#include "client/hostcomm/ConnectionMngr.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"
#include "client/hostcomm/ClientReaper.h"
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/ResolveDynamicIP.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/VideoClient.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/time/Tick.h"

#include <algorithm>
#include <cstdio>

// Both references are kept, so the directory and the host object must outlive this one. The
// default resolver captures this object and reads the settings on each call, so changed settings
// apply from the next lookup on.
CConnectionMngr::CConnectionMngr(CConnectionEntryMngr& directory, IConnectionMngrHost& host)
    : m_directory(directory), m_host(host) {
    m_resolver = [this](const std::string& systemId, std::string& address, uint32_t& port) {
        const ResolverSettings settings = m_host.GetResolverSettings();
        return ResolveSystemId(settings, systemId, address, port, settings.answerWaitMs, settings.endWaitMs);
    };
}

CConnectionMngr::~CConnectionMngr() {
    // This drops only the list's references. A session that another thread still holds ends later,
    // which is why the wait below follows before anything else is torn down.
    DeleteAllSessions();
    // Sessions whose last reference a worker dropped end on the client reaper;
    // they use the program's services until they are gone.
    hostcomm::WaitForReapedClients(plat::INFINITE);
    if (m_pPTZChannel) {
        // Disconnected explicitly, so that the connection ends even if this is not the last
        // reference to the channel.
        m_pPTZChannel->Disconnect();
        m_pPTZChannel = nullptr;
    }
}

void CConnectionMngr::SetAddressResolver(AddressResolver resolver) {
    // No lock guards the resolver, so it must not be replaced while another thread may be
    // connecting. An empty function is allowed and makes each dynamic lookup fail.
    m_resolver = std::move(resolver);
}

std::vector<std::shared_ptr<CKXCommRemote>> CConnectionMngr::Snapshot() const {
    // The lock is held only while the pointers are copied. Callers can then call into sessions
    // that take their time or come back to this class without blocking the list.
    std::lock_guard lock(m_sessionLock);
    std::vector<std::shared_ptr<CKXCommRemote>> sessions;
    sessions.reserve(m_sessions.size());
    for (const Slot& slot : m_sessions) {
        sessions.push_back(slot.session);
    }
    return sessions;
}

std::vector<std::shared_ptr<CKXCommRemote>> CConnectionMngr::LoggedIn() const {
    std::vector<std::shared_ptr<CKXCommRemote>> sessions = Snapshot();
    // Login state is read after the lock is released, so it can change right after the test. The
    // filtered positions no longer match the list, so they must not be passed to GetSessionAt.
    std::erase_if(sessions, [](const auto& s) { return !s->IsLoggedIn(); });
    return sessions;
}

// --- Connecting ---

bool CConnectionMngr::ScheduleRetry(tagHOSTENTRY& entry) {
    // With a setting of 3 and a count starting at 0, counts 0 to 3 pass, so four retries are
    // scheduled before the fifth call is refused. Check mode refuses at once and leaves the entry
    // unchanged.
    if (entry.RetryCount > m_host.GetRetrySetting() || HostCheckMode) {
        return false;
    }
    entry.bReconnect = 1;
    entry.RetryCount += 1;
    // Only the due time is noted here; the connecting is left to whoever polls the entry. Widening
    // to 64 bits before multiplying keeps long delays from overflowing, and the monotonic clock is
    // unaffected by changes of the system time. 30 seconds become 30000 ms.
    entry.NextRetryTick = plat::MonotonicMs() + uint64_t{m_host.GetReconnectTimeSeconds()} * 1000;
    return true;
}

uint32_t CConnectionMngr::PortFor(const tagHOSTENTRY& entry) {
    // The condition groups as (user-defined or dynamic). For a dynamic host the port is the one
    // ConnectHost has just stored in the entry from the lookup.
    return entry.IsUserDefinedPort || entry.DynamicIP ? entry.IPProtocolPort : kDefaultPort;
}

bool CConnectionMngr::ConnectHost(tagHOSTENTRY& entry) {
    // A true result means that a session was listed and started, not that the host answered. Of
    // the ways to fail, only an unsuccessful address lookup schedules a retry.
    if (HostCheckMode) {
        m_directory.ResetHostCameras(&entry);
    }
    // This comes before the checks below, so the windows stay bound to the host's cameras even
    // when the attempt then fails.
    if (GroupMode) {
        ShowGroupCameras(entry.Name);
    }

    std::string address;
    uint32_t kind = TRANSPORT_TCPIP;
    std::string portName;
    if (entry.Connection == kConnectionModem) {
        if (GroupMode) {
            return false;
        }
        // A name shorter than four characters, such as "COM" without a number, counts as no port
        // chosen. The name is read again afterwards because the dialog may have changed it.
        if (m_host.GetModemPortName().size() < 4 && !m_host.RunModemDialog()) {
            return false;
        }
        kind = TRANSPORT_MODEM;
        portName = m_host.GetModemPortName();
        address = entry.Phone;
    } else if (entry.Connection == kConnectionTcpIp) {
        // For a dynamic host, Phone holds the system id to look up. With hole punching the id is
        // not resolved here but passed on unchanged, together with the peer-to-peer manager.
        if (entry.DynamicIP && !entry.UseTcpHolePunching) {
            uint32_t port = entry.IPProtocolPort;
            if (entry.Phone.size() >= kAddressBufferBytes || !ResolveDynamicAddress(entry.Phone, address, port)) {
                ScheduleRetry(entry);
                if (HostCheckMode) {
                    hostcomm::PostTextToMainWnd(WTM_CONNECTCHECKFAILED, entry.Name);
                } else {
                    m_host.ShowStatusText(SessionString(IDS_HOST_NOT_RESOLVED));
                }
                return false;
            }
            // Written to the directory's own entry, where PortFor picks it up below. It also
            // serves as the starting port of the next lookup.
            entry.IPProtocolPort = port;
        } else {
            address = entry.Phone;
        }
        if (entry.Quality >= kRealTimePTZQuality) {
            m_host.SetPTZRealTimeMode(true);
        }
    } else {
        return false;
    }
    // The address travels in a buffer of fixed size; a longer one would be cut.
    if (address.size() >= kAddressBufferBytes) {
        return false;
    }

    char line[256];
    std::snprintf(line, sizeof line, SessionString(IDS_CONNECTING_TO).c_str(), entry.Name.c_str());
    m_host.ShowStatusText(line);
    m_host.SetConnectionState(1);

    auto session = CKXCommRemote::Create(kind, portName.c_str());
    SessionEntryOptions options;
    options.hostName = entry.Name;
    options.sendAudio = entry.SendAudio != 0;
    options.receiveAudio = entry.ReceiveAudio != 0;
    options.callBack = entry.CallMe != 0;
    options.callBackNumber = entry.CallMePhone;
    options.startRecord = entry.StartRecord != 0;
    session->SetEntryOptions(std::move(options));

    const uint32_t port = PortFor(entry);
    CPeerToPeerManager* peerToPeer = entry.UseTcpHolePunching ? m_host.GetPeerToPeerManager() : nullptr;
    // Check mode passes no redials, in line with ScheduleRetry, which refuses in that mode.
    const int redial = HostCheckMode ? 0 : static_cast<int>(m_host.GetRetrySetting());
    // Listed first, so that the session's first reports find it.
    {
        std::lock_guard lock(m_sessionLock);
        // The tick marks the start of the session's first interval in GetBitRate.
        m_sessions.push_back({session, plat::GetTickCount()});
    }
    // Called with the lock released, so that a report arriving during the start can look the
    // session up in the list.
    session->Start(address.c_str(), entry.SessionKey, entry.Login.c_str(), entry.Password.c_str(), 0,
                   entry.VCompressorID, entry.Quality, entry.KeyFrame, redial, entry.LineCorrection != 0, port,
                   peerToPeer);
    return true;
}

void CConnectionMngr::ConnectGroup(const tagGROUPENTRY& group) {
    // Several cells may show cameras of one host. Once the first has listed a session,
    // IsHostConnected is true for the rest: cells of hosts A, A and B lead to one session for A
    // and one for B. Empty cells and hosts missing from the directory are skipped.
    for (int i = 0; i < static_cast<int>(group.Cells.size()); ++i) {
        const tagCAMERAENTRY* cell = m_directory.GetGroupCamera(&group, i);
        if (cell == nullptr) {
            continue;
        }
        tagHOSTENTRY* host = m_directory.GetHostEntryByName(cell->HostName, 0);
        if (host == nullptr) {
            continue;
        }
        // Reset even for a host that already has a session, so it gets the full number of retries
        // after a later loss.
        host->RetryCount = 0;
        if (!IsHostConnected(host->Name)) {
            ConnectHost(*host);
        }
    }
}

void CConnectionMngr::ConnectListedHosts(const std::vector<std::string>& hostNames) {
    // Must be set before the loop, because ConnectHost reads it for each host. It stays set after
    // this method returns.
    HostCheckMode = 1;
    for (const std::string& name : hostNames) {
        if (tagHOSTENTRY* host = m_directory.GetHostEntryByName(name, 0)) {
            ConnectHost(*host);
        }
    }
}

bool CConnectionMngr::ResolveDynamicAddress(const std::string& systemId, std::string& address, uint32_t& port) {
    std::string resolved;
    // The caller's port goes in as the default and is replaced only on success. On failure neither
    // output is touched.
    uint32_t resolvedPort = port;
    if (!m_resolver || !m_resolver(systemId, resolved, resolvedPort)) {
        return false;
    }
    // Cut to the address buffer as the connection keeps it.
    address = resolved.substr(0, kAddressBufferBytes - 1);
    port = resolvedPort;
    return true;
}

void CConnectionMngr::ShowGroupCameras(const std::string& hostName) {
    // Fills the camera map and binds windows, but only for the group's cells on this host; windows
    // of other hosts keep their state. Map values are window numbers counted from 1, while window
    // indexes count from 0.
    const tagGROUPENTRY* group = m_directory.GetGroupEntryByName(CurrentGroupName);
    if (group == nullptr) {
        return;
    }
    // A window that does not exist is skipped. Host name and camera number change within one
    // ModifyState call, since only the pair identifies a camera.
    const auto bind = [&](int w, const tagCAMERAENTRY& cell) {
        if (const auto window = GetVWnd(w)) {
            window->ModifyState([&](VWndCameraState& s) {
                s.nHostCamera = cell.ID;
                s.strHostName = cell.HostName;
            });
        }
    };
    // The main view goes first, so that the monitors below find its cameras already bound and can
    // share those windows.
    for (int i = 0; i < group->CameraView; ++i) {
        const tagCAMERAENTRY* cell = m_directory.GetGroupCamera(group, i);
        if (cell != nullptr && cell->Index != -1 && cell->HostName == hostName) {
            if (cell->Index >= 0 && cell->Index < CVWnd::kMaxWindows) {
                bind(cell->Index, *cell);
            }
            m_host.SetCameraMapEntry(0, i, i + 1);
        }
    }
    // The first window index free for the next monitor. With a main view of 4, monitor 1 starts at
    // index 4, and its slots 0 to 3 map to window numbers 5 to 8.
    int base = group->CameraView;
    for (int m = 1; m <= static_cast<int>(group->Monitors.size()); ++m) {
        const tagMONITORENTRY* monitor = m_directory.GetGroupMonitor(group, m);
        if (monitor == nullptr) {
            continue;
        }
        const int view = std::clamp(monitor->CameraView, 0, CVWnd::kMaxWindows);
        // The plain one-to-one mapping is written first, and the next loop then overwrites the
        // slots that belong to this host.
        for (int k = 0; k < view; ++k) {
            m_host.SetCameraMapEntry(m, k, base + k + 1);
        }
        for (int k = 0; k < view; ++k) {
            const tagCAMERAENTRY* cell = m_directory.GetMonitorCamera(monitor, k);
            if (cell == nullptr || cell->Index == -1 || cell->HostName != hostName) {
                continue;
            }
            // A camera that already has a window is shown from there instead of being bound to a
            // second one.
            const int e = FindWindowByHostCamera(cell->ID, cell->HostName);
            if (e != -1) {
                if (e + 1 < CVWnd::kMaxWindows) {
                    m_host.SetCameraMapEntry(m, k, e + 1);
                }
            } else {
                // A cell's index counts within its monitor. Index 2 with a base of 4 gives window
                // index 6 and the map value 7.
                const int w = cell->Index + base;
                if (w >= 0 && w < CVWnd::kMaxWindows) {
                    bind(w, *cell);
                    m_host.SetCameraMapEntry(m, k, w + 1);
                }
            }
        }
        for (int k = view; k < CVWnd::kMaxWindows; ++k) {
            // Slots beyond the monitor's view still get an entry; the remainder keeps it below
            // kMaxWindows.
            m_host.SetCameraMapEntry(m, k, (base + k + 1) % CVWnd::kMaxWindows);
        }
        base += monitor->CameraView;
    }
}

// --- Ending ---

void CConnectionMngr::DisconnectAll() {
    // Loops over a copy, because closing a session may lead to its removal from the list. This
    // method itself removes nothing.
    for (const auto& session : Snapshot()) {
        session->OnConnectionClosed();
    }
}

void CConnectionMngr::RemoveSession(const CKXCommRemote* session) {
    std::shared_ptr<CKXCommRemote> removed;
    {
        std::lock_guard lock(m_sessionLock);
        // The pointer is only compared, not followed, so a session that is no longer listed just
        // finds no match.
        const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                     [&](const Slot& slot) { return slot.session.get() == session; });
        if (it != m_sessions.end()) {
            // Keeps the session alive while its windows are found and cleared below.
            removed = it->session;
            m_sessions.erase(it);
        }
    }
    if (removed != nullptr) {
        const auto services = GetSessionServices();
        for (int w = 0; w < CVWnd::kMaxWindows; ++w) {
            const auto window = GetVWnd(w);
            if (window == nullptr || window->GetSession() != removed) {
                continue;
            }
            window->Reset();
            window->ClearCamera();
            window->OnFrameReceived();
            window->RefreshViews();
            if (services != nullptr) {
                services->RedrawBigWindow();
            }
        }
        // Deleted outside the lock: its destructor joins the engine's worker.
        removed.reset();
    }
    // Checked even when nothing was removed. Once the list is empty, the windows are reset and the
    // main window is told, and an application that is already closing is closed for good.
    if (!HasSessions()) {
        m_host.ResetAllWindows();
        hostcomm::PostToMainWnd(WTM_NOSESSIONS, 0, 0);
        if (m_host.IsClosingApplication()) {
            m_host.CloseApplication();
        }
    }
}

void CConnectionMngr::DeleteAllSessions() {
    std::vector<Slot> sessions;
    {
        std::lock_guard lock(m_sessionLock);
        // Swapped out under the lock and destroyed after it, since a session's destructor waits
        // for its worker, which may need the lock. Unlike RemoveSession, this neither clears
        // windows nor posts WTM_NOSESSIONS.
        sessions.swap(m_sessions);
    }
    sessions.clear();
}

// --- Questions ---

bool CConnectionMngr::AnyLoggedIn(const std::function<bool(const CKXCommRemote&)>& test) const {
    // The test runs without the lock and stops at the first session that passes. With nobody
    // logged in the answer is false.
    const auto sessions = LoggedIn();
    return std::any_of(sessions.begin(), sessions.end(), [&](const auto& session) { return test(*session); });
}

bool CConnectionMngr::IsAnyConnected() const {
    // Counts logged-in sessions only, whereas HasSessions also counts those still connecting.
    return !LoggedIn().empty();
}

bool CConnectionMngr::HasSessions() const {
    std::lock_guard lock(m_sessionLock);
    return !m_sessions.empty();
}

bool CConnectionMngr::IsHostConnected(const std::string& hostName) const {
    // A session that is still logging in counts as well, which keeps ConnectGroup from opening a
    // second one.
    for (const auto& session : Snapshot()) {
        if (session->GetHostName() == hostName) {
            return true;
        }
    }
    return false;
}

bool CConnectionMngr::CanAnyRecord() const {
    return AnyLoggedIn([](const CKXCommRemote& session) { return session.GetRecordingRight() != 0; });
}

bool CConnectionMngr::IsAnyAudioAllowed() const {
    return AnyLoggedIn([](const CKXCommRemote& session) { return session.GetHostAudioPermission() != 0; });
}

bool CConnectionMngr::IsAnyAdminConnected() const {
    return AnyLoggedIn([](const CKXCommRemote& session) { return session.HasAdminRights(); });
}

std::shared_ptr<CKXCommRemote> CConnectionMngr::GetSessionAt(int position) const {
    std::lock_guard lock(m_sessionLock);
    // Positions shift when an earlier session is removed, so one kept from a menu may name another
    // session later or none at all.
    if (position < 0 || position >= static_cast<int>(m_sessions.size())) {
        return nullptr;
    }
    return m_sessions[position].session;
}

std::shared_ptr<CKXCommRemote> CConnectionMngr::GetSessionBySystemId(uint32_t systemId) const {
    for (const auto& session : Snapshot()) {
        if (session->GetSystemId() == systemId) {
            return session;
        }
    }
    return nullptr;
}

std::shared_ptr<CKXCommRemote> CConnectionMngr::FindSession(uint64_t clientId) const {
    for (const auto& session : Snapshot()) {
        if (session->GetClientId() == clientId) {
            return session;
        }
    }
    return nullptr;
}

bool CConnectionMngr::CanControlCamera(int window) const {
    if (!IsAnyConnected()) {
        return false;
    }
    const auto w = GetVWnd(window);
    if (w == nullptr || w->GetState().nControlLevel == 2) {
        return false;
    }
    // Outside group mode a single right covers the view. In group mode each window can belong to a
    // different host, so the window's own session decides.
    if (!GroupMode) {
        return m_host.GetViewControlRight();
    }
    const auto session = std::dynamic_pointer_cast<CKXCommRemote>(w->GetSession());
    return session != nullptr && session->HasControlRight();
}

namespace {

// The first camera window whose state passes `test`, or -1.
int FindWindow(const std::function<bool(const VWndCameraState&)>& test) {
    // The lowest window number wins when several match. Missing windows are skipped.
    for (int w = 0; w < CVWnd::kMaxWindows; ++w) {
        const auto window = GetVWnd(w);
        if (window != nullptr && test(window->GetState())) {
            return w;
        }
    }
    return -1;
}

} // namespace

int CConnectionMngr::FindCameraWindow(const std::string& hostName, const std::string& cameraName) {
    return FindWindow([&](const VWndCameraState& state) {
        return state.strHostName == hostName && state.strCameraName == cameraName;
    });
}

int CConnectionMngr::FindWindowByHostCamera(int hostCamera, const std::string& hostName) {
    // The host name is needed too, because each host numbers its cameras from 0.
    return FindWindow([&](const VWndCameraState& state) {
        return state.strHostName == hostName && state.nHostCamera == hostCamera;
    });
}

bool CConnectionMngr::IsCameraShown(const std::string& hostName, int hostCamera) {
    return FindWindowByHostCamera(hostCamera, hostName) != -1;
}

double CConnectionMngr::GetBitRate() {
    const uint32_t now = plat::GetTickCount();
    std::vector<std::pair<std::shared_ptr<CKXCommRemote>, uint32_t>> sampled;
    {
        std::lock_guard lock(m_sessionLock);
        for (Slot& slot : m_sessions) {
            // The old tick is taken and the new one set under one lock, so intervals neither
            // overlap nor leave gaps. Each call starts a new interval for every session, so a
            // second regular caller would shorten the first one's.
            sampled.emplace_back(slot.session, slot.sampleTick);
            slot.sampleTick = now;
        }
    }
    double rate = 0.0;
    for (const auto& [session, since] : sampled) {
        const uint32_t bytes = session->TakeByteCount();
        // In seconds as a fraction: whole seconds would divide by zero below 1000 ms.
        const double seconds = plat::TickElapsed(since, now) / 1000.0;
        if (seconds > 0.0) {
            // Kilobits per second: 65536 bytes in 2 seconds are 32768 bytes per second, or 32 KB,
            // which gives 256. A session with no elapsed time adds nothing.
            rate += bytes / seconds / 1024.0 * 8.0;
        }
    }
    return rate;
}

// --- Commands to all sessions ---

void CConnectionMngr::SendFramesTypesToAll() {
    for (const auto& session : LoggedIn()) {
        session->SendFramesTypes();
    }
}

void CConnectionMngr::CheckSessionsAlive() {
    // Uses the full list because sessions still logging in need their own check, the wait for the
    // host's version.
    for (const auto& session : Snapshot()) {
        if (session->IsLoggedIn()) {
            session->CheckAlive();
        } else {
            session->CheckHostVersionWait();
        }
    }
}

void CConnectionMngr::SendAudioBlock(std::span<const uint8_t> data, uint32_t format) {
    constexpr double kBlockSoundVersion = 5.3;
    constexpr double kRawSoundVersion = 5.22;
    std::vector<uint8_t> converted;
    // Only format 1 is converted. Both forms are kept, since the host's version decides below
    // which one is sent.
    if (format == 1) {
        converted = m_host.ConvertPcm16To8(data);
    }
    if (!m_host.IsOperatorAudioAllowed()) {
        return;
    }
    const auto services = GetSessionServices();
    const auto big = GetVWnd(services != nullptr ? services->GetBigWindowCamera() : -1);
    if (big == nullptr) {
        return;
    }
    const auto bigSession = big->GetSession();
    for (const auto& session : LoggedIn()) {
        // Sound goes only to the session shown in the big window. The window knows it by its base
        // class, so the pointers are compared as that type.
        if (bigSession.get() != static_cast<CVWndSession*>(session.get())) {
            continue;
        }
        const CHostInfo info = session->GetHostInfo();
        if (!info.m_bOperatorAudioAccepted || !session->GetHostAudioPermission() || !session->HasAdminRights() ||
            !session->AreFramesArriving()) {
            continue;
        }
        const double version = session->GetHostVersion();
        if (version >= kBlockSoundVersion) {
            // Converted data is sent as format 0, so the format always matches the bytes.
            if (format == 1 && m_host.GetBigWindowAudioInput() != 2) {
                session->SendSoundBlock(converted, 0);
            } else {
                session->SendSoundBlock(data, format);
            }
        } else {
            // For format 1, a 5.1 host gets converted data, and a 5.25 host gets the original only
            // if it reports the block audio form. Other formats go out unchanged. The raw call
            // carries no format.
            const bool useConverted = format == 1 && (version < kRawSoundVersion || !info.m_bBlockAudioForm);
            const std::span<const uint8_t> raw = useConverted ? std::span<const uint8_t>(converted) : data;
            session->SendRaw(raw.data(), static_cast<uint32_t>(raw.size()));
        }
    }
}

// --- Menus and lists ---

std::optional<CameraMenu> CConnectionMngr::BuildCameraMenu(int window) const {
    // Returning no menu differs from an empty one, which means group mode without a logged-in
    // session.
    if (!GroupMode) {
        return std::nullopt;
    }
    const auto w = GetVWnd(window);
    const std::shared_ptr<CVWndSession> windowSession = w != nullptr ? w->GetSession() : nullptr;
    const int windowCamera = w != nullptr ? w->GetHostCamera() : -1;
    CameraMenu menu;
    const std::vector<std::shared_ptr<CKXCommRemote>> sessions = Snapshot();
    // Counts through all sessions, including those skipped below, so that the position matches
    // GetSessionAt.
    for (int p = 0; p < static_cast<int>(sessions.size()); ++p) {
        const auto& session = sessions[p];
        if (!session->IsLoggedIn()) {
            continue;
        }
        CameraSubmenu sub{session->GetHostName(), p, {}};
        const CHostInfo info = session->GetHostInfo();
        const int count = session->GetHostCameraCount();
        for (int k = 0; k < count; ++k) {
            const HostCameraRecord& record = info.m_cameras[k];
            if (!record.bAvailable) {
                continue;
            }
            // The id packs both numbers: camera 5 of the session at position 2 becomes kMenuBase +
            // 205. This stays unique only while camera numbers are below 100.
            CameraMenuItem item{record.szCameraName, kMenuBase + 100 * p + k, false, false};
            item.checked = windowSession.get() == static_cast<CVWndSession*>(session.get()) && windowCamera == k;
            // Greyed when another window already shows the camera; the window's own camera is
            // ticked instead.
            item.greyed = !item.checked && IsCameraShown(session->GetHostName(), k);
            sub.items.push_back(std::move(item));
        }
        menu.push_back(std::move(sub));
    }
    return menu;
}

std::vector<SearchCamera> CConnectionMngr::CollectSearchCameras() const {
    std::vector<SearchCamera> cameras;
    const std::vector<std::shared_ptr<CKXCommRemote>> sessions = Snapshot();
    for (int p = 0; p < static_cast<int>(sessions.size()); ++p) {
        const auto& session = sessions[p];
        if (!session->IsLoggedIn()) {
            continue;
        }
        const CHostInfo info = session->GetHostInfo();
        for (int k = 0; k < session->GetHostCameraCount(); ++k) {
            const HostCameraRecord& record = info.m_cameras[k];
            if (!record.bAvailable) {
                continue;
            }
            // A camera already on screen gets an id based on its window, the others the same id as
            // in the camera menu, so the handler can tell the two cases apart.
            const int w = FindCameraWindow(session->GetHostName(), record.szCameraName);
            cameras.push_back({record.szCameraName, session->GetHostName(),
                               w != -1 ? w + kWindowMenuBase : kMenuBase + 100 * p + k});
        }
    }
    return cameras;
}

// --- PTZ channel ---

void CConnectionMngr::ConnectPTZChannel(const std::string& hostAddress) {
    // The channel is created on first use and kept while the address stays the same. After a
    // failed connect it is dropped, so the next command starts afresh.
    if (!m_pPTZChannel) {
        if (CVideoClient::CreateInstance(m_pPTZChannel) != plat::com::S_OK) {
            return;
        }
        if (plat::com::Failed(m_pPTZChannel->Connect(hostAddress, kPTZChannelPort))) {
            m_pPTZChannel = nullptr;
        }
    } else if (m_pPTZChannel->GetHostAddress() != hostAddress) {
        // Connect ends the connection to the old host first.
        if (plat::com::Failed(m_pPTZChannel->Connect(hostAddress, kPTZChannelPort))) {
            m_pPTZChannel = nullptr;
        }
    }
}

bool CConnectionMngr::IsPTZChannelConnected() const {
    return m_pPTZChannel && m_pPTZChannel->IsConnected();
}

bool CConnectionMngr::SendPTZCommand(int window, int32_t ptzCode, const std::string& text) {
    const auto camera = GetVWnd(window);
    const auto session = camera ? std::dynamic_pointer_cast<CKXCommRemote>(camera->GetSession()) : nullptr;
    if (!session) {
        return false;
    }
    // The channel may be null afterwards. It is still passed on, along with a callback that sends
    // the command through the session instead.
    ConnectPTZChannel(session->GetAddress());
    const int32_t hostCamera = camera->GetHostCamera();
    SendPTZ(m_pPTZChannel.Get(), ptzCode, hostCamera, text, [&] {
        session->SendPTZControl(static_cast<uint32_t>(ptzCode), static_cast<uint32_t>(hostCamera), text);
    });
    // True means that the window had a session to send through, not that the host carried out the
    // command.
    return true;
}
