/*
 * Answers the playback dialog's and archive wizard's questions by forwarding them to the main
 * view, the stored settings or the screen list, keeping no state besides the view reference. The
 * view's settings, services and audio are tested on each call, so a missing one gives 0 or no
 * action.
 */
#include "client/view/ViewRemoteHost.h"

#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/core/SpecialFolders.h"
#include "client/view/AmbrelView.h"
#include "client/view/ViewAudio.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"

#include <QGuiApplication>
#include <QScreen>

std::shared_ptr<CKXCommRemote> CViewRemoteHost::GetSingleSession() const {
    return m_view.IsAnyConnected() ? m_view.GetSingleSession() : nullptr;
}

std::shared_ptr<CKXCommRemote> CViewRemoteHost::FindSession(uint64_t clientId) const {
    // A null manager yields no session, just as an unknown id may, so callers test the result
    // either way.
    CConnectionMngr* sessions = m_view.GetConnectionMngr();
    return sessions != nullptr ? sessions->FindSession(clientId) : nullptr;
}

int CViewRemoteHost::GetActiveCameraCount() const {
    return m_view.GetActiveCameraCount();
}

bool CViewRemoteHost::IsTwelveHourClock() const {
    return m_view.IsTwelveHourClock();
}

int CViewRemoteHost::GetCameraNotifyPos() const {
    return m_view.Settings() ? m_view.Settings()->Get().CameraNotifyPos : 0;
}

int CViewRemoteHost::GetDateTimeNotifyPos() const {
    return m_view.Settings() ? m_view.Settings()->Get().DateTimeNotifyPos : 0;
}

QRect CViewRemoteHost::GetDefaultMonitorRect() const {
    MonitorRect rect;
    // An empty or inverted rectangle counts as a failure too. Edges become a size by subtraction:
    // left 1920 and right 3840 give a width of 1920.
    if (GetMonitorRect(RegGetInt(g_strSettingsKey, kSettingDefaultMonitor, 1), &rect) == S_OK &&
        rect.right > rect.left && rect.bottom > rect.top) {
        return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The primary screen's available area comes next, and a fixed rectangle serves when Qt reports
    // no screen.
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CViewRemoteHost::AddSnapshot(int window) {
    if (m_view.Services()) {
        m_view.Services()->AddSnapshot(window);
    }
}

void CViewRemoteHost::SetHostAudioHeldBack(bool on) {
    if (m_view.Audio()) {
        m_view.Audio()->SetHostAudioHeldBack(on);
    }
}

std::string CViewRemoteHost::GetLastArchivePath() const {
    // Until a folder has been stored, the personal folder is the answer.
    return RegGetString(g_strSettingsKey, kSettingLastArchivePath, GetPersonalFolder().c_str());
}

void CViewRemoteHost::SetLastArchivePath(const std::string& folder) {
    RegSetString(g_strSettingsKey, kSettingLastArchivePath, folder);
}
