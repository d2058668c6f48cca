#pragma once

#include <string>

// Rules of the image editor and its adjustment dialogs that need no window.
namespace kxsnap {

// A slider's range and steps as the adjustment dialogs handle them.
struct SliderRange {
    int minimum = 0;
    int maximum = 100;
    int line = 1;
    int page = 10;
};

// The value a scroll code leads to from current: line and page steps stay
// within the range, THUMBTRACK takes the reported position (clamped), LEFT
// and RIGHT the ends; THUMBPOSITION, ENDSCROLL and unknown codes keep it.
int ScrollValue(int code, int current, int thumbPosition, const SliderRange& range);

// The editor's zoom limits and what the zoom display shows for a zoom.
inline constexpr int kMinZoomPercent = 10;
inline constexpr int kMaxZoomPercent = 500;
struct ZoomDisplay {
    int percent = 100;       // the zoom, clamped into the limits
    bool zoomInEnabled = true;
    bool zoomOutEnabled = true;
    std::string text;        // "%d%%"
};
ZoomDisplay ZoomDisplayOf(int percent);

// The colour-resolution list's first choice for a picture depth: 8, 16 and
// 24 bits select entries 0, 1 and 2 (deeper pictures the last).
int ColorResSelectionOf(int bitsPerPixel);
// The depth a list entry stands for.
inline int ColorResBitsOf(int selection) { return selection * 8 + 8; }

// The gamma edit's text for a slider value (100 = 1.00): "%5.2f".
std::string GammaText(int value);
// The slider value of a gamma text ("1.00" -> 100), or fallback when the
// text is no number within 0.01..4.00.
int GammaValueOf(const std::string& text, int fallback);

} // namespace kxsnap
