#pragma once

#include "client/playback/EngineSignals.h"
#include "client/playback/PlayPosition.h"
#include "client/recording/RecFileFormat.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/video/Rect.h"
#include "platform/messages/Message.h"
#include "platform/sync/Thread.h"
#include "platform/time/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CLogFile;
class CRecExtract;
class CRecManager;

// Reports of the motion search to its window. lParam is a CSearchReport the
// receiver owns from delivery on (see plat::PostOwned); wParam is 0.
inline constexpr plat::UINT WTM_SEARCHPROGRESS = 0x55B; // every 20th analysed block: its time
inline constexpr plat::UINT WTM_SEARCHDONE = 0x55C;     // the search stopped (no report)
inline constexpr plat::UINT WTM_MOTIONCHANGE = 0x55D;   // motion in the areas began or ended here

struct CSearchReport {
    plat::SYSTEMTIME time{};
    CPlayPosition position; // WTM_MOTIONCHANGE only
    bool motion = false;    // WTM_MOTIONCHANGE only: motion from this block on
};

// Walks the recordings of one camera channel block by block (or second by
// second) and reports where the recorded motion falls into the operator's
// areas, given in a 320 x 240 reference picture. Keeps the decoded preview
// picture the search dialog draws.
//
// Locks: the state lock (worker while it runs a command or a step), then the
// command lock or the preview lock (leaves).
class CSearchMotion {
public:
    enum State { kSearching = 0, kStopped = 1 };
    static constexpr int kDefaultAnalyseStep = 3;
    static constexpr uint32_t kPreviewBytes = 1013760;

    struct Services {
        CRecManager* manager = nullptr;      // null: the program's one
        std::shared_ptr<IPlayerClock> clock; // null: the steady clock
        CLogFile* log = nullptr;             // null: the exceptions log
    };

    CSearchMotion();
    explicit CSearchMotion(Services services);
    virtual ~CSearchMotion();
    CSearchMotion(const CSearchMotion&) = delete;
    CSearchMotion& operator=(const CSearchMotion&) = delete;

    // Searches from the block holding start (the end is watched by the dialog).
    void StartSearch(int channel, plat::SYSTEMTIME start, plat::SYSTEMTIME end, plat::TargetId notify);
    void Stop();

    // Taken over by the next StartSearch.
    void ClearSearchRects();
    void AddSearchRect(const CRect& area);
    // 1..20: every n-th block; 21 and above: every (n - 20) seconds.
    void SetAnalyseStep(int step);

    // -1 the time is not recorded, 0 no frame of the channel there, 1 loaded.
    int LoadPreviewFrame(plat::SYSTEMTIME time);
    int LoadPreviewFrameAt(CPlayPosition position);
    int LoadPreviewAtStart(plat::SYSTEMTIME& start);
    // The preview under its lock.
    void ReadPreview(const std::function<void(const BITMAPINFOHEADER&, const std::vector<uint8_t>&)>& read);
    void SetChannel(int channel) { m_nChannel = channel; }

    // The block n seconds from t (t when t is not recorded or n is 0).
    plat::SYSTEMTIME GetTimeOffset(plat::SYSTEMTIME t, int seconds);
    // The end of the newest recorded period.
    plat::SYSTEMTIME GetLastRecordedTime();

    int GetState() const { return m_nState.load(); }

private:
    void ThreadProc();
    void ProcNewCommand();
    int64_t PollPlayer();
    void OnStart();
    void StepSearch();
    void AnalysePosition(const CPlayPosition& q);
    // entry and rects: what was read of the block (entry null: ask the reader).
    bool HasMotion(int channel, const CPlayPosition& q, const tagRECTABLEENTRY540* entry, std::vector<CRect>& rects);
    void Report(plat::UINT message, const CSearchReport& report);

    Services m_services;
    CRecManager& m_manager;
    CEngineSignals m_signals;
    plat::Thread m_worker;

    // The pending command and what StartSearch hands over with it.
    std::mutex m_commandLock;
    int m_nPendingCommand = -1;
    CPlayPosition m_pendingPosition;
    int m_nPendingChannel = 0;
    plat::TargetId m_pendingNotify = plat::kNoTarget;
    int m_nPendingStep = kDefaultAnalyseStep;
    std::vector<CRect> m_pendingAreas;

    // Worker state (state lock).
    std::mutex m_stateLock;
    std::atomic<int> m_nState{kStopped};
    std::shared_ptr<CRecExtract> m_pReader;
    bool m_bLastMotion = false;
    CPlayPosition m_position;
    plat::TargetId m_notify = plat::kNoTarget;
    int m_nStep = kDefaultAnalyseStep;
    std::vector<CRect> m_areas;
    int m_nReportCounter = 0;
    // Where the picture of the block analysed last (m_position) lies, for
    // telling a repeated picture without reading that block's entry again.
    struct LastFrame {
        int channel = 0;
        uint64_t offset = 0;
    };
    std::optional<LastFrame> m_lastFrame;
    // Read anew for each block; kept so that a step allocates nothing.
    tagRECTABLEENTRY540 m_entry;
    std::vector<CRect> m_rects;

    std::mutex m_previewLock;
    BITMAPINFOHEADER m_previewHeader{};
    std::vector<uint8_t> m_preview;
    // The preview's size, also written under the preview lock: what a step
    // scales by, read without taking that lock for every block.
    std::atomic<int32_t> m_nPreviewWidth{0};
    std::atomic<int32_t> m_nPreviewHeight{0};
    std::atomic<int> m_nChannel{0};
};
