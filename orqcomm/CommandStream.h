#pragma once

#include "orqcomm/OrqInterfaces.h"

#include <cstdint>
#include <unordered_map>

// The byte form of a command: tag 1, i32 code, u16 parameter count, then per
// parameter u32 code and an encoded value (u16 VT and a body). Little-endian.
namespace orq {

using ParamMap = std::unordered_map<int32_t, Variant>;

// Arrays of variants nest; deeper nesting than this is refused as corrupt.
inline constexpr int kMaxVariantNesting = 32;

// Writes the command; the first failing write or refused value ends it.
HRESULT SaveCommand(IStream* stream, int32_t code, const ParamMap& params);
// Reads a command into code and params (which the caller has emptied). The code
// is stored at once and each parameter as it is read, so a failure leaves what
// was read. A stream that ends inside a field gives ORQ_E_CORRUPTSTREAM; one
// that would take more memory than a few times its size (64 MiB at most) gives
// E_OUTOFMEMORY before it is allocated.
HRESULT LoadCommand(IStream* stream, int32_t& code, ParamMap& params);
// The exact size SaveCommand writes, or ORQ_E_SIZEUNKNOWN.
HRESULT CommandSizeMax(const ParamMap& params, uint64_t* size);

} // namespace orq
