// Unprotects arbitrary text as a stored per-user secret: it must either open
// (only what Protect made) or come back as the plain text it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/crypto/DataProtection.h"

namespace {

std::string g_keyPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string folder = "/tmp/kx_unprotect_fuzz_XXXXXX";
    if (mkdtemp(folder.data())) {
        g_keyPath = folder + "/user.key";
        // Make the key so that inputs reach the decryption.
        (void)plat::DataProtection(g_keyPath).Protect("seed");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const plat::DataProtection protection(g_keyPath);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> plain = protection.Unprotect(text);
    if (plain && plain->size() * 2 + 58 != size) {
        __builtin_trap();
    }
    if (!plain && plat::UnprotectStored(protection, text) != text) {
        __builtin_trap();
    }
    return 0;
}
