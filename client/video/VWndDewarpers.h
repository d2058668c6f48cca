#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// The fisheye dewarping library as a camera window calls it. Its results are
// not tested by the callers: whatever the output then holds is shown.
class IOmniDewarper {
public:
    virtual ~IOmniDewarper() = default;
    // Lens centre and half axes in picture pixels; ceiling non-zero for a ceiling mount.
    virtual void SetParameters(int32_t centerX, int32_t centerY, int32_t sizeX, int32_t sizeY, int ceiling) = 0;
    virtual void SetViewpoint(double pan, double tilt, double zoom) = 0;
    // Moves the viewpoint: a command code of the library and a speed 0..100.
    virtual void SetPTZCommand(int command, int speed) = 0;
    // Writes the dewarped picture (at most `out.size()` bytes) as `outHeader` describes it.
    virtual void ProcessImage(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                              const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) = 0;
    // The lens set-up: the values back, a picture to show and the modal
    // dialog over it (true when the operator chose a new lens). A dewarper
    // without a set-up leaves the values as they are and shows nothing.
    virtual void GetParameters(int32_t& /*centerX*/, int32_t& /*centerY*/, int32_t& /*sizeX*/,
                               int32_t& /*sizeY*/, int& /*ceiling*/) const {}
    virtual void GetViewpoint(double& /*pan*/, double& /*tilt*/, double& /*zoom*/) const {}
    virtual void SetImageForDialog(const BITMAPINFOHEADER& /*header*/, std::span<const uint8_t> /*bits*/) {}
    virtual bool ShowDialog() { return false; }
};

// The panomorph lens view of one camera window.
class IPanomorphDewarper {
public:
    virtual ~IPanomorphDewarper() = default;
    // Prepares the view; true when it can dewarp. A refused lens leaves it
    // unprepared and the next call tries again.
    virtual bool Init() = 0;
    // One steering step: 1 up, 2 down, 3 left, 4 right, 5 zoom in, 6 zoom out;
    // other commands change nothing.
    virtual void Move(int command, int speed) = 0;
    // The absolute view: pan and tilt in degrees, zoom the field of view in degrees.
    virtual void SetPosition(float pan, float tilt, float zoom) = 0;
    virtual void Dewarp(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                        const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) = 0;
    // A new view type and mount position of the lens; a view without them ignores it.
    virtual void ApplyViewSettings(int /*viewType*/, int /*mount*/) {}
    // The view it shows now; false (values untouched) when it has none.
    virtual bool GetView(double& /*pan*/, double& /*tilt*/, double& /*zoom*/) const { return false; }
};

// Where the dewarpers come from. Without a factory a window has none and
// shows its pictures as they are (and says so through its display header).
using OmniDewarperFactory = std::function<std::unique_ptr<IOmniDewarper>()>;
using PanomorphDewarperFactory = std::function<std::unique_ptr<IPanomorphDewarper>(int window)>;
void SetOmniDewarperFactory(OmniDewarperFactory factory);
void SetPanomorphDewarperFactory(PanomorphDewarperFactory factory);
std::unique_ptr<IOmniDewarper> CreateOmniDewarper();
std::unique_ptr<IPanomorphDewarper> CreatePanomorphDewarper(int window);
