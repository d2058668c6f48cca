/*
 * Computes new rectangles for fixed-position controls from the margins they had when they were
 * added. Add stores each control's geometry together with one client size shared by all entries,
 * and Resize runs every living entry through Anchor and moves or hides it. The recorded values are
 * not updated afterwards, so repeated resizes add up no drift. Controls belong in the list before
 * their parent is first resized, since their rectangles are measured against that one size.
 */
#include "ui/DlgItemResizer.h"

#include <QWidget>

namespace ui {

// Works on each axis separately; an axis with no flag keeps its current position and size. Example
// for the right edge: recorded right 380 in a client 400 wide leaves a margin of 20, so a client
// 500 wide gives right 480. With kRight alone and width 80, left becomes 400; with kLeft too, left
// stays as recorded and the control stretches.
QRect DlgItemResizer::Anchor(unsigned flags, const QRect& recorded, const QSize& recordedClient,
                             const QRect& current, const QRect& client) {
    // Edges as left, top, right, bottom with right and bottom exclusive.
    int left = current.left();
    int top = current.top();
    int right = current.left() + current.width();
    int bottom = current.top() + current.height();
    const int w = current.width();
    const int h = current.height();
    const int recordedRight = recorded.left() + recorded.width();
    const int recordedBottom = recorded.top() + recorded.height();
    const int clientRight = client.left() + client.width();
    const int clientBottom = client.top() + client.height();
    switch (flags & (kLeft | kRight)) {
    case kLeft | kRight:
        left = recorded.left();
        right = clientRight - (recordedClient.width() - recordedRight);
        break;
    case kRight:
        right = clientRight - (recordedClient.width() - recordedRight);
        left = right - w;
        break;
    case kLeft:
        left = recorded.left();
        right = left + w;
        break;
    default: break;
    }
    switch (flags & (kTop | kBottom)) {
    case kTop | kBottom:
        top = recorded.top();
        bottom = clientBottom - (recordedClient.height() - recordedBottom);
        break;
    case kBottom:
        bottom = clientBottom - (recordedClient.height() - recordedBottom);
        top = bottom - h;
        break;
    case kTop:
        top = recorded.top();
        bottom = top + h;
        break;
    default: break;
    }
    return QRect(left, top, right - left, bottom - top);
}

void DlgItemResizer::Add(QWidget& control, unsigned flags) {
    if (flags == 0) {
        return;
    }
    m_entries.push_back({flags, &control, control.geometry()});
    if (!m_hasClient && control.parentWidget() != nullptr) {
        m_client = control.parentWidget()->size();
        m_hasClient = true;
    }
}

void DlgItemResizer::Resize(QWidget& parent) {
    if (!m_hasClient || (parent.window() != nullptr && parent.window()->isMinimized())) {
        return;
    }
    const QRect client = parent.rect();
    for (const Entry& entry : m_entries) {
        QWidget* control = entry.control.data();
        if (control == nullptr) {
            // The control was destroyed since it was added; its entry stays in the list and is
            // passed over.
            continue;
        }
        const QRect current = control->geometry();
        parent.update(current);
        const QRect placed = Anchor(entry.flags, entry.recorded, m_client, current, client);
        if ((entry.flags & kHideOutside) != 0) {
            // The union equals the client only when the placed rectangle lies wholly inside it. A
            // hidden control is placed afresh at the next resize, so it returns once there is
            // room.
            if (client.united(placed) == client) {
                control->setGeometry(placed);
                control->show();
            } else {
                control->hide();
            }
        } else {
            control->setGeometry(placed);
        }
    }
}

} // namespace ui
