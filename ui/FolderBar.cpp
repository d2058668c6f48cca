/*
 * Builds a tool box whose pages are either a widget of the owner's or a list of icon items, and
 * reports clicks by folder and item position. AddItemFolder marks the list it makes with an object
 * name, by which Items tells such pages from the owner's; item calls on another kind of folder
 * give -1, 0 or an empty text. Call SetImageList first: the icon size is read when a folder is
 * made and the icon when an item is added, and neither is updated later.
 */
#include "ui/FolderBar.h"

#include <QListWidget>

namespace ui {

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
constexpr const char* kItemFolderName = "folderItems";
} // namespace

FolderBar::FolderBar(QWidget* parent) : QToolBox(parent) {}

void FolderBar::SetImageList(std::vector<QIcon> images, int sizePx) {
    m_images = std::move(images);
    m_imageSizePx = sizePx;
}

int FolderBar::AddFolder(const std::string& title, QWidget* content) {
    return addItem(content, QString::fromStdString(title));
}

int FolderBar::AddItemFolder(const std::string& title) {
    auto* items = new QListWidget;
    items->setObjectName(QString::fromLatin1(kItemFolderName));
    items->setViewMode(QListView::IconMode);
    items->setFlow(QListView::TopToBottom);
    items->setMovement(QListView::Static);
    items->setResizeMode(QListView::Adjust);
    items->setWrapping(false);
    items->setWordWrap(true);
    items->setIconSize(QSize(m_imageSizePx, m_imageSizePx));
    items->setSpacing(6);
    items->setFrameShape(QFrame::NoFrame);
    items->setSelectionMode(QAbstractItemView::NoSelection);
    const int folder = addItem(items, QString::fromStdString(title));
    QObject::connect(items, &QListWidget::itemClicked, this, [this, items](QListWidgetItem* item) {
        // The position is looked up at the click, not captured when the folder is made, because it
        // shifts when a page before it is inserted or removed.
        const int folderIndex = indexOf(items);
        if (m_onItemClick && folderIndex >= 0) {
            m_onItemClick(folderIndex, items->row(item));
        }
    });
    return folder;
}

QListWidget* FolderBar::Items(int folder) const {
    // The owner's content may itself be a QListWidget, so the type alone does not decide; the name
    // must match too. A folder out of range has no widget and ends as null here.
    auto* items = dynamic_cast<QListWidget*>(widget(folder));
    return items != nullptr && items->objectName() == QLatin1String(kItemFolderName) ? items : nullptr;
}

int FolderBar::AddItem(int folder, const std::string& text, int image, uint64_t data) {
    QListWidget* items = Items(folder);
    if (items == nullptr) {
        return -1;
    }
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    // An index outside the picture list, such as -1, gives an item with text only.
    if (image >= 0 && image < static_cast<int>(m_images.size())) {
        item->setIcon(m_images[static_cast<size_t>(image)]);
    }
    item->setTextAlignment(Qt::AlignHCenter);
    item->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
    items->addItem(item);
    return items->count() - 1;
}

std::string FolderBar::GetFolderTitle(int folder) const {
    return itemText(folder).toStdString();
}

int FolderBar::GetItemCount(int folder) const {
    const QListWidget* items = Items(folder);
    return items != nullptr ? items->count() : 0;
}

std::string FolderBar::GetItemText(int folder, int item) const {
    const QListWidget* items = Items(folder);
    const QListWidgetItem* entry = items != nullptr ? items->item(item) : nullptr;
    return entry != nullptr ? entry->text().toStdString() : std::string();
}

uint64_t FolderBar::GetItemData(int folder, int item) const {
    const QListWidget* items = Items(folder);
    const QListWidgetItem* entry = items != nullptr ? items->item(item) : nullptr;
    return entry != nullptr ? entry->data(kDataRole).toULongLong() : 0;
}

void FolderBar::ClickItem(int folder, int item) {
    QListWidget* items = Items(folder);
    if (items == nullptr || items->item(item) == nullptr) {
        return;
    }
    // Emitting the list's own signal runs the connection made in AddItemFolder, so the handler
    // gets the same folder and position as from a mouse click.
    emit items->itemClicked(items->item(item));
}

} // namespace ui
