#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace ui {

// Keeps controls anchored to chosen edges of their parent's client area when
// the parent is resized, and hides controls that no longer fit. Controls
// that Qt layouts place need none of this; it serves controls with fixed
// positions. User-interface thread.
class DlgItemResizer {
public:
    static constexpr unsigned kLeft = 1;
    static constexpr unsigned kRight = 2;  // kLeft | kRight: stretch horizontally
    static constexpr unsigned kTop = 4;
    static constexpr unsigned kBottom = 8; // kTop | kBottom: stretch vertically
    static constexpr unsigned kHideOutside = 16;

    // Where a control goes: recorded is its rectangle when it was added and
    // recordedClient the parent's client size then; current its rectangle
    // now; client the parent's client rectangle now.
    static QRect Anchor(unsigned flags, const QRect& recorded, const QSize& recordedClient, const QRect& current,
                        const QRect& client);

    // Flags 0 adds nothing. The first control added records the parent's
    // client size.
    void Add(QWidget& control, unsigned flags);
    // Applies the anchors; nothing before a control was added or while the
    // parent's window is minimised.
    void Resize(QWidget& parent);

private:
    struct Entry {
        unsigned flags = 0;
        QPointer<QWidget> control;
        QRect recorded;
    };
    std::vector<Entry> m_entries;
    QSize m_client;
    bool m_hasClient = false;
};

} // namespace ui
