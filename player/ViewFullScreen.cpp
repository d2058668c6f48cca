/*
 * Passes calls both ways between the player's view and its full-screen window. Layout and redraw
 * calls go down to the window; the window's questions and commands go up to the view, its layout
 * manager, its big window, a camera window or the playback dialog. Answers are looked up at each
 * call and not stored here, so they follow the view's present state.
 */
#include "player/ViewFullScreen.h"

#include "client/playback/gui/PlaybackDlg.h"
#include "player/AmbrelView.h"
#include "player/VBigWnd.h"
#include "player/VWnd.h"
#include "player/fullscreen/FullScreen.h"

namespace kxviewer {

// m_view is bound before the window is made, because the window receives this object as its host
// and can put questions to it. Until make_unique returns, m_window is null, so the layout and
// redraw calls cannot be used yet.
CViewFullScreen::CViewFullScreen(CAmbrelView& view) : m_view(view), m_window(std::make_unique<CFullScreen>(*this)) {
    // The main window's keys also reach the view from the full-screen window
    // and its tiles: F5 there leaves full screen.
    m_view.InstallViewKeys(*m_window, true, true);
}

CViewFullScreen::~CViewFullScreen() {
    // The window is destroyed while m_view and the overrides still stand. The pointer is already
    // null by then, so its destructor must not lead back into ApplyLayout or the redraw calls.
    m_window.reset();
}

void CViewFullScreen::ApplyLayout(int mode) {
    m_window->ApplyLayout(mode);
}

void CViewFullScreen::HideFullScreen() {
    m_window->HideFullScreen();
}

void CViewFullScreen::RedrawCamera(int camera) {
    m_window->RedrawCamera(camera);
}

void CViewFullScreen::RedrawAll() {
    m_window->RedrawAll();
}

int CViewFullScreen::GetCameraCount() const {
    return m_view.GetCameraCount();
}

int CViewFullScreen::GetLayoutMode() const {
    return m_view.GetLayoutMode();
}

QRect CViewFullScreen::GetMonitorArea() const {
    return m_view.GetMonitorArea();
}

bool CViewFullScreen::IsControlWindowEnabled() const {
    return m_view.Settings().anchorEnable;
}

bool CViewFullScreen::IsFourThreeMargin() const {
    return m_view.IsFourThirdsMargin();
}

QWidget* CViewFullScreen::OwnerWidget() const {
    return &m_view;
}

// Gives 0 when the view has no big window.
int CViewFullScreen::GetSelectedCamera() const {
    const CVBigWnd* big = m_view.GetBigWnd();
    return big != nullptr ? big->GetSelectedCamera() : 0;
}

void CViewFullScreen::SetSelectedCamera(int camera, bool withSound) {
    if (CVBigWnd* big = m_view.GetBigWnd()) {
        big->SetSelectedCamera(camera, withSound);
    }
}

int CViewFullScreen::GetQuadCellCamera(int cell) const {
    return m_view.GetViewManager().GetQuadCamera(cell);
}

void CViewFullScreen::SetQuadCellCamera(int cell, int camera) {
    m_view.GetViewManager().SetQuadCamera(cell, camera);
}

bool CViewFullScreen::HasPicture(int camera) const {
    const CVWnd* window = m_view.GetCameraWindow(camera);
    return window != nullptr && window->HasPicture();
}

std::string CViewFullScreen::GetCameraCaption(int camera) const {
    const CVWnd* window = m_view.GetCameraWindow(camera);
    return window != nullptr ? window->GetCaption() : std::string();
}

// True when either fisheye or panomorph is switched on in the camera's lens settings; false for a
// camera without a window.
bool CViewFullScreen::IsDewarpOn(int camera) const {
    const CVWnd* window = m_view.GetCameraWindow(camera);
    return window != nullptr && window->IsDewarpOn();
}

bool CViewFullScreen::IsWarpingActive(int camera) const {
    const CVWnd* window = m_view.GetCameraWindow(camera);
    return window != nullptr && window->IsWarpingActive();
}

// The camera comes before the slot here, but after it in the two dewarper calls below; both are
// ints, so a swap would still compile.
bool CViewFullScreen::ComposeTile(QImage& frame, CBaseWndCore& core, int camera, int slot) {
    return m_view.GetViewManager().ComposeLayoutPicture(frame, core, camera, slot);
}

void CViewFullScreen::SendDewarpCommand(int slot, int camera, int command, int speed) {
    m_view.GetViewManager().SendDewarpCommand(slot, camera, command, speed);
}

void CViewFullScreen::SetupSlotDewarper(int slot, int camera) {
    m_view.GetViewManager().Dewarpers().SetupOmniCamera(slot, camera);
}

void CViewFullScreen::SetLayout(int mode, bool fullScreen) {
    m_view.SetLayout(mode, fullScreen);
}

void CViewFullScreen::OnViewCommand(int commandId) {
    m_view.OnCommand(commandId);
}

bool CViewFullScreen::HasPlaybackDialog() const {
    return m_view.PlaybackDialog() != nullptr;
}

// False for a missing dialog as well as a hidden one; HasPlaybackDialog tells them apart.
bool CViewFullScreen::IsPlaybackDialogShown() const {
    const CPlaybackDlg* dialog = m_view.PlaybackDialog();
    return dialog != nullptr && dialog->IsShown();
}

void CViewFullScreen::ShowPlaybackDialog(bool show) {
    if (CPlaybackDlg* dialog = m_view.PlaybackDialog()) {
        dialog->ShowDialog(show);
    }
}

void CViewFullScreen::CopySnapshot(int camera) {
    m_view.CopySnapshot(camera);
}

} // namespace kxviewer
