#pragma once

#include "client/playback/gui/PlaybackDlgHost.h"
#include "platform/time/SystemTime.h"

#include <memory>
#include <optional>
#include <string>

class CAmbrelView;
class CPlaybackDlg;
class CRecManager;
class CViewPlayerView;
class CViewServices;
class IRecPlaybackSink;

// Local playback on the main view: opens and closes the playback dialog,
// gives the player the camera windows (IPlayerView) and the dialog its host,
// and passes the recording manager's notices to the dialog. The worker-facing
// parts (the player view and the manager's sink) hold no pointer to the view
// or the dialog: they post to the dialog's target id, which is cleared before
// the dialog goes. User-interface thread, apart from those two.
class CViewPlayback : public IPlaybackDlgHost {
public:
    static constexpr const char* kNoRecordingsText =
        "There are no available recordings.\nWould you like to load archive ?";
    static constexpr const char* kNoRecordingsCaption = "Playback";

    CViewPlayback(CAmbrelView& view, std::shared_ptr<CViewServices> services, CRecManager& manager);
    ~CViewPlayback() override;

    bool IsOpen() const { return m_dialog != nullptr; }
    // Opens local playback (at a time, or at the start); false when it did not.
    bool Open(std::optional<plat::SYSTEMTIME> at);
    void Close();
    // The player goes to the time when playback is open and the time is
    // recorded; playback opens there when it is closed.
    void PlayAt(const plat::SYSTEMTIME& time);
    // The dialog's speed while open, else 0.
    int GetPlaybackState() const;
    CPlaybackDlg* Dialog() const { return m_dialog.get(); }
    // The recording manager's notices for the dialog (the manager's thread).
    std::shared_ptr<IRecPlaybackSink> Sink() const;
    // The open-file dialog for an archive; none when cancelled.
    std::optional<std::string> AskArchiveFile();

    // --- IPlaybackDlgHost ---
    std::shared_ptr<IPlayerView> GetPlayerView() override;
    CRecManager& GetRecManager() override { return m_manager; }
    CSoundMgr* GetSoundMgr() override;
    QWidget* GetMessageOwner() override;
    bool IsTwelveHourClock() const override;
    void OnPlaybackTimeChanged(const plat::SYSTEMTIME& time) override;
    void OnPlaySpeedChanged(int speed) override;
    void RunHostCommand(int commandId) override;
    int GetBigWindowChannel() const override;
    std::string GetProductTitle() const override;
    plat::TargetId GetMainWindowTarget() const override;
    void SaveSelection(bool mp4, int64_t from, int64_t to, CRecording* recording, CRecExtract* reader,
                       QWidget* owner) override;

    // The view, its full-screen windows and the large window drawn again at
    // once (before a long modal job); counted for tests.
    void RepaintViewNow();
    int GetViewRepaints() const { return m_nViewRepaints; }

private:
    void PrepareForPlayback();
    void Dock();
    bool IsRecorded(const plat::SYSTEMTIME& time);

    CAmbrelView& m_view;
    std::shared_ptr<CViewServices> m_services;
    CRecManager& m_manager;
    std::shared_ptr<CViewPlayerView> m_playerView;
    std::unique_ptr<CPlaybackDlg> m_dialog;
    // The dialog stands in its corner (the view manager's docked place).
    bool m_bDocked = false;
    int m_nViewRepaints = 0;
};
