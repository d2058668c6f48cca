/*
 * Builds a small progress window and drives it by timer. The constructor lays out the texts and
 * bar, OnInitDialog adds the mode's wording and the animation and starts the timer, and each tick
 * shows the manager's progress until the scan is over.
 */
#include "client/shell/RecStartDlg.h"

#include "client/core/ProgramGlobals.h"
#include "client/shell/AppServices.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <cstdio>

namespace {
constexpr uint32_t kPercentFormat = 318;
// The animation's rectangle: (10, 0)-(282, 60).
constexpr int kAnimationLeft = 10;
constexpr int kAnimationWidth = 272;
constexpr int kAnimationHeight = 60;
constexpr int kMinWidth = 300;
} // namespace

CRecStartDlg::CRecStartDlg(int mode, IRecManager* recManager, QWidget* parent)
    : ui::Dialog(2009, parent), m_pRecManager(recManager), m_nMode(mode) {
    m_pLayout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    m_pLayout->setContentsMargins(kAnimationLeft, 0, kAnimationLeft, kAnimationLeft);
    m_pLayout->Add(AddStatic(kStaticStatus, ""));
    m_pLayout->Add(AddStatic(kStaticPercent, ""));
    m_prgScan = AddProgress(kProgressScan);
    m_pLayout->Add(m_prgScan);
    setMinimumWidth(kMinWidth);
    ui::FixSizeToLayout(this);
}

bool CRecStartDlg::OnInitDialog() {
    // Modes 1 and 2 replace this caption and leave the status text empty; mode 0 keeps it.
    SetWindowText(g_strProductName);
    if (m_nMode == 0) {
        SetDlgItemText(kStaticStatus, "Indexing recordings.");
    } else if (m_nMode == 1) {
        SetWindowText("Express reindexing.");
    } else if (m_nMode == 2) {
        SetWindowText("Loading recordings.");
    }
    // The busy animation plays where the product's film played, above the texts.
    ui::AnimateCtrl* busy = AddAnimation(kAnimationBusy);
    busy->SetFixedSize(kAnimationWidth, kAnimationHeight);
    // Index 0 puts it above the status text, which the constructor added first.
    m_pLayout->Insert(0, busy, 0, ui::Align::Left);
    m_prgScan->SetRange(0, 100);
    m_prgScan->SetPos(0);
    SetTimer(kTimerPoll, kPollMs);
    return true;
}

void CRecStartDlg::OnTimer(ui::UINT timerId) {
    if (timerId != kTimerPoll) {
        return;
    }
    int percent = 0;
    // Without a manager the scan counts as over, so the first tick shows 0 and ends the dialog.
    const bool over = m_pRecManager ? m_pRecManager->GetScanProgress(percent) : true;
    char text[64];
    // The loaded string is the format itself, so it must consume one int.
    std::snprintf(text, sizeof text, ui::LoadString(kPercentFormat).c_str(), percent);
    SetDlgItemText(kStaticPercent, text);
    m_prgScan->SetPos(percent);
    if (over) {
        KillTimer(kTimerPoll);
        EndDialog(ui::IDOK);
    }
}
