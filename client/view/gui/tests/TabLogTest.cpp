/*
 * Drives the log page directly and through the status window, and reads its rows back as text. The
 * fixture replaces the page's clock with a settable time and stops its date timer, so a test moves
 * the time and calls OnDateTimer itself. A new page starts with three header rows (separator, date
 * and title, separator), so the first added line is row 3. The printing test sends a page to a PDF
 * and searches the text that pdftotext extracts.
 */
#include "client/view/gui/TabLog.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/view/CallWin.h"
#include "client/view/CallWinView.h"
#include "client/view/gui/CallWinWnd.h"
#include "client/view/gui/ListCtrlEx.h"
#include "platform/file/tests/TestSupport.h"
#include "ui/Print.h"
#include "ui/PropertySheet.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// Gives a minute in December 2026 with seconds and milliseconds at zero. The day of the week is
// first set to 0 and then worked out from the date. The casts are needed because braces refuse a
// narrowing int.
plat::SYSTEMTIME At(int day, int hour, int minute) {
    plat::SYSTEMTIME t{
        2026, 12, 0, static_cast<uint16_t>(day), static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
        0,    0};
    plat::RecomputeDayOfWeek(t);
    return t;
}

class TabLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before any widget is made, so this comes ahead of every
        // page.
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
    }
    std::unique_ptr<CTabLog> MakePage(bool twelveHour, CCallWin* callWin = nullptr) {
        CTabLog::Options options;
        options.twelveHour = twelveHour;
        // Reads the fixture's member at each call, so assigning it later changes the time for a
        // page already made. The page must not outlive the fixture.
        options.now = [this] { return now; };
        options.title = "KX Remote";
        auto page = std::make_unique<CTabLog>(callWin, options);
        // Without this a slow run could get a date header from the timer, and the exact row counts
        // would not hold.
        page->DateTimer().stop();
        return page;
    }
    // Joins both columns with a bar; a separator has an empty second column and so reads "===|".
    static std::string Row(CTabLog& page, int row) {
        return page.List().GetItemText(row, 0) + "|" + page.List().GetItemText(row, 1);
    }

    plat::SYSTEMTIME now = At(14, 13, 5);
};

// A view that does nothing and reports no connection, enough to construct a CCallWin without a
// desk around it.
class QuietView : public ICallWinView {
public:
    bool IsClosing() const override { return false; }
    bool IsReconnectBlocked() const override { return false; }
    void SetCurrentEntry(const std::string&, bool) override {}
    std::string GetCurrentEntryName() const override { return {}; }
    void ClearJoystickState() override {}
    void EnableBigWindowPTZ(bool) override {}
    void RefreshCommandStates() override {}
    bool IsAnyConnected() const override { return false; }
    double GetBitRate() override { return 0.0; }
    void CheckSessionsAlive() override {}
    void DeleteAllSessions() override {}
    bool ConnectHost(tagHOSTENTRY&) override { return true; }
    void ConnectGroup(const tagGROUPENTRY&) override {}
    void ShowGroupCameras(const std::string&) override {}
};

} // namespace

