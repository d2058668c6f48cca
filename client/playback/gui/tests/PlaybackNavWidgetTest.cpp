// The navigator and time line widgets, drawn offscreen.
#include "ui/ColorRef.h"
#include "client/playback/gui/PlaybackNav.h"
#include "client/playback/gui/PlaybackTimeLine.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>

using plat::CalendarTime;

namespace {

CalendarTime T(int h, int m, int s) {
    return CalendarTime(2024, 3, 5, h, m, s);
}

plat::SYSTEMTIME S(const CalendarTime& t) {
    plat::SYSTEMTIME out{};
    // A failed conversion is reported but does not stop the test, and the zeroed time is returned.
    // ASSERT_TRUE cannot be used here because the function returns a value.
    EXPECT_TRUE(t.GetAsSystemTime(out));
    return out;
}

QColor At(const QImage& image, int x, int y) {
    // Building QColor from the pixel value drops its alpha, so the result compares equal to an
    // opaque QColor(r, g, b).
    return QColor(image.pixel(x, y));
}

} // namespace

// Catches COLORREF read in the wrong byte order.
TEST(PlaybackTimeLineWidget, ColorRefByteOrder) {
    // Only blue exposes swapped bytes, as it would come out red. Green has zero on both sides and
    // reads the same either way.
    EXPECT_EQ(ui::FromColorRef(CPlaybackTimeLine::kBlue), QColor(0, 0, 255));
    EXPECT_EQ(ui::FromColorRef(CPlaybackTimeLine::kGreen), QColor(0, 192, 0));
}

// Catches runs, ends, selection or ticks drawn in the wrong place or colour; the picture is kept as a PNG
// to look at.
TEST(PlaybackNavWidget, DrawsRunsEndsSelectionAndTicks) {
    ui::test::App();
    // The times pair up as start and end: recordings run 09:40 to 10:05 and 10:30 to 10:50, with a
    // gap between. The callback below captures this vector by reference, so it must outlive the
    // navigator.
    std::vector<plat::SYSTEMTIME> periods{S(T(9, 40, 0)), S(T(10, 5, 0)), S(T(10, 30, 0)), S(T(10, 50, 0))};
    CPlaybackNav nav(nullptr, 0, 0, 240, 40, nullptr, false, [&] { return std::optional(periods); });
    CPlaybackTimeLineModel& line = nav.Model().TimeLine();
    line.selectionActive = true;
    line.selectionStart = T(10, 10, 0);
    line.selectionEnd = T(10, 20, 0);
    nav.SetTime(12, T(10, 20, 30), true);
    nav.resize(240, 40);

    const QImage strip = nav.TimeLine().Render();
    // 241 columns over 120 minutes from 09:21: about two columns a minute.
    const int firstRun = line.TimeToColumn(T(9, 45, 0));
    // 10:20 lies in the gap and is also the selection's end, so this column checks that the end
    // itself is drawn as selected.
    const int gap = line.TimeToColumn(T(10, 20, 0));
    const int secondRun = line.TimeToColumn(T(10, 40, 0));
    const int afterLast = line.TimeToColumn(T(11, 10, 0));
    EXPECT_EQ(At(strip, firstRun, 10), QColor(0, 192, 0));
    EXPECT_EQ(At(strip, secondRun, 10), QColor(0, 192, 0));
    // Column 5 is about 09:23, well before the first run at 09:40.
    EXPECT_EQ(At(strip, 5, 10), QColor(0, 0, 255)) << "before the oldest recording";
    EXPECT_EQ(At(strip, afterLast, 10), QColor(0, 0, 255)) << "after the newest recording";
    EXPECT_EQ(At(strip, gap, 10), QColor(128, 128, 128)) << "the selection over white is grey";
    const std::vector<int> ticks = line.VisibleTicks();
    ASSERT_EQ(ticks.size(), 2u);
    // Row 2 crosses the tick and row 10 lies below it, which is why the colour samples above use
    // row 10.
    EXPECT_EQ(At(strip, ticks[0], 2), QColor(0, 0, 0));
    EXPECT_NE(At(strip, ticks[0], 10), QColor(0, 0, 0)) << "ticks are 6 pixels long";

    const QImage shown = nav.grab().toImage();
    // The strip sits 5 pixels below the navigator's top, so its row 10 is row 15 here.
    EXPECT_EQ(QColor(shown.pixel(firstRun, 5 + 10)), QColor(0, 192, 0));
    const auto path = std::filesystem::current_path() / "KXClient-playback-navigator.png";
    EXPECT_TRUE(shown.save(QString::fromStdString(path.string())));
    std::printf("Navigator picture: %s\n", path.c_str());
    EXPECT_EQ(nav.windowTitle(), "RecNavbigator");
    const auto labels = nav.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "March 05, 09:21");
    EXPECT_EQ(labels[1]->text(), "March 05, 11:21");
}

// Catches range labels cut at either end (a long month at the twelve-hour
// clock, or a navigator the dialog made wider than it was built).
TEST(PlaybackNavWidget, RangeLabelsShowWholeAtBothEnds) {
    ui::test::App();
    for (const bool twelve : {true, false}) {
        SCOPED_TRACE(twelve ? "12-hour" : "24-hour");
        CPlaybackNav nav(nullptr, 0, 0, 480, 90, nullptr, twelve, [] { return std::optional<std::vector<plat::SYSTEMTIME>>(); });
        // Day 28 keeps both ends of the range in September, the long name the labels must fit.
        nav.SetTime(1, CalendarTime(2024, 9, 28, 23, 58, 0), true);
        // Shown at its built width first, so that the resize reaches a navigator already laid out.
        nav.show();
        nav.resize(700, 90);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return nav.width() == 700; }, 5000));
        const QList<QLabel*> labels = nav.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        for (const QLabel* label : labels) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(label->text().startsWith(QStringLiteral("September")));
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->height(), label->fontMetrics().height());
            EXPECT_TRUE(nav.rect().contains(label->geometry()));
        }
        const int right = std::max(labels[0]->geometry().right(), labels[1]->geometry().right());
        // QRect::right() is the last column inside, 699 for the navigator, so a label ending at
        // 698 leaves one column free.
        EXPECT_EQ(right, nav.width() - 2) << "the end label under the navigator's right end";
    }
}
