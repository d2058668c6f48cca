/*
 * Dewarps the picture of a fisheye lens into one flat view that can be steered, and lets a dialog
 * change the lens settings. Lens settings and view are kept under m_lock; ProcessImage combines
 * them into a map, which it reuses until the lens, the view or a picture size changes. New views
 * go through ClampView, so the stored one fits the mount. The dialog itself is a responder shared
 * by all objects, held under a lock of its own.
 */
#include "client/video/KXOmniCameras.h"

#include <algorithm>
#include <cmath>

namespace {

std::mutex g_responderLock;
OmniLensDialogResponder g_responder;

// Returns a copy, so the responder runs without g_responderLock and may be replaced while a dialog
// is open.
OmniLensDialogResponder CurrentResponder() {
    std::lock_guard lock(g_responderLock);
    return g_responder;
}

double Finite(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The view as the mount allows it.
FisheyeView ClampView(double pan, double tilt, double zoom, bool ceiling) {
    FisheyeView view;
    pan = Finite(pan, 0.0);
    tilt = Finite(tilt, 0.0);
    view.zoom = std::clamp(Finite(zoom, CKXOmniCameras::kMinZoom), CKXOmniCameras::kMinZoom,
                           CKXOmniCameras::kMaxZoom);
    if (ceiling) {
        // Wraps pan into -180 up to but not including 180, so steering can go round: 170 plus 20
        // gives 190, which becomes -170. A wall mount stops at 90 instead.
        double wrapped = std::fmod(pan + 180.0, 360.0);
        if (wrapped < 0.0) {
            wrapped += 360.0;
        }
        view.pan = wrapped - 180.0;
        view.tilt = std::clamp(tilt, -90.0, 0.0);
    } else {
        view.pan = std::clamp(pan, -90.0, 90.0);
        view.tilt = std::clamp(tilt, -90.0, 90.0);
    }
    return view;
}

// Also refuses negative heights, so a top-down picture is not taken.
bool IsPicture24(const BITMAPINFOHEADER& header) {
    return header.biBitCount == 24 && header.biWidth >= 1 && header.biWidth <= CKXOmniCameras::kMaxSide &&
           header.biHeight >= 1 && header.biHeight <= CKXOmniCameras::kMaxSide;
}

size_t PictureBytes(const BITMAPINFOHEADER& header) {
    return static_cast<size_t>(header.biWidth) * static_cast<size_t>(header.biHeight) * 3;
}

} // namespace

void SetOmniLensDialogResponder(OmniLensDialogResponder responder) {
    std::lock_guard lock(g_responderLock);
    g_responder = std::move(responder);
}

void CKXOmniCameras::SetParameters(int32_t centerX, int32_t centerY, int32_t sizeX, int32_t sizeY,
                                   int ceiling) {
    std::lock_guard lock(m_lock);
    m_lens = {centerX, centerY, sizeX, sizeY, ceiling != 0 ? 1 : 0};
    // The mount may have changed, and with it the limits: a tilt of 40 set for a wall becomes 0
    // under a ceiling.
    m_view = ClampView(m_view.pan, m_view.tilt, m_view.zoom, m_lens.ceiling != 0);
}

void CKXOmniCameras::GetParameters(int32_t& centerX, int32_t& centerY, int32_t& sizeX, int32_t& sizeY,
                                   int& ceiling) const {
    std::lock_guard lock(m_lock);
    centerX = m_lens.centerX;
    centerY = m_lens.centerY;
    sizeX = m_lens.sizeX;
    sizeY = m_lens.sizeY;
    ceiling = m_lens.ceiling;
}

void CKXOmniCameras::SetViewpoint(double pan, double tilt, double zoom) {
    std::lock_guard lock(m_lock);
    m_view = ClampView(pan, tilt, zoom, m_lens.ceiling != 0);
}

void CKXOmniCameras::GetViewpoint(double& pan, double& tilt, double& zoom) const {
    std::lock_guard lock(m_lock);
    pan = m_view.pan;
    tilt = m_view.tilt;
    zoom = m_view.zoom;
}

// Turns a command into a step from the current view. Pan and tilt are added in degrees, zoom is
// multiplied, and ClampView then limits the result.
void CKXOmniCameras::SetPTZCommand(int command, int speed) {
    // A negative speed counts as 0, so it cannot reverse the direction.
    const double s = std::clamp(speed, 0, 100);
    const double step = s * kDegreesPerSpeed;
    double pan = 0.0;
    double tilt = 0.0;
    double zoomFactor = 1.0;
    switch (command) {
    case PTZ_UP:
        tilt = step;
        break;
    case PTZ_DOWN:
        tilt = -step;
        break;
    case PTZ_LEFT:
        pan = -step;
        break;
    case PTZ_RIGHT:
        pan = step;
        break;
    case PTZ_UP_LEFT:
        tilt = step;
        pan = -step;
        break;
    case PTZ_UP_RIGHT:
        tilt = step;
        pan = step;
        break;
    case PTZ_DOWN_LEFT:
        tilt = -step;
        pan = -step;
        break;
    case PTZ_DOWN_RIGHT:
        tilt = -step;
        pan = step;
        break;
    case PTZ_ZOOM_IN:
        // Speed 50 multiplies the zoom by 1.5 here and by 0.5 when zooming out, so one step each
        // way does not cancel: 2 becomes 3, then 1.5.
        zoomFactor = 1.0 + s / 100.0;
        break;
    case PTZ_ZOOM_OUT:
        // Speed 100 gives a factor of 0, which ClampView raises to the smallest zoom.
        zoomFactor = 1.0 - s / 100.0;
        break;
    default:
        return; // stop and every other code
    }
    std::lock_guard lock(m_lock);
    m_view = ClampView(m_view.pan + pan, m_view.tilt + tilt, m_view.zoom * zoomFactor, m_lens.ceiling != 0);
}

// Expects the caller to hold m_lock. If either stored size is zero or negative, the stored centre
// is ignored too and the lens is taken as a centred circle as high as the picture: for 1280 x 960,
// centre 640, 480 and radius 480.
FisheyeLens CKXOmniCameras::LensFor(int32_t inWidth, int32_t inHeight) const {
    FisheyeLens lens;
    lens.ceiling = m_lens.ceiling != 0;
    if (m_lens.sizeX > 0 && m_lens.sizeY > 0) {
        lens.centerX = m_lens.centerX;
        lens.centerY = m_lens.centerY;
        lens.sizeX = m_lens.sizeX;
        lens.sizeY = m_lens.sizeY;
    } else {
        lens.centerX = inWidth / 2.0;
        lens.centerY = inHeight / 2.0;
        lens.sizeX = lens.sizeY = inHeight / 2.0;
    }
    return lens;
}

void CKXOmniCameras::ProcessImage(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                                  const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) {
    // Refused pictures leave the output untouched; the order matters, as PictureBytes needs sides
    // already checked.
    if (!IsPicture24(inHeader) || PictureBytes(inHeader) > in.size() || !IsPicture24(outHeader) ||
        PictureBytes(outHeader) > kMaxOutputBytes || PictureBytes(outHeader) > out.size()) {
        return;
    }
    std::lock_guard lock(m_lock);
    const FisheyeLens lens = LensFor(inHeader.biWidth, inHeader.biHeight);
    // Building a map is only needed after a change; m_mapValid covers the first picture, when
    // there is nothing to compare with. The lock is held through Apply, so steering cannot alter
    // the view halfway through a picture.
    if (!m_mapValid || !(lens == m_mapLens) || !(m_view == m_mapView) || m_mapIn[0] != inHeader.biWidth ||
        m_mapIn[1] != inHeader.biHeight || m_mapOut[0] != outHeader.biWidth ||
        m_mapOut[1] != outHeader.biHeight) {
        m_map.Build(lens, m_view, inHeader.biWidth, inHeader.biHeight, outHeader.biWidth, outHeader.biHeight);
        m_mapValid = true;
        m_mapLens = lens;
        m_mapView = m_view;
        m_mapIn[0] = inHeader.biWidth;
        m_mapIn[1] = inHeader.biHeight;
        m_mapOut[0] = outHeader.biWidth;
        m_mapOut[1] = outHeader.biHeight;
    }
    m_map.Apply(in, out);
}

void CKXOmniCameras::SetImageForDialog(const BITMAPINFOHEADER& header, std::span<const uint8_t> bits) {
    std::lock_guard lock(m_lock);
    m_dialogPicture.header = header;
    if (IsPicture24(header) && PictureBytes(header) <= bits.size()) {
        // Copies the pixels, so the caller's buffer may go away before the dialog opens.
        m_dialogPicture.bits.assign(bits.begin(),
                                    bits.begin() + static_cast<std::ptrdiff_t>(PictureBytes(header)));
    } else {
        // A picture that cannot be used clears the earlier one, so the dialog gets neither an old
        // image nor a header without pixels.
        m_dialogPicture.header = BITMAPINFOHEADER{};
        m_dialogPicture.bits.clear();
    }
}

// True only when the responder returned settings; with no responder, or an empty answer, the lens
// stays as it was.
bool CKXOmniCameras::ShowDialog() {
    const OmniLensDialogResponder responder = CurrentResponder();
    if (!responder) {
        return false;
    }
    OmniLensDialogRequest request;
    {
        std::lock_guard lock(m_lock);
        request = m_dialogPicture;
        // The lens is read now, not when the picture was set, so the dialog starts from the
        // current settings.
        request.lens = m_lens;
    }
    // The dialog runs without the lock: the pictures keep being dewarped meanwhile.
    const std::optional<OmniLensSettings> chosen = responder(request);
    if (!chosen) {
        return false;
    }
    // Takes m_lock itself and replaces all lens settings, including any set elsewhere while the
    // dialog was open. The next picture then gets a new map if the lens differs.
    SetParameters(chosen->centerX, chosen->centerY, chosen->sizeX, chosen->sizeY, chosen->ceiling);
    return true;
}
