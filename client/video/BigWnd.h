#pragma once

#include <QWidget>

#include <cstdint>

// The big window: one camera window's live picture under a title band with
// the camera's name. The title takes the camera windows' title colours, so
// that it blinks with its camera's alarm. User-interface thread only.
class CVBigWnd : public QWidget {
public:
    static constexpr int kTitleHeight = 20;

    CVBigWnd(QWidget* parent, int x, int y, int width, int height);

    // Camera window index 0..63, -1 for none; the title starts normal.
    void SelectCamera(int window);
    int GetCamera() const { return m_nCamera; }
    // The title in the normal colour, or in the alarm colour.
    void DrawCaption(bool normal);
    // The title's colour now (COLORREF).
    uint32_t CaptionColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nCamera = -1;
    bool m_bCaptionNormal = true;
};
