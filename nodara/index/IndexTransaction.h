#pragma once

#include "nodara/base/NodaraBase.h"
#include "nodara/types/IPEndPoint.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nodaralib::detail {

// One request and its answer over a fresh TCP connection to the index server, at most two
// attempts. The connection starts with the service word. Encrypted, the request and answer are
// AES-128-CBC under a session key both ends derive from exchanged values and the configured
// key: this hides them from a casual look only (anyone with the key and a capture reads them),
// so it is obfuscation, not protection. Plain, the request goes as it is and the answer ends
// with the connection or with the length a failure answer announces.
// Nothing when no attempt brought an answer.
std::optional<std::vector<uint8_t>> IndexTransaction(const IPEndPoint& server, int32_t serviceWord, bool encrypted,
                                                     std::span<const uint8_t> request, const NodaraBase& log);

} // namespace nodaralib::detail
