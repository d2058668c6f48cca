// An operator's short session, played inside the real KXClient (preloaded into
// it by the desk exit test): Tasko > Create CD or DVD opens the task wizard,
// the wizard's windows are checked to run on the program's user-interface
// loop (each takes a message a worker posts, and a timer; status 4 when one
// does not), the wizard is cancelled, and Exit closes the desk. A dialog that comes up
// on the way and stays (the connection wizard of an empty profile) is
// cancelled too. The program's own exit status is the test's verdict; a
// session that does not get through in time ends the process with status 3.
//
// Nothing of the program is linked in: the main frame is the program's own,
// found by its exported name as the library loads.
#include "client/shell/MainFrame.h"
#include "client/view/TaskWizardRules.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Timers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTickMs = 50;
constexpr qint64 kGiveUpMs = 90000;

enum class Step { OpenWizard, CloseWizard, Exit, Closing };

Step g_step = Step::OpenWizard;
QElapsedTimer g_clock;
bool g_wizardSeen = false;
constexpr qint64 kDialogPatienceMs = 5000;
QPointer<QWidget> g_waitingFor;
QElapsedTimer g_waitStart;

bool IsTaskWizard(QWidget* widget) {
    return std::string(typeid(*widget).name()).find("TaskoWizard") != std::string::npos;
}

constexpr plat::UINT kScriptMessage = plat::WM_USER + 0x3f6;
// The wizard's windows a worker posted to, waiting for the loop to take it.
std::vector<plat::TargetId> g_posted;

[[noreturn]] void Refuse(const QWidget& window, const char* what) {
    std::fprintf(stderr, "desk exit script: %s %s\n", typeid(window).name(), what);
    std::fflush(stderr);
    ::_exit(4);
}

// The wizard's sheet and pages (made by the control's library) must be on the
// user-interface loop of the program: a worker's post reaches them and their
// timers run, as the writer page's media poll needs.
void PostToWizardWindows(QWidget& wizard) {
    QList<QWidget*> widgets = wizard.findChildren<QWidget*>();
    widgets.prepend(&wizard);
    for (QWidget* widget : widgets) {
        auto* target = dynamic_cast<plat::MessageTarget*>(widget);
        if (target == nullptr) {
            continue;
        }
        if (!target->Loop().IsLoopThread()) {
            Refuse(*widget, "is not on the user-interface loop");
        }
        const plat::TargetId id = target->GetTargetId();
        bool posted = false;
        std::thread worker([&] { posted = plat::PostMessage(id, kScriptMessage); });
        worker.join();
        if (!posted) {
            Refuse(*widget, "refused a message from a worker");
        }
        if (!plat::SetOneShotTimer(id, 0x7f6, plat::kMinimumTimerMs)) {
            Refuse(*widget, "refused a timer");
        }
        g_posted.push_back(id);
    }
    if (g_posted.size() < 2) {
        Refuse(wizard, "has no pages");
    }
}

// Every post was taken (the loop ran them while the wizard stayed modal).
bool PostsTaken() {
    for (plat::TargetId id : g_posted) {
        if (plat::IsPending(id, kScriptMessage)) {
            return false;
        }
    }
    return true;
}

// Cancels a dialog of the desk that is in the way; true when there was one.
bool CancelOtherDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr || IsTaskWizard(dialog)) {
        return false;
    }
    std::fprintf(stderr, "desk exit script: cancelling \"%s\"\n", qPrintable(dialog->windowTitle()));
    dialog->reject();
    return true;
}

void Tick() {
    if (g_clock.elapsed() > kGiveUpMs) {
        std::fprintf(stderr, "desk exit script: stuck at step %d\n", static_cast<int>(g_step));
        std::fflush(stderr);
        ::_exit(3);
    }
    switch (g_step) {
    case Step::OpenWizard:
        if (g_pMainFrame == nullptr || g_pMainFrame->View() == nullptr) {
            return;
        }
        // A dialog of the start (the recordings' loading) ends by itself; one
        // that stays (the connection wizard of an empty profile) is cancelled.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal != g_waitingFor) {
                g_waitingFor = modal;
                g_waitStart.start();
            } else if (g_waitStart.elapsed() > kDialogPatienceMs) {
                CancelOtherDialog();
            }
            return;
        }
        g_step = Step::CloseWizard;
        // The wizard runs modal inside this call; the ticks go on meanwhile.
        QTimer::singleShot(0, qApp, [] {
            if (g_pMainFrame != nullptr) {
                g_pMainFrame->OnFrameCommand(taskwizard::kCommandDisc);
            }
            if (!g_wizardSeen) {
                std::fprintf(stderr, "desk exit script: the task wizard did not open\n");
                std::fflush(stderr);
                ::_exit(3);
            }
            g_step = Step::Exit;
        });
        return;
    case Step::CloseWizard: {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && IsTaskWizard(modal)) {
            if (!g_wizardSeen) {
                g_wizardSeen = true;
                PostToWizardWindows(*modal);
            }
            // Stuck here (status 3) when a post is never taken.
            if (!PostsTaken()) {
                return;
            }
            if (auto* sheet = qobject_cast<QDialog*>(modal)) {
                sheet->reject();
            }
        } else {
            CancelOtherDialog();
        }
        return;
    }
    case Step::Exit:
        if (CancelOtherDialog() || g_pMainFrame == nullptr) {
            return;
        }
        g_pMainFrame->OnFrameCommand(ID_APP_EXIT);
        g_step = Step::Closing;
        return;
    case Step::Closing:
        // A dialog opened late (the deferred start's) may hold up the close.
        CancelOtherDialog();
        return;
    }
}

void StartScript() {
    g_clock.start();
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, Tick);
    timer->start(kTickMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartScript)
