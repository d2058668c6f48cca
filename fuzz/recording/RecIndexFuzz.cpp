// The per-folder index from arbitrary bytes (indexes come from other machines and discs).
#include "client/recording/RecIndex.h"
#include "platform/file/Path.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<RecIndexEntry> entries;
    if (DecodeRecIndex(std::span<const uint8_t>(data, size), entries)) {
        for (const RecIndexEntry& e : entries) {
            const std::string name = plat::BaseNameAnySep(e.path);
            if (IsRecordingFileName(name)) {
                (void)plat::PathJoin("/recordings/20240101000000", name);
            }
        }
        (void)EncodeRecIndex(entries, true);
    }
    return 0;
}
