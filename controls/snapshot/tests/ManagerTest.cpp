/*
 * Drives a SnapshotManager on a temporary folder and compares what it lists with what is on disk.
 * The fixture replaces the message box and the file dialog with responders, so an export runs
 * without a user and the texts shown are collected. Tests add snapshots, act on the selected one
 * and then check files, items, messages and the stored export folder together, because a failed
 * step must leave all of them as they were. Netpbm's readers serve as an independent check on the
 * written formats.
 */
#include "client/core/Settings.h"
#include "controls/snapshot/PictureFiles.h"
#include "controls/snapshot/SnapshotManager.h"
#include "controls/snapshot/tests/SnapshotTestSupport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <string>
#include <vector>

using kxsnap::SnapshotManager;
using snaptest::CameraPicture;

namespace {

// Shared ground for the tests: snapshots go to Thumbnails and exports to out, both below one
// temporary folder. The manager gets its folder through a callback that reads the fixture's
// member.
class ManagerExport : public ::testing::Test {
protected:
    // The folders are made before the manager, which asks for its path through the callback.
    // Message boxes are answered with OK and their texts land in told.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        folder = (temp.path() + "/Thumbnails/").toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_TRUE(QDir().mkpath(temp.path() + "/out"));
        manager = std::make_unique<SnapshotManager>([this] { return folder; });
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            told.push_back(r.text);
            return ui::IDOK;
        });
    }
    // The responders are set globally and point into this fixture, so they are taken away before
    // it is destroyed.
    void TearDown() override {
        ui::SetFileDialogResponder({});
        ui::SetMessageBoxResponder({});
        manager.reset();
    }
    // Answers the save dialog with path (nothing: Cancel), after running before.
    void Answer(std::optional<std::string> path, std::function<void()> before = {}) {
        // path and before are captured by value, because the dialog opens after Answer has
        // returned.
        ui::SetFileDialogResponder([this, path, before](const ui::FileDialogRequest& r) {
            asked = r;
            if (before) {
                before();
            }
            return path;
        });
    }
    std::string LastPath() {
        return RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kxsnap::kSettingsKey, kxsnap::kLastSnapshotPath, "");
    }

    QTemporaryDir temp;
    std::string folder;
    std::unique_ptr<SnapshotManager> manager;
    std::vector<std::string> told;
    ui::FileDialogRequest asked;
};

// Catches an export that writes a file netpbm cannot read, keeps the moved
// snapshot, or forgets the folder it went to.
TEST_F(ManagerExport, EachFormatReadsBackAndMovesTheSnapshot) {
    struct Case {
        const char* name;
        const char* reader;
        int tolerance;
    };
    // JPEG loses detail and may differ by up to 8; the other formats must match exactly. "x.JPEG"
    // covers both the long extension and capital letters.
    const Case cases[] = {{"x.jpg", "jpegtopnm", 8}, {"x.JPEG", "jpegtopnm", 8}, {"x.tif", "tifftopnm", 0},
                          {"x.pcx", "pcxtoppm", 0},   {"x.bmp", "bmptopnm", 0}};
    const QImage picture = snaptest::SmoothPicture();
    for (const Case& c : cases) {
        // Added again in each round, since a successful export takes the snapshot out of the
        // folder and the list.
        ASSERT_TRUE(manager->AddSnapshot("Cam 1_2024/05/01 10:00:00", picture));
        const std::string snapshot = folder + "Cam 1_2024_05_01 10_00_00.kx3";
        const std::string target = (temp.path() + "/out/").toStdString() + c.name;
        Answer(target);
        manager->ExportSelected();
        EXPECT_EQ(asked.fileName.substr(asked.fileName.rfind('/') + 1), "Cam 1_2024_05_01 10_00_00");
        EXPECT_EQ(asked.defaultExtension, "bmp");
        const int difference = snaptest::MaxDifference(snaptest::ReadWithNetpbm(c.reader, target), picture);
        // A negative result would slip through the upper limit alone, as -1 is below 8, so it is
        // ruled out separately.
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, c.tolerance) << c.name;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(snapshot))) << c.name;
        EXPECT_EQ(manager->ItemCount(), 0) << c.name;
        EXPECT_EQ(LastPath(), (temp.path() + "/out").toStdString());
    }
    EXPECT_TRUE(told.empty());
}

// Catches a snapshot lost when its export cannot be written (a format we
// cannot write, a folder gone while the dialog was open) or a cancelled export doing anything.
TEST_F(ManagerExport, FailedExportsTellAndKeepTheSnapshot) {
    ASSERT_TRUE(manager->AddSnapshot("kept", CameraPicture()));
    // Compared with the value found at the start, since the setting lives in the registry and not
    // in the temporary folder.
    const std::string lastPath = LastPath();
    const QString out = temp.path() + "/out";
    struct Case {
        std::optional<std::string> path;
        bool removeFolder;
        size_t told;
    };
    // The case that removes the folder comes after the two that need it to exist, so those fail
    // for their format alone. The cancel that follows needs no folder and must show no message.
    const Case cases[] = {{(out + "/x.wmf").toStdString(), false, 1},
                          {(out + "/x.png").toStdString(), false, 1},
                          {(out + "/x.jpg").toStdString(), true, 1},
                          {std::nullopt, false, 0}};
    for (const Case& c : cases) {
        told.clear();
        // Runs while the dialog is being answered, so the folder is still there when the export
        // starts and gone when the file is to be written.
        Answer(c.path, [&] {
            if (c.removeFolder) {
                QDir(out).removeRecursively();
            }
        });
        manager->ExportSelected();
        EXPECT_EQ(told.size(), c.told);
        EXPECT_EQ(manager->ItemCount(), 1);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "kept.kx3")));
        EXPECT_EQ(LastPath(), lastPath);
    }
}

