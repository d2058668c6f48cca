// Showing blocks, pacing and the sound feed of the player.
#include "client/audio/SoundMgr.h"
#include "client/playback/DecodedPicture.h"
#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"
#include "platform/messages/MessageTarget.h"

#include <algorithm>

namespace {

// How long a step waits for the dialog to answer the play-time message before it goes on: 2
// seconds.
constexpr int64_t kHandshakeWait = 2000 * kSpanMs;
// In real-time play a block due within 10 ms, or already overdue, counts as late.
constexpr int64_t kLateLimit = 10 * kSpanMs;
constexpr int64_t kFastModeWait = 10 * kSpanMs;
constexpr uint32_t kMaxSoundBytes = 50000;

// The time in 100-ns units, the same unit as the clock's, so the two can be added and subtracted.
// A time that cannot be converted gives 0.
int64_t Key(const plat::SYSTEMTIME& t) {
    uint64_t key = 0;
    return plat::SystemTimeToFileTime(t, key) ? static_cast<int64_t>(key) : 0;
}

} // namespace

// Going forward within one file, two entries already in memory give the answer: a channel whose
// frame offset is unchanged has no new frame. Other cases go to the reader, which says no for an
// earlier block or another file, so stepping back reads the frame again.
bool CPlayer::IsSameFrame(CRecExtract& reader, int channel, const CPlayPosition& position,
                          const tagRECTABLEENTRY540* entry) {
    const CPlayPosition shown = GetPosition();
    if (entry && m_shownEntry && channel >= 0 && channel < kRecMaxChannels &&
        shown.GetRecordingId() == position.GetRecordingId() && shown.GetFileId() == position.GetFileId() &&
        position.GetBlock() > shown.GetBlock()) {
        const size_t c = static_cast<size_t>(channel);
        return entry->frameOffset[c] == m_shownEntry->frameOffset[c];
    }
    return reader.IsSameFrame(channel, position, shown);
}

void CPlayer::ShowChannel(CRecExtract& reader, int window, const CPlayPosition& position, bool same) {
    IPlayerView& view = *m_services.view;
    std::shared_ptr<CPlaybackPicture> picture = view.GetPlaybackPicture(window);
    if (!picture) {
        return;
    }
    if (same) {
        if (picture->hasPicture) {
            plat::PostMessageCoalesced(picture->target, WTM_PLAYFRAME);
        }
        return;
    }
    const bool had = picture->hasPicture;
    // The frame is fetched and decoded before the picture's lock is taken, so the lock is held
    // just for the exchange. GetFrame works on a copy, which leaves the caller's position as it
    // was.
    CPlayPosition at = position;
    std::vector<uint8_t> frame = reader.GetFrame(window, at, false);
    BITMAPINFOHEADER header{};
    bool has = had;
    if (ReadDecodedPicture(frame, header)) {
        if (picture->lock.Lock("CPlayer::PlayBloc()")) {
            // Header and frame change under one lock, so that whoever holds it does not pair one
            // picture's size with another's pixels.
            picture->header = header;
            picture->frame.swap(frame); // the window's last frame goes with `frame`, outside the lock
            picture->hasPicture = has = true;
            picture->lock.Unlock();
            plat::PostMessageCoalesced(picture->target, WTM_PLAYFRAME);
        }
        // A lock that cannot be had keeps the window's picture as it was.
    } else if (picture->lock.Lock("CPlayer::PlayBloc()")) {
        picture->hasPicture = has = false;
        picture->lock.Unlock();
    }
    // The background needs erasing when a picture appears or disappears, not on an ordinary change
    // of frame. In the single, quad and full-screen displays a vanished picture sends the frame
    // message as well.
    if (has != had) {
        view.InvalidateCameraWindow(window);
        if (!has && (view.GetLayoutMode() == 1 || view.GetLayoutMode() == 2 || view.IsFullScreenDisplay())) {
            plat::PostMessageCoalesced(picture->target, WTM_PLAYFRAME);
        }
    }
}

