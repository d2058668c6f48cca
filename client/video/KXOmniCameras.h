#pragma once

#include "client/video/FisheyeMap.h"
#include "client/video/VWndDewarpers.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The lens values the set-up dialog shows and returns: centre and half axes in
// picture pixels (top-down), ceiling non-zero for a ceiling mount.
struct OmniLensSettings {
    int32_t centerX = 0;
    int32_t centerY = 0;
    int32_t sizeX = 0;
    int32_t sizeY = 0;
    int ceiling = 0;

    bool operator==(const OmniLensSettings&) const = default;
};

// What the lens set-up dialog is given: the picture to draw the ellipse over
// (a copy, bottom-up BGR24) and the current lens.
struct OmniLensDialogRequest {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> bits;
    OmniLensSettings lens;
};

// Runs the lens set-up dialog modally; the new lens, or nothing when the
// operator cancels. The program installs the window; headless callers answer
// it themselves.
using OmniLensDialogResponder = std::function<std::optional<OmniLensSettings>(const OmniLensDialogRequest&)>;
void SetOmniLensDialogResponder(OmniLensDialogResponder responder);

// The fisheye dewarper: an equidistant lens whose 180-degree circle is the
// ellipse of lens centre and half axes, mounted on a ceiling or a wall, and a
// rectified view steered by pan and tilt in degrees and a zoom of 1 to 8 times
// a 90-degree view. Values given from outside are clamped to those ranges:
// ceiling pan wraps to -180..180 and tilt lies in -90..0 (below the horizon);
// wall pan and tilt lie in -90..90. Without a lens (half axes not positive)
// the lens is taken as the circle of the picture's height in its middle.
//
// Every operation is safe from any thread (one internal lock); the pixel map
// is rebuilt only when a picture size, the lens or the view changed.
// Lock order: the callers' locks (a window's dewarp lock, the view manager's
// slot lock), then this object's lock. ShowDialog runs the dialog without it.
class CKXOmniCameras final : public IOmniDewarper {
public:
    static constexpr uint32_t kMaxOutputBytes = 2359296;
    static constexpr int32_t kMaxSide = 4096;
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 8.0;
    // Steering step: degrees per unit of speed.
    static constexpr double kDegreesPerSpeed = 0.05;

    enum PTZ_COMMAND {
        PTZ_UP = 1,
        PTZ_DOWN = 2,
        PTZ_LEFT = 3,
        PTZ_RIGHT = 4,
        PTZ_ZOOM_IN = 5,
        PTZ_ZOOM_OUT = 6,
        PTZ_UP_LEFT = 13,
        PTZ_UP_RIGHT = 14,
        PTZ_DOWN_LEFT = 15,
        PTZ_DOWN_RIGHT = 16,
        PTZ_STOP = 22,
    };

    CKXOmniCameras() = default;

    void SetParameters(int32_t centerX, int32_t centerY, int32_t sizeX, int32_t sizeY, int ceiling) override;
    void GetParameters(int32_t& centerX, int32_t& centerY, int32_t& sizeX, int32_t& sizeY,
                       int& ceiling) const override;
    void SetViewpoint(double pan, double tilt, double zoom) override;
    void GetViewpoint(double& pan, double& tilt, double& zoom) const override;
    // One steering step; callers repeat it while the operator steers.
    void SetPTZCommand(int command, int speed) override;
    // Refuses (leaves `out` untouched) a source that is not 24-bit, whose sides
    // lie outside 1..4096 or that is larger than `in`, and an output that is not
    // such a picture, exceeds 2,359,296 bytes or is larger than `out`.
    void ProcessImage(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                      const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) override;
    // Keeps a copy of the picture the set-up dialog shows.
    void SetImageForDialog(const BITMAPINFOHEADER& header, std::span<const uint8_t> bits) override;
    // Runs the set-up dialog over that picture; true when the operator chose a
    // new lens, which then is the lens (read it with GetParameters).
    bool ShowDialog() override;

private:
    FisheyeLens LensFor(int32_t inWidth, int32_t inHeight) const;

    mutable std::mutex m_lock;
    OmniLensSettings m_lens;
    FisheyeView m_view;
    OmniLensDialogRequest m_dialogPicture;
    // What the map was built for.
    FisheyeMap m_map;
    bool m_mapValid = false;
    FisheyeLens m_mapLens;
    FisheyeView m_mapView;
    int32_t m_mapIn[2] = {0, 0};
    int32_t m_mapOut[2] = {0, 0};
};
