#pragma once

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>

#include <initializer_list>
#include <string>

namespace ui {

class Static;

// How a control sits in its cell when the cell is larger than the control.
enum class Align { Fill, Left, Right, Centre, Top };

// Layouts through which dialogs and pages place their controls: the texts
// decide the sizes, so a longer translation or a larger font never clips a
// label. A layout made with an owner becomes the owner's layout; one made
// without goes into another layout (AddLayout) or a group box (SetLayoutOf).

// Label and field pairs, one per row, the labels in one column.
class FormLayout : public QFormLayout {
public:
    explicit FormLayout(QWidget* owner = nullptr);

    // A row of a label with this text and a field; returns the label.
    Static* AddRow(const std::string& label, QWidget* field);
    void AddRow(QWidget* label, QWidget* field);
    Static* AddRow(const std::string& label, QLayout* field);
    // A control or layout across both columns.
    void AddRow(QWidget* wide);
    void AddRow(QLayout* wide);
};

// Controls in rows and columns (tables of switches, a picture beside a form).
class GridLayout : public QGridLayout {
public:
    explicit GridLayout(QWidget* owner = nullptr);

    void Add(QWidget* control, int row, int column, int rowSpan = 1, int columnSpan = 1, Align align = Align::Fill);
    void AddLayout(QLayout* layout, int row, int column, int rowSpan = 1, int columnSpan = 1);
    // Spare width (height) goes to the columns (rows) with a stretch, by their shares.
    void SetColumnStretch(int column, int stretch) { setColumnStretch(column, stretch); }
    void SetRowStretch(int row, int stretch) { setRowStretch(row, stretch); }
};

// Controls in one row (Row) or one column (Column).
class BoxLayout : public QBoxLayout {
public:
    enum class Direction { Row, Column };
    explicit BoxLayout(Direction direction, QWidget* owner = nullptr);

    void Add(QWidget* control, int stretch = 0, Align align = Align::Fill);
    void AddLayout(QLayout* layout, int stretch = 0);
    // Puts a control before the one at index (controls made later, at run time).
    void Insert(int index, QWidget* control, int stretch = 0, Align align = Align::Fill);
    // Empty space that takes what the controls leave.
    void AddStretch(int stretch = 1) { addStretch(stretch); }
    void AddSpacing(int pixels) { addSpacing(pixels); }
};

// The row of buttons at the foot of a dialog: pushed to the right, or centred
// (a single Cancel or OK under a progress display).
BoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons, bool centred = false);

// Puts a layout into a group box (or any other container control).
void SetLayoutOf(QWidget* container, QLayout* layout);

// The dialog keeps the size its layout asks for: it grows with its texts but
// cannot be dragged smaller or larger (the product's fixed dialog frames).
void FixSizeToLayout(QWidget* window);

// A window whose layout holds wrapping texts grows to the height they need
// at the window's width (Qt sizes windows by their hints, which guess the
// width of a wrapping text). Dialogs and sheets do this when they show.
void FitHeightToWidth(QWidget& window);

} // namespace ui
