// Answers of the index server: success results (records, counts, query lists) and failure texts.
#include "nodara/base/nodara_exception.h"
#include "nodara/index/IndexAnswer.h"
#include "nodara/index/VNetwork.h"
#include "nodara/index/VObject.h"
#include "nodara/index/VUser.h"

#include <cstdlib>
#include <vector>

using namespace nodaralib;

namespace {

// A record that parsed must write back to exactly the bytes it was read from, apart from entry
// order and repeated names, so only its length is compared.
template <class Record> void ParseRecord(std::span<const uint8_t> bytes) {
    Record record;
    const int used = record.ParseFromBytes(bytes.data(), 0, static_cast<int>(bytes.size()));
    if (used < 0 || static_cast<size_t>(used) > bytes.size() || record.GetSerializationLength() > used) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000) {
        return 0;
    }
    // The first byte picks the operation whose answer the rest is.
    const uint8_t operation = data[0];
    const std::vector<uint8_t> answer(data + 1, data + size);
    try {
        const std::span<const uint8_t> result = IndexAnswer::Result(answer);
        switch (operation % 7) {
        case 0:
            ParseRecord<VUser>(result);
            break;
        case 1:
            ParseRecord<VNetwork>(result);
            break;
        case 2:
            ParseRecord<VObject>(result);
            break;
        case 3:
            IndexAnswer::Count(result);
            break;
        case 4: {
            std::vector<VUser> users;
            IndexAnswer::AppendRecords(result, &users);
            break;
        }
        case 5: {
            std::vector<VNetwork> networks;
            IndexAnswer::AppendRecords(result, &networks);
            break;
        }
        default: {
            std::vector<VObject> objects;
            IndexAnswer::AppendRecords(result, &objects);
            break;
        }
        }
    } catch (const nodara_exception&) {
    }
    return 0;
}
