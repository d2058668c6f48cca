/*
 * Runs the manager window: a thumbnail list of the snapshot folder and the commands on its
 * selected item. Scan and AddSnapshot put items in through InsertItem, each holding the title, a
 * small icon and, under kPathRole, the full path of its file. A command takes SelectedIndex,
 * reloads the full picture from that path with PictureOf, and then exports, copies, edits or
 * prints it; deleting needs no picture. list_ is null until OnInitDialog has built the widgets, so
 * the read accessors check it first.
 */
#include "controls/snapshot/SnapshotManager.h"

#include "client/core/Settings.h"
#include "controls/snapshot/ImageEditor.h"
#include "controls/snapshot/PictureFiles.h"
#include "controls/snapshot/PrivateTempFile.h"
#include "controls/snapshot/SnapshotFolder.h"
#include "controls/snapshot/SnapshotNames.h"
#include "controls/snapshot/SnapshotStrings.h"
#include "ui/Bitmap.h"
#include "ui/Clipboard.h"
#include "ui/FileDialog.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/Print.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>

namespace kxsnap {

namespace {

// The path is stored apart from the shown text because the two can differ: the title "Gate:1" is
// shown as given, while its file is "Gate_1.kx3".
constexpr int kPathRole = Qt::UserRole + 1;
// Two thumbnails side by side in the floating window.
constexpr QSize kThumbnailSize(104, 78);

QIcon ThumbnailOf(const QImage& picture) {
    // A file that cannot be read still gets an item, with a plain grey icon, so it can be selected
    // and deleted.
    if (picture.isNull()) {
        QPixmap blank(kThumbnailSize);
        blank.fill(Qt::darkGray);
        return QIcon(blank);
    }
    return QIcon(QPixmap::fromImage(picture.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

ui::Bitmap BitmapOf(const QImage& picture) {
    // RGB32 gives four bytes per pixel, so a scan line can be read as QRgb. The mask below clears
    // the top byte: 0xFF102030 is stored as 0x00102030.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    ui::Bitmap bitmap;
    bitmap.width = rgb.width();
    bitmap.height = rgb.height();
    bitmap.pixels.reserve(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            bitmap.pixels.push_back(line[x] & 0x00FFFFFFu);
        }
    }
    return bitmap;
}

// The wait cursor while a picture is written.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QIcon StandardIcon(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which);
}

} // namespace

// folder_ must be set before Initialise runs, since filling the list calls it through Scan.
SnapshotManager::SnapshotManager(std::function<std::string()> folder, QWidget* parent)
    : ui::Dialog(201, parent), folder_(std::move(folder)), runEditor_(RunImageEditor) {
    // A popup with a caption and no close box: Hide is the way out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    SetWindowText(Text(IDS_MANAGER_CAPTION));
    resize(kFloatingWidth, kFloatingHeight);
    // Made hidden, with its list filled from the folder.
    Initialise();
}

SnapshotManager::~SnapshotManager() {
    if (list_) {
        list_->clear();
    }
}

bool SnapshotManager::OnInitDialog() {
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar_ = new ui::ToolBar(this);
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogDetailedView,
                                            QStyle::SP_TrashIcon,        QStyle::SP_FileDialogContentsView,
                                            QStyle::SP_DriveHDIcon,      QStyle::SP_TitleBarMinButton};
    // Icon, command and caption share the index, so the icon order must follow the command ids: i
    // = 2 pairs the trash icon with 5002 (ID_SNAP_DELETE) and text 40002.
    for (int i = 0; i < 6; ++i) {
        toolBar_->AddButton(ID_SNAP_SAVE + i, StandardIcon(icons[i]), Text(IDS_MANAGER_BUTTON + static_cast<uint32_t>(i)));
    }
    toolBar_->OnCommand([this](int id) { OnCommand(id); });
    SetControl(IDC_MANAGER_TOOLBAR, toolBar_);
    layout->Add(toolBar_);

    frame_ = new QFrame(this);
    SetControl(IDC_MANAGER_FRAME, frame_);
    auto* frameLayout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, frame_);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(frame_);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(kThumbnailSize);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::Box);
    list_->setStyleSheet("QListWidget { background-color: #808080; }");
    list_->setUniformItemSizes(true);
    // A cell is 126 by 118 pixels, which leaves room under the picture for the title; two cells
    // take 252 of the 287 pixels of width.
    list_->setGridSize(QSize(kThumbnailSize.width() + 22, kThumbnailSize.height() + 40));
    SetControl(IDC_THUMBNAILS, list_);
    frameLayout->Add(list_, 1);
    layout->Add(frame_, 1);

    QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { EditSelected(); });
    list_->installEventFilter(this);
    Scan();
    list_->setFocus();
    return true;
}

