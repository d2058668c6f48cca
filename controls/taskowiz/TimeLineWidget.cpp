/*
 * Draws a day as a strip of coloured bands and turns pointer positions into minutes. The owner
 * stores spans and bounds, and paintEvent has PaintBands work out the bands from them and the
 * present size. The setters only store, so a repaint has to be asked for separately.
 */
#include "controls/taskowiz/TimeLineWidget.h"

#include "controls/taskowiz/rules/TimeLine.h"
#include "ui/ControlId.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <ctime>

namespace taskowiz {

namespace {

QColor ColourOf(Fill fill) {
    switch (fill) {
    case Fill::Archive:
        return QColor(0, 0, 255);
    case Fill::Recording:
        return QColor(255, 0, 0);
    case Fill::Selection:
        return QColor(55, 5, 133);
    default:
        return QColor(255, 255, 255);
    }
}

} // namespace

TimeLineWidget::TimeLineWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TimeLine"));
    ui::SetControlId(this, kControlId);
    // Without tracking Qt reports moves only while a button is held, and the tip would not follow
    // the pointer.
    setMouseTracking(true);
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The bounds stay as they are; SetBounds changes them.
void TimeLineWidget::Clear() {
    m_recordings.clear();
    m_archives.clear();
}

void TimeLineWidget::SetBounds(int lowerBound, int currentMinute) {
    m_lowerBound = lowerBound;
    m_current = currentMinute;
}

int TimeLineWidget::MinuteToX(int minute) const {
    return taskowiz::MinuteToX(width(), minute);
}

int TimeLineWidget::XToMinute(int x) const {
    return taskowiz::XToMinute(width(), x);
}

void TimeLineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const Band& band : PaintBands(width(), height(), m_archives, m_recordings, m_lowerBound, m_current)) {
        // A band's right and bottom are exclusive while QRect's corners are inclusive: a band from
        // 10 to 20 fills pixels 10 to 19.
        painter.fillRect(QRect(QPoint(band.left, band.top), QPoint(band.right - 1, band.bottom - 1)),
                         ColourOf(band.fill));
    }
}

void TimeLineWidget::mouseMoveEvent(QMouseEvent* event) {
    const int minute = XToMinute(event->position().toPoint().x());
    std::tm tm{};
    // Minute 870 gives 14:30 and the tip 02:30 PM; the remainder turns minute 1440 into hour 0.
    tm.tm_hour = (minute / 60) % 24;
    tm.tm_min = minute % 60;
    char text[32] = {};
    std::strftime(text, sizeof text, "%I:%M %p", &tm);
    QToolTip::showText(event->globalPosition().toPoint(), QString::fromLatin1(text), this);
    QWidget::mouseMoveEvent(event);
}

void TimeLineWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick) {
        const int x = event->position().toPoint().x();
        onClick(XToMinute(x), x);
    }
    QWidget::mousePressEvent(event);
}

void TimeLineWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResized) {
        onResized();
    }
}

} // namespace taskowiz
