#pragma once

#include "ui/ControlBase.h"

#include <QWidget>

class QTimer;

namespace ui {

// A busy animation: a band of blocks that runs across the control and starts
// again, drawn in code, on a transparent background. It stands where the
// product's progress dialogs played a short film while a job runs.
class AnimateCtrl : public ControlBase<QWidget> {
public:
    explicit AnimateCtrl(QWidget* parent = nullptr);

    void Play();
    void Stop();
    bool IsPlaying() const;
    // How many steps the band has moved since it was made (tests watch it run).
    int Steps() const { return m_steps; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_step;
    int m_steps = 0;
};

} // namespace ui
