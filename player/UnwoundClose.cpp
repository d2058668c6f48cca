#include "player/UnwoundClose.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kxviewer {

namespace {

// Escape's answer, given from the loop rather than from inside the caller.
void Answer(QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    } else if (widget->isWindow() && widget->windowType() == Qt::Popup) {
        QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
    }
}

bool IsModalLoopWindow(const QWidget* widget) {
    return widget->isVisible() &&
           ((qobject_cast<const QDialog*>(widget) != nullptr && widget->isModal()) ||
            widget->windowType() == Qt::Popup);
}

} // namespace

// Deleted through the loop's deferred deletion, which Qt carries out only
// after every loop running when it was asked for has returned: its
// destructor is the moment the stack below any modal box has unwound.
class CUnwoundClose::Runner : public QObject {
public:
    explicit Runner(CUnwoundClose& owner) : m_owner(&owner) {}
    ~Runner() override {
        if (m_owner != nullptr) {
            m_owner->m_pRunner = nullptr;
            if (m_owner->m_close) {
                m_owner->m_close();
            }
        }
    }
    void Disarm() { m_owner = nullptr; }

private:
    CUnwoundClose* m_owner;
};

CUnwoundClose::CUnwoundClose(std::function<void()> close) : m_close(std::move(close)) {}

CUnwoundClose::~CUnwoundClose() {
    if (m_pRunner != nullptr) {
        // The loop has stopped before the close ran: nothing left to close.
        m_pRunner->Disarm();
    }
    if (m_bPending && qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

void CUnwoundClose::Request() {
    if (m_bPending) {
        return;
    }
    m_bPending = true;
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (IsModalLoopWindow(window)) {
            Answer(window);
        }
    }
    m_pRunner = new Runner(*this);
    m_pRunner->deleteLater();
}

bool CUnwoundClose::eventFilter(QObject* watched, QEvent* event) {
    // A box that opens while the close waits (the code below the first one
    // went on and asked again) is answered too.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && IsModalLoopWindow(widget)) {
            Answer(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kxviewer
