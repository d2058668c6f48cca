/*
 * Draws one camera's played picture in a window of the remote layout, lays the caption, time,
 * selection frame and speed note over it, and turns mouse and key input into dewarp steering. A
 * frame arrives through OnFrame, which stores its time and presence under the frame lock and posts
 * a message; WindowProc receives that and draws. The pixels stay in the camera's own video window
 * and are read under its picture lock. Drawing and clipboard copying share one dewarper, created
 * on first use, and one output buffer.
 */
#include "client/view/gui/RemoteWnd.h"

#include "client/video/TileOverlays.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndDewarpers.h"
#include "client/view/gui/RemoteFullScreen.h"
#include "client/view/gui/RemoteViewHost.h"
#include "platform/messages/MessageTarget.h"
#include "ui/Clipboard.h"
#include "ui/PopupMenu.h"
#include "ui/StringTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdio>

namespace {

constexpr QColor kNoPictureBack{128, 128, 128};
constexpr QColor kNoPictureText{100, 0, 0};
constexpr QColor kOverlayText{255, 255, 240};
constexpr QColor kSelectedFrame{0, 0, 255};
constexpr QColor kSpeedText{255, 0, 0};

// Counts three bytes per pixel without row padding, so 640 by 480 gives 921600. A negative height
// marks a top-down bitmap and is as valid as a positive one. The result 0 stands for an unusable
// header, and callers test for it.
uint32_t PictureBytes(const BITMAPINFOHEADER& header) {
    if (header.biWidth <= 0 || header.biHeight == 0) {
        return 0;
    }
    return static_cast<uint32_t>(header.biWidth) * static_cast<uint32_t>(std::abs(header.biHeight)) * 3;
}

QFont CaptionFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    // The hint makes Qt choose another sans-serif face where the named font is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

QFont SmallFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

std::string FormatFrameTime(const plat::SYSTEMTIME& time, bool twelveHour) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 falls back to the first name instead of indexing outside the table.
    const char* month = time.wMonth >= 1 && time.wMonth <= 12 ? kMonths[time.wMonth - 1] : "Jan";
    char text[64];
    if (twelveHour) {
        // Hours 0 and 12 both read 12, told apart by the suffix: 0 gives 12 AM, 12 gives 12 PM and
        // 13 gives 01 PM.
        const unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
        std::snprintf(text, sizeof text, "%s-%02u-%04u, %02u:%02u:%02u%s", month, unsigned{time.wDay},
                      unsigned{time.wYear}, hour12, unsigned{time.wMinute}, unsigned{time.wSecond},
                      time.wHour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(text, sizeof text, "%s-%02u-%04u, %02u:%02u:%02u", month, unsigned{time.wDay},
                      unsigned{time.wYear}, unsigned{time.wHour}, unsigned{time.wMinute}, unsigned{time.wSecond});
    }
    return text;
}

} // namespace

// A new window shows the camera with its own index, and its caption counts from one, so index 0
// starts as "Camera1". The given rectangle is kept as the place to return to after maximizing.
CRemoteWnd::CRemoteWnd(CRemoteFullScreen& owner, const QRect& rect, int index)
    : CBaseWnd(&owner), m_owner(owner), m_index(index), m_camera(index), m_ownRect(rect) {
    setObjectName(QStringLiteral("RemoteWnd"));
    m_caption = "Camera" + std::to_string(index + 1);
    // Gives the time overlay and GetFrameTime a real value before the first frame arrives.
    m_frameTime = plat::GetLocalTime();
    CreateOverlayFont("MS Sans Serif", 13, 700);
    m_captionFont = CaptionFont();
    setGeometry(rect);
}

CRemoteWnd::~CRemoteWnd() = default;

// Only stores the text; it appears at the next draw.
void CRemoteWnd::SetCaption(const std::string& caption) {
    m_caption = caption;
}

// Maximized, the window fills the layout's client area, is raised above its siblings and has them
// hidden; a second call restores its own rectangle and shows them again. The draw comes last so
// that it uses the new size.
void CRemoteWnd::ToggleMaximize() {
    m_maximized = !m_maximized;
    setGeometry(m_maximized ? m_owner.rect() : m_ownRect);
    raise();
    m_owner.ShowOthers(m_index, m_maximized);
    DrawFrame();
}

