/*
 * Forwards setting, resetting and querying to a shared EventCore, which locks for itself; waits
 * reach that same state through Core().
 */
#include "platform/sync/Event.h"

#include "platform/sync/SyncCore.h"

namespace plat {

Event::Event(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_core(std::make_shared<detail::EventCore>(manualReset, initialState)) {}

Event::~Event() = default;

void Event::Set() {
    m_core->Set();
}

void Event::Reset() {
    m_core->Reset();
}

bool Event::IsSet() const {
    return m_core->IsSet();
}

detail::SyncCore& Event::Core() const {
    return *m_core;
}

} // namespace plat
