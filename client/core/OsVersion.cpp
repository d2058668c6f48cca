/*
 * Checks reported version numbers: 6.2 passes, 6.3 and 10.0 do not.
 */
#include "client/core/OsVersion.h"

bool IsVistaFamilyVersion(uint32_t majorVersion, uint32_t minorVersion) {
    return majorVersion == 6 && minorVersion <= 2;
}

bool IsWindowsVistaOrLater() {
    return false;
}
