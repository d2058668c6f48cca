#pragma once

#include "client/view/ListSortRules.h"
#include "ui/ListCtrl.h"

#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

// Texts of the separator rows (column 0): a single and a double rule.
inline constexpr const char* kSeparatorSingle = "---";
inline constexpr const char* kSeparatorDouble = "===";

// A report list drawn by its owner: whole rows highlighted, vertical grid
// lines at the column borders, and separator rows drawn as horizontal rules
// that the selection steps over.
class CListCtrlEx : public ui::ListCtrl {
public:
    static constexpr QRgb kGridColour = 0xFF00C0C0; // RGB(0, 192, 192)
    enum Highlight : int { kLabelOnly = 0, kAllColumns = 1, kRowToEdge = 2 };

    // background: the rows' colour; an invalid colour takes the menu colour.
    explicit CListCtrlEx(QColor background = {}, QWidget* parent = nullptr);

    // 0, 1 or 2; others are ignored. Returns the extent before.
    int SetHighlightType(int type);
    int GetHighlightType() const { return m_nHighlight; }
    void SetVerticalGrid(bool on) { m_bVertGrid = on; }
    void SetHorizontalGrid(bool on) { m_bHorzGrid = on; }
    // Text colour of rows that are not highlighted (invalid: the palette's).
    void SetTextColour(QColor colour) { m_crText = colour; }

    bool IsSeparatorRow(int row) const;
    // Inserts "---" (kind 0) or "===" (kind 1) at row; its index, or -1 for another kind.
    int InsertSeparator(int row, int kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void DrawRowCell(QPainter& painter, const QRect& rect, const ui::ListCtrl::DrawCell& cell);
    // The selection moved onto a separator: on to the nearest real row in the
    // direction of the key (or the other way when there is none).
    void StepOffSeparator(bool downwards);

    int m_nHighlight = kAllColumns;
    bool m_bVertGrid = true;
    bool m_bHorzGrid = false;
    QColor m_crText;
    QColor m_background;
};

// Sorts the rows of a report list by the text of one column. Construct, sort
// and destroy in one scope: meanwhile each row's item data is its record's
// number; the destructor gives every row its own item data back.
class CSortClass {
public:
    CSortClass(ui::ListCtrl& list, int column);
    virtual ~CSortClass();
    CSortClass(const CSortClass&) = delete;
    CSortClass& operator=(const CSortClass&) = delete;

    // type: ListSortType. A stable sort: equal texts keep their order.
    void Sort(bool ascending, int type);

    // Dates as the user's locale writes them (short and long forms), or ISO 8601.
    static std::optional<int64_t> ParseLocaleDate(const std::string& text);

private:
    struct Record {
        uint64_t data = 0;
        std::string text;
    };
    ui::ListCtrl& m_list;
    std::vector<Record> m_records;
};