void CPlayer::RefindAfterRescan(CRecExtract& reader, CPlayPosition& q) {
    plat::SYSTEMTIME t{};
    if (q.GetBlock() < 0 || reader.GetPositionTime(t, q)) {
        return;
    }
    // The store was scanned again and the shown block's recording is a new
    // object now: the block is found again by its time, never by falling
    // back to the store's oldest block.
    std::optional<tagRECTABLEENTRY540> shown;
    {
        std::lock_guard share(m_shareLock);
        shown = m_shownEntry;
    }
    // The entry's own time is preferred, because m_playTime may have been set back before the
    // block's time or have run on during a wait, and could then lead to a neighbouring block.
    if (shown && shown->time.wYear != 0) {
        t = shown->time;
    } else {
        std::lock_guard time(m_timeLock);
        t = m_playTime;
    }
    CPlayPosition again;
    if (reader.FindPosition(t, again)) {
        q = again;
    }
}

void CPlayer::PlayBloc(const CPlayPosition& position, int64_t correction) {
    std::shared_ptr<CRecExtract> reader = GetCurrentReader();
    // The current block is shown again only when a resync is pending, as after Play or a
    // go-to-time.
    if (!reader || (position == GetPosition() && !m_bResync)) {
        return;
    }
    tagRECTABLEENTRY540 read;
    const tagRECTABLEENTRY540* entry = reader->GetPositionEntry(position, read) ? &read : nullptr;
    if (m_services.view) {
        const int windows = m_services.view->GetCameraWindowCount();
        for (int i = 0; i < windows; ++i) {
            ShowChannel(*reader, i, position, IsSameFrame(*reader, i, position, entry));
        }
    }
    auto setPosition = [&] {
        std::lock_guard share(m_shareLock);
        m_position = position;
        m_shownEntry = entry ? std::optional(*entry) : std::nullopt;
    };
    // Another file's block: its captions, and like any block its play time
    // (the dialog would otherwise show the last file's time for this block).
    const bool switched = reader->m_bFileSwitched.exchange(false);
    if (reader->m_bNamesChanged.exchange(false) || switched) {
        SetCaptions(*reader);
    }
    // Must follow the window loop, where IsSameFrame compares the new block with the one shown
    // before it.
    setPosition();
    plat::SYSTEMTIME blockTime{};
    bool timed = false;
    plat::SYSTEMTIME playTime{};
    {
        std::lock_guard time(m_timeLock);
        // Files too old to keep times in their entries are asked by block.
        timed = entry && entry->time.wYear != 0 ? (blockTime = entry->time, true)
                                                : reader->GetPositionTime(blockTime, position);
        if (timed) {
            m_playTime = blockTime;
            // Before a long gap ends, the shown time is set back by what is still to wait: a block
            // stamped 10:00:30 and due in 20 s shows 10:00:10, and ThreadProc adds the seconds
            // from there.
            if (correction > 0) {
                plat::FileTimeToSystemTime(static_cast<uint64_t>(Key(blockTime) - correction), m_playTime);
            }
        }
        playTime = m_playTime;
    }
    if (m_bResync && timed) {
        // From here on, block time plus offset is the clock reading at which a block is due. If
        // this block is shown at reading C, one recorded 40 ms later is due at C + 40 ms. When no
        // block time could be read, the flag stays set and a later block does this.
        m_nClockOffset = m_signals.Clock().Now() - Key(blockTime);
        std::lock_guard share(m_shareLock);
        m_soundTime = playTime;
        m_bResync = false;
    }
    if (m_services.view) {
        m_services.view->InPlaybackMode([this] {
            // Reset before posting: the other way round, a quick answer from the dialog could be
            // wiped out and StepPlayback would wait its full limit.
            m_signals.ResetFrameShown();
            PostPlayTime();
        });
    }
}

