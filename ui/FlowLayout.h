#pragma once

#include <QLayout>

#include <vector>

namespace ui {

// Lays its items out left to right and wraps onto a further row when the
// width runs out (the wrapping tool bar). Its height follows its width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacingPx = 0);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items (or only measures, when place is false); returns the height used.
    int Arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> m_items;
    int m_spacingPx;
};

} // namespace ui
