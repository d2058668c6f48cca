#include "controls/disc/pages/DiscTestWizard.h"

#include "platform/disc/tests/DiscTestSupport.h"
#include "platform/file/KnownFolders.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Timers.h"
#include "ui/ControlId.h"
#include "ui/FileDialog.h"
#include "ui/ListBox.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kxdisc {
namespace {

using plat::disc::test::Pattern;
using plat::disc::test::ReadBytes;
using plat::disc::test::ScratchDir;
using plat::disc::test::WriteBytes;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "disc_pages_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// With KX_DISC_SHOTS set, the wizard's look at this moment goes there as a PNG
// (for a person to look at; nothing is compared).
void Shot(QWidget& window, const std::string& name)
{
    if (const char* folder = std::getenv("KX_DISC_SHOTS"))
        window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

struct WizardFixture : ::testing::Test {
    ScratchDir dir;
    std::string iso;
    std::vector<ui::MessageBoxRequest> boxes;
    std::vector<std::string> picks;
    std::vector<std::string> dialogStarts; // the name each file dialog started with
    void SetUp() override
    {
        App();
        iso = dir / "disc.iso";
        ::setenv("KX_DISC_DRIVES", ("stdio:" + iso).c_str(), 1);
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            boxes.push_back(r);
            return ui::IDOK;
        });
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest& request) -> std::optional<std::string> {
            dialogStarts.push_back(request.fileName);
            if (picks.empty())
                return std::nullopt;
            std::string pick = picks.front();
            picks.erase(picks.begin());
            return pick;
        });
    }
    void TearDown() override
    {
        ui::SetMessageBoxResponder(nullptr);
        ui::SetFileDialogResponder(nullptr);
        ::unsetenv("KX_DISC_DRIVES");
    }
};

// Catches a break anywhere on the way from the writer page to a written
// archive disc: status text, duplicate Add, insert page not passed over, the
// burn's end, the success box and the Completed event.
TEST_F(WizardFixture, ArchiveDiscFromWriterToCompleted)
{
    WriteBytes(dir / "a/first.kxa", Pattern(4096, 1));
    WriteBytes(dir / "b/second.kxa", Pattern(300000, 2));
    WriteBytes(dir / "program/KXViewer", Pattern(5000, 3));
    DiscWizardState state;
    state.wizardType = 2;
    state.programFolder = dir / "program";
    DiscTestWizard wizard(state);
    std::vector<int> completed;
    wizard.onCompleted = [&](int type) { completed.push_back(type); };
    ASSERT_TRUE(wizard.Create());
    ASSERT_TRUE(ProcessUntil([&] { return wizard.GetActiveIndex() == 0; }));

    WriterPage& writer = wizard.Writer();
    Shot(wizard, "1-writer");
    EXPECT_EQ(writer.GetDlgItemText(WriterPage::kStatus),
              "You have inserted a blank random-access writes. Please Press NEXT to continue...");
    EXPECT_EQ(writer.GetDlgItemText(WriterPage::kProfiles), "Nonstandard drive.");
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    ASSERT_EQ(wizard.GetActiveIndex(), 1);

    ContentsPage& contents = wizard.Contents();
    picks = {dir / "a/first.kxa", dir / "a/first.kxa", dir / "b/second.kxa"};
    contents.ClickButton(ContentsPage::kAdd);
    contents.ClickButton(ContentsPage::kAdd);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File already in the list.");
    contents.ClickButton(ContentsPage::kAdd);
    EXPECT_EQ(contents.Control<ui::ListBox>(ContentsPage::kList)->GetCount(), 2);
    EXPECT_EQ(contents.GetDlgItemText(ContentsPage::kLabel), "Video Archive");
    Shot(wizard, "2-contents");

    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(wizard.GetActiveIndex(), 3); // blank media: no insert page
    ASSERT_TRUE(ProcessUntil([&] { return !wizard.Burn().IsBurning(); }));
    EXPECT_EQ(wizard.Burn().GetDlgItemText(BurnPage::kProgressText), "Completed!");
    Shot(wizard, "3-burn-done");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Burn process completed successfully.");
    EXPECT_EQ(completed, std::vector<int>{2});

    EXPECT_EQ(plat::disc::test::VolumeId(iso), "Video Archive");
    EXPECT_EQ(plat::disc::test::IsoInfoFile(iso, "/first.kxa"), Pattern(4096, 1));
    EXPECT_EQ(plat::disc::test::IsoInfoFile(iso, "/second.kxa"), Pattern(300000, 2));
    EXPECT_EQ(plat::disc::test::IsoInfoFile(iso, "/KXViewer"), Pattern(5000, 3));
    EXPECT_EQ(plat::disc::test::IsoInfoFile(iso, "/autorun.inf"),
              "[autorun] \r\nOPEN=KXViewer.exe \"first.kxa\" \r\nICON=KXViewer.ICO");
}

