/*
 * Checks a signed update file from its end towards its start: tag, manifest length, signature,
 * manifest fields, then the installer's length and hash. Each step relies on the bounds proved by
 * the one before, so the order matters. A failure up to the hash returns the default NotSigned
 * result; only after it are the product and version compared and reported.
 */
#include "client/hostcomm/UpdateSignature.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/crypto/Sha256.h"

#include <algorithm>

namespace {

constexpr size_t kSignatureBytes = plat::Ed25519Signature{}.size();
// Tag 20, name length 2, four version numbers 8, installer length 8 and hash 32 make 70 bytes
// without the name.
constexpr size_t kFixedManifestBytes = kUpdateManifestDomain.size() + 2 + 4 * 2 + 8 + 32;

} // namespace

std::string UpdateVersion::Text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
           std::to_string(revision);
}

CheckedUpdate CheckUpdateFile(std::span<const uint8_t> file, const plat::Ed25519PublicKey& key,
                              std::string_view product, const UpdateVersion& running) {
    CheckedUpdate checked;
    const size_t trailer = 4 + kSignatureBytes + kUpdateSignatureTag.size();
    // The size test comes first, so that stepping back from the end stays inside the file.
    if (file.size() < trailer ||
        !std::equal(kUpdateSignatureTag.begin(), kUpdateSignatureTag.end(), file.end() - kUpdateSignatureTag.size())) {
        return checked;
    }
    const size_t lengthAt = file.size() - trailer;
    const uint32_t manifestBytes = plat::LoadU32(file.data() + lengthAt);
    // Keeps the subtraction below from wrapping. In a file of 1000 bytes the 76-byte trailer puts
    // lengthAt at 924; a 75-byte manifest then starts at 849, and the installer is the 849 bytes
    // before it.
    if (manifestBytes < kFixedManifestBytes || manifestBytes > lengthAt) {
        return checked;
    }
    const std::span<const uint8_t> manifest = file.subspan(lengthAt - manifestBytes, manifestBytes);
    plat::Ed25519Signature signature{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4), signature.size(), signature.begin());
    if (!plat::VerifyEd25519(key, manifest, signature) ||
        !std::equal(kUpdateManifestDomain.begin(), kUpdateManifestDomain.end(), manifest.begin())) {
        return checked;
    }
    // From here on the bytes are the publisher's own.
    size_t at = kUpdateManifestDomain.size();
    const uint16_t nameBytes = plat::LoadU16(manifest.data() + at);
    at += 2;
    // An exact match leaves no room for extra bytes and keeps the reads below inside the manifest:
    // a 5-byte name needs 75 bytes.
    if (manifest.size() != kFixedManifestBytes + nameBytes) {
        return checked;
    }
    const std::string name(reinterpret_cast<const char*>(manifest.data() + at), nameBytes);
    at += nameBytes;
    UpdateVersion version;
    version.major = plat::LoadU16(manifest.data() + at);
    version.minor = plat::LoadU16(manifest.data() + at + 2);
    version.build = plat::LoadU16(manifest.data() + at + 4);
    version.revision = plat::LoadU16(manifest.data() + at + 6);
    at += 8;
    const uint64_t installerBytes = plat::LoadU64(manifest.data() + at);
    at += 8;
    const std::span<const uint8_t> installer = file.first(lengthAt - manifestBytes);
    if (installerBytes != installer.size()) {
        return checked;
    }
    // The signature covers only the manifest; this hash is what ties the installer bytes to it.
    const plat::Sha256Digest digest = plat::Sha256(installer);
    if (!std::equal(digest.begin(), digest.end(), manifest.begin() + static_cast<std::ptrdiff_t>(at))) {
        return checked;
    }
    checked.product = name;
    checked.version = version;
    if (name != product) {
        checked.result = UpdateCheck::OtherProduct;
    } else if (version <= running) {
        checked.result = UpdateCheck::NotNewer;
    } else {
        checked.result = UpdateCheck::Verified;
        // A view into file, not a copy, so the caller's buffer must outlive the result.
        checked.installer = installer;
    }
    return checked;
}
