/*
 * Fills a list control with one row per saved view and runs the commands of its context menu.
 * Refresh reads the views and stores each view's id as its row's item data, which
 * DeleteSelectedView later reads back to know what to delete. ShowMenu passes the operator's
 * choice to OnCommand. Menu and question are each bracketed by Busy calls, which must stay paired
 * because the owner hears about both ends.
 */
#include "client/view/gui/MenuViewList.h"

#include "client/video/LayoutInfo.h"
#include "client/view/SavedViews.h"
#include "ui/ControlMap.h"
#include "ui/Layout.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/StringTable.h"

#include <QContextMenuEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kImageWidth = 96;
constexpr int kImageHeight = 32;

// A layout's picture: its tiles as a grid.
QIcon LayoutPicture(int layoutType) {
    // Columns are the rounded-up square root of the tile count, and rows follow by rounding up.
    // Six tiles give 3 columns and 2 rows, and the cell is the smaller of 30 / 2 = 15 and 94 / 3 =
    // 31, so 15 pixels square.
    QPixmap pixmap(kImageWidth, kImageHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // At least one tile, otherwise columns would be zero and the next divisions would fail.
    const int tiles = std::max(1, CLayoutInfo().GetWindowCount(layoutType));
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tiles))));
    const int rows = (tiles + columns - 1) / columns;
    const int cell = std::min((kImageHeight - 2) / rows, (kImageWidth - 2) / columns);
    p.setPen(QColor(40, 60, 90));
    p.setBrush(QColor(200, 215, 235));
    for (int t = 0; t < tiles; ++t) {
        p.drawRect(1 + (t % columns) * cell, 1 + (t / columns) * cell, cell - 1, cell - 1);
    }
    return QIcon(pixmap);
}

} // namespace

CMenuViewList::CMenuViewList(bool primary, std::function<void(bool)> setBusy, QWidget* parent)
    : QWidget(parent), m_bPrimary(primary), m_setBusy(std::move(setBusy)) {
    setObjectName(QStringLiteral("viewList"));
    m_list = new ui::ListCtrl(this);
    ui::SetControlId(m_list, kListId);
    m_list->InsertColumn(0, "");
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(kImageWidth, kImageHeight));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The position in this list is the layout type, so the pictures must be added in rising order
    // from 0.
    std::vector<QIcon> pictures;
    for (int type = 0; type <= 9; ++type) {
        pictures.push_back(LayoutPicture(type));
    }
    m_list->SetImageList(std::move(pictures));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is relative to the list's viewport, not to this widget, so the viewport
    // has to map it.
    QObject::connect(m_list, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { ShowMenu(m_list->viewport()->mapToGlobal(at)); });
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->Add(m_list);
    Refresh();
}

void CMenuViewList::Busy(bool busy) const {
    if (m_setBusy) {
        m_setBusy(busy);
    }
}

void CMenuViewList::Refresh() {
    m_list->DeleteAllItems();
    int row = 0;
    for (const SavedView& view : ReadSavedViews()) {
        m_list->InsertItem(row, view.name, SavedViewImage(view.size));
        // DeleteSelectedView casts this back to the signed id.
        m_list->SetItemData(row, static_cast<uint64_t>(view.id));
        ++row;
    }
}

void CMenuViewList::ShowMenu(QPoint screenPoint) {
    ui::PopupMenu menu;
    menu.Add(kCommandMoveToDisplay, "Move To Display");
    menu.Add(kCommandRefresh, "Refresh");
    menu.AddSeparator();
    menu.Add(kCommandNewView, "New View");
    menu.Add(kCommandSaveView, "Save Current View");
    menu.Add(kCommandDeleteView, "Delete View");
    menu.AddSeparator();
    menu.Add(kCommandProperties, "Properties");
    if (!m_bPrimary) {
        for (const int id : {kCommandNewView, kCommandSaveView, kCommandDeleteView}) {
            menu.Enable(id, false);
        }
    }
    menu.Enable(kCommandProperties, false);
    Busy(true);
    const int chosen = menu.Track(this, screenPoint);
    // Released before the command runs, because deleting raises its own busy state around its
    // question.
    Busy(false);
    OnCommand(chosen);
}

void CMenuViewList::OnCommand(int commandId) {
    switch (commandId) {
    case kCommandRefresh:
        Refresh();
        break;
    case kCommandDeleteView:
        DeleteSelectedView();
        break;
    default:
        // Moving, new, saving and properties have no behaviour here.
        break;
    }
}

void CMenuViewList::DeleteSelectedView() {
    Busy(true);
    const int answer = ui::MessageBox(this, ui::LoadString(kDeleteQuestion), ui::LoadString(kDeleteCaption),
                                      ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    Busy(false);
    if (answer != ui::IDYES) {
        return;
    }
    // Looked up only after the answer, so the row number is current even if the list was refilled
    // while the question was open.
    const int row = m_list->GetSelectedItem();
    if (row < 0) {
        return;
    }
    DeleteSavedView(static_cast<int64_t>(m_list->GetItemData(row)));
    Refresh();
}
