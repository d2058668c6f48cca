/*
 * Paints the time line model into an image, column by column, and turns mouse columns back into
 * times through the same model. Since drawing and hit testing share that model, the tooltip and
 * the click agree with what is on the screen.
 */
#include "client/playback/gui/PlaybackTimeLine.h"

#include "client/playback/Player.h"
#include "ui/ColorRef.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

CPlaybackTimeLine::CPlaybackTimeLine(QWidget* parent, int x, int y, int width, int height, int id,
                                     CPlaybackTimeLineModel& model, std::function<CPlayer*()> player,
                                     bool twelveHour)
    : QWidget(parent), m_model(model), m_player(std::move(player)), m_bTwelveHour(twelveHour), m_nId(id) {
    setWindowTitle("TimeLine");
    setGeometry(x, y, width, height);
    // Without tracking, Qt sends moves only while a button is held, and hovering would show no
    // time.
    setMouseTracking(true);
    m_model.Resize(width);
}

QImage CPlaybackTimeLine::Render() const {
    QImage image(width(), height(), QImage::Format_RGB32);
    const int h = height();
    QPainter p(&image);
    p.fillRect(image.rect(), ui::FromColorRef(kWhite));
    for (const CPlaybackTimeLineModel::Span& s : m_model.GreenRuns()) {
        p.fillRect(s.from, 0, s.to - s.from, h, ui::FromColorRef(kGreen));
    }
    // Drawn after the green runs, so blue wins where the two overlap.
    for (const CPlaybackTimeLineModel::Span& s : m_model.BlueSpans()) {
        p.fillRect(s.from, 0, s.to - s.from, h, ui::FromColorRef(kBlue));
    }
    if (m_model.selectionActive) {
        // Pen merged with the inverted background: grey over white, a
        // contrasting colour over the runs.
        p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
        const int left = m_model.selectionStartColumn;
        const int right = m_model.selectionEndColumn + 1;
        // QRect takes both corners as inside, hence right - 1: columns 10 to 20 fill 11 columns.
        // The rows -1 and h fall outside the image and are clipped.
        p.fillRect(QRect(QPoint(left, -1), QPoint(right - 1, h)), ui::FromColorRef(kGrey));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setPen(Qt::black);
    for (int x : m_model.ticks) {
        // -1 marks a tick slot that is not in use.
        if (x != -1) {
            p.drawLine(x, 0, x, 6);
        }
    }
    return image;
}

void CPlaybackTimeLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

void CPlaybackTimeLine::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    const std::string text = CPlaybackTimeLineModel::FormatTooltip(m_model.TimeAtColumn(x), m_bTwelveHour);
    setToolTip(QString::fromStdString(text));
    QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
}

void CPlaybackTimeLine::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QWidget::mousePressEvent(event);
    }
    CPlayer* player = m_player ? m_player() : nullptr;
    plat::SYSTEMTIME t{};
    const int x = static_cast<int>(event->position().x());
    // A click does nothing without a player or when the column's time can't be converted.
    if (player && m_model.TimeAtColumn(x).GetAsSystemTime(t)) {
        player->GoToTime(&t, false);
    }
}
