/*
 * Simulates sound devices in memory, where sound moves only when AdvanceMs is called. Each open
 * device has a core, shared by the caller's handle and the backend's open list: the handle queues
 * blocks on it, and AdvanceMs moves bytes from the queue to the played record, or from the capture
 * feed to the queue, then runs the callbacks on its own thread. A core's recursive mutex guards
 * its queue and stays held during callbacks; the state's mutex guards the lists and byte stores.
 * Where both are held, the core's is taken first, and callbacks run without the state's.
 */
#include "platform/sound/MemorySoundBackend.h"

#include "platform/sound/AppMute.h"
#include "platform/sound/MixerModel.h"
#include "platform/sound/WaveHeader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace plat {

namespace {

// Bytes of sound in ms milliseconds, carrying the rounding rest in carry so that
// many small steps add up to the same amount as one big one.
uint32_t BytesForTime(const WAVEFORMATEX& format, uint32_t ms, uint64_t& carry) {
    // At 11025 bytes per second, a 10 ms step gives 110250, which is 110 bytes with 250 carried.
    // The fourth such step reaches 111000 and gives 111 bytes, so 40 ms make 441 bytes in all.
    uint64_t scaled = static_cast<uint64_t>(ms) * format.nAvgBytesPerSec + carry;
    uint64_t bytes = scaled / 1000;
    uint32_t align = std::max<uint32_t>(1, format.nBlockAlign);
    // Only whole frames move; the bytes cut off here go back into the carry.
    bytes -= bytes % align;
    carry = scaled - bytes * 1000;
    return static_cast<uint32_t>(bytes);
}

} // namespace

struct OutCore;
struct InCore;

// Shared by the backend and its open handles, so a handle can still close after the backend is
// gone. The played and feeds entries are indexed by device id.
struct MemorySoundBackend::State {
    mutable std::mutex mutex;
    std::vector<std::vector<uint8_t>> played;
    std::vector<std::deque<uint8_t>> feeds;
    std::vector<std::shared_ptr<OutCore>> outs;
    std::vector<std::shared_ptr<InCore>> ins;
    // Counts successful opens and does not go down on close.
    int outOpens = 0;
    bool lineInMuted = false;
    std::shared_ptr<MixerModel> mixer;
    // 0 means that there is no line-in control.
    uint32_t lineInControl = 0;
};

using State = MemorySoundBackend::State;

// What an open play or capture device keeps; the two differ only in how time moves them.
struct CoreBase {
    CoreBase(const WAVEFORMATEX& f, uint32_t d, WaveCallback cb, uint32_t message)
        : format(f), device(d), callback(std::move(cb)), doneMessage(message) {}

    std::recursive_mutex mutex; // held while callbacks run, so Close waits for them
    WAVEFORMATEX format;
    uint32_t device = 0;
    WaveCallback callback;
    uint32_t doneMessage; // what the callback is told when a block comes back
    std::deque<WAVEHDR*> queue;
    // In thousandths of a byte, see BytesForTime.
    uint64_t carry = 0;
    bool closed = false;

    // Called with the mutex held and with the blocks already off the queue, so a callback can
    // queue the same block again.
    void Return(const std::vector<WAVEHDR*>& done) {
        for (WAVEHDR* h : done) {
            MarkWaveHeaderDone(*h);
            if (callback) {
                callback(doneMessage, h);
            }
        }
    }
};

struct OutCore : CoreBase {
    OutCore(const WAVEFORMATEX& f, uint32_t d, WaveCallback cb)
        : CoreBase(f, d, std::move(cb), MM_WOM_DONE) {}

    uint32_t offset = 0; // bytes of the first block already played

