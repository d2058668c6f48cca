#pragma once

#include <atomic>
#include <cstdint>

class CAmbrelView;
class CCallWin;
class CVBigWnd;

// The one main view while it exists (user-interface thread).
extern CAmbrelView* g_pView;
// The status window while the view exists (user-interface thread).
extern CCallWin* g_pCallWin;
// The big window while the view exists (user-interface thread).
extern CVBigWnd* g_pBigWnd;
// 0 the view's own multi-camera layout, 1 single camera, 2 quad.
extern std::atomic<int> g_nLayoutMode;
// 0 idle, 1 connecting, 2 live pictures.
extern std::atomic<int> g_nViewState;
// The "Retry" setting as the reconnect rule and the connection manager read it.
extern std::atomic<uint32_t> g_nRetry;
// Phase of the alarm blink.
extern std::atomic<bool> g_bBlinkOn;
