#include "client/video/BigWnd.h"

#include "client/video/BaseWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "ui/ColorRef.h"

#include <QPainter>

CVBigWnd::CVBigWnd(QWidget* parent, int x, int y, int width, int height) : QWidget(parent) {
    setObjectName(QStringLiteral("bigWindow"));
    setGeometry(x, y, width, height);
}

void CVBigWnd::SelectCamera(int window) {
    m_nCamera = window >= 0 && window < CVWnd::kMaxWindows ? window : -1;
    m_bCaptionNormal = true;
    update();
}

void CVBigWnd::DrawCaption(bool normal) {
    if (m_bCaptionNormal != normal) {
        m_bCaptionNormal = normal;
        update(0, 0, width(), kTitleHeight);
    }
}

uint32_t CVBigWnd::CaptionColour() const {
    return m_bCaptionNormal ? kCaptionNormalColour : kCaptionAlarmColour;
}

void CVBigWnd::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const auto window = GetVWnd(m_nCamera);
    if (!window) {
        return;
    }
    painter.setPen(ui::FromColorRef(CaptionColour()));
    painter.drawText(QRect(4, 0, width() - 8, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(window->GetCameraName()));
    CBmpLock& lock = window->GetSourceBmpLock();
    if (!lock.Lock("CVBigWnd::OnPaint")) {
        return;
    }
    const BITMAPINFOHEADER header = window->GetDisplayBitmapInfo();
    const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biWidth > 0 && height > 0) {
        painter.translate(0, kTitleHeight);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        CBaseWnd::DrawDIB(painter, CRect{0, 0, this->width(), this->height() - kTitleHeight},
                          CRect{0, 0, header.biWidth, height}, window->GetDisplayBits(), header, QBrush(Qt::black));
    }
    lock.Unlock();
}
