/*
 * Draws the texts, notices and selection frame that lie over a tile's picture. NeedsOverlay tells
 * from the settings and the playback or recording state whether a tile has something to write, and
 * DrawOverlays then writes it with the painter it is given. Corner texts stack through the line
 * counters in the core, which DrawOverlays resets at the start of each drawing, while the live
 * notices use NoticeOffset to keep clear of them. The blink counter of the accelerated notice is
 * shared by all tiles.
 */
#include "client/video/TileOverlays.h"

#include "client/video/VWnd.h"
#include "ui/ColorRef.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace tile_overlay {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kMessageColour(100, 0, 0);
const QColor kTextColour(255, 255, 240);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// One blink phase for every tile of the program.
std::atomic<int> g_acceleratedCounter{0};

QFont MakeFont(const char* family, int pixelHeight, int weight) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, not points, keeps the text height independent of the screen's resolution
    // setting, which the fixed pixel offsets below rely on.
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

const QFont& TileFont() {
    // Built at first use rather than at program start, because fonts need the Qt application
    // object to exist. Initialising a local static is thread-safe, so tiles drawn on different
    // threads can share it.
    static const QFont font = MakeFont("MS Sans Serif", 12, 600);
    return font;
}
const QFont& SmallNoticeFont() {
    static const QFont font = MakeFont("Arial", 9, 700);
    return font;
}
const QFont& LargeNoticeFont() {
    static const QFont font = MakeFont("Arial", 14, 900);
    return font;
}

// Text drawn with its top at y, as the text-out call places it.
void TextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

std::string FormatTime(const plat::SYSTEMTIME& t) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. An unset
    // month of 0 stays 0 instead of becoming -1, which would be out of range for strftime.
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth > 0 ? t.wMonth - 1 : 0;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_wday = t.wDayOfWeek;
    tm.tm_isdst = -1;
    char text[128] = {};
    std::strftime(text, sizeof text, "%x %X", &tm);
    return text;
}

// True when the format has exactly one conversion and it takes an int, so
// that a replaced text cannot make the formatting read what is not there.
bool IsSingleIntFormat(const std::string& format) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        // Flags and width digits are skipped, so "%3d" passes. A precision, a '*', a second 'l' or
        // a '%' at the very end stops the scan at something other than 'd' or 'i', and the format
        // is refused.
        size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0123456789").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        if (j < format.size() && format[j] == 'l') {
            ++j; // "%ld": the value goes as a long
        }
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'i')) {
            return false;
        }
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

// printf-like formatting of a string-table format with one number; the
// table's entries are not speed formats in every language, so one that is not
// gives way to the tile's own.
std::string FormatNumber(const std::string& format, const char* fallback, int value) {
    // The conditional yields a temporary string whichever side is chosen; binding it to a const
    // reference keeps it alive until the function returns.
    const std::string& used = IsSingleIntFormat(format) ? format : std::string(fallback);
    char text[256] = {};
    if (used.find("%l") != std::string::npos) {
        std::snprintf(text, sizeof text, used.c_str(), static_cast<long>(value));
    } else {
        std::snprintf(text, sizeof text, used.c_str(), value);
    }
    return text;
}

} // namespace

QColor TitleColour(const VWndCameraState& state, const CVWnd& window) {
    // An alarmed window's title blinks between the two title colours; any
    // other keeps the tile's text colour.
    if (state.bAlarmActive != 0 && state.bVisualWarning != 0) {
        return ui::FromColorRef(window.IsCaptionNormal() ? kCaptionNormalColour : kCaptionAlarmColour);
    }
    return kTextColour;
}

bool NeedsOverlay(const Context& context, CVWnd& window) {
    if (context.settings.cameraNotifyEnable || context.settings.dateTimeNotifyEnable) {
        return true;
    }
    if (context.playback) {
        // Speeds 1 and -1 get no note, which matches the limits in DrawOverlays. The recording and
        // accelerated notices belong to live view, so playback is decided here.
        return std::abs(context.playState) > 1;
    }
    if (context.recording && window.IsRecordingAllowed() != 0 && context.settings.recNotifyEnable) {
        return true;
    }
    if (context.acceleratedMode && window.GetState().bAccelerated != 0) {
        return true;
    }
    return context.settings.recNotifyEnable && context.canControl;
}

int32_t NoticeOffset(const FullScreenSettings& settings, int corner) {
    // With the camera name and the time both in this corner the result is 2 + 14 + 14 = 30.
    int32_t offset = 2;
    if (settings.cameraNotifyEnable && settings.cameraNotifyPos == corner) {
        offset += 14;
    }
    if (settings.dateTimeNotifyEnable && settings.dateTimeNotifyPos == corner) {
        offset += 14;
    }
    return offset;
}

void DrawCornerText(QPainter& painter, CBaseWndCore& core, int corner, const std::string& text) {
    DrawCornerTextIn(painter, core, corner, text, kTextColour);
}

