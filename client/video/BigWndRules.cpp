/*
 * Pure decisions for the large window: sizes go in and rectangles come out, and plain input
 * structs become menu and button states. Nothing is stored between calls, and the menu decision
 * reuses the factor table for its check mark.
 */
#include "client/video/BigWndRules.h"

namespace bigwnd {

namespace {

constexpr int kFactors[] = {1, 2, 3, 4, 5, 6, 8, 10};

} // namespace

Geometry Layout(int width, int height) {
    // Width 320 and height 270 give p = 238, the separator at 238..242, and both buttons from y
    // 245 to 264.
    Geometry g;
    g.pictureHeight = static_cast<int>(width * 0.75 - 2.0);
    const int p = g.pictureHeight;
    g.separator = CRect{0, p, width, p + 4};
    g.accelerate = CRect{width / 2 + 70, p + 7, width - 5, height - 6};
    g.ptz = CRect{width - 160, p + 7, width - 100, height - 6};
    return g;
}

int FactorOfZoomItem(int id) {
    // The id's offset indexes the table: 786 gives entry 6, factor 8.
    return id >= kZoomNone && id <= kZoomLast ? kFactors[id - kZoomNone] : 0;
}

int ZoomItemOfFactor(int factor) {
    for (int i = 0; i < 8; ++i) {
        if (kFactors[i] == factor) {
            return kZoomNone + i;
        }
    }
    return 0;
}

MenuState DecideMenu(const MenuInputs& in, int x, int y) {
    MenuState m;
    if (in.selectedCamera < 0 || x > kPictureWidth || y > kPictureHeight) {
        return m;
    }
    m.checkedItem = ZoomItemOfFactor(in.zoomFactor);
    // Outside playback, a missing right disables the item only while something is connected.
    m.pictureAdjustEnabled = !in.playback && !(in.anyConnected && !in.pictureAdjustRight);
    m.show = in.playback || in.connectionState == 2;
    return m;
}

ButtonState DecideButtons(const ButtonInputs& in) {
    ButtonState b;
    b.accelerateShown = in.anyLoggedIn;
    b.decelerateText = in.accelerated;
    b.ptzShown = in.liveCamera >= 0 && in.ptzDeviceType != 0 && !in.playback;
    b.ptzEnabled = in.canControlPTZ && !in.pictureDialogOpen;
    return b;
}

} // namespace bigwnd
