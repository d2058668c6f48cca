#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// The wizard's pictures, drawn in code: the sheet's bitmap, the marker over
// the time line, the archive kinds' icons, and the progress animation (a GIF
// of our own).
namespace taskowiz {

QImage WizardBitmap();
enum class MarkerKind { Neutral, Recording, Archive };
QImage MarkerPicture(MarkerKind kind);
QIcon ArchiveIcon();
QIcon Mp4Icon();
QByteArray BusyAnimationGif();

} // namespace taskowiz
