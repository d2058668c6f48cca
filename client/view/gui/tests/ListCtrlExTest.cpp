/*
 * Tests text comparison, column sorting and the list control with separator rows, from plain
 * values up to drawn pixels. The sort tests fill a list, let a sorter run in its own block and
 * read the rows back afterwards. The control tests send real key and mouse events and follow the
 * selected row, then compare colours in a grab of the viewport. Expected rows are display
 * positions, and separators count as rows.
 */
#include "client/view/gui/ListCtrlEx.h"
#include "client/view/ListSortRules.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Column(const ui::ListCtrl& list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        out.push_back(list.GetItemText(i, column));
    }
    return out;
}

// Serves as the date parser handed to the comparison, which keeps the date cases free of any
// locale. No value means the text is not a date; after the "d" only digits may follow, since
// std::stoll throws when it finds no number.
std::optional<int64_t> DayNumber(const std::string& text) {
    // "d<number>" stands for a date in these tests.
    if (text.size() > 1 && text[0] == 'd') {
        return std::stoll(text.substr(1));
    }
    return std::nullopt;
}

} // namespace

// Catches comparisons that subtract (overflow), answer 1 for equal values
// (not an ordering), or put texts that are not dates anywhere but first.
TEST(ListSortRules, ComparisonsAreAnOrdering) {
    struct Case {
        const char* a;
        const char* b;
        // The sign carries the direction: "10" against "9" gives 1 for kSortInteger and -1 for its
        // negative. An unknown type such as 7 makes all texts equal.
        int type;
        // The two 64-bit extremes are here because subtracting them overflows: the smallest minus
        // the largest would wrap to 1 and claim the wrong order. "abc" compares equal to "0" and
        // below "9", so text without a number ranks as zero.
        int result;
    } const cases[] = {
        {"10", "9", kSortInteger, 1},
        {"abc", "9", kSortInteger, -1},
        {"abc", "0", kSortInteger, 0},
        {"-9223372036854775808", "9223372036854775807", kSortInteger, -1},
        {"9223372036854775807", "-9223372036854775808", kSortInteger, 1},
        {"Gate", "gate", kSortText, 0},
        {"gate", "Yard", kSortText, -1},
        {"gat", "gate", kSortText, -1},
        {"d5", "d5", kSortDate, 0},
        {"d5", "d7", kSortDate, -1},
        {"never", "d7", kSortDate, -1},
        {"d7", "never", kSortDate, 1},
        {"never", "later", kSortDate, 0},
        {"2.50", "2.5", kSortDecimal, 0},
        {"2.49", "2.5", kSortDecimal, -1},
        {"nan", "-1e300", kSortDecimal, -1},
        {"10", "9", -kSortInteger, -1},
        {"d5", "d7", -kSortDate, 1},
        {"x", "y", 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareListTexts(c.a, c.b, c.type, DayNumber), c.result)
            << c.a << " vs " << c.b << " type " << c.type;
    }
}

// Catches a sort that loses rows' own item data, is not stable for equal
// values, or orders "abc" anywhere but first among integers.
TEST(ListSort, SortsByColumnTextStablyAndGivesTheItemDataBack) {
    ui::test::App();
    ui::ListCtrl list;
    list.InsertColumn(0, "Name");
    list.InsertColumn(1, "Value");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a", "10"}, {"b", "9"}, {"c", "abc"}, {"d", "9"}, {"e", "10"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = list.InsertItem(static_cast<int>(i), rows[i].first);
        list.SetItemText(r, 1, rows[i].second);
        // Item data follows the letter of the name: "a" holds 100 and "e" holds 104. The check
        // after sorting can therefore work out each row's value from its name, for example "d"
        // gives 100 + 3.
        list.SetItemData(r, 100 + i);
    }
    {
        // The block destroys the sorter before the checks, which expect the rows to hold their own
        // item data by then.
        CSortClass sort(list, 1);
        sort.Sort(true, kSortInteger);
    }
    // "abc" comes first, then the two nines as b, d and the two tens as a, e, each pair in the
    // order it was inserted.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"c", "b", "d", "a", "e"}));
    for (int i = 0; i < list.GetItemCount(); ++i) {
        EXPECT_EQ(list.GetItemData(i), 100u + static_cast<uint64_t>(list.GetItemText(i, 0)[0] - 'a'))
            << "row " << i << " has its own item data again";
    }
    {
        CSortClass sort(list, 1);
        sort.Sort(false, kSortInteger);
    }
    // Sorting down is not a plain reversal, which would give e, a, d, b, c. Equal values keep
    // their order in this direction too.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"a", "e", "b", "d", "c"}));

    // Dates in the user's locale; what is not a date comes first.
    ui::ListCtrl dates;
    dates.InsertColumn(0, "When");
    const QLocale locale;
    // The time has no seconds, so the short format, which may leave them out, loses nothing that
    // matters to the order.
    const QDateTime base(QDate(2026, 12, 14), QTime(13, 5));
    const std::vector<std::string> texts = {
        locale.toString(base.addDays(1), QLocale::ShortFormat).toStdString(), "unknown",
        locale.toString(base, QLocale::ShortFormat).toStdString()};
    for (size_t i = 0; i < texts.size(); ++i) {
        dates.InsertItem(static_cast<int>(i), texts[i]);
    }
    {
        CSortClass sort(dates, 0);
        sort.Sort(true, kSortDate);
    }
    EXPECT_EQ(Column(dates, 0), (std::vector<std::string>{texts[1], texts[2], texts[0]}));
}

