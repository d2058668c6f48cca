// Recording file header and tables from arbitrary bytes (files come from
// archives, discs and hosts).
#include "client/recording/RecFileReader.h"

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
    return 0;
}
