#pragma once

#include "platform/crypto/Ed25519.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A signed update: the installer's bytes, then the publisher's 64-byte
// Ed25519 signature of them, then the tag "KXUPSIG1".
inline constexpr std::string_view kUpdateSignatureTag = "KXUPSIG1";

// The installer's bytes when file carries a valid signature by key; nothing
// for an unsigned file, a damaged one or another publisher's.
std::optional<std::span<const uint8_t>> VerifiedUpdatePayload(std::span<const uint8_t> file,
                                                               const plat::Ed25519PublicKey& key);
