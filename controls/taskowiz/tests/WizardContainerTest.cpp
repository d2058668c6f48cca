// The test container: creates the control by ProgID from the program folder
// (as the desk does), fills it as the desk does, records its events, and
// drives the wizard through its windows while ShowWizard runs.

#include "controls/taskowiz/tests/ContainerHelpers.h"

#include "client/core/Settings.h"
#include "client/view/HostedControls.h"
#include "ui/tests/HostViewChecks.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace containertest;

namespace {

// "Hof Süd – Tor" in UTF-8.
constexpr const char* kUtf8Name = "Hof S\xC3\xBC" "d \xE2\x80\x93 Tor";

const std::vector<double> kMarch14{At(2011, 3, 14, 9, 0, 0), At(2011, 3, 14, 10, 0, 0)};

// Catches a play wizard that fires the wrong event or loses the chosen second, a marker that reaches
// 24:00, and an archive-span click that moves the marker.
TEST_F(WizardContainer, PlayWizardFiresTheChosenTime) {
    Fill(4, kMarch14, {At(2011, 3, 14, 12, 0, 0), At(2011, 3, 14, 13, 0, 0)});
    QString atRightEnd;
    QString afterArchiveClick;
    bool finishOutside = true;
    EXPECT_TRUE(RunWizard(1, [&](QDialog* sheet) {
        QWidget* page = ActivePage(sheet);
        ASSERT_EQ(page->objectName(), QStringLiteral("StartTimePage"));
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Playback Video Wizard"));
        PickTime(page, 2011, 3, 14, 9, 30, 15);
        EXPECT_EQ(PickerText(page), QStringLiteral("2011-03-14 09:30:15"));
        // A picture of the date page beside the test homes, for a look.
        if (const char* home = std::getenv("KX_TEST_HOME")) {
            EXPECT_TRUE(sheet->grab().save(QString::fromLocal8Bit(home) + "/taskowiz-date-page.png"));
        }
        // Drag the marker to the right end of the line.
        auto* track = Ctl(page, 214);
        auto* line = Child(page, QStringLiteral("TimeLine"));
        ASSERT_TRUE(track && line);
        const int x = static_cast<int>(std::floor(line->width() * 570.0 / 1440.0 + 0.5));
        const int y = track->height() - 4;
        Mouse(track, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
        Mouse(track, QEvent::MouseMove, track->width() + 40, y, Qt::LeftButton);
        Mouse(track, QEvent::MouseButtonRelease, track->width() + 40, y, Qt::NoButton);
        atRightEnd = PickerText(page);
        finishOutside = Enabled(sheet, kFinish);
        // A click on the archive span (12:30) leaves the marker where it is.
        Mouse(line, QEvent::MouseButtonPress, static_cast<int>(line->width() * 750.0 / 1440.0), 5, Qt::LeftButton);
        afterArchiveClick = PickerText(page);
        // Back into the recording with the sliders, and Finish.
        PickTime(page, 2011, 3, 14, 9, 30, 15);
        EXPECT_TRUE(Press(sheet, kFinish));
    }));
    EXPECT_EQ(atRightEnd, QStringLiteral("2011-03-14 23:59:59"));
    EXPECT_FALSE(finishOutside);
    EXPECT_EQ(afterArchiveClick, atRightEnd);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"1(2011-03-14 09:30:15)"}));

    Heard().clear();
    EXPECT_TRUE(RunWizard(1, [&](QDialog* sheet) {
        PickTime(ActivePage(sheet), 2011, 3, 14, 12, 10, 0);
        EXPECT_TRUE(Press(sheet, kFinish));
    }));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"6(2011-03-14 12:10:00)"}));
}

