/*
 * Runs a modal picture editor window in which menu entries and toolbar buttons both end in
 * OnCommand, which dispatches to zoom tools, adjustment dialogs, direct filters, undo, printing
 * and saving. OnInitDialog must run before commands, because the view, toolbar and status bar
 * pointers are null until then. The view holds the current picture. An adjustment keeps a copy of
 * it, lets a dialog or filter change the view, and then either commits the view's picture to the
 * history or puts the copy back. Zoom reports from the view pass through OnZoom, which keeps menu
 * and status bar in step.
 */
#include "controls/snapshot/ImageEditor.h"

#include "controls/snapshot/EditorRules.h"
#include "controls/snapshot/EditorView.h"
#include "controls/snapshot/ImageOps.h"
#include "controls/snapshot/PictureFiles.h"
#include "controls/snapshot/SnapshotNames.h"
#include "controls/snapshot/SnapshotStrings.h"
#include "ui/AcceleratorTable.h"
#include "ui/Clipboard.h"
#include "ui/FileDialog.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/Print.h"
#include "ui/StatusBar.h"
#include "ui/StringTable.h"
#include "ui/ToolBar.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace kxsnap {

namespace {

// Windows virtual-key codes for the accelerator entries whose keys cannot be written as a letter.
constexpr int VK_BACK = 0x08;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;

// Shows the busy cursor for one scope. Qt stacks override cursors, so each set needs exactly one
// restore; the destructor does it on early returns and exceptions too.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a cursor it had not set and so pop one belonging to an outer scope.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Maps keys to the command ids handled by OnCommand. With FVIRTKEY a letter key's code equals its
// uppercase ASCII letter, so 'B' can stand for the key itself. Copy, Cut, Paste and Undo each have
// two keys.
ui::AcceleratorTable EditorAccelerators() {
    using namespace ui;
    const uint8_t ctrl = FVIRTKEY | FCONTROL;
    return AcceleratorTable{{ctrl, 'B', ID_EDIT_BRCONGAM},     {ctrl, 'C', ID_EDIT_COPY},
                            {ctrl, 'D', ID_EDIT_EQUALIZE},     {ctrl, 'E', ID_EDIT_EDGE},
                            {ctrl, 'H', ID_EDIT_SATURHUE},     {ctrl, 'P', ID_FILE_PRINT_SETUP},
                            {ctrl, 'R', ID_EDIT_SHARPEN},      {ctrl, 'V', ID_EDIT_PASTE},
                            {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
                            {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
                            {ctrl, VK_INSERT, ID_EDIT_COPY},   {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
                            {ctrl, 'X', ID_EDIT_CUT},          {ctrl, 'Z', ID_EDIT_UNDO}};
}

QIcon StandardIcon(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which);
}

} // namespace

// Only stores the name and sets up the window; the file is loaded later in OnInitDialog. The
// default runner shows an adjustment dialog modally, and SetDialogRunner can replace it before a
// command is run.
ImageEditor::ImageEditor(std::string fileName, QWidget* parent)
    : ui::Dialog(206, parent), fileName_(std::move(fileName)),
      runDialog_([](AdjustDialog& dialog) { return dialog.DoModal(); }) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetWindowText(Text(IDS_EDITOR_CAPTION));
    resize(690, 520);
}

ImageEditor::~ImageEditor() = default;

// Adds a menu entry and registers it in actions_, where EnableCommand, CheckCommand and the two
// state queries look it up. An id must be used for one entry only: a second one would replace the
// first in the map, and the first would no longer be updated.
void ImageEditor::AddAction(QMenu& menu, int id, uint32_t textId, bool checkable) {
    // The text after the tab shows as the key; the keys themselves are the
    // accelerator table's.
    QAction* action = menu.addAction(QString::fromStdString(Text(textId)));
    action->setCheckable(checkable);
    action->setData(id);
    // Passing this as the context object ends the connection when the editor is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = action;
}

// Needs statusBar_ to exist already, since every menu is handed to it at the end. Titles come from
// consecutive string ids starting at IDS_MENU_TITLE.
void ImageEditor::BuildMenu(QMenuBar& bar) {
    QMenu* file = bar.addMenu(QString::fromStdString(Text(IDS_MENU_TITLE + 0)));
    AddAction(*file, ID_EDIT_SAVEAS, 40210);
    file->addSeparator();
    AddAction(*file, ID_FILE_PRINT_SETUP, 40211);
    AddAction(*file, ID_FILE_PRINT, 40212);
    file->addSeparator();
    AddAction(*file, ID_FILE_CLOSE, 40213);

    QMenu* edit = bar.addMenu(QString::fromStdString(Text(IDS_MENU_TITLE + 1)));
    AddAction(*edit, ID_EDIT_UNDO, 40214);
    AddAction(*edit, ID_EDIT_REDO, 40215);
    edit->addSeparator();
    AddAction(*edit, ID_EDIT_COPY, 40216);

    QMenu* zoom = bar.addMenu(QString::fromStdString(Text(IDS_MENU_TITLE + 2)));
    AddAction(*zoom, ID_EDIT_ZOOM, 40217);
    AddAction(*zoom, ID_EDIT_ZOOMIN, 40218);
    AddAction(*zoom, ID_EDIT_ZOOMOUT, 40219);
    AddAction(*zoom, ID_EDIT_ZOOMRECT, 40220, true);
    AddAction(*zoom, ID_EDIT_ZOOMCLICK, 40221, true);
    AddAction(*zoom, ID_EDIT_MAGNIFY, 40222, true);

    QMenu* image = bar.addMenu(QString::fromStdString(Text(IDS_MENU_TITLE + 3)));
    AddAction(*image, ID_EDIT_SHARPEN, 40223);
    AddAction(*image, ID_EDIT_EDGE, 40224);
    image->addSeparator();
    AddAction(*image, ID_EDIT_BRCONGAM, 40225);
    AddAction(*image, ID_EDIT_SATURHUE, 40226);

    QMenu* color = bar.addMenu(QString::fromStdString(Text(IDS_MENU_TITLE + 4)));
    AddAction(*color, ID_EDIT_GRAY, 40227);
    AddAction(*color, ID_EDIT_COLORRES, 40228);
    color->addSeparator();
    QMenu* histogram = color->addMenu(QString::fromStdString(Text(IDS_MENU_TITLE + 5)));
    AddAction(*histogram, ID_EDIT_EQUALIZE, 40229);
    AddAction(*histogram, ID_EDIT_HISTOCONTRAST, 40230);

    // The nested histogram menu is listed as well because it is a QMenu of its own.
    for (QMenu* menu : {file, edit, zoom, image, color, histogram}) {
        statusBar_->TrackMenu(menu);
    }
}

// Builds the controls, then loads the picture, then connects the zoom report. The order matters:
// the toolbar and status bar must exist before the menus and before the first OnZoom, which writes
// to both.
bool ImageEditor::OnInitDialog() {
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);

