#pragma once

#include "controls/snapshot/AdjustDialogs.h"
#include "controls/snapshot/UndoHistory.h"
#include "ui/Dialog.h"

#include <QImage>

#include <functional>
#include <map>
#include <string>

class QAction;
class QMenuBar;

namespace ui {
class StatusBar;
class ToolBar;
} // namespace ui

namespace kxsnap {

class EditorView;

// Commands of the image editor.
inline constexpr int ID_EDIT_SAVEAS = 33001;
inline constexpr int ID_EDIT_ZOOMRECT = 33003;
inline constexpr int ID_EDIT_ZOOM = 33004;
inline constexpr int ID_EDIT_MAGNIFY = 33005;
inline constexpr int ID_EDIT_SHARPEN = 33006;
inline constexpr int ID_EDIT_EDGE = 33008;
inline constexpr int ID_EDIT_COLORRES = 33009;
inline constexpr int ID_EDIT_BRCONGAM = 33010;
inline constexpr int ID_EDIT_SATURHUE = 33011;
inline constexpr int ID_EDIT_EQUALIZE = 33012;
inline constexpr int ID_EDIT_HISTOCONTRAST = 33013;
inline constexpr int ID_EDIT_ZOOMCLICK = 33014;
inline constexpr int ID_EDIT_GRAY = 33015;
inline constexpr int ID_EDIT_ZOOMIN = 33019;
inline constexpr int ID_EDIT_ZOOMOUT = 33020;
inline constexpr int ID_EDIT_CLOSEBUTTON = 33021;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int IDC_EDITOR_TOOLBAR = 1000;
inline constexpr int IDC_EDITOR_STATUS = 301;

// The image editor: one picture file in a zoomable view, with adjustments
// previewed in small dialogs, an undo history of ten pictures, copy, print
// and Save As. It never writes back to the file it opened except through
// Save As. Modal; user-interface thread only.
class ImageEditor : public ui::Dialog {
public:
    explicit ImageEditor(std::string fileName, QWidget* parent = nullptr);
    ~ImageEditor() override;

    bool OnCommand(int id) override;

    EditorView& View() { return *view_; }
    const UndoHistory<QImage>& History() const { return history_; }
    const BcgValues& Values() const { return bcg_; }
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // The status bar's zoom part.
    std::string ZoomText() const;

    // Saves the view's picture as Save As does with this name and filter
    // index (1 BMP, 2 JPEG, 3 TIFF, 4 PCX); the path written, or "" when
    // nothing was.
    std::string SaveAs(const std::string& chosenPath, int filterIndex);

    // Runs an adjustment dialog and returns its end (IDOK or IDCANCEL);
    // tests drive the dialogs without a modal loop.
    using DialogRunner = std::function<int(AdjustDialog& dialog)>;
    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

protected:
    bool OnInitDialog() override;

private:
    void BuildMenu(QMenuBar& bar);
    void AddAction(class QMenu& menu, int id, uint32_t textId, bool checkable = false);
    void EnableCommand(int id, bool on);
    void CheckCommand(int id, bool on);
    void OnZoom(int percent);
    void ResetTools();
    void ChooseTool(int id);
    void BeforeAdjustment();
    void Commit();
    void Restore();
    void Undo();
    void Redo();
    void ShowHistoryPicture(const QImage& picture);
    void RunAdjustment(AdjustDialog& dialog);
    void RunZoomDialog();
    void DirectOperation(QImage (*op)(const QImage&));
    void SaveAsCommand();
    void Print();

    std::string fileName_;
    UndoHistory<QImage> history_;
    QImage previewSource_;
    QImage backup_;
    BcgValues bcg_;
    EditorView* view_ = nullptr;
    ui::ToolBar* toolBar_ = nullptr;
    ui::StatusBar* statusBar_ = nullptr;
    std::map<int, QAction*> actions_;
    DialogRunner runDialog_;
};

// Opens the editor on a file as a modal window without owner; returns when
// it is closed.
void RunImageEditor(const std::string& fileName);

} // namespace kxsnap
