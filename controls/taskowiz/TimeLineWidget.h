#pragma once

#include "controls/taskowiz/rules/DateSpans.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace taskowiz {

// The 24-hour time line ("TimeLine", control id 1000): the chosen day's
// archive spans in blue, recording spans in red, and on the end page the
// chosen clip in purple. The tip names the time under the pointer; a click
// is reported as (minute, x).
class TimeLineWidget final : public QWidget {
public:
    static constexpr int kControlId = 1000;
    explicit TimeLineWidget(QWidget* parent);

    void AddRecording(MinuteSpan span) { m_recordings.push_back(span); }
    void AddArchive(MinuteSpan span) { m_archives.push_back(span); }
    void Clear();
    // -1 for none.
    void SetBounds(int lowerBound, int currentMinute);
    int LowerBound() const { return m_lowerBound; }
    int CurrentMinute() const { return m_current; }
    const std::vector<MinuteSpan>& Recordings() const { return m_recordings; }
    const std::vector<MinuteSpan>& Archives() const { return m_archives; }
    int MinuteToX(int minute) const;
    int XToMinute(int x) const;

    std::function<void(int minute, int x)> onClick;
    std::function<void()> onResized;

    QSize sizeHint() const override { return {480, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<MinuteSpan> m_recordings;
    std::vector<MinuteSpan> m_archives;
    int m_lowerBound = -1;
    int m_current = -1;
};

} // namespace taskowiz
