#pragma once

#include "client/hostcomm/VideoClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostcomm_test {

struct QueuedCommand {
    int32_t code;
    int32_t camera;
    std::string text;
    bool operator==(const QueuedCommand&) const = default;
};

// Stands in for the status window's PTZ queue: keeps what reaches it.
class RecordingQueue : public IPTZCommandQueue {
public:
    void QueuePTZCommand(int32_t code, int32_t camera, const std::string& text) override {
        queued.push_back({code, camera, text});
    }
    std::vector<QueuedCommand> queued;
};

} // namespace hostcomm_test
