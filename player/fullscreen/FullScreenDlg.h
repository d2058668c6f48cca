#pragma once

#include "ui/Dialog.h"

#include <QSize>

namespace kxviewer {

class CFullScreen;

// The on-screen control window of full screen: a small topmost tool window in
// the bottom-right corner of the monitor area. A click opens the layout menu;
// F2 to F5 run the view's layout commands. User-interface thread only.
class CFullScreenDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 2016;
    static constexpr int kStaticId = 1274;
    static constexpr int kListId = 2042;
    static constexpr int kShrinkButtonId = 2043;

    explicit CFullScreenDlg(CFullScreen& owner);

    // Puts the window at the owner's area's bottom-right corner, topmost, at
    // 45 x (caption + 45).
    void PlaceInCorner();
    // The height of the window's caption.
    int CaptionHeight() const;
    // The control window's layout menu at a screen point.
    void ShowMenu(QPoint screenPoint);
    bool OnCommand(int id) override;

protected:
    bool OnInitDialog() override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Shrink();

    CFullScreen& m_owner;
    QSize m_createdSize;
};

} // namespace kxviewer
