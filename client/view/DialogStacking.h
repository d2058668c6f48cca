#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

// Keeps the desk's dialogs over its video windows. The main window is only
// the frame's bar behind the full-screen video windows: a dialog that belongs
// to it (Setup, the wizards, message boxes) makes a window manager bring the
// bar over the video with it. So each dialog window that shows belongs to
// the video window of the screen the operator uses instead, and when a dialog
// goes the video windows come back to the front, the windows that belong to
// them above them (with no window manager nobody else keeps that order).
// One per view, installed on the application; user-interface thread only.
class CDialogStacking : public QObject {
public:
    // The video windows, in screen order.
    using VideoWindows = std::function<std::vector<QWidget*>()>;

    explicit CDialogStacking(VideoWindows windows);
    ~CDialogStacking() override;

    // The video window of the screen under the pointer, else the first; none
    // while no video window shows.
    QWidget* OperatorsWindow() const;
    // Makes a window belong to the operator's video window and puts it on top.
    void PlaceOver(QWidget* window);
    // The video windows to the front, with the windows that belong to them
    // (and the one shown last) above them.
    void BringVideoToFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsVideoWindow(const QWidget* widget) const;
    bool IsDialogWindow(const QWidget* widget) const;
    // The window belongs to a video window already (a window's own tool windows).
    bool BelongsToVideo(const QWidget* widget) const;

    VideoWindows m_windows;
    bool m_bRaising = false;
};
