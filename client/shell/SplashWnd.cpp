/*
 * Shows a single picture window and takes it down on a timer or on request. g_pSplashWnd records
 * the live window: ShowSplashScreen sets it and does nothing while it is set, and HideSplashScreen
 * clears it. The constructor chooses the picture, places and shows the window and starts the
 * timer, so paintEvent just draws what was chosen.
 */
#include "client/shell/SplashWnd.h"

#include "client/core/ModulePath.h"
#include "client/core/ProgramGlobals.h"
#include "client/shell/LogoBitmap.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <filesystem>

CSplashWnd* g_pSplashWnd = nullptr;

namespace {
constexpr ui::UINT kTimerHide = 1;
constexpr int kLogoWidth = 400;
constexpr int kLogoHeight = 250;
// Selects the closing text in ResourcePicture; other ids get the start-up text.
constexpr uint32_t kShutdownBitmap = 3113;
} // namespace

void CSplashWnd::ShowSplashScreen(uint32_t bitmapId, uint32_t displayMs, bool resourceOnly, QWidget* parent) {
    if (g_pSplashWnd) {
        return;
    }
    g_pSplashWnd = new CSplashWnd(bitmapId, displayMs, resourceOnly, parent);
}

void CSplashWnd::HideSplashScreen() {
    if (g_pSplashWnd) {
        // Its own timer may be what hides it: delete it once that handler is done.
        g_pSplashWnd->hide();
        g_pSplashWnd->deleteLater();
        // Cleared now, not at the deferred deletion, so that a new splash can be shown in between.
        g_pSplashWnd = nullptr;
    }
}

CSplashWnd::CSplashWnd(uint32_t bitmapId, uint32_t displayMs, bool resourceOnly, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_nDisplayMs(displayMs),
      m_bResourceOnly(resourceOnly) {
    setObjectName(QStringLiteral("splash%1").arg(bitmapId));
    // The built-in picture stays when there is no logo file or when resourceOnly rules the file
    // out.
    m_picture = ResourcePicture(bitmapId);
    if (!m_bResourceOnly) {
        const std::string logoPath = GetModuleFolder() + "/logo.bmp";
        std::error_code error;
        // The error_code overload reports a failed lookup as false instead of throwing.
        if (std::filesystem::exists(logoPath, error)) {
            // A logo file that cannot be read shows no picture at all.
            m_picture = LogoFilePicture(logoPath);
        }
    }
    setFixedSize(kLogoWidth, kLogoHeight);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Subtracting the window's own centre gives its top-left corner: on a 1920 x 1080 screen
        // at the origin, (959, 539) - (199, 124) = (760, 415).
        move(screen->geometry().center() - rect().center());
    }
    show();
    SetOneShotTimer(kTimerHide, m_nDisplayMs);
}

CSplashWnd::~CSplashWnd() {
    // A newer splash may already be registered when a deferred deletion runs; its pointer must
    // stay.
    if (g_pSplashWnd == this) {
        g_pSplashWnd = nullptr;
    }
}

void CSplashWnd::OnTimer(ui::UINT timerId) {
    if (timerId == kTimerHide) {
        HideSplashScreen();
    }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        // Scales the picture to the window, whatever size the logo file has; a null picture leaves
        // the black fill.
        painter.drawImage(QRect(0, 0, kLogoWidth, kLogoHeight), m_picture);
    }
}

QImage CSplashWnd::LogoFilePicture(const std::string& path) {
    const std::optional<LogoBitmap> logo = ReadLogoBitmap(path);
    if (!logo) {
        return {};
    }
    QImage image(logo->width, logo->height, QImage::Format_RGB32);
    for (int32_t row = 0; row < logo->height; ++row) {
        // Unless marked top-down, rows are stored from the bottom: with 250 rows, row 0 lands at y
        // = 249.
        const int32_t y = logo->topDown ? row : logo->height - 1 - row;
        // Rows are strideBytes apart, which can be more than 3 * width.
        const uint8_t* src = logo->pixels.data() + static_cast<size_t>(row) * logo->strideBytes;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < logo->width; ++x) {
            // The source bytes of a pixel come as blue, green, red.
            dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        }
    }
    return image;
}

QImage CSplashWnd::ResourcePicture(uint32_t bitmapId) {
    QImage image(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, kLogoHeight);
    gradient.setColorAt(0, QColor(20, 50, 100));
    gradient.setColorAt(1, QColor(5, 15, 35));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    // A long OEM title shrinks to fit the picture, then wraps onto two
    // lines, rather than losing its ends.
    const QString titleText = QString::fromStdString(g_strProductName).trimmed();
    const QRect titleArea(10, 40, kLogoWidth - 20, 90);
    QFont title = painter.font();
    title.setBold(true);
    int pointSize = 26;
    // Tries 26 down to 13 points and stops at the first size that fits the 380 pixel width. If
    // none does, the loop ends at 12, which is used unmeasured and left to the word wrap.
    for (; pointSize > 12; --pointSize) {
        title.setPointSize(pointSize);
        if (QFontMetrics(title).horizontalAdvance(titleText) <= titleArea.width()) {
            break;
        }
    }
    title.setPointSize(pointSize);
    painter.setFont(title);
    painter.drawText(titleArea, Qt::AlignCenter | Qt::TextWordWrap, titleText);
    QFont line = painter.font();
    line.setPointSize(11);
    line.setBold(false);
    painter.setFont(line);
    painter.drawText(QRect(0, 140, kLogoWidth, 30), Qt::AlignCenter,
                     bitmapId == kShutdownBitmap ? QStringLiteral("Closing connections ...")
                                                 : QStringLiteral("Remote client"));
    return image;
}
