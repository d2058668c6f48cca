#pragma once

#include "ui/PropertySheet.h"

class QSizeGrip;

namespace ui {

// A property sheet whose frame can be resized: its layout stretches the tabs
// and pages and keeps the buttons at the bottom right, a size grip sits in
// the bottom-right corner, and it never gets smaller than the size it first
// showed at. It may also stand inside another window (embedded), without
// buttons of its own.
class ResizablePropertySheet : public PropertySheet {
public:
    explicit ResizablePropertySheet(const std::string& caption, QWidget* parent = nullptr, bool embedded = false);

    QSizeGrip* SizeGrip() const { return m_grip; }
    // The first size it showed at; empty before.
    QSize InitialSize() const { return m_initial; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceGrip();

    QSizeGrip* m_grip = nullptr;
    QSize m_initial;
};

} // namespace ui
