#pragma once

#include <QObject>

#include <functional>

namespace kxviewer {

// A close asked for from outside the program's own flow (Ctrl-C, SIGTERM)
// while a modal box or menu runs its own loop must not take down the windows
// whose code waits below that loop. The request answers every modal window as
// Escape would (and each one that opens while the close is pending), and runs
// the close only once every loop that was open at the request has returned.
// User-interface thread only.
class CUnwoundClose : public QObject {
public:
    explicit CUnwoundClose(std::function<void()> close);
    ~CUnwoundClose() override;
    CUnwoundClose(const CUnwoundClose&) = delete;
    CUnwoundClose& operator=(const CUnwoundClose&) = delete;

    // A second request while one is pending does nothing.
    void Request();
    bool IsPending() const { return m_bPending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Runner;
    std::function<void()> m_close;
    bool m_bPending = false;
    Runner* m_pRunner = nullptr;
};

} // namespace kxviewer