// Shows one block and returns the wait before the next step, in 100-ns units. Backward moves one
// block; otherwise the speed is the number of blocks, with 0 taken as one.
int64_t CPlayer::StepPlayback(bool backward) {
    std::shared_ptr<CRecExtract> reader = GetCurrentReader();
    CPlayPosition q = GetPosition();
    if (reader) {
        RefindAfterRescan(*reader, q);
    }
    int64_t result = 0;
    bool ended = true;
    const uint64_t recording = q.GetRecordingId();
    const int speed = m_nSpeed.load();
    const int step = backward ? -1 : (speed == 0 ? 1 : speed);
    while (reader && reader->MovePosition(q, step, 0)) {
        const bool playing = m_nState.load() == kPlaying;
        bool changed = false;
        int64_t t = 0;
        int64_t due = 0;
        plat::SYSTEMTIME blockTime{};
        // The time between two recordings is not waited out. The resync makes PlayBloc tie the
        // clock to the new recording's first shown block.
        if (q.GetRecordingId() != recording) {
            m_bResync = true;
            changed = true;
        } else if (reader->GetPositionTime(blockTime, q)) {
            t = Key(blockTime);
            due = t + m_nClockOffset - m_signals.Clock().Now();
        }
        // A block due in 15 ms is shown; one due in 8 ms is passed over and the next one tried. A
        // block whose time cannot be read keeps due at 0 and is passed over as well. A pending
        // resync lifts the test, as the offset does not fit yet.
        if (speed == 0 && !m_bResync && due <= kLateLimit && playing) {
            continue; // already late: the next block may still be on time
        }
        int64_t correction = 0;
        if (speed == 0 && playing && !changed) {
            correction = t + m_nClockOffset - m_signals.Clock().Now();
            if (correction < kSpanSecond) {
                correction = 0;
            }
        }
        PlayBloc(q, correction);
        if (!m_signals.WaitFrameShown(kHandshakeWait)) {
            m_signals.SetFrameShown(); // the dialog is busy: go on without it
        }
        if (speed == 0 && playing && !changed) {
            // Measured again after showing, so the time spent on it comes off the wait: with 40 ms
            // to go before and 12 ms spent, 28 ms remain. Fast modes and a new recording use the
            // fixed short wait.
            result = std::max<int64_t>(0, t + m_nClockOffset - m_signals.Clock().Now());
        } else {
            result = playing ? kFastModeWait : 0;
        }
        ended = false;
        break;
    }
    if (ended) {
        if (m_services.view && m_services.view->GetPlaybackDialog() != plat::kNoTarget) {
            m_services.view->OnEndOfRecordings();
        }
        result = 0;
    }
    return result;
}

void CPlayer::FeedSound() {
    std::shared_ptr<CRecExtract> reader;
    CPlayPosition position;
    {
        // Reader and position are copied together so that they match. The file reads below run
        // without this lock, and the copy keeps the reader alive if the worker switches meanwhile.
        std::lock_guard share(m_shareLock);
        reader = m_pCurrent;
        position = m_position;
    }
    if (!reader || !m_services.sound) {
        return;
    }
    const int rate = static_cast<int>(reader->GetSampleRate());
    const int bits = static_cast<int>(reader->GetBitsPerSample());
    // Each file plays at its own rate: 16 kHz sound is never taken for 8 kHz.
    const int format = bits == 8 ? SOUND_FORMAT_PCM8 : rate == 16000 ? SOUND_FORMAT_PCM16K : SOUND_FORMAT_PCM16;
    bool formatChanged = false;
    {
        // Test and update are one step, because the worker and the sound thread both come here and
        // a change of format is to be passed on once.
        std::lock_guard share(m_shareLock);
        if (rate != m_nLastSoundRate || bits != m_nLastSoundBits) {
            m_nLastSoundRate = rate;
            m_nLastSoundBits = bits;
            formatChanged = true;
        }
    }
    if (formatChanged) {
        m_services.sound->SetPlayFormat(m_services.view ? m_services.view->GetSoundOutputDevice() : -1, format);
    }
    std::vector<uint8_t> sound(kMaxSoundBytes);
    // Goes in as the size of the buffer and comes back as the number of bytes to play.
    uint32_t length = kMaxSoundBytes;
    plat::SYSTEMTIME soundTime{};
    const bool got = position.GetBlock() >= 0 &&
                     reader->GetSoundAt(m_nSoundChannel.load(), position.GetBlock(), sound.data(), length, soundTime);
    if (got && length > 0) {
        {
            std::lock_guard share(m_shareLock);
            m_soundTime = soundTime;
        }
        m_services.sound->PlaySoundBlock(sound.data(), static_cast<int>(length), format);
    } else {
        // A file without sound says 0 bits: wait as for 8-bit sound.
        m_services.sound->NotifyWhenPlayed(1024 / (bits > 0 ? bits : 8));
    }
}
