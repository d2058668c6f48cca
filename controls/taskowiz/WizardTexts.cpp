/*
 * Looks up the control's texts in a table that is filled on first use from the built-in strings
 * and then from a language file beside the library.
 */
#include "controls/taskowiz/WizardTexts.h"

#include "ui/StringTable.h"

#include <dlfcn.h>

#include <string_view>

namespace ui {
std::string_view TaskoWizStringsText();
}

namespace taskowiz {

namespace {

const ui::StringTable& Table() {
    static const ui::StringTable table = [] {
        ui::StringTable t;
        // The built-in texts go in first, so that the language file can replace them by id.
        t.Load(ui::TaskoWizStringsText());
        const std::string folder = LibraryFolder();
        if (!folder.empty()) {
            // Missing is fine: the control's own texts stay.
            t.LoadLanguageFile(folder + "/TaskoWizRC.tsv");
        }
        return t;
    }();
    return table;
}

} // namespace

std::string Text(uint32_t id) {
    return Table().Get(id);
}

std::string LibraryFolder() {
    Dl_info info{};
    // The address of a function in this library makes dladdr name the library's file, not the
    // program's.
    if (dladdr(reinterpret_cast<const void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace taskowiz
