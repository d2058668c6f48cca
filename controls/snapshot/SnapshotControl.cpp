/*
 * Answers the calls a host makes on the snapshot control. Each entry of kMembers reads its
 * arguments and then calls the matching method, which works on the manager window, on picture
 * files or on the image editor. The methods share manager_, made when first needed, and folder_,
 * which the manager fetches through a callback. The control owns the manager and its own
 * placeholder widget and deletes both when it goes.
 */
#include "controls/snapshot/SnapshotControl.h"

#include "client/core/SpecialFolders.h"
#include "controls/snapshot/ImageEditor.h"
#include "controls/snapshot/PictureFiles.h"
#include "controls/snapshot/SnapshotFolder.h"
#include "controls/snapshot/SnapshotManager.h"
#include "controls/snapshot/SnapshotNames.h"
#include "controls/snapshot/SnapshotStrings.h"
#include "platform/messages/MessageTarget.h"
#include "ui/Clipboard.h"

#include <QApplication>
#include <QScreen>

#include <variant>

namespace kxsnap {

namespace com = plat::com;
using com::DISPID;
using com::DispMember;
using com::Variant;

namespace {

constexpr com::VARTYPE VT_BSTR = 8;

// Takes a text only as it is: a number is refused, not converted, and out stays untouched.
HRESULT TextArg(const Variant& v, std::string* out) {
    if (v.vt != VT_BSTR) {
        return com::DISP_E_TYPEMISMATCH;
    }
    *out = v.str;
    return com::S_OK;
}

// Reads the arguments by type: each entry of out is a std::string* for a
// text and an int32_t* for a long.
HRESULT Args(std::span<const Variant> args, std::initializer_list<std::variant<std::string*, int32_t*>> out) {
    // The count must match exactly, so no argument is optional. Slots are filled in order, and a
    // failure at the third leaves the first two written; callers must use the values only when the
    // whole call succeeded.
    if (args.size() != out.size()) {
        return com::DISP_E_BADPARAMCOUNT;
    }
    size_t i = 0;
    for (const auto& slot : out) {
        HRESULT hr = com::S_OK;
        if (std::holds_alternative<std::string*>(slot)) {
            hr = TextArg(args[i], std::get<std::string*>(slot));
        } else {
            // Unlike texts, longs go through a conversion, so other argument types may be accepted
            // here.
            hr = com::ChangeTypeToI4(args[i], *std::get<int32_t*>(slot));
        }
        if (com::Failed(hr)) {
            return hr;
        }
        ++i;
    }
    return com::S_OK;
}

using Member = DispMember<SnapshotControl>;

// Each handler that takes arguments calls the control only after they were read without error, so
// a malformed call changes nothing and leaves the result unset.
const Member kMembers[] = {
    {DISPID_SHOWSNAPSHOTMANAGER, "ShowSnapshotManager", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant* r) {
         int32_t show = 0;
         const HRESULT hr = Args(args, {&show});
         if (com::Succeeded(hr)) {
             *r = Variant::I4(c.ShowSnapshotManager(show));
         }
         return hr;
     }},
    {DISPID_ADDSHAPSHOT, "AddShapshot", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant*) {
         std::string title;
         const HRESULT hr = Args(args, {&title});
         if (com::Succeeded(hr)) {
             c.AddShapshot(title);
         }
         return hr;
     }},
    {DISPID_SETPARENTPATH, "SetParentPath", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant*) {
         std::string parent;
         const HRESULT hr = Args(args, {&parent});
         if (com::Succeeded(hr)) {
             c.SetParentPath(parent);
         }
         return hr;
     }},
    {DISPID_ISMANAGERVISIBLE, "IsManagerVisible", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant* r) {
         if (!args.empty()) {
             return com::DISP_E_BADPARAMCOUNT;
         }
         *r = Variant::I4(c.IsManagerVisible());
         return com::S_OK;
     }},
    {DISPID_CONVERTFILETO, "ConvertFileTo", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant* r) {
         std::string source;
         std::string destination;
         int32_t format = 0;
         int32_t quality = 0;
         int32_t width = 0;
         int32_t height = 0;
         // The slots stand in the order of the call's arguments. The format must be present and
         // convertible to a long although ConvertFileTo ignores it.
         const HRESULT hr = Args(args, {&source, &destination, &format, &quality, &width, &height});
         if (com::Succeeded(hr)) {
             *r = Variant::I4(c.ConvertFileTo(source, destination, format, quality, width, height));
         }
         return hr;
     }},
    {DISPID_SHOWIMAGEEDITOR, "ShowImageEditor", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant*) {
         std::string file;
         const HRESULT hr = Args(args, {&file});
         if (com::Succeeded(hr)) {
             c.ShowImageEditor(file);
         }
         return hr;
     }},
    {DISPID_SETEMBEDEDMODE, "SetEmbededMode", nullptr, nullptr,
     [](SnapshotControl& c, std::span<const Variant> args, Variant* r) {
         // The id arrives as a signed long and is passed on through uint32_t, so one with the top
         // bit set stays positive: -1 becomes 4294967295 in the method's 64-bit parameter.
         int32_t window = 0;
         int32_t x = 0;
         int32_t y = 0;
         int32_t width = 0;
         int32_t height = 0;
         const HRESULT hr = Args(args, {&window, &x, &y, &width, &height});
         if (com::Succeeded(hr)) {
             *r = Variant::I4(c.SetEmbededMode(static_cast<uint32_t>(window), x, y, width, height));
         }
         return hr;
     }},
    {DISPID_READYSTATE, "ReadyState",
     [](SnapshotControl&, Variant* r) {
         *r = Variant::I4(kReadyStateLoading);
         return com::S_OK;
     }},
};

