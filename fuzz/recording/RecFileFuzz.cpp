// Recording file header and tables from arbitrary bytes (files come from
// archives, discs and hosts), and the scan of a file left open.
#include "client/recording/RecFileReader.h"
#include "client/recording/RecRecovery.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (RecEntryForm form : {RecEntryForm::FileTable, RecEntryForm::CommonReader}) {
        CRecMemorySource src(std::span<const uint8_t>(data, size));
        RecFileLayout layout;
        if (ReadRecFileLayout(src, layout, form) != RecReadResult::Ok) {
            continue;
        }
        std::vector<tagRECTABLEENTRY540> table;
        ReadRecTable(src, layout, table);
        std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
        ReadSoundTables(src, layout, sound);
    }
    CRecMemorySource src(std::span<const uint8_t>(data, size));
    RecOpenFileScan scan;
    ScanOpenRecFile(src, scan);
    return 0;
}
