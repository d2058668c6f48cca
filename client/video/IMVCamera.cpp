/*
 * Turns the round picture of a panomorph lens into flat views for one window and keeps that
 * window's pan, tilt and field of view. Init creates the inner Interface from the view type, the
 * mount and the stored view; before that, and after Release, steering and dewarping do nothing.
 * Move changes the view, copies it to the window's state and lets StoreView save it, while Dewarp
 * checks both pictures and draws through maps cached per tile. m_lock guards the interface and the
 * save flags and is not recursive, so a method holding it must not call another that takes it.
 */
#include "client/video/IMVCamera.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/video/FlipDIBVertically.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/registry/RegBatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr const char* kPanValue = "FishLensePanView";
constexpr const char* kTiltValue = "FishLenseTiltView";
constexpr const char* kZoomValue = "FishLenseZoomView";
// A 1024 x 768 picture at three bytes a pixel just fits; Dewarp leaves the output of a larger one
// untouched.
constexpr uint32_t kMaxOutputBytes = 2359296;
constexpr int32_t kMaxSide = 4096;
// A perspective view cannot show 180 degrees: wider fields are drawn at this.
constexpr float kWidestDrawnField = 150.0F;
constexpr float kStepDegrees = 5.0F;

std::string WindowKey(int window) {
    return g_strSettingsKey + std::to_string(window);
}

// Heights below 1 are refused as well, so a top-down picture, which has a negative height in its
// header, does not reach the maps.
bool IsPicture24(const BITMAPINFOHEADER& header) {
    return header.biBitCount == 24 && header.biWidth >= 1 && header.biWidth <= kMaxSide &&
           header.biHeight >= 1 && header.biHeight <= kMaxSide;
}

// Counts rows as packed, width * 3 bytes, without the padding to four bytes that DIB rows usually
// carry. Call it only after IsPicture24, since a negative side would turn into a huge size.
size_t PictureBytes(const BITMAPINFOHEADER& header) {
    return static_cast<size_t>(header.biWidth) * static_cast<size_t>(header.biHeight) * 3;
}