// Catches the editor's copy being shared (a fixed name others can read or
// replace) or left behind, and Delete removing another file than the item's.
TEST_F(ManagerExport, EditUsesAPrivateCopyAndDeleteRemovesTheItemsFile) {
    ASSERT_TRUE(manager->AddSnapshot("first", CameraPicture(64, 48)));
    ASSERT_TRUE(manager->AddSnapshot("second", CameraPicture(32, 24)));
    std::string seen;
    QFileDevice::Permissions filePerms;
    QFileDevice::Permissions folderPerms;
    QImage opened;
    // Stands in for the editor. Permissions and picture have to be read in here, because the copy
    // no longer exists once EditSelected returns.
    manager->SetEditorRunner([&](const std::string& file) {
        seen = file;
        filePerms = QFileInfo(QString::fromStdString(file)).permissions();
        folderPerms = QFileInfo(QFileInfo(QString::fromStdString(file)).path()).permissions();
        opened.load(QString::fromStdString(file));
    });
    // The last one added is selected. The two pictures differ in size, so 32 x 24 proves that the
    // second was opened.
    ASSERT_EQ(manager->SelectedIndex(), 1);
    manager->EditSelected();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(opened.size(), QSize(32, 24));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports the User bits beside the Owner bits when the current user owns the file, so they
    // are masked out. What remains must equal the owner's bits exactly: a single group or other
    // bit fails the check. The folder also needs the execute bit to be entered.
    EXPECT_EQ(filePerms & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    EXPECT_EQ(folderPerms & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              owner | QFileDevice::ExeOwner);
    // Both the copy and the folder made for it must be gone.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(seen)));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(QString::fromStdString(seen)).path()));

    // Enter and a double click edit the selected snapshot too.
    seen.clear();
    // Sent straight to the list, so the test does not depend on which window has the focus.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(manager->List(), &enter);
    EXPECT_FALSE(seen.empty());
    seen.clear();
    emit manager->List()->itemDoubleClicked(manager->List()->item(1));
    EXPECT_FALSE(seen.empty());

    // The second snapshot is still selected, so "first" must survive both in the list and on disk,
    // and the selection moves to it.
    manager->DeleteSelected();
    EXPECT_EQ(manager->ItemCount(), 1);
    EXPECT_EQ(manager->ItemText(0), "first");
    EXPECT_EQ(manager->SelectedIndex(), 0);
    EXPECT_EQ(snaptest::FilesBelow(QString::fromStdString(folder)), QStringList{"first.kx3"});
}

// Catches links in the snapshot folder followed (a link named like a snapshot
// showed files from anywhere, /etc/shadow among them) and a FIFO that blocks
// the window while it waits for a writer.
TEST_F(ManagerExport, OnlyRegularFilesOfTheFolderAreShown) {
    const std::string outside = (temp.path() + "/out/secret.bmp").toStdString();
    // A real, readable picture, so the link to it can be refused only for being a link and not for
    // its content.
    ASSERT_TRUE(kxsnap::SavePictureFile(CameraPicture(), outside, kxsnap::PictureFormat::Bmp, 0));
    ASSERT_TRUE(kxsnap::SavePictureFile(CameraPicture(), folder + "real.kx3", kxsnap::PictureFormat::Bmp, 0));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(folder + "link.kx3")));
    // Opening a FIFO for reading waits until a writer comes, and none does here: code that simply
    // opened it would hang the test.
    ASSERT_EQ(::mkfifo((folder + "fifo.kx3").c_str(), 0600), 0);
    manager = std::make_unique<SnapshotManager>([this] { return folder; }); // reads the folder anew
    ASSERT_TRUE(manager->AddSnapshot("new", CameraPicture()));
    std::vector<std::string> shown;
    for (int i = 0; i < manager->ItemCount(); ++i) {
        shown.push_back(manager->ItemText(i));
    }
    // "new" stands last although it sorts before "real": an added snapshot goes to the end of what
    // was read from the folder.
    EXPECT_EQ(shown, (std::vector<std::string>{"real", "new"}));
    // The loader must refuse these by itself too, not just the listing; real.kx3 below shows that
    // it does load a regular file from the same folder.
    for (const char* name : {"link.kx3", "fifo.kx3"}) {
        EXPECT_TRUE(kxsnap::LoadPictureFile(folder + name).isNull()) << name;
    }
    EXPECT_FALSE(kxsnap::LoadPictureFile(folder + "real.kx3").isNull());
}

} // namespace
