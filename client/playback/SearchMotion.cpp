/*
 * Runs a motion search on a worker thread and loads single preview pictures for the callers.
 * StartSearch and Stop leave a pending command under the command lock and signal the worker, which
 * copies the pending values before it uses them. While searching, the worker makes one step per
 * poll: it moves the position, reads the block's entry and motion, compares the motion with the
 * chosen areas and posts messages to the window. The position reached last is the reference for
 * the next block, so it is updated only after the comparison. The preview has its own lock, and
 * its size is also kept in atomics for the worker.
 */
#include "client/playback/SearchMotion.h"

#include "client/core/LogFile.h"
#include "client/playback/DecodedPicture.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecManager.h"
#include "platform/messages/MessageTarget.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// The wait between polls while stopped. During a search the wait is 0.
constexpr int64_t kStoppedPoll = 250 * kSpanMs;
constexpr int kMaxBlockStep = 20;
constexpr int kProgressEvery = 20;
constexpr double kReferenceWidth = 320.0;
constexpr double kReferenceHeight = 240.0;

// Needs a real overlap: rectangles that only share an edge, such as one ending at 10 and one
// starting at 10, do not intersect, and neither does an empty one.
bool Intersects(const CRect& a, const CRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

} // namespace

CSearchMotion::CSearchMotion() : CSearchMotion(Services{}) {}

CSearchMotion::CSearchMotion(Services services)
    : m_services(std::move(services)),
      m_manager(m_services.manager ? *m_services.manager : GetRecManager()),
      m_signals(m_services.clock) {
    FillBitmapInfoHeader24(m_previewHeader, 320, 240);
    m_nPreviewWidth = m_previewHeader.biWidth;
    m_nPreviewHeight = m_previewHeader.biHeight;
    m_preview.assign(kPreviewBytes, 0);
    m_pReader = std::make_shared<CRecExtract>(nullptr, m_manager);
    // Comes last because the thread uses the reader and the signals as soon as it runs.
    m_worker.Start([this] { ThreadProc(); });
}

CSearchMotion::~CSearchMotion() {
    m_signals.SetStop();
    // A thread cannot join itself, so the wait is left out when the object is destroyed on its own
    // worker.
    if (m_worker.GetId() != plat::CurrentThreadId()) {
        m_worker.Join();
    }
}

// --- Commands ---

void CSearchMotion::StartSearch(int channel, plat::SYSTEMTIME start, plat::SYSTEMTIME /*end*/,
                                plat::TargetId notify) {
    // A start in a gap searches from the next recording on, never from the
    // oldest one; with nothing recorded from the start on, the search ends at once.
    CPlayPosition from;
    // A failed lookup leaves a position without a block, which OnStart recognises and answers by
    // stopping.
    if (!m_pReader->FindPositionFrom(start, from)) {
        from.Reset();
    }
    {
        // Stored under one lock so that the worker never sees the new position with the old
        // window.
        std::lock_guard guard(m_commandLock);
        m_nPendingCommand = 0;
        m_pendingPosition = from;
        m_nPendingChannel = channel;
        m_pendingNotify = notify;
    }
    // The worker reads the channel from this atomic, and like the pending values it has to be set
    // before the signal.
    m_nChannel = channel;
    m_signals.SetCommand();
}

// Called from outside and also by the worker when a search runs out of blocks. The window is told
// at once, while the state changes only when the worker takes up the command, so GetState may
// still say kSearching when the message arrives.
void CSearchMotion::Stop() {
    plat::TargetId notify = plat::kNoTarget;
    {
        std::lock_guard guard(m_commandLock);
        m_nPendingCommand = 1;
        notify = m_pendingNotify;
    }
    // Posted after the command lock is released, as the notify value was copied out.
    if (notify != plat::kNoTarget) {
        plat::PostMessage(notify, WTM_SEARCHDONE);
    }
    m_signals.SetCommand();
}

void CSearchMotion::ClearSearchRects() {
    std::lock_guard guard(m_commandLock);
    m_pendingAreas.clear();
}

void CSearchMotion::AddSearchRect(const CRect& area) {
    std::lock_guard guard(m_commandLock);
    m_pendingAreas.push_back(area);
}

void CSearchMotion::SetAnalyseStep(int step) {
    std::lock_guard guard(m_commandLock);
    m_nPendingStep = step;
}

// --- Preview and times ---

int CSearchMotion::LoadPreviewFrame(plat::SYSTEMTIME time) {
    CPlayPosition at;
    if (!m_pReader->FindPosition(time, at)) {
        return -1;
    }
    return LoadPreviewFrameAt(at);
}

