// The saved views reader on arbitrary database bytes, as a damaged or foreign
// "management.db" would give them.
#include "client/view/SavedViews.h"
#include "platform/db/SqliteDb.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::SqliteDb db;
    if (!db.OpenFromBytes({data, size})) {
        return 0;
    }
    std::string error;
    for (const SavedView& view : ReadSavedViewsFrom(db, &error)) {
        if (view.name.size() > kMaxViewNameChars) {
            __builtin_trap();
        }
    }
    return 0;
}