    toolBar_ = new ui::ToolBar(this);
    SetControl(IDC_EDITOR_TOOLBAR, toolBar_);
    struct Button {
        int id;
        QStyle::StandardPixmap icon;
    };
    // The row order is tied to the string table: captions are taken from consecutive ids starting
    // at IDS_EDITOR_BUTTON, so a row inserted here shifts the caption of each row after it.
    const Button buttons[] = {{ID_EDIT_SAVEAS, QStyle::SP_DialogSaveButton},
                              {ID_FILE_PRINT, QStyle::SP_DriveHDIcon},
                              {ID_EDIT_COPY, QStyle::SP_FileDialogDetailedView},
                              {ID_EDIT_UNDO, QStyle::SP_ArrowBack},
                              {ID_EDIT_REDO, QStyle::SP_ArrowForward},
                              {ID_EDIT_ZOOM, QStyle::SP_FileDialogContentsView},
                              {ID_EDIT_ZOOMCLICK, QStyle::SP_ArrowUp},
                              {ID_EDIT_MAGNIFY, QStyle::SP_FileDialogInfoView},
                              {ID_EDIT_CLOSEBUTTON, QStyle::SP_DialogCloseButton}};
    uint32_t caption = IDS_EDITOR_BUTTON;
    for (const Button& b : buttons) {
        QToolButton* button = toolBar_->AddButton(b.id, StandardIcon(b.icon), Text(caption++));
        // These two switch a lasting tool on and off, so their buttons must be able to stay
        // pressed.
        button->setCheckable(b.id == ID_EDIT_ZOOMCLICK || b.id == ID_EDIT_MAGNIFY);
        // The tip is the part of the command's string after the first newline. Without a newline,
        // find returns npos, adding 1 wraps to 0, and the whole string becomes the tip.
        toolBar_->SetButtonTip(b.id, ui::Strings().Get(static_cast<uint32_t>(b.id)).substr(
                                         ui::Strings().Get(static_cast<uint32_t>(b.id)).find('\n') + 1));
    }
    toolBar_->OnCommand([this](int id) { OnCommand(id); });
    layout->Add(toolBar_);

    view_ = new EditorView(this);
    layout->Add(view_, 1);