int CSearchMotion::LoadPreviewFrameAt(CPlayPosition position) {
    const std::vector<uint8_t> frame = m_pReader->GetFrame(m_nChannel.load(), position, false);
    BITMAPINFOHEADER header{};
    if (!ReadDecodedPicture(frame, header)) {
        return 0;
    }
    // Reading and decoding are done before the lock is taken, so a reader of the preview waits for
    // no more than the copy.
    std::lock_guard guard(m_previewLock);
    m_previewHeader = header;
    m_nPreviewWidth = header.biWidth;
    m_nPreviewHeight = header.biHeight;
    // The buffer grows but never shrinks. It can be larger than the picture, so readers must go by
    // biSizeImage in the header.
    if (header.biSizeImage > m_preview.size()) {
        m_preview.assign(header.biSizeImage, 0);
    }
    std::memcpy(m_preview.data(), frame.data() + kBitmapInfoHeaderSize, header.biSizeImage);
    return 1;
}

int CSearchMotion::LoadPreviewAtStart(plat::SYSTEMTIME& start) {
    start = plat::SYSTEMTIME{};
    m_pReader->GetStartTime(start);
    return LoadPreviewFrame(start);
}

void CSearchMotion::ReadPreview(
    const std::function<void(const BITMAPINFOHEADER&, const std::vector<uint8_t>&)>& read) {
    std::lock_guard guard(m_previewLock);
    read(m_previewHeader, m_preview);
}

// Falls back to t if a lookup or the move fails, for instance when the move would leave the
// recordings.
plat::SYSTEMTIME CSearchMotion::GetTimeOffset(plat::SYSTEMTIME t, int seconds) {
    CPlayPosition at;
    plat::SYSTEMTIME moved{};
    if (seconds != 0 && m_pReader->FindPosition(t, at) && m_pReader->MovePosition(at, 0, seconds) &&
        m_pReader->GetPositionTime(moved, at)) {
        return moved;
    }
    return t;
}

plat::SYSTEMTIME CSearchMotion::GetLastRecordedTime() {
    std::vector<plat::SYSTEMTIME> periods;
    m_pReader->GetRecordedPeriods(periods);
    return periods.empty() ? plat::SYSTEMTIME{} : periods.back();
}

// --- Worker ---

void CSearchMotion::ThreadProc() {
    CLogFile& log = m_services.log ? *m_services.log : g_ExceptionsLog;
    int64_t wait = 0;
    for (;;) {
        const CEngineSignals::Wake wake = m_signals.Wait(wait);
        if (wake == CEngineSignals::Wake::Stop) {
            break;
        }
        // Taken only after waking, so the state lock is free while the worker sleeps.
        std::lock_guard state(m_stateLock);
        if (wake == CEngineSignals::Wake::Command) {
            // An exception leaving the thread would end the program, so it is logged and the loop
            // goes on.
            try {
                ProcNewCommand();
            } catch (const std::exception& e) {
                log.WriteEx(CLogFile::kPrefixAll,
                            "Exception in ProcNewCommand() called from CSearchMotion::ThreadProc() - %s\n", e.what());
            }
            // Makes the next wait return at once, so a search that was just started does not sit
            // out the poll time.
            wait = 0;
            continue;
        }
        try {
            wait = PollPlayer();
        } catch (const std::exception& e) {
            log.WriteEx(CLogFile::kPrefixAll, "Exception in PollPlayer() called from CSearchMotion::ThreadProc() - %s\n",
                        e.what());
        }
    }
    std::lock_guard state(m_stateLock);
    // The worker lets go of the reader itself, after its last use of it.
    m_pReader.reset();
}

void CSearchMotion::ProcNewCommand() {
    int command = -1;
    {
        // The lock covers just the copy: OnStart takes the same mutex and would block for good if
        // it were still held. Only the latest command counts, so a start followed by a stop before
        // the worker wakes is seen as a stop.
        std::lock_guard guard(m_commandLock);
        command = m_nPendingCommand;
    }
    if (command == 0) {
        OnStart();
    } else if (command == 1) {
        m_nState = kStopped;
    }
}

int64_t CSearchMotion::PollPlayer() {
    if (m_nState.load() == kSearching) {
        StepSearch();
        // One step per call with a wait of 0 keeps the search going and still lets a stop or a new
        // start in between two steps.
        return 0;
    }
    return kStoppedPoll;
}

void CSearchMotion::OnStart() {
    {
        std::lock_guard guard(m_commandLock);
        m_position = m_pendingPosition;
        m_notify = m_pendingNotify;
        m_nStep = m_nPendingStep;
        m_areas = m_pendingAreas;
    }
    m_lastFrame.reset(); // it described the block analysed before this start
    m_bLastMotion = false;
    m_nState = kSearching;
    // No block to start from. Stop posts the end message and queues the command that takes the
    // state back from kSearching.
    if (m_position.GetBlock() < 0) {
        Stop();
        return;
    }
    AnalysePosition(m_position);
}

