#include "client/view/HostedControls.h"
#include "controls/snapshot/SnapshotIds.h"
#include "controls/snapshot/tests/SnapshotTestSupport.h"
#include "platform/com/ClassTable.h"
#include "platform/com/Dispatch.h"
#include "ui/Clipboard.h"
#include "ui/tests/HostViewChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace com = plat::com;
using com::ComPtr;
using com::Variant;
using snaptest::CameraPicture;

namespace {

// The control as a host has it: made by ProgID from the library in the
// program folder (the test does not link the control's classes for this).
class SnapshotHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        app = temp.path() + "/App";
        ASSERT_TRUE(QDir().mkpath(app));
        ASSERT_EQ(com::CreateInstance(kxsnap::kProgId, control), com::S_OK);
    }
    void TearDown() override {
        control = {};
        QApplication::clipboard()->clear();
    }

    Variant Call(com::DISPID id, std::initializer_list<Variant> args) {
        Variant result;
        EXPECT_EQ(control->Invoke(id, com::DISPATCH_METHOD, std::span<const Variant>(args.begin(), args.size()), &result),
                  com::S_OK)
            << id;
        return result;
    }
    void SetParent() { Call(kxsnap::DISPID_SETPARENTPATH, {Variant::Text(app.toStdString())}); }
    void Add(const std::string& title, const QImage& picture = CameraPicture()) {
        ui::SetClipboardImage(picture);
        Call(kxsnap::DISPID_ADDSHAPSHOT, {Variant::Text(title)});
    }
    int Visible() { return Call(kxsnap::DISPID_ISMANAGERVISIBLE, {}).AsI4Bits(); }
    QString Thumbs() const { return app + "/Thumbnails"; }
    // The manager's thumbnail list (the control's window is found through Qt, which the library shares).
    static QListWidget* List() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* list = top->findChild<QListWidget*>("ctl5012")) {
                return list;
            }
        }
        return nullptr;
    }
    static void Press(const QString& caption) {
        QListWidget* list = List();
        ASSERT_TRUE(list);
        for (QToolButton* b : list->window()->findChildren<QToolButton*>()) {
            if (b->text() == caption) {
                b->click();
                return;
            }
        }
        FAIL() << "no button " << caption.toStdString();
    }

    QTemporaryDir temp;
    QString app;
    ComPtr<com::IDispatch> control;
};

// Catches a snapshot written under the wrong name, in another layout than a
// 24-bit bitmap that netpbm reads to the same pixels, or listed under another title.
TEST_F(SnapshotHost, AddWritesTheTitledBitmap) {
    SetParent();
    ASSERT_TRUE(QDir(Thumbs()).exists());
    const QImage picture = CameraPicture();
    Add("Cam 1_2024/05/01 10:00:00", picture);
    const QString file = Thumbs() + "/Cam 1_2024_05_01 10_00_00.kx3";
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(30);
    EXPECT_EQ(head.left(2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(head[28]), 24);
    const QImage back = snaptest::ReadWithNetpbm("bmptopnm", file.toStdString());
    EXPECT_EQ(snaptest::MaxDifference(back, picture), 0);
    ASSERT_TRUE(List());
    ASSERT_EQ(List()->count(), 1);
    EXPECT_EQ(List()->item(0)->text(), "Cam 1_2024/05/01 10:00:00");
    EXPECT_EQ(Visible(), 1);
}

// Catches a second add of one title writing a second file, or a delete that
// leaves the shared file behind.
TEST_F(SnapshotHost, SameTitleTwiceIsOneFileTwoItems) {
    SetParent();
    for (int deleted : {0, 1}) {
        Add("cam_same");
        Add("cam_same", CameraPicture(320, 240));
        EXPECT_EQ(snaptest::FilesBelow(Thumbs()), QStringList{"cam_same.kx3"});
        ASSERT_EQ(List()->count(), 2);
        List()->clearSelection();
        List()->item(deleted)->setSelected(true);
        Press("Delete");
        EXPECT_TRUE(snaptest::FilesBelow(Thumbs()).isEmpty());
        EXPECT_EQ(List()->count(), 1);
        // The other item goes too for the next round.
        List()->clear();
    }
}

// Catches host titles that write outside the snapshot folder or write at all
// when they name no safe file.
TEST_F(SnapshotHost, UnsafeTitlesStayInsideThumbnails) {
    SetParent();
    const std::string titles[] = {"../x", "a\\b", "..", ".", "", "tab\there", std::string(600, 'y'),
                                  "../../../../../../tmp/escape"};
    for (const std::string& title : titles) {
        Add(title);
    }
    QStringList expected{".._.._.._.._.._.._tmp_escape.kx3", ".._x.kx3", "a_b.kx3", "tab_here.kx3"};
    QStringList files = snaptest::FilesBelow(temp.path());
    files.sort();
    QStringList inside;
    for (const QString& f : expected) {
        inside << "App/Thumbnails/" + f;
    }
    inside.sort();
    EXPECT_EQ(files, inside);
    EXPECT_EQ(List()->count(), 4);
}

// Catches a manager made visible by ShowSnapshotManager(0), shown by an add
// while hidden, or a visible-state answer that lies.
TEST_F(SnapshotHost, ManagerVisibility) {
    SetParent();
    EXPECT_EQ(Visible(), 0);
    EXPECT_EQ(Call(kxsnap::DISPID_SHOWSNAPSHOTMANAGER, {Variant::I4(0)}).AsI4Bits(), 1);
    EXPECT_EQ(Visible(), 0);
    ASSERT_TRUE(List());
    Add("hidden one");
    EXPECT_EQ(Visible(), 0);
    EXPECT_EQ(List()->count(), 1);
    EXPECT_EQ(Call(kxsnap::DISPID_SHOWSNAPSHOTMANAGER, {Variant::I4(1)}).AsI4Bits(), 1);
    EXPECT_EQ(Visible(), 1);
    Press("Hide");
    EXPECT_EQ(Visible(), 0);
    Call(kxsnap::DISPID_SHOWSNAPSHOTMANAGER, {Variant::I4(-3)});
    EXPECT_EQ(Visible(), 0);
    EXPECT_EQ(Call(kxsnap::DISPID_READYSTATE, {}).AsI4Bits(), 1);
    // No picture on the clipboard: nothing is added.
    QApplication::clipboard()->clear();
    Call(kxsnap::DISPID_ADDSHAPSHOT, {Variant::Text("no picture")});
    EXPECT_EQ(List()->count(), 1);
}

// Catches a new manager that lists files out of name order or selects another than the last.
TEST_F(SnapshotHost, NewManagerListsByNameAndSelectsTheLast) {
    SetParent();
    for (const char* title : {"b cam", "C cam", "a cam"}) {
        Add(title);
    }
    control = {};
    ASSERT_EQ(com::CreateInstance(kxsnap::kProgId, control), com::S_OK);
    SetParent();
    Call(kxsnap::DISPID_SHOWSNAPSHOTMANAGER, {Variant::I4(1)});
    ASSERT_TRUE(List());
    ASSERT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->item(0)->text(), "a cam");
    EXPECT_EQ(List()->item(1)->text(), "b cam");
    EXPECT_EQ(List()->item(2)->text(), "C cam");
    ASSERT_EQ(List()->selectedItems().size(), 1);
    EXPECT_EQ(List()->selectedItems().front()->text(), "C cam");
}

