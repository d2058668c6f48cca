/*
 * Shows the event log as a two-column list and prints it. A line from the status window enters
 * through the Sink, which stamps it, moves it to the user-interface thread and hands it to
 * AddLineAt, where old rows are trimmed and the list is scrolled to the end. A timer compares
 * today with m_lastDate and adds a date header when they differ. OnInitDialog has to create the
 * list before anything adds a row, and the destructor withdraws the Sink from the status window.
 * Print works on a copy of the rows.
 */
#include "client/view/gui/TabLog.h"

#include "client/view/CallWin.h"
#include "client/view/gui/ListCtrlEx.h"
#include "platform/time/FormatTime.h"
#include "ui/Print.h"
#include "ui/StringTable.h"
#include "ui/UiThread.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

constexpr uint32_t IDS_DATE_COLUMN = 147;
constexpr uint32_t IDS_MESSAGE_COLUMN = 148;
constexpr uint32_t IDS_LOG_TITLE = 153;
constexpr uint32_t IDS_PAGE_FOOTER = 154;
// The text under this id is itself a time pattern for FormatTime, so editing the string changes
// the layout of the date headers.
constexpr uint32_t IDS_DATE_FORMAT = 383;
constexpr uint32_t IDS_WARNING = 384;
constexpr int kFontPoints = 8;

// All three fields count: 5 March and 5 April share a day number but still need separate headers.
bool SameDay(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

} // namespace

// What the status window holds: lines from any thread reach the page on the
// user-interface thread while the page exists. The time is taken when the
// line comes.
class CTabLog::Sink : public ICallWinLogPage {
public:
    // The Sink keeps its own copy of the clock, so a worker can time a line without touching the
    // page. The clock must therefore be callable from any thread that logs.
    Sink(CTabLog* page, std::function<plat::SYSTEMTIME()> now) : m_page(page), m_now(std::move(now)) {}

