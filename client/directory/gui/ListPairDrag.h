#pragma once

#include <QObject>
#include <QPointer>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

namespace ui {
class ListCtrl;
}

// Two lists between which the selected rows are dragged: rows dropped on the
// other list move there (the owner's Add or Remove); a drop anywhere else
// does nothing. The drag image shows every selected visible row.
class QWidget;

class ListPairDrag : public QObject {
public:
    ListPairDrag(ui::ListCtrl& left, ui::ListCtrl& right, std::string format, std::function<void(bool toRight)> onMove,
                 QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartDrag(ui::ListCtrl& source);

    ui::ListCtrl& m_left;
    ui::ListCtrl& m_right;
    // The viewports whose mouse events are watched; the lists may go first
    // when their page is destroyed, so they are compared, never used, here.
    QPointer<QWidget> m_leftViewport;
    QPointer<QWidget> m_rightViewport;
    std::string m_format;
    std::function<void(bool toRight)> m_onMove;
    QPoint m_pressAt;
    // The rows selected when the button went down on one of them: the press
    // may narrow the selection, the drag takes them all.
    std::vector<int> m_pressSelection;
    ui::ListCtrl* m_pressed = nullptr;
};
