/*
 * Paints a report list cell by cell and keeps the selection off its divider rows. The base list
 * calls DrawRowCell through the owner-draw callback; paintEvent then adds what lies outside the
 * cells, the highlight strip past the last column and the grid lines. A divider is known by its
 * text in column 0, and painting, mouse and keyboard handling share that test. The sorter at the
 * end replaces the rows' item data with record numbers, compares text copied beforehand, and
 * restores the data on destruction.
 */
#include "client/view/gui/ListCtrlEx.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The system menu colour of the rows' background by default.
QColor MenuColour(const QPalette& palette) {
    return palette.color(QPalette::Window);
}

} // namespace

// An unset background is taken from the palette once, here: a later palette change does not reach
// m_background, while DrawRowCell reads its other palette colours at each paint.
CListCtrlEx::CListCtrlEx(QColor background, QWidget* parent) : ui::ListCtrl(parent) {
    m_background = background.isValid() ? background : MenuColour(palette());
    SetOwnerDraw([this](QPainter& painter, const QRect& rect, const ui::ListCtrl::DrawCell& cell) {
        DrawRowCell(painter, rect, cell);
    });
}

int CListCtrlEx::SetHighlightType(int type) {
    const int previous = m_nHighlight;
    if (type >= kLabelOnly && type <= kRowToEdge) {
        m_nHighlight = type;
        viewport()->update();
    }
    return previous;
}

bool CListCtrlEx::IsSeparatorRow(int row) const {
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    const std::string text = GetItemText(row, 0);
    return text == kSeparatorSingle || text == kSeparatorDouble;
}

int CListCtrlEx::InsertSeparator(int row, int kind) {
    if (kind != 0 && kind != 1) {
        return -1;
    }
    return InsertItem(row, kind == 0 ? kSeparatorSingle : kSeparatorDouble);
}

void CListCtrlEx::DrawRowCell(QPainter& painter, const QRect& rect, const ui::ListCtrl::DrawCell& cell) {
    const QPalette& pal = palette();
    // The selection always shows (the log page keeps it without the focus).
    const bool highlighted = cell.selected;
    const std::string label = GetItemText(cell.item, 0);
    if (label == kSeparatorSingle || label == kSeparatorDouble) {
        painter.fillRect(rect, m_background);
        const int mid = rect.top() + rect.height() / 2;
        const QColor menu = MenuColour(pal);
        const auto line = [&](int y, QColor colour) {
            painter.setPen(colour);
            painter.drawLine(rect.left(), y, rect.right(), y);
        };
        // With a rect of top 0 and height 20, mid is 10: the single rule is black at 10 and
        // menu-coloured at 11, the double one black at 8 and 11 with menu lines at 9 and 12.
        if (label == kSeparatorSingle) {
            line(mid, Qt::black);
            line(mid + 1, menu);
        } else {
            line(mid + 2, menu);
            line(mid - 1, menu);
            line(mid + 1, Qt::black);
            line(mid - 2, Qt::black);
        }
        return;
    }
    const QFontMetrics metrics(font());
    // Two space widths serve as padding. With 4-pixel spaces and a 40-pixel label, offset is 8:
    // the label-only highlight is 48 wide at most and the text starts 4 from the left.
    const int offset = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    const std::string text = GetItemText(cell.item, cell.subItem);
    QRect fill = rect;
    bool paintHighlight = highlighted;
    if (highlighted && m_nHighlight == kLabelOnly) {
        if (cell.subItem == 0) {
            const int width = metrics.horizontalAdvance(QString::fromStdString(text)) + offset;
            fill.setWidth(std::min(fill.width(), width));
        } else {
            paintHighlight = false;
        }
    }
    // The background goes down first and the highlight over it, so the rest of a partly
    // highlighted label cell keeps the row colour. In label-only mode the other columns take the
    // palette's Base.
    if (m_nHighlight == kLabelOnly && cell.subItem > 0) {
        painter.fillRect(rect, pal.color(QPalette::Base));
    } else {
        painter.fillRect(rect, m_background);
    }
    if (paintHighlight) {
        painter.fillRect(fill, pal.color(QPalette::Highlight));
        painter.setPen(pal.color(QPalette::HighlightedText));
    } else if (m_crText.isValid()) {
        painter.setPen(m_crText);
    } else {
        painter.setPen(pal.color(QPalette::Text));
    }
    const int align = cell.subItem == 0
                          ? static_cast<int>(Qt::AlignLeft)
                          : (headerItem()->textAlignment(cell.subItem) & Qt::AlignHorizontal_Mask);
    const QRect textRect =
        cell.subItem == 0 ? rect.adjusted(offset / 2, 0, -offset, 0) : rect.adjusted(offset, 0, -offset, 0);
    // A column narrower than its padding gives a negative width, hence the clamp to 0 before
    // eliding.
    const QString shown =
        metrics.elidedText(QString::fromStdString(text), Qt::ElideRight, std::max(0, textRect.width()));
    painter.drawText(textRect, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    ui::ListCtrl::paintEvent(event);
    QPainter painter(viewport());
    // Highlight to the right edge of the client area.
    if (m_nHighlight == kRowToEdge) {
        const int last = header()->count() - 1;
        // The last section's right edge: starting at 200 and 80 wide it gives 280, so a 400-pixel
        // viewport gets a strip of 120 pixels that DrawRowCell, confined to cells, cannot fill.
        const int end = last >= 0 ? header()->sectionViewportPosition(last) + header()->sectionSize(last) : 0;
        for (const int row : GetSelectedItems()) {
            if (IsSeparatorRow(row)) {
                continue;
            }
            const QRect r = visualItemRect(topLevelItem(row));
            if (r.isValid() && end < viewport()->width()) {
                painter.fillRect(QRect(end, r.top(), viewport()->width() - end, r.height()),
                                 palette().color(QPalette::Highlight));
            }
        }
    }
    painter.setPen(QColor::fromRgb(kGridColour));
    const int width = viewport()->width();
    const int height = viewport()->height();
    if (m_bVertGrid) {
        for (int c = 0; c < header()->count(); ++c) {
            const int border = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
            if (border >= 0 && border < width) {
                painter.drawLine(border, 0, border, height);
            }
        }
    }
    if (m_bHorzGrid && GetItemCount() > 0) {
        // The first row's height stands for all rows, and the lines run on below the last one: a
        // height of 18 gives lines at 18, 36, 54 and so on.
        const int rowHeight = visualItemRect(topLevelItem(0)).height();
        if (rowHeight > 0) {
            for (int y = rowHeight; y < height; y += rowHeight) {
                painter.drawLine(0, y, width, y);
            }
        }
    }
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    // The separators' characters are not typed into the list.
    if (event->key() == Qt::Key_Minus || event->key() == Qt::Key_Equal) {
        event->accept();
        return;
    }
    ui::ListCtrl::keyPressEvent(event);
}

void CListCtrlEx::keyReleaseEvent(QKeyEvent* event) {
    // The base list moves the selection; the release only corrects it when it came to rest on a
    // separator.
    ui::ListCtrl::keyReleaseEvent(event);
    const int row = GetSelectedItem();
    if (row < 0 || !IsSeparatorRow(row)) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_Up:
        StepOffSeparator(false);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Down:
        StepOffSeparator(true);
        break;
    default:
        break;
    }
}