// Catches a page whose header, line times or warning rows are not the page's
// own forms (12- and 24-hour), whose columns are not the clock's widths, or
// whose messages keep a narrow column in a wide pane.
TEST_F(TabLogTest, RowsCarryTheirTimesAndKinds) {
    for (const bool twelve : {true, false}) {
        SCOPED_TRACE(twelve ? "12-hour" : "24-hour");
        auto page = MakePage(twelve);
        ASSERT_EQ(page->List().GetItemCount(), 3);
        EXPECT_EQ(Row(*page, 0), "===|");
        EXPECT_EQ(Row(*page, 1), "12-14-26|KX Remote");
        EXPECT_EQ(Row(*page, 2), "===|");
        page->AddLine("Connected to Yard");
        page->AddWarning("Login refused");
        // The clock stands at 13:05 on 14 December, hence 01:05PM in the 12-hour form, with month
        // before day.
        EXPECT_EQ(Row(*page, 3),
                  twelve ? "01:05PM 12-14|Connected to Yard" : "13:05 12-14|Connected to Yard");
        EXPECT_EQ(Row(*page, 4), "WARNING|Login refused");
        // These are lower bounds, as the font may need a wider time column. The two minimum widths
        // add up to 290 in both forms: 85 + 205 and 70 + 220.
        EXPECT_GE(page->List().header()->sectionSize(0), twelve ? 85 : 70);
        const QFontMetrics metrics(page->List().font());
        EXPECT_GT(page->List().header()->sectionSize(0),
                  metrics.horizontalAdvance(QString::fromStdString(page->List().GetItemText(3, 0))))
            << "the time fits its column";
        EXPECT_GE(page->List().header()->sectionSize(1), twelve ? 205 : 220);
        // In a wide pane the messages take the width beyond the time.
        page->resize(1340, 165);
        page->show();
        QHeaderView* header = page->List().header();
        // The columns follow the new size through events, so the check waits until together they
        // fill the viewport exactly.
        EXPECT_TRUE(ui::test::ProcessUntil(
            [&] { return header->sectionSize(0) + header->sectionSize(1) == page->List().viewport()->width(); }, 5000))
            << header->sectionSize(1) << " of " << page->List().viewport()->width();
        EXPECT_GT(header->sectionSize(1), 1000);
        EXPECT_EQ(page->List().font().pointSize(), 8);
        if (twelve) {
            // A picture of the page for looking at.
            page->resize(320, 165);
            page->show();
            // The condition never holds, so this simply handles events for the whole time and lets
            // the page paint before it is grabbed.
            ui::test::ProcessUntil([] { return false; }, 50);
            const auto path = std::filesystem::current_path() / "KXClient-log-page.png";
            ASSERT_TRUE(page->grab().save(QString::fromStdString(path.string())));
            std::printf("Log page picture: %s\n", path.c_str());
        }
    }
}

// Catches a list that grows beyond 501 rows with lines, trims with warnings,
// misses the date header after midnight or adds it twice, or leaves more
// than the new header after clearing.
TEST_F(TabLogTest, TrimsAtFiveHundredRowsAddsADateAtMidnightAndClears) {
    auto page = MakePage(true);
    for (int i = 0; i < 505; ++i) {
        page->AddLine("line " + std::to_string(i));
    }
    EXPECT_EQ(page->List().GetItemCount(), 501);
    EXPECT_EQ(page->List().GetItemText(500, 1), "line 504");
    EXPECT_EQ(page->List().GetItemText(0, 1), "line 4") << "the oldest rows went first, the header too";
    page->AddWarning("kept");
    EXPECT_EQ(page->List().GetItemCount(), 502) << "warnings do not trim";

    page->Clear();
    EXPECT_EQ(page->List().GetItemCount(), 3);

    // Still the 14th, the day of the header that Clear left, so the tick below adds nothing.
    now = At(14, 23, 59);
    page->AddLine("before midnight");
    page->OnDateTimer();
    EXPECT_EQ(page->List().GetItemCount(), 4) << "same day: no header";
    // The first tick of a new day appends three rows after the existing four: separators at 4 and
    // 6, the date at 5.
    now = At(15, 0, 0);
    page->OnDateTimer();
    ASSERT_EQ(page->List().GetItemCount(), 7);
    EXPECT_EQ(Row(*page, 5), "12-15-26|KX Remote");
    EXPECT_TRUE(page->List().IsSeparatorRow(4));
    EXPECT_TRUE(page->List().IsSeparatorRow(6));
    // A second tick on the same day must not repeat the header.
    page->OnDateTimer();
    EXPECT_EQ(page->List().GetItemCount(), 7);
    page->AddLine("after midnight");
    // Midnight is hour 0 and shows as 12 in the 12-hour form.
    EXPECT_EQ(Row(*page, 7), "12:00AM 12-15|after midnight");
}

