#pragma once

// Internal to plat_messages: which thread runs which loop, for thread messages.

#include "platform/sync/ThisThread.h"

#include <memory>

namespace plat::detail {

class LoopCore;

void RegisterThreadLoop(ThreadId thread, const std::shared_ptr<LoopCore>& core);
void UnregisterThreadLoop(ThreadId thread, const std::shared_ptr<LoopCore>& core);
std::shared_ptr<LoopCore> FindThreadLoop(ThreadId thread);

} // namespace plat::detail
