/*
 * Provides a plain main view: a dark camera area above a list of status lines. Status notices are
 * appended to the list, and both Exit and CloseApplication post a close command to the main frame.
 */
#include "client/app/StandInMainView.h"

#include "client/app/MainFrame.h"
#include "client/app/StatusText.h"
#include "client/hostcomm/WindowMessages.h"

#include <QListWidget>
#include <QVBoxLayout>

CStandInMainView::CStandInMainView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* cameras = new QWidget(this);
    // A plain child widget does not paint its palette's window colour unless this is on.
    cameras->setAutoFillBackground(true);
    QPalette palette = cameras->palette();
    palette.setColor(QPalette::Window, QColor(16, 16, 16));
    cameras->setPalette(palette);
    layout->addWidget(cameras, 1);
    m_status = new QListWidget(this);
    m_status->setObjectName(QStringLiteral("statusWindow"));
    m_status->setMaximumHeight(90);
    layout->addWidget(m_status);
}

void CStandInMainView::OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM) {
    if (message == WTM_STATUSTEXT) {
        // Taking the text also takes ownership of the buffer in wParam, so it must happen once per
        // message. Other messages carry something else there and are left alone.
        m_status->addItem(QString::fromStdString(TakeStatusText(wParam)));
        m_status->scrollToBottom();
    }
}

void CStandInMainView::OnCommand(int commandId) {
    if (commandId == ID_APP_EXIT && g_pMainFrame) {
        // Posted rather than called, so the frame handles the close after this command has
        // returned.
        g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    }
}

bool CStandInMainView::OnUpdateCommand(ui::CmdUI& cmd) {
    if (cmd.id == ID_APP_EXIT) {
        cmd.Enable(true);
        return true;
    }
    // False tells the caller that this view did not set the command's state.
    return false;
}

void CStandInMainView::CloseApplication() {
    // Nothing to disconnect: ask again, which now passes.
    m_closing = true;
    if (g_pMainFrame) {
        g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    }
}

std::vector<std::string> CStandInMainView::StatusLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < m_status->count(); ++i) {
        lines.push_back(m_status->item(i)->text().toStdString());
    }
    return lines;
}