// A frame without a time keeps the previous one, and present false makes the next draw show the
// "Not Recorded" face. The lock is released before the post. The message carries no data, because
// the draw reads whatever state is latest by then.
void CRemoteWnd::OnFrame(bool present, const std::optional<plat::SYSTEMTIME>& time) {
    {
        std::lock_guard lock(m_frameLock);
        if (time) {
            m_frameTime = *time;
        }
        m_hasPicture = present;
    }
    plat::PostMessageCoalesced(GetTargetId(), WTM_REMOTEFRAME);
}

bool CRemoteWnd::IsFramePending() const {
    return plat::IsPending(GetTargetId(), WTM_REMOTEFRAME);
}

plat::SYSTEMTIME CRemoteWnd::GetFrameTime() const {
    // The time has several fields, so it is copied under the lock to keep a worker's update from
    // mixing two times.
    std::lock_guard lock(m_frameLock);
    return m_frameTime;
}

ui::LRESULT CRemoteWnd::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == WTM_REMOTEFRAME) {
        // OnRightButton sets this flag for a message that is already queued. It is cleared by the
        // first message it swallows, so later frames draw as usual.
        if (m_dropQueuedFrame) {
            m_dropQueuedFrame = false;
            return 0;
        }
        DrawFrame();
        m_owner.ShowPlayTime(GetFrameTime());
        return 0;
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

bool CRemoteWnd::IsCameraLive() const {
    const auto window = GetVWnd(GetCamera());
    return window && window->IsAssigned() && !window->IsWithoutCamera();
}

bool CRemoteWnd::IsDewarpCamera() const {
    const auto window = GetVWnd(GetCamera());
    if (!window) {
        return false;
    }
    const VWndCameraState state = window->GetState();
    // Both are the camera's own settings; whether this window dewarps is a separate switch,
    // m_dewarping.
    return state.bOmniLens != 0 && state.bDewarping != 0;
}

// Tells the input handlers whether steering has any effect. It takes the picture lock itself to
// read the size; Render and CopyPicture already hold that lock and so apply the rplay rule
// directly. If the lock is refused, the size passed on is 0.
bool CRemoteWnd::DewarpApplies() const {
    const auto window = GetVWnd(GetCamera());
    if (!window || !IsDewarpCamera() || !m_dewarping) {
        return false;
    }
    uint32_t bytes = 0;
    if (window->LockPlayBmp("CRemoteWnd::DewarpApplies")) {
        bytes = PictureBytes(window->PlayHeader());
        window->UnlockPlayBmp();
    }
    return rplay::DewarpApplies(true, true, bytes);
}

// Fills the shared buffer with a 640 by 480 view and describes it in the out header. False means
// that no dewarper could be created, and both callers then use the undewarped picture.
bool CRemoteWnd::Dewarp(const BITMAPINFOHEADER& header, std::span<const uint8_t> bits, const VWndCameraState& state,
                        BITMAPINFOHEADER& out) {
    if (!m_dewarper) {
        m_dewarper = CreateOmniDewarper();
        if (m_dewarper) {
            m_dewarper->SetParameters(state.nLensCenterX, state.nLensCenterY, state.nLensSizeX, state.nLensSizeY,
                                      state.bCeilingMount);
        }
    }
    if (!m_dewarper) {
        return false;
    }
    // The output always fits the fixed buffer.
    m_dewarpBuffer.resize(rplay::kDewarpBufferBytes);
    // The bit depth and remaining fields carry over from the source and only the size is replaced;
    // 640 x 480 x 3 is 921600 bytes, the length callers take from the buffer.
    out = header;
    out.biWidth = 640;
    out.biHeight = 480;
    out.biSizeImage = 640 * 480 * 3;
    m_dewarper->ProcessImage(header, bits, out, m_dewarpBuffer);
    return true;
}

void CRemoteWnd::DrawFrame() {
    ++m_drawCount;
    // Only this thread draws the window, so the repaint is asked for at once.
    // Render covers every pixel (picture and bars, or the "Not Recorded"
    // face), so the reused frame is not cleared first.
    RenderFrameHere([this](QPainter& painter, const CRect& client) { Render(painter, client); },
                    ui::DrawingSurface::FrameFill::kNone);
}

// Tries the dewarped view, then the plain picture, then the "Not Recorded" face, and draws the
// overlays over whichever one was painted.
void CRemoteWnd::Render(QPainter& painter, const CRect& client) {
    const QRect area(0, 0, client.Width(), client.Height());
    bool hasPicture = false;
    {
        // Held just long enough to read the flag and released before the picture lock is taken, so
        // the two locks are not nested here.
        std::lock_guard lock(m_frameLock);
        hasPicture = m_hasPicture;
    }
    bool drawn = false;
    const auto window = GetVWnd(GetCamera());
    // The camera's fields are read before its picture lock is taken.
    const bool dewarpCamera = IsDewarpCamera();
    const VWndCameraState state = window ? window->GetState() : VWndCameraState{};
    if (hasPicture && window && window->LockPlayBmp("CRemoteWnd::DrawFrame")) {
        const BITMAPINFOHEADER& header = window->PlayHeader();
        const uint32_t bytes = PictureBytes(header);
        const std::span<const uint8_t> bits = window->PlayBits();
        // Three bytes per pixel holds only for 24-bit pictures, and taking the first bytes of the
        // span requires it to be at least that long. A picture that fails either test ends up as
        // the "Not Recorded" face.
        if (bytes > 0 && bits.size() >= bytes && header.biBitCount == 24) {
            BITMAPINFOHEADER out{};
            if (rplay::DewarpApplies(dewarpCamera, m_dewarping, bytes) &&
                Dewarp(header, bits.first(bytes), state, out)) {
                // DrawDIB returns the rectangle it painted; an empty one means nothing was drawn,
                // so the next fallback gets its turn.
                drawn = !DrawDIB(painter, client, CRect{0, 0, out.biWidth, out.biHeight},
                                 std::span<const uint8_t>(m_dewarpBuffer).first(out.biSizeImage), out,
                                 GetBackgroundBrush())
                             .IsRectEmpty();
            }
            if (!drawn) {
                drawn = !DrawDIB(painter, client, CRect{0, 0, header.biWidth, std::abs(header.biHeight)},
                                 bits.first(bytes), header, GetBackgroundBrush())
                             .IsRectEmpty();
            }
        }
        // Pairs with the successful lock above, so nothing in this block may return early.
        window->UnlockPlayBmp();
    }
    if (!drawn) {
        // The whole area is filled because the reused frame still holds the previous drawing.
        painter.fillRect(area, kNoPictureBack);
        painter.setPen(kNoPictureText);
        painter.drawText(area, Qt::AlignCenter, QString::fromStdString(ui::LoadString(tile_overlay::kNotRecordedStringId)));
    }
    IRemoteViewHost& host = m_owner.Owner().Host();
    // A fresh stack for each draw. The caption is placed before the time through the same stack,
    // so the two can be set to the same corner.
    rplay::CCornerStack corners;
    m_captionText.Set(QString::fromStdString(m_caption), m_captionFont, kOverlayText);
    m_timeText.Set(QString::fromStdString(FormatFrameTime(GetFrameTime(), host.IsTwelveHourClock())),
                   m_captionFont, kOverlayText);
    DrawOverlay(painter, corners, host.GetCameraNotifyPos(), m_captionText, client);
    DrawOverlay(painter, corners, host.GetDateTimeNotifyPos(), m_timeText, client);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSelectedFrame);
        const int w = area.width();
        const int h = area.height();
        // Four bars, 4 pixels thick and inside the window: at 320 by 240 the bottom one starts at
        // y 236 and the right one at x 316. They come after the picture and corner texts, so they
        // cover both at the edges.
        painter.drawRect(0, 0, w, 4);
        painter.drawRect(0, h - 4, w, 4);
        painter.drawRect(0, 0, 4, h);
        painter.drawRect(w - 4, 0, 4, h);
        painter.setBrush(Qt::NoBrush);
    }
    const std::string note =
        rplay::SpeedNote(m_owner.Owner().GetSpeed(), ui::LoadString(tile_overlay::kForwardSpeedStringId),
                         ui::LoadString(tile_overlay::kBackwardSpeedStringId));
    if (!note.empty()) {
        m_speedText.Set(QString::fromStdString(note), GetOverlayFont(), kSpeedText);
        // Aligned to the right with a margin of 5: a note 60 wide in a 320 wide window starts at x
        // 255. An empty note draws nothing.
        m_speedText.Draw(painter, client.Width() - m_speedText.Width() - 5, 2);
    }
}