    void AddLine(const std::string& text) override {
        const plat::SYSTEMTIME time = m_now();
        // Text and time are captured by value because the call may run after the caller's string
        // has gone.
        Run([text, time](CTabLog& page) { page.AddLineAt(text, time); });
    }
    void AddWarning(const std::string& text) override {
        Run([text](CTabLog& page) { page.AddWarning(text); });
    }

private:
    // Runs the call at once on the user-interface thread and queues it from any other. A line
    // queued by a worker can therefore land below one that the user-interface thread adds later.
    template <class F> void Run(F&& use) {
        // The queued call carries this copy and not the Sink, which may be destroyed before the
        // call runs.
        const QPointer<CTabLog> page = m_page;
        if (ui::IsUiThread()) {
            if (page) {
                use(*page);
            }
            return;
        }
        // The page may go while the call is on its way: the call goes to the
        // application object and looks for the page on the user-interface thread.
        QMetaObject::invokeMethod(
            qApp,
            [page, use = std::forward<F>(use)] {
                // QPointer turns null when the page is destroyed, so a late call is dropped.
                if (page) {
                    use(*page);
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<CTabLog> m_page;
    std::function<plat::SYSTEMTIME()> m_now;
};

CTabLog::CTabLog(CCallWin* callWin, Options options)
    : ui::PropertyPage(kTemplateId, "System Log"), m_callWin(callWin), m_options(std::move(options)) {
    // The clock must be set before OnInitDialog runs: Now() and the Sink call it without a check,
    // and an empty std::function throws.
    if (!m_options.now) {
        m_options.now = [] { return plat::GetLocalTime(); };
    }
    Initialise();
}

CTabLog::~CTabLog() {
    m_timer.stop();
    // m_sink stays null until OnInitDialog has made it, and then there is nothing to withdraw.
    if (m_callWin != nullptr && m_sink) {
        m_callWin->LeaveLogPage(m_sink.get());
    }
}

plat::SYSTEMTIME CTabLog::Now() const {
    return m_options.now();
}

bool CTabLog::OnInitDialog() {
    ui::PropertyPage::OnInitDialog();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new CListCtrlEx(QColor(), this);
    SetControl(kListId, m_list);
    layout->addWidget(m_list);
    QFont font = m_list->font();
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kFontPoints);
    m_list->setFont(font);
    const bool twelve = m_options.twelveHour;
    // The time column is at least as wide as its longest time at this font.
    const QFontMetrics metrics(font);
    // The sample is 23:58 on 31 December, with the third value being the weekday. Six space widths
    // are added as padding, and the result replaces the 85 or 70 minimum only when it is larger.
    const int timeWidth = metrics.horizontalAdvance(QString::fromStdString(
                              LineTime(plat::SYSTEMTIME{2026, 12, 0, 31, 23, 58, 0, 0}, twelve))) +
                          3 * 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    m_list->InsertColumn(0, ui::LoadString(IDS_DATE_COLUMN), ui::LVCFMT_LEFT,
                         std::max(twelve ? 85 : 70, timeWidth));
    m_list->InsertColumn(1, ui::LoadString(IDS_MESSAGE_COLUMN), ui::LVCFMT_LEFT, twelve ? 205 : 220);
    // The messages take whatever width the pane has beyond the time.
    m_list->header()->setStretchLastSection(true);
    // For a scrolling view Qt reports this point in viewport coordinates, so it is mapped through
    // the viewport; mapping through the list itself would shift the menu by the header's height.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_list, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& point) { OnContextMenu(m_list->viewport()->mapToGlobal(point)); });
    // This also sets m_lastDate, so the first timer tick finds the same day and adds no second
    // header.
    AddDateRow();
    m_timer.setInterval(kDateTimerMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnDateTimer(); });
    m_timer.start();

    // Registered last: pending warnings arrive at once.
    m_sink = std::make_shared<Sink>(this, m_options.now);
    if (m_callWin != nullptr) {
        m_callWin->SetLogPage(m_sink);
    }
    return true;
}

bool CTabLog::OnSetActive() {
    update();
    return ui::PropertyPage::OnSetActive();
}

// 23:58 on 31 December gives "23:58 12-31", or "11:58PM 12-31" with the twelve-hour clock.
std::string CTabLog::LineTime(const plat::SYSTEMTIME& time, bool twelveHour) {
    return plat::FormatTime(twelveHour ? "%I:%M%p %m-%d" : "%H:%M %m-%d", plat::ToTm(time));
}

void CTabLog::AddLine(const std::string& text) {
    AddLineAt(text, Now());
}

void CTabLog::AddLineAt(const std::string& text, const plat::SYSTEMTIME& time) {
    // With 501 rows the oldest is deleted before the insert, so the count returns to 501.
    // Separators and date rows count as rows too.
    if (m_list->GetItemCount() > kMaxRowsBeforeTrim) {
        m_list->DeleteItem(0);
    }
    const int row = m_list->InsertItem(m_list->GetItemCount(), LineTime(time, m_options.twelveHour));
    m_list->SetItemText(row, 1, text);
    ShowLast();
}

void CTabLog::AddWarning(const std::string& text) {
    // A warning carries a fixed word in the first column where a line has its time.
    const int row = m_list->InsertItem(m_list->GetItemCount(), ui::LoadString(IDS_WARNING));
    m_list->SetItemText(row, 1, text);
    ShowLast();
}

void CTabLog::AddDateRow() {
    // One clock reading serves both the header text and the later day comparison, so they cannot
    // disagree around midnight.
    m_lastDate = Now();
    m_list->InsertSeparator(m_list->GetItemCount(), 1);
    const std::string format = ui::LoadString(IDS_DATE_FORMAT);
    const int row =
        m_list->InsertItem(m_list->GetItemCount(), plat::FormatTime(format.c_str(), plat::ToTm(m_lastDate)));
    m_list->SetItemText(row, 1, m_options.title);
    m_list->InsertSeparator(m_list->GetItemCount(), 1);
    ShowLast();
}

void CTabLog::ShowLast() {
    if (const int count = m_list->GetItemCount(); count > 0) {
        m_list->scrollToItem(m_list->topLevelItem(count - 1));
    }
}

void CTabLog::Clear() {
    m_list->DeleteAllItems();
    AddDateRow();
}

void CTabLog::OnDateTimer() {
    // Any change of date counts, including a clock set back. A line that arrives between midnight
    // and the next tick stands above the new header.
    if (!SameDay(Now(), m_lastDate)) {
        AddDateRow();
    }
}

ui::PopupMenu CTabLog::BuildMenu() {
    ui::PopupMenu menu;
    menu.Add(ID_LOG_CLEAR, "Clear Event Window");
    menu.Add(ID_LOG_PRINT, "Print Event Window");
    return menu;
}

void CTabLog::OnContextMenu(QPoint screenPoint) {
    switch (BuildMenu().Track(this, screenPoint)) {
    case ID_LOG_CLEAR:
        Clear();
        break;
    case ID_LOG_PRINT:
        Print();
        break;
    default:
        break;
    }
}

bool CTabLog::Print() {
    struct Row {
        std::string first;
        std::string second;
        bool separator;
    };
    // The rows are copied first so that page count and page contents agree even if the list
    // changes during printing. The callbacks below refer to these locals, so they are valid only
    // until Print returns.
    std::vector<Row> rows;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        rows.push_back({m_list->GetItemText(i, 0), m_list->GetItemText(i, 1), m_list->IsSeparatorRow(i)});
    }
    const std::string title = ui::LoadString(IDS_LOG_TITLE);
    const std::string footer = ui::LoadString(IDS_PAGE_FOOTER);
    const int firstWidth = m_list->header()->sectionSize(0);
    const int secondWidth = m_list->header()->sectionSize(1);
    // Column widths of 70 and 220 give the first column 70 / 290, about 24 percent of the paper
    // width. The minimum of 1 avoids dividing by zero.
    const double firstShare = double(firstWidth) / std::max(1, firstWidth + secondWidth);

    // Page layout: the title, the rows, and the footer; rows per page from
    // the font's line height on the device.
    struct Geometry {
        double line = 1;
        int perPage = 1;
    };
    // Filled by paginate and read by drawPage, so paginate must run first.
    auto geometry = std::make_shared<Geometry>();
    ui::PagedDocument document;
    document.paginate = [&rows, geometry](QPainter& painter, const QRectF& area) {
        const QFontMetricsF metrics(painter.font(), painter.device());
        geometry->line = metrics.lineSpacing() * 1.2;
        // Two lines of title, two of footer.
        geometry->perPage = std::max(1, static_cast<int>(area.height() / geometry->line) - 4);
        return std::max(1, static_cast<int>((rows.size() + geometry->perPage - 1) / geometry->perPage));
    };
    document.drawPage = [&](QPainter& painter, const QRectF& area, int page, int pageCount) {
        const double line = geometry->line;
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRectF(area.left(), area.top(), area.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(title));
        bold.setBold(false);
        painter.setFont(bold);
        double y = area.top() + 2 * line;
        const double split = area.left() + area.width() * firstShare;
        // Pages count from zero: at 46 rows a page, page 2 starts at row 92 and stops at the end
        // of the rows.
        const size_t first = static_cast<size_t>(page) * static_cast<size_t>(geometry->perPage);
        const size_t last = std::min(rows.size(), first + static_cast<size_t>(geometry->perPage));
        for (size_t i = first; i < last; ++i, y += line) {
            const Row& r = rows[i];
            if (r.separator) {
                const double mid = y + line / 2;
                painter.drawLine(QPointF(area.left(), mid - 1), QPointF(area.right(), mid - 1));
                // A separator row keeps its kind in the first column's text; the double kind gets
                // a second rule two units below the first.
                if (r.first == kSeparatorDouble) {
                    painter.drawLine(QPointF(area.left(), mid + 1), QPointF(area.right(), mid + 1));
                }
                continue;
            }
            painter.drawText(QRectF(area.left(), y, split - area.left(), line),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(r.first));
            painter.drawText(QRectF(split, y, area.right() - split, line), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(r.second));
        }
        char text[64];
        // The footer string is the format itself, so it must take two ints, page number then page
        // count. Output beyond 63 bytes is cut off.
        std::snprintf(text, sizeof text, footer.c_str(), page + 1, pageCount);
        painter.drawText(QRectF(area.left(), area.bottom() - line, area.width(), line), Qt::AlignCenter,
                         QString::fromUtf8(text));
    };
    return ui::PrintDocument(this, title, document);
}