// Catches an archive proposed into a documents folder a fresh profile does
// not have (the export then fails where nothing can be written).
TEST_F(WizardContainer, ArchiveProposedIntoAFolderThatExists) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "taskowiz_fresh_profile";
    std::filesystem::remove_all(home);
    const std::filesystem::path documents = home / "Documents";
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    ASSERT_TRUE(RegSetString(kSettingsKey, "Last Archive Path", ""));
    Fill(4, kMarch14);
    std::string proposed;
    EXPECT_TRUE(RunWizard(3, [&](QDialog* sheet) {
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 10, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 30, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        proposed = Ctl<QLineEdit>(ActivePage(sheet), 255)->text().toStdString();
        sheet->done(0);
    }));
    ::unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(std::filesystem::path(proposed).parent_path(), documents) << proposed;
    EXPECT_TRUE(std::filesystem::is_directory(documents));
    std::filesystem::remove_all(home);
}

// Catches a KX archive request with a folded camera mask, unordered times or wrong options, MP4 rules
// that keep several cameras, a rename into the wrong folder, progress shown twice as complete, and a
// cancel that does not stop the host's work.
TEST_F(WizardContainer, ArchiveWizardRequestsAndProgress) {
    const std::string home = std::filesystem::temp_directory_path() / "taskowiz_container";
    const std::string archives = home + "/archives";
    const std::string videos = home + "/videos";
    std::filesystem::create_directories(archives);
    std::filesystem::create_directories(videos);
    ASSERT_TRUE(RegSetString(kSettingsKey, "Last Archive Path", archives));
    ASSERT_TRUE(RegSetString(kSettingsKey, "Last AVI Path", videos));
    Fill(64, kMarch14);
    // Camera names are UTF-8 text.
    ASSERT_EQ(Call(DISPID_SETCAMERAINFO, {Variant::I2(1), Variant::Text(kUtf8Name), Variant::I4(1)}),
              com::S_OK);

    QString secondCamera;
    std::string proposed, renamed, renamedBack, mp4Name, timeLeft, askText;
    std::vector<int> afterSwitch, afterSecond;
    bool nextAtStart = false, nextAfterHundred = false;
    QString doneText;
    EXPECT_TRUE(RunWizard(3, [&](QDialog* sheet) {
        // Start after end: they go out in order.
        QWidget* start = ActivePage(sheet);
        ASSERT_EQ(start->objectName(), QStringLiteral("StartTimePage"));
        PickTime(start, 2011, 3, 14, 9, 30, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        QWidget* end = ActivePage(sheet);
        ASSERT_EQ(end->objectName(), QStringLiteral("EndTimePage"));
        PickTime(end, 2011, 3, 14, 9, 10, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        QWidget* settings = ActivePage(sheet);
        ASSERT_EQ(settings->objectName(), QStringLiteral("ArchiveInfoPage"));
        auto* list = Ctl<QTreeWidget>(settings, 254);
        auto* name = Ctl<QLineEdit>(settings, 255);
        proposed = name->text().toStdString();
        secondCamera = list->topLevelItem(1)->text(0);

        // MP4: three checked keep the lowest; a second check clears the first.
        SetChecks(list, {5, 37, 40});
        Ctl<QRadioButton>(settings, 258)->click();
        Drain();
        afterSwitch = Checked(list);
        renamed = name->text().toStdString();
        list->topLevelItem(37)->setCheckState(0, Qt::Checked);
        Drain();
        afterSecond = Checked(list);
        list->topLevelItem(5)->setCheckState(0, Qt::Checked);
        Drain();
        Ctl<QCheckBox>(settings, 253)->click();
        Drain();
        mp4Name = name->text().toStdString();
        ASSERT_TRUE(Press(sheet, kNext));

        // Progress: time left, 100 twice, then Next.
        QWidget* progress = ActivePage(sheet);
        ASSERT_EQ(progress->objectName(), QStringLiteral("ArchiveProgressPage"));
        nextAtStart = Enabled(sheet, kNext);
        EXPECT_EQ(Call(DISPID_UPDATETIMELEFT, {Variant::Text("2 minutes")}), com::S_OK);
        EXPECT_EQ(Call(DISPID_UPDATEPROGRESS, {Variant::I2(40)}), com::S_OK);
        Drain();
        timeLeft = Ctl<QLabel>(progress, 268)->text().toStdString();
        EXPECT_EQ(Ctl<QProgressBar>(progress, 259)->value(), 40);
        EXPECT_EQ(Call(DISPID_UPDATEPROGRESS, {Variant::I2(100)}), com::S_OK);
        EXPECT_EQ(Call(DISPID_UPDATEPROGRESS, {Variant::I2(100)}), com::S_OK);
        Drain();
        nextAfterHundred = Enabled(sheet, kNext);
        doneText = Ctl<QLabel>(progress, 268)->text();
        ASSERT_TRUE(Press(sheet, kNext));

        // Another archive: Yes goes back to the start time.
        QWidget* another = ActivePage(sheet);
        ASSERT_EQ(another->objectName(), QStringLiteral("AnotherArchivePage"));
        EXPECT_TRUE(Enabled(sheet, kFinish));
        Ctl<QRadioButton>(another, 249)->click();
        Drain();
        ASSERT_TRUE(Press(sheet, kNext));
        ASSERT_EQ(ActivePage(sheet)->objectName(), QStringLiteral("StartTimePage"));
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 30, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 40, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        settings = ActivePage(sheet);
        Ctl<QRadioButton>(settings, 257)->click();
        Drain();
        renamedBack = name->text().toStdString();
        SetChecks(list, {5, 37});
        Ctl<QCheckBox>(settings, 2007)->click();
        Drain();
        ASSERT_TRUE(Press(sheet, kNext));
        // Cancel while it runs: asked, and Yes stops the host's work.
        AnswerMessageBox(QMessageBox::Yes, &askText);
        Ctl<QPushButton>(sheet, 2)->click();
        Drain();
    }));

    EXPECT_EQ(secondCamera, QString::fromUtf8(kUtf8Name));
    EXPECT_EQ(proposed, archives + "/14_Mar_2011_09_30_00.kxa");
    EXPECT_EQ(afterSwitch, (std::vector<int>{5}));
    EXPECT_EQ(afterSecond, (std::vector<int>{37}));
    EXPECT_EQ(renamed, videos + "/14_Mar_2011_09_30_00.mp4");
    EXPECT_EQ(renamedBack, archives + "/14_Mar_2011_09_30_00.kxa");
    EXPECT_FALSE(nextAtStart);
    EXPECT_EQ(timeLeft, "Archive will be completed in : 2 minutes");
    EXPECT_TRUE(nextAfterHundred);
    EXPECT_EQ(doneText, QStringLiteral("Archive Complete, press the NEXT button"));
    EXPECT_EQ(askText, "Cancel create archive file ?");
    const std::vector<std::string> expected{
        "4(" + mp4Name + ",2011-03-14 09:10:00,2011-03-14 09:30:00,5,5,0,1735420525,2)",
        "5(5)",
        "3(" + renamedBack + ",2011-03-14 09:30:00,2011-03-14 09:40:00,0x0000002000000020,0,1,4)",
        "2()",
    };
    EXPECT_EQ(Heard(), expected);
    std::filesystem::remove_all(home);
}

// Catches the per-type start pages and headers, reports reaching pages they are not for, and a fresh
// control not listing its 64 default cameras.
TEST_F(WizardContainer, StartPagesHeadersAndDroppedReports) {
    // A fresh control: 64 cameras named from 0, all checked (all have access).
    EXPECT_EQ(Call(DISPID_UPDATEPROGRESS, {Variant::I2(100)}), com::S_OK);
    EXPECT_EQ(Call(DISPID_UPDATETIMELEFT, {Variant::Text("never shown")}), com::S_OK);
    Variant param = Variant::I4(5);
    EXPECT_EQ(Call(DISPID_GETPARAM, {Variant::I4(7)}, &param), com::S_OK);
    EXPECT_EQ(param.vt, com::VT_EMPTY);
    EXPECT_EQ(Call(DISPID_ADDRECORDING, {Date(kMarch14[0])}), com::S_OK);
    EXPECT_EQ(Call(DISPID_ADDRECORDING, {Date(kMarch14[1])}), com::S_OK);
    std::vector<std::string> names;
    std::vector<int> checked;
    int barAfterEarlyReport = -1;
    bool stayedAfterNo = false;
    size_t heardAfterNo = 0;
    QString headerStart, headerEnd;
    EXPECT_TRUE(RunWizard(3, [&](QDialog* sheet) {
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 30, 0);
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Select Starting Date and Time")) {
                headerStart = label->text();
            }
        }
        // A report while the date page shows goes nowhere.
        EXPECT_EQ(Call(DISPID_UPDATEPROGRESS, {Variant::I2(60)}), com::S_OK);
        Drain();
        ASSERT_TRUE(Press(sheet, kNext));
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Select Ending Date and Time") && label->isVisible()) {
                headerEnd = label->text();
            }
        }
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 40, 0);
        ASSERT_TRUE(Press(sheet, kNext));
        auto* list = Ctl<QTreeWidget>(ActivePage(sheet), 254);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            names.push_back(list->topLevelItem(i)->text(0).toStdString());
        }
        checked = Checked(list);
        ASSERT_TRUE(Press(sheet, kNext));
        barAfterEarlyReport = Ctl<QProgressBar>(ActivePage(sheet), 259)->value();
        // Cancel answered No: the archive goes on and the wizard stays.
        std::string ask;
        AnswerMessageBox(QMessageBox::No, &ask);
        Ctl<QPushButton>(sheet, 2)->click();
        Drain();
        stayedAfterNo = sheet->isVisible() && ask == "Cancel create archive file ?";
        heardAfterNo = Heard().size();
        AnswerMessageBox(QMessageBox::Yes, &ask);
        Ctl<QPushButton>(sheet, 2)->click();
        Drain();
    }));
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names.front(), "Camera0");
    EXPECT_EQ(names.back(), "Camera63");
    EXPECT_EQ(checked.size(), 64u);
    EXPECT_EQ(barAfterEarlyReport, 0);
    EXPECT_TRUE(stayedAfterNo);
    EXPECT_EQ(heardAfterNo, 1u); // CreateKXArchive only
    ASSERT_EQ(Heard().size(), 2u);
    EXPECT_EQ(Heard()[1], "2()");
    EXPECT_EQ(headerStart, QStringLiteral("Select Starting Date and Time"));
    EXPECT_EQ(headerEnd, QStringLiteral("Select Ending Date and Time"));

    struct Case {
        int type;
        const char* page;
    };
    const Case cases[] = {{42, "HaveArchivePage"}, {0, "HaveArchivePage"}, {2, "HaveArchivePage"}};
    for (const Case& c : cases) {
        QString opened;
        bool noEnabled = true;
        bool defaultHeader = false;
        EXPECT_TRUE(RunWizard(c.type, [&](QDialog* sheet) {
            opened = ActivePage(sheet)->objectName();
            noEnabled = Ctl(ActivePage(sheet), 250)->isEnabled();
            Ctl<QRadioButton>(ActivePage(sheet), 250)->click();
            ASSERT_TRUE(Press(sheet, kNext));
            for (QLabel* label : sheet->findChildren<QLabel*>()) {
                defaultHeader = defaultHeader || (label->isVisible() && label->text() == "Select Date and Time");
            }
            Ctl<QPushButton>(sheet, 2)->click();
        }));
        EXPECT_EQ(opened, QString::fromLatin1(c.page)) << "type " << c.type;
        EXPECT_TRUE(noEnabled);
        EXPECT_EQ(defaultHeader, c.type != 2) << "type " << c.type;
    }

    // Without recordings the have-archive page can only say Yes, and Next leads to the disc pages
    // (with a file drive as their writer).
    EXPECT_EQ(Call(DISPID_REMOVERECORDINGS, {}), com::S_OK);
    const std::filesystem::path drive = std::filesystem::temp_directory_path() / "taskowiz-start-pages.iso";
    ::setenv("KX_DISC_DRIVES", ("stdio:" + drive.string()).c_str(), 1);
    QString after;
    bool noDisabled = false;
    EXPECT_TRUE(RunWizard(2, [&](QDialog* sheet) {
        noDisabled = !Ctl(ActivePage(sheet), 250)->isEnabled();
        ASSERT_TRUE(Press(sheet, kNext));
        after = ActivePage(sheet)->objectName();
        ASSERT_TRUE(Press(sheet, kBack));
        Ctl<QPushButton>(sheet, 2)->click();
    }));
    ::unsetenv("KX_DISC_DRIVES");
    std::filesystem::remove(drive);
    EXPECT_TRUE(noDisabled);
    EXPECT_EQ(after, QStringLiteral("WriterPage"));
}