void DrawCornerTextIn(QPainter& painter, CBaseWndCore& core, int corner, const std::string& text,
                      const QColor& colour) {
    const QString qtext = QString::fromStdString(text);
    const QFontMetrics metrics = painter.fontMetrics();
    const int tw = metrics.horizontalAdvance(qtext);
    const int th = metrics.height();
    const int W = core.m_nClientWidth;
    const int H = core.m_nClientHeight;
    // The mask keeps the index inside the four counters. Corners 0 and 1 are top left and top
    // right, 2 and 3 bottom left and bottom right.
    const size_t c = static_cast<size_t>(corner & 3);
    const int lines = core.m_nCornerLines[c]++;
    const int x = (corner == 1 || corner == 3) ? W - tw - 2 : 2;
    // Top corners grow downwards and bottom corners upwards. With a text height of 14 and a client
    // height of 240, lines start at 0 and 16 at the top, or at 224 and 208 at the bottom.
    const int y = corner >= 2 ? H - (lines + 1) * (th + 2) : (th + 2) * lines;
    const QPen previous = painter.pen();
    painter.setPen(Qt::black);
    // Four black copies, each shifted one pixel diagonally, form the outline. The coloured text
    // must come last or they would cover it.
    for (const auto& [dx, dy] : {std::pair{-1, -1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{1, 1}}) {
        TextAt(painter, x + dx, y + dy, qtext);
    }
    painter.setPen(colour);
    TextAt(painter, x, y, qtext);
    painter.setPen(previous);
}

void DrawOverlays(QPainter& painter, CBaseWndCore& core, const Context& context, CVWnd& window,
                  IFullScreenServices& services) {
    const FullScreenSettings& s = context.settings;
    const int W = core.m_nClientWidth;
    const int H = core.m_nClientHeight;
    painter.save();
    painter.setFont(TileFont());
    // Without this reset the lines would move further from their corner at each redraw. The name
    // is drawn before the time, so it takes the line nearest the edge when both share a corner.
    core.m_nCornerLines = {};
    const VWndCameraState state = window.GetState();
    if (s.cameraNotifyEnable && W > kMinNotifyWidth) {
        const std::string name = context.playback ? state.strPlaybackCaption : state.strCameraName;
        DrawCornerTextIn(painter, core, s.cameraNotifyPos, name, TitleColour(state, window));
    }
    if (s.dateTimeNotifyEnable && W > kMinNotifyWidth) {
        const plat::SYSTEMTIME time = context.playback ? services.GetPlayTime() : window.GetFrameTime();
        DrawCornerText(painter, core, s.dateTimeNotifyPos, FormatTime(time));
    }
    if (!context.playback) {
        painter.setFont(SmallNoticeFont());
        painter.setPen(kRed);
        const QString rec = QString::fromStdString(services.GetString(kRecStringId));
        const int tw = painter.fontMetrics().horizontalAdvance(rec);
        const int th = painter.fontMetrics().height();
        if (context.recording && s.recNotifyEnable) {
            // Placed above any corner texts: with a height of 240, a text height of 11 and only
            // the time in corner 3, the top is at 240 - 11 - 16 = 213.
            TextAt(painter, W - tw - 7, H - th - NoticeOffset(s, 3), rec);
        }
        if (s.recNotifyEnable && context.canControl) {
            painter.setPen(kBlue);
            TextAt(painter, 5, H - th - NoticeOffset(s, 2), rec);
            // Back to red, because the accelerated notice below uses the current pen.
            painter.setPen(kRed);
        }
        if (context.acceleratedMode && state.bAccelerated != 0) {
            // Counts drawings, not time: 1 to 5 show nothing, 6 to 11 show the notice, and 11 also
            // starts the cycle again. Since every accelerated tile adds to the same counter, more
            // tiles make it blink faster. It is atomic because tiles may be drawn on different
            // threads.
            const int count = ++g_acceleratedCounter;
            if (count > 5) {
                painter.setFont(LargeNoticeFont());
                const QString text = QString::fromStdString(services.GetString(kAcceleratedStringId));
                TextAt(painter, W - painter.fontMetrics().horizontalAdvance(text) - 10, 8, text);
            }
            if (count > 10) {
                g_acceleratedCounter = 0;
            }
        }
    } else {
        painter.setFont(LargeNoticeFont());
        painter.setPen(kRed);
        std::string text;
        if (context.playState >= 2) {
            text = FormatNumber(services.GetString(kForwardSpeedStringId), "x%d", context.playState);
        } else if (context.playState < -1) {
            // The sign is carried by the format, so the number is passed as positive: with the
            // fallback, -4 gives "-x4".
            text = FormatNumber(services.GetString(kBackwardSpeedStringId), "-x%d", -context.playState);
        }
        if (!text.empty()) {
            const QString qtext = QString::fromStdString(text);
            // Moves down 15 pixels for each text already in the top-right corner, so two lines
            // there put the note at 30.
            TextAt(painter, W - painter.fontMetrics().horizontalAdvance(qtext) - 2, 15 * core.m_nCornerLines[1],
                   qtext);
        }
    }
    painter.restore();
}

void DrawSelectionFrame(QPainter& painter, int width, int height) {
    painter.save();
    painter.setPen(QPen(kBlue, 4, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // The first point is repeated at the end because a polyline does not close itself.
    const QPoint corners[] = {{0, 0}, {width - 1, 0}, {width - 1, height - 1}, {0, height - 1}, {0, 0}};
    painter.drawPolyline(corners, 5);
    painter.restore();
}

void DrawMessage(QImage& frame, const std::string& text) {
    frame.fill(kGrey);
    if (text.empty()) {
        return;
    }
    QPainter painter(&frame);
    painter.setFont(TileFont());
    painter.setPen(kMessageColour);
    // The start is a fixed 100 pixels from the right edge, not measured from the text: in a frame
    // 320 wide it is 220.
    TextAt(painter, frame.width() - 100, 5, QString::fromStdString(text));
}

void ResetAcceleratedBlink() {
    g_acceleratedCounter = 0;
}

} // namespace tile_overlay
