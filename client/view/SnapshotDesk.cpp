/*
 * Takes a picture from local playback, remote playback or a live camera window, puts it on the
 * clipboard and gives back a title. The live and playback paths meet in PlacePicture, which
 * scales, writes the name and then sets the clipboard. AddSnapshot builds on this: the picture
 * reaches the snapshot manager by way of the clipboard, and only the title is passed to it.
 * Services may be left empty, so each is tested before it is called.
 */
#include "client/view/SnapshotDesk.h"

#include "client/view/CameraWindowRules.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "client/core/LogFile.h"
#include "client/core/SystemTimeUtils.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "ui/Clipboard.h"

#include <QImage>

CSnapshotDesk::CSnapshotDesk(std::unique_ptr<CKXSnapshot> control, Services services)
    : m_control(std::move(control)), m_services(std::move(services)) {}

bool CSnapshotDesk::CopyPictureToClipboard(std::string& title, int window) {
    // Local playback decides the result alone: when it has no picture the call fails and does not
    // fall back to a live one.
    if (m_services.isPlaybackOpen && m_services.isPlaybackOpen()) {
        return CopyPlaybackPicture(title, window);
    }
    // A false answer here is no failure; the search goes on to the live window.
    if (m_services.copyRemotePlayback && m_services.copyRemotePlayback(title)) {
        return true;
    }
    // Without this service the window stays negative, no camera is found and the call returns
    // false.
    if (window < 0 && m_services.bigWindowSource) {
        window = m_services.bigWindowSource();
    }
    const auto camera = window >= 0 ? GetVWnd(window) : nullptr;
    if (!camera) {
        return false;
    }
    QImage picture;
    // A picture another thread holds past the wait is not copied (its bytes
    // may be changing) and the lock that was not obtained is not released.
    if (!camera->LockBmp("CSnapshotDesk::CopyPictureToClipboard")) {
        return false;
    }
    const BITMAPINFOHEADER header = camera->LiveHeader();
    const std::span<uint8_t> bits = camera->LiveBits();
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight;
    // Live rows are packed without padding, three bytes a pixel: 640 by 480 needs 921600 bytes.
    // The test keeps QImage, which only wraps the buffer, from reading past its end. A negative
    // height gives no picture here, unlike in playback.
    if (width > 0 && height > 0 && bits.size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        // Bottom-up rows; the copy is made under the picture's lock.
        picture = QImage(bits.data(), width, height, static_cast<qsizetype>(width) * 3, QImage::Format_BGR888)
                      .mirrored(false, true);
    }
    camera->UnlockBmp();
    if (picture.isNull()) {
        return false;
    }
    // The mirrored image has its own pixels, so scaling and drawing can run after the lock is
    // released and do not hold up the thread that fills the picture.
    PlacePicture(std::move(picture), camera->GetCameraName());
    title = camera->GetCameraName() + "_" + SystemTimeToText(camera->GetFrameTime());
    return true;
}

bool CSnapshotDesk::CopyPlaybackPicture(std::string& title, int window) {
    if (window < 0 && m_services.bigWindowPlayback) {
        window = m_services.bigWindowPlayback();
    }
    const auto camera = window >= 0 ? GetVWnd(window) : nullptr;
    const auto played = camera ? camera->GetPlaybackPicture() : nullptr;
    if (!played) {
        return false;
    }
    QImage picture;
    if (played->lock.Lock("CSnapshotDesk::CopyPlaybackPicture")) {
        const BITMAPINFOHEADER& header = played->header;
        const int32_t width = header.biWidth;
        // A height of -480 counts as 480 rows; its sign is used again below to decide whether the
        // rows are flipped.
        const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        const uint8_t* pixels = played->Pixels();
        // Playback rows are padded to a multiple of four bytes: a width of 101 has 303 bytes of
        // pixels and a stride of 304.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        // The frame's size includes the bitmap header, so that is taken off before the comparison
        // with the rows needed. Anything but 24 bits a pixel is refused, as the format below is
        // fixed at three bytes.
        if (played->hasPicture && pixels != nullptr && header.biBitCount == 24 && width > 0 && height > 0 &&
            played->frame.size() - kBitmapInfoHeaderSize >= stride * static_cast<size_t>(height)) {
            // The copy is made under the picture's lock; bottom-up rows unless the height is negative.
            picture = QImage(pixels, width, height, static_cast<qsizetype>(stride), QImage::Format_BGR888)
                          .mirrored(false, header.biHeight > 0);
        }
        played->lock.Unlock();
    }
    if (picture.isNull()) {
        return false;
    }
    const std::string name = camera->GetState().strPlaybackCaption;
    PlacePicture(std::move(picture), name);
    // Without a play time service the title is made from a zeroed time.
    const plat::SYSTEMTIME time = m_services.playTime ? m_services.playTime() : plat::SYSTEMTIME{};
    title = name + "_" + SystemTimeToText(time);
    return true;
}

void CSnapshotDesk::PlacePicture(QImage picture, const std::string& name) {
    // Half-height frames go out at their shown height, with the camera's name.
    const int copyHeight = camwnd::ClipboardHeight(picture.width(), picture.height());
    // Scaling comes before the name is drawn, otherwise the letters would be stretched with the
    // picture.
    if (copyHeight != picture.height()) {
        picture = picture.scaled(picture.width(), copyHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    DrawPictureName(picture, name);
    ui::SetClipboardImage(picture);
}

void CSnapshotDesk::DrawPictureName(QImage& picture, const std::string& name) {
    if (name.empty()) {
        return;
    }
    QPainter painter(&picture);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QString text = QString::fromStdString(name);
    const QFontMetrics metrics(font);
    const int x = picture.width() - metrics.horizontalAdvance(text) - 2;
    // drawText takes the baseline, not the top of the text. With a picture height of 480, a font
    // height of 15 and an ascent of 12, y is 475, which leaves two pixels below the text.
    const int y = picture.height() - metrics.height() - 2 + metrics.ascent();
    painter.setPen(Qt::black);
    // The four black copies, each one pixel off diagonally, must be drawn before the light text so
    // that just their edges show around it.
    for (const QPoint d : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)}) {
        painter.drawText(QPoint(x, y) + d, text);
    }
    painter.setPen(QColor(0xFF, 0xFF, 0xF0));
    painter.drawText(QPoint(x, y), text);
}

void CSnapshotDesk::AddSnapshot(int window) {
    std::string title;
    if (!CopyPictureToClipboard(title, window)) {
        return;
    }
    // This test comes after the copy, so the clipboard keeps the picture even when nothing is
    // handed to the manager.
    const bool source = (m_services.isConnected && m_services.isConnected()) ||
                        (m_services.isPlaybackOpen && m_services.isPlaybackOpen());
    if (source && m_control) {
        m_control->AddShapshot(title);
    }
}

void CSnapshotDesk::ToggleSnapshotManager() {
    if (!m_control) {
        return;
    }
    // Starts at 0, so if the query leaves it untouched the manager is asked to show.
    int32_t visible = 0;
    m_control->IsManagerVisible(&visible);
    m_control->ShowSnapshotManager(visible == 1 ? 0 : 1);
}

bool CSnapshotDesk::IsManagerVisible() const {
    int32_t visible = 0;
    return m_control && m_control->IsManagerVisible(&visible) == plat::com::S_OK && visible == 1;
}