// Catches a page that the status window's lines do not reach (also from
// another thread), that keeps the joystick warning waiting, or that stays
// registered after it goes.
TEST_F(TabLogTest, TakesTheStatusWindowsLinesFromAnyThread) {
    QWidget parent;
    // The parent widget deletes this window. The parent is declared before callWin and so outlives
    // it, which keeps the window reference given to callWin valid.
    auto* window = new CCallWinWnd(&parent, 350, 285, 320, 165);
    QuietView view;
    CCallWin callWin(view, *window, std::make_unique<CConnectionEntryMngr>(true), nullptr);
    {
        ui::PropertySheet sheet("System Log");
        auto page = MakePage(false, &callWin);
        // The sheet gets a bare pointer while the test keeps ownership; the page is reset below
        // while the sheet still exists.
        sheet.AddPage(page.get());
        callWin.ShowStatusLine("from the window's thread");
        std::thread worker([&] { callWin.ShowStatusLine("from a session thread"); });
        // No events are handled here during the join, so a status line from another thread must
        // return without waiting for this one.
        worker.join();
        // The joystick warning waited for the page; the status tick hands it over.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return page->List().GetItemCount() == 6; }, 5000));
        std::vector<std::string> rows;
        for (int i = 3; i < 6; ++i) {
            rows.push_back(Row(*page, i));
        }
        // The three rows may arrive in any order; sorting gives a fixed one, with digits ahead of
        // the W of WARNING.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"13:05 12-14|from a session thread",
                                                  "13:05 12-14|from the window's thread",
                                                  "WARNING|Failed to load Joystick.ocx"}));
        sheet.hide();
        page.reset();
    }
    callWin.ShowStatusLine("after the page went"); // dropped, no crash
}

// Catches a print that loses the title, the rows or the page footers: the
// PDF read back with pdftotext shows "Log Box" and "Page i of N" on each page.
TEST_F(TabLogTest, PrintsToPdfWithTitleAndPageFooters) {
    auto page = MakePage(true);
    // Enough rows to run past one page, which the page count below relies on.
    for (int i = 0; i < 120; ++i) {
        page->AddLine("event number " + std::to_string(i));
    }
    EXPECT_EQ(CTabLog::BuildMenu().Items().size(), 2u);
    EXPECT_EQ(CTabLog::BuildMenu().FindItem(CTabLog::ID_LOG_PRINT)->text, "Print Event Window");
    plat::test::ScratchDir dir;
    const std::string pdf = dir / "log.pdf";
    // Stands in for the print dialog and directs the output to the scratch file.
    ui::SetPrintResponder([&](const ui::PrintRequest& request) {
        EXPECT_EQ(request.documentName, "Log Box");
        return ui::PrintAnswer{true, false, pdf};
    });
    // The result is kept so that the responder is removed before the check can leave the test; it
    // holds references to locals.
    const bool printed = page->Print();
    ui::SetPrintResponder({});
    ASSERT_TRUE(printed);
    // The quotes keep the path one shell word, and the final dash sends the text to standard
    // output.
    const std::string command = "pdftotext -layout '" + pdf + "' -";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        text.append(buffer, n);
    }
    // A missing pdftotext also ends here, as the shell then exits with a non-zero status.
    ASSERT_EQ(::pclose(pipe), 0) << "pdftotext (poppler-utils) reads the file";
    EXPECT_NE(text.find("Log Box"), std::string::npos);
    EXPECT_NE(text.find("01:05PM 12-14"), std::string::npos);
    EXPECT_NE(text.find("event number 119"), std::string::npos);
    EXPECT_NE(text.find("12-14-26"), std::string::npos);
    int pages = 0;
    // Counts footers upward from 1 until a number is missing: with three pages it stops at "Page 4
    // of ". The last footer must then name that same total.
    while (text.find("Page " + std::to_string(pages + 1) + " of ") != std::string::npos) {
        ++pages;
    }
    ASSERT_GE(pages, 2) << text;
    EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)), std::string::npos);
}
