/*
 * Drives the status window from two timers and from operator requests. The status tick refreshes
 * the date and bit rate, checks the sessions and moves waiting warnings to the log page; the
 * reconnect tick connects the hosts the directory reports as due. A connection request sets the
 * view's current entry and goes through ConnectCurrent, which starts the reconnect timer on
 * success; OnAllDisconnected stops it. Registered pages are copied out under m_pagesLock and
 * called after its release, so a page can call back into this class without deadlock.
 */
#include "client/view/CallWin.h"

#include "client/directory/ConnectionEntryMngr.h"
#include "client/view/CallWinView.h"
#include "client/view/JoystickSteering.h"
#include "platform/time/CalendarTime.h"
#include "platform/time/Tick.h"

CCallWin::CCallWin(ICallWinView& view, ICallWinWindow& window,
                   std::unique_ptr<CConnectionEntryMngr> directory, const JoystickFactory& createJoystick)
    : m_view(view), m_window(window), m_directory(std::move(directory)) {
    // Set before the timer starts, so the first tick already finds its handler.
    m_window.SetTimerHandler([this](unsigned timerId) { OnTimer(timerId); });
    m_window.StartTimer(kStatusTimer, kStatusPeriodMs);
    m_window.ShowConnectedIcon(false);
    // Calling an empty std::function throws, so it is tested first; an empty factory and a null
    // control both end in the warning below.
    if (createJoystick) {
        m_joystick = createJoystick();
    }
    if (m_joystick) {
        m_joystick->SetAxisHandler([this](int32_t x, int32_t y, int32_t z) { OnJoystickMove(x, y, z); });
        m_joystick->SetEnabled(true);
        m_joystick->SetAcquired(true);
    } else {
        // The log page does not exist yet: the warning waits for it.
        AddWarningLine(m_window.LoadString(kJoystickFailedString));
    }
}

CCallWin::~CCallWin() {
    if (m_joystick) {
        m_joystick->SetAxisHandler(nullptr);
        // An axis call already on its way is waited for by the control's end,
        // before the steering and the pages it reaches go.
        m_joystick.reset();
    }
    // The handler captures this, so it is taken away before the members go.
    m_window.SetTimerHandler(nullptr);
    m_window.StopTimer(kStatusTimer);
    if (m_reconnectTimer != 0) {
        m_window.StopTimer(m_reconnectTimer);
    }
}

// --- Timers ---

void CCallWin::OnTimer(unsigned timerId) {
    if (m_view.IsClosing()) {
        return;
    }
    // The windowing layer never queues late ticks, so nothing piles up behind a slow one.
    if (timerId == kStatusTimer) {
        OnStatusTick();
    } else if (timerId == kReconnectTimer) {
        ReconnectDueHosts();
    }
}

void CCallWin::OnStatusTick() {
    struct tm local {};
    // When the local time cannot be had, the field keeps its last text.
    if (plat::CalendarTime::GetCurrentTime().GetLocalTm(local)) {
        m_window.SetDateText(FormatStatusDate(local));
    }
    // Ticks come every 500 ms but a read needs more than 1000 ms since the last one, so with exact
    // ticks every third one (1500 ms) updates the field.
    if (m_bitRate.OnTick(plat::MonotonicMs(), m_view.IsAnyConnected(),
                         [this] { return m_view.GetBitRate(); })) {
        m_window.SetBitRateText(m_bitRate.Text());
    }
    m_view.CheckSessionsAlive();
    // The page is looked up before TakeAll, which empties the list: taken without a page, the
    // warnings would be lost.
    if (const auto page = Registered(m_logPage)) {
        for (const std::string& line : m_warnings.TakeAll()) {
            page->AddWarning(line);
        }
    }
}

void CCallWin::SetReconnectTimer(bool on) {
    // A running timer is stopped first, so switching it on 3000 ms into a period starts a whole
    // 5000 ms again.
    if (m_reconnectTimer != 0) {
        m_window.StopTimer(m_reconnectTimer);
        m_reconnectTimer = 0;
    }
    if (on) {
        m_window.StartTimer(kReconnectTimer, kReconnectPeriodMs);
        m_reconnectTimer = kReconnectTimer;
    }
}

