// The frame assembler on arbitrary bytes from a peer: length words of any
// value, frames cut anywhere, bodies that do not decode. It must end the
// connection cleanly, never read past a frame or allocate beyond the cap.
#include "orqcomm/Channel.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class Owner : public orq::Channel::Owner {
public:
    void FireReceived(orq::IOrqNetworkCommand* command) override {
        int32_t code = 0;
        command->get_Code(&code);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0; // more than the socket pair holds without a reader
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    plat::Socket reader(fds[0]);
    plat::Socket writer(fds[1]);
    writer.SetSendBufferSize(256 * 1024);
    // The first byte splits the input into two deliveries, as two data events.
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    orq::Channel channel;
    Owner owner;
    if (writer.Send(data, cut) >= 0 && plat::com::Succeeded(channel.Receive(reader, owner))) {
        if (writer.Send(data + cut, size - cut) >= 0) {
            channel.Receive(reader, owner);
        }
    }
    return 0;
}
