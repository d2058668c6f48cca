/*
 * Applies the chosen layout to the main view, steps the camera sequences and passes dewarping
 * requests on to the slots. Camera windows are looked up by index at each use and held only in
 * local shared pointers, so an emptied slot counts as no camera. The host, the services and the
 * display may each be absent and are tested before use. m_displayLock covers m_display and nothing
 * else.
 */
#include "client/video/ViewManager.h"

#include "client/video/FullScreenServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndServices.h"

#include <algorithm>

namespace {

// The desk's camera windows as the slot dewarpers read them.
class CDeskSlotCameras : public ISlotCameraSource {
public:
    bool GetLens(int camera, Lens& lens) const override {
        const auto window = GetVWnd(camera);
        if (window == nullptr) {
            return false;
        }
        const VWndCameraState s = window->GetState();
        lens = {s.nLensCenterX, s.nLensCenterY, s.nLensSizeX, s.nLensSizeY, s.bCeilingMount, s.dPan, s.dTilt, s.dZoom};
        return true;
    }
    bool IsWarpingActive(int camera) const override {
        const auto window = GetVWnd(camera);
        return window != nullptr && window->IsWarpingActive();
    }
    bool IsPanomorphActive(int camera) const override {
        const auto window = GetVWnd(camera);
        return window != nullptr && window->IsIMVViewActive();
    }
    bool WithFrame(int camera, const FrameUse& use) const override {
        const auto window = GetVWnd(camera);
        if (window == nullptr) {
            return false;
        }
        // The local shared pointer keeps the window alive until the callback returns, so the
        // callback should use the header and bits during the call and not store them.
        use(window->GetBitmapInfo(), window->GetFrameBits(), window->DewarpedHeader());
        return true;
    }
};

} // namespace

CViewManager::CViewManager() : m_dewarpers(kSlots, std::make_shared<CDeskSlotCameras>()) {
    for (int q = 0; q < 4; ++q) {
        m_quad[static_cast<size_t>(q)] = std::make_unique<CQuadManager>(q, false);
    }
    m_single = std::make_unique<CQuadManager>(0, true);
}

CViewManager::~CViewManager() = default;

void CViewManager::SetDisplay(std::shared_ptr<IFullScreenDisplay> display) {
    std::lock_guard lock(m_displayLock);
    m_display = std::move(display);
}

void CViewManager::SetLayoutMode(int mode, bool fullScreen) {
    const uint8_t flag = fullScreen ? 1 : 0;
    // Compares with the previous flag, so it must run before the assignment below. A layout change
    // within the same screen mode shows the windows again; a switch into or out of full screen
    // does not touch their visibility here.
    if (flag == m_bFullScreen) {
        ShowWindows(true);
    }
    m_bFullScreen = flag;
    m_nLayoutMode = mode;
    // The frame rates a host should send depend on what is shown.
    if (m_host != nullptr && m_host->IsAnyLoggedIn()) {
        m_host->SendFrameTypesToAll();
    }
    ArrangeWindows();
}

void CViewManager::ShowWindows(bool show) {
    if (m_host == nullptr) {
        return;
    }
    const auto services = GetVWndServices();
    // Covers at least 16 windows, even with fewer cameras or no services: 4 cameras give 0..15, 40
    // give 0..39, and the loop stops at kMaxWindows.
    const int count = std::max(16, services != nullptr ? services->GetCameraCount() : 0);
    m_host->ShowStatusWindow(show);
    m_host->ShowBigWindow(show);
    for (int i = 0; i < count && i < CVWnd::kMaxWindows; ++i) {
        m_host->ShowCameraWindow(i, show);
    }
}

int CViewManager::GetWindowCount() const {
    switch (m_nLayoutMode) {
    case 0: {
        const auto services = GetVWndServices();
        return services != nullptr ? services->GetCameraCount() : 0;
    }
    case 1:
        return 1;
    case 2:
        return 4;
    default:
        return 64;
    }
}