// std::clamp lets a NaN through, so view values pass here before they are limited.
float Finite(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// The panomorph camera interface the view is written against, over our own
// fisheye map. Statuses: 0 success, anything else a refusal.
class CIMVCamera::Interface {
public:
    uint32_t SetVideoParams(int viewType, int mount) {
        if (viewType < 0 || viewType > 2 || mount < 0 || mount > 2) {
            return 1;
        }
        m_viewType = viewType;
        m_mount = mount;
        // The cache check in Update compares a tile's size and view but not the mount, so maps
        // built for the old mount must go here.
        m_maps.clear();
        return 0;
    }
    void SetZoomLimits(float low, float high) {
        m_zoomLow = low;
        m_zoomHigh = high;
    }
    // Takes the view (relative: a change to the current one) and leaves in the
    // three values the view it took.
    void SetPosition(float& pan, float& tilt, float& zoom, bool relative) {
        if (relative) {
            pan += m_pan;
            tilt += m_tilt;
            zoom += m_zoom;
        }
        pan = Finite(pan, 0.0F);
        tilt = Finite(tilt, 0.0F);
        zoom = std::clamp(Finite(zoom, m_zoomHigh), m_zoomLow, m_zoomHigh);
        if (m_mount == 0) {
            pan = std::clamp(pan, -90.0F, 90.0F);
            tilt = std::clamp(tilt, -90.0F, 90.0F);
        } else {
            // Wraps pan into -180 up to but not including 180: 185 gives fmod(365, 360) = 5 and so
            // -175, while -190 gives -10, then 350, and so 170.
            float wrapped = std::fmod(pan + 180.0F, 360.0F);
            if (wrapped < 0.0F) {
                wrapped += 360.0F;
            }
            pan = wrapped - 180.0F;
            // A ceiling or ground mount stops at the horizon (0) and looks down to -90.
            tilt = std::clamp(tilt, -90.0F, 0.0F);
        }
        m_pan = pan;
        m_tilt = tilt;
        m_zoom = zoom;
    }
    void GetPosition(float& pan, float& tilt, float& zoom) const {
        pan = m_pan;
        tilt = m_tilt;
        zoom = m_zoom;
    }
    void Update(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out);

private:
    struct Tile {
        int32_t x, y, width, height; // top-down rectangle in the output
        FisheyeView view;
    };
    // The tile is the one the map was built for; Update compares it with the wanted tile to see
    // whether the map still holds.
    struct CachedMap {
        Tile tile;
        FisheyeMap map;
    };
    std::vector<Tile> Tiles(int32_t width, int32_t height) const;

    int m_viewType = 0;
    int m_mount = 1;
    float m_zoomLow = 24.0F;
    float m_zoomHigh = 180.0F;
    float m_pan = 0.0F;
    float m_tilt = 0.0F;
    float m_zoom = 90.0F;
    std::vector<CachedMap> m_maps;
    int32_t m_mapIn[2] = {0, 0};
    int32_t m_mapOut[2] = {0, 0};
    std::vector<uint8_t> m_scratch;
};

std::vector<CIMVCamera::Interface::Tile> CIMVCamera::Interface::Tiles(int32_t width, int32_t height) const {
    // The map takes a magnification, not an angle: a field of 90 degrees gives 1.0, 45 gives 2.0,
    // and 180 is first cut to 150 and gives 0.6.
    const double zoom = 90.0 / std::min(m_zoom, kWidestDrawnField);
    const FisheyeView one{m_pan, m_tilt, zoom};
    if (m_viewType == 0 || width < 2 || height < 2) {
        return {{0, 0, width, height, one}};
    }
    const int32_t halfW = width / 2;
    const int32_t halfH = height / 2;
    const double field = m_viewType == 1 ? zoom : 1.0; // the panorama shows 90 degrees a view
    std::vector<Tile> tiles;
    for (int k = 0; k < 4; ++k) {
        const int32_t x = (k % 2) * halfW;
        const int32_t y = (k / 2) * halfH;
        // The right and lower tiles take the odd pixel: a width of 641 splits into 320 and 321,
        // leaving no column undrawn.
        const int32_t w = k % 2 == 0 ? halfW : width - halfW;
        const int32_t h = k / 2 == 0 ? halfH : height - halfH;
        // The pans run +0 and +90 in the upper half, +180 and +270 in the lower. They may pass 180
        // here, as they are not wrapped again.
        tiles.push_back({x, y, w, h, FisheyeView{m_pan + 90.0 * k, m_tilt, field}});
    }
    return tiles;
}

// Brings the map of each tile up to date, then draws it. Building happens only after a change of
// size, view, view type or mount, so a steady view costs just the Apply calls. The caller has
// already checked that both buffers hold their pictures.
void CIMVCamera::Interface::Update(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                                   const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) {
    const int32_t outW = outHeader.biWidth;
    const int32_t outH = outHeader.biHeight;
    const std::vector<Tile> tiles = Tiles(outW, outH);
    const bool sameSizes = m_mapIn[0] == inHeader.biWidth && m_mapIn[1] == inHeader.biHeight &&
                           m_mapOut[0] == outW && m_mapOut[1] == outH;
    FisheyeLens lens;
    lens.centerX = inHeader.biWidth / 2.0;
    lens.centerY = inHeader.biHeight / 2.0;
    lens.sizeX = lens.sizeY = inHeader.biHeight / 2.0;
    lens.ceiling = m_mount != 0;
    // A new input size changes the lens circle, which the check per tile does not see, so the
    // whole cache is dropped.
    if (!sameSizes || m_maps.size() != tiles.size()) {
        m_maps.assign(tiles.size(), CachedMap{});
        for (CachedMap& cached : m_maps) {
            cached.tile.width = 0; // forces a build
        }
    }
    m_mapIn[0] = inHeader.biWidth;
    m_mapIn[1] = inHeader.biHeight;
    m_mapOut[0] = outW;
    m_mapOut[1] = outH;
    const size_t rowBytes = static_cast<size_t>(outW) * 3;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& tile = tiles[i];
        CachedMap& cached = m_maps[i];
        // x and y need no check: for a given output size and tile count they follow from the
        // index.
        if (cached.tile.width != tile.width || cached.tile.height != tile.height ||
            !(cached.tile.view == tile.view)) {
            cached.map.Build(lens, tile.view, inHeader.biWidth, inHeader.biHeight, tile.width, tile.height);
            cached.tile = tile;
        }
        // A single view covers the whole output and is written there directly, without the scratch
        // copy.
        if (tiles.size() == 1) {
            cached.map.Apply(in, out);
            continue;
        }
        const size_t tileRow = static_cast<size_t>(tile.width) * 3;
        // Apply writes a picture with its rows back to back, so a tile narrower than the output is
        // drawn here first and then copied row by row. The buffer is kept between frames.
        m_scratch.resize(tileRow * static_cast<size_t>(tile.height));
        cached.map.Apply(in, m_scratch);
        // Tile row r (bottom-up) is output memory row outH - (y + height) + r.
        for (int32_t r = 0; r < tile.height; ++r) {
            // With an output 480 high, the upper tiles (y 0, height 240) start at memory row 240
            // and the lower ones (y 240) at row 0.
            const size_t outRow = static_cast<size_t>(outH - (tile.y + tile.height) + r);
            std::memcpy(out.data() + outRow * rowBytes + static_cast<size_t>(tile.x) * 3,
                        m_scratch.data() + static_cast<size_t>(r) * tileRow, tileRow);
        }
    }
    // The maps treat a ground mount as a ceiling one; turning the finished picture over is what
    // tells them apart.
    if (m_mount == 2) {
        FlipDIBVertically(outHeader, out);
    }
}

