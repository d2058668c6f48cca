/*
 * Ties the recording manager's thread to the application. StartThread collects the recorder's
 * peers from the main view, loads the settings, makes the recorder and hands it all to the manager
 * before its thread runs. Notices come back as messages posted to the application's thread.
 * RequestQuit only asks the thread to end; WaitForThreadEnd or the destructor waits for it.
 */
#include "client/app/RecManagerService.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "platform/messages/MessageThread.h"

#include <cstdio>

CRecManager g_RecManager;

namespace {

constexpr int kMinRecFileSizeMiB = 16;
constexpr int kDriveEntries = 26;
constexpr int kDefaultDriveUsage = 95;
// What the manager's end may take while it completes a file, at the service's end.
constexpr uint32_t kFinalWaitMs = 60000;

std::string RecordKey() {
    return g_strSettingsKey + "Record";
}

} // namespace

int LoadRecFileSizeMiB() {
    const int size = RegGetInt(RecordKey(), "RecFileSize", kMinRecFileSizeMiB);
    // A missing or smaller setting gives the minimum: 8 becomes 16, while 64 stays 64.
    return size < kMinRecFileSizeMiB ? kMinRecFileSizeMiB : size;
}

void LoadRecordingSettings(RecDriveSettings& drives, RecorderSettings& recorder) {
    const std::string key = RecordKey();
    drives.circular = RegGetBool(key, "Circular", true);
    drives.recFileSizeMiB = LoadRecFileSizeMiB();
    recorder.sound = RegGetBool(key, "Sound", false);
    // The value already in recorder.quality serves as the default, so the caller must pass an
    // initialized structure.
    recorder.quality = RegGetInt(key, "Quality", recorder.quality);

    drives.driveCount = 0;
    for (int n = 1; n <= kDriveEntries; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Drv%d", n);
        const std::string entryKey = g_strSettingsKey + name;
        const std::string letter = RegGetString(entryKey, "Letter", "");
        // Settings count from 1 and the array from 0: Drv1 fills entry 0, Drv26 entry 25. A letter
        // of 0 marks an entry without a drive.
        RecDriveEntry& entry = drives.drives[static_cast<size_t>(n - 1)];
        entry.letter = letter.empty() ? 0 : letter[0];
        entry.usage = RegGetInt(entryKey, "Usage", 100);
        if (entry.letter != 0) {
            ++drives.driveCount;
        }
    }
    // With no letter in Drv1, drive C with a usage of 95 takes the first entry, so there is at
    // least one drive to record to.
    if (drives.drives[0].letter == 0) {
        drives.driveCount = 1;
        drives.drives[0] = RecDriveEntry{'C', kDefaultDriveUsage};
    }
}

CRecManagerService::CRecManagerService(CRecManager& manager, plat::ThreadId appThread,
                                       std::function<IMainView*()> view)
    : m_manager(manager), m_appThread(appThread), m_view(std::move(view)) {}

CRecManagerService::~CRecManagerService() {
    // The manager outlives this service: its thread must not keep the
    // recorder or the peers after they go.
    if (m_manager.IsThreadRunning()) {
        m_manager.PostThreadMessage(WTM_RECQUIT);
        m_manager.WaitForThreadEnd(kFinalWaitMs);
    }
    // The services are cleared only once the thread has ended, so they are not replaced while it
    // may be using them.
    if (!m_manager.IsThreadRunning()) {
        m_manager.SetServices({});
    }
}

bool CRecManagerService::StartThread() {
    if (m_manager.IsThreadRunning()) {
        return true;
    }
    const plat::ThreadId appThread = m_appThread;
    // Captures a copy of the thread id, not this, so the function does not depend on the service's
    // lifetime.
    auto postToApp = [appThread](plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
        plat::PostThreadMessage(appThread, message, wParam, lParam);
    };
    CRecManager::Services services;
    services.postToApp = postToApp;

    IMainView* view = m_view ? m_view() : nullptr;
    // The recorder keeps plain pointers into m_peers, so the peers may be replaced only while
    // there is no recorder. A later start reuses both; a start without a view makes none, and the
    // next one tries again.
    if (view != nullptr && !m_recorder) {
        m_peers = view->GetRecorderPeers();
    }
    if (m_peers.cameras && !m_recorder) {
        RecorderSettings settings;
        LoadRecordingSettings(m_manager.DriveSettings(), settings);
        CRecorder::Services recorderServices;
        recorderServices.cameras = m_peers.cameras.get();
        recorderServices.sound = m_peers.sound.get();
        recorderServices.status = m_peers.status.get();
        recorderServices.postToApp = postToApp;
        m_recorder = std::make_unique<CRecorder>(m_manager, std::move(recorderServices), settings);
        // The view is not null here: cameras come only from the branch above, in the same call
        // that makes the recorder.
        view->AttachRecorder(*m_recorder, settings.sound);
    }
    services.recorder = m_recorder.get();
    services.ui = m_peers.ui.get();
    m_manager.SetServices(std::move(services));
    return m_manager.StartThread();
}

void CRecManagerService::RequestQuit() {
    if (m_manager.IsThreadRunning()) {
        m_manager.PostThreadMessage(WTM_RECQUIT);
    }
}

bool CRecManagerService::WaitForThreadEnd(uint32_t timeoutMs) {
    if (!m_manager.IsThreadRunning()) {
        return true;
    }
    return m_manager.WaitForThreadEnd(timeoutMs);
}
