/*
 * Shows a small status strip with an icon, a bit-rate text and a date text at fixed offsets. The
 * constructor builds the three labels, puts up the idle icon and shows the window; later calls
 * only change what the labels hold. Timer ticks are passed to a handler that the owner installs.
 */
#include "client/view/gui/CallWinWnd.h"

#include "ui/ColorRef.h"
#include "ui/ControlMap.h"
#include "ui/StringTable.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// The two 16 x 16 status pictures: a lit link when connected, a grey one when idle.
QPixmap StatusPicture(bool connected) {
    QPixmap picture(16, 16);
    // A new QPixmap starts with undefined pixels, so it is cleared before anything is painted.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = connected ? QColor(40, 200, 60) : QColor(150, 150, 150);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
    p.drawEllipse(QRectF(7.5, 4.5, 7, 7));
    // The idle picture also gets a red slash across the link.
    if (!connected) {
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
    }
    return picture;
}

QLabel* MakeField(QWidget* parent, int id, const QRect& rect, Qt::Alignment align, const QFont& font) {
    auto* label = new QLabel(parent);
    ui::SetControlId(label, id);
    label->setGeometry(rect);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setFont(font);
    return label;
}

} // namespace

CCallWinWnd::CCallWinWnd(QWidget* parent, int x, int y, int width, int height) : QWidget(parent) {
    setWindowTitle("PlaySlider");
    setGeometry(x, y, width, height);
    // Without this a child widget would not paint the palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::FromColorRef(kBackground));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    QFont font("MS Sans Serif");
    font.setPointSize(8);
    // A QRect made from two points includes both corners: a width of 300 gives x from 110 to 287,
    // which is 178 pixels.
    m_pDate = MakeField(this, kDateId, QRect(QPoint(110, 3), QPoint(width - 13, 18)), Qt::AlignRight, font);
    m_pBitRate = MakeField(this, kBitRateId, QRect(QPoint(46, 3), QPoint(106, 18)), Qt::AlignLeft, font);
    m_pIcon = MakeField(this, kIconId, QRect(QPoint(5, 1), QPoint(21, 17)), Qt::AlignLeft, font);
    // Needs m_pIcon, so it follows the fields; it also moves m_shownIcon from 0 to kIdleIcon.
    ShowConnectedIcon(false);
    show();
}

CCallWinWnd::~CCallWinWnd() = default;

void CCallWinWnd::SetDateText(const std::string& text) {
    m_pDate->setText(QString::fromStdString(text));
}

void CCallWinWnd::SetBitRateText(const std::string& text) {
    m_pBitRate->setText(QString::fromStdString(text));
}

void CCallWinWnd::ShowConnectedIcon(bool connected) {
    m_shownIcon = connected ? kConnectedIcon : kIdleIcon;
    m_pIcon->setPixmap(StatusPicture(connected));
    // Paints at once instead of waiting for the event loop.
    m_pIcon->repaint();
}

void CCallWinWnd::StartTimer(unsigned timerId, uint32_t periodMs) {
    SetTimer(timerId, periodMs);
}

void CCallWinWnd::StopTimer(unsigned timerId) {
    KillTimer(timerId);
}

// Replaces any earlier handler; an empty one silences the ticks.
void CCallWinWnd::SetTimerHandler(std::function<void(unsigned)> handler) {
    m_timerHandler = std::move(handler);
}

void CCallWinWnd::Redraw() {
    update();
}

std::string CCallWinWnd::LoadString(uint32_t id) {
    return ui::LoadString(id);
}

void CCallWinWnd::OnTimer(ui::UINT timerId) {
    // Calling an empty std::function would throw, so ticks without a handler are dropped.
    if (m_timerHandler) {
        m_timerHandler(timerId);
    }
}