// Catches the desk's wrapper not reaching the control: it creates it by ProgID, places it, fills it
// and hears its play event through its own sink.
TEST_F(WizardContainer, TheDesksWrapperDrivesTheWizard) {
    QWidget view;
    view.resize(400, 300);
    view.show();
    CTaskoWiz wizard;
    ASSERT_TRUE(wizard.Create());
    EXPECT_TRUE(wizard.Place(view, CTaskoWiz::kControlId, CTaskoWiz::kWindowName, QRect(0, 0, 10, 10)));
    std::vector<std::string> heard;
    ASSERT_EQ(wizard.AdviseEvents([&](com::DISPID id, std::span<const Variant> args) {
        heard.push_back(Describe(id, args));
    }),
              com::S_OK);
    EXPECT_EQ(wizard.SetNumCameras(8), com::S_OK);
    EXPECT_EQ(wizard.SetRegistryKey(kSettingsKey), com::S_OK);
    EXPECT_EQ(wizard.SetAppPath("/opt/kx"), com::S_OK);
    EXPECT_EQ(wizard.SetCameraInfo(0, "Kamera Süd", 1), com::S_OK);
    EXPECT_EQ(wizard.RemoveRecordings(), com::S_OK);
    EXPECT_EQ(wizard.AddRecording(kMarch14[0]), com::S_OK);
    EXPECT_EQ(wizard.AddRecording(kMarch14[1]), com::S_OK);
    std::string key;
    EXPECT_EQ(wizard.GetRegistryKey(&key), com::S_OK);
    EXPECT_EQ(key, kSettingsKey);
    QWidget* parentOfSheet = nullptr;
    QTimer::singleShot(0, [&] {
        QDialog* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        parentOfSheet = sheet->parentWidget();
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 59, 59);
        Press(sheet, kFinish);
    });
    EXPECT_EQ(wizard.ShowWizard(1), com::S_OK);
    EXPECT_EQ(parentOfSheet, &view);
    EXPECT_EQ(heard, (std::vector<std::string>{"1(2011-03-14 09:59:59)"}));
}

