#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CSoundMgr;

// Command ids of the audio switches and of the audio drop-down's button.
inline constexpr int ID_RECEIVE_AUDIO = 32819;
inline constexpr int ID_SEND_AUDIO = 32818;
inline constexpr int ID_AUDIO_MENU = 32816;

// What the audio routing needs of the main view and the connection manager it
// owns. IsExiting, IsHostAudioHeldBack and IsHighQualityAudioForHost are asked
// on session and capture threads.
class IAudioRoutingView {
public:
    virtual ~IAudioRoutingView() = default;

    virtual bool IsExiting() const = 0;
    // The host archive wizard or the remote playback dialog is open: host live
    // audio is not played meanwhile.
    virtual bool IsHostAudioHeldBack() const = 0;
    // "HighQualityAudioForHost": captured audio goes to the hosts uncompressed.
    virtual bool IsHighQualityAudioForHost() const = 0;
    // The connection manager's audio send (capture thread, under the routing's
    // session lock).
    virtual void SendAudioBlock(std::span<const uint8_t> block, uint32_t format) = 0;
    // Tells the single connected host (none while a group or nothing is
    // connected) whether it is to send audio.
    virtual void SendReceiveAudioOption(bool on) = 0;
};

// What became of a block of host audio.
enum class HostAudioResult {
    Played,
    Ignored, // exiting, receiving off, queue full or held back
    Refused, // a length its format cannot have, or a failed decode
};

// One item of the audio drop-down.
struct AudioMenuItem {
    int id = 0; // 0: separator
    const char* text = "";
    bool checked = false;
    bool enabled = true;
};

// The switch between host audio and the local sound devices: host blocks are
// checked, decoded and played through the sound manager (and kept in its mix
// buffer for recordings); captured blocks are compressed and handed to the
// connection manager.
//
// Threads: host blocks arrive on session workers, several at once; each call
// decodes into a buffer of its own. Captured blocks arrive on the capture
// thread and are sent under the session lock, which the view also takes while
// it removes a session, so no session is removed while audio goes through it.
// The session lock is taken before the connection manager's locks and never
// while the view's other locks are held.
class CAudioRouting {
public:
    // Queued blocks of the sound manager at which a host block is dropped.
    static constexpr int kMaxQueuedBlocks = 4;
    // The longest host blocks each format may have.
    static constexpr size_t kMaxGsmBytes = 1625; // and a multiple of 65
    static constexpr size_t kMaxPcm16Bytes = 16000;
    static constexpr size_t kMaxPcm8Bytes = 8000;

    CAudioRouting(CSoundMgr& sound, IAudioRoutingView& view);

    // A host's block (the host protocol's format number: 0 PCM 8-bit, 1 PCM
    // 16-bit, 3 GSM 6.10, anything else taken as 8-bit PCM).
    HostAudioResult OnAudioReceived(std::span<const uint8_t> block, uint32_t format);
    // A captured block (lent for the call); the channel is not used.
    void OnAudioCaptured(int channel, const uint8_t* data, int length, int format);

    // Whether a block of that format and length may be played at all.
    static bool IsAcceptableHostBlock(uint32_t format, size_t length);

    // "Receive Audio": inverts the switch and tells the single host.
    void OnReceiveAudio();
    // "Send Audio": inverts the switch; the hosts are not told.
    void OnSendAudio();
    bool IsReceiving() const { return m_receive.load(); }
    // The connection manager sends captured audio only while this is on (its
    // host's IsOperatorAudioAllowed).
    bool IsSending() const { return m_send.load(); }
    // A session whose entry asks for audio turns a switch on (session thread;
    // the host already knows).
    void SetReceiving(bool on) { m_receive = on; }
    void SetSending(bool on) { m_send = on; }
    // Both switches off (at start and after each disconnect).
    void ResetSwitches();

    // The audio drop-down: "Send Audio" only when a logged-in session has
    // supervisor rights.
    std::vector<AudioMenuItem> BuildAudioMenu(bool anyAdminConnected) const;
    // The drop-down's button: when a logged-in host grants audio.
    static bool IsAudioMenuEnabled(bool anyAudioAllowed) { return anyAudioAllowed; }

    // Held by the view while it removes a session.
    std::mutex& SessionLock() { return m_sessionLock; }

private:
    CSoundMgr& m_sound;
    IAudioRoutingView& m_view;
    std::atomic<bool> m_receive{false};
    std::atomic<bool> m_send{false};
    std::mutex m_sessionLock;
};
