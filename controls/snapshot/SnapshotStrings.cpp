/*
 * Serves the control's texts by id, loading the built-in table and then the language file on first
 * use; that order lets the file's entries replace built-in ones.
 */
#include "controls/snapshot/SnapshotStrings.h"

#include "client/core/ModulePath.h"
#include "ui/StringTable.h"

#include <mutex>
#include <string_view>

namespace ui {
std::string_view KXSnapshotStringsText();
}

namespace kxsnap {

void LoadSnapshotStrings() {
    static std::once_flag once;
    std::call_once(once, [] {
        ui::Strings().Load(ui::KXSnapshotStringsText());
        ui::Strings().LoadLanguageFile(GetModuleFolder() + "/KXSnapshotRC.tsv");
    });
}

std::string Text(uint32_t id) {
    LoadSnapshotStrings();
    return ui::Strings().Get(id);
}

} // namespace kxsnap
