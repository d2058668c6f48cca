/*
 * Keeps one fisheye dewarper and one panomorph view per layout slot, building each at its first
 * use and passing steering commands and frames to it. The public methods check the slot number,
 * take the slot lock and then go through OmniSlotLocked or IMVSlotLocked, which create and prepare
 * the object. Frames and lens values come from the camera source, which runs the dewarping as a
 * callback on the window's current picture.
 */
#include "client/video/SlotDewarpers.h"

CSlotDewarpers::CSlotDewarpers(int slots, std::shared_ptr<const ISlotCameraSource> source)
    : m_source(std::move(source)), m_omni(static_cast<size_t>(slots)), m_imv(static_cast<size_t>(slots)) {}

CSlotDewarpers::~CSlotDewarpers() {
    Clear();
}

void CSlotDewarpers::Clear() {
    std::lock_guard lock(m_slotLock);
    for (auto& dewarper : m_omni) {
        // Only the elements are emptied; the vectors keep their size, so the slot count stays
        // fixed and ValidSlot can be asked without the lock.
        dewarper.reset();
    }
    for (auto& view : m_imv) {
        view.reset();
    }
}

// The caller holds m_slotLock and has checked the slot. The slot keeps ownership, so the returned
// pointer must not be followed once the lock is released: Clear may free the object.
IOmniDewarper* CSlotDewarpers::OmniSlotLocked(int slot, int camera, bool setup) {
    auto& dewarper = m_omni[static_cast<size_t>(slot)];
    const bool created = dewarper == nullptr;
    if (created) {
        dewarper = CreateOmniDewarper();
    }
    ISlotCameraSource::Lens lens;
    // Lens values go in at creation or on an explicit setup only. Sending them on each frame would
    // put a view steered by SendOmniPTZCommand back to the window's own pan, tilt and zoom.
    if (dewarper != nullptr && (created || setup) && m_source->GetLens(camera, lens)) {
        dewarper->SetParameters(lens.centerX, lens.centerY, lens.sizeX, lens.sizeY, lens.ceiling);
        dewarper->SetViewpoint(lens.pan, lens.tilt, lens.zoom);
    }
    return dewarper.get();
}

IPanomorphDewarper* CSlotDewarpers::IMVSlotLocked(int slot, int camera) {
    auto& view = m_imv[static_cast<size_t>(slot)];
    if (view == nullptr) {
        view = CreatePanomorphDewarper(camera);
    }
    // A view the lens refused is tried again at each use.
    if (view != nullptr) {
        view->Init();
    }
    return view.get();
}

void CSlotDewarpers::EnsureOmniCamera(int slot, int camera) {
    if (!ValidSlot(slot)) {
        return;
    }
    std::lock_guard lock(m_slotLock);
    OmniSlotLocked(slot, camera, false);
}

void CSlotDewarpers::SetupOmniCamera(int slot, int camera) {
    if (!ValidSlot(slot) || !m_source->IsWarpingActive(camera)) {
        return;
    }
    std::lock_guard lock(m_slotLock);
    OmniSlotLocked(slot, camera, true);
}

void CSlotDewarpers::SendOmniPTZCommand(int slot, int camera, int command, int speed) {
    if (!ValidSlot(slot) || !m_source->IsWarpingActive(camera)) {
        return;
    }
    std::lock_guard lock(m_slotLock);
    if (IOmniDewarper* dewarper = OmniSlotLocked(slot, camera, false)) {
        dewarper->SetPTZCommand(command, speed);
    }
}

bool CSlotDewarpers::DewarpOmniImage(int slot, int camera, std::span<uint8_t> out) {
    if (!ValidSlot(slot)) {
        return false;
    }
    IOmniDewarper* dewarper = nullptr;
    // The left side of && runs first, so the callback has set the pointer before it is tested. By
    // then the slot lock is released, so the pointer may only be compared with null.
    return m_source->WithFrame(camera,
                               [&](const BITMAPINFOHEADER& in, std::span<const uint8_t> pixels,
                                   const BITMAPINFOHEADER& outHeader) {
                                   // Locked inside the callback, when the window is already held;
                                   // locking before WithFrame would reverse that order and risk a
                                   // deadlock.
                                   std::lock_guard lock(m_slotLock);
                                   dewarper = OmniSlotLocked(slot, camera, false);
                                   if (dewarper != nullptr) {
                                       dewarper->ProcessImage(in, pixels, outHeader, out);
                                   }
                               }) &&
           dewarper != nullptr;
}

bool CSlotDewarpers::HasOmniSlot(int slot) const {
    std::lock_guard lock(m_slotLock);
    return ValidSlot(slot) && m_omni[static_cast<size_t>(slot)] != nullptr;
}

void CSlotDewarpers::EnsureIMVCamera(int slot, int camera) {
    if (!ValidSlot(slot)) {
        return;
    }
    std::lock_guard lock(m_slotLock);
    IMVSlotLocked(slot, camera);
}

void CSlotDewarpers::MoveIMVView(int slot, int camera, int command, int speed) {
    if (!ValidSlot(slot) || !m_source->IsPanomorphActive(camera)) {
        return;
    }
    std::lock_guard lock(m_slotLock);
    if (IPanomorphDewarper* view = IMVSlotLocked(slot, camera)) {
        view->Move(command, speed);
    }
}

bool CSlotDewarpers::DewarpIMVImage(int slot, int camera, std::span<uint8_t> out) {
    if (!ValidSlot(slot)) {
        return false;
    }
    IPanomorphDewarper* view = nullptr;
    // Same pattern as DewarpOmniImage: the view is found and used under the lock, and afterwards
    // only tested for null.
    return m_source->WithFrame(camera,
                               [&](const BITMAPINFOHEADER& in, std::span<const uint8_t> pixels,
                                   const BITMAPINFOHEADER& outHeader) {
                                   std::lock_guard lock(m_slotLock);
                                   view = IMVSlotLocked(slot, camera);
                                   if (view != nullptr) {
                                       view->Dewarp(in, pixels, outHeader, out);
                                   }
                               }) &&
           view != nullptr;
}
