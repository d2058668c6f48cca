/*
 * Keeps one process-wide pointer to the installed modem support, null until Install and not owned
 * here.
 */
#include "client/hostcomm/ModemSupport.h"

#include <atomic>

namespace {
std::atomic<CModemSupport*> g_modemSupport{nullptr};
}

void CModemSupport::Install(CModemSupport* support) {
    g_modemSupport.store(support);
}

CModemSupport* CModemSupport::Get() {
    return g_modemSupport.load();
}
