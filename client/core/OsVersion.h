#pragma once

#include <cstdint>

// Whether the system is one of the versions whose socket buffers the TCP
// transport leaves alone (NT 6.0, 6.1 and 6.2). This system is none of them:
// the answer is false, and the transport then asks the system itself whether
// it sizes its buffers (plat::Socket::SystemSizesTcpBuffers).
bool IsWindowsVistaOrLater();

// The rule itself, for a reported version: true only for 6.0, 6.1 and 6.2.
bool IsVistaFamilyVersion(uint32_t majorVersion, uint32_t minorVersion);