void SnapshotManager::Scan() {
    for (const SnapshotFile& file : ListSnapshotFiles(folder_())) {
        InsertItem(file.title, file.path, LoadPictureFile(file.path));
    }
    // The last file found is the one selected.
    list_->clearSelection();
    SelectAfter(ItemCount() - 1);
}

void SnapshotManager::InsertItem(const std::string& title, const std::string& path, const QImage& picture) {
    auto* item = new QListWidgetItem(ThumbnailOf(picture), QString::fromStdString(title));
    item->setData(kPathRole, QString::fromStdString(path));
    list_->addItem(item);
}

bool SnapshotManager::AddSnapshot(const std::string& title, const QImage& picture) {
    Initialise();
    if (picture.isNull()) {
        return false;
    }
    // The path is settled before the list is touched, so a refused title leaves no item behind.
    const std::optional<std::string> path = SnapshotPath(folder_(), title);
    if (!path) {
        return false;
    }
    InsertItem(title, *path, picture);
    const int index = ItemCount() - 1;
    list_->scrollToItem(list_->item(index));
    // SelectAfter leaves an existing selection alone, so it is cleared first to let the new item
    // take it.
    list_->clearSelection();
    SelectAfter(index);
    SavePictureFile(picture, *path, PictureFormat::Bmp, 0);
    return true;
}

int SnapshotManager::ItemCount() const {
    return list_ ? list_->count() : 0;
}

std::string SnapshotManager::ItemText(int index) const {
    const QListWidgetItem* item = list_ ? list_->item(index) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

std::string SnapshotManager::ItemPath(int index) const {
    const QListWidgetItem* item = list_ ? list_->item(index) : nullptr;
    return item ? item->data(kPathRole).toString().toStdString() : std::string();
}

int SnapshotManager::SelectedIndex() const {
    if (!list_) {
        return -1;
    }
    // With single selection there is at most one entry. The selection is asked, not the current
    // item, because Qt lets an item be current without being selected.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void SnapshotManager::SelectItem(int index) {
    if (QListWidgetItem* item = list_ ? list_->item(index) : nullptr) {
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
}

void SnapshotManager::SelectAfter(int index) {
    const int count = ItemCount();
    if (count == 0 || SelectedIndex() >= 0 || index < 0) {
        return;
    }
    // With nothing selected after index 2 of three items is deleted, count is 2 and item 1 is
    // selected; after deleting index 0, it is the item that moved up to 0.
    SelectItem(index < count ? index : count - 1);
}

void SnapshotManager::RemoveItem(int index) {
    // takeItem hands the item over to the caller, so it has to be deleted here; for a bad index it
    // gives null and nothing happens.
    delete list_->takeItem(index);
}

QImage SnapshotManager::PictureOf(int index) {
    const std::string path = ItemPath(index);
    // The item holds only a thumbnail, so the file is read again. On failure the user has been
    // told by the time the null picture returns, and callers simply stop.
    QImage picture = LoadPictureFile(path);
    if (picture.isNull()) {
        Tell(IDS_SNAPSHOT_UNREADABLE, path);
    }
    return picture;
}

void SnapshotManager::Tell(uint32_t textId, const std::string& insert) {
    ui::MessageBox(this, ui::FormatText(Text(textId), {insert}), Text(IDS_MANAGER_CAPTION),
                   ui::MB_OK | ui::MB_ICONWARNING);
}

bool SnapshotManager::OnCommand(int id) {
    switch (id) {
    case ID_SNAP_SAVE:
        ExportSelected();
        return true;
    case ID_SNAP_COPY:
        CopySelected();
        return true;
    case ID_SNAP_DELETE:
        DeleteSelected();
        return true;
    case ID_SNAP_EDIT:
        EditSelected();
        return true;
    case ID_SNAP_PRINT:
        PrintSelected();
        return true;
    case ID_SNAP_HIDE:
        hide();
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

void SnapshotManager::OnOK() {
    // Enter edits the selected snapshot.
    EditSelected();
}

bool SnapshotManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditSelected();
            // Returning true ends the event here, so the same key press does not go on to the
            // list.
            return true;
        }
    }
    return ui::Dialog::eventFilter(watched, event);
}

void SnapshotManager::OnCancel() {
    hide();
}

// Each step that can fail or be cancelled returns before the snapshot is removed, so the item and
// its file go only after SaveAndVerify reports success.
void SnapshotManager::ExportSelected() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    const QImage picture = PictureOf(index);
    if (picture.isNull()) {
        return;
    }
    // The remembered folder is read from the settings only while exportPath_ is empty; later
    // exports use the folder of the last one.
    if (exportPath_.empty()) {
        exportPath_ = RegGetStringEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, kSettingsKey,
                                     kLastSnapshotPath, "");
    }
    // The fallback carries the extension too, so the next line can cut four characters either way:
    // "Gate:1" becomes "Gate_1.kx3" and then "Gate_1".
    std::string proposed = SnapshotFileName(ItemText(index)).value_or("snapshot.kx3");
    proposed.resize(proposed.size() - kSnapshotExtension.size());
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "bmp";
    request.fileName = exportPath_.empty() ? proposed : exportPath_ + "/" + proposed;
    request.filter = Text(IDS_SAVE_FILTER);
    const std::optional<std::string> chosen = ui::FileDialog(request).DoModal(this);
    if (!chosen) {
        return;
    }
    const PictureFormat format = ExportFormatOf(*chosen);
    if (format == PictureFormat::Wmf || format == PictureFormat::Unknown) {
        Tell(IDS_EXPORT_UNSUPPORTED, *chosen);
        return;
    }
    if (chosen->size() > kMaxPathBytes) {
        Tell(IDS_PATH_TOO_LONG, *chosen);
        return;
    }
    bool written = false;
    {
        // The inner block ends the wait cursor before a failure message is shown.
        const WaitCursor wait;
        written = SaveAndVerify(picture, *chosen, format, JpegQualityOf(kExportKitQuality));
    }
    if (!written) {
        // Nothing is lost: the snapshot stays where it was.
        Tell(IDS_EXPORT_FAILED, *chosen);
        return;
    }
    exportPath_ = FolderOf(*chosen);
    RegSetStringEx(plat::HKEY_CURRENT_USER, kSettingsKey, kLastSnapshotPath, exportPath_.c_str());
    // Exporting moves the snapshot out of the manager.
    RemoveFile(ItemPath(index));
    RemoveItem(index);
    SelectAfter(index);
}

