#pragma once

#include "ui/Dialog.h"

class IRecManager;

namespace ui {
class BoxLayout;
}

// Shown while the recording manager scans the recording folders at start;
// polls the scan every 500 ms and ends itself once the scan is over.
class CRecStartDlg : public ui::Dialog {
public:
    static constexpr int kStaticStatus = 3017;
    static constexpr int kStaticPercent = 1268;
    static constexpr int kProgressScan = 2005;
    static constexpr int kAnimationBusy = 1111;
    static constexpr ui::UINT kTimerPoll = 1798;
    static constexpr uint32_t kPollMs = 500;

    // mode: 0 indexing, 1 express re-indexing, 2 loading.
    CRecStartDlg(int mode, IRecManager* recManager, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnTimer(ui::UINT timerId) override;

private:
    IRecManager* m_pRecManager;
    ui::ProgressCtrl* m_prgScan = nullptr;
    ui::BoxLayout* m_pLayout = nullptr;
    int m_nMode;
};