    // Plays ms worth of queued sound. With 300 bytes to play and two blocks of 200, the first
    // comes back and the second stays with offset 100. Time left over when the queue runs empty is
    // lost, as on a device that runs dry.
    void Advance(State& state, uint32_t ms) {
        std::lock_guard lock(mutex);
        if (closed) {
            return;
        }
        uint32_t budget = BytesForTime(format, ms, carry);
        std::vector<WAVEHDR*> done;
        bool muted = IsAppMuted();
        // The loop does not test the budget, so that a block of length zero comes back even when
        // no bytes are due.
        while (!queue.empty()) {
            WAVEHDR* h = queue.front();
            uint32_t take = std::min(budget, h->dwBufferLength - offset);
            if (take > 0) {
                // Held just for the copy, so that callbacks can use backend calls that take this
                // lock.
                std::lock_guard stateLock(state.mutex);
                auto& out = state.played[device];
                if (muted) {
                    out.insert(out.end(), take, PcmSilenceByte(format));
                } else {
                    out.insert(out.end(), h->lpData + offset, h->lpData + offset + take);
                }
            }
            offset += take;
            budget -= take;
            if (offset < h->dwBufferLength) {
                break;
            }
            queue.pop_front();
            offset = 0;
            done.push_back(h);
        }
        // Callbacks wait until the loop is done: a block queued by one of them starts playing with
        // the next step.
        Return(done);
    }

    // The queue is emptied before the callbacks run, so blocks they add are not given back in the
    // same round.
    void ReturnAll() {
        std::vector<WAVEHDR*> all(queue.begin(), queue.end());
        queue.clear();
        offset = 0;
        Return(all);
    }
};

struct InCore : CoreBase {
    InCore(const WAVEFORMATEX& f, uint32_t d, WaveCallback cb) : CoreBase(f, d, std::move(cb), MM_WIM_DATA) {}

    bool started = false;

    // Records ms worth of sound into the queued buffers. Time passes with or without a buffer, and
    // feed bytes that find none are dropped.
    void Advance(State& state, uint32_t ms) {
        std::lock_guard lock(mutex);
        if (closed || !started) {
            return;
        }
        uint32_t budget = BytesForTime(format, ms, carry);
        std::vector<WAVEHDR*> done;
        while (budget > 0) {
            WAVEHDR* h = queue.empty() ? nullptr : queue.front();
            uint32_t take = h ? std::min(budget, h->dwBufferLength - h->dwBytesRecorded) : budget;
            {
                std::lock_guard stateLock(state.mutex);
                auto& feed = state.feeds[device];
                // A short feed is filled up with silence: for 100 bytes wanted and 60 in the feed,
                // 60 are copied and 40 are silence.
                uint32_t fromFeed = static_cast<uint32_t>(std::min<size_t>(take, feed.size()));
                if (h) {
                    uint8_t* to = h->lpData + h->dwBytesRecorded;
                    std::copy_n(feed.begin(), fromFeed, to);
                    std::memset(to + fromFeed, PcmSilenceByte(format), take - fromFeed);
                    h->dwBytesRecorded += take;
                }
                // Done without a buffer too; this is how unclaimed sound gets lost.
                feed.erase(feed.begin(), feed.begin() + fromFeed);
            }
            budget -= take;
            // Also true for a buffer of length zero, which would otherwise stay in front and keep
            // the loop from ending.
            if (h && h->dwBytesRecorded == h->dwBufferLength) {
                queue.pop_front();
                done.push_back(h);
            }
        }
        Return(done);
    }

    // Giving every buffer back also ends capture (reset and close both want that).
    void ReturnAll() {
        started = false;
        std::vector<WAVEHDR*> all(queue.begin(), queue.end());
        queue.clear();
        Return(all);
    }
};

