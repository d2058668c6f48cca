/*
 * Defines the view's shared globals: pointers start null, numbers zero, the flag false.
 */
#include "client/view/ViewGlobals.h"

CAmbrelView* g_pView = nullptr;
CCallWin* g_pCallWin = nullptr;
CVBigWnd* g_pBigWnd = nullptr;
std::atomic<int> g_nLayoutMode{0};
std::atomic<int> g_nViewState{0};
std::atomic<uint32_t> g_nRetry{0};
std::atomic<bool> g_bBlinkOn{false};
