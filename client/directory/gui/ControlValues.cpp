/*
 * Sets up list controls, looked up by id, as flat lists with whole-row selection, and selects or
 * clears single rows; an id with no list control or a row outside the list changes nothing.
 */
#include "client/directory/gui/ControlValues.h"

#include "ui/ListCtrl.h"

namespace dirgui {

void SetUpReportList(const ui::ControlMap& map, int id, bool multiSelect) {
    if (auto* list = map.Control<ui::ListCtrl>(id)) {
        list->setRootIsDecorated(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    }
}

void SetRowSelected(const ui::ControlMap& map, int id, int row, bool selected) {
    if (auto* list = map.Control<ui::ListCtrl>(id)) {
        if (QTreeWidgetItem* item = list->topLevelItem(row)) {
            item->setSelected(selected);
        }
    }
}

} // namespace dirgui
