#pragma once

#include "client/playback/PlaybackDlgRules.h"
#include "client/playback/gui/PlaybackDlgHost.h"
#include "client/playback/gui/SearchOnMotionDlg.h"
#include "platform/time/CalendarTime.h"
#include "ui/Dialog.h"
#include "ui/PopupMenu.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

class CPlaybackNav;
class CPlayer;
class CRecording;
class QLabel;
namespace ui {
class BoxLayout;
class ToolBar;
class TreeCtrl;
}

// Posted to the dialog by the player's and the manager's threads: the
// handlers run on the user-interface thread.
inline constexpr ui::UINT WTM_PLAYDLG_STOP = 0x8101;          // end of the recordings
inline constexpr ui::UINT WTM_PLAYDLG_STEPFORWARD = 0x8102;   // the played recording went
inline constexpr ui::UINT WTM_PLAYDLG_RECCHANGED = 0x8103;    // wParam: recording id
inline constexpr ui::UINT WTM_PLAYDLG_RECREMOVED = 0x8104;    // wParam: recording id

// The operator's panel of local playback: a modeless child of the host
// window with the play time, a date search, the transport buttons (or the
// jog dial), the navigator and, as its second face, the tree of recordings.
// It owns the player, made 500 ms after the dialog. The rules are playdlg's;
// this is their window. User-interface thread only: the player's and the
// manager's threads reach it by posting to its target id.
class CPlaybackDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2015;
    static constexpr int kFileToolBar = 2025;
    static constexpr int kTransportToolBar = 2026;
    static constexpr int kPlayTimeText = 1272;
    static constexpr int kSearchDate = 1269;
    static constexpr int kSearchTime = 1270;
    static constexpr int kSearchButton = 1271;
    static constexpr int kJogSlider = 1273;
    static constexpr int kJogRewind = 1283;
    static constexpr int kJogStop = 1285;
    static constexpr int kJogPlay = 1286;
    static constexpr int kJogForward = 1284;
    static constexpr int kTree = 1277;
    static constexpr int kLoad = 1278;
    static constexpr int kDelete = 1279;
    static constexpr int kClose = 1280;
    static constexpr ui::UINT kStartTimer = 1808;
    static constexpr uint32_t kStartDelayMs = 500;
    // File tool bar.
    static constexpr int kSaveMenu = 32799;
    static constexpr int kOpen = 32807;
    static constexpr int kViewMenu = 32801;
    static constexpr int kToolsMenu = 32800;
    static constexpr int kAudioMenu = 33024;
    // Menu entries.
    static constexpr int kToggleJogDial = 2020;
    static constexpr int kFirstAudioChannel = 2050;
    static constexpr int kMarkStart = 2190;
    static constexpr int kMarkEnd = 2191;
    static constexpr int kClearSelection = 2192;
    static constexpr int kSaveArchive = 2195;
    static constexpr int kSaveMp4 = 2196;
    static constexpr int kRecordingManager = 2198;
    static constexpr int kNextRecordingMenu = 2199;
    static constexpr int kPrevRecordingMenu = 2200;
    static constexpr int kCreateCd = 2201;
    static constexpr int kMute = 2203;
    // Tools: opens the search on motion.
    static constexpr int kSearchOnMotion = 2211;

    // start: where to begin (none: the start of the recordings); archive:
    // the file to play instead of the managed recordings (empty: none).
    CPlaybackDlg(IPlaybackDlgHost& host, std::optional<plat::SYSTEMTIME> start, const std::string& archive,
                 QWidget* parent);
    ~CPlaybackDlg() override;

    // --- What the host and the player call ---
    void OnStop();
    void OnStepForward();
    void SetAudioChannel(int channel);
    bool ChannelHasSound(int channel);
    plat::SYSTEMTIME GetPlayTime();
    int GetPlaySpeed() const { return m_transport.speed; }
    int GetPlayState() const { return m_transport.state; }
    void ShowDialog(bool show);
    bool IsShown() const { return m_bShown; }
    // The player goes to the time without pausing (false: no player yet).
    bool GoToTime(const plat::SYSTEMTIME& time);
    CPlayer* GetPlayer() const { return m_pPlayer.get(); }

    // Recordings tree and time line (user-interface thread; the manager's
    // notices arrive as WTM_PLAYDLG_RECCHANGED / RECREMOVED).
    void AddRecordingItem(uint64_t recordingId);
    void RemoveRecordingItem(uint64_t recordingId);
    void UpdateTimeLine(bool force);
    void ShowRecordingTree(bool show);
    bool IsTreeShown() const { return m_bTreeShown; }
    const playdlg::RecordingTree& TreeModel() const { return m_tree; }
    ui::TreeCtrl* Tree() const { return m_pTree; }

    // Archives: loads the archive path (list, split or single file).
    void LoadArchive();
    bool IsArchiveMode() const { return m_bArchiveMode; }
    CRecording* GetArchiveRecording() const { return m_pArchive.get(); }
    const std::string& GetArchivePath() const { return m_strArchivePath; }

    // State the menus and tests read.
    int GetZoom() const { return m_nZoom; }
    bool IsJogDialShown() const { return m_bJogDial; }
    bool IsMuted() const { return m_sound.muted; }
    const playdlg::SoundState& Sound() const { return m_sound; }
    const playdlg::Selection& GetSelection() const { return m_selection; }
    plat::CalendarTime GetCurrentTime() const { return m_currentTime; }
    // The popups of the file tool bar, as prepared for showing.
    ui::PopupMenu BuildPopup(int buttonId);
    // Shows a play time (the WTM_PLAYTIME answer without the player's event).
    void OnPlayTime(const plat::CalendarTime& time);
    CPlaybackNav* Navigator() const { return m_pNav; }
    // The search on motion while it is open.
    CSearchOnMotionDlg* SearchOnMotion() const { return m_pSearch.data(); }

    // Runs a command as the tool bars, the menus and the keys do.
    bool OnCommand(int id) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(ui::UINT timerId) override;
    void OnScroll(int id, int code, int position) override;
    void OnNotify(int id, int code) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void DeferredStart();
    void Transport(int command);
    void ApplyCall(playdlg::PlayerCall call);
    void UpdateTransportChecks();
    void PlaceJogDial();
    void ApplyJog(int position);
    void LayoutJogPanel();
    void OnSearch();
    void OnLoad();
    void OnDeleteItem();
    void OnCloseTree();
    void OnOpenArchive();
    void UpdateArchiveControls();
    void EndArchiveMode();
    void SaveSelection(bool mp4);
    void ShowPopup(int buttonId);
    void Mute();
    void Unmute();
    void OpenSearchOnMotion();
    void Message(const std::string& text, const std::string& caption, unsigned type);
    int Ask(const std::string& text, const std::string& caption, unsigned type);
    std::string ProductTitle() const { return m_host.GetProductTitle(); }

    IPlaybackDlgHost& m_host;
    std::unique_ptr<CPlayer> m_pPlayer;
    std::optional<plat::SYSTEMTIME> m_start;
    playdlg::Transport m_transport;
    playdlg::SoundState m_sound;
    playdlg::Selection m_selection;
    playdlg::RecordingTree m_tree;
    CPlaybackNav* m_pNav = nullptr;
    ui::ToolBar* m_pFileBar = nullptr;
    ui::ToolBar* m_pTransportBar = nullptr;
    QWidget* m_pJogPanel = nullptr;
    QWidget* m_pSearchRow = nullptr;
    QWidget* m_pTreePanel = nullptr;
    ui::TreeCtrl* m_pTree = nullptr;
    QLabel* m_pTimeText = nullptr;
    std::string m_strArchivePath;
    std::unique_ptr<CRecording> m_pArchive;
    // The last play time shown; its address goes to the main window with
    // WTM_PLAYBACKTIME.
    plat::CalendarTime m_currentTime;
    int m_nZoom = 1;
    int m_nSavedZoom = 1;
    int m_nLastJog = playdlg::kJogRest;
    bool m_bJogDial = false;
    bool m_bArchiveMode = false;
    bool m_bShown = false;
    bool m_bTreeShown = false;
    // Deletes itself when closed.
    QPointer<CSearchOnMotionDlg> m_pSearch;
};
