#pragma once

#include "platform/com/ComResult.h"

// Result codes of the functions that answer in the COM manner. Product code
// outside the COM layer uses them without a namespace; the values are the COM
// layer's own.
inline constexpr HRESULT S_OK = plat::com::S_OK;
inline constexpr HRESULT E_FAIL = plat::com::E_FAIL;
inline constexpr HRESULT E_INVALIDARG = plat::com::E_INVALIDARG;
inline constexpr HRESULT E_NOTIMPL = plat::com::E_NOTIMPL;
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
