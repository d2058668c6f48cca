/*
 * Shows the progress of the recordings' scan and closes itself when the scan is over. The mode
 * picks the wording in OnInitDialog, which also starts a timer; each tick polls the manager,
 * updates the percentage and the bar, and ends the dialog with IDOK once the manager reports the
 * end.
 */
#include "client/app/RecStartDlg.h"

#include "client/app/AppServices.h"
#include "client/core/ProgramGlobals.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QLabel>
#include <QProgressBar>

#include <cstdio>

namespace {
constexpr uint32_t kPercentFormat = 318;
}

CRecStartDlg::CRecStartDlg(int mode, IRecManager* recManager, QWidget* parent)
    : ui::Dialog(2009, parent), m_pRecManager(recManager), m_nMode(mode) {
    setFixedSize(300, 150);
    AddStatic(kStaticStatus, "")->setGeometry(10, 66, 280, 20);
    AddStatic(kStaticPercent, "")->setGeometry(10, 90, 280, 20);
    m_prgScan = new QProgressBar(this);
    m_prgScan->setGeometry(10, 114, 280, 20);
    m_prgScan->setTextVisible(false);
    SetControl(kProgressScan, m_prgScan);
}

bool CRecStartDlg::OnInitDialog() {
    setWindowTitle(QString::fromStdString(g_strProductName));
    if (m_nMode == 0) {
        SetDlgItemText(kStaticStatus, "Indexing recordings.");
    } else if (m_nMode == 1) {
        setWindowTitle(QStringLiteral("Express reindexing."));
    } else if (m_nMode == 2) {
        setWindowTitle(QStringLiteral("Loading recordings."));
    }
    // A busy indicator that runs by itself stands where the animation played.
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setGeometry(10, 0, 282 - 10, 60 - 0);
    // The height limit shrinks the 60-pixel area to 24, and the move to y = 18 centres the bar in
    // it: (60 - 24) / 2 = 18.
    busy->setMaximumHeight(24);
    busy->move(10, 18);
    busy->show();
    SetControl(kAnimationBusy, busy);
    m_prgScan->setRange(0, 100);
    m_prgScan->setValue(0);
    SetTimer(kTimerPoll, kPollMs);
    return true;
}

void CRecStartDlg::OnTimer(ui::UINT timerId) {
    if (timerId != kTimerPoll) {
        return;
    }
    int percent = 0;
    // Without a manager the scan counts as over, so the first tick shows 0 and closes the dialog.
    const bool over = m_pRecManager ? m_pRecManager->GetScanProgress(percent) : true;
    char text[64];
    std::snprintf(text, sizeof text, ui::LoadString(kPercentFormat).c_str(), percent);
    SetDlgItemText(kStaticPercent, text);
    m_prgScan->setValue(percent);
    if (over) {
        // Stopped first, so that no further tick polls or ends the dialog again.
        KillTimer(kTimerPoll);
        EndDialog(ui::IDOK);
    }
}