CIMVCamera::CIMVCamera(int window, Clock clock) : m_nWindow(window), m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] { return std::chrono::steady_clock::now(); };
    }
    // Only wall or ceiling can come from the window; ground arrives through ApplyViewSettings.
    // With no window the ceiling default stays.
    if (const auto wnd = GetVWnd(window)) {
        m_nMount = wnd->GetState().bCeilingMount != 0 ? 1 : 0;
    }
}

CIMVCamera::~CIMVCamera() {
    Release();
}

bool CIMVCamera::Init() {
    float pan = 0.0F;
    float tilt = 0.0F;
    float zoom = 0.0F;
    {
        std::lock_guard lock(m_lock);
        // A prepared view is kept as it is, so calling Init again does not reload the stored one
        // over the user's steering.
        if (m_pInterface != nullptr) {
            return true;
        }
        auto created = std::make_unique<Interface>();
        if (created->SetVideoParams(m_nViewType, m_nMount) != 0) {
            return false;
        }
        created->SetZoomLimits(kMinFieldOfView, kMaxFieldOfView);
        // The view stored for this window, else the host's.
        VWndCameraState state;
        if (const auto wnd = GetVWnd(m_nWindow)) {
            state = wnd->GetState();
        }
        const std::string key = WindowKey(m_nWindow);
        pan = static_cast<float>(RegGetDouble(key, kPanValue, state.dPan));
        tilt = static_cast<float>(RegGetDouble(key, kTiltValue, state.dTilt));
        zoom = static_cast<float>(RegGetDouble(key, kZoomValue, state.dZoom));
        // Leaves the limited values in the three variables, so the window's state below gets the
        // view in use: a stored field of 0 becomes 24.
        created->SetPosition(pan, tilt, zoom, false);
        m_pInterface = std::move(created);
    }
    if (const auto wnd = GetVWnd(m_nWindow)) {
        wnd->ModifyState([&](VWndCameraState& s) {
            s.dPan = pan;
            s.dTilt = tilt;
            s.dZoom = zoom;
        });
    }
    return true;
}

void CIMVCamera::Release() {
    // Must come before the lock and the reset: StoreView takes m_lock itself and reads the view
    // from the interface.
    StoreView(true);
    std::lock_guard lock(m_lock);
    m_pInterface.reset();
}

// Steers by relative steps. Pan and tilt move a fixed 5 degrees whatever the speed; only the zoom
// commands use the speed, as degrees of field.
void CIMVCamera::Move(int command, int speed) {
    float pan = 0.0F;
    float tilt = 0.0F;
    float zoom = 0.0F;
    switch (command) {
    case 1:
        tilt = kStepDegrees;
        break;
    case 2:
        tilt = -kStepDegrees;
        break;
    case 3:
        pan = -kStepDegrees;
        break;
    case 4:
        pan = kStepDegrees;
        break;
    case 5:
        // Zooming in narrows the field: at speed 10, a field of 90 degrees becomes 80.
        zoom = -static_cast<float>(speed);
        break;
    case 6:
        zoom = static_cast<float>(speed);
        break;
    default:
        return; // stop, diagonals and presets change nothing
    }
    {
        std::lock_guard lock(m_lock);
        if (m_pInterface == nullptr) {
            return;
        }
        // The steps go in and the resulting absolute view comes back in the same variables, ready
        // for the window's state.
        m_pInterface->SetPosition(pan, tilt, zoom, true);
        m_bUnsaved = true;
    }
    // The window's state is changed only once m_lock is released, as the class's lock order asks.
    if (const auto wnd = GetVWnd(m_nWindow)) {
        wnd->ModifyState([&](VWndCameraState& s) {
            s.dPan = pan;
            s.dTilt = tilt;
            s.dZoom = zoom;
        });
    }
    StoreView(false);
}

