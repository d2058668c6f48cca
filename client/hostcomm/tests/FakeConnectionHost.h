/*
 * Lets a test drive connection code without real windows. The test sets public fields that the
 * getters hand back, runs the code, then checks the counters, lists and last values that the other
 * overrides left behind. Only the camera map sits behind the mutex; the remaining fields are
 * plain, so two threads must not use them at the same time.
 */
#pragma once

#include "client/hostcomm/ConnectionMngr.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hostcomm_test {

// The main view and status window as the connection manager sees them: keeps
// what it is told and answers with plain fields.
class FakeConnectionHost : public IConnectionMngrHost {
public:
    void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void SetPTZRealTimeMode(bool on) override { ptzRealTime = on; }
    void SetConnectionState(int state) override { connectionState = state; }
    std::string GetModemPortName() const override { return modemPort; }
    bool RunModemDialog() override {
        ++modemDialogs;
        // Starts out false, so a test that needs the dialog to succeed sets modemDialogOk first;
        // the call is counted either way.
        return modemDialogOk;
    }
    void ResetAllWindows() override { ++windowResets; }
    bool IsClosingApplication() const override { return closing; }
    void CloseApplication() override { ++closeCalls; }
    void SetCameraMapEntry(int map, int entry, int value) override {
        std::lock_guard lock(mutex);
        cameraMaps[{map, entry}] = value;
    }
    bool GetViewControlRight() const override { return viewControlRight; }
    bool IsOperatorAudioAllowed() const override { return operatorAudio; }
    int GetBigWindowAudioInput() const override { return bigWindowAudioInput; }
    CPeerToPeerManager* GetPeerToPeerManager() override { return peerToPeer; }
    uint32_t GetRetrySetting() const override { return retry; }
    uint32_t GetReconnectTimeSeconds() const override { return reconnectSeconds; }
    ResolverSettings GetResolverSettings() const override { return resolver; }
    std::vector<uint8_t> ConvertPcm16To8(std::span<const uint8_t> block) override {
        std::vector<uint8_t> out(8000, 0);
        // Keeps the high byte of each little-endian 16-bit sample and moves it from signed to
        // unsigned: 00 00 gives 0x80, 00 80 gives 0x00, FF 7F gives 0xFF. Output is 8000 bytes
        // whatever the input: bytes past 16000 are ignored, a short block leaves zeros behind it,
        // and an odd last byte is skipped.
        for (size_t i = 0; i + 1 < block.size() && i / 2 < out.size(); i += 2) {
            out[i / 2] = static_cast<uint8_t>((block[i + 1] + 128) & 0xFF);
        }
        return out;
    }
    int MapEntry(int map, int entry) const {
        std::lock_guard lock(mutex);
        const auto it = cameraMaps.find({map, entry});
        // -100 means the pair was never set; find() keeps the query from adding an entry.
        return it != cameraMaps.end() ? it->second : -100;
    }

    std::vector<std::string> statusTexts;
    bool ptzRealTime = false;
    int connectionState = 0;
    std::string modemPort;
    int modemDialogs = 0;
    bool modemDialogOk = false;
    int windowResets = 0;
    bool closing = false;
    int closeCalls = 0;
    bool viewControlRight = false;
    bool operatorAudio = true;
    int bigWindowAudioInput = 0;
    CPeerToPeerManager* peerToPeer = nullptr;
    uint32_t retry = 3;
    uint32_t reconnectSeconds = 30;
    ResolverSettings resolver;
    mutable std::mutex mutex;
    std::map<std::pair<int, int>, int> cameraMaps;
};

} // namespace hostcomm_test
