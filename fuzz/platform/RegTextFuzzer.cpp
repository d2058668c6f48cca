// Feeds arbitrary bytes to the registry file parser. Besides not crashing,
// what it reads must write out and read back to the same tree.
#include "platform/registry/RegTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plat::detail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegNode first;
    ParseRegText(text, "HKEY_CURRENT_USER", first);
    const std::string written = SerializeRegText(first, "HKEY_CURRENT_USER");
    RegNode second;
    ParseRegText(written, "HKEY_CURRENT_USER", second);
    if (!first.Equals(second) || SerializeRegText(second, "HKEY_CURRENT_USER") != written) {
        std::abort();
    }
    return 0;
}
