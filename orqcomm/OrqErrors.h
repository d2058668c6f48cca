#pragma once

#include "platform/com/ComResult.h"

#include <string_view>

namespace orq {

inline constexpr HRESULT ORQ_E_UNSUPPORTEDTYPE = static_cast<HRESULT>(0x81000001);
inline constexpr HRESULT ORQ_E_CORRUPTSTREAM = static_cast<HRESULT>(0x81000002);
inline constexpr HRESULT ORQ_E_WRONGSTATE = static_cast<HRESULT>(0x81000003);
inline constexpr HRESULT ORQ_E_NOSERVER = static_cast<HRESULT>(0x81000004);
inline constexpr HRESULT ORQ_E_SIZEUNKNOWN = static_cast<HRESULT>(0x81000005);

// The message text of one of the codes above (ending with a line break); empty
// for any other code.
std::string_view OrqErrorText(HRESULT code);

} // namespace orq
