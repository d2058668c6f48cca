#pragma once

#include "client/view/CameraTreeRules.h"

#include <QWidget>

#include <cstdint>

class CFullScreen;
class IMenuPanelHost;

namespace ui {
class TreeCtrl;
}

// The "Cameras" folder of every menu panel: the connected hosts with their
// present cameras. A camera goes into a tile of a full-screen window by being
// dragged onto the tile or by a double click (onto the selected tile of the
// window under the pointer). User-interface thread only; sessions are looked
// up by client id or system id when needed, never held.
class CMenuCameraList : public QWidget {
public:
    CMenuCameraList(IMenuPanelHost& host, std::function<void(bool)> setBusy, QWidget* parent = nullptr);

    // A session became ready: its host and present cameras are listed.
    void AddHost(uint64_t clientId);
    // A session closed: the first host item of its name goes with its cameras.
    void RemoveHost(uint64_t clientId);
    void ExpandAll();

    // What the double click and a drop do: the camera into that tile of the window.
    void DropCamera(CFullScreen& window, int tile, uint64_t itemData);
    // A drop of this list's drag format at a screen point of a window.
    void OnDrop(CFullScreen& window, const QByteArray& data, QPoint screenPoint);

    // Starts dragging the selected item (the tree's own drag gesture lands here);
    // only a camera item is dragged.
    void BeginDrag();

    ui::TreeCtrl& Tree() const { return *m_tree; }
    // The drag data of a camera item.
    static QByteArray DragData(uint64_t itemData);

private:
    class TreeWidget;
    void ShowMenu(QPoint screenPoint);
    void OnDoubleClick();

    IMenuPanelHost& m_host;
    std::function<void(bool)> m_setBusy;
    ui::TreeCtrl* m_tree = nullptr; // a TreeWidget
};
