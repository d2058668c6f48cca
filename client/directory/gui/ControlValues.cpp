#include "client/directory/gui/ControlValues.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include "ui/ListCtrl.h"

namespace dirgui {

void SetSliderPos(const ui::ControlMap& map, int id, int pos) {
    if (auto* s = map.Control<QSlider>(id)) {
        s->setValue(pos);
    }
}

int GetSliderPos(const ui::ControlMap& map, int id) {
    auto* s = map.Control<QSlider>(id);
    return s ? s->value() : 0;
}

void SetSpinPos(const ui::ControlMap& map, int id, int pos) {
    if (auto* s = map.Control<QSpinBox>(id)) {
        s->setValue(pos);
    }
}

int GetSpinPos(const ui::ControlMap& map, int id) {
    auto* s = map.Control<QSpinBox>(id);
    return s ? s->value() : 0;
}

void ResetCombo(const ui::ControlMap& map, int id) {
    if (auto* c = map.Control<QComboBox>(id)) {
        c->clear();
    }
}

int AddComboItem(const ui::ControlMap& map, int id, const std::string& text, uint64_t data) {
    auto* c = map.Control<QComboBox>(id);
    if (!c) {
        return -1;
    }
    c->addItem(QString::fromStdString(text), QVariant::fromValue<qulonglong>(data));
    return c->count() - 1;
}

int GetComboSel(const ui::ControlMap& map, int id) {
    auto* c = map.Control<QComboBox>(id);
    return c ? c->currentIndex() : -1;
}

void SetComboSel(const ui::ControlMap& map, int id, int index) {
    if (auto* c = map.Control<QComboBox>(id)) {
        c->setCurrentIndex(index);
    }
}

uint64_t GetComboData(const ui::ControlMap& map, int id, int index) {
    auto* c = map.Control<QComboBox>(id);
    return c && index >= 0 && index < c->count() ? c->itemData(index).toULongLong() : 0;
}

int GetComboCount(const ui::ControlMap& map, int id) {
    auto* c = map.Control<QComboBox>(id);
    return c ? c->count() : 0;
}

void SetReadOnly(const ui::ControlMap& map, int id, bool readOnly) {
    if (auto* e = map.Control<QLineEdit>(id)) {
        e->setReadOnly(readOnly);
    }
}

void SetUpReportList(const ui::ControlMap& map, int id, bool multiSelect) {
    if (auto* list = map.Control<ui::ListCtrl>(id)) {
        list->setRootIsDecorated(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    }
}

} // namespace dirgui

namespace dirgui {

void SetRowSelected(const ui::ControlMap& map, int id, int row, bool selected) {
    if (auto* list = map.Control<ui::ListCtrl>(id)) {
        if (QTreeWidgetItem* item = list->topLevelItem(row)) {
            item->setSelected(selected);
        }
    }
}

} // namespace dirgui
