#include "ui/StringTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A language file is whatever sits beside the program. Whatever it holds, a
// text that is a format keeps its default's conversions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view lines(reinterpret_cast<const char*>(data), size);
    ui::StringTable table;
    table.Load("1\tCamera %d of %s\n2\tPlain text\n3\tbetween %1 and %2\n4\t%ld%%\n");
    table.LoadLanguage(lines);
    const char* defaults[] = {"Camera %d of %s", "Plain text", "between %1 and %2", "%ld%%"};
    for (uint32_t id = 1; id <= 4; ++id) {
        if (!ui::SameConversions(table.Get(id), defaults[id - 1])) {
            __builtin_trap();
        }
    }
    (void)ui::FormatText(std::string(lines), {"a", "b"});
    return 0;
}
