/*
 * Wraps Qt's form, grid and box layouts so that callers place controls by Align values and get row
 * labels made for them, and adds helpers for button rows and window sizes. The objects made here
 * are handed over to Qt's parent and layout ownership. The two window helpers work on the layout
 * already set on the window and do nothing without one; FitHeightToWidth also replaces the
 * constraint that FixSizeToLayout sets when the window has to grow.
 */
#include "ui/Layout.h"

#include "ui/Static.h"

namespace ui {

namespace {
Qt::Alignment AlignmentOf(Align align)
{
    switch (align) {
    case Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Centre:
        return Qt::AlignCenter;
    case Align::Top:
        return Qt::AlignTop;
    case Align::Fill:
        break;
    }
    // An empty alignment is Qt's way of saying that the control fills its cell.
    return {};
}
} // namespace

FormLayout::FormLayout(QWidget* owner) : QFormLayout(owner)
{
    // Fields take the width the labels leave, on every style.
    setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

Static* FormLayout::AddRow(const std::string& label, QWidget* field)
{
    // parentWidget() is null while the form has no owner; Qt gives the label its parent once the
    // form is installed on a widget.
    auto* text = new Static(label, parentWidget());
    text->setBuddy(field);
    addRow(text, field);
    return text;
}

void FormLayout::AddRow(QWidget* label, QWidget* field)
{
    addRow(label, field);
}

// A layout is not a widget the label could point to, so this form sets no buddy.
Static* FormLayout::AddRow(const std::string& label, QLayout* field)
{
    auto* text = new Static(label, parentWidget());
    addRow(text, field);
    return text;
}

void FormLayout::AddRow(QWidget* wide)
{
    addRow(wide);
}

void FormLayout::AddRow(QLayout* wide)
{
    addRow(wide);
}

GridLayout::GridLayout(QWidget* owner) : QGridLayout(owner) {}

void GridLayout::Add(QWidget* control, int row, int column, int rowSpan, int columnSpan, Align align)
{
    addWidget(control, row, column, rowSpan, columnSpan, AlignmentOf(align));
}

void GridLayout::AddLayout(QLayout* layout, int row, int column, int rowSpan, int columnSpan)
{
    addLayout(layout, row, column, rowSpan, columnSpan);
}

BoxLayout::BoxLayout(Direction direction, QWidget* owner)
    : QBoxLayout(direction == Direction::Row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, owner)
{
}

void BoxLayout::Add(QWidget* control, int stretch, Align align)
{
    addWidget(control, stretch, AlignmentOf(align));
}

void BoxLayout::AddLayout(QLayout* layout, int stretch)
{
    addLayout(layout, stretch);
}

void BoxLayout::Insert(int index, QWidget* control, int stretch, Align align)
{
    insertWidget(index, control, stretch, AlignmentOf(align));
}

BoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons, bool centred)
{
    auto* row = new BoxLayout(BoxLayout::Direction::Row);
    // One stretch in front pushes the buttons right; a second, equal one behind them splits the
    // spare width and centres them. The row has no owner, so the caller must add it to a layout.
    row->AddStretch();
    for (QWidget* button : buttons) {
        row->Add(button);
    }
    if (centred) {
        row->AddStretch();
    }
    return row;
}

void SetLayoutOf(QWidget* container, QLayout* layout)
{
    container->setLayout(layout);
}

void FixSizeToLayout(QWidget* window)
{
    if (QLayout* layout = window->layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
}

void FitHeightToWidth(QWidget& window)
{
    QLayout* layout = window.layout();
    // Only top-level windows are resized; a child's size is up to its parent's layout.
    if (!window.isWindow() || !layout || !layout->hasHeightForWidth()) {
        return;
    }
    // Pending changes are applied first, so that the height is computed from the current contents.
    layout->activate();
    const int needed = layout->totalHeightForWidth(window.width());
    // The window only grows: one that is already tall enough keeps its height.
    if (needed <= window.height()) {
        return;
    }
    if (layout->sizeConstraint() == QLayout::SetFixedSize) {
        // The layout fixes the size from its hints: give the height as a floor.
        layout->setSizeConstraint(QLayout::SetMinimumSize);
        // The fixed constraint would set the size back to the hint, so it is swapped for a
        // minimum. Setting the maximum to that same minimum keeps the window from being dragged:
        // if 260 is needed where the hint gave 200, both limits get a height of 260.
        window.setMinimumHeight(needed);
        window.setMaximumSize(window.minimumSize());
    }
    window.resize(window.width(), needed);
}

} // namespace ui
