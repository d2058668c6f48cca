/*
 * Keeps a mixer's lines and controls as plain tables and answers Mixer calls from them through
 * handles. A backend adds a destination before its sources and a line before its controls, since
 * each step needs the index or id returned earlier. Ids encode table positions, so entries are not
 * removed or reordered. A write goes from a handle through Describe to the control's store, and
 * NotifyChanged then tells the registered handles, the writer's included. m_mutex covers the
 * tables and the handle list, while stores and callbacks run without it.
 */
#include "platform/sound/MixerModel.h"

#include "platform/sound/AppMute.h"

#include <algorithm>

namespace plat {

class MixerModel::Handle : public Mixer {
public:
    Handle(std::shared_ptr<MixerModel> model, MixerCallback callback)
        : m_model(std::move(model)), m_callback(std::move(callback)) {
        // Registering comes last because a notice from another thread can reach the handle as soon
        // as it is listed. The shared pointer keeps the model alive until the destructor has
        // unregistered.
        m_model->Register(this);
    }
    ~Handle() override { m_model->Unregister(this); }

    MMRESULT GetDevCaps(MIXERCAPS& caps) override {
        std::lock_guard lock(m_model->m_mutex);
        caps.szPname = m_model->m_name;
        caps.cDestinations = static_cast<uint32_t>(m_model->m_destinations.size());
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineInfoByDestination(uint32_t destination, MIXERLINE& line) override {
        std::lock_guard lock(m_model->m_mutex);
        if (destination >= m_model->m_destinations.size()) {
            return MMSYSERR_INVALPARAM;
        }
        line = m_model->m_destinations[destination].line.info;
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineInfoBySource(uint32_t destination, uint32_t source, MIXERLINE& line) override {
        std::lock_guard lock(m_model->m_mutex);
        if (destination >= m_model->m_destinations.size()) {
            return MMSYSERR_INVALPARAM;
        }
        const auto& sources = m_model->m_destinations[destination].sources;
        if (source >= sources.size()) {
            return MMSYSERR_INVALPARAM;
        }
        line = sources[source].info;
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetLineControlByType(uint32_t lineId, uint32_t controlType, MIXERCONTROL& control) override {
        std::lock_guard lock(m_model->m_mutex);
        Line* line = m_model->FindLine(lineId);
        if (line == nullptr) {
            return MIXERR_INVALLINE;
        }
        // With several controls of the same type on a line, the one added first is returned.
        for (uint32_t index : line->controls) {
            if (m_model->m_controls[index].info.dwControlType == controlType) {
                control = m_model->m_controls[index].info;
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }

    MMRESULT GetControlDetails(uint32_t controlId, uint32_t channels, uint32_t items,
                               std::span<int32_t> values) override {
        ValueStore store;
        uint32_t ctlChannels = 0;
        uint32_t ctlItems = 0;
        if (MMRESULT r = Describe(controlId, channels, items, values.size(), store, ctlChannels, ctlItems)) {
            return r;
        }
        // This runs the copy of the store made by Describe, with m_mutex released, so a getter may
        // call into the model without deadlock.
        std::vector<int32_t> all = store.get ? store.get() : std::vector<int32_t>{};
        // Channels and items are both at least one, so a missing getter's empty vector fails here
        // too. The check also keeps the indexes below in range.
        if (all.size() != static_cast<size_t>(ctlChannels) * ctlItems) {
            return MMSYSERR_ERROR;
        }
        // One channel asked of a multi-channel control reads the first channel.
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < items; ++i) {
                values[c * items + i] = all[c * ctlItems + i];
            }
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT SetControlDetails(uint32_t controlId, uint32_t channels, uint32_t items,
                               std::span<const int32_t> values) override {
        ValueStore store;
        uint32_t ctlChannels = 0;
        uint32_t ctlItems = 0;
        if (MMRESULT r = Describe(controlId, channels, items, values.size(), store, ctlChannels, ctlItems)) {
            return r;
        }
        // One channel given sets every channel to it.
        std::vector<int32_t> all(static_cast<size_t>(ctlChannels) * ctlItems);
        for (uint32_t c = 0; c < ctlChannels; ++c) {
            // For a two-channel, one-item control given the single value 1, both rounds read
            // values[0] and all becomes {1, 1}.
            uint32_t from = channels == 1 ? 0 : c;
            for (uint32_t i = 0; i < ctlItems; ++i) {
                all[c * ctlItems + i] = values[from * items + i];
            }
        }
        if (!store.set || !store.set(all)) {
            return MMSYSERR_ERROR;
        }
        // Handles are told only after the store has accepted the values, so a callback that reads
        // the control back finds the write done.
        m_model->NotifyChanged(controlId);
        return MMSYSERR_NOERROR;
    }

    void Tell(uint32_t controlId) {
        if (m_callback) {
            m_callback(MM_MIXM_CONTROL_CHANGE, controlId);
        }
    }

private:
    // Checks a request against the control's shape and copies its store out. A control with two
    // channels and three items takes requests of 1 x 3 or 2 x 3 values, and the span may be longer
    // than needed. The store is copied because a pointer into m_controls could dangle once the
    // lock is released and AddControl grows the vector.
    MMRESULT Describe(uint32_t controlId, uint32_t channels, uint32_t items, size_t valueCount,
                      ValueStore& store, uint32_t& ctlChannels, uint32_t& ctlItems) {
        std::lock_guard lock(m_model->m_mutex);
        Control* control = m_model->FindControl(controlId);
        if (control == nullptr) {
            return MIXERR_INVALCONTROL;
        }
        ctlChannels = control->channels;
        ctlItems =
            (control->info.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? control->info.cMultipleItems : 1;
        // A multiple control declared with zero items counts as having one, so the value count
        // cannot be zero.
        if (ctlItems == 0) {
            ctlItems = 1;
        }
        if (items != ctlItems || channels == 0 || (channels != 1 && channels != ctlChannels) ||
            valueCount < static_cast<size_t>(channels) * items) {
            return MMSYSERR_INVALPARAM;
        }
        store = control->store;
        return MMSYSERR_NOERROR;
    }

    std::shared_ptr<MixerModel> m_model;
    MixerCallback m_callback;
};

MixerModel::MixerModel(std::string name) : m_name(std::move(name)) {}

uint32_t MixerModel::AddDestination(uint32_t componentType, std::string name, std::string shortName,
                                    uint32_t channels) {
    std::lock_guard lock(m_mutex);
    Destination d;
    uint32_t index = static_cast<uint32_t>(m_destinations.size());
    d.line.info.dwDestination = index;
    d.line.info.dwLineID = DestinationLineId(index);
    d.line.info.dwComponentType = componentType;
    d.line.info.cChannels = channels;
    d.line.info.szName = std::move(name);
    d.line.info.szShortName = std::move(shortName);
    m_destinations.push_back(std::move(d));
    return index;
}

uint32_t MixerModel::AddSource(uint32_t destination, uint32_t componentType, std::string name,
                               std::string shortName, uint32_t channels) {
    std::lock_guard lock(m_mutex);
    // An unknown destination index throws std::out_of_range here, unlike AddControl, which returns
    // 0 for an unknown line.
    Destination& d = m_destinations.at(destination);
    Line s;
    uint32_t index = static_cast<uint32_t>(d.sources.size());
    s.info.dwDestination = destination;
    s.info.dwSource = index;
    // The upper half holds the source index plus one, because zero there means the destination's
    // own line. The third source of destination 0 gets (2 + 1) << 16, which is 0x30000.
    s.info.dwLineID = ((index + 1) << 16) | destination;
    s.info.dwComponentType = componentType;
    s.info.cChannels = channels;
    s.info.szName = std::move(name);
    s.info.szShortName = std::move(shortName);
    d.sources.push_back(std::move(s));
    // The count must follow the vector, since CMixerBase::Init searches only that many sources.
    d.line.info.cConnections = static_cast<uint32_t>(d.sources.size());
    return d.sources.back().info.dwLineID;
}

uint32_t MixerModel::AddControl(uint32_t lineId, uint32_t controlType, std::string name, uint32_t flags,
                                uint32_t multipleItems, int32_t minimum, int32_t maximum, ValueStore store) {
    std::lock_guard lock(m_mutex);
    Line* line = FindLine(lineId);
    if (line == nullptr) {
        return 0;
    }
    Control c;
    // Ids start at 1, which leaves 0 free to report failure; FindControl subtracts the one again.
    c.info.dwControlID = static_cast<uint32_t>(m_controls.size()) + 1;
    c.info.dwControlType = controlType;
    c.info.fdwControl = flags;
    c.info.cMultipleItems = (flags & MIXERCONTROL_CONTROLF_MULTIPLE) ? multipleItems : 0;
    // The short name is copied before the next line moves name away.
    c.info.szShortName = name;
    c.info.szName = std::move(name);
    c.info.lMinimum = minimum;
    c.info.lMaximum = maximum;
    c.channels = (flags & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : std::max<uint32_t>(1, line->info.cChannels);
    c.store = std::move(store);
    // The size before the push is the index the new control is about to get.
    line->controls.push_back(static_cast<uint32_t>(m_controls.size()));
    line->info.cControls = static_cast<uint32_t>(line->controls.size());
    m_controls.push_back(std::move(c));
    return m_controls.back().info.dwControlID;
}

// shared_from_this needs a model already owned by a shared_ptr and throws std::bad_weak_ptr
// otherwise.
std::unique_ptr<Mixer> MixerModel::OpenHandle(MixerCallback callback) {
    return std::make_unique<Handle>(shared_from_this(), std::move(callback));
}

// Delivers from a copy of the handle list with m_mutex free, so a callback may read controls or
// open and close other handles. The notify mutex is recursive so that such a callback can
// unregister a handle, or cause another notice, on the same thread.
void MixerModel::NotifyChanged(uint32_t controlId) {
    std::lock_guard notifyLock(m_notifyMutex);
    std::vector<Handle*> handles;
    {
        std::lock_guard lock(m_mutex);
        handles = m_handles;
    }
    for (Handle* h : handles) {
        // An earlier callback in this round may have destroyed this handle, so its pointer is
        // looked up again before it is used.
        bool alive = false;
        {
            std::lock_guard lock(m_mutex);
            alive = std::find(m_handles.begin(), m_handles.end(), h) != m_handles.end();
        }
        if (alive) {
            h->Tell(controlId);
        }
    }
}

// Callers hold m_mutex, and the pointer is good only until a line is added. Id 0x30000 splits into
// destination 0 and source 3, which is sources[2].
MixerModel::Line* MixerModel::FindLine(uint32_t lineId) {
    uint32_t destination = lineId & 0xFFFF;
    uint32_t source = lineId >> 16;
    if (destination >= m_destinations.size()) {
        return nullptr;
    }
    Destination& d = m_destinations[destination];
    if (source == 0) {
        return &d.line;
    }
    return source <= d.sources.size() ? &d.sources[source - 1] : nullptr;
}

MixerModel::Control* MixerModel::FindControl(uint32_t controlId) {
    if (controlId == 0 || controlId > m_controls.size()) {
        return nullptr;
    }
    return &m_controls[controlId - 1];
}

void MixerModel::Register(Handle* handle) {
    std::lock_guard lock(m_mutex);
    m_handles.push_back(handle);
}

// Waits for a delivery running on another thread, then removes the handle. The locks are taken in
// the same order as in NotifyChanged; reversing them could deadlock.
void MixerModel::Unregister(Handle* handle) {
    std::lock_guard notifyLock(m_notifyMutex);
    std::lock_guard lock(m_mutex);
    m_handles.erase(std::remove(m_handles.begin(), m_handles.end(), handle), m_handles.end());
}

uint32_t AddWaveOutSource(MixerModel& model, uint32_t destination) {
    const uint32_t line =
        model.AddSource(destination, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave", "Wave", 2);
    // The uniform flag makes this one value although the line has two channels, which matches the
    // single element the getter returns.
    model.AddControl(line, MIXERCONTROL_CONTROLTYPE_MUTE, "Mute", MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1,
                     {[] { return std::vector<int32_t>{IsAppMuted() ? 1 : 0}; },
                      [](const std::vector<int32_t>& v) {
                          SetAppMute(v.at(0) != 0);
                          return true;
                      }});
    return line;
}

} // namespace plat