void CCallWin::ReconnectDueHosts() {
    // Leaves before TakeDueReconnects, so no host is taken from the directory while connecting is
    // held back.
    if (m_view.IsReconnectBlocked()) {
        return;
    }
    // Taken under the directory's lock; the connections are made outside it.
    for (const std::string& name : m_directory->TakeDueReconnects(plat::MonotonicMs())) {
        m_view.ShowGroupCameras(name);
        // The directory changes only on this thread, so the entry stays while it connects.
        if (tagHOSTENTRY* entry = m_directory->GetHostEntryByName(name, 0)) {
            m_view.ConnectHost(*entry);
        }
    }
}

// --- Connection requests ---

bool CCallWin::ConnectSelected(int index) {
    m_view.ClearJoystickState();
    ClearJoystickSteering();
    const auto list = Registered(m_connectionList);
    const std::optional<ICallWinConnectionList::Row> row = list ? list->GetRow(index) : std::nullopt;
    if (!row) {
        return false;
    }
    // Must come before ConnectCurrent, which gets only the group flag: the connect methods read
    // the name back from the view.
    m_view.SetCurrentEntry(row->name, row->group);
    m_window.Redraw();
    return ConnectCurrent(row->group);
}

// The current entry changes even when the name turns out to be unknown and the result is false.
bool CCallWin::ConnectEntry(const std::string& name, bool group) {
    m_view.ClearJoystickState();
    ClearJoystickSteering();
    m_view.SetCurrentEntry(name, group);
    return ConnectCurrent(group);
}

bool CCallWin::ConnectCurrent(bool group) {
    const bool connected = group ? ConnectGroupEntry() : ConnectHostEntry();
    // A failed look-up leaves the reconnect timer as it was, since the existing sessions were not
    // touched either.
    if (connected) {
        SetReconnectTimer(true);
    }
    return connected;
}

bool CCallWin::ConnectHostEntry() {
    tagHOSTENTRY* entry = m_directory->GetHostEntryByName(m_view.GetCurrentEntryName(), 0);
    // Checked before DeleteAllSessions, so an unknown name costs the operator no running session.
    if (entry == nullptr) {
        return false;
    }
    m_view.DeleteAllSessions();
    m_directory->ResetRetryCount(entry->Name);
    // The result is not used: true here means that the entry was found, so the reconnect timer
    // starts even when no session was created.
    m_view.ConnectHost(*entry);
    return true;
}

bool CCallWin::ConnectGroupEntry() {
    const tagGROUPENTRY* group = m_directory->GetGroupEntryByName(m_view.GetCurrentEntryName());
    if (group == nullptr) {
        return false;
    }
    // Deleting has to precede connecting, or the group's new sessions would be closed too.
    m_view.DeleteAllSessions();
    m_view.ConnectGroup(*group);
    return true;
}

void CCallWin::OnAllDisconnected() {
    HidePTZControl();
    m_directory->ClearReconnectFlag();
    m_view.EnableBigWindowPTZ(false);
    // Without a connection OnTick never changes the text, so the last rate would stand in the
    // field if it were not cleared here.
    m_bitRate.Clear();
    m_window.SetBitRateText(m_bitRate.Text());
    m_window.ShowConnectedIcon(false);
    SetReconnectTimer(false);
    SetPTZRealTimeMode(false);
    // Comes last, so the bars refresh from the state the steps above have left.
    m_view.RefreshCommandStates();
}

// --- Display and log ---

void CCallWin::SetConnectedIcon(bool connected) {
    m_window.ShowConnectedIcon(connected);
}

void CCallWin::ShowStatusLine(const std::string& text, int /*duration*/) {
    if (const auto page = Registered(m_logPage)) {
        page->AddLine(text);
    }
}

