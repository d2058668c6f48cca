#pragma once

#include "platform/sound/Mixer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// A mixer described as data: destination lines, their source lines and each
// line's controls, with the control values kept wherever the backend keeps them
// (the program's own mute flag, an ALSA element, a test's variable). Backends
// build one and hand out handles on it.
class MixerModel : public std::enable_shared_from_this<MixerModel> {
public:
    // Reads or writes all channels x items values of one control.
    struct ValueStore {
        std::function<std::vector<int32_t>()> get;
        std::function<bool(const std::vector<int32_t>&)> set;
    };

    explicit MixerModel(std::string name);

    // Returns the destination index.
    uint32_t AddDestination(uint32_t componentType, std::string name, std::string shortName,
                            uint32_t channels);
    // Returns the line id of the new source line.
    uint32_t AddSource(uint32_t destination, uint32_t componentType, std::string name, std::string shortName,
                       uint32_t channels);
    // Line id of a destination (its sources have their own ids from AddSource).
    static uint32_t DestinationLineId(uint32_t destination) { return destination; }
    // Returns the control id. A uniform control has one value per item for all channels.
    uint32_t AddControl(uint32_t lineId, uint32_t controlType, std::string name, uint32_t flags,
                        uint32_t multipleItems, int32_t minimum, int32_t maximum, ValueStore store);

    std::unique_ptr<Mixer> OpenHandle(MixerCallback callback);

    // Tells every open handle that a control changed outside the model.
    void NotifyChanged(uint32_t controlId);

private:
    class Handle;
    struct Control {
        MIXERCONTROL info;
        uint32_t channels = 1; // values per item
        ValueStore store;
    };
    struct Line {
        MIXERLINE info;
        std::vector<uint32_t> controls; // indexes into m_controls
    };
    struct Destination {
        Line line;
        std::vector<Line> sources;
    };

    Line* FindLine(uint32_t lineId);
    Control* FindControl(uint32_t controlId);
    void Register(Handle* handle);
    void Unregister(Handle* handle);

    std::string m_name;
    std::mutex m_mutex; // guards the structure and the handle list
    std::vector<Destination> m_destinations;
    std::vector<Control> m_controls;
    std::vector<Handle*> m_handles;
    // Held while change notices are delivered, so that a handle is never told
    // anything after its destructor has returned.
    std::recursive_mutex m_notifyMutex;
};

// Adds the wave-out source ("Wave") to a destination, with a mute control that
// is the program's own mute (AppMute.h). Returns the source's line id.
uint32_t AddWaveOutSource(MixerModel& model, uint32_t destination);

} // namespace plat
