/*
 * Records calls so that a test can compare them with what it expected. Calls on the owner
 * interface go through Note, which appends under one lock. Playback and wizard calls are meant to
 * arrive inside WithRemotePlayback or WithArchiveWizard, which hold that same lock while they hand
 * this object to the callback. The methods reached that way therefore append without locking, and
 * calling them directly from a worker would bypass the lock.
 */
#pragma once

#include "client/hostcomm/SessionOwners.h"

#include <mutex>
#include <string>
#include <vector>

namespace hostcomm_test {

// Stands in for the playback dialog, the archive wizard and the windows that
// own alarms, outputs, settings, PTZ requests and host audio: keeps what
// reaches them. The dialog and the wizard count as open while their flags are.
class FakeSessionOwners : public ISessionOwners, public IRemotePlaybackDlg, public IHostRecWizard {
public:
    struct PlayFrame {
        bool present;
        plat::SYSTEMTIME time;
        int window;
    };

    // --- ISessionOwners ---
    void OnAlarm(int window, int kind) override { Note(alarms, std::pair{window, kind}); }
    void SetViewHostSettings(const HostSettingsCopy& values) override { Note(hostSettings, values); }
    void SetViewAccessSettings(const AccessSettingsCopy& values) override { Note(accessSettings, values); }
    void SetViewOutput(int output, uint8_t state, const std::string& name, uint8_t flag) override {
        // The braces fill Output by position, so the order here must match the order of its
        // fields.
        Note(outputs, Output{output, state, name, flag});
    }
    void QueuePTZCommand(int32_t code, int32_t camera, const std::string& text) override {
        Note(ptz, Ptz{code, camera, text});
    }
    void OnAudioReceived(std::vector<uint8_t> block, uint32_t format) override {
        Note(audio, std::pair{std::move(block), format});
    }
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>& use) override {
        // Held for the whole callback, so records from other threads wait until it returns. When
        // the flag is off, the callback is not run and the caller gets false.
        std::lock_guard lock(m_ownerLock);
        if (!playbackOpen) {
            return false;
        }
        use(*this);
        return true;
    }
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) override {
        std::lock_guard lock(m_ownerLock);
        if (!wizardOpen) {
            return false;
        }
        use(*this);
        return true;
    }

    // --- IRemotePlaybackDlg ---
    void SetCurrentCamera(uint64_t, int window) override { currentCamera = window; }
    // The first argument is dropped here and in the other playback calls, so a test cannot tell
    // from the records which value was passed.
    void OnPlayFrame(uint64_t, bool present, const plat::SYSTEMTIME& time, int window) override {
        playFrames.push_back({present, time, window});
    }
    void SetCameraName(uint64_t, int camera, const std::string& title) override { cameraNames.emplace_back(camera, title); }
    void SetPlayState(uint64_t, int state) override { playStates.push_back(state); }
    void PostPlayCommand(uint64_t, std::array<uint8_t, 16> time) override { badTimes.push_back(time); }

    // --- IHostRecWizard ---
    void SetGenerateProgress(int percent) override { progress.push_back(percent); }
    void SetGenerateStatus(const std::string& text) override { statusTexts.push_back(text); }
    void SetArchiveSize(uint32_t size) override { archiveSizes.push_back(size); }
    void OnArchiveError(int result) override { archiveErrors.push_back(result); }
    void OnArchiveReady(uint32_t rate) override { rates.push_back(rate); }
    void OnArchiveData(uint64_t, uint32_t offset, std::span<const uint8_t> block,
                       const std::function<void(uint32_t)>&) override {
        // Offset and block are pushed together, so blockOffsets[i] belongs to blocks[i]. The span
        // is only a view of the caller's bytes, hence the copy. The callback parameter is never
        // invoked, so code that waits for it gets no answer from this fake.
        blockOffsets.push_back(offset);
        blocks.emplace_back(block.begin(), block.end());
    }

    struct Output {
        int output;
        uint8_t state;
        std::string name;
        uint8_t flag;
    };
    struct Ptz {
        int32_t code;
        int32_t camera;
        std::string text;
    };

    // Both start open; a test of the closed path must clear the flag before the call.
    bool playbackOpen = true;
    bool wizardOpen = true;
    std::vector<std::pair<int, int>> alarms;
    std::vector<HostSettingsCopy> hostSettings;
    std::vector<AccessSettingsCopy> accessSettings;
    std::vector<Output> outputs;
    std::vector<Ptz> ptz;
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> audio;
    // -1 until SetCurrentCamera is called; only the latest window is kept, unlike the lists, which
    // keep each call in order.
    int currentCamera = -1;
    std::vector<PlayFrame> playFrames;
    std::vector<std::pair<int, std::string>> cameraNames;
    std::vector<int> playStates;
    std::vector<std::array<uint8_t, 16>> badTimes;
    std::vector<int> progress;
    std::vector<std::string> statusTexts;
    std::vector<uint32_t> archiveSizes;
    std::vector<int> archiveErrors;
    std::vector<uint32_t> rates;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint32_t> blockOffsets;

private:
    // Takes the value by copy or move and then moves it into the list, so an audio block handed
    // over with std::move is not copied.
    template <class List, class Value> void Note(List& list, Value value) {
        std::lock_guard lock(m_ownerLock);
        list.push_back(std::move(value));
    }
    // Recursive because a callback run by WithRemotePlayback or WithArchiveWizard may call OnAlarm
    // or another recording method on the same thread, which locks again through Note; a plain
    // mutex would deadlock there.
    std::recursive_mutex m_ownerLock;
};

} // namespace hostcomm_test
