/*
 * Works out where the main frame opens from the saved settings and the desktop's size, without
 * touching a window. The monitor lookup is passed in and is asked only for theme 1.
 */
#include "client/shell/FramePlacement.h"

namespace {
constexpr int kWidth = 700;
constexpr int kHeight = 575;
constexpr int kEdgeMargin = 100;
} // namespace

FramePlacement ComputeFramePlacement(const FramePlacementInput& input, const MonitorLookup& monitor) {
    FramePlacement placement;
    if (input.theme == 1) {
        const std::optional<MonitorRect> rect = monitor ? monitor(input.defaultMonitor) : std::nullopt;
        if (!rect) {
            placement.useDefault = true;
            return placement;
        }
        placement.left = rect->left;
        placement.top = rect->top;
        placement.width = rect->right - rect->left;
        placement.height = rect->bottom - rect->top;
        return placement;
    }
    placement.width = kWidth;
    placement.height = kHeight;
    placement.left = input.savedLeft;
    placement.top = input.savedTop;
    // Keeps the left edge at least 100 pixels short of the desktop's right: with right at 1920 a
    // saved 1820 stays, while 1821 becomes 10.
    if (placement.left < 0 || placement.left > input.desktop.right - kEdgeMargin) {
        placement.left = 10;
    }
    if (placement.top < 0 || placement.top > input.desktop.bottom - kEdgeMargin) {
        placement.top = 0;
    }
    return placement;
}
