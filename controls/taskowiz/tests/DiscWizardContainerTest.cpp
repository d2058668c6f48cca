// The disc wizard through the control made by ProgID: the disc pages in the
// task wizard's sheet write a disc to a file drive and the control tells the
// host it is done.

#include "controls/taskowiz/tests/ContainerHelpers.h"

#include "client/core/Settings.h"

#include "platform/disc/tests/DiscTestSupport.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QFileDialog>
#include <QListWidget>

#include <cstdlib>

using namespace containertest;

namespace {

namespace disc = plat::disc::test;

constexpr int kDiscWizard = 2; // "Create CD or DVD"
constexpr int kWriterStatus = 284;
constexpr int kAddArchive = 240;
constexpr int kArchiveList = 241;

// Answers the file dialogs (with the next of picks) and message boxes (with
// OK, noting their text) that the wizard opens while it lives.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::vector<std::string> picks) : picks_(std::move(picks)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(20);
    }
    std::vector<std::string> boxes;

private:
    void Answer() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) {
                continue;
            }
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes.push_back(box->text().toStdString());
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                } else {
                    box->reject();
                }
                return;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                AnswerFileDialog(dialog);
                return;
            }
        }
    }
    // Selects the pick, and once the dialog has taken it, accepts it from the
    // event loop (so that any box the dialog opens is answered too).
    void AnswerFileDialog(QFileDialog* dialog) {
        if (dialog->property("answered").toBool()) {
            return;
        }
        if (!dialog->property("seen").toBool()) {
            dialog->setProperty("seen", true);
            startFolders.push_back(dialog->directory().absolutePath());
        }
        if (picks_.empty()) {
            dialog->setProperty("answered", true);
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        // The dialog may still be loading its folder and rewrite the name
        // field: the pick is typed in until the dialog reads it back twice.
        const QString pick = QString::fromStdString(picks_.front());
        if (dialog->selectedFiles().value(0) != pick) {
            takenOnce_ = false;
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(pick);
            } else {
                dialog->selectFile(pick);
            }
            return;
        }
        if (!takenOnce_) {
            takenOnce_ = true;
            return;
        }
        takenOnce_ = false;
        picks_.erase(picks_.begin());
        dialog->setProperty("answered", true);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }
public:
    std::vector<QString> startFolders; // each file dialog's folder when it showed

private:
    std::vector<std::string> picks_;
    bool takenOnce_ = false;
    QTimer timer_;
};

class DiscWizardContainer : public WizardContainer {
protected:
    void SetUp() override {
        WizardContainer::SetUp();
        iso_ = dir_ / "disc.iso";
        ::setenv("KX_DISC_DRIVES", ("stdio:" + iso_).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KX_DISC_DRIVES");
        WizardContainer::TearDown();
    }

    disc::ScratchDir dir_;
    std::string iso_;
};

// Catches disc pages that are not in the sheet or do not get the control's
// state (program folder), a list lost on the way back to the start page and
// forward again, a Cancel that does not ask a running burn first, a burn that
// does not reach the drive, and a burn end that does not fire Completed(2).
TEST_F(DiscWizardContainer, DiscWizardBurnsTheChosenArchiveAndCompletes) {
    const std::string archive = dir_ / "archives/first.kxa";
    disc::WriteBytes(archive, disc::Pattern(300000, 1));
    disc::WriteBytes(dir_ / "program/KXViewer", disc::Pattern(5000, 2));
    Fill(4, {});
    ASSERT_EQ(Put(DISPID_APPPATH, Variant::Text(dir_ / "program")), com::S_OK);
    // The Add dialog starts in the folder kept under the control's key.
    ASSERT_TRUE(RegSetString(kSettingsKey, "Last Archive Path", dir_ / "archives"));

    DialogAnswerer answerer({archive});
    std::vector<QString> pages;
    QString writerStatus;
    int listAfterReturn = -1;
    bool finished = false;
    EXPECT_TRUE(RunWizard(kDiscWizard, [&](QDialog* sheet) {
        pages.push_back(ActivePage(sheet)->objectName());
        ASSERT_TRUE(Press(sheet, kNext)); // "Yes": the archives are made
        QWidget* writer = ActivePage(sheet);
        writerStatus = Ctl<QLabel>(writer, kWriterStatus)->text();
        ASSERT_TRUE(Press(sheet, kNext));
        QWidget* contents = ActivePage(sheet);
        ASSERT_NE(contents, writer);
        Ctl<QPushButton>(contents, kAddArchive)->click();
        Drain();
        ASSERT_EQ(Ctl<QListWidget>(contents, kArchiveList)->count(), 1);

        // Back to the start page and forward again: the chosen archive stays.
        ASSERT_TRUE(Press(sheet, kBack));
        ASSERT_EQ(ActivePage(sheet), writer);
        ASSERT_TRUE(Press(sheet, kBack));
        pages.push_back(ActivePage(sheet)->objectName());
        ASSERT_TRUE(Press(sheet, kNext));
        ASSERT_TRUE(Press(sheet, kNext));
        ASSERT_EQ(ActivePage(sheet), contents);
        listAfterReturn = Ctl<QListWidget>(contents, kArchiveList)->count();

        // Blank media in the drive: the insert-media page is passed over.
        // The burn waits for the page to take each report, so it still runs
        // when Cancel is pressed: the burn is asked first (the answerer's
        // Cancel keeps it going) and the wizard stays.
        ASSERT_TRUE(Press(sheet, kNext));
        pages.push_back(ActivePage(sheet)->objectName());
        Ctl<QPushButton>(sheet, 2)->click();
        Drain();
        ASSERT_TRUE(sheet->isVisible()) << "Cancel did not ask the running burn";
        ASSERT_TRUE(
            ui::test::ProcessUntil([&] { return !Heard().empty() && Enabled(sheet, kFinish); }, 60000));
        finished = Press(sheet, kFinish);
    }));

    EXPECT_EQ(pages, (std::vector<QString>{"HaveArchivePage", "HaveArchivePage", "BurnPage"}));
    EXPECT_EQ(writerStatus, "You have inserted a blank random-access writes. Please Press NEXT to continue...");
    EXPECT_EQ(listAfterReturn, 1);
    EXPECT_EQ(answerer.startFolders, std::vector<QString>{QString::fromStdString(dir_ / "archives")});
    EXPECT_TRUE(finished);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"5(2)"}));
    EXPECT_EQ(answerer.boxes,
              (std::vector<std::string>{"Cancel write to media device", "Burn process completed successfully."}));

    EXPECT_EQ(disc::VolumeId(iso_), "Video Archive");
    EXPECT_EQ(disc::IsoInfoFile(iso_, "/first.kxa"), disc::Pattern(300000, 1));
    EXPECT_EQ(disc::IsoInfoFile(iso_, "/KXViewer"), disc::Pattern(5000, 2));
    EXPECT_EQ(disc::IsoInfoFile(iso_, "/autorun.inf"),
              "[autorun] \r\nOPEN=KXViewer.exe \"first.kxa\" \r\nICON=KXViewer.ICO");
}

} // namespace