// Catches ConvertFileTo writing another format for some nFormat, ignoring the
// size, or answering anything but 0.
TEST_F(SnapshotHost, ConvertAlwaysWritesJpegAtTheSize) {
    const std::string source = (temp.path() + "/in.bmp").toStdString();
    ASSERT_TRUE(CameraPicture().save(QString::fromStdString(source), "BMP"));
    QByteArray first;
    for (int format : {0, 6, 10, 15, -1}) {
        const std::string out = (temp.path() + QString("/out%1.x").arg(format)).toStdString();
        EXPECT_EQ(Call(kxsnap::DISPID_CONVERTFILETO, {Variant::Text(source), Variant::Text(out), Variant::I4(format),
                                                      Variant::I4(20), Variant::I4(352), Variant::I4(240)})
                      .AsI4Bits(),
                  0);
        QFile f(QString::fromStdString(out));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << format;
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xD8", 2));
        if (first.isEmpty()) {
            first = bytes;
        }
        EXPECT_EQ(bytes, first) << format;
        const QImage back = snaptest::ReadWithNetpbm("jpegtopnm", out);
        EXPECT_EQ(back.size(), QSize(352, 240));
    }
    // A missing source or a size of nothing writes nothing and still answers 0.
    const std::string none = (temp.path() + "/none.jpg").toStdString();
    EXPECT_EQ(Call(kxsnap::DISPID_CONVERTFILETO, {Variant::Text(source), Variant::Text(none), Variant::I4(0),
                                                  Variant::I4(0), Variant::I4(0), Variant::I4(240)})
                  .AsI4Bits(),
              0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(none)));
}

// Catches the desk's wrapper and the library disagreeing on ids or arguments.
TEST_F(SnapshotHost, TheDesksWrapperDrivesTheLibrary) {
    com::CLSID plain{};
    com::CLSID versioned{};
    ASSERT_EQ(com::CLSIDFromProgID(kxsnap::kProgId, &plain), com::S_OK);
    ASSERT_EQ(com::CLSIDFromProgID(kxsnap::kVersionedProgId, &versioned), com::S_OK);
    EXPECT_EQ(plain, versioned);
    CKXSnapshot desk;
    ASSERT_TRUE(desk.Create());
    int32_t state = 0;
    EXPECT_EQ(desk.GetReadyState(&state), com::S_OK);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(desk.SetParentPath(app.toStdString()), com::S_OK);
    EXPECT_TRUE(QDir(Thumbs()).exists());
    int32_t visible = -1;
    EXPECT_EQ(desk.IsManagerVisible(&visible), com::S_OK);
    EXPECT_EQ(visible, 0);
    ui::SetClipboardImage(CameraPicture());
    EXPECT_EQ(desk.AddShapshot("Desk cam_2024/05/01 10:00:00"), com::S_OK);
    EXPECT_TRUE(QFile::exists(Thumbs() + "/Desk cam_2024_05_01 10_00_00.kx3"));
    EXPECT_EQ(desk.IsManagerVisible(&visible), com::S_OK);
    EXPECT_EQ(visible, 1);
    int32_t shown = 0;
    EXPECT_EQ(desk.ShowSnapshotManager(0, &shown), com::S_OK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(desk.IsManagerVisible(&visible), com::S_OK);
    EXPECT_EQ(visible, 0);
}

// Catches a snapshot control whose point asks sinks for IDispatch instead of its event interface.
TEST(SnapshotHostView, ContainerSeesTheSnapshotControlsInterfacesPointAndMembers) {
    ui::test::ExpectHostView(kxsnap::kProgId, {kxsnap::IID_DKXSnapshot, kxsnap::DIID_DKXSnapshotEvents,
                                               kxsnap::DIID_DKXSnapshotEvents, "ISMANAGERVISIBLE",
                                               kxsnap::DISPID_ISMANAGERVISIBLE});
}

} // namespace
