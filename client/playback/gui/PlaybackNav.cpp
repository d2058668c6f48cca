/*
 * Shows a strip of recorded time with an arrow under its middle and two labels for the ends of the
 * visible range. The model holds the range, and the strip works on the model's own time line data
 * by reference, so a change made here shows there at its next repaint. SetTime changes the model
 * first and then the labels and the strip, while a resize places the labels again.
 */
#include "client/playback/gui/PlaybackNav.h"

#include "client/playback/gui/PlaybackTimeLine.h"
#include "ui/StringTable.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kTimeLineY = 5;
constexpr int kTimeLineHeight = 16;
constexpr int kMarkerWidth = 9;
constexpr int kMarkerHeight = 5;

QLabel* MakeLabel(QWidget* parent, int stringId, Qt::Alignment align) {
    auto* label = new QLabel(QString::fromStdString(ui::LoadString(static_cast<uint32_t>(stringId))), parent);
    label->setAlignment(align | Qt::AlignVCenter);
    QFont font("Arial");
    font.setPixelSize(14);
    label->setFont(font);
    return label;
}

// As wide as the longest range text of any month at the labels' font, so
// that no end of the range is cut.
int RangeLabelWidth(const QFont& font, bool twelveHour) {
    const QFontMetrics metrics(font);
    // 117 pixels is the least width. A widest text of 130 pixels gives 134 with the 4 spare ones,
    // while one of 100 gives 104 and leaves 117.
    int widest = 117;
    for (int month = 1; month <= 12; ++month) {
        // Day 28 and hour 10 or 23 have two digits each, so only the month name varies between the
        // measured texts.
        const std::string text = CPlaybackTimeLineModel::FormatRangeLabel(
            plat::CalendarTime(2024, month, 28, twelveHour ? 10 : 23, 58, 0), twelveHour);
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)) + 4);
    }
    return widest;
}

} // namespace

CPlaybackNav::CPlaybackNav(QWidget* parent, int x, int y, int width, int height, std::function<CPlayer*()> player,
                           bool twelveHour, CPlaybackNavModel::PeriodSource periods)
    : QWidget(parent), m_model(width, periods ? std::move(periods) : PeriodsOfPlayer(player)),
      m_bTwelveHour(twelveHour) {
    setWindowTitle("RecNavbigator");
    setGeometry(x, y, width, height);
    m_pTimeLine = new CPlaybackTimeLine(this, 0, kTimeLineY, width, kTimeLineHeight, kTimeLineId,
                                        m_model.TimeLine(), std::move(player), twelveHour);
    // Half of the 9-pixel marker, rounded down, is 4, which puts the tip on the middle column: a
    // width of 400 gives 196 and a tip at 200.
    m_nMarkerX = width / 2 - 4;
    m_pStartLabel = MakeLabel(this, kStartLabelString, Qt::AlignLeft);
    m_pEndLabel = MakeLabel(this, kEndLabelString, Qt::AlignRight);
    m_nLabelWidth = RangeLabelWidth(m_pStartLabel->font(), twelveHour);
    PlaceRangeLabels();
}

CPlaybackNav::~CPlaybackNav() = default;

void CPlaybackNav::SetTime(int zoom, plat::CalendarTime t, bool force) {
    // When the model answers false, the labels and the strip stay as they are and nothing is
    // repainted.
    if (m_model.SetTime(zoom, t, force)) {
        UpdateRangeLabels();
        m_pTimeLine->update();
    }
}

void CPlaybackNav::Refresh() {
    m_model.Refresh();
    m_pTimeLine->update();
}

void CPlaybackNav::UpdateRangeLabels() {
    const CPlaybackTimeLineModel& line = m_model.TimeLine();
    m_pStartLabel->setText(QString::fromStdString(CPlaybackTimeLineModel::FormatRangeLabel(line.visibleStart, m_bTwelveHour)));
    m_pEndLabel->setText(QString::fromStdString(CPlaybackTimeLineModel::FormatRangeLabel(line.visibleEnd, m_bTwelveHour)));
}

void CPlaybackNav::PlaceRangeLabels() {
    // Under the ends of the navigator, whatever width the dialog gives it.
    const int h = std::max(15, QFontMetrics(m_pStartLabel->font()).height());
    // One pixel row stays free below the labels: a height of 45 and h of 17 give top 27, so the
    // label fills rows 27 to 43.
    const int top = height() - h - 1;
    m_pStartLabel->setGeometry(2, top, m_nLabelWidth, h);
    m_pEndLabel->setGeometry(width() - m_nLabelWidth - 1, top, m_nLabelWidth, h);
}

void CPlaybackNav::resizeEvent(QResizeEvent*) {
    PlaceRangeLabels();
}

void CPlaybackNav::paintEvent(QPaintEvent*) {
    // The marker: a small arrow under the middle of the time line.
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPoint tip(m_nMarkerX + kMarkerWidth / 2, m_nMarkerY);
    const QPoint arrow[] = {QPoint(m_nMarkerX, m_nMarkerY + kMarkerHeight - 1),
                            QPoint(m_nMarkerX + kMarkerWidth - 1, m_nMarkerY + kMarkerHeight - 1), tip};
    p.drawPolygon(arrow, 3);
}