void SnapshotManager::CopySelected() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    const QImage picture = PictureOf(index);
    if (!picture.isNull()) {
        ui::SetClipboardImage(picture);
    }
}

void SnapshotManager::DeleteSelected() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    // ItemPath looks the path up through the item, so the file goes first; after RemoveItem the
    // same index would name the next snapshot, or none.
    RemoveFile(ItemPath(index));
    RemoveItem(index);
    SelectAfter(index);
}

void SnapshotManager::EditSelected() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    const QImage picture = PictureOf(index);
    if (picture.isNull()) {
        return;
    }
    // A private copy: the editor never writes back into the snapshot.
    PrivateTempFile temp(".bmp");
    if (!temp.IsOpen() || !SavePictureFile(picture, temp.Path(), PictureFormat::Bmp, 0)) {
        Tell(IDS_EXPORT_FAILED, temp.Path());
        return;
    }
    // The runner returns once the editor is closed, and temp lives until the end of this method,
    // so it outlasts the editor. An empty runner is skipped, since calling an empty std::function
    // throws.
    if (runEditor_) {
        runEditor_(temp.Path());
    }
}

void SnapshotManager::PrintSelected() {
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    const QImage picture = PictureOf(index);
    if (picture.isNull()) {
        return;
    }
    const QImage page = picture.scaled(1600, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ui::PrintPicture(this, BitmapOf(page), ItemText(index));
}

void SnapshotManager::Dock(QWidget* parent, const QRect& rect) {
    if (!parent) {
        Float();
        return;
    }
    // Passing Qt::Widget drops the caption and stay-on-top flags. setParent hides the window, so
    // show has to follow, and it comes before setGeometry because rect is in the parent's
    // coordinates. While docked, the manager is deleted along with parent.
    setParent(parent, Qt::Widget);
    setGeometry(rect);
    show();
}

void SnapshotManager::Float() {
    setParent(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    SetWindowText(Text(IDS_MANAGER_CAPTION));
    setGeometry(QRect(0, 0, kFloatingWidth, kFloatingHeight));
    show();
}

} // namespace kxsnap
