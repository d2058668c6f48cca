#pragma once

#include "platform/crypto/Ed25519.h"

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A signed update file, as the update server hands it out (the wire carries
// it unchanged):
//
//   installer bytes | manifest | u32 manifest length | signature (64) | "KXUPSIG2"
//
// The publisher's Ed25519 signature covers the manifest, which names what the
// installer is, so that no installer the key ever signed can be passed off as
// another product or another version. Manifest, all numbers little-endian:
//
//   the domain tag "KX-UPDATE-MANIFEST-1" (20 bytes)
//   u16 product name length, the name (at most 255 bytes)
//   u16 major, u16 minor, u16 build, u16 revision
//   u64 installer length
//   SHA-256 of the installer bytes (32)
inline constexpr std::string_view kUpdateSignatureTag = "KXUPSIG2";
inline constexpr std::string_view kUpdateManifestDomain = "KX-UPDATE-MANIFEST-1";

struct UpdateVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    auto operator<=>(const UpdateVersion&) const = default;
    std::string Text() const;
};

enum class UpdateCheck {
    Verified,
    NotSigned,    // no trailer, a damaged one, or not the publisher's signature
    OtherProduct, // signed, for another program
    NotNewer,     // signed, but not newer than the running version
};

struct CheckedUpdate {
    UpdateCheck result = UpdateCheck::NotSigned;
    // Set from Verified on; the installer only when Verified.
    std::string product;
    UpdateVersion version;
    std::span<const uint8_t> installer;
};

// Checks file against the publisher's key, the running product's name and its
// version.
CheckedUpdate CheckUpdateFile(std::span<const uint8_t> file, const plat::Ed25519PublicKey& key,
                              std::string_view product, const UpdateVersion& running);