// Catches a control freed while its wizard still runs when the host lets go from an event.
TEST_F(WizardContainer, ReleaseDuringTheWizardEndsItFirst) {
    Fill(2, kMarch14);
    sink_->onEvent = [this](com::DISPID) {
        point_->Unadvise(cookie_);
        point_ = nullptr;
        control_ = nullptr;
    };
    QTimer::singleShot(0, [] {
        QDialog* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        PickTime(ActivePage(sheet), 2011, 3, 14, 9, 30, 0);
        // Finish fires first; the host lets go inside the event.
        Press(sheet, kFinish);
    });
    // The call holds no reference of the host's own.
    com::IDispatch* call = control_.Get();
    Variant shown;
    const Variant type = Variant::I4(1);
    EXPECT_EQ(call->Invoke(DISPID_SHOWWIZARD, com::DISPATCH_METHOD, std::span(&type, 1), &shown), com::S_OK);
    EXPECT_EQ(OpenSheet(), nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"1(2011-03-14 09:30:00)"}));
}

// Catches a wizard control whose interfaces, connection point or member names a container finds moved.
TEST(TaskoWizHostView, ContainerSeesTheWizardsInterfacesPointAndMembers) {
    ui::test::ExpectHostView(
        kProgId, {DIID_DTaskoWiz, DIID_DTaskoWizEvents, com::IID_IDispatch, "showwizard", DISPID_SHOWWIZARD});
}

} // namespace