void CCallWin::AddWarningLine(const std::string& text) {
    const auto page = Registered(m_logPage);
    if (!page) {
        // If a page registers between the look-up and this call, the line still arrives: the
        // status tick hands it over.
        m_warnings.Add(text);
        return;
    }
    // Earlier warnings still waiting go first, so the page keeps their order.
    for (const std::string& line : m_warnings.TakeAll()) {
        page->AddWarning(line);
    }
    page->AddWarning(text);
}

void CCallWin::OnHostAnswer(const std::string& hostName, bool answered) {
    if (const auto list = Registered(m_connectionList)) {
        list->OnHostAnswer(hostName, answered);
    }
}

// --- Registrations ---

void CCallWin::SetLogPage(std::shared_ptr<ICallWinLogPage> page) {
    Register(m_logPage, std::move(page));
}

void CCallWin::SetPTZPage(std::shared_ptr<ICallWinPTZPage> page) {
    Register(m_ptzPage, std::move(page));
}

void CCallWin::LeaveLogPage(const ICallWinLogPage* page) {
    // Declared outside the locked scope, so the reference is dropped after the unlock. If it is
    // the last one, the page's destructor runs here and may use this class, whose mutex cannot be
    // locked twice by one thread.
    std::shared_ptr<ICallWinLogPage> leaving;
    {
        std::lock_guard lock(m_pagesLock);
        if (m_logPage.get() == page) {
            // Let go outside the lock.
            leaving = std::move(m_logPage);
        }
    }
}

void CCallWin::LeavePTZPage(const ICallWinPTZPage* page) {
    std::shared_ptr<ICallWinPTZPage> leaving;
    {
        std::lock_guard lock(m_pagesLock);
        // Compared and moved under one lock: if page B replaced page A before A leaves, the
        // pointers differ and B stays registered.
        if (m_ptzPage.get() == page) {
            // Let go outside the lock.
            leaving = std::move(m_ptzPage);
        }
    }
}

void CCallWin::SetConnectionList(std::shared_ptr<ICallWinConnectionList> list) {
    Register(m_connectionList, std::move(list));
}

// --- Forwarders to the PTZ page ---

void CCallWin::ShowPTZControl(int window) {
    WithPTZPage([&](ICallWinPTZPage& page) { page.ShowForCamera(window); });
}

void CCallWin::HidePTZControl() {
    WithPTZPage([](ICallWinPTZPage& page) { page.Hide(); });
}

void CCallWin::QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) {
    // Runs on the caller's thread before returning, so capturing by reference is sound. Without a
    // page the command is dropped, not kept as warnings are.
    WithPTZPage([&](ICallWinPTZPage& page) { page.QueueCommand(ptzCode, hostCamera, text); });
}

void CCallWin::FlushPTZCommands() {
    WithPTZPage([](ICallWinPTZPage& page) { page.FlushCommands(); });
}

void CCallWin::SendPTZCommand(int32_t ptzCode, int window, const std::string& text) {
    WithPTZPage([&](ICallWinPTZPage& page) { page.SendCommand(ptzCode, window, text); });
}

void CCallWin::SelectPTZCamera(int window) {
    WithPTZPage([&](ICallWinPTZPage& page) { page.SelectCamera(window); });
}

void CCallWin::SetPTZRealTimeMode(bool on) {
    WithPTZPage([&](ICallWinPTZPage& page) { page.SetRealTimeControlMode(on); });
}

// --- Joystick ---

void CCallWin::SetJoystickSteering(std::shared_ptr<CJoystickSteering> steering) {
    Register(m_steering, std::move(steering));
}

void CCallWin::ClearJoystickSteering() {
    if (const auto steering = Registered(m_steering)) {
        steering->ClearAll();
    }
}

void CCallWin::OnJoystickMove(int32_t x, int32_t y, int32_t z) {
    // Axis events can come as soon as the constructor enables the control; until a steering is
    // registered they are dropped.
    if (const auto steering = Registered(m_steering)) {
        steering->OnJoystickMove(x, y, z);
    }
}
