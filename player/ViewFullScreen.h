#pragma once

#include "player/ViewManager.h"
#include "player/fullscreen/FullScreenViewHost.h"

#include <memory>

namespace kxviewer {

class CAmbrelView;
class CFullScreen;

// The full-screen window of the player's view: the view's answers to what
// the window, its tiles and its control window ask, and the window itself,
// made on the layout manager's first full screen and kept. User-interface
// thread only.
class CViewFullScreen : public IFullScreenViewHost, public IFullScreenLayout {
public:
    explicit CViewFullScreen(CAmbrelView& view);
    ~CViewFullScreen() override;

    CFullScreen& Window() { return *m_window; }

    // --- IFullScreenLayout ---
    void ApplyLayout(int mode) override;
    void HideFullScreen() override;
    void RedrawCamera(int camera) override;
    void RedrawAll() override;

    // --- IFullScreenViewHost ---
    int GetCameraCount() const override;
    int GetLayoutMode() const override;
    QRect GetMonitorArea() const override;
    bool IsControlWindowEnabled() const override;
    bool IsFourThreeMargin() const override;
    QWidget* OwnerWidget() const override;
    int GetSelectedCamera() const override;
    void SetSelectedCamera(int camera, bool withSound) override;
    int GetQuadCellCamera(int cell) const override;
    void SetQuadCellCamera(int cell, int camera) override;
    bool HasPicture(int camera) const override;
    std::string GetCameraCaption(int camera) const override;
    bool IsDewarpOn(int camera) const override;
    bool IsWarpingActive(int camera) const override;
    bool ComposeTile(QImage& frame, CBaseWndCore& core, int camera, int slot) override;
    void SendDewarpCommand(int slot, int camera, int command, int speed) override;
    void SetupSlotDewarper(int slot, int camera) override;
    void SetLayout(int mode, bool fullScreen) override;
    void OnViewCommand(int commandId) override;
    bool HasPlaybackDialog() const override;
    bool IsPlaybackDialogShown() const override;
    void ShowPlaybackDialog(bool show) override;
    void CopySnapshot(int camera) override;

private:
    CAmbrelView& m_view;
    // Last member: the window goes first, while the answers it may ask for remain.
    std::unique_ptr<CFullScreen> m_window;
};

} // namespace kxviewer
