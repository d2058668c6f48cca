#pragma once

#include <cstdint>

// Result codes of the functions that answer in the COM manner.
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
