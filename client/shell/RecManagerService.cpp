#include "client/shell/RecManagerService.h"

#include "client/core/ModulePath.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/recording/RecSettings.h"
#include "platform/messages/MessageThread.h"

CRecManager g_RecManager;

namespace {

// What the manager's end may take while it completes a file, at the service's end.
constexpr uint32_t kFinalWaitMs = 60000;

std::string RecordKey() {
    return g_strSettingsKey + "Record";
}

} // namespace

int LoadRecFileSizeMiB() {
    const int size = RegGetInt(RecordKey(), "RecFileSize", kRecMinFileSizeMiB);
    return size < kRecMinFileSizeMiB ? kRecMinFileSizeMiB : size;
}

namespace {

// The recorder's part of the stored recording settings.
RecorderSettings RecorderSettingsOf(const RecSettings& stored) {
    RecorderSettings settings;
    settings.quality = stored.quality;
    settings.sound = stored.sound;
    std::string fourCC;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((stored.vCompressorId >> shift) & 0xFF);
        if (c != 0) {
            fourCC.push_back(c);
        }
    }
    if (!fourCC.empty()) {
        settings.compressorId = fourCC;
    }
    return settings;
}

} // namespace

CRecManagerService::CRecManagerService(CRecManager& manager, plat::ThreadId appThread,
                                       std::function<IMainView*()> view)
    : m_manager(manager), m_appThread(appThread), m_view(std::move(view)) {}

CRecManagerService::~CRecManagerService() {
    // The manager outlives this service: its thread must not keep the
    // recorder or the peers after they go.
    m_manager.SetSettingsListener({});
    if (m_manager.IsThreadRunning()) {
        m_manager.PostThreadMessage(WTM_RECQUIT);
        m_manager.WaitForThreadEnd(kFinalWaitMs);
    }
    if (!m_manager.IsThreadRunning()) {
        // Only the recorder and the peers go; the drive map stays as loaded.
        CRecManager::Services none;
        none.drives = m_manager.GetDrives();
        m_manager.SetServices(std::move(none));
    }
}

bool CRecManagerService::StartThread() {
    if (m_manager.IsThreadRunning()) {
        return true;
    }
    const plat::ThreadId appThread = m_appThread;
    auto postToApp = [appThread](plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
        plat::PostThreadMessage(appThread, message, wParam, lParam);
    };
    CRecManager::Services services;
    services.postToApp = postToApp;

    IMainView* view = m_view ? m_view() : nullptr;
    if (view != nullptr && !m_recorder) {
        m_peers = view->GetRecorderPeers();
    }
    // The recording settings and drive table, once the profile's key is known.
    if (!m_manager.IsSettingsLoaded()) {
        m_manager.LoadSettings(g_strSettingsKey, GetModuleFolder());
    }
    if (m_peers.cameras && !m_recorder) {
        const RecorderSettings settings = RecorderSettingsOf(m_manager.GetSettings());
        CRecorder::Services recorderServices;
        recorderServices.cameras = m_peers.cameras.get();
        recorderServices.sound = m_peers.sound.get();
        recorderServices.status = m_peers.status.get();
        recorderServices.postToApp = postToApp;
        m_recorder = std::make_unique<CRecorder>(m_manager, std::move(recorderServices), settings);
        view->AttachRecorder(*m_recorder, settings.sound);
    }
    services.recorder = m_recorder.get();
    if (CRecorder* recorder = m_recorder.get()) {
        // The wizard's settings reach the recorder for its next recording.
        m_manager.SetSettingsListener([recorder](const RecSettings& changed) {
            recorder->SetSettings(RecorderSettingsOf(changed));
        });
    }
    services.ui = m_peers.ui.get();
    services.playback = m_peers.playback.get();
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
