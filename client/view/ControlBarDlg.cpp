#include "client/view/ControlBarDlg.h"

#include "client/view/PagePTZ.h"
#include "client/view/gui/TabLog.h"
#include "ui/ResizablePropertySheet.h"

#include <QCursor>
#include <QLayout>
#include <QResizeEvent>

CControlBarDlg::CControlBarDlg(CFullScreen& owner, CTabLog* logPage, CPagePTZ* ptzPage, Options options)
    : QWidget(&owner), m_owner(owner), m_options(std::move(options)), m_logPage(logPage), m_ptzPage(ptzPage) {
    setObjectName(QStringLiteral("controlBar"));
    setAutoFillBackground(true);
    if (!m_options.cursorPos) {
        m_options.cursorPos = [] { return QCursor::pos(); };
    }
    m_sheet = std::make_unique<ui::ResizablePropertySheet>(std::string(), this, true);
    // The bar is 200 pixels high: the pages take all of it below the tabs,
    // or the keypad's last row of buttons falls off the PTZ page.
    if (QLayout* outer = m_sheet->layout()) {
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        for (int i = 0; i < outer->count(); ++i) {
            if (QLayout* inner = outer->itemAt(i)->layout()) {
                inner->setContentsMargins(0, 0, 0, 0);
                inner->setSpacing(0);
            }
        }
    }
    // The sheet is placed by hand, not by a layout: its size grip resizes the
    // sheet within the bar, and a layout would undo that at once.
    m_sheet->move(0, 0);
    m_sheet->AddPage(m_logPage);
    m_sheet->AddPage(m_ptzPage);
    // Both pages are made, the log page in front.
    m_sheet->SetActivePage(0);
    m_sheet->SetActivePage(1);
    m_sheet->SetActivePage(0);
    m_sheet->show();
    SetTimer(kAutoHideTimer, kAutoHidePeriodMs);
    Reposition();
    hide();
}

CControlBarDlg::~CControlBarDlg() {
    KillTimer(kAutoHideTimer);
    m_sheet.reset();
}

void CControlBarDlg::Reposition() {
    const int ownerWidth = m_owner.width();
    const int ownerHeight = m_owner.height();
    int right = ownerWidth;
    const IFullScreenPanel* menu = m_owner.GetMenuPanel();
    if (menu != nullptr && !(m_options.autoHideManagerBar && m_options.autoHideManagerBar())) {
        right -= menu->PanelWidth();
    }
    setGeometry(0, ownerHeight - kBarHeight, std::max(0, right), kBarHeight);
    m_sheet->show();
    // Placed at once, shown or not: the sheet fills the new rectangle now.
    m_sheet->setGeometry(0, 0, width(), height());
    m_sheet->SetActivePage(std::max(0, m_sheet->GetActiveIndex()));
}

void CControlBarDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_sheet->setGeometry(0, 0, width(), height());
}

void CControlBarDlg::ShowPTZTab() {
    m_sheet->SetActivePage(1);
}

void CControlBarDlg::ShowPanel(bool show) {
    if (show) {
        // The owner's size and its menu panel may have come after the bar.
        Reposition();
    }
    setVisible(show);
    if (show) {
        raise();
    }
}

void CControlBarDlg::OnTimer(ui::UINT timerId) {
    if (timerId != kAutoHideTimer) {
        ui::Window::OnTimer(timerId);
        return;
    }
    if (!isVisible() || !m_options.autoHideControlBar || !m_options.autoHideControlBar()) {
        return;
    }
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    if (!area.contains(m_options.cursorPos())) {
        hide();
    }
}
