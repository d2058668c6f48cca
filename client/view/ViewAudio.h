#pragma once

#include "client/audio/SoundMgrPeers.h"
#include "client/view/AudioRouting.h"

#include <atomic>
#include <memory>
#include <mutex>

class CConnectionMngr;
class CSoundMgr;
class CViewSettings;

// The main view's side of the audio: the sound manager's peer for captured
// blocks and the host side of the audio routing. Shared-owned by the sound
// manager (its view peer) and the sessions' audio path (the view services'
// sink), so a worker that is inside a call keeps it; it never points back at
// the view.
//
// Locks: m_lock (leaf) guards the connection manager's handle. The routing's
// session lock (the view's lock C) is taken before the connection manager's
// locks; Shutdown takes it to wait out a send in progress.
class CViewAudio : public ISoundMgrView, public IAudioRoutingView {
public:
    CViewAudio(CSoundMgr& sound, std::shared_ptr<CViewSettings> settings);

    CAudioRouting& Routing() { return m_routing; }
    void SetConnectionMngr(std::weak_ptr<CConnectionMngr> manager);
    // Set by whoever opens or closes the remote playback dialog or the host
    // archive wizard: host live audio is not played meanwhile.
    void SetHostAudioHeldBack(bool on) { m_bHeldBack = on; }
    // The program is closing: from now on nothing is played or sent. Returns
    // once no captured block is on its way to a session.
    void Shutdown();

    // --- ISoundMgrView ---
    bool IsExiting() const override { return m_bExiting.load(); }
    void OnAudioCaptured(int channel, const uint8_t* data, int length, int format) override;
    int GetAudioCompression() const override;
    int GetSoundOutputDevice() const override;
    void FeedPlaybackSound() override {}

    // --- IAudioRoutingView ---
    bool IsHostAudioHeldBack() const override { return m_bHeldBack.load(); }
    bool IsHighQualityAudioForHost() const override;
    void SendAudioBlock(std::span<const uint8_t> block, uint32_t format) override;
    void SendReceiveAudioOption(bool on) override;

private:
    std::shared_ptr<CConnectionMngr> Manager() const;

    const std::shared_ptr<CViewSettings> m_settings;
    CAudioRouting m_routing;
    std::atomic<bool> m_bExiting{false};
    std::atomic<bool> m_bHeldBack{false};
    mutable std::mutex m_lock;
    std::weak_ptr<CConnectionMngr> m_manager;
};