namespace {

// Runs change under the core's lock, unless the device was closed already.
template <typename Change> MMRESULT IfOpen(CoreBase& core, Change change) {
    std::lock_guard lock(core.mutex);
    if (core.closed) {
        return MMSYSERR_INVALHANDLE;
    }
    change();
    return MMSYSERR_NOERROR;
}

// Gives back what the device still holds and drops it from the backend's open list.
template <typename Core>
void CloseCore(State& state, std::vector<std::shared_ptr<Core>> State::*list,
               const std::shared_ptr<Core>& core) {
    {
        std::lock_guard lock(core->mutex);
        // A second close does nothing, so a handle can be closed first and destroyed later.
        if (core->closed) {
            return;
        }
        core->ReturnAll();
        // AdvanceMs may still hold this core in its copy of the list; the flag makes Advance leave
        // it alone.
        core->closed = true;
    }
    // Taken after the core's lock is released, so closing adds no nesting of the two.
    std::lock_guard stateLock(state.mutex);
    std::erase(state.*list, core);
}

// The open devices of one kind, copied so that they can be visited without the state lock.
template <typename Core>
std::vector<std::shared_ptr<Core>> Snapshot(State& state, std::vector<std::shared_ptr<Core>> State::*list) {
    // The copied pointers keep the cores alive even if they are closed and removed meanwhile.
    std::lock_guard lock(state.mutex);
    return state.*list;
}

// Adds up count over the open devices, each under its own lock. The devices are visited one after
// another, so the sum is not a picture of a single instant when other threads are busy.
template <typename Core, typename Count>
size_t SumOver(State& state, std::vector<std::shared_ptr<Core>> State::*list, Count count) {
    size_t n = 0;
    for (auto& core : Snapshot(state, list)) {
        std::lock_guard lock(core->mutex);
        n += count(*core);
    }
    return n;
}

class MemoryWaveOut : public WaveOut {
public:
    // The base class is built before the members, so core->format is read before core is moved
    // from.
    MemoryWaveOut(std::shared_ptr<State> state, std::shared_ptr<OutCore> core)
        : WaveOut(core->format), m_state(std::move(state)), m_core(std::move(core)) {}
    ~MemoryWaveOut() override { DoClose(); }

protected:
    MMRESULT DoWrite(WAVEHDR& header) override {
        // Nothing plays yet; the block waits for AdvanceMs.
        return IfOpen(*m_core, [&] { m_core->queue.push_back(&header); });
    }

    MMRESULT DoReset() override {
        return IfOpen(*m_core, [&] { m_core->ReturnAll(); });
    }

    // Returns the queued blocks, then takes the core off the open list.
    void DoClose() override { CloseCore(*m_state, &State::outs, m_core); }

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<OutCore> m_core;
};

class MemoryWaveIn : public WaveIn {
public:
    MemoryWaveIn(std::shared_ptr<State> state, std::shared_ptr<InCore> core)
        : WaveIn(core->format), m_state(std::move(state)), m_core(std::move(core)) {}
    ~MemoryWaveIn() override { DoClose(); }

protected:
    MMRESULT DoAddBuffer(WAVEHDR& header) override {
        return IfOpen(*m_core, [&] { m_core->queue.push_back(&header); });
    }

    MMRESULT DoStart() override {
        // Buffers may be queued before or after this. Advance skips the core until the flag is
        // set.
        return IfOpen(*m_core, [&] { m_core->started = true; });
    }

    MMRESULT DoStop() override {
        return IfOpen(*m_core, [&] {
            // Cleared before the callback runs, so a callback that starts capture again is not
            // overruled. Empty buffers stay queued for the next start.
            m_core->started = false;
            // The buffer being filled comes back with what it holds.
            if (!m_core->queue.empty() && m_core->queue.front()->dwBytesRecorded > 0) {
                WAVEHDR* h = m_core->queue.front();
                m_core->queue.pop_front();
                m_core->Return({h});
            }
        });
    }

    MMRESULT DoReset() override {
        return IfOpen(*m_core, [&] { m_core->ReturnAll(); });
    }

