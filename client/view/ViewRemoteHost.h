/*
 * Declares the adapter through which dialogs reach the main view by an interface, without
 * depending on the view's class.
 */
#pragma once

#include "client/view/gui/RemoteViewHost.h"

class CAmbrelView;

// The main view as the remote playback dialog and the archive wizard see it.
class CViewRemoteHost : public IRemoteViewHost {
public:
    explicit CViewRemoteHost(CAmbrelView& view) : m_view(view) {}

    std::shared_ptr<CKXCommRemote> GetSingleSession() const override;
    std::shared_ptr<CKXCommRemote> FindSession(uint64_t clientId) const override;
    int GetActiveCameraCount() const override;
    bool IsTwelveHourClock() const override;
    int GetCameraNotifyPos() const override;
    int GetDateTimeNotifyPos() const override;
    QRect GetDefaultMonitorRect() const override;
    void AddSnapshot(int window) override;
    void SetHostAudioHeldBack(bool on) override;
    std::string GetLastArchivePath() const override;
    void SetLastArchivePath(const std::string& folder) override;

    // Getter and setter share this value name; changing it would orphan the folder already stored.
    static constexpr const char* kSettingLastArchivePath = "Last Archive Path";

private:
    // Not owned: the view must outlive this object, because nearly every call goes through it.
    CAmbrelView& m_view;
};
