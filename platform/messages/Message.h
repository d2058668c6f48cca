#pragma once

#include <cstdint>

namespace plat {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Identifies a live message target; ids are never reused, 0 names nothing.
using TargetId = uint64_t;
inline constexpr TargetId kNoTarget = 0;

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

} // namespace plat
