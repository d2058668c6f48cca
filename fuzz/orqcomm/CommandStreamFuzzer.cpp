// The command reader on arbitrary bytes: it must fail cleanly, never read past
// the end or allocate more than the bytes it was given allow.
#include "orqcomm/NetworkCommand.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto command = orq::CreateNetworkCommand();
    plat::com::ComPtr<plat::com::IPersistStreamInit> persist;
    command->QueryInterface(plat::com::IID_IPersistStreamInit, persist.AsOut());
    auto stream = plat::com::CreateMemoryStream(std::vector<uint8_t>(data, data + size));
    if (plat::com::Succeeded(persist->Load(stream.Get()))) {
        // What loads must save again.
        auto out = plat::com::CreateMemoryStream();
        persist->Save(out.Get(), true);
    }
    return 0;
}