// Searches outwards from the separator, first the way the key went, then back. If Home lands on a
// separator in row 0, nothing lies above, so the search turns down and takes row 1 if that is a
// real row. When the list holds nothing but separators, the selection stays.
void CListCtrlEx::StepOffSeparator(bool downwards) {
    const int row = GetSelectedItem();
    const int count = GetItemCount();
    const auto find = [&](int step) {
        for (int r = row + step; r >= 0 && r < count; r += step) {
            if (!IsSeparatorRow(r)) {
                return r;
            }
        }
        return -1;
    };
    int target = find(downwards ? 1 : -1);
    if (target < 0) {
        target = find(downwards ? -1 : 1);
    }
    if (target < 0) {
        return;
    }
    SetItemSelected(row, false);
    SetItemSelected(target, true);
    scrollToItem(topLevelItem(target));
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && IsSeparatorRow(index.row())) {
            event->accept();
            return;
        }
    }
    ui::ListCtrl::mousePressEvent(event);
}

// --- Sorting ---

CSortClass::CSortClass(ui::ListCtrl& list, int column) : m_list(list) {
    const int count = list.GetItemCount();
    m_records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Rows with data 70 and 80 become records 0 and 1 and carry 0 and 1 as item data, which
        // must travel with a row when the sort moves it.
        m_records.push_back({list.GetItemData(i), list.GetItemText(i, column)});
        list.SetItemData(i, static_cast<uint64_t>(i));
    }
}

// If the sort swapped those two rows, row 0 now carries 1 and gets 80 back. The list is held by
// reference and must outlive this object.
CSortClass::~CSortClass() {
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        const uint64_t record = m_list.GetItemData(i);
        if (record < m_records.size()) {
            m_list.SetItemData(i, m_records[static_cast<size_t>(record)].data);
        }
    }
}

void CSortClass::Sort(bool ascending, int type) {
    // The direction travels as the sign: a descending sort of type 2 is passed as -2.
    const int parameter = ascending ? type : -type;
    const ListDateParser parse = &CSortClass::ParseLocaleDate;
    m_list.SortItems([&](uint64_t a, uint64_t b) {
        if (a >= m_records.size() || b >= m_records.size()) {
            return 0;
        }
        return CompareListTexts(m_records[static_cast<size_t>(a)].text,
                                m_records[static_cast<size_t>(b)].text, parameter, parse);
    });
}

// The first form that parses wins: short date with time, short date alone, the same two in long
// form, then ISO. A date alone counts as local midnight, so its value is below that of 10:00 on
// the same day.
std::optional<int64_t> CSortClass::ParseLocaleDate(const std::string& text) {
    const QString s = QString::fromStdString(text).trimmed();
    if (s.isEmpty()) {
        return std::nullopt;
    }
    const QLocale locale;
    for (const QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(s, form);
        if (dt.isValid()) {
            return dt.toMSecsSinceEpoch();
        }
        const QDate d = locale.toDate(s, form);
        if (d.isValid()) {
            return QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch();
        }
    }
    QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
    if (iso.isValid()) {
        return iso.toMSecsSinceEpoch();
    }
    return std::nullopt;
}
