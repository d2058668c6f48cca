#pragma once

// Helpers shared by the library's tests and benchmarks: event sink objects and
// raw command frames. Free of any test framework so benchmarks can use it.

#include "orqcomm/NetworkCommand.h"
#include "orqcomm/OrqInterfaces.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orq::testsupport {

// Base of a sink object that offers IUnknown and its one event interface I.
template <class I> class EventSink : public I {
protected:
    void* FindInterface(const IID& iid) {
        return iid == IID_IUnknown || iid == I::kIID ? static_cast<I*>(this) : nullptr;
    }
};

// Advises sink on source's connection point for iid; any failing step's result.
inline HRESULT AdviseSink(IUnknown* source, const IID& iid, IUnknown* sink, uint32_t* cookie) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.AsOut());
    if (Succeeded(hr)) {
        hr = container->FindConnectionPoint(iid, point.ReleaseAndGetAddressOf());
    }
    return Succeeded(hr) ? point->Advise(sink, cookie) : hr;
}

// A TCP listener on a free loopback port. With a backlog of 0 and one
// connection made, it answers no further connect: a host that stays silent.
struct Listener {
    plat::Socket socket;
    uint16_t port = 0;
    explicit Listener(int backlog = 16) {
        socket.Create(plat::SocketType::Tcp);
        socket.Bind(plat::SockAddrV4::Loopback(0));
        socket.Listen(backlog);
        plat::SockAddrV4 local;
        socket.LocalAddress(local);
        port = local.port;
    }
};

// A command with this code as it goes over the wire: a little-endian total
// length (itself included), then the persisted command.
inline std::vector<uint8_t> CommandFrame(int32_t code) {
    auto command = CreateNetworkCommand();
    command->put_Code(code);
    ComPtr<IPersistStreamInit> persist;
    command->QueryInterface(IID_IPersistStreamInit, persist.AsOut());
    auto stream = CreateMemoryStream();
    persist->Save(stream.Get(), true);
    std::vector<uint8_t> body = stream->TakeData();
    const auto total = static_cast<uint32_t>(body.size() + 4);
    std::vector<uint8_t> frame(total);
    for (size_t i = 0; i < 4; ++i) {
        frame[i] = static_cast<uint8_t>(total >> (8 * i));
    }
    std::copy(body.begin(), body.end(), frame.begin() + 4);
    return frame;
}

} // namespace orq::testsupport
