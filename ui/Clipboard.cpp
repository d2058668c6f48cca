/*
 * Writes and reads pictures on Qt's clipboard, calling AssertUiThread before each access.
 */
#include "ui/Clipboard.h"

#include "ui/UiThread.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui {

void SetClipboardImage(const QImage& picture)
{
    AssertUiThread();
    QGuiApplication::clipboard()->setImage(picture);
}

QImage ClipboardImage()
{
    AssertUiThread();
    return QGuiApplication::clipboard()->image();
}

} // namespace ui
