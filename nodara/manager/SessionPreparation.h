#pragma once

#include "nodara/types/Guid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nodaralib::session {

// The UDP ports the checkpoint lists in its reply to the UDP request word, between
// "<udpports>" and "</udpports>" (case ignored). A last piece shorter than 2 characters is
// not read (the server's list may be cut there); pieces that are no port are skipped.
std::vector<uint16_t> ParseUdpPorts(std::string reply);

// The password proof of an authentication request: first ‖ second token enciphered with
// AES-256-CBC (zero padding) under the password padded with 0xFF to 32 bytes, the transaction
// id as vector; 64 upper-case hex digits. "" for an empty password.
std::string PasswordProof(const std::string& password, const Guid& token1, const Guid& token2,
                          const Guid& transactionId);

} // namespace nodaralib::session
