#pragma once

#include "client/directory/HostEntry.h"

#include <cstdint>
#include <memory>
#include <string>

// The entry of a test host on loopback: TCP/IP on its own port, Motion JPEG,
// the test hosts' user "operator" with the password "secret".
inline std::unique_ptr<tagHOSTENTRY> LoopbackHostEntry(const std::string& name, uint16_t port) {
    auto entry = std::make_unique<tagHOSTENTRY>();
    entry->Name = name;
    entry->Phone = "127.0.0.1";
    entry->Connection = kConnectionTcpIp;
    entry->IsUserDefinedPort = 1;
    entry->IPProtocolPort = port;
    entry->Login = "operator";
    entry->Password = "secret";
    entry->VCompressorID = 0x67706a6d; // "mjpg"
    return entry;
}
