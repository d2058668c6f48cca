#include "player/ViewerServices.h"

#include "player/AmbrelView.h"
#include "ui/StringTable.h"

namespace kxviewer {

CViewerServices::CViewerServices(plat::TargetId view) : m_view(view) {}

void CViewerServices::Publish(const State& state) {
    std::lock_guard lock(m_lock);
    m_state = state;
}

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
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_CAMERA_UPDATE, static_cast<plat::WPARAM>(-1));
}

void CViewerServices::AddSnapshot(int camera) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SNAPSHOT, static_cast<plat::WPARAM>(camera));
}

void CViewerServices::ShowPlaybackDialog(bool show) {
    plat::PostMessage(m_view, CAmbrelView::WTM_VIEW_SHOW_PLAYBACK, show ? 1 : 0);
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