void CIMVCamera::StoreView(bool force) {
    float pan = 0.0F;
    float tilt = 0.0F;
    float zoom = 0.0F;
    {
        std::lock_guard lock(m_lock);
        if (!m_bUnsaved || m_pInterface == nullptr) {
            return;
        }
        const auto now = m_clock();
        // m_bEverSaved lets the first save through at once, as m_lastSave holds no real time until
        // then.
        if (!force && m_bEverSaved && now - m_lastSave < std::chrono::seconds(1)) {
            return;
        }
        m_pInterface->GetPosition(pan, tilt, zoom);
        m_bUnsaved = false;
        m_bEverSaved = true;
        m_lastSave = now;
    }
    // The three values in one write of the store.
    const std::string key = WindowKey(m_nWindow);
    // The view was copied under the lock and is written without it, so a slow store does not hold
    // up Dewarp.
    plat::RegBatch batch(plat::RegRoot::CurrentUser);
    for (const auto& [name, value] :
         {std::pair{kPanValue, pan}, std::pair{kTiltValue, tilt}, std::pair{kZoomValue, zoom}}) {
        uint8_t bytes[8];
        // Each value is stored as the eight bytes of a double, low byte first, whatever the
        // machine's own order.
        plat::StoreU64(bytes, std::bit_cast<uint64_t>(static_cast<double>(value)));
        batch.SetValue(key, name, plat::REG_BINARY, bytes);
    }
    batch.Commit();
}

// Sets an absolute view for drawing only: it neither marks the view for saving nor updates the
// window's state.
void CIMVCamera::SetPosition(float pan, float tilt, float zoom) {
    std::lock_guard lock(m_lock);
    if (m_pInterface != nullptr) {
        m_pInterface->SetPosition(pan, tilt, zoom, false);
    }
}

void CIMVCamera::GetPosition(float& pan, float& tilt, float& zoom) const {
    std::lock_guard lock(m_lock);
    pan = tilt = zoom = 0.0F;
    if (m_pInterface != nullptr) {
        m_pInterface->GetPosition(pan, tilt, zoom);
    }
}

bool CIMVCamera::GetView(double& pan, double& tilt, double& zoom) const {
    float p = 0.0F;
    float t = 0.0F;
    float z = 0.0F;
    {
        std::lock_guard lock(m_lock);
        if (m_pInterface == nullptr) {
            // The caller's values stay untouched here, whereas GetPosition sets them to zero.
            return false;
        }
        m_pInterface->GetPosition(p, t, z);
    }
    pan = p;
    tilt = t;
    zoom = z;
    return true;
}

bool CIMVCamera::IsReady() const {
    std::lock_guard lock(m_lock);
    return m_pInterface != nullptr;
}

void CIMVCamera::ApplyViewSettings(int viewType, int mount) {
    bool refused = false;
    {
        std::lock_guard lock(m_lock);
        // Kept even when no interface exists yet, because Init builds from these two members.
        m_nViewType = viewType;
        m_nMount = mount;
        if (m_pInterface != nullptr) {
            refused = m_pInterface->SetVideoParams(viewType, mount) != 0;
        }
    }
    // Release locks m_lock itself, so it has to wait until the block above has let go of it.
    if (refused) {
        Release();
    }
}

void CIMVCamera::Dewarp(const BITMAPINFOHEADER& inHeader, std::span<const uint8_t> in,
                        const BITMAPINFOHEADER& outHeader, std::span<uint8_t> out) {
    // Pictures that fail a check leave the output as it was. The size tests come before
    // PictureBytes because && and || stop early, so it sees only valid sides.
    if (!IsPicture24(inHeader) || PictureBytes(inHeader) > in.size() || !IsPicture24(outHeader) ||
        PictureBytes(outHeader) > kMaxOutputBytes || PictureBytes(outHeader) > out.size()) {
        return;
    }
    std::lock_guard lock(m_lock);
    if (m_pInterface != nullptr) {
        m_pInterface->Update(inHeader, in, outHeader, out);
    }
}
