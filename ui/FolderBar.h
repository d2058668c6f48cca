#pragma once

#include <QIcon>
#include <QToolBox>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace ui {

// An outlook-style bar of folders, one open at a time, each holding either a
// child window or a column of items (a large picture from the bar's picture
// list, a text and a number of the owner's). A click on an item is reported
// with the folder and the item's position in it.
class FolderBar : public QToolBox {
public:
    using ItemClickHandler = std::function<void(int folder, int item)>;

    explicit FolderBar(QWidget* parent = nullptr);

    // The large pictures items refer to by index.
    void SetImageList(std::vector<QIcon> images, int sizePx);
    // A folder showing this window (the bar takes it as a child).
    int AddFolder(const std::string& title, QWidget* content);
    // A folder of items.
    int AddItemFolder(const std::string& title);
    // Adds an item at the end of an item folder; its position, or -1.
    int AddItem(int folder, const std::string& text, int image, uint64_t data);

    int GetFolderCount() const { return count(); }
    std::string GetFolderTitle(int folder) const;
    int GetItemCount(int folder) const;
    std::string GetItemText(int folder, int item) const;
    uint64_t GetItemData(int folder, int item) const;
    QWidget* GetFolderContent(int folder) const { return widget(folder); }

    void SetSelFolder(int folder) { setCurrentIndex(folder); }
    int GetSelFolder() const { return currentIndex(); }

    void OnItemClick(ItemClickHandler handler) { m_onItemClick = std::move(handler); }
    // Clicks an item as the user would.
    void ClickItem(int folder, int item);

private:
    QListWidget* Items(int folder) const;

    std::vector<QIcon> m_images;
    int m_imageSizePx = 32;
    ItemClickHandler m_onItemClick;
};

} // namespace ui
