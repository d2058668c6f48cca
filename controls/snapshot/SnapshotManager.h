#pragma once

#include "ui/Dialog.h"

#include <QImage>

#include <functional>
#include <string>

class QListWidget;
class QFrame;
namespace ui {
class ToolBar;
}

namespace kxsnap {

// Control ids and commands of the manager window.
inline constexpr int IDC_MANAGER_TOOLBAR = 2000;
inline constexpr int IDC_MANAGER_FRAME = 300;
inline constexpr int IDC_THUMBNAILS = 5012;
inline constexpr int ID_SNAP_SAVE = 5000;
inline constexpr int ID_SNAP_COPY = 5001;
inline constexpr int ID_SNAP_DELETE = 5002;
inline constexpr int ID_SNAP_EDIT = 5003;
inline constexpr int ID_SNAP_PRINT = 5004;
inline constexpr int ID_SNAP_HIDE = 5005;
// The floating manager's size in pixels.
inline constexpr int kFloatingWidth = 287;
inline constexpr int kFloatingHeight = 453;

// The key under which the export folder is kept ("Last Snapshot Path"),
// written to the user root and read from it first, then the machine root.
inline constexpr const char* kSettingsKey = "Software\\Tamblex Technologies\\Ambrelis 3 Remote\\";
inline constexpr const char* kLastSnapshotPath = "Last Snapshot Path";

// The snapshot manager: a thumbnail list of the snapshot folder's files with
// Save (export), Copy, Delete, Edit, Print and Hide. The list is filled from
// the folder once, when the window is made; snapshots added or removed here
// change the list and the folder together. User-interface thread only.
class SnapshotManager : public ui::Dialog {
public:
    // folder: the control's snapshot folder, read whenever a file is named.
    SnapshotManager(std::function<std::string()> folder, QWidget* parent = nullptr);
    ~SnapshotManager() override;

    // Adds the picture under the title: a list item with the title as given
    // and a file named from it (an existing one is overwritten). False, and
    // nothing added, for a null picture or a title that names no safe file.
    bool AddSnapshot(const std::string& title, const QImage& picture);

    int ItemCount() const;
    std::string ItemText(int index) const;
    std::string ItemPath(int index) const;
    // The selected item, or -1.
    int SelectedIndex() const;
    void SelectItem(int index);
    QListWidget* List() const { return list_; }

    // The commands on the selected item (nothing selected: nothing happens).
    void ExportSelected();
    void CopySelected();
    void DeleteSelected();
    void EditSelected();
    void PrintSelected();

    // Docks the window into parent at rect, or floats it again (null parent).
    void Dock(QWidget* parent, const QRect& rect);
    void Float();

    // Opens the editor on a file and returns when it is closed (tests answer
    // it without showing one).
    using EditorRunner = std::function<void(const std::string& file)>;
    void SetEditorRunner(EditorRunner runner) { runEditor_ = std::move(runner); }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    // Enter on the list edits the selected snapshot.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Scan();
    void InsertItem(const std::string& title, const std::string& path, const QImage& picture);
    // After an add, delete or export: select index (or the one before it when
    // index is past the end) when nothing is selected.
    void SelectAfter(int index);
    void RemoveItem(int index);
    QImage PictureOf(int index);
    void Tell(uint32_t textId, const std::string& insert);

    std::function<std::string()> folder_;
    EditorRunner runEditor_;
    ui::ToolBar* toolBar_ = nullptr;
    QFrame* frame_ = nullptr;
    QListWidget* list_ = nullptr;
    std::string exportPath_;
};

} // namespace kxsnap
