#include "client/video/BigWnd.h"

#include "client/video/BaseWnd.h"
#include "client/video/FisheyeDrag.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "ui/ColorRef.h"

#include <QPainter>

CVBigWnd::CVBigWnd(QWidget* parent, int x, int y, int width, int height) : QWidget(parent) {
    setObjectName(QStringLiteral("bigWindow"));
    setGeometry(x, y, width, height);
    m_steerTimer.setInterval(kSteeringTimerMs);
    QObject::connect(&m_steerTimer, &QTimer::timeout, this,
                     [this] { SendSteering(m_nSteerWindow, m_nSteerCommand, m_nSteerSpeed); });
}

void CVBigWnd::SendSteering(int window, int command, int speed) {
    const auto camera = GetVWnd(window);
    if (!camera) {
        return;
    }
    if (camera->IsOmniViewActive()) {
        camera->SendOmniPTZCommand(command, speed);
    } else if (camera->IsIMVViewActive()) {
        int dx = 0;
        int dy = 0;
        fisheye::ImvStep(command, speed, dx, dy);
        camera->MoveIMVView(dx, dy);
    }
    camera->RefreshViews();
    update();
}

void CVBigWnd::PerformPTZCommand(int window, int ptzCode, const std::string& text) {
    const int command = fisheye::ViewCommandOfPTZCode(ptzCode);
    const int speed = fisheye::SpeedOfText(text.c_str());
    m_nSteerWindow = window;
    m_nSteerCommand = command;
    m_nSteerSpeed = speed;
    if (command != fisheye::kStop) {
        m_steerTimer.start();
    } else {
        m_steerTimer.stop();
    }
    SendSteering(window, command, speed);
}

void CVBigWnd::ZoomByWheel(int delta) {
    const auto camera = GetVWnd(m_nCamera);
    if (camera && camera->IsDewarpCapable()) {
        SendSteering(m_nCamera, delta > 0 ? fisheye::kZoomIn : fisheye::kZoomOut, fisheye::kWheelSpeed);
    }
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
    if (!window->LockBmp("CVBigWnd::OnPaint")) {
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
    window->UnlockBmp();
}
