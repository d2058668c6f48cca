#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "client/video/VWndDewarpers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// What a layout slot's dewarper reads of the camera windows it shows.
class ISlotCameraSource {
public:
    struct Lens {
        int32_t centerX = 0;
        int32_t centerY = 0;
        int32_t sizeX = 0;
        int32_t sizeY = 0;
        int ceiling = 0;
        double pan = 0;
        double tilt = 0;
        double zoom = 0;
    };
    // in: the window's frame header and pixels; out: the header a dewarped
    // picture of it is drawn with.
    using FrameUse = std::function<void(const BITMAPINFOHEADER& in, std::span<const uint8_t> pixels,
                                        const BITMAPINFOHEADER& out)>;

    virtual ~ISlotCameraSource() = default;
    // False when there is no such camera window.
    virtual bool GetLens(int camera, Lens& lens) const = 0;
    // Fisheye dewarping is on and the frame large enough for it.
    virtual bool IsWarpingActive(int camera) const = 0;
    // The panomorph lens view is on.
    virtual bool IsPanomorphActive(int camera) const = 0;
    // Runs use on the window's current frame while the window is held; false
    // when there is no such window. The caller holds the window's picture lock.
    virtual bool WithFrame(int camera, const FrameUse& use) const = 0;
};

// The fisheye dewarper and the panomorph view of each layout slot (a tile or
// a single or quad window), so that every slot steers its own view of a
// camera. Created on first use from the camera window's lens values.
//
// Lock order: a camera window's picture lock, then this object's slot lock,
// then a drawing surface. A slot's dewarper is created and used under the
// slot lock, so that a slot gets exactly one. Any thread.
class CSlotDewarpers {
public:
    CSlotDewarpers(int slots, std::shared_ptr<const ISlotCameraSource> source);
    ~CSlotDewarpers();

    CSlotDewarpers(const CSlotDewarpers&) = delete;
    CSlotDewarpers& operator=(const CSlotDewarpers&) = delete;

    int SlotCount() const { return static_cast<int>(m_omni.size()); }

    void EnsureOmniCamera(int slot, int camera);
    // The slot's dewarper takes the camera's lens values again (its dewarping active).
    void SetupOmniCamera(int slot, int camera);
    void SendOmniPTZCommand(int slot, int camera, int command, int speed);
    // Dewarps the camera window's picture into out (the caller holds its
    // picture lock); false when there is no dewarper to do it.
    bool DewarpOmniImage(int slot, int camera, std::span<uint8_t> out);
    bool HasOmniSlot(int slot) const;
    void EnsureIMVCamera(int slot, int camera);
    void MoveIMVView(int slot, int camera, int command, int speed);
    bool DewarpIMVImage(int slot, int camera, std::span<uint8_t> out);
    // Frees every slot's dewarpers.
    void Clear();

private:
    bool ValidSlot(int slot) const { return slot >= 0 && slot < SlotCount(); }
    IOmniDewarper* OmniSlotLocked(int slot, int camera, bool setup);
    IPanomorphDewarper* IMVSlotLocked(int slot, int camera);

    const std::shared_ptr<const ISlotCameraSource> m_source;
    mutable std::mutex m_slotLock;
    std::vector<std::unique_ptr<IOmniDewarper>> m_omni;
    std::vector<std::unique_ptr<IPanomorphDewarper>> m_imv;
};