    statusBar_ = new ui::StatusBar(this);
    SetControl(IDC_EDITOR_STATUS, statusBar_);
    statusBar_->SetParts({-1, 50});
    statusBar_->SetPaneText(1, "100%");
    statusBar_->TrackToolBar(toolBar_);
    layout->Add(statusBar_);

    BuildMenu(*bar);
    // Must follow BuildMenu: EnableCommand skips ids it cannot find, so an earlier call would
    // leave the menu entries enabled. A freshly opened picture has nothing to undo or redo.
    EnableCommand(ID_EDIT_UNDO, false);
    EnableCommand(ID_EDIT_REDO, false);

    // A name over 511 characters is not opened: the editor shows no picture.
    const QImage picture = fileName_.size() <= kMaxPathBytes ? LoadPictureFile(fileName_) : QImage();
    // The history and the view start from the same picture, which is a null image if nothing was
    // loaded.
    history_.Reset(picture);
    view_->SetPicture(picture);
    // The view reports only later changes, so OnZoom is called once by hand to set the zoom
    // commands and the status text for the starting zoom.
    view_->onZoom = [this](int percent) { OnZoom(percent); };
    OnZoom(view_->ZoomPercent());
    view_->setFocus();
    SetAccelerators(EditorAccelerators());
    return true;
}

// Answers from the menu entry alone. An id without one, such as ID_EDIT_CLOSEBUTTON, gives false
// even though its toolbar button works.
bool ImageEditor::IsCommandEnabled(int id) const {
    const auto it = actions_.find(id);
    return it != actions_.end() && it->second->isEnabled();
}

bool ImageEditor::IsCommandChecked(int id) const {
    const auto it = actions_.find(id);
    return it != actions_.end() && it->second->isChecked();
}

// Empty until OnInitDialog has created the status bar.
std::string ImageEditor::ZoomText() const {
    return statusBar_ ? statusBar_->GetPaneText(1) : std::string();
}

// Keeps the menu entry and the toolbar button of one command in the same state. Either may be
// absent: Zoom In has no button, and the close button has no menu entry.
void ImageEditor::EnableCommand(int id, bool on) {
    if (const auto it = actions_.find(id); it != actions_.end()) {
        it->second->setEnabled(on);
    }
    if (QToolButton* button = toolBar_ ? toolBar_->Button(id) : nullptr) {
        button->setEnabled(on);
    }
}

// Setting the check on a QAction emits toggled but not triggered, so calling this from within a
// command does not start the command again.
void ImageEditor::CheckCommand(int id, bool on) {
    if (const auto it = actions_.find(id); it != actions_.end()) {
        it->second->setChecked(on);
    }
    if (QToolButton* button = toolBar_ ? toolBar_->Button(id) : nullptr) {
        button->setChecked(on);
    }
}

// Receives the zoom from the view and updates the zoom commands and the status text.
void ImageEditor::OnZoom(int percent) {
    const ZoomDisplay display = ZoomDisplayOf(percent);
    // A zoom that the display rules change is sent back to the view, and the controls are left to
    // the report that this change causes. ZoomDisplayOf must return its own result unchanged when
    // given it again, or the two would keep calling each other.
    if (display.percent != percent) {
        view_->SetZoomPercent(display.percent);
        return;
    }
    EnableCommand(ID_EDIT_ZOOMIN, display.zoomInEnabled);
    EnableCommand(ID_EDIT_ZOOMOUT, display.zoomOutEnabled);
    statusBar_->SetPaneText(1, display.text);
}

// Switches off all three view tools together, so that the checks and the view's tool type cannot
// disagree.
void ImageEditor::ResetTools() {
    for (const int id : {ID_EDIT_ZOOMRECT, ID_EDIT_ZOOMCLICK, ID_EDIT_MAGNIFY}) {
        CheckCommand(id, false);
    }
    view_->SetToolType(kToolNone);
}

void ImageEditor::ChooseTool(int id) {
    const bool wasChecked = IsCommandChecked(id);
    ResetTools();
    if (wasChecked) {
        return;
    }
    // Set only after ResetTools, because the tools exclude each other and at most one may stay
    // checked.
    CheckCommand(id, true);
    switch (id) {
    case ID_EDIT_ZOOMRECT:
        view_->SetToolType(kToolZoomRect);
        break;
    case ID_EDIT_ZOOMCLICK:
        view_->SetToolType(kToolZoomClick);
        break;
    case ID_EDIT_MAGNIFY:
        view_->SetMagnifierOptions(MagnifierOptions{150, 100, 250, 0x808080});
        view_->SetToolType(kToolMagnifier);
        break;
    default:
        break;
    }
}

