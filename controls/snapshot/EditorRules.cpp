/*
 * Holds the arithmetic behind the sliders, the zoom display, the depth list and the gamma text as
 * plain functions without shared state. GammaText and GammaValueOf are a pair: what one writes,
 * the other reads back.
 */
#include "controls/snapshot/EditorRules.h"

#include "ui/ScrollNotices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kxsnap {

// Steps are limited only on the side they move towards, so current must already lie within the
// range. For gamma, 390 plus a page of 40 stops at 400.
int ScrollValue(int code, int current, int thumbPosition, const SliderRange& range) {
    switch (code) {
    case ui::SB_LINELEFT:
        return std::max(range.minimum, current - range.line);
    case ui::SB_LINERIGHT:
        return std::min(range.maximum, current + range.line);
    case ui::SB_PAGELEFT:
        return std::max(range.minimum, current - range.page);
    case ui::SB_PAGERIGHT:
        return std::min(range.maximum, current + range.page);
    case ui::SB_THUMBTRACK:
        return std::clamp(thumbPosition, range.minimum, range.maximum);
    case ui::SB_LEFT:
        return range.minimum;
    case ui::SB_RIGHT:
        return range.maximum;
    default:
        return current;
    }
}

ZoomDisplay ZoomDisplayOf(int percent) {
    ZoomDisplay d;
    d.percent = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
    d.zoomInEnabled = d.percent < kMaxZoomPercent;
    d.zoomOutEnabled = d.percent > kMinZoomPercent;
    d.text = std::to_string(d.percent) + "%";
    return d;
}

int ColorResSelectionOf(int bitsPerPixel) {
    // A depth of 32 gives 3 and is limited to 2; a depth of 1 gives -1 and is raised to 0.
    return std::clamp(bitsPerPixel / 8 - 1, 0, 2);
}

std::string GammaText(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%5.2f", value / 100.0);
    return buffer;
}

int GammaValueOf(const std::string& text, int fallback) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) {
        return fallback;
    }
    // Rounding is needed because 0.29 * 100.0 falls just below 29 and truncation would give 28.
    const long scaled = std::lround(v * 100.0);
    if (scaled < 1 || scaled > 400) {
        return fallback;
    }
    return static_cast<int>(scaled);
}

} // namespace kxsnap