    void DoClose() override { CloseCore(*m_state, &State::ins, m_core); }

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<InCore> m_core;
};

// Used when the options give no test of their own. The derived fields must agree with the others:
// 16-bit stereo at 44100 Hz needs a block align of 4 and 176400 bytes per second.
bool DefaultAccepts(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec >= 1000 && f.nSamplesPerSec <= 192000 &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

} // namespace

MemorySoundBackend::MemorySoundBackend() : MemorySoundBackend(Options{}) {}

MemorySoundBackend::MemorySoundBackend(Options options)
    : m_options(std::move(options)), m_state(std::make_shared<State>()) {
    // One entry for each device, present whether or not it is open, so sound can be fed before a
    // device is opened.
    m_state->played.resize(m_options.waveOutDevices.size());
    m_state->feeds.resize(m_options.waveInDevices.size());
    // Without a model MixerCount gives 0 and OpenMixer refuses each id.
    if (!m_options.mixer) {
        return;
    }
    auto model = std::make_shared<MixerModel>("Memory Mixer");
    uint32_t speakers =
        model->AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers", "Speakers", 2);
    if (m_options.waveOutSource) {
        AddWaveOutSource(*model, speakers);
    }
    if (m_options.lineInSource) {
        uint32_t line = model->AddSource(speakers, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", "Line", 2);
        // The state owns the model, and the model keeps these functions. A shared pointer in them
        // would close a circle, and neither would ever be freed.
        std::weak_ptr<State> weak = m_state;
        m_state->lineInControl = model->AddControl(line, MIXERCONTROL_CONTROLTYPE_MUTE, "Mute",
                                                   MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1,
                                                   {[weak] {
                                                        auto s = weak.lock();
                                                        if (!s) {
                                                            // With the state gone, the line reads as not muted.
                                                            return std::vector<int32_t>{0};
                                                        }
                                                        std::lock_guard lock(s->mutex);
                                                        return std::vector<int32_t>{s->lineInMuted ? 1 : 0};
                                                    },
                                                    [weak](const std::vector<int32_t>& v) {
                                                        auto s = weak.lock();
                                                        if (!s) {
                                                            return false;
                                                        }
                                                        std::lock_guard lock(s->mutex);
                                                        // Any value but 0 mutes. An empty vector makes at()
                                                        // throw.
                                                        s->lineInMuted = v.at(0) != 0;
                                                        return true;
                                                    }});
    }
    m_state->mixer = std::move(model);
}

MemorySoundBackend::~MemorySoundBackend() = default;

// Moves all open devices on by ms, playing before capturing. The lists are copied first so that
// callbacks can open and close devices; one opened during the step moves with the next, and one
// closed during it is skipped.
void MemorySoundBackend::AdvanceMs(uint32_t ms) {
    std::vector<std::shared_ptr<OutCore>> outs;
    std::vector<std::shared_ptr<InCore>> ins;
    {
        std::lock_guard lock(m_state->mutex);
        outs = m_state->outs;
        ins = m_state->ins;
    }
    for (auto& o : outs) {
        o->Advance(*m_state, ms);
    }
    for (auto& i : ins) {
        i->Advance(*m_state, ms);
    }
}

// Adds sound for a capture device to pick up later. The id must be a real index: WAVE_MAPPER is
// not translated here, and at() throws for an id out of range.
void MemorySoundBackend::FeedCapture(uint32_t deviceId, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_state->mutex);
    auto& feed = m_state->feeds.at(deviceId);
    feed.insert(feed.end(), bytes.begin(), bytes.end());
}

// A copy of all bytes played on the device, through each of its opens, with silence where the
// program was muted. Throws for an id out of range.
std::vector<uint8_t> MemorySoundBackend::Played(uint32_t deviceId) const {
    std::lock_guard lock(m_state->mutex);
    return m_state->played.at(deviceId);
}

int MemorySoundBackend::WaveOutOpenCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->outOpens;
}

// Devices open now, unlike WaveOutOpenCount, which includes those closed since.
int MemorySoundBackend::OpenWaveOutCount() const {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->outs.size());
}

int MemorySoundBackend::OpenWaveInCount() const {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->ins.size());
}

int MemorySoundBackend::StartedWaveInCount() const {
    return static_cast<int>(
        SumOver(*m_state, &State::ins, [](const InCore& i) { return i.started ? 1 : 0; }));
}

