#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace tamblex {

// The control's window: a frame with the joystick picture, nothing to click.
class JoystickWidget final : public QWidget {
public:
    JoystickWidget();
    // Called after every resize (the control keeps its size).
    std::function<void()> onResized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The 32 x 32 picture the control shows (its bitmap 102).
QImage JoystickPicture();

} // namespace tamblex