void CRemoteWnd::DrawOverlay(QPainter& painter, rplay::CCornerStack& corners, int corner,
                             const COutlinedText& text, const CRect& client) {
    // The position depends on the text's measured size, so Set must already have been called on
    // it.
    const rplay::TextPos pos =
        corners.Place(corner, text.Width(), text.Height(), client.Width(), client.Height());
    text.Draw(painter, pos.x, pos.y);
}

// Drag, timer, wheel and zoom keys all send their commands through here, so this one test makes
// them do nothing in a window that is not dewarping.
void CRemoteWnd::SendSteering(int command, int speed) {
    if (!DewarpApplies()) {
        return;
    }
    if (!m_dewarper) {
        m_dewarper = CreateOmniDewarper();
    }
    m_sent.emplace_back(command, speed);
    if (m_dewarper) {
        m_dewarper->SetPTZCommand(command, speed);
    }
}

void CRemoteWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        OnRightButton(event->position().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_owner.SelectWindow(m_index);
    m_owner.Owner().SelectCamera(m_index);
    // The drag state and its timer start only where steering has an effect; elsewhere a left press
    // just selects.
    if (DewarpApplies()) {
        setCursor(Qt::SizeAllCursor);
        m_dragStart = event->position().toPoint();
        m_dragging = true;
        SetTimer(kDragTimer, kDragPeriodMs);
    }
}

