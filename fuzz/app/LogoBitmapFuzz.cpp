#include "client/shell/LogoBitmap.h"

#include <cstddef>
#include <cstdint>

// The splash picture file comes from the program folder, which an installer
// or a user may fill with anything.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto logo = ParseLogoBitmap(std::span<const uint8_t>(data, size));
    if (logo &&
        logo->pixels.size() != static_cast<size_t>(logo->strideBytes) * static_cast<size_t>(logo->height)) {
        __builtin_trap();
    }
    return 0;
}
