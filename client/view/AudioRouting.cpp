/*
 * Routes sound between the host sessions and the local sound manager, and holds the operator's
 * receive and send switches. Incoming blocks are checked for state and length, decoded if needed,
 * played, and copied as 8-bit sound to the mix buffer. Captured sound goes out through the view,
 * either as it is or packed as GSM. Sessions may deliver blocks concurrently, so the switches are
 * atomic and decoding uses local buffers, while sending is serialised by a lock.
 */
#include "client/view/AudioRouting.h"

#include "client/audio/SoundMgr.h"
#include "client/core/LogFile.h"

#include <array>

namespace {

// GSM data must be whole blocks of this size: 130 bytes pass, 100 are refused.
constexpr size_t kGsmBlockBytes = 65;

int Length(size_t n) {
    return static_cast<int>(n);
}

} // namespace

CAudioRouting::CAudioRouting(CSoundMgr& sound, IAudioRoutingView& view) : m_sound(sound), m_view(view) {}

bool CAudioRouting::IsAcceptableHostBlock(uint32_t format, size_t length) {
    if (length == 0) {
        return false;
    }
    switch (format) {
    case SOUND_FORMAT_GSM610:
        return length <= kMaxGsmBytes && length % kGsmBlockBytes == 0;
    // Two bytes per sample, so an odd length would cut one in half. Any format code other than the
    // two named is judged as 8-bit PCM, matching the default branch that plays it.
    case SOUND_FORMAT_PCM16:
        return length <= kMaxPcm16Bytes && length % 2 == 0;
    default:
        return length <= kMaxPcm8Bytes;
    }
}

HostAudioResult CAudioRouting::OnAudioReceived(std::span<const uint8_t> block, uint32_t format) {
    if (m_view.IsExiting()) {
        return HostAudioResult::Ignored;
    }
    // A full queue, a switched-off receiver or a held-back host gives Ignored, which is a normal
    // outcome; Refused is kept for blocks that are malformed or can't be decoded.
    if (m_sound.GetQueuedBlockCount() >= kMaxQueuedBlocks || !m_receive.load() ||
        m_view.IsHostAudioHeldBack()) {
        return HostAudioResult::Ignored;
    }
    // Host audio is outside input: a length its format cannot have would run
    // past the decode buffer or play noise, so it is dropped before anything
    // is reset.
    if (!IsAcceptableHostBlock(format, block.size())) {
        g_ExceptionsLog.WriteEx(0xFF, "Host audio block of %zu bytes in format %u dropped", block.size(),
                                static_cast<unsigned>(format));
        return HostAudioResult::Refused;
    }

    // The newest block plays at once, without what is still queued.
    m_sound.ResetPlayback();

    // Each call has its own buffer: sessions deliver audio concurrently.
    std::array<uint8_t, kMaxPcm8Bytes> decoded;
    switch (format) {
    case SOUND_FORMAT_GSM610: {
        const int n =
            m_sound.DecodeGsm(decoded.data(), Length(decoded.size()), block.data(), Length(block.size()));
        if (n <= 0) {
            g_ExceptionsLog.WriteEx(0xFF, "Host audio block of %zu bytes could not be decoded", block.size());
            return HostAudioResult::Refused;
        }
        m_sound.PlaySoundBlock(decoded.data(), n, SOUND_FORMAT_PCM8);
        m_sound.SetMixBuffer(decoded.data(), n);
        break;
    }
    case SOUND_FORMAT_PCM16: {
        const int n = m_sound.ConvertPcm16To8(decoded.data(), Length(decoded.size()), block.data(),
                                              Length(block.size()));
        // The 16-bit original is what plays; the 8-bit conversion only feeds the mix buffer, so a
        // failed conversion doesn't silence the block.
        m_sound.PlaySoundBlock(block.data(), Length(block.size()), SOUND_FORMAT_PCM16);
        if (n > 0) {
            m_sound.SetMixBuffer(decoded.data(), n);
        }
        break;
    }
    default:
        m_sound.PlaySoundBlock(block.data(), Length(block.size()), SOUND_FORMAT_PCM8);
        // A block of the full size replaces the mix buffer, while a shorter one is added to what
        // is there.
        if (block.size() == kMaxPcm8Bytes) {
            m_sound.SetMixBuffer(block.data(), Length(block.size()));
        } else {
            m_sound.AppendMixBuffer(block.data(), Length(block.size()));
        }
        break;
    }
    return HostAudioResult::Played;
}

void CAudioRouting::OnAudioCaptured(int /*channel*/, const uint8_t* data, int length, int format) {
    if (m_view.IsExiting() || data == nullptr || length <= 0) {
        return;
    }
    // Held through encoding and sending, so captured blocks go out one at a time.
    std::lock_guard lock(m_sessionLock);
    if (m_view.IsHighQualityAudioForHost()) {
        m_view.SendAudioBlock(std::span(data, static_cast<size_t>(length)), static_cast<uint32_t>(format));
        return;
    }
    std::array<uint8_t, kMaxGsmBytes> encoded;
    const int n = format == SOUND_FORMAT_PCM16
                      ? m_sound.EncodeGsmFrom16(encoded.data(), Length(encoded.size()), data, length)
                      : m_sound.EncodeGsm(encoded.data(), Length(encoded.size()), data, length);
    // Only what was encoded goes out: a short capture gives fewer GSM blocks,
    // never stale bytes of an earlier second.
    if (n > 0) {
        m_view.SendAudioBlock(std::span(encoded.data(), static_cast<size_t>(n)), SOUND_FORMAT_GSM610);
    }
}

void CAudioRouting::OnReceiveAudio() {
    // The new value is kept locally so that the switch and the option sent to the host side agree.
    const bool on = !m_receive.load();
    m_receive = on;
    m_view.SendReceiveAudioOption(on);
}

void CAudioRouting::OnSendAudio() {
    m_send = !m_send.load();
}

void CAudioRouting::ResetSwitches() {
    // Only the switches change; no option is sent through the view.
    m_receive = false;
    m_send = false;
}

std::vector<AudioMenuItem> CAudioRouting::BuildAudioMenu(bool anyAdminConnected) const {
    // Receiving can be chosen regardless of rights, while sending depends on an admin connection.
    return {
        {ID_RECEIVE_AUDIO, "Receive Audio", m_receive.load(), true},
        {0, "", false, true},
        {ID_SEND_AUDIO, "Send Audio", m_send.load(), anyAdminConnected},
    };
}