void CRemoteWnd::mouseMoveEvent(QMouseEvent* event) {
    // The test is for the left button alone, so holding a second button as well suspends steering
    // until it is released.
    if (!m_dragging || event->buttons() != Qt::LeftButton || !DewarpApplies()) {
        return;
    }
    // Measured from the press point, not from the last move: a press at (100, 100) now at (140,
    // 90) gives (40, -10). The command and speed are kept so that the timer can repeat them.
    const QPoint d = event->position().toPoint() - m_dragStart;
    const rplay::DragStep step = rplay::ComputeDrag(d.x(), d.y(), width(), height());
    m_dragCommand = step.command;
    m_dragSpeed = step.speed;
    SendSteering(step.command, step.speed);
    DrawFrame();
}

void CRemoteWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) {
        return;
    }
    // The flag and timer go first, so a late tick finds no drag and cannot resume the movement
    // after the stop command.
    m_dragging = false;
    KillTimer(kDragTimer);
    SendSteering(rplay::kDewarpStop, 0);
    m_dragCommand = rplay::kDewarpStop;
    m_dragSpeed = 0;
    unsetCursor();
}

// A mouse held still sends no move events; repeating the last command here keeps the view moving
// for as long as the button is down.
void CRemoteWnd::OnTimer(ui::UINT timerId) {
    if (timerId == kDragTimer && m_dragging) {
        SendSteering(m_dragCommand, m_dragSpeed);
        DrawFrame();
    }
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so it does not
// start a drag.
void CRemoteWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        ToggleMaximize();
    }
}

void CRemoteWnd::wheelEvent(QWheelEvent* event) {
    // The event stays accepted, so Qt does not pass it on to the dialog, which has its own wheel
    // handling.
    ZoomByWheel(event->angleDelta().y());
}

void CRemoteWnd::ZoomByWheel(int delta) {
    if (delta == 0 || !DewarpApplies()) {
        return;
    }
    // Only the sign of the turn counts: 120 and 240 both send one zoom-in at the same speed, and
    // -120 sends one zoom-out.
    SendSteering(delta > 0 ? rplay::kDewarpZoomIn : rplay::kDewarpZoomOut, rplay::kWheelSpeed);
    DrawFrame();
}

void CRemoteWnd::HandleZoomKey(int key, bool down) {
    if (key != Qt::Key_Z && key != Qt::Key_X) {
        return;
    }
    const auto window = GetVWnd(GetCamera());
    if (!window || !window->IsOmniViewActive()) {
        return;
    }
    // Releasing either key stops the zoom, whichever direction it had.
    if (!down) {
        SendSteering(rplay::kDewarpZoomStop, 0);
        return;
    }
    SendSteering(key == Qt::Key_Z ? rplay::kDewarpZoomIn : rplay::kDewarpZoomOut, rplay::kWheelSpeed);
    DrawFrame();
}

