/*
 * Runs one camera's small window: it takes played frames from a shared picture, dewarps them if
 * the lens settings ask for it, and draws them with zoom, caption and speed. WTM_PLAYFRAME leads
 * to Redraw, where TakePlayedFrame copies the picture under its lock into the window's own buffer.
 * GetDisplayImage then yields that buffer or the dewarped output, and GetDisplayHeader describes
 * whichever it was. Render draws the result and has the big window draw too when this camera is
 * selected. The lens settings are loaded in the constructor and, if they differ from the stored
 * ones, saved at the latest by the destructor.
 */
#include "player/VWnd.h"

#include "client/core/ProgramGlobals.h"
#include "player/CameraWindowHost.h"
#include "player/DibImage.h"
#include "player/VBigWnd.h"
#include "player/dialogs/IMVLensSettings.h"
#include "ui/Clipboard.h"
#include "ui/StringTable.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace kxviewer {

namespace {
constexpr uint32_t kCameraNameString = 144;
constexpr uint32_t kFastForwardString = 148;
constexpr uint32_t kFastRewindString = 149;
const QColor kGrey(128, 128, 128);
const QColor kNotRecordedColour(100, 0, 0);
const QColor kCaptionColour(190, 190, 190);
// COLORREF 0xFF0000 is blue.
const QColor kZoomPenColour(0, 0, 255);
// COLORREF 0xF0FFFF: red and green full, blue 0xF0.
const QColor kClipboardCaptionColour(0xFF, 0xFF, 0xF0);

// "Camera%d" with n; the text as it is when it has no number conversion.
std::string FormatNumber(const std::string& format, int n) {
    // Only the first %d is replaced: "Camera%d" with 3 gives "Camera3".
    const size_t at = format.find("%d");
    return at == std::string::npos ? format : format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
}

bool IntRectContains(const IntRect& r, QPoint p) {
    // Right and bottom are exclusive: in {0, 0, 320, 240} the point (319, 239) is inside and (320,
    // 0) is outside.
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

QRect ToQRect(const IntRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

void DrawRaisedBand(QPainter& painter, const IntRect& band) {
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(band.left, band.top, band.right - 1, band.top);
    painter.setPen(QColor(64, 64, 64));
    painter.drawLine(band.left, band.bottom - 1, band.right - 1, band.bottom - 1);
    // Fills the rows between the two lines, which are 2 for a band 4 pixels high; a band lower
    // than 2 pixels gets a height of 0, not a negative one.
    painter.fillRect(band.left, band.top + 1, band.Width(), std::max(0, band.Height() - 2), QColor(192, 192, 192));
}
} // namespace

CVWnd::CVWnd(ICameraWindowHost& host, int number, QWidget* parent)
    : CBaseWnd(parent), m_host(host), m_nNumber(number), m_nCamera(number),
      m_picture(std::make_shared<CPlaybackPicture>(GetTargetId())) {
    setObjectName(QStringLiteral("MyWin"));
    hide();
    // The frame buffer grows with the first frame and the output buffer comes
    // with the first dewarping: 64 windows hold nothing until then.
    FillBitmapInfoHeader24(m_frameHeader, 320, 240);
    FillBitmapInfoHeader24(m_outputHeader, 640, 480);
    // Window numbers start at 0 and the names at 1, so window 0 is named with a 1.
    m_strName = FormatNumber(ui::LoadString(kCameraNameString), number + 1);
    m_strCaption = m_strName;
    CreateOverlayFont("MS Sans Serif", 12, 600);
    // Moves have to arrive without a pressed button, because mouseMoveEvent shows the cross cursor
    // as soon as the pointer is over a zoomed picture.
    setMouseTracking(true);
    LoadFishLensSettings();
    resize(kDefaultWidth, kDefaultHeight);
    // Called directly, since Qt holds back a hidden widget's resize event until the widget is
    // shown.
    RecalcRects();
}

CVWnd::~CVWnd() {
    // The viewpoint the operator steered to is the dewarper's; it is kept
    // with the lens.
    if (m_omni) {
        m_omni->GetViewpoint(m_lens.pan, m_lens.tilt, m_lens.zoom);
    }
    // The panomorph view keeps its viewpoint under the same key: the one it
    // shows is the one saved, not the one loaded at start.
    if (m_panomorph && m_lens.panomorphOn) {
        // Comes second, so if both dewarpers exist and the panomorph view is on, its viewpoint is
        // the one kept.
        m_panomorph->GetView(m_lens.pan, m_lens.tilt, m_lens.zoom);
    }
    // Only a changed lens is written: 64 windows do not rewrite the store
    // with what it holds already.
    if (m_lens != m_storedLens) {
        SaveFishLensSettings();
    }
}

std::span<const uint8_t> CVWnd::GetFrameBits() {
    const std::span<uint8_t> buffer = GetFrameBuffer();
    // The buffer can be larger than the current frame, or smaller than the header says before the
    // first frame has come; the span covers only what both allow.
    return buffer.first(std::min<size_t>(buffer.size(), m_frameHeader.biSizeImage));
}

bool CVWnd::IsWarpingActive() const {
    return m_lens.fisheyeOn && !m_bFisheyeDialogOpen && IsDewarpableSize(m_frameHeader.biSizeImage);
}

void CVWnd::SetCaption(const std::string& text) {
    // An empty text is stored as one blank. The comparison comes after that step, so setting an
    // empty text twice draws only once.
    const std::string caption = text.empty() ? std::string(" ") : text;
    if (caption == m_strCaption) {
        return;
    }
    m_strCaption = caption;
    // The same condition under which Render draws the caption band; otherwise the text does not
    // show in this window and no redraw is needed.
    if (m_host.GetWindowCountIndex() < 5 || m_host.GetTheme() == 1) {
        Render();
    }
    if (IsSelected()) {
        if (CVBigWnd* big = m_host.GetBigWnd()) {
            big->InvalidateCaption();
        }
    }
}

// Returns a span over one of the window's own buffers, so its content lasts only until the next
// frame or dewarping overwrites it. Active fisheye dewarping comes first, and the panomorph view
// gets its turn only when that is not active. If the chosen dewarper cannot be created, the plain
// frame is returned. m_bShowingOutput records which buffer was chosen.
std::span<const uint8_t> CVWnd::GetDisplayImage() {
    const std::span<const uint8_t> frame = GetFrameBits();
    m_bShowingOutput = false;
    if (IsWarpingActive()) {
        EnsureOmniDewarper();
        if (m_omni) {
            const std::span<uint8_t> out = EnsureDewarpBuffer().first(m_outputHeader.biSizeImage);
            m_omni->ProcessImage(m_frameHeader, frame, m_outputHeader, out);
            m_bShowingOutput = true;
            return out;
        }
    } else if (m_lens.panomorphOn) {
        if (!m_panomorph) {
            // Created with the first picture that needs it. If that gives null, the next call
            // tries again.
            m_panomorph = CreatePanomorphDewarper(m_nNumber);
            if (m_panomorph) {
                m_panomorph->Init();
            }
        }
        if (m_panomorph) {
            // Mode 1 gets 800 x 600 and the other modes 640 x 480. The header is filled first,
            // because the output span is cut to its biSizeImage.
            FillBitmapInfoHeader24(m_outputHeader, m_nPanomorphMode == 1 ? 800 : 640, m_nPanomorphMode == 1 ? 600 : 480);
            const std::span<uint8_t> out = EnsureDewarpBuffer().first(m_outputHeader.biSizeImage);
            m_panomorph->Dewarp(m_frameHeader, frame, m_outputHeader, out);
            m_bShowingOutput = true;
            return out;
        }
    }
    return frame;
}

const BITMAPINFOHEADER& CVWnd::GetDisplayHeader() const {
    // Matches the pixels of the latest GetDisplayImage call, which sets the flag, so it has to be
    // called after that.
    return m_bShowingOutput ? m_outputHeader : m_frameHeader;
}

QImage CVWnd::DisplayImage() {
    if (!m_bHasPicture) {
        return {};
    }
    // Kept as a step of its own: GetDisplayImage has to finish before GetDisplayHeader is asked,
    // and C++ does not fix the order in which the arguments of one call are evaluated.
    const std::span<const uint8_t> pixels = GetDisplayImage();
    return DibToImage(GetDisplayHeader(), pixels);
}

QImage CVWnd::DisplayView() {
    if (!m_bHasPicture) {
        return {};
    }
    // As in DisplayImage, the pixels come first and then the header that belongs to them.
    const std::span<const uint8_t> pixels = GetDisplayImage();
    return DibView(GetDisplayHeader(), pixels);
}

void CVWnd::EnsureOmniDewarper() {
    if (m_omni) {
        return;
    }
    m_omni = CreateOmniDewarper();
    if (!m_omni) {
        return;
    }
    // A 0 in either centre coordinate counts as a lens that has not been set up. Centre and size
    // then both become half the frame, with the ceiling mount on: a 640 x 480 frame gives 320,
    // 240, 320, 240, 1.
    if (m_lens.centerX != 0 && m_lens.centerY != 0) {
        m_omni->SetParameters(m_lens.centerX, m_lens.centerY, m_lens.sizeCX, m_lens.sizeCY, m_lens.mountCeiling ? 1 : 0);
    } else {
        const int32_t halfWidth = m_frameHeader.biWidth / 2;
        // The height of a top-down bitmap is negative, hence the absolute value.
        const int32_t halfHeight = std::abs(m_frameHeader.biHeight) / 2;
        m_omni->SetParameters(halfWidth, halfHeight, halfWidth, halfHeight, 1);
    }
    // Starts from the viewpoint in the lens settings, which the destructor brings up to date
    // again.
    m_omni->SetViewpoint(m_lens.pan, m_lens.tilt, m_lens.zoom);
}

bool CVWnd::SetupFishEyeLens() {
    if (!IsDewarpableSize(m_frameHeader.biSizeImage)) {
        return false;
    }
    EnsureOmniDewarper();
    if (!m_omni) {
        return false;
    }
    // The dewarper may have existed before this call, in which case EnsureOmniDewarper changed
    // nothing; the stored lens is set again so that the dialog starts from it.
    if (m_lens.centerX != 0 && m_lens.centerY != 0) {
        m_omni->SetParameters(m_lens.centerX, m_lens.centerY, m_lens.sizeCX, m_lens.sizeCY, m_lens.mountCeiling ? 1 : 0);
    }
    m_omni->SetImageForDialog(m_frameHeader, GetFrameBits());
    // The window shows its picture undewarped while the dialog is open.
    m_bFisheyeDialogOpen = true;
    const bool chosen = m_omni->ShowDialog();
    // Cleared before the Render below, so the picture is dewarped again whether the dialog was
    // accepted or cancelled.
    m_bFisheyeDialogOpen = false;
    if (chosen) {
        int32_t centerX = 0, centerY = 0, sizeX = 0, sizeY = 0;
        int ceiling = 0;
        m_omni->GetParameters(centerX, centerY, sizeX, sizeY, ceiling);
        m_lens.centerX = centerX;
        m_lens.centerY = centerY;
        m_lens.sizeCX = sizeX;
        m_lens.sizeCY = sizeY;
        // The settings keep the mount as a flag: any positive value counts as ceiling and goes
        // back to the dewarper as exactly 1.
        m_lens.mountCeiling = ceiling > 0;
        m_omni->SetParameters(centerX, centerY, sizeX, sizeY, ceiling > 0 ? 1 : 0);
        SaveFishLensSettings();
    }
    Render();
    return chosen;
}

bool CVWnd::SetupPanomorphLens() {
    CIMVLensSettings dialog(g_strSettingsKey, m_nNumber, this);
    if (dialog.DoModal() != ui::kIdOk) {
        return false;
    }
    // Only an existing view is updated here; GetDisplayImage creates one when a picture first
    // needs it.
    if (m_panomorph) {
        m_panomorph->ApplyViewSettings(dialog.Lens().viewType, dialog.Lens().mount);
        // A refused pair leaves the view unprepared; this prepares it again.
        m_panomorph->Init();
    }
    Render();
    return true;
}

void CVWnd::SendPTZCommand(int command, int speed) {
    if (!m_lens.fisheyeOn || !IsDewarpableSize(m_frameHeader.biSizeImage)) {
        return;
    }
    EnsureOmniDewarper();
    // The two ignored codes stop here and do not reach the dewarper.
    if (m_omni && command != kPtzIgnoredA && command != kPtzIgnoredB) {
        m_omni->SetPTZCommand(command, speed);
    }
}

void CVWnd::MoveIMVView(int command, int speed) {
    // The view takes the same command codes as the fisheye dewarper.
    if (m_panomorph) {
        m_panomorph->Move(command, speed);
    }
}

bool CVWnd::TakePlayedFrame() {
    CPlaybackPicture& picture = *m_picture;
    // Header and pixels have to belong to the same frame, so both are read under the picture's
    // lock. If the lock is not obtained, the window keeps the frame it has.
    if (!picture.lock.Lock("CVWnd::Redraw()")) {
        return false;
    }
    m_bHasPicture = picture.hasPicture;
    const BITMAPINFOHEADER& header = picture.header;
    const uint8_t* pixels = picture.Pixels();
    if (picture.hasPicture && pixels && header.biBitCount == 24 && header.biWidth > 0 && header.biHeight != 0) {
        // The frame's own size decides, never the buffer's: a larger frame grows it.
        const size_t need = static_cast<size_t>(header.biWidth) * static_cast<size_t>(std::abs(header.biHeight)) * 3;
        // The header sits in front of the pixels in the same buffer, so its size comes off. At 3
        // bytes a pixel a 640 x 480 frame needs 921600 bytes. A frame with fewer bytes than it
        // needs, or whose size does not fit into 32 bits, is not copied and the previous one
        // stays.
        const size_t available = picture.frame.size() - kBitmapInfoHeaderSize;
        if (need <= available && need <= UINT32_MAX) {
            BITMAPINFOHEADER taken = header;
            // The computed size replaces whatever the incoming header says, because GetFrameBits
            // and the dewarping checks rely on biSizeImage.
            taken.biSizeImage = static_cast<uint32_t>(need);
            // Has to come before GetFrameBuffer on the next line, since the copy needs a buffer
            // that is already large enough for this frame.
            EnsureFrameBuffer(taken);
            std::memcpy(GetFrameBuffer().data(), pixels, need);
            m_frameHeader = taken;
        }
    }
    picture.lock.Unlock();
    return true;
}

void CVWnd::Redraw() {
    TakePlayedFrame();
    // In layouts other than 0 and in full screen the layout windows show the camera, so they are
    // redrawn in place of this window. The frame has been taken before that in both cases.
    if (m_host.GetLayoutMode() != 0 || m_host.IsFullScreen()) {
        m_host.RedrawLayoutWindows(m_nCamera);
        return;
    }
    Render();
}

void CVWnd::RecalcRects() {
    const int w = width();
    const int h = height();
    // The band is the top 4 pixels of the caption strip; Render writes the caption below it.
    m_rcCaptionBand = {0, h - kCaptionStrip, w, h - kCaptionStrip + 4};
    m_rcDrawing = {0, 0, w, h};
    // Gives up the strip only where Render draws a caption; for whole numbers, at most 4 is the
    // same test as below 5 there.
    if (m_host.GetTheme() == 1 || m_host.GetWindowCountIndex() <= 4) {
        m_rcDrawing.bottom -= kCaptionStrip;
    }
}

QRect CVWnd::ZoomSourceRect(const QSize& picture) const {
    const IntRect zoomed = ZoomRectangle(m_rcDrawing, m_nZoom, m_zoomPoint.x(), m_zoomPoint.y());
    // An empty drawing area would make the divisions below divide by zero, so the whole picture is
    // used.
    if (m_rcDrawing.Width() <= 0 || m_rcDrawing.Height() <= 0) {
        return QRect(QPoint(0, 0), picture);
    }
    // Scales from window to picture pixels. A picture 640 wide in an area 160 wide gives a factor
    // of 4, so a zoomed part at x = 40 that is 80 wide becomes x = 160 and 320 wide.
    const double sx = static_cast<double>(picture.width()) / m_rcDrawing.Width();
    const double sy = static_cast<double>(picture.height()) / m_rcDrawing.Height();
    return QRect(static_cast<int>((zoomed.left - m_rcDrawing.left) * sx), static_cast<int>((zoomed.top - m_rcDrawing.top) * sy),
                 std::max(1, static_cast<int>(zoomed.Width() * sx)), std::max(1, static_cast<int>(zoomed.Height() * sy)));
}

void CVWnd::Render() {
    ++m_nRedraws;
    const bool selected = IsSelected();
    const QImage picture = DisplayView();
    RenderFrame([&](QPainter& painter, const CRect& client) {
        painter.fillRect(0, 0, client.Width(), client.Height(), kGrey);
        // Drawn before the picture, so it shows only where no picture covers it.
        const QString notRecorded = QString::fromStdString(m_host.GetNotRecordedText());
        painter.setPen(kNotRecordedColour);
        const QFontMetrics metrics(painter.font());
        painter.drawText(client.Width() - metrics.horizontalAdvance(notRecorded) - 10, 5 + metrics.ascent(), notRecorded);
        if (!picture.isNull()) {
            // Plain stretching, as the small windows always drew; the big
            // window smooths.
            const QRect target = ToQRect(m_rcDrawing);
            const QRect whole(QPoint(0, 0), picture.size());
            // A selected window shows the whole picture with a frame around the zoomed part, while
            // the big window shows that part. A window that is not selected shows the zoomed part
            // itself.
            painter.drawImage(target.topLeft(),
                              StretchNearest(picture, m_nZoom > 1 && !selected ? ZoomSourceRect(picture.size()) : whole,
                                             target.size()));
            if (m_nZoom > 1 && selected) {
                painter.setPen(QPen(kZoomPenColour, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(ToQRect(ZoomRectangle(m_rcDrawing, m_nZoom, m_zoomPoint.x(), m_zoomPoint.y())));
            }
            const std::string speed =
                SpeedText(m_host.GetPlaySpeed(), ui::LoadString(kFastForwardString), ui::LoadString(kFastRewindString));
            if (!speed.empty()) {
                painter.setFont(m_host.GetOsdFont());
                painter.setPen(Qt::red);
                const QString text = QString::fromStdString(speed);
                const QFontMetrics osd(painter.font());
                // drawText takes the baseline, so the ascent is added to put the top of the text 2
                // pixels below the edge, and the text's width is subtracted to end it 5 pixels
                // from the right.
                painter.drawText(m_rcDrawing.right - 5 - osd.horizontalAdvance(text), m_rcDrawing.top + 2 + osd.ascent(), text);
            }
        }
        if (m_host.GetTheme() == 1 || m_host.GetWindowCountIndex() < 5) {
            DrawRaisedBand(painter, m_rcCaptionBand);
            painter.setFont(GetOverlayFont());
            painter.setPen(kCaptionColour);
            const QFontMetrics captionMetrics(painter.font());
            painter.drawText(m_rcCaptionBand.left + 3, m_rcCaptionBand.bottom + 2 + captionMetrics.ascent(),
                             QString::fromStdString(m_strCaption));
        }
    });
    // The big window shows this same picture, so a new frame, zoom or zoom point reaches it
    // through here.
    if (selected && !picture.isNull()) {
        if (CVBigWnd* big = m_host.GetBigWnd()) {
            big->DrawPicture();
        }
    }
}

void CVWnd::SetZoom(int zoom) {
    // A factor that has no menu command is ignored and the old zoom stays.
    if (CommandForZoom(zoom) != 0) {
        m_nZoom = zoom;
    }
}

bool CVWnd::IsSelected() const {
    const CVBigWnd* big = m_host.GetBigWnd();
    return big && big->GetSelectedCamera() == m_nCamera;
}

void CVWnd::Select() {
    CVBigWnd* big = m_host.GetBigWnd();
    if (!big) {
        return;
    }
    // Read before SetSelectedCamera replaces it: the window that loses the selection has to be
    // rendered again to drop its zoom frame.
    const int old = big->GetSelectedCamera();
    big->SetSelectedCamera(m_nCamera);
    if (CVWnd* previous = m_host.GetCameraWindow(old); previous && previous != this) {
        previous->Render();
    }
    Render();
    big->InvalidateCaption();
}

QImage CVWnd::ClipboardPicture(const std::string& caption) {
    QImage picture = DisplayImage();
    if (picture.isNull()) {
        return {};
    }
    const PixelSize size = ClipboardSize(picture.width(), picture.height());
    if (size.height != picture.height()) {
        picture = picture.scaled(size.width, size.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    if (!caption.empty()) {
        QPainter painter(&out);
        painter.setFont(GetOverlayFont());
        const QString text = QString::fromStdString(caption);
        const QFontMetrics metrics(painter.font());
        // Keeps the caption 3 pixels from the right and bottom edges; the descent lifts the
        // baseline so that letters such as g stay inside.
        const int x = out.width() - 3 - metrics.horizontalAdvance(text);
        const int y = out.height() - 3 - metrics.descent();
        painter.setPen(Qt::black);
        // Four black copies, each shifted diagonally by one pixel, give the light text an outline
        // that keeps it readable on a bright picture.
        for (const QPoint offset : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)}) {
            painter.drawText(x + offset.x(), y + offset.y(), text);
        }
        painter.setPen(kClipboardCaptionColour);
        painter.drawText(x, y, text);
    }
    return out;
}

bool CVWnd::CopyToClipboard(const std::string& caption) {
    const QImage picture = ClipboardPicture(caption);
    if (picture.isNull()) {
        return false;
    }
    ui::SetClipboardImage(picture);
    return true;
}

void CVWnd::SaveFishLensSettings() {
    // m_storedLens follows only a write that succeeded, so after a failed one the destructor still
    // finds a difference and tries again.
    if (SaveLensSettings(g_strSettingsKey, m_nNumber, m_lens)) {
        m_storedLens = m_lens;
    }
}

void CVWnd::LoadFishLensSettings() {
    m_lens = LoadLensSettings(g_strSettingsKey, m_nNumber);
    // The copy the destructor compares with to decide whether anything has to be written.
    m_storedLens = m_lens;
}

ui::PopupMenu CVWnd::BuildContextMenu() const {
    ui::PopupMenu menu;
    ui::PopupMenu& zoom = menu.AddSubMenu("Digital Zoom");
    zoom.Add(kCmdZoomFirst, "None");
    for (int id = kCmdZoomFirst + 1; id <= kCmdZoomLast; ++id) {
        zoom.Add(id, std::to_string(ZoomForCommand(id)) + "x");
    }
    zoom.Check(CommandForZoom(m_nZoom), true);
    menu.Add(kCmdFullScreen, "Full Screen")
        .AddSeparator()
        .Add(ID_SETUP_FISHEYE, "Setup Fish Eye Lense")
        .Add(ID_FISHEYE_ON_OFF, "Fish Eye Dewarping On/Off")
        .Add(ID_SETUP_PANOMORPH, "Setup ImmerVision Lens")
        .Add(ID_PANOMORPH_ON_OFF, "ImmerVision Dewarping On/Off");
    menu.Check(ID_FISHEYE_ON_OFF, m_lens.fisheyeOn);
    menu.Check(ID_PANOMORPH_ON_OFF, m_lens.panomorphOn);
    return menu;
}

bool CVWnd::OnCommand(int commandId) {
    if (const int zoom = ZoomForCommand(commandId); zoom != 0) {
        m_nZoom = zoom;
        Render();
        // Choosing a zoom also selects the camera, so the big window goes on to show the zoomed
        // part.
        if (!IsSelected()) {
            Select();
        }
        return true;
    }
    switch (commandId) {
    case kCmdFullScreen:
        m_host.SwitchToFullScreen();
        return true;
    case ID_FISHEYE_ON_OFF:
        ToggleFisheye(m_lens);
        Render();
        SaveFishLensSettings();
        return true;
    case ID_PANOMORPH_ON_OFF:
        // The change is not written here; if no other save takes it along, the destructor's
        // comparison with m_storedLens does.
        TogglePanomorph(m_lens);
        Render();
        return true;
    case ID_SETUP_FISHEYE:
        SetupFishEyeLens();
        return true;
    case ID_SETUP_PANOMORPH:
        SetupPanomorphLens();
        return true;
    default:
        return false;
    }
}

ui::LRESULT CVWnd::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
    case WTM_PLAYFRAME:
        // A burst of frames costs one drawing: only the last one queued draws,
        // and it shows the newest picture.
        if (!plat::IsPending(GetTargetId(), WTM_PLAYFRAME)) {
            Redraw();
        }
        return 0;
    case WTM_CAMERA_REFRESH:
        // Unlike Redraw, this draws the small window itself whatever the layout is.
        TakePlayedFrame();
        Render();
        return 0;
    case WTM_CAMERA_CAPTION: {
        // The message hands over a string allocated with new. The unique_ptr deletes it on leaving
        // this block, so the sender must not use or delete it after sending.
        const std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
        if (text) {
            SetCaption(*text);
        }
        return 0;
    }
    default:
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
}

void CVWnd::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    // Has to come before Render, which places the picture and the caption by these rectangles.
    RecalcRects();
    Render();
}

void CVWnd::mousePressEvent(QMouseEvent* event) {
    // Until there is a picture the window can be neither selected nor opened for its menu with the
    // mouse.
    if (!m_bHasPicture) {
        return;
    }
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The first click only selects the window; a click in a selected window moves the zoom
        // point, provided the zoom is above 1.
        if (!IsSelected()) {
            Select();
        } else if (m_nZoom > 1) {
            m_zoomPoint = at;
            Render();
        }
    } else if (event->button() == Qt::RightButton) {
        const int chosen = BuildContextMenu().Track(this, event->globalPosition().toPoint());
        if (chosen != 0) {
            OnCommand(chosen);
        }
    }
}

void CVWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // m_rcDrawing leaves out the caption strip where there is one, so the cross cursor and
    // dragging the zoom point both stop at its edge.
    const bool zooming = m_bHasPicture && m_nZoom > 1 && IsSelected() && IntRectContains(m_rcDrawing, at);
    setCursor(zooming ? QCursor(Qt::CrossCursor) : QCursor(Qt::ArrowCursor));
    if (zooming && (event->buttons() & Qt::LeftButton)) {
        m_zoomPoint = at;
        Render();
    }
}

} // namespace kxviewer
