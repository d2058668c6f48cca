// Unpacks arbitrary bytes as a connection-list container. The first byte
// picks the password so that scrambled containers are reached too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/directory/ZipCompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string password = data[0] & 1 ? "x" : "";
    const std::span<const uint8_t> container(data + 1, size - 1);
    CZipCompressor zip;
    std::vector<uint8_t> out;
    const int result = zip.ExpandBytes(container, password, out);
    if (result != 1 && !out.empty()) {
        __builtin_trap();
    }
    if (result == 1 && out.size() > CZipCompressor::kMaxUnpackedBytes) {
        __builtin_trap();
    }
    return 0;
}
