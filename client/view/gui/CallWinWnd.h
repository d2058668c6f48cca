#pragma once

#include "client/view/CallWin.h"
#include "ui/Window.h"

#include <QWidget>

#include <functional>

class QLabel;

// The status window's own child window ("PlaySlider"): the status icon, the
// bit-rate and the date fields on the status colour, and the timers that
// drive the status window.
class CCallWinWnd : public QWidget, public ui::Window, public ICallWinWindow {
public:
    static constexpr int kDateId = 5010;
    static constexpr int kBitRateId = 5012;
    static constexpr int kIconId = 0xFFFF;
    static constexpr uint32_t kBackground = 0x9B9B41; // COLORREF
    static constexpr int kConnectedIcon = 138;
    static constexpr int kIdleIcon = 141;

    CCallWinWnd(QWidget* parent, int x, int y, int width, int height);
    ~CCallWinWnd() override;

    // ICallWinWindow
    void SetDateText(const std::string& text) override;
    void SetBitRateText(const std::string& text) override;
    void ShowConnectedIcon(bool connected) override;
    void StartTimer(unsigned timerId, uint32_t periodMs) override;
    void StopTimer(unsigned timerId) override;
    void SetTimerHandler(std::function<void(unsigned timerId)> handler) override;
    void Redraw() override;
    std::string LoadString(uint32_t id) override;

    // Which icon shows (138 or 141).
    int ShownIcon() const { return m_shownIcon; }

protected:
    void OnTimer(ui::UINT timerId) override;

private:
    QLabel* m_pIcon = nullptr;
    QLabel* m_pBitRate = nullptr;
    QLabel* m_pDate = nullptr;
    int m_shownIcon = 0;
    std::function<void(unsigned)> m_timerHandler;
};
