#pragma once

#include <QByteArray>
#include <QImage>

#include <QPoint>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace ui {

// What a drag carries: the product's own data under a format name, and the
// picture that follows the mouse.
struct DragRequest {
    std::string format;
    QByteArray data;
    QImage dragImage;
    // Where the mouse holds the picture, in the picture's coordinates (negative:
    // the picture trails below and right of the mouse); its centre when unset.
    std::optional<QPoint> hotSpot;
};

// Drags from source until the button is released; true when a target took
// the data (copied or moved). User-interface thread only.
bool StartDrag(QWidget* source, const DragRequest& request);

// Accepts drops of one format on target and hands their data to onDrop
// (with the drop point in target's coordinates). The target owns the helper.
void AcceptDrops(QWidget* target, const std::string& format,
                 std::function<void(const QByteArray& data, QPoint point)> onDrop);

// Tests drop without a mouse: while set, StartDrag hands the request here.
using DragResponder = std::function<bool(const DragRequest&)>;
void SetDragResponder(DragResponder responder);

} // namespace ui