// Catches the writer page's poll driving the buttons of another page (a
// media notice on the contents page with nothing chosen enabled Next, which
// burned an empty disc), a poll that runs on behind other pages, and a
// failed probe that keeps polling with a message every two seconds.
TEST_F(WizardFixture, WriterPollActsOnlyWhileTheWriterPageShows)
{
    // The drive's file in a folder of its own, which goes away later.
    const std::string driveFolder = dir / "drive";
    std::filesystem::create_directories(driveFolder);
    ::setenv("KX_DISC_DRIVES", ("stdio:" + driveFolder + "/disc.iso").c_str(), 1);
    DiscWizardState state;
    state.wizardType = 2;
    state.programFolder = dir / "program";
    DiscTestWizard wizard(state);
    ASSERT_TRUE(wizard.Create());
    ASSERT_TRUE(ProcessUntil([&] { return wizard.GetActiveIndex() == 0; }));
    WriterPage& writer = wizard.Writer();
    const auto nextEnabled = [&] {
        auto* next = qobject_cast<QPushButton*>(ui::FindControl(&wizard, ui::ID_WIZNEXT));
        return next != nullptr && next->isVisible() && next->isEnabled();
    };
    // A tick of the poll as the timer would deliver it.
    const auto tick = [&] { plat::SendMessage(writer.GetTargetId(), plat::WM_TIMER, WriterPage::kPollTimer, 0); };
    const auto pollRuns = [&] { return plat::KillTimer(writer.GetTargetId(), WriterPage::kPollTimer); };

    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
    ASSERT_EQ(wizard.GetActiveIndex(), 1);
    EXPECT_FALSE(nextEnabled()); // nothing chosen
    writer.OnMediaNotice();
    EXPECT_FALSE(pollRuns()) << "the poll started behind the contents page";
    writer.OnMediaNotice();
    tick();
    EXPECT_FALSE(nextEnabled());
    EXPECT_FALSE(wizard.PressButton(ui::PSBTN_NEXT));
    EXPECT_EQ(wizard.GetActiveIndex(), 1);

    // Back on the writer page, the writer stops answering: one message and the poll ends.
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_BACK));
    ASSERT_EQ(wizard.GetActiveIndex(), 0);
    writer.OnMediaNotice();
    std::filesystem::remove_all(driveFolder);
    boxes.clear();
    tick();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(nextEnabled());
    EXPECT_FALSE(pollRuns()) << "the poll went on after a failed probe";
}

// Catches a burn without a writer ending in the success box.
TEST_F(WizardFixture, NoWriterEndsWithTheErrorAndNoSuccessBox)
{
    DiscWizardState state;
    DiscTestWizard wizard(state);
    std::vector<int> completed;
    wizard.onCompleted = [&](int type) { completed.push_back(type); };
    ASSERT_TRUE(wizard.Create());
    wizard.State().selectedWriter.clear();
    boxes.clear();
    ASSERT_TRUE(wizard.SetActivePage(3));
    ASSERT_TRUE(ProcessUntil([&] { return !wizard.Burn().IsBurning(); }));
    EXPECT_EQ(wizard.Burn().GetDlgItemText(BurnPage::kProgressText),
              "Error: No Data for selected device - Error:0x80004005");
    Shot(wizard, "4-burn-no-writer");
    for (const auto& box : boxes)
        EXPECT_NE(box.text, "Burn process completed successfully.");
    EXPECT_EQ(completed, std::vector<int>{2});
}

// Catches an Add dialog that ignores the kept "Last Archive Path", does not
// fall back to the documents folder, starts in a folder that is not there (the
// dialog then opens in the working folder with the path typed in as a name),
// or does not move on to the folder of the archive just added.
TEST_F(WizardFixture, AddStartsInTheKeptFolderThenInTheLastOnes)
{
    WriteBytes(dir / "b/second.kxa", Pattern(3000, 2));
    WriteBytes(dir / "c/third.kxa", Pattern(3000, 3));
    std::filesystem::create_directories(dir / "kept");
    std::filesystem::create_directories(dir / "home");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    const struct {
        const char* what;
        std::string kept;
        bool documentsExist;
        std::string firstStart;
    } cases[] = {
        {"kept", dir / "kept", false, dir / "kept/"},
        {"kept but removed", dir / "removed", true, dir / "docs/"},
        {"none kept", "", true, dir / "docs/"},
        {"none kept, no documents folder", "", false, dir / "home/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "docs");
        if (c.documentsExist)
            std::filesystem::create_directories(dir / "docs");
        DiscWizardState state;
        state.lastArchivePath = c.kept;
        DiscTestWizard wizard(state);
        ASSERT_TRUE(wizard.Create());
        ASSERT_TRUE(ProcessUntil([&] { return wizard.GetActiveIndex() == 0; }));
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        ASSERT_EQ(wizard.GetActiveIndex(), 1);
        dialogStarts.clear();
        picks = {dir / "b/second.kxa", dir / "c/third.kxa"};
        wizard.Contents().ClickButton(ContentsPage::kAdd);
        wizard.Contents().ClickButton(ContentsPage::kAdd);
        wizard.Contents().ClickButton(ContentsPage::kAdd); // cancelled: changes nothing
        wizard.Contents().ClickButton(ContentsPage::kAdd);
        EXPECT_EQ(dialogStarts,
                  (std::vector<std::string>{c.firstStart, dir / "b/", dir / "c/", dir / "c/"}));
    }
    ::unsetenv("XDG_DOCUMENTS_DIR");
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
} // namespace kxdisc