// Takes the state to return to, and must run before a dialog or filter touches the view.
// previewSource_ is the unchanged input for the dialogs, backup_ is what Restore shows. QImage
// shares its pixels until one copy is written to, so the two copies cost little.
void ImageEditor::BeforeAdjustment() {
    previewSource_ = view_->Picture();
    backup_ = view_->Picture();
}

// Records what the view shows now, so the final result must already be in the view. Redo goes off
// because a new change ends the branch of undone pictures.
void ImageEditor::Commit() {
    history_.Commit(view_->Picture());
    bcg_.Reset();
    EnableCommand(ID_EDIT_UNDO, true);
    EnableCommand(ID_EDIT_REDO, false);
}

// Puts back the picture saved by BeforeAdjustment. The history is not touched, so a cancelled
// dialog leaves no undo step.
void ImageEditor::Restore() {
    bcg_.Reset();
    ShowHistoryPicture(backup_);
}

// Painting is off while the picture is swapped; switching it back on draws the result.
void ImageEditor::ShowHistoryPicture(const QImage& picture) {
    view_->SetAutoPaint(false);
    view_->SetPicture(picture);
    view_->SetAutoPaint(true);
}

// A null result means there is no earlier picture, and the view then stays as it is. Both commands
// are refreshed from the history in either case, since one step can change both.
void ImageEditor::Undo() {
    if (const QImage* picture = history_.Undo()) {
        ShowHistoryPicture(*picture);
    }
    EnableCommand(ID_EDIT_REDO, history_.CanRedo());
    EnableCommand(ID_EDIT_UNDO, history_.CanUndo());
}

void ImageEditor::Redo() {
    if (const QImage* picture = history_.Redo()) {
        ShowHistoryPicture(*picture);
    }
    EnableCommand(ID_EDIT_REDO, history_.CanRedo());
    EnableCommand(ID_EDIT_UNDO, history_.CanUndo());
}

// The dialog works on the view, so OK only has to commit what is shown. Any other result, such as
// closing the window, counts as cancel and restores the backup. BeforeAdjustment must have been
// called first.
void ImageEditor::RunAdjustment(AdjustDialog& dialog) {
    if (runDialog_(dialog) == ui::kIdOk) {
        Commit();
    } else {
        Restore();
    }
}

// Zoom is not part of the undo history, so this neither takes a backup nor commits. It remembers
// the zoom and sets it again unless the dialog ends with OK.
void ImageEditor::RunZoomDialog() {
    ResetTools();
    const int before = view_->ZoomPercent();
    RangeDialog dialog(RangeDialog::Mode::Zoom, *view_, view_->Picture(), this);
    if (runDialog_(dialog) != ui::kIdOk) {
        view_->SetZoomPercent(before);
    }
}

// Applies a filter that has no settings, as one undo step. The filter returns a new image, so the
// view's picture is replaced only once the result is complete.
void ImageEditor::DirectOperation(QImage (*op)(const QImage&)) {
    const WaitCursor wait;
    BeforeAdjustment();
    view_->SetPicture(op(view_->Picture()));
    Commit();
}

