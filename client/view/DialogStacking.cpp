/*
 * Watches show and hide events across the application and ties dialogs to a video window.
 * eventFilter passes a showing dialog to PlaceOver, which picks the video window with
 * OperatorsWindow and makes it the transient parent; BelongsToVideo later tests that same link.
 * When such a dialog hides, a queued BringVideoToFront restores the order. The list of video
 * windows is asked for afresh at each use.
 */
#include "client/view/DialogStacking.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

CDialogStacking::CDialogStacking(VideoWindows windows) : m_windows(std::move(windows)) {
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
}

CDialogStacking::~CDialogStacking() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool CDialogStacking::IsVideoWindow(const QWidget* widget) const {
    if (widget == nullptr || !m_windows) {
        return false;
    }
    const std::vector<QWidget*> windows = m_windows();
    return std::find(windows.begin(), windows.end(), widget) != windows.end();
}

bool CDialogStacking::IsDialogWindow(const QWidget* widget) const {
    if (widget == nullptr || !widget->isWindow() || IsVideoWindow(widget)) {
        return false;
    }
    // Popups, tool tips and plain windows fall out here and keep the parents they have.
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

bool CDialogStacking::BelongsToVideo(const QWidget* widget) const {
    // A widget has no handle before its native window is made, so until then it counts as not
    // belonging.
    const QWindow* handle = widget->windowHandle();
    const QWindow* parent = handle != nullptr ? handle->transientParent() : nullptr;
    if (parent == nullptr || !m_windows) {
        return false;
    }
    for (const QWidget* video : m_windows()) {
        if (video->windowHandle() == parent) {
            return true;
        }
    }
    return false;
}

QWidget* CDialogStacking::OperatorsWindow() const {
    if (!m_windows) {
        return nullptr;
    }
    std::vector<QWidget*> shown;
    for (QWidget* w : m_windows()) {
        if (w != nullptr && w->isVisible()) {
            shown.push_back(w);
        }
    }
    if (shown.empty()) {
        return nullptr;
    }
    // Hidden video windows were dropped above, so a pointer over the place of one does not select
    // it.
    const QPoint pointer = QCursor::pos();
    for (QWidget* w : shown) {
        if (w->frameGeometry().contains(pointer)) {
            return w;
        }
    }
    return shown.front();
}

void CDialogStacking::PlaceOver(QWidget* window) {
    QWidget* video = OperatorsWindow();
    if (window == nullptr || video == nullptr) {
        return;
    }
    // The native windows are made now, so that the order holds from the first map.
    window->winId();
    // windowHandle() below gives null for a widget without a native window, so both need winId()
    // first.
    video->winId();
    if (QWindow* handle = window->windowHandle(); handle != nullptr && handle->transientParent() != video->windowHandle()) {
        handle->setTransientParent(video->windowHandle());
    }
    if (window->isVisible()) {
        window->raise();
    }
}

void CDialogStacking::BringVideoToFront() {
    if (!m_windows) {
        return;
    }
    // eventFilter ignores shows and hides that arrive while this is set, so restacking cannot
    // start another placement.
    m_bRaising = true;
    QWidget* operators = OperatorsWindow();
    for (QWidget* video : m_windows()) {
        if (video != nullptr && video->isVisible()) {
            video->raise();
        }
    }
    // What belongs to a video window stays over it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && IsDialogWindow(top) && BelongsToVideo(top)) {
            top->raise();
        }
    }
    // While a modal dialog is still open the video window is raised but not activated, so it does
    // not draw the keyboard from the dialog.
    if (operators != nullptr && QApplication::activeModalWidget() == nullptr) {
        operators->activateWindow();
    }
    m_bRaising = false;
}

bool CDialogStacking::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter returns false on every path: events are only observed and still reach their
    // widget.
    if ((type != QEvent::Show && type != QEvent::Hide) || m_bRaising || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    switch (type) {
    case QEvent::Show:
        if (IsDialogWindow(widget) && !BelongsToVideo(widget)) {
            PlaceOver(widget);
        }
        break;
    // The timer has this object as its context, so a queued call is dropped if the object is
    // destroyed first.
    case QEvent::Hide:
        // A dialog's end; tool windows (bars that hide by themselves) come and
        // go without changing the order.
        if (IsDialogWindow(widget) && widget->windowType() != Qt::Tool && BelongsToVideo(widget)) {
            // Once the dialog is gone, not while it still hides.
            QTimer::singleShot(0, this, [this] { BringVideoToFront(); });
        }
        break;
    default:
        break;
    }
    return false;
}
