/*
 * Moves a band of five blocks across the control. A timer advances a step counter and asks for a
 * repaint, and painting derives each block's position from that counter and nothing else.
 */
#include "ui/AnimateCtrl.h"

#include <QPainter>
#include <QTimer>

namespace ui {

namespace {
constexpr int kBlocks = 5;
constexpr int kBlockWidth = 14;
constexpr int kBlockHeight = 12;
constexpr int kIntervalMs = 80;
constexpr int kStepPx = 4;
} // namespace

AnimateCtrl::AnimateCtrl(QWidget* parent)
    : ControlBase<QWidget>(parent), m_timer(new QTimer(this)),
      // The band starts in view, at the left edge.
      m_step(kBlocks * kBlockWidth * 2 / kStepPx)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        // A cycle runs from the band wholly off the left edge to its start at the right edge: at
        // width 280 there are (280 + 140) / 4 + 1 = 106 steps, 0 to 105.
        m_step = (m_step + 1) % ((width() + kBlocks * kBlockWidth * 2) / kStepPx + 1);
        ++m_steps;
        update();
    });
}

void AnimateCtrl::Play()
{
    m_timer->start(kIntervalMs);
}

void AnimateCtrl::Stop()
{
    // The step is kept, so a later Play goes on from here.
    m_timer->stop();
}

bool AnimateCtrl::IsPlaying() const
{
    return m_timer->isActive();
}

QSize AnimateCtrl::sizeHint() const
{
    return {kBlocks * kBlockWidth * 4, kBlockHeight * 3};
}

void AnimateCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int y = height() / 2 - kBlockHeight / 2;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kBlocks; ++i) {
        const int x = m_step * kStepPx - kBlocks * kBlockWidth * 2 + i * kBlockWidth * 2;
        painter.setBrush(QColor(0, 80 + i * 30, 200));
        painter.drawRect(x, y, kBlockWidth, kBlockHeight);
    }
}

} // namespace ui
