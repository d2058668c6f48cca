/*
 * Carries application data between widgets through Qt's drag and drop, keyed by a format name.
 * StartDrag packs a request into a QDrag and blocks until it ends, unless a responder is set,
 * which then answers in its place. On the receiving side AcceptDrops installs an event filter that
 * claims events carrying its format and passes the bytes to the callback.
 */
#include "ui/DragDrop.h"

#include "ui/UiThread.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

namespace ui {

namespace {

// A function-local static is built at first use, so a responder can be set at any point of
// start-up.
DragResponder& Responder()
{
    static DragResponder responder;
    return responder;
}

// Drops of one format on one widget.
class DropFilter : public QObject {
public:
    DropFilter(QWidget* target, QString format, std::function<void(const QByteArray&, QPoint)> onDrop)
        : QObject(target), m_format(std::move(format)), m_onDrop(std::move(onDrop))
    {
    }

protected:
    // Returning true keeps the event from the widget's own handlers; false lets other filters and
    // the widget see it. This is how several formats can be served on one target, each by its own
    // filter.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasFormat(m_format)) {
                drag->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasFormat(m_format)) {
                return false;
            }
            drop->acceptProposedAction();
            m_onDrop(drop->mimeData()->data(m_format), drop->position().toPoint());
            return true;
        }
        default:
            return false;
        }
    }

private:
    QString m_format;
    std::function<void(const QByteArray&, QPoint)> m_onDrop;
};

} // namespace

void SetDragResponder(DragResponder responder)
{
    Responder() = std::move(responder);
}

bool StartDrag(QWidget* source, const DragRequest& request)
{
    AssertUiThread();
    if (Responder()) {
        return Responder()(request);
    }
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData();
    mime->setData(QString::fromStdString(request.format), request.data);
    drag->setMimeData(mime);
    if (!request.dragImage.isNull()) {
        drag->setPixmap(QPixmap::fromImage(request.dragImage));
        // With no hot spot given, a 64 by 48 picture is held at (32, 24).
        drag->setHotSpot(request.hotSpot.value_or(QPoint(request.dragImage.width() / 2, request.dragImage.height() / 2)));
    }
    return drag->exec(Qt::CopyAction | Qt::MoveAction) != Qt::IgnoreAction;
}

void AcceptDrops(QWidget* target, const std::string& format,
                 std::function<void(const QByteArray& data, QPoint point)> onDrop)
{
    target->setAcceptDrops(true);
    // Being a child of target, the filter lives as long as the widget it watches.
    target->installEventFilter(new DropFilter(target, QString::fromStdString(format), std::move(onDrop)));
}

} // namespace ui
