/*
 * Decides a camera drop: a missing tile, window or session means nothing, and an existing showing
 * wins over a new assignment.
 */
#include "client/view/CameraTreeRules.h"

namespace cameratree {

DropAction DecideDrop(int tile, int tileWindow, bool sessionFound, int shownIn) {
    if (tile < 0 || tileWindow < 0 || !sessionFound) {
        return {};
    }
    if (shownIn != -1) {
        return {DropAction::Kind::ShowExisting, tile, shownIn};
    }
    return {DropAction::Kind::AssignToTile, tile, tileWindow};
}

} // namespace cameratree
