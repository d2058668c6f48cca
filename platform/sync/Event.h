#pragma once

#include "platform/sync/Waitable.h"

#include <memory>

namespace plat {

namespace detail {
class EventCore;
}

// An event as the product uses it: manual-reset events stay signalled until Reset;
// auto-reset events release exactly one waiter and reset themselves.
class Event : public Waitable {
public:
    explicit Event(bool manualReset = false, bool initialState = false);
    ~Event() override;

    void Set();
    void Reset();
    // Looks at the state without consuming it.
    bool IsSet() const;
    bool IsManualReset() const { return m_manualReset; }

    detail::SyncCore& Core() const override;

private:
    bool m_manualReset;
    std::shared_ptr<detail::EventCore> m_core;
};

} // namespace plat