// Catches a highlight setter that takes values beyond 2, separators that the
// selection lands on (Home over a leading separator, a click), and '-' or '='
// reaching the list's type-ahead (which would jump to a separator).
TEST(ListCtrlEx, SeparatorsAreSteppedOverAndTheirKeysSwallowed) {
    ui::test::App();
    CListCtrlEx list;
    list.InsertColumn(0, "Date", ui::LVCFMT_LEFT, 85);
    list.InsertColumn(1, "Message", ui::LVCFMT_LEFT, 205);
    // The setter answers the value held before the call. 3 is refused and leaves 1 in place, 2 is
    // accepted and answers 1, and the last call answers 2.
    EXPECT_EQ(list.SetHighlightType(3), 1);
    EXPECT_EQ(list.GetHighlightType(), 1);
    EXPECT_EQ(list.SetHighlightType(2), 1);
    EXPECT_EQ(list.SetHighlightType(1), 2);

    EXPECT_EQ(list.InsertSeparator(0, 1), 0);
    // Kind 2 is refused with -1 and adds no row, so the next item still goes in at row 1.
    EXPECT_EQ(list.InsertSeparator(1, 2), -1);
    list.InsertItem(1, "12-14-26");
    // A row that begins with "-" gives type-ahead a real target, so a minus key that got through
    // would move the selection here.
    list.InsertItem(2, "-x");
    EXPECT_EQ(list.InsertSeparator(3, 0), 3);
    list.InsertItem(4, "last");
    EXPECT_TRUE(list.IsSeparatorRow(0));
    EXPECT_TRUE(list.IsSeparatorRow(3));
    EXPECT_FALSE(list.IsSeparatorRow(1));
    // An index past the last row answers false.
    EXPECT_FALSE(list.IsSeparatorRow(9));

    list.resize(320, 200);
    list.show();
    list.setFocus();
    list.SetItemSelected(2, true);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.GetSelectedItem(), 1) << "Home over a leading separator selects the first real row";
    // The first Down goes from row 1 to 2, and the second passes separator row 3 to reach 4.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.GetSelectedItem(), 4) << "Down steps over the separator";
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.GetSelectedItem(), 2) << "Up steps over it the other way";

    list.SetItemSelected(2, false);
    list.SetItemSelected(4, true);
    QTest::keyClick(&list, Qt::Key_Minus);
    QTest::keyClick(&list, Qt::Key_Equal);
    EXPECT_EQ(list.GetSelectedItem(), 4) << "'-' and '=' are not typed into the list";

    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    const QRect separator = list.visualItemRect(list.topLevelItem(3));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, separator.center());
    EXPECT_EQ(list.GetSelectedItem(), 4) << "a click on a separator is ignored";
    // Clicking a real row shows that the list still takes clicks and only the separator was
    // skipped.
    const QRect real = list.visualItemRect(list.topLevelItem(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, real.center());
    EXPECT_EQ(list.GetSelectedItem(), 1);
}

// Catches rules drawn at the wrong pixel rows or in the wrong colours, and a
// missing grid line at the column border (RGB(0, 192, 192)).
TEST(ListCtrlEx, DrawsRulesAndTheGrid) {
    ui::test::App();
    // This grey differs from both the black rules and the grid colour, so each pixel check can
    // tell them apart.
    const QColor background(0xE0, 0xE0, 0xE0);
    CListCtrlEx list(background);
    list.InsertColumn(0, "Date", ui::LVCFMT_LEFT, 85);
    list.InsertColumn(1, "Message", ui::LVCFMT_LEFT, 205);
    list.InsertSeparator(0, 1);
    list.InsertItem(1, "12-14-26");
    list.SetItemText(1, 1, "Product");
    list.InsertSeparator(2, 0);
    list.resize(320, 200);
    list.show();
    // The rectangles are usable only once the rows are laid out, so the test waits up to two
    // seconds for the last row.
    ASSERT_TRUE(
        ui::test::ProcessUntil([&] { return list.visualItemRect(list.topLevelItem(2)).isValid(); }, 2000));
    const QImage image = list.viewport()->grab().toImage();
    const QRect dbl = list.visualItemRect(list.topLevelItem(0));
    // The double rule is measured from the middle of the row: a height of 17 at top 0 gives mid 8,
    // with black at 6 and 9 and background at 8.
    const int mid = dbl.top() + dbl.height() / 2;
    const int x = 40;
    EXPECT_EQ(image.pixelColor(x, mid + 1), QColor(Qt::black)) << "=== black at mid + 1";
    EXPECT_EQ(image.pixelColor(x, mid - 2), QColor(Qt::black)) << "=== black at mid - 2";
    EXPECT_EQ(image.pixelColor(x, mid), background);
    const QRect single = list.visualItemRect(list.topLevelItem(2));
    const int mid1 = single.top() + single.height() / 2;
    EXPECT_EQ(image.pixelColor(x, mid1), QColor(Qt::black)) << "--- black at mid";
    EXPECT_NE(image.pixelColor(x, mid1 - 1), QColor(Qt::black));
    // This is the last pixel column of the first section: starting at 0 and 85 wide, it is 84. The
    // check looks 5 pixels below the last row, so the grid line must continue into the empty area.
    const int border = list.header()->sectionViewportPosition(0) + list.header()->sectionSize(0) - 1;
    EXPECT_EQ(image.pixelColor(border, single.bottom() + 5), QColor::fromRgb(CListCtrlEx::kGridColour));
}
