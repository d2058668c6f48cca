#include "client/view/ViewAudio.h"

#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/view/ViewSettings.h"

CViewAudio::CViewAudio(CSoundMgr& sound, std::shared_ptr<CViewSettings> settings)
    : m_settings(std::move(settings)), m_routing(sound, *this) {}

void CViewAudio::SetConnectionMngr(std::weak_ptr<CConnectionMngr> manager) {
    std::lock_guard lock(m_lock);
    m_manager = std::move(manager);
}

std::shared_ptr<CConnectionMngr> CViewAudio::Manager() const {
    std::lock_guard lock(m_lock);
    return m_manager.lock();
}

void CViewAudio::Shutdown() {
    m_bExiting = true;
    // A captured block that passed the exiting test before it was set is
    // sent under this lock; once we hold it, none is on its way.
    std::lock_guard wait(m_routing.SessionLock());
}

void CViewAudio::OnAudioCaptured(int channel, const uint8_t* data, int length, int format) {
    m_routing.OnAudioCaptured(channel, data, length, format);
}

int CViewAudio::GetAudioCompression() const {
    return m_settings->Get(&ViewSettingsValues::AudioCompression);
}

int CViewAudio::GetSoundOutputDevice() const {
    return m_settings->Get(&ViewSettingsValues::OutputDeviceId);
}

bool CViewAudio::IsHighQualityAudioForHost() const {
    return m_settings->Get(&ViewSettingsValues::HighQualityAudioForHost);
}

void CViewAudio::SendAudioBlock(std::span<const uint8_t> block, uint32_t format) {
    // Called under the session lock: exiting is tested again here, after
    // Shutdown may have run. The manager sends only while "Send Audio" is on.
    if (m_bExiting.load()) {
        return;
    }
    if (const auto manager = Manager()) {
        manager->SendAudioBlock(block, format);
    }
}

void CViewAudio::SendReceiveAudioOption(bool on) {
    const auto manager = Manager();
    // Only a single host is told; a group's hosts keep what they were told at login.
    if (!manager || manager->GroupMode != 0) {
        return;
    }
    if (const auto session = manager->GetSessionAt(0); session && manager->IsAnyConnected()) {
        session->SendRemoteOptions(on ? 1 : 0);
    }
}
