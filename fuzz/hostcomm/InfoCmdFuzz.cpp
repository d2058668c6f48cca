// Tagged-item command data from a host, parsed and looked up as the session's
// handlers do.
#include "client/hostcomm/HostRecordFill.h"
#include "client/hostcomm/InfoCmd.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInfoCmd cmd(data, static_cast<uint32_t>(size));
    uint8_t buffer[64];
    std::string text;
    for (const auto& item : cmd.GetItems()) {
        cmd.GetItem(item->GetTag(), item->GetType(), buffer, sizeof buffer);
        cmd.GetString(item->GetTag(), text);
        cmd.GetItemLength(item->GetTag());
    }
    HostCameraRecord record{};
    FillHostCameraRecord(cmd, record);
    HostOutputRecord output;
    FillHostOutputRecord(cmd, output);
    return 0;
}
