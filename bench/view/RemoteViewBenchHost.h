#pragma once

// The view as the remote playback benches' dialogs, windows and wizard see it:
// one host session (or none), a fixed monitor, and nothing kept.

#include "client/hostcomm/KXCommRemote.h"
#include "client/view/gui/RemoteViewHost.h"

#include <QRect>

#include <memory>
#include <string>

namespace benchview {

class BenchViewHost : public IRemoteViewHost {
public:
    explicit BenchViewHost(int cameras, std::shared_ptr<CKXCommRemote> single = nullptr)
        : m_cameras(cameras), m_session(std::move(single)) {}
    std::shared_ptr<CKXCommRemote> GetSingleSession() const override { return m_session; }
    std::shared_ptr<CKXCommRemote> FindSession(uint64_t clientId) const override {
        return m_session && m_session->GetClientId() == clientId ? m_session : nullptr;
    }
    int GetActiveCameraCount() const override { return m_cameras; }
    bool IsTwelveHourClock() const override { return false; }
    int GetCameraNotifyPos() const override { return 0; }
    int GetDateTimeNotifyPos() const override { return 3; }
    QRect GetDefaultMonitorRect() const override { return QRect(0, 0, 1408, 960); }
    void AddSnapshot(int) override {}
    void SetHostAudioHeldBack(bool) override {}
    std::string GetLastArchivePath() const override { return "/tmp"; }
    void SetLastArchivePath(const std::string&) override {}

private:
    int m_cameras;
    std::shared_ptr<CKXCommRemote> m_session;
};

} // namespace benchview
