#include "ui/Accelerators.h"

#include "ui/InputMapping.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

constexpr const char* kHookName = "kxAccelerators";

// Sits on the application so that it sees keys before the focused widget.
class AcceleratorHook : public QObject {
public:
    AcceleratorHook(QWidget& window, AcceleratorTable table, std::function<bool(int)> handler)
        : QObject(&window), m_window(&window), m_table(std::move(table)), m_handler(std::move(handler))
    {
        setObjectName(QLatin1String(kHookName));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
            return false;
        }
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || !m_window || target->window() != m_window.data()) {
            return false;
        }
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = keyEvent->modifiers();
        const int command =
            m_table.Translate(VirtualKeyOf(keyEvent->key(), mods.testFlag(Qt::KeypadModifier)),
                              mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                              mods.testFlag(Qt::AltModifier));
        if (command == 0) {
            return false;
        }
        if (type == QEvent::ShortcutOverride) {
            // Claim the key so it arrives as a key press, not as a shortcut.
            event->accept();
            return true;
        }
        // A key the handler declined travels on to the target's parents,
        // through this filter again: ask once per key press.
        const Declined key{event, keyEvent->timestamp(), keyEvent->key()};
        if (key == m_declined) {
            return false;
        }
        if (m_handler && m_handler(command)) {
            return true;
        }
        m_declined = key;
        return false;
    }

private:
    struct Declined {
        const QEvent* event = nullptr;
        quint64 timestamp = 0;
        int key = 0;
        bool operator==(const Declined&) const = default;
    };

    QPointer<QWidget> m_window;
    Declined m_declined;
    AcceleratorTable m_table;
    std::function<bool(int)> m_handler;
};

} // namespace

void InstallAccelerators(QWidget& window, AcceleratorTable table, std::function<bool(int commandId)> handler)
{
    // By name: the hook has no meta-object of its own to find it by type.
    delete window.findChild<QObject*>(QLatin1String(kHookName), Qt::FindDirectChildrenOnly);
    if (!table.IsEmpty()) {
        new AcceleratorHook(window, std::move(table), std::move(handler));
    }
}

} // namespace ui
