/*
 * Lists hosts with their cameras in a tree and puts a chosen camera into a tile of a full-screen
 * window. AddHost stores a marker in host items and a packed system id and slot in camera items,
 * so an item's data is enough to identify its camera later. A drag carries that data as eight
 * bytes to OnDrop; a double click reads it straight from the tree. Both end in DropCamera, which
 * asks the host where the camera is now and acts on the answer of DecideDrop.
 */
#include "client/view/gui/MenuCameraList.h"

#include "client/video/FullScreen.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/MenuPanelHost.h"
#include "client/view/gui/MenuPanelIcons.h"
#include "ui/ControlMap.h"
#include "ui/Layout.h"
#include "ui/DragDrop.h"
#include "ui/PopupMenu.h"
#include "ui/TreeCtrl.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QPainter>

namespace {
constexpr uint32_t kHostIcon = 198;
constexpr uint32_t kCameraIcon = 2057;
constexpr uint32_t kSpareIcon = 199;
constexpr int kTreeIconPx = 16;

// The width leaves 24 pixels beyond the text: the icon sits at 2 to 18, the text starts at 22, and
// 2 remain on the right. The text rectangle overshoots the image, which clips it.
QImage DragImage(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + kTreeIconPx + 8, std::max(metrics.height(), kTreeIconPx) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 255, 255, 200));
    QPainter p(&image);
    p.setFont(font);
    p.drawPixmap(2, 2, MenuPanelIcon(kCameraIcon, kTreeIconPx).pixmap(kTreeIconPx, kTreeIconPx));
    p.drawText(QRect(kTreeIconPx + 6, 0, image.width(), image.height()), Qt::AlignVCenter, text);
    return image;
}
} // namespace

// The tree starts its own drags: the list turns them into camera drags.
class CMenuCameraList::TreeWidget : public ui::TreeCtrl {
public:
    TreeWidget(CMenuCameraList& owner, QWidget* parent) : ui::TreeCtrl(parent), m_owner(owner) {}

protected:
    void startDrag(Qt::DropActions) override { m_owner.BeginDrag(); }
    void contextMenuEvent(QContextMenuEvent* event) override { m_owner.ShowMenu(event->globalPos()); }

private:
    CMenuCameraList& m_owner;
};

CMenuCameraList::CMenuCameraList(IMenuPanelHost& host, std::function<void(bool)> setBusy, QWidget* parent)
    : QWidget(parent), m_host(host), m_setBusy(std::move(setBusy)) {
    setObjectName(QStringLiteral("cameraList"));
    m_tree = new TreeWidget(*this, this);
    ui::SetControlId(m_tree, cameratree::kTreeId);
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(kTreeIconPx, kTreeIconPx));
    // The order fixes the image numbers that AddHost passes to InsertItem: 0 for a host, 1 for a
    // camera.
    m_tree->SetImageList({MenuPanelIcon(kHostIcon, kTreeIconPx), MenuPanelIcon(kCameraIcon, kTreeIconPx),
                          MenuPanelIcon(kSpareIcon, kTreeIconPx)});
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    QObject::connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->Add(m_tree);
}

void CMenuCameraList::AddHost(uint64_t clientId) {
    const std::optional<cameratree::HostCameras> host = m_host.DescribeSession(clientId);
    if (!host) {
        return;
    }
    ui::HTREEITEM item = m_tree->InsertItem(host->hostName, 0, 0);
    m_tree->SetItemData(item, cameratree::kHostItemData);
    for (const auto& camera : host->cameras) {
        ui::HTREEITEM child = m_tree->InsertItem(camera.name, 1, 1, item);
        m_tree->SetItemData(child, cameratree::CameraItemData(host->systemId, camera.slot));
    }
    ExpandAll();
}

void CMenuCameraList::RemoveHost(uint64_t clientId) {
    // The host's name comes from the session, so the session must still be describable when this
    // is called; otherwise the item stays in the tree.
    const std::optional<cameratree::HostCameras> host = m_host.DescribeSession(clientId);
    if (!host) {
        return;
    }
    for (ui::HTREEITEM item = m_tree->GetRootItem(); item != nullptr; item = m_tree->GetNextSiblingItem(item)) {
        if (m_tree->GetItemData(item) == cameratree::kHostItemData && m_tree->GetItemText(item) == host->hostName) {
            // The loop has to end here: the deleted item can no longer be asked for its next
            // sibling.
            m_tree->DeleteItem(item);
            return;
        }
    }
}

// Expanding the root items is enough, since cameras sit directly below their host. AddHost ends
// here too, so a newly listed host also asks for the keyboard focus.
void CMenuCameraList::ExpandAll() {
    for (ui::HTREEITEM item = m_tree->GetRootItem(); item != nullptr; item = m_tree->GetNextSiblingItem(item)) {
        m_tree->Expand(item, true);
    }
    m_tree->setFocus();
}

