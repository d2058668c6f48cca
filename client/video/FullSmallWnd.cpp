#include "client/video/FullSmallWnd.h"

#include "client/video/FullScreen.h"
#include "client/video/FullScreenServices.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/ViewManager.h"

#include <QResizeEvent>

CFullSmallWnd::CFullSmallWnd(CFullScreen& owner, std::shared_ptr<CFullScreenTiles> tiles, const CRect& rect,
                             int tileIndex, int monitorNumber)
    : CBaseWnd(&owner), m_owner(owner), m_tiles(std::move(tiles)), m_nTileIndex(tileIndex), m_nMonitorNumber(monitorNumber),
      m_rcTile(rect) {
    setWindowTitle(QStringLiteral("SmallWin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    CreateOverlayFont("MS Sans Serif", 12, 600);
    // No dewarp buffer here: a tile's pictures are drawn through its drawing
    // core, which takes one only when the tile dewarps a fisheye picture.
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    m_nClientWidth = rect.Width();
    m_nClientHeight = rect.Height();
}

CFullSmallWnd::~CFullSmallWnd() = default;

void CFullSmallWnd::DrawFrame() {
    m_tiles->DrawTile(m_nTileIndex);
}

int CFullSmallWnd::GetCamera() const {
    return m_tiles->GetTileCamera(m_nTileIndex);
}

void CFullSmallWnd::SetCamera(int camera) {
    m_tiles->SetTileCameraValue(m_nTileIndex, camera);
}

void CFullSmallWnd::Show(bool show) {
    setVisible(show);
}

void CFullSmallWnd::SetupDewarper(int camera) {
    const auto services = GetFullScreenServices();
    if (const auto viewManager = services != nullptr ? services->GetViewManager() : nullptr) {
        viewManager->SetupOmniCamera(GetDewarperSlot(), camera);
    }
}

void CFullSmallWnd::resizeEvent(QResizeEvent* event) {
    CBaseWnd::resizeEvent(event);
    m_nClientWidth = event->size().width();
    m_nClientHeight = event->size().height();
    // The new size needs a picture of its own.
    DrawFrame();
}
