// Host audio blocks of any length in any format, as sessions hand them to the
// view: checked, decoded and played on an in-memory sound device.
#include "client/audio/SoundMgr.h"
#include "client/view/AudioRouting.h"
#include "platform/sound/MemorySoundBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

class View : public IAudioRoutingView {
public:
    bool IsExiting() const override { return false; }
    bool IsHostAudioHeldBack() const override { return false; }
    bool IsHighQualityAudioForHost() const override { return false; }
    void SendAudioBlock(std::span<const uint8_t>, uint32_t) override {}
    void SendReceiveAudioOption(bool) override {}
};

class SoundView : public ISoundMgrView {
public:
    bool IsExiting() const override { return false; }
    void OnAudioCaptured(int, const uint8_t*, int, int) override {}
    int GetAudioCompression() const override { return 0; }
    int GetSoundOutputDevice() const override { return 0; }
    void FeedPlaybackSound() override {}
};

struct Rig {
    Rig() : backend(std::make_shared<plat::MemorySoundBackend>()), scope(backend) {
        CSoundMgr::Options options;
        options.sleep = [](uint32_t) {};
        mgr = std::make_unique<CSoundMgr>(std::move(options));
        mgr->SetView(soundView);
        mgr->StartPlayback(0, SOUND_FORMAT_PCM8);
        routing = std::make_unique<CAudioRouting>(*mgr, view);
        routing->SetReceiving(true);
    }
    std::shared_ptr<plat::MemorySoundBackend> backend;
    plat::ScopedSoundBackend scope;
    std::shared_ptr<SoundView> soundView = std::make_shared<SoundView>();
    View view;
    std::unique_ptr<CSoundMgr> mgr;
    std::unique_ptr<CAudioRouting> routing;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 1) {
        return 0;
    }
    // The first byte picks the format number (0, 1 and 3 are the host's; others play as 8-bit).
    rig.routing->OnAudioReceived(std::span(data + 1, size - 1), data[0] % 5);
    rig.backend->AdvanceMs(2000);
    return 0;
}