void CSearchMotion::StepSearch() {
    // Moved as a copy, because AnalysePosition still needs the previous block in m_position for
    // its comparison.
    CPlayPosition q = m_position;
    // A step of 3 moves three blocks; a step of 25 moves 25 - 20 = 5 seconds.
    const bool moved = m_nStep <= kMaxBlockStep ? m_pReader->MovePosition(q, m_nStep, 0)
                                                : m_pReader->MovePosition(q, 0, m_nStep - kMaxBlockStep);
    if (moved) {
        AnalysePosition(q);
    } else {
        Stop();
    }
}

bool CSearchMotion::HasMotion(int channel, const CPlayPosition& q, const tagRECTABLEENTRY540* entry,
                              std::vector<CRect>& rects) {
    if (m_areas.empty() || channel < 0 || channel >= kRecMaxChannels) {
        return false;
    }
    const size_t c = static_cast<size_t>(channel);
    // The same picture as the block analysed last counts as no motion. Where
    // the offset of that block's picture is known, the entry read for this
    // block answers that without reading both entries again.
    bool same = false;
    if (entry && m_lastFrame && m_lastFrame->channel == channel && q.GetFileId() == m_position.GetFileId() &&
        q.GetRecordingId() == m_position.GetRecordingId() && q.GetBlock() > m_position.GetBlock()) {
        // Two entries with the same frame offset in one file refer to the same stored picture.
        same = entry->frameOffset[c] == m_lastFrame->offset;
    } else {
        same = m_pReader->IsSameFrame(channel, q, m_position);
    }
    if (same) {
        return false;
    }
    if (!entry) {
        // Without an entry nothing has been read for this block yet; the value 2 asks for unmerged
        // rectangles.
        m_pReader->GetMotionRects(channel, q, rects, 2);
    }
    const double sx = m_nPreviewWidth.load() / kReferenceWidth;
    // The height of a bitmap may be negative, which tells only the order of its rows, so its
    // absolute value is used.
    const double sy = std::abs(m_nPreviewHeight.load()) / kReferenceHeight;
    for (const CRect& area : m_areas) {
        for (const CRect& r : rects) {
            const CRect scaled(static_cast<int32_t>(r.left / sx), static_cast<int32_t>(r.top / sy),
                               static_cast<int32_t>(r.right / sx), static_cast<int32_t>(r.bottom / sy));
            if (Intersects(scaled, area)) {
                return true;
            }
        }
    }
    return false;
}

void CSearchMotion::AnalysePosition(const CPlayPosition& q) {
    if (q == m_position) {
        return;
    }
    // One channel for the whole block, though the dialog may pick another meanwhile.
    const int channel = m_nChannel.load();
    const tagRECTABLEENTRY540* entry = m_pReader->GetPositionMotion(channel, q, m_entry, m_rects) ? &m_entry : nullptr;
    const bool motion = HasMotion(channel, q, entry, m_rects);
    // Files too old to keep times in their entries are asked by block.
    plat::SYSTEMTIME time{};
    // The comma expression copies the entry's time and yields true, so the reader is asked only if
    // the entry is missing or has no year.
    const bool timed =
        entry && m_entry.time.wYear != 0 ? (time = m_entry.time, true) : m_pReader->GetPositionTime(time, q);
    if (m_notify != plat::kNoTarget && timed) {
        // Tested before counting: from a counter of 0 the first progress report comes with the
        // 21st timed block, then with every 20th after it.
        if (m_nReportCounter == kProgressEvery) {
            Report(WTM_SEARCHPROGRESS, CSearchReport{time, {}, false});
            m_nReportCounter = 0;
        }
        // Only a change is reported, so a long stretch of motion gives one message at its start
        // and one at its end.
        if (motion != m_bLastMotion) {
            Report(WTM_MOTIONCHANGE, CSearchReport{time, q, motion});
            m_bLastMotion = motion;
        }
        ++m_nReportCounter;
    }
    // Done after HasMotion, which needed the old position, and also when no window is set, so that
    // the search still advances.
    m_position = q;
    if (entry && channel >= 0 && channel < kRecMaxChannels) {
        m_lastFrame = LastFrame{channel, m_entry.frameOffset[static_cast<size_t>(channel)]};
    } else {
        m_lastFrame.reset();
    }
}

void CSearchMotion::Report(plat::UINT message, const CSearchReport& report) {
    // A copy on the heap, since the message is handled after the caller's report is gone.
    plat::PostOwned(m_notify, message, std::make_unique<CSearchReport>(report));
}
