#pragma once

#include "client/video/BaseWndCore.h"
#include "client/video/FullScreenServices.h"

#include <string>

class CVWnd;
struct VWndCameraState;
class QColor;
class QImage;
class QPainter;

// The texts a full-screen tile writes over its picture: camera name, time,
// recording and accelerated notices, playback speed. Drawn on whichever thread
// draws the tile, after the camera window's picture lock was released.
namespace tile_overlay {

inline constexpr uint32_t kRecStringId = 363;
inline constexpr uint32_t kNotRecordedStringId = 461;
inline constexpr uint32_t kCameraOffStringId = 462;
inline constexpr uint32_t kAcceleratedStringId = 463;
// The playback speed notes ("FF %ldx", "FR %ldx").
inline constexpr uint32_t kForwardSpeedStringId = 61240;
inline constexpr uint32_t kBackwardSpeedStringId = 61241;
// Tiles this wide or narrower show no camera name and no time.
inline constexpr int kMinNotifyWidth = 180;

// What the overlays of one drawing need, read once before drawing.
struct Context {
    FullScreenSettings settings;
    bool playback = false;
    int32_t playState = 0;
    bool recording = false;
    bool acceleratedMode = false;
    bool canControl = false;
};

// The tile needs the memory target (overlays or selection frame) for this camera.
bool NeedsOverlay(const Context& context, CVWnd& window);

// The offset above the bottom edge of a corner's notice: 2, plus 14 per notify
// text placed in that corner.
int32_t NoticeOffset(const FullScreenSettings& settings, int corner);

// Writes text at a corner below or above the texts already there (the core's
// corner line counters), outlined in black.
void DrawCornerText(QPainter& painter, CBaseWndCore& core, int corner, const std::string& text);
// The same in a colour of its own.
void DrawCornerTextIn(QPainter& painter, CBaseWndCore& core, int corner, const std::string& text,
                      const QColor& colour);

// The colour of the camera name on a tile: the blinking title colours while
// the window is alarmed with a visual warning, else the usual text colour.
QColor TitleColour(const VWndCameraState& state, const CVWnd& window);

void DrawOverlays(QPainter& painter, CBaseWndCore& core, const Context& context, CVWnd& window,
                  IFullScreenServices& services);

// The blue 4-pixel frame of the selected tile.
void DrawSelectionFrame(QPainter& painter, int width, int height);

// Fills the frame grey and writes a dark red message near the top-right corner.
void DrawMessage(QImage& frame, const std::string& text);

// Resets the blink phase of the accelerated notice (tests).
void ResetAcceleratedBlink();

} // namespace tile_overlay
