#pragma once

#include "client/hostcomm/CommMedia.h"

#include <memory>

// What the engine and the client base need of modem lines. The modem transport
// implements these and installs its CModemSupport at start-up; until one is
// installed a modem client cannot open its port.

// The serial port a modem client opens by name ("COM1").
class CSerialPort {
public:
    virtual ~CSerialPort() = default;
    virtual bool Open(const char* portName) = 0;
};

// The modem transport as the engine drives it, beyond the common operations.
class CModemMedia : public CCommMedia {
public:
    using CCommMedia::CCommMedia;

    // Redials after a failed call (0: none).
    virtual void SetRedialLimit(int count) = 0;
    // Sets the dial-stop event: a dial under way gives up.
    virtual void StopDial() = 0;
    // Body of the engine's comm-event worker; returns once the engine's
    // line-stop event is set. The engine then sets its worker's stop event.
    virtual void CommEventThread() = 0;
};

class CModemSupport {
public:
    virtual ~CModemSupport() = default;

    virtual std::unique_ptr<CSerialPort> CreateSerialPort() = 0;
    // The modem transport of `engine` over the opened `port`.
    virtual std::unique_ptr<CModemMedia> CreateTransport(CCommProtocol& engine, CSerialPort* port) = 0;

    // The installed support (nullptr when none). Install before any client
    // connects; the object must outlive every modem client.
    static void Install(CModemSupport* support);
    static CModemSupport* Get();
};
