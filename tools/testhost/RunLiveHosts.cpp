// Starts live test hosts on loopback ports for trying the desk by hand:
//   kx_livehosts [hosts] [cameras] [frames per second]
// Prints one line per host ("host <n> port <port>") and runs until stdin ends
// or the process is stopped.
#include "tools/testhost/LiveHost.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    const int hosts = argc > 1 ? std::atoi(argv[1]) : 2;
    const int cameras = argc > 2 ? std::atoi(argv[2]) : 4;
    const int fps = argc > 3 ? std::atoi(argv[3]) : 25;
    if (hosts < 1 || cameras < 1 || cameras > 64 || fps < 1) {
        std::fprintf(stderr, "usage: %s [hosts] [cameras 1..64] [frames per second]\n", argv[0]);
        return 2;
    }
    std::vector<std::unique_ptr<testhost::LiveHost>> live;
    for (int h = 0; h < hosts; ++h) {
        testhost::LiveHost::Options options;
        options.cameras = cameras;
        options.framesPerSecond = fps;
        options.systemId = 4711 + static_cast<uint32_t>(h);
        options.colour = h * cameras;
        live.push_back(std::make_unique<testhost::LiveHost>(options));
        std::printf("host %d port %u\n", h + 1, static_cast<unsigned>(live.back()->Port()));
    }
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