// Returns true for each id handled here, even when there was nothing to do; other ids go on to the
// base dialog.
bool ImageEditor::OnCommand(int id) {
    switch (id) {
    case ID_EDIT_SAVEAS:
        SaveAsCommand();
        return true;
    case ID_FILE_PRINT_SETUP:
        ui::PrintSetup(this);
        return true;
    case ID_FILE_PRINT:
        Print();
        return true;
    case ID_FILE_CLOSE:
    case ID_EDIT_CLOSEBUTTON:
        EndDialog(ui::kIdCancel);
        return true;
    case ID_EDIT_UNDO:
        Undo();
        return true;
    case ID_EDIT_REDO:
        Redo();
        return true;
    case ID_EDIT_COPY:
        if (!view_->Picture().isNull()) {
            ui::SetClipboardImage(view_->Picture());
        }
        return true;
    // Both ids have accelerators but no effect here. Returning true keeps them from reaching the
    // base dialog.
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
        return true;
    case ID_EDIT_ZOOM:
        RunZoomDialog();
        return true;
    case ID_EDIT_ZOOMIN:
        view_->ZoomIn();
        return true;
    case ID_EDIT_ZOOMOUT:
        view_->ZoomOut();
        return true;
    case ID_EDIT_ZOOMRECT:
    case ID_EDIT_ZOOMCLICK:
    case ID_EDIT_MAGNIFY:
        ChooseTool(id);
        return true;
    case ID_EDIT_SHARPEN:
    case ID_EDIT_HISTOCONTRAST: {
        // The range dialog serves two commands, and the id picks its mode. BeforeAdjustment has to
        // come before the dialog is built, because the dialog is given previewSource_.
        ResetTools();
        BeforeAdjustment();
        RangeDialog dialog(id == ID_EDIT_SHARPEN ? RangeDialog::Mode::Sharpen : RangeDialog::Mode::HistoContrast,
                           *view_, previewSource_, this);
        RunAdjustment(dialog);
        return true;
    }
    case ID_EDIT_BRCONGAM: {
        BeforeAdjustment();
        BrightnessContrastGammaDialog dialog(*view_, previewSource_, bcg_, this);
        RunAdjustment(dialog);
        return true;
    }
    case ID_EDIT_SATURHUE: {
        BeforeAdjustment();
        SaturationHueDialog dialog(*view_, previewSource_, this);
        RunAdjustment(dialog);
        return true;
    }
    case ID_EDIT_COLORRES: {
        BeforeAdjustment();
        ColorResolutionDialog dialog(*view_, previewSource_, this);
        RunAdjustment(dialog);
        return true;
    }
    case ID_EDIT_GRAY:
        // A grey picture stays as it is: no change, no history entry.
        if (!ops::IsGrayScale(view_->Picture())) {
            DirectOperation(ops::GrayScale);
        }
        return true;
    case ID_EDIT_EQUALIZE:
        DirectOperation(ops::HistoEqualize);
        return true;
    case ID_EDIT_EDGE:
        DirectOperation(ops::EdgeEnhance);
        return true;
    default:
        return ui::Dialog::OnCommand(id);
    }
}

// The target's path and format are derived from the chosen name and the filter index, so the
// returned path can differ from chosenPath. Both failures show a message and return an empty
// string.
std::string ImageEditor::SaveAs(const std::string& chosenPath, int filterIndex) {
    const std::optional<SaveAsTarget> target = SaveAsTargetOf(chosenPath, filterIndex);
    if (!target) {
        ui::MessageBox(this, ui::FormatText(Text(IDS_PATH_TOO_LONG), {chosenPath}), Text(IDS_EDITOR_CAPTION),
                       ui::MB_OK | ui::MB_ICONWARNING);
        return {};
    }
    if (!SavePictureFile(view_->Picture(), target->path, target->format, JpegQualityOf(kEditorKitQuality))) {
        ui::MessageBox(this, ui::FormatText(Text(IDS_SAVEAS_FAILED), {target->path}), Text(IDS_EDITOR_CAPTION),
                       ui::MB_OK | ui::MB_ICONWARNING);
        return {};
    }
    return target->path;
}

void ImageEditor::SaveAsCommand() {
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = Text(IDS_SAVE_FILTER);
    ui::FileDialog dialog(request);
    const std::optional<std::string> chosen = dialog.DoModal(this);
    if (!chosen) {
        return;
    }
    // Qt's list position counts from 0 and SaveAs counts filters from 1, so position 1 becomes 2,
    // JPEG. A filter that is not in the list gives -1 and falls back to 1, BMP.
    const int index = static_cast<int>(dialog.Dialog().nameFilters().indexOf(dialog.Dialog().selectedNameFilter()));
    SaveAs(*chosen, index < 0 ? 1 : index + 1);
}

// The setup dialog comes first, even without a picture; only the printing itself needs one.
void ImageEditor::Print() {
    ui::PrintSetup(this);
    const QImage picture = view_->Picture();
    if (picture.isNull()) {
        return;
    }
    const WaitCursor wait;
    ui::PagedDocument document;
    document.paginate = [](QPainter&, const QRectF&) { return 1; };
    // Captures the image by value, so the callback owns what it draws and does not depend on the
    // view.
    document.drawPage = [picture](QPainter& painter, const QRectF& area, int, int) {
        // A quarter of the page's width, the height in proportion.
        const double width = area.width() / 4.0;
        // On an area 800 wide, a 400 by 300 picture is drawn 200 wide and 200 * 300 / 400 = 150
        // high. The max keeps the divisor from being zero.
        const double height = width * picture.height() / std::max(1, picture.width());
        painter.drawImage(QRectF(area.topLeft(), QSizeF(width, height)), picture);
    };
    ui::PrintDocument(this, Text(IDS_EDITOR_CAPTION), document);
}

// Blocks in the modal loop; the editor lives on the stack and is destroyed on return.
void RunImageEditor(const std::string& fileName) {
    ImageEditor editor(fileName);
    editor.DoModal();
}

} // namespace kxsnap
