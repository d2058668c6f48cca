/*
 * Turns mouse movement in either of two lists into a drag of the selected rows and reports a drop
 * on the other list. An event filter on both viewports remembers the press, waits until the
 * pointer has moved far enough and then starts a drag whose data names the source side. The drop
 * handler compares that name with the one it expects and calls m_onMove; no rows are moved here.
 */
#include "client/directory/gui/ListPairDrag.h"

#include <QApplication>
#include <QMouseEvent>

#include "ui/DragDrop.h"
#include "ui/ListCtrl.h"

ListPairDrag::ListPairDrag(ui::ListCtrl& left, ui::ListCtrl& right, std::string format,
                           std::function<void(bool toRight)> onMove, QObject* parent)
    : QObject(parent), m_left(left), m_right(right), m_leftViewport(left.viewport()),
      m_rightViewport(right.viewport()), m_format(std::move(format)), m_onMove(std::move(onMove)) {
    for (ui::ListCtrl* list : {&m_left, &m_right}) {
        list->viewport()->installEventFilter(this);
        // Each side expects the opposite name: the right list takes "left" and calls
        // m_onMove(true). Rows dropped back on their own list do not match and are ignored.
        const QByteArray source = list == &m_left ? QByteArrayLiteral("right") : QByteArrayLiteral("left");
        // A list takes only the other list's rows.
        ui::AcceptDrops(list->viewport(), m_format, [this, source, toRight = list == &m_right](const QByteArray& data, QPoint) {
            if (data == source && m_onMove) {
                m_onMove(toRight);
            }
        });
    }
}

bool ListPairDrag::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return QObject::eventFilter(watched, event);
    }
    ui::ListCtrl* list = watched == m_leftViewport.data()    ? &m_left
                         : watched == m_rightViewport.data() ? &m_right
                                                             : nullptr;
    if (!list) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_pressed = list;
        m_pressSelection.clear();
        // The filter sees the press before the list does, so the selection is still the one from
        // before the click. A press on an unselected row stores nothing, and the drag then takes
        // what the list itself selects.
        if (QTreeWidgetItem* row = list->itemAt(m_pressAt); row && row->isSelected()) {
            m_pressSelection = list->GetSelectedItems();
        }
    } else if (event->type() == QEvent::MouseMove && m_pressed == list) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if ((at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first, so that one press starts at most one drag.
            m_pressed = nullptr;
            // With rows 1, 2 and 3 selected, a press on row 2 may leave only row 2 selected; this
            // selects all three again.
            for (int row : m_pressSelection) {
                if (QTreeWidgetItem* item = list->topLevelItem(row)) {
                    item->setSelected(true);
                }
            }
            if (!list->GetSelectedItems().empty()) {
                StartDrag(*list);
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressed = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

void ListPairDrag::StartDrag(ui::ListCtrl& source) {
    QRect area;
    for (int index : source.GetSelectedItems()) {
        // Clipped to the viewport, so rows scrolled out of sight do not enlarge the picture. If
        // none is visible the area stays empty and no picture is set.
        area = area.united(source.visualItemRect(source.topLevelItem(index)).intersected(source.viewport()->rect()));
    }
    ui::DragRequest request;
    request.format = m_format;
    // The other list checks where the rows come from.
    request.data = &source == &m_left ? QByteArrayLiteral("left") : QByteArrayLiteral("right");
    if (!area.isEmpty()) {
        request.dragImage = source.viewport()->grab(area).toImage();
    }
    ui::StartDrag(source.viewport(), request);
}
