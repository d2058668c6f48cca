#pragma once

#include <cstdint>
#include <string>

// The control's own texts by string id (its ids clash with the program's, so
// the table is the control's, not the program's). "TaskoWizRC.tsv" beside
// the library replaces texts by id.
namespace taskowiz {

std::string Text(uint32_t id);
// The control's library folder (where its language file is looked for).
std::string LibraryFolder();

} // namespace taskowiz
