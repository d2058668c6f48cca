#pragma once

#include "ui/Window.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

// The borderless picture window shown while the program starts (and ends).
// At most one exists; it hides itself when its display time has passed.
class CSplashWnd : public QWidget, public ui::Window {
public:
    static void ShowSplashScreen(uint32_t bitmapId, uint32_t displayMs, bool resourceOnly, QWidget* parent);
    static void HideSplashScreen();

    // The picture the window shows (tests look at it).
    const QImage& Picture() const { return m_picture; }

    // The built-in pictures by resource id (the start-up and the shut-down one).
    static QImage ResourcePicture(uint32_t bitmapId);
    // The picture of the logo file, drawn 400 x 250; null when the file cannot
    // be read as a picture.
    static QImage LogoFilePicture(const std::string& path);

protected:
    void OnTimer(ui::UINT timerId) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CSplashWnd(uint32_t bitmapId, uint32_t displayMs, bool resourceOnly, QWidget* parent);
    ~CSplashWnd() override;

    uint32_t m_nDisplayMs;
    bool m_bResourceOnly;
    QImage m_picture;
};

extern CSplashWnd* g_pSplashWnd;
