// Rendezvous messages whose peer-list attributes (code 6) hold many records, most of them empty
// (2 bytes each), as a hostile checkpoint server sends them in one frame of up to 1 MiB. The input
// shapes the frame: per list attribute, a run length of empty records, then up to 64 bytes of the
// input as further record bytes; sixteen attributes at most. Parsing must stay within the bound
// of peers per message, whatever the lists hold.
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/CheckPointMessage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> frame = {0, 0, 0, 0, 15, 1, 0, 124};
    size_t pos = 0;
    for (int attribute = 0; attribute < 16 && pos + 2 <= size; ++attribute) {
        const size_t empties = static_cast<size_t>(data[pos] | (data[pos + 1] << 8)) % 32768;
        pos += 2;
        std::vector<uint8_t> list;
        const size_t own = std::min<size_t>(size - pos, 64);
        list.insert(list.end(), data + pos, data + pos + own);
        pos += own;
        while (list.size() + 2 <= 65535 && empties * 2 > list.size() - own) {
            list.push_back(2);
            list.push_back(0);
        }
        frame.push_back(6);
        frame.push_back(static_cast<uint8_t>(list.size()));
        frame.push_back(static_cast<uint8_t>(list.size() >> 8));
        frame.insert(frame.end(), list.begin(), list.end());
    }
    nodaralib::CheckPointMessage message;
    try {
        message.Parse(frame.data(), 0, static_cast<int>(frame.size()));
    } catch (const nodaralib::nodara_exception&) {
    }
    if (message.peers.size() > nodaralib::CheckPointMessage::MaxPeers) {
        std::abort();
    }
    return 0;
}
