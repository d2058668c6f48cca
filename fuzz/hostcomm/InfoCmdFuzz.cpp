// Tagged-item command data from a host, parsed and looked up as the session's
// handlers do; parsed a second time with the values left in the received
// bytes, which must read the same.
#include "client/hostcomm/HostRecordFill.h"
#include "client/hostcomm/InfoCmd.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

    const CInfoCmd borrowed(data, static_cast<uint32_t>(size), CInfoCmd::BorrowValues{});
    if (borrowed.GetItems().size() != cmd.GetItems().size()) {
        std::abort();
    }
    for (size_t i = 0; i < cmd.GetItems().size(); ++i) {
        const CInfoCmdItem& a = *cmd.GetItems()[i];
        const CInfoCmdItem& b = *borrowed.GetItems()[i];
        if (a.GetTag() != b.GetTag() || a.GetType() != b.GetType() || a.GetLength() != b.GetLength() ||
            (a.GetLength() > 0 && std::memcmp(a.GetValue(), b.GetValue(), a.GetLength()) != 0)) {
            std::abort();
        }
    }
    return 0;
}
