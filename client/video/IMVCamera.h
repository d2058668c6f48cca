#pragma once

#include "client/video/FisheyeMap.h"
#include "client/video/VWndDewarpers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The panomorph lens of a camera window, dewarped by our own fisheye map: the
// lens is the circle in the middle of the picture whose diameter is the
// picture's height. View types: 0 one view, 1 four views (pan +0, 90, 180 and
// 270 degrees) in the quadrants, 2 a 360-degree panorama in two strips (each
// strip two 90-degree views). Mount positions: 0 wall, 1 ceiling, 2 ground (a
// ceiling picture upside down). Other view types or mounts are refused.
//
// The view is the window's stored one (settings "FishLensePanView",
// "FishLenseTiltView", "FishLenseZoomView" under the settings key followed by
// the window index), loaded when the view is prepared. Steering stores it in
// the window's state at each step and in the settings at most once a second,
// and the last unsaved view when the object goes.
//
// Lock order: the window's dewarp lock (held by callers), then this object's
// lock; the window's field lock is taken only after this lock is released.
class CIMVCamera final : public IPanomorphDewarper {
public:
    static constexpr float kMinFieldOfView = 24.0F;
    static constexpr float kMaxFieldOfView = 180.0F;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CIMVCamera(int window, Clock clock = {});
    ~CIMVCamera() override;
    CIMVCamera(const CIMVCamera&) = delete;
    CIMVCamera& operator=(const CIMVCamera&) = delete;

    bool Init() override;
    void Release();
    void Move(int command, int speed) override;
    void SetPosition(float pan, float tilt, float zoom) override;
    void Dewarp(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) override;
    // Takes a new view type and mount position; a refused pair releases the
    // view (the next Init tries again with the window's values).
    void ApplyViewSettings(int viewType, int mount) override;

    // The view as the object holds it (pan, tilt, field of view).
    void GetPosition(float& pan, float& tilt, float& zoom) const;
    bool GetView(double& pan, double& tilt, double& zoom) const override;
    bool IsReady() const;

private:
    class Interface;
    void StoreView(bool force);

    const int m_nWindow;
    Clock m_clock;
    mutable std::mutex m_lock;
    std::unique_ptr<Interface> m_pInterface;
    int m_nViewType = 0;
    int m_nMount = 1;
    // Settings writes are limited to one a second.
    bool m_bUnsaved = false;
    bool m_bEverSaved = false;
    std::chrono::steady_clock::time_point m_lastSave{};
};
