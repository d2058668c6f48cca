#include "client/hostcomm/UpdateSignature.h"

#include <algorithm>

std::optional<std::span<const uint8_t>> VerifiedUpdatePayload(std::span<const uint8_t> file,
                                                               const plat::Ed25519PublicKey& key) {
    const size_t trailer = plat::Ed25519Signature{}.size() + kUpdateSignatureTag.size();
    if (file.size() < trailer ||
        !std::equal(kUpdateSignatureTag.begin(), kUpdateSignatureTag.end(), file.end() - kUpdateSignatureTag.size())) {
        return std::nullopt;
    }
    const std::span<const uint8_t> payload = file.first(file.size() - trailer);
    plat::Ed25519Signature signature{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(payload.size()), signature.size(), signature.begin());
    if (!plat::VerifyEd25519(key, payload, signature)) {
        return std::nullopt;
    }
    return payload;
}