// Includes a buffer that is partly filled.
size_t MemorySoundBackend::QueuedWaveInBuffers() const {
    return SumOver(*m_state, &State::ins, [](const InCore& i) { return i.queue.size(); });
}

size_t MemorySoundBackend::QueuedWaveOutBlocks() const {
    return SumOver(*m_state, &State::outs, [](const OutCore& o) { return o.queue.size(); });
}

bool MemorySoundBackend::LineInMuted() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->lineInMuted;
}

// Changes the switch from outside the mixer, as another program would, and tells the model.
void MemorySoundBackend::SetLineInMuted(bool muted) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->lineInMuted = muted;
    }
    // The state lock is released by now: the control's read function takes the same mutex, which
    // is not recursive, and would deadlock if called under it.
    if (m_state->mixer && m_state->lineInControl != 0) {
        m_state->mixer->NotifyChanged(m_state->lineInControl);
    }
}

std::vector<std::string> MemorySoundBackend::WaveOutDevices() {
    return m_options.waveOutDevices;
}
std::vector<std::string> MemorySoundBackend::WaveInDevices() {
    return m_options.waveInDevices;
}

// Tests the device before the format. deviceId is changed in place: WAVE_MAPPER becomes device 0,
// and the open calls then store a real index in the core. With no devices it stays as it is and
// fails as a bad id.
MMRESULT MemorySoundBackend::Check(uint32_t& deviceId, size_t deviceCount, const WAVEFORMATEX& format) const {
    if (deviceId == WAVE_MAPPER && deviceCount > 0) {
        deviceId = 0;
    }
    if (deviceId >= deviceCount) {
        return MMSYSERR_BADDEVICEID;
    }
    bool ok = m_options.accepts ? m_options.accepts(format) : DefaultAccepts(format);
    return ok ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT MemorySoundBackend::QueryWaveOut(uint32_t deviceId, const WAVEFORMATEX& format) {
    return Check(deviceId, m_options.waveOutDevices.size(), format);
}

MMRESULT MemorySoundBackend::OpenWaveOut(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                                         std::unique_ptr<WaveOut>& out) {
    // Success is zero, so any other result is an error, and out is left untouched.
    if (MMRESULT r = Check(deviceId, m_options.waveOutDevices.size(), format)) {
        return r;
    }
    auto core = std::make_shared<OutCore>(format, deviceId, std::move(callback));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->outs.push_back(core);
        ++m_state->outOpens;
    }
    // The handle and the open list share the core until CloseCore takes it off the list.
    out = std::make_unique<MemoryWaveOut>(m_state, std::move(core));
    return MMSYSERR_NOERROR;
}

MMRESULT MemorySoundBackend::QueryWaveIn(uint32_t deviceId, const WAVEFORMATEX& format) {
    return Check(deviceId, m_options.waveInDevices.size(), format);
}

MMRESULT MemorySoundBackend::OpenWaveIn(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                                        std::unique_ptr<WaveIn>& out) {
    if (MMRESULT r = Check(deviceId, m_options.waveInDevices.size(), format)) {
        return r;
    }
    // A new capture core is not started, so it takes nothing from the feed yet.
    auto core = std::make_shared<InCore>(format, deviceId, std::move(callback));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ins.push_back(core);
    }
    out = std::make_unique<MemoryWaveIn>(m_state, std::move(core));
    return MMSYSERR_NOERROR;
}

uint32_t MemorySoundBackend::MixerCount() {
    return m_state->mixer ? 1 : 0;
}

MMRESULT MemorySoundBackend::OpenMixer(uint32_t mixerId, MixerCallback callback,
                                       std::unique_ptr<Mixer>& out) {
    // The only mixer id is 0.
    if (!m_state->mixer || mixerId != 0) {
        return MMSYSERR_BADDEVICEID;
    }
    // Each handle comes from the same model, so they all work on the same controls.
    out = m_state->mixer->OpenHandle(std::move(callback));
    return MMSYSERR_NOERROR;
}

} // namespace plat
