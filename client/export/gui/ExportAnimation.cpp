/*
 * A timer advances a step counter and requests a repaint; painting derives the position of each
 * block from that counter and keeps no other state.
 */
#include "client/export/gui/ExportAnimation.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kBlocks = 5;
constexpr int kBlockWidth = 14;
constexpr int kIntervalMs = 80;
} // namespace

CExportAnimation::CExportAnimation(QWidget* parent) : QWidget(parent), m_pTimer(new QTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        // At a width of 272 there are 104 steps of 4 pixels, which carry the first block from x =
        // -140 to 272, just past the right edge.
        m_nStep = (m_nStep + 1) % ((width() + kBlocks * kBlockWidth * 2) / 4 + 1);
        update();
    });
    m_pTimer->start(kIntervalMs);
}

void CExportAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int y = height() / 2 - 6;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kBlocks; ++i) {
        const int x = m_nStep * 4 - kBlocks * kBlockWidth * 2 + i * kBlockWidth * 2;
        painter.setBrush(QColor(0, 80 + i * 30, 200));
        painter.drawRect(x, y, kBlockWidth, 12);
    }
}
