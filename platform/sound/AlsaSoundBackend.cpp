/*
 * Lists the ALSA devices, opens them for playback or recording by device id, and offers one mixer.
 * Ids pass through PcmName, which turns them into ALSA names, and OpenNamed opens those; the query
 * and open methods share this path. Without a usable device, or when the options ask for it, the
 * null PCM stands in, so the device list is never empty. The mixer model is built on first use,
 * under a mutex, and shared by all mixer handles.
 */
#include "platform/sound/AlsaSoundBackend.h"

#include "platform/sound/AlsaPcm.h"
#include "platform/sound/MixerModel.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

constexpr const char* kNullPcm = "null";
constexpr const char* kNullName = "Null Device";

bool NullOnlyFromEnvironment() {
    // Only the exact value "1" counts; "true" or "01" leave the real devices in use.
    const char* v = std::getenv("KX_SOUND_NULL");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

bool AnyCard() {
    // Starting from -1 asks ALSA for the first card; card stays -1 when there is none.
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

// The card's "Line" playback switch behind the line-in source's mute.
struct LineSwitch {
    // Owned from a successful snd_mixer_open until the destructor, also when a later step of Open
    // fails. elem belongs to this handle and is not freed separately.
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* elem = nullptr;
    std::mutex mutex;

    ~LineSwitch() {
        if (mixer) {
            snd_mixer_close(mixer);
        }
    }

    // Muted and SetMuted may be called only after this has returned true, as both use mixer and
    // elem unchecked. False also covers a card whose "Line" element is missing or has no playback
    // switch.
    bool Open() {
        if (snd_mixer_open(&mixer, 0) < 0) {
            mixer = nullptr;
            return false;
        }
        if (snd_mixer_attach(mixer, "default") < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
            snd_mixer_load(mixer) < 0) {
            return false;
        }
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, "Line");
        elem = snd_mixer_find_selem(mixer, id);
        return elem != nullptr && snd_mixer_selem_has_playback_switch(elem);
    }

    bool Muted() {
        std::lock_guard lock(mutex);
        // Takes in pending changes made by other programs; without it the switch would be read
        // from the handle's older cached state.
        snd_mixer_handle_events(mixer);
        // ALSA's switch is on when sound passes, the reverse of mute. Starting at 1 makes a failed
        // read report "not muted".
        int on = 1;
        snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        return on == 0;
    }

    bool SetMuted(bool muted) {
        std::lock_guard lock(mutex);
        return snd_mixer_selem_set_playback_switch_all(elem, muted ? 0 : 1) >= 0;
    }
};

} // namespace

AlsaSoundBackend::AlsaSoundBackend() : AlsaSoundBackend(Options{NullOnlyFromEnvironment()}) {}

AlsaSoundBackend::AlsaSoundBackend(Options options) : m_options(options) {}

AlsaSoundBackend::~AlsaSoundBackend() = default;

// A device's position in the returned list is its device id. Playback and capture are listed
// separately, so the same id can mean different hardware in the two. The list is built anew on
// each call.
std::vector<AlsaSoundBackend::Device> AlsaSoundBackend::Devices(bool capture) const {
    std::vector<Device> devices;
    if (!m_options.nullOnly) {
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0) {
            snd_ctl_t* ctl = nullptr;
            std::string hw = "hw:" + std::to_string(card);
            if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0) {
                continue;
            }
            snd_ctl_card_info_t* cardInfo = nullptr;
            snd_ctl_card_info_alloca(&cardInfo);
            bool haveInfo = snd_ctl_card_info(ctl, cardInfo) >= 0;
            // When the card gives no info, its number serves for both: card 1 is shown as "hw:1"
            // and addressed with CARD=1.
            std::string cardName = haveInfo ? snd_ctl_card_info_get_name(cardInfo) : hw;
            // The card's id ("PCH", "Headset_1") stays with the card when cards
            // are numbered in another order, and it is unique where names repeat.
            std::string cardId = haveInfo ? snd_ctl_card_info_get_id(cardInfo) : std::to_string(card);
            int dev = -1;
            while (snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
                snd_pcm_info_t* info = nullptr;
                snd_pcm_info_alloca(&info);
                snd_pcm_info_set_device(info, static_cast<unsigned>(dev));
                snd_pcm_info_set_subdevice(info, 0);
                snd_pcm_info_set_stream(info, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
                // Fails when the device has no stream in the wanted direction, so a playback-only
                // device stays out of the capture list.
                if (snd_ctl_pcm_info(ctl, info) < 0) {
                    continue;
                }
                // ALSA's own stable name for the device, in the form its device hints use.
                std::string hint = "CARD=" + cardId + ",DEV=" + std::to_string(dev);
                // For id "PCH" and device 0 the PCM is "plughw:CARD=PCH,DEV=0". The plughw form
                // lets ALSA convert sample formats, channels and rates the hardware lacks; the
                // label shows the plain hw name.
                devices.push_back(
                    {"plughw:" + hint, cardName + ": " + snd_pcm_info_get_name(info) + " (hw:" + hint + ")"});
            }
            snd_ctl_close(ctl);
        }
    }
    // With this entry device id 0 is valid even on a machine without sound hardware.
    if (devices.empty()) {
        devices.push_back({kNullPcm, kNullName});
    }
    return devices;
}