// Copies the pointer under the lock and calls the display after releasing it, so a SetDisplay
// meanwhile cannot destroy the object in use, and a display that calls back into the manager does
// not deadlock.
void CViewManager::OnCameraUpdate(int camera) {
    std::shared_ptr<IFullScreenDisplay> display;
    {
        std::lock_guard lock(m_displayLock);
        display = m_display;
    }
    if (display != nullptr) {
        display->UpdateCamera(camera);
    }
}

bool CViewManager::IsCameraLive(int camera) const {
    const auto window = GetVWnd(camera);
    return window != nullptr && window->IsAssigned() && !window->IsIdle();
}

bool CViewManager::IsCameraInFullScreen(int camera) const {
    std::shared_ptr<IFullScreenDisplay> display;
    {
        std::lock_guard lock(m_displayLock);
        display = m_display;
    }
    return display != nullptr && display->IsCameraShown(camera);
}

// Moves the accelerated flag to this camera and makes it the large window's camera. When a
// condition fails, also when the camera already has the flag, no flag changes and the hosts are
// only asked again for their frame types, provided something is connected.
void CViewManager::SelectAccelerated(int camera) {
    const auto services = GetVWndServices();
    const auto view = GetFullScreenServices();
    const auto window = GetVWnd(camera);
    if (services == nullptr || view == nullptr || window == nullptr || !view->IsAcceleratedMode() ||
        window->GetState().bAccelerated != 0 || !IsCameraLive(camera) || !services->IsAnyConnected()) {
        if (services != nullptr && services->IsAnyConnected() && m_host != nullptr) {
            m_host->SendFrameTypesToAll();
        }
        return;
    }
    // Clears the flag elsewhere before it is set below, so that one window at a time carries it
    // within the camera count.
    for (int i = 0; i < services->GetCameraCount() && i < CVWnd::kMaxWindows; ++i) {
        const auto other = GetVWnd(i);
        if (other != nullptr && other->GetState().bAccelerated != 0) {
            other->ModifyState([](VWndCameraState& s) { s.bAccelerated = 0; });
            services->OnCameraUpdate(i);
        }
    }
    window->ModifyState([](VWndCameraState& s) { s.bAccelerated = 1; });
    services->OnCameraUpdate(camera);
    services->SelectBigWindowCamera(camera);
    if (m_host != nullptr) {
        m_host->SendFrameTypesToAll();
    }
}

void CViewManager::ToggleSequence(int tile) {
    const auto services = GetVWndServices();
    if (services != nullptr && services->IsPlaybackMode()) {
        return;
    }
    // Layouts 0 and 1 share the single sequence and ignore the tile; layout 2 toggles the tile's
    // own, and other layouts toggle nothing.
    if (m_nLayoutMode == 0 || m_nLayoutMode == 1) {
        m_single->m_bEnabled ^= 1;
        m_single->m_nNextDueTick = 0;
    } else if (m_nLayoutMode == 2 && tile >= 0 && tile < 4) {
        CQuadManager& quad = *m_quad[static_cast<size_t>(tile)];
        quad.m_bEnabled ^= 1;
        quad.m_nNextDueTick = 0;
    }
}

void CViewManager::OnMouseWheel(int delta, int screenX, int screenY) {
    if (m_nLayoutMode == 0 && m_host != nullptr && m_host->BigWindowContains(screenX, screenY)) {
        m_host->ZoomBigWindowByWheel(delta);
    }
}

void CViewManager::ArrangeWindows() {
    const auto services = GetVWndServices();
    if (m_host == nullptr || services == nullptr || !services->IsPlaybackMode() || !m_host->HasPlaybackDialog()) {
        return;
    }
    const bool docked = m_host->IsPlaybackDialogDocked();
    // Acts only when the dialog disagrees with the screen mode, docked for normal and floating for
    // full screen, so repeated calls change nothing.
    if (m_bFullScreen == 0 && !docked) {
        m_host->DockPlaybackDialog();
    } else if (m_bFullScreen != 0 && docked) {
        m_host->FloatPlaybackDialog(m_host->GetString(kPlaybackManagerStringId));
    }
}

// --- Sequences ---

int CViewManager::GetQuadCamera(int quadrant) const {
    // The mask keeps any argument inside the array: 5 reads quadrant 1, -1 reads quadrant 3.
    return m_nQuadCamera[static_cast<size_t>(quadrant & 3)];
}

