/*
 * Connects callers on other threads with the view in two directions. State comes out by copy: the
 * view publishes it whole under the mutex, and the getters read from a copy. Requests go in as
 * messages posted to the view, so a call returns without waiting for the window to change, and a
 * getter called right after it can still give the old state. The quad cameras share the mutex but
 * are set apart from the published state.
 */
#include "player/ViewerServices.h"

#include "player/AmbrelView.h"
#include "ui/StringTable.h"

namespace kxviewer {

CViewerServices::CViewerServices(plat::TargetId view) : m_view(view) {}

// Replaces every field, so the caller must fill in the whole State; a field left out falls back to
// its default.
void CViewerServices::Publish(const State& state) {
    std::lock_guard lock(m_lock);
    m_state = state;
}

// The fields of one copy belong together, while two getter calls may straddle a Publish. The mutex
// is not recursive: never call this with m_lock held.
CViewerServices::State CViewerServices::Snapshot() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

std::array<int, 4> CViewerServices::quadCameras() const {
    std::lock_guard lock(m_lock);
    return m_quad;
}

void CViewerServices::SetQuadCameras(const std::array<int, 4>& cameras) {
    std::lock_guard lock(m_lock);
    m_quad = cameras;
}

void CViewerServices::SelectBigWindowCamera(int window) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SELECT_BIG, static_cast<plat::WPARAM>(window));
}

void CViewerServices::RedrawBigWindow() {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_REDRAW_BIG);
}

void CViewerServices::OnCameraUpdate(int window) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_CAMERA_UPDATE, static_cast<plat::WPARAM>(window));
}

void CViewerServices::RefreshAllWindows() {
    // Same message as OnCameraUpdate, with -1 in place of a window number to mean all of them.
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_CAMERA_UPDATE, static_cast<plat::WPARAM>(-1));
}

void CViewerServices::AddSnapshot(int camera) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SNAPSHOT, static_cast<plat::WPARAM>(camera));
}

void CViewerServices::ShowPlaybackDialog(bool show) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SHOW_PLAYBACK, show ? 1 : 0);
}

void CViewerServices::ShowBigWindow(bool show) {
    // Here -1 stands for the big window, and the flag moves to the second parameter.
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SHOW_WINDOW, static_cast<plat::WPARAM>(-1), show ? 1 : 0);
}

void CViewerServices::ShowCameraWindow(int window, bool show) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SHOW_WINDOW, static_cast<plat::WPARAM>(window), show ? 1 : 0);
}

bool CViewerServices::BigWindowContains(int screenX, int screenY) const {
    // One snapshot keeps the four edges consistent. Right and bottom are exclusive, so the default
    // all-zero rectangle contains no point.
    const auto r = Snapshot().bigWindow;
    return screenX >= r[0] && screenX < r[2] && screenY >= r[1] && screenY < r[3];
}

void CViewerServices::ZoomBigWindowByWheel(int delta) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_BIG_WHEEL, static_cast<plat::WPARAM>(delta));
}

void CViewerServices::DockPlaybackDialog() {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_PLACE_PLAYBACK);
}

// Posts the same message as DockPlaybackDialog, with neither the title nor the direction in it.
void CViewerServices::FloatPlaybackDialog(const std::string&) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_PLACE_PLAYBACK);
}

std::array<int32_t, 64> CViewerServices::GetMonitorCameraMap(int) const {
    // Tile i shows camera window i + 1 (numbers from 1).
    std::array<int32_t, 64> map{};
    for (int i = 0; i < 64; ++i) {
        map[static_cast<size_t>(i)] = i + 1;
    }
    return map;
}

std::string CViewerServices::GetString(uint32_t id) const {
    return ui::LoadString(id);
}

} // namespace kxviewer