std::string AlsaSoundBackend::PcmName(uint32_t deviceId, bool capture) const {
    // WAVE_MAPPER is no list position, so it is handled before the lookup and goes to ALSA's
    // "default" PCM, or to the null PCM if no card exists. An id past the end gives an empty name,
    // which OpenNamed turns into MMSYSERR_BADDEVICEID.
    if (deviceId == WAVE_MAPPER) {
        return m_options.nullOnly || !AnyCard() ? kNullPcm : "default";
    }
    auto devices = Devices(capture);
    return deviceId < devices.size() ? devices[deviceId].pcm : std::string();
}

std::vector<std::string> AlsaSoundBackend::DeviceNames(bool capture) const {
    std::vector<std::string> names;
    for (auto& d : Devices(capture)) {
        names.push_back(std::move(d.name));
    }
    return names;
}

std::vector<std::string> AlsaSoundBackend::WaveOutDevices() {
    return DeviceNames(false);
}

std::vector<std::string> AlsaSoundBackend::WaveInDevices() {
    return DeviceNames(true);
}

namespace {

// Opens the named PCM for the format; an empty name stands for an unknown device id.
MMRESULT OpenNamed(const std::string& pcmName, bool capture, const WAVEFORMATEX& format, snd_pcm_t*& pcm) {
    pcm = nullptr;
    if (pcmName.empty()) {
        return MMSYSERR_BADDEVICEID;
    }
    return alsa::OpenPcm(pcmName, capture, format, pcm);
}

// Tests a format by really opening the device and closing it again, so a device in use can answer
// MMSYSERR_ALLOCATED here instead of a verdict on the format.
MMRESULT Query(const std::string& pcmName, bool capture, const WAVEFORMATEX& format) {
    snd_pcm_t* pcm = nullptr;
    const MMRESULT r = OpenNamed(pcmName, capture, format, pcm);
    if (pcm) {
        snd_pcm_close(pcm);
    }
    return r;
}

} // namespace

MMRESULT AlsaSoundBackend::QueryWaveOut(uint32_t deviceId, const WAVEFORMATEX& format) {
    return Query(PcmName(deviceId, false), false, format);
}

MMRESULT AlsaSoundBackend::QueryWaveIn(uint32_t deviceId, const WAVEFORMATEX& format) {
    return Query(PcmName(deviceId, true), true, format);
}

MMRESULT AlsaSoundBackend::OpenWaveOut(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                                       std::unique_ptr<WaveOut>& out) {
    snd_pcm_t* pcm = nullptr;
    // MMSYSERR_NOERROR is 0, so the branch is taken on errors only, and out is then left as it
    // was.
    if (MMRESULT r = OpenNamed(PcmName(deviceId, false), false, format, pcm)) {
        return r;
    }
    out = alsa::MakeWaveOut(pcm, format, std::move(callback));
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaSoundBackend::OpenWaveIn(uint32_t deviceId, const WAVEFORMATEX& format, WaveCallback callback,
                                      std::unique_ptr<WaveIn>& out) {
    snd_pcm_t* pcm = nullptr;
    if (MMRESULT r = OpenNamed(PcmName(deviceId, true), true, format, pcm)) {
        return r;
    }
    out = alsa::MakeWaveIn(pcm, format, std::move(callback));
    return MMSYSERR_NOERROR;
}

std::shared_ptr<MixerModel> AlsaSoundBackend::Model() {
    // Held while the model is built, so two first callers at the same time get the same one. The
    // line switch is looked for only during this build; a card that appears later does not add it.
    std::lock_guard lock(m_mixerMutex);
    if (m_mixer) {
        return m_mixer;
    }
    auto model = std::make_shared<MixerModel>("Program Mixer");
    uint32_t speakers =
        model->AddDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers", "Speakers", 2);
    AddWaveOutSource(*model, speakers);
    if (!m_options.nullOnly && AnyCard()) {
        // Both control functions below hold a copy of this pointer, which keeps the ALSA mixer
        // open for as long as the control can be used. If Open fails, the last reference goes here
        // and the destructor closes the handle.
        auto line = std::make_shared<LineSwitch>();
        if (line->Open()) {
            uint32_t lineIn =
                model->AddSource(speakers, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", "Line", 2);
            model->AddControl(
                lineIn, MIXERCONTROL_CONTROLTYPE_MUTE, "Mute", MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1,
                {[line] { return std::vector<int32_t>{line->Muted() ? 1 : 0}; },
                 [line](const std::vector<int32_t>& v) { return line->SetMuted(v.at(0) != 0); }});
        }
    }
    m_mixer = std::move(model);
    return m_mixer;
}

uint32_t AlsaSoundBackend::MixerCount() {
    return 1;
}

MMRESULT AlsaSoundBackend::OpenMixer(uint32_t mixerId, MixerCallback callback, std::unique_ptr<Mixer>& out) {
    // 0 is the only valid id, in step with the count of 1 from MixerCount.
    if (mixerId != 0) {
        return MMSYSERR_BADDEVICEID;
    }
    out = Model()->OpenHandle(std::move(callback));
    return MMSYSERR_NOERROR;
}

} // namespace plat
