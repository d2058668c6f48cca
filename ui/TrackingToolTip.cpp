/*
 * Shows a small label window beside the pointer while it moves over a watched widget. The event
 * filter turns mouse moves into TrackPosition calls, which ask the source for a text and then
 * place or hide the label. Leaving or hiding the widget hides the label as well.
 */
#include "ui/TrackingToolTip.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace ui {

TrackingToolTip::TrackingToolTip(QWidget& area, TextSource source)
    : QObject(&area), m_area(area), m_source(std::move(source)), m_tip(std::make_unique<QLabel>())
{
    m_tip->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // Plain text keeps characters such as "<" in a source's text from being read as markup.
    m_tip->setTextFormat(Qt::PlainText);
    m_tip->setForegroundRole(QPalette::ToolTipText);
    m_tip->setBackgroundRole(QPalette::ToolTipBase);
    m_tip->setAutoFillBackground(true);
    m_tip->setMargin(2);
    // Without tracking, Qt sends move events only while a mouse button is held.
    area.setMouseTracking(true);
    area.installEventFilter(this);
}

TrackingToolTip::~TrackingToolTip() = default;

void TrackingToolTip::Activate(bool active)
{
    m_active = active;
    if (!active) {
        Hide();
    }
}

void TrackingToolTip::TrackPosition(int x, int y)
{
    // An inactive tip does not ask the source at all; the empty text leads to the hiding branch.
    const std::string text = m_active && m_source ? m_source(x, y) : std::string();
    if (text.empty()) {
        Hide();
        return;
    }
    m_tip->setText(QString::fromStdString(text));
    // Resized for the new text before it is placed. A pointer at (100, 50) puts the corner at
    // (112, 68) in the area, then mapped to the screen.
    m_tip->adjustSize();
    m_tip->move(m_area.mapToGlobal(QPoint(x + kOffsetX, y + kOffsetY)));
    m_tip->show();
    m_tip->raise();
}

void TrackingToolTip::Hide()
{
    m_tip->hide();
}

bool TrackingToolTip::IsShown() const
{
    return m_tip->isVisible();
}

std::string TrackingToolTip::Text() const
{
    return m_tip->text().toStdString();
}

QPoint TrackingToolTip::ScreenPosition() const
{
    return m_tip->pos();
}

bool TrackingToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_area) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            TrackPosition(point.x(), point.y());
            break;
        }
        case QEvent::Leave:
        case QEvent::Hide:
            Hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
