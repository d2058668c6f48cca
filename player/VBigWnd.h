#pragma once

#include "client/video/BaseWnd.h"
#include "player/ViewerRules.h"
#include "ui/PopupMenu.h"

namespace kxviewer {

class ICameraWindowHost;
class CVWnd;

// The big window: the selected camera once more at 320 x 240 (its digital
// zoom shown as the zoomed part), with its caption below; drags and the wheel
// steer the camera's dewarped view. User-interface thread only.
class CVBigWnd : public CBaseWnd {
public:
    static constexpr ui::UINT kTimerDrag = 1807;
    static constexpr uint32_t kDragRepeatMs = 50;
    static constexpr int kDefaultX = 350;
    static constexpr int kDefaultY = 3;
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 270;

    CVBigWnd(ICameraWindowHost& host, QWidget* parent);

    // n: camera window number; -1 for none. Recorded sound follows the
    // selection unless withSound is false.
    void SetSelectedCamera(int n, bool withSound = true);
    int GetSelectedCamera() const { return m_nSelected; }
    void InvalidateCaption();
    void DrawPicture();
    // The view passes the wheel on (delta as the wheel event gives it).
    void OnMouseWheel(int delta);

    // The zoom menu as it would open now.
    ui::PopupMenu BuildZoomMenu() const;
    bool OnCommand(int commandId);

    // The steering step now (tests).
    const PtzStep& CurrentStep() const { return m_step; }
    const IntRect& CaptionBand() const { return m_rcCaptionBand; }

protected:
    void OnTimer(ui::UINT timerId) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CVWnd* Selected() const;
    void Render();
    void SendStep();
    void RecalcBand();

    ICameraWindowHost& m_host;
    IntRect m_rcCaptionBand;
    PtzStep m_step;
    QPoint m_dragStart;
    bool m_bDragging = false;
    int m_nSelected = 0;
};

} // namespace kxviewer
