#include "player/AppGlobals.h"

#include "client/core/ProgramGlobals.h"
#include "client/recording/RecManager.h"
#include "player/ViewerRules.h"

namespace kxviewer {

namespace {
// Right after the program-wide texts exist and before any other global is
// made (any of which may read a setting), the player's key and title replace
// the client's.
struct PlayerIdentity {
    PlayerIdentity() {
        g_strSettingsKey = kSettingsKey;
        g_strProductName = kBuiltInTitle;
    }
};
__attribute__((init_priority(102))) PlayerIdentity g_identity;
} // namespace

std::string g_strOpenFileName;

CRecManager& RecManager() {
    return GetRecManager();
}

} // namespace kxviewer