// With a newer host the layout shows its own menu; in single camera mode this window builds one
// here, listing the cameras and, for a suitable lens, the dewarp switch.
void CRemoteWnd::OnRightButton(const QPoint& at) {
    // A draw queued before the press is dropped: the menu comes first.
    m_dropQueuedFrame = IsFramePending();
    if (!m_owner.Owner().IsSingleCameraMode()) {
        m_owner.ShowCameraMenu(mapToGlobal(at), m_index);
        return;
    }
    ui::PopupMenu menu;
    const int count = m_owner.Owner().Host().GetActiveCameraCount();
    for (int n = 0; n < count && n < rplay::kMaxCameras; ++n) {
        // The camera number is added to the base id and subtracted again after tracking, so camera
        // 3 travels as base + 3.
        menu.Add(kCameraMenuBase + n, m_owner.Owner().GetCameraTitle(n));
        menu.Check(kCameraMenuBase + n, n == GetCamera());
    }
    const auto window = GetVWnd(GetCamera());
    if (window) {
        const VWndCameraState state = window->GetState();
        if (state.bOmniLens != 0 || state.bPanomorphLens != 0) {
            menu.AddSeparator();
            menu.Add(kDewarpMenuId, ui::LoadString(399));
            menu.Check(kDewarpMenuId, m_dewarping);
        }
    }
    const int command = menu.Track(this, mapToGlobal(at));
    // A result of 0 means that the menu was dismissed without a choice.
    if (command == 0 || command == kNoCameraMenuId) {
        return;
    }
    // Tested before the camera case, because any id that gets past this point is treated as a
    // camera entry.
    if (command == kDewarpMenuId) {
        ToggleDewarping();
        DrawFrame();
        return;
    }
    // This only asks the host. The window changes camera when the host answers and the dialog's
    // SetCurrentCamera posts the switch.
    m_owner.Owner().SendCamera(command - kCameraMenuBase);
}

// Paints at the picture's own size, not the window's, and adds the title but no caption, frame or
// speed note. A null image means that there was no usable picture.
QImage CRemoteWnd::CopyPicture(const std::string& title) {
    QImage picture;
    const auto window = GetVWnd(GetCamera());
    const bool dewarpCamera = IsDewarpCamera();
    const VWndCameraState state = window ? window->GetState() : VWndCameraState{};
    if (window && window->LockPlayBmp("CRemoteWnd::CopyToClipboard")) {
        const BITMAPINFOHEADER header = window->PlayHeader();
        const uint32_t bytes = PictureBytes(header);
        const std::span<const uint8_t> bits = window->PlayBits();
        if (bytes > 0 && bits.size() >= bytes && header.biBitCount == 24) {
            // The copy is what the window shows: the dewarped view where it dewarps.
            BITMAPINFOHEADER out{};
            if (rplay::DewarpApplies(dewarpCamera, m_dewarping, bytes) &&
                Dewarp(header, bits.first(bytes), state, out)) {
                // Source and target rectangles are equal, so the view is copied without scaling.
                // The painter ends with its block, which matters because an image accepts one
                // active painter at a time and the title needs its own.
                picture = QImage(out.biWidth, out.biHeight, QImage::Format_RGB32);
                QPainter painter(&picture);
                DrawDIB(painter, CRect{0, 0, out.biWidth, out.biHeight}, CRect{0, 0, out.biWidth, out.biHeight},
                        std::span<const uint8_t>(m_dewarpBuffer).first(out.biSizeImage), out, GetBackgroundBrush());
            } else {
                picture = QImage(header.biWidth, std::abs(header.biHeight), QImage::Format_RGB32);
                QPainter painter(&picture);
                DrawDIB(painter, CRect{0, 0, header.biWidth, std::abs(header.biHeight)},
                        CRect{0, 0, header.biWidth, std::abs(header.biHeight)}, bits.first(bytes), header,
                        GetBackgroundBrush());
            }
        }
        // The pixels are in the image by now, so the title is drawn without holding up the
        // camera's picture.
        window->UnlockPlayBmp();
    }
    if (picture.isNull()) {
        return picture;
    }
    QPainter painter(&picture);
    COutlinedText label;
    label.Set(QString::fromStdString(title), SmallFont(), kOverlayText);
    // Bottom right with a margin of 2: a label of 200 by 14 on a 640 by 480 picture starts at
    // (438, 464).
    label.Draw(painter, picture.width() - label.Width() - 2, picture.height() - label.Height() - 2);
    return picture;
}

bool CRemoteWnd::CopyToClipboard(const std::string& title) {
    const QImage picture = CopyPicture(title);
    // Without a picture the clipboard keeps what it held.
    if (picture.isNull()) {
        return false;
    }
    ui::SetClipboardImage(picture);
    return true;
}