// The suite's window with this message-target id, leaving out the manager
// and what it holds; null when no live window has it.
QWidget* WindowOfTarget(plat::TargetId id, const QWidget* manager) {
    if (id == 0) {
        return nullptr;
    }
    // Goes through child widgets as well as top-level windows, so a panel inside a window can be
    // found too.
    for (QWidget* widget : QApplication::allWidgets()) {
        // Docking the manager into itself or into one of its own children would make a loop of
        // parents.
        if (manager && (widget == manager || manager->isAncestorOf(widget))) {
            continue;
        }
        // Not every widget is a message target; the cast gives null for the others and they are
        // passed over.
        const auto* target = dynamic_cast<const plat::MessageTarget*>(widget);
        if (target && target->GetTargetId() == id) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

SnapshotControl::SnapshotControl()
    : DispatchControl(
          {.dispatch = IID_DKXSnapshot, .events = DIID_DKXSnapshotEvents, .sinks = DIID_DKXSnapshotEvents},
          kMembers),
      folder_(GetRootDriveFolder()) {
    // Runs before any manager can be created, since that takes a later call on the control.
    LoadSnapshotStrings();
}

SnapshotControl::~SnapshotControl() {
    // Runs while the members still exist, which matters because the manager's callback reads
    // folder_. If the manager has a Qt parent by then, deleting it also takes it off that parent's
    // list, so it is not deleted twice. Deleting null does nothing, so a control that never made a
    // window is fine.
    delete manager_.data();
    delete widget_.data();
}

QWidget* SnapshotControl::Widget() {
    if (!widget_) {
        // Invisible at run time: a small window that never shows.
        auto* widget = new QWidget;
        widget->resize(10, 10);
        widget->setAttribute(Qt::WA_DontShowOnScreen, true);
        widget_ = widget;
    }
    return widget_.data();
}

void SnapshotControl::SetSite(ui::IControlSite* site) {
    site_ = site;
}

// The callback reads folder_ each time it is called, so a later SetParentPath takes effect without
// a new manager. It holds this, so the manager must not outlive the control.
void SnapshotControl::CreateManager() {
    // The manager belongs to the control, not to the host's window: it goes
    // when the control goes.
    auto* manager = new SnapshotManager([this] { return folder_; });
    manager_ = manager;
}

// Zero or less hides and anything above shows. The manager is created in both cases, and the
// result is 1 either way.
int32_t SnapshotControl::ShowSnapshotManager(int32_t show) {
    if (!manager_) {
        CreateManager();
    }
    if (show <= 0) {
        manager_->hide();
        return 1;
    }
    manager_->show();
    // Only a floating manager is centred; one inside a parent keeps the place it was given.
    if (!manager_->parentWidget()) {
        if (const QScreen* screen = manager_->screen()) {
            // Taken after show, since the window frame may not be counted before. With a free area
            // of 1920 x 1040 at the origin, a frame of 800 x 600 goes to 560, 220.
            QRect frame = manager_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            manager_->move(frame.topLeft());
        }
    }
    manager_->raise();
    manager_->activateWindow();
    return 1;
}

void SnapshotControl::AddShapshot(const std::string& title) {
    // Opens the window only when there is no manager yet; an existing hidden one stays hidden.
    // This happens before the clipboard is read, so the window appears even when there is no
    // picture to add.
    if (!manager_) {
        ShowSnapshotManager(1);
    }
    const QImage picture = ui::ClipboardImage();
    if (picture.isNull()) {
        return;
    }
    manager_->AddSnapshot(title, picture);
}

void SnapshotControl::SetParentPath(const std::string& parent) {
    // An empty or overlong path leaves the earlier folder in force.
    if (parent.empty() || parent.size() > kMaxPathBytes) {
        return;
    }
    // Set before the folder is made, so the new path holds even when it cannot be created.
    folder_ = ThumbnailsFolder(parent);
    // One level only: a missing parent stays missing.
    EnsureFolder(folder_);
}

int32_t SnapshotControl::IsManagerVisible() const {
    // No manager counts as not visible, and asking does not create one.
    return manager_ && manager_->isVisible() ? 1 : 0;
}

int32_t SnapshotControl::ConvertFileTo(const std::string& source, const std::string& destination, int32_t,
                                       int32_t quality, int32_t width, int32_t height) {
    // Refuses bad sizes and names before the source is read. An empty source is not tested here;
    // it fails to open and ends at the null check below.
    if (source.size() > kMaxPathBytes || destination.size() > kMaxPathBytes || destination.empty() || width <= 0 ||
        height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return 0;
    }
    // The picture is then stretched to exactly the size asked for: a 400 x 300 source with 100 x
    // 100 is squeezed, not cropped.
    const QImage picture = LoadPictureFile(source);
    if (picture.isNull()) {
        return 0;
    }
    // Always JPEG, whatever format is asked for.
    SavePictureFile(picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), destination,
                    PictureFormat::Jpeg, JpegQualityOf(quality));
    return 0;
}

void SnapshotControl::ShowImageEditor(const std::string& fileName) {
    // Only the length is tested; an empty name is passed on to the editor.
    if (fileName.size() > kMaxPathBytes) {
        return;
    }
    RunImageEditor(fileName);
}

int32_t SnapshotControl::SetEmbededMode(int64_t window, int32_t x, int32_t y, int32_t width, int32_t height) {
    // There must be a manager before it can be floated or docked, and a new one is shown at once.
    if (!manager_) {
        ShowSnapshotManager(1);
    }
    // Id 0 asks for a free window again and the rectangle is ignored.
    if (window == 0) {
        manager_->Float();
        return 0;
    }
    QWidget* parent = WindowOfTarget(static_cast<plat::TargetId>(window), manager_.data());
    // When no window has the id, the manager stays where it was. Otherwise it is docked with the
    // rectangle the caller gave.
    if (parent) {
        manager_->Dock(parent, QRect(x, y, width, height));
    }
    return 0;
}

} // namespace kxsnap