void CMenuCameraList::ShowMenu(QPoint screenPoint) {
    ui::PopupMenu menu;
    menu.Add(cameratree::kCommandRefresh, "Refresh");
    menu.AddSeparator();
    menu.Add(cameratree::kCommandNewGroup, "New Camera Group");
    menu.Add(cameratree::kCommandDeleteGroup, "Delete Camera Group");
    menu.AddSeparator();
    menu.Add(cameratree::kCommandProperties, " Properties");
    for (const int id : {cameratree::kCommandNewGroup, cameratree::kCommandDeleteGroup, cameratree::kCommandProperties}) {
        menu.Enable(id, false);
    }
    // Busy brackets the tracking of the menu, and each true needs its false: the panel counts them
    // and takes the count into account when its timer decides whether to hide it.
    if (m_setBusy) {
        m_setBusy(true);
    }
    const int chosen = menu.Track(this, screenPoint);
    if (m_setBusy) {
        m_setBusy(false);
    }
    if (chosen == cameratree::kCommandRefresh) {
        ExpandAll();
    }
}

void CMenuCameraList::OnDoubleClick() {
    const ui::HTREEITEM item = m_tree->GetSelectedItem();
    if (item == nullptr || !cameratree::IsCameraItem(m_tree->GetItemData(item))) {
        return;
    }
    const QPoint cursor = QCursor::pos();
    // The pointer picks the window, but the camera goes to that window's selected tile. With no
    // full-screen window under the pointer nothing happens.
    if (CFullScreen* window = m_host.FullScreenAt(cursor.x(), cursor.y())) {
        DropCamera(*window, window->GetSelectedTile(), m_tree->GetItemData(item));
    }
}

void CMenuCameraList::DropCamera(CFullScreen& window, int tile, uint64_t itemData) {
    if (!cameratree::IsCameraItem(itemData)) {
        return;
    }
    const uint32_t systemId = cameratree::SystemIdOf(itemData);
    const int slot = cameratree::SlotOf(itemData);
    // A negative tile means none, so it is not looked up and -1 goes to the decision instead.
    const int tileWindow = tile >= 0 ? window.GetTileCamera(tile) : -1;
    const IMenuPanelHost::CameraWhereabouts where = m_host.LocateCamera(systemId, slot);
    const cameratree::DropAction action = cameratree::DecideDrop(tile, tileWindow, where.connected, where.shownIn);
    switch (action.kind) {
    case cameratree::DropAction::Kind::Nothing:
        return;
    case cameratree::DropAction::Kind::ShowExisting:
        // The tile's camera menu moves the window that shows the camera into it.
        window.SelectTile(action.tile);
        if (window.BuildTileMenu(action.tile) != nullptr) {
            // The window number is added to the command base, so window 3 is sent as base + 3.
            // Without a menu for the tile no command goes out.
            window.OnCommand(cameratree::kCameraMenuCommandBase + action.window);
        }
        return;
    case cameratree::DropAction::Kind::AssignToTile:
        // The camera is bound to its window before the tile is given that window.
        if (const auto camera = GetVWnd(action.window)) {
            camera->AssignCamera(systemId, slot);
        }
        window.SetTileCamera(action.tile, action.window);
        return;
    }
}

// Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 followed by six zero
// bytes. OnDrop reads it back the same way.
QByteArray CMenuCameraList::DragData(uint64_t itemData) {
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((itemData >> (8 * i)) & 0xFF);
    }
    return bytes;
}

void CMenuCameraList::OnDrop(CFullScreen& window, const QByteArray& data, QPoint screenPoint) {
    if (data.size() != 8) {
        return;
    }
    uint64_t itemData = 0;
    for (int i = 0; i < 8; ++i) {
        // The cast to uint8_t matters where char is signed: a byte of 0x80 would otherwise widen
        // to a negative number and set all the higher bits of the item data.
        itemData |= uint64_t{static_cast<uint8_t>(data[i])} << (8 * i);
    }
    DropCamera(window, window.TileFromPoint(screenPoint.x(), screenPoint.y()), itemData);
}

void CMenuCameraList::BeginDrag() {
    const ui::HTREEITEM item = m_tree->GetSelectedItem();
    if (item == nullptr || !cameratree::IsCameraItem(m_tree->GetItemData(item))) {
        return;
    }
    ui::DragRequest request;
    request.format = cameratree::kDragFormat;
    request.data = DragData(m_tree->GetItemData(item));
    request.dragImage = DragImage(item->text(0), m_tree->font());
    // The hot spot lies outside the image, above and left of its corner, so the picture hangs 15
    // pixels right of and below the pointer and leaves the target visible.
    request.hotSpot = QPoint(-15, -15);
    if (m_setBusy) {
        m_setBusy(true);
    }
    ui::StartDrag(m_tree, request);
    if (m_setBusy) {
        m_setBusy(false);
    }
}