// Searches round robin from the camera after current and tries current itself last, so current
// comes back when it is the only live member, and -1 when there is none. With 4 cameras and
// current 2 the order is 3, 0, 1, 2; a negative current starts at 0. A count of zero skips the
// loop and with it the modulo by zero.
int CViewManager::NextSequenceCamera(const CQuadManager& sequence, int current) const {
    const auto services = GetVWndServices();
    const int count = std::min(services != nullptr ? services->GetCameraCount() : 0, CVWnd::kMaxWindows);
    for (int step = 1; step <= count; ++step) {
        const int candidate = ((current < 0 ? -1 : current) + step) % count;
        const auto window = GetVWnd(candidate);
        if (window == nullptr) {
            continue;
        }
        const VWndCameraState state = window->GetState();
        // The single sequence goes by bTourFlag, a quadrant by its own byte of nTourBytes, so one
        // camera can belong to several sequences.
        const bool member = sequence.m_bSingle != 0 ? state.bTourFlag != 0
                                                    : state.nTourBytes[sequence.m_nIndex & 3] != 0;
        if (member && IsCameraLive(candidate)) {
            return candidate;
        }
    }
    return -1;
}

void CViewManager::StepSequences(uint32_t nowTick) {
    const auto services = GetVWndServices();
    if (services == nullptr || services->IsPlaybackMode()) {
        return;
    }
    if (m_single->TakeStepIfDue(nowTick)) {
        const int next = NextSequenceCamera(*m_single, services->GetBigWindowCamera());
        if (next >= 0 && next != services->GetBigWindowCamera()) {
            services->SelectBigWindowCamera(next);
        }
    }
    std::shared_ptr<IFullScreenDisplay> display;
    {
        std::lock_guard lock(m_displayLock);
        display = m_display;
    }
    for (int q = 0; q < 4; ++q) {
        CQuadManager& quad = *m_quad[static_cast<size_t>(q)];
        if (!quad.TakeStepIfDue(nowTick)) {
            continue;
        }
        const int next = NextSequenceCamera(quad, m_nQuadCamera[static_cast<size_t>(q)]);
        if (next < 0 || next == m_nQuadCamera[static_cast<size_t>(q)]) {
            continue;
        }
        // The quadrant's camera advances in every layout, but only layout 2 passes it to the
        // display; GetQuadCamera returns the position reached.
        m_nQuadCamera[static_cast<size_t>(q)] = next;
        if (m_nLayoutMode == 2 && display != nullptr) {
            display->SetQuadrantCamera(q, next);
        }
    }
}

// --- Dewarper slots ---

void CViewManager::EnsureOmniCamera(int slot, int camera) {
    // This and the slot calls below go to m_dewarpers unchanged, whatever the layout or playback
    // mode; it reads the cameras through the CDeskSlotCameras given to it in the constructor.
    m_dewarpers.EnsureOmniCamera(slot, camera);
}

void CViewManager::SetupOmniCamera(int slot, int camera) {
    m_dewarpers.SetupOmniCamera(slot, camera);
}

void CViewManager::SendOmniPTZCommand(int slot, int camera, int command, int speed) {
    m_dewarpers.SendOmniPTZCommand(slot, camera, command, speed);
}

bool CViewManager::DewarpOmniImage(int slot, int camera, std::span<uint8_t> out) {
    return m_dewarpers.DewarpOmniImage(slot, camera, out);
}

bool CViewManager::HasOmniSlot(int slot) const {
    return m_dewarpers.HasOmniSlot(slot);
}

void CViewManager::EnsureIMVCamera(int slot, int camera) {
    m_dewarpers.EnsureIMVCamera(slot, camera);
}

void CViewManager::MoveIMVView(int slot, int camera, int command, int speed) {
    m_dewarpers.MoveIMVView(slot, camera, command, speed);
}

bool CViewManager::DewarpIMVImage(int slot, int camera, std::span<uint8_t> out) {
    return m_dewarpers.DewarpIMVImage(slot, camera, out);
}
