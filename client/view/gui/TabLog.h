#pragma once

#include "client/view/CallWinPages.h"
#include "platform/time/SystemTime.h"
#include "ui/PopupMenu.h"
#include "ui/PropertyPage.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CCallWin;
class CListCtrlEx;

// The operator's running event log: a property page with one list of the
// status lines the status window relays (each with its time), warnings, and a
// date header each day. It registers with the status window when it is made
// and leaves before it goes. Lines may come from any thread; they are shown
// on the user-interface thread.
class CTabLog : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 4005;
    static constexpr int kListId = 1002;
    static constexpr unsigned kDateTimer = 1788;
    static constexpr int kDateTimerMs = 500;
    static constexpr int kMaxRowsBeforeTrim = 500;
    // The context menu's commands.
    static constexpr int ID_LOG_CLEAR = 3086;
    static constexpr int ID_LOG_PRINT = 3087;

    struct Options {
        bool twelveHour = false;
        // The local time now (tests move it).
        std::function<plat::SYSTEMTIME()> now;
        // The product title of the date rows.
        std::string title;
    };

    // callWin may be null (no registration).
    CTabLog(CCallWin* callWin, Options options);
    ~CTabLog() override;

    void AddLine(const std::string& text);
    void AddWarning(const std::string& text);
    void AddDateRow();
    // Deletes every row and starts with a new date header.
    void Clear();
    // Prints the list (title "Log Box", footer "Page i of N").
    bool Print();
    // The date timer's tick: a date header once the day has changed.
    void OnDateTimer();

    CListCtrlEx& List() { return *m_list; }
    QTimer& DateTimer() { return m_timer; }
    // The context menu (3085) as it opens on the list.
    static ui::PopupMenu BuildMenu();
    // What a line's first column shows for a time.
    static std::string LineTime(const plat::SYSTEMTIME& time, bool twelveHour);

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;

private:
    void AddLineAt(const std::string& text, const plat::SYSTEMTIME& time);
    void ShowLast();
    void OnContextMenu(QPoint screenPoint);
    plat::SYSTEMTIME Now() const;

    class Sink;
    CCallWin* m_callWin;
    Options m_options;
    CListCtrlEx* m_list = nullptr;
    QTimer m_timer;
    plat::SYSTEMTIME m_lastDate{};
    std::shared_ptr<Sink> m_sink;
};
