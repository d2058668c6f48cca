/*
 * Takes connection lists out of the directory and back in through files: an export wizard writes
 * them, and a dialog downloads one over FTP. The tests use files in the fixture's own folders, a
 * responder in place of the file dialog and an FTP server on the local machine. The results are
 * checked twice, as files on disk and as entries that a directory object loads from them. Access
 * codes and server settings go through the registry functions, so a test sets them before the code
 * that reads them runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/core/Settings.h"
#include "client/directory/AccessCode.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionListDownload.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/ListFolders.h"
#include "client/directory/ZipCompressor.h"
#include "client/directory/gui/DownloadConnectionList.h"
#include "client/directory/gui/ExportConSheet.h"
#include "client/directory/gui/tests/GuiTestSupport.h"
#include "platform/inet/tests/FtpTestServer.h"
#include "ui/FileDialog.h"
#include "ui/ListCtrl.h"

namespace {

class ExchangeDialogsTest : public DirectoryGuiTest {
protected:
    // The responder outlives a test and may refer to that test's locals, so it is removed here
    // even when an ASSERT ended the test early.
    void TearDown() override {
        ui::SetFileDialogResponder({});
        DirectoryGuiTest::TearDown();
    }
    // Every file below the test's folders whose bytes contain text.
    std::vector<std::string> FilesContaining(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            // Binary mode keeps the bytes as they are on disk, so text inside a compressed
            // container is searched unchanged.
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep the line from being parsed as a
            // function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.find(text) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
};

// Catches an export that a restarted directory does not import the same, a
// clear-text list on disk at any step, a cancelled save that ends the wizard,
// or an empty password that still scrambles.
TEST_F(ExchangeDialogsTest, ExportedListImportsAfterARestart) {
    // Lies in the folder from which the directory reads its lists, so the exported file is also
    // what the restarted directory finds.
    const std::string listPath = ListDataFolder() + "/guard7.qcl";
    const std::string profilePath = DataFolder() + "/guard7.qcf";
    {
        CConnectionEntryMngr directory;
        auto gate = Host("Gate", kConnectionTcpIp, 6107, 2);
        // A distinctive text that the search through the files looks for later.
        gate->Password = "hostsecret";
        directory.AppendHostEntry(std::move(gate));
        directory.AppendHostEntry(Host("Lobby", kConnectionTcpIp));
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = "Yard";
        group->CameraView = 4;
        group->Cells.push_back(std::make_unique<tagCAMERAENTRY>(tagCAMERAENTRY{1, "Gate", 0, "Gate 1"}));
        directory.AppendGroupEntry(std::move(group));

        CExportConSheet sheet(directory);
        sheet.Create();
        ASSERT_TRUE(sheet.PressButton(ui::PSBTN_NEXT));
        CExpConPage2& choose = sheet.Page2();
        // Two hosts and one group: groups can be exported like hosts.
        EXPECT_EQ(choose.Lists().available.size(), 3u);
        choose.ClickButton(CExpConPage2::kAddAll);
        ASSERT_EQ(choose.Lists().chosen.size(), 3u);
        ASSERT_TRUE(sheet.PressButton(ui::PSBTN_NEXT));
        CExpConPage3& options = sheet.Page3();
        Click(options, CExpConPage3::kEnableButtons);
        Type(options, CExpConPage3::kPassword, "profilepw");
        std::vector<ui::FileDialogRequest> asked;
        // An empty optional plays the user who cancels the file dialog.
        std::optional<std::string> answer = profilePath;
        ui::SetFileDialogResponder([&](const ui::FileDialogRequest& request) {
            asked.push_back(request);
            return answer;
        });
        options.ClickButton(CExpConPage3::kSaveProfile);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].defaultExtension, "qcf");
        EXPECT_TRUE(std::filesystem::exists(profilePath));
        EXPECT_EQ(sheet.profilePath, profilePath);
        // The list itself goes without a password.
        options.SetDlgItemText(CExpConPage3::kPassword, "");
        // The cancelled save comes first, so the same sheet must still be able to finish with a
        // path afterwards.
        answer.reset();
        EXPECT_FALSE(sheet.PressButton(ui::PSBTN_FINISH)) << "a cancelled save keeps the wizard open";
        EXPECT_EQ(sheet.GetActivePage(), &options);
        answer = listPath;
        ASSERT_TRUE(sheet.PressButton(ui::PSBTN_FINISH));
        EXPECT_EQ(asked.back().defaultExtension, "qcl");
        // Searched after both files are written, so the profile and the list are covered together.
        EXPECT_TRUE(FilesContaining("hostsecret").empty()) << "no clear text reaches the disk";
        EXPECT_TRUE(FilesContaining("profilepw").empty());
        // Emptied, and the flag below reset, before the object goes out of scope. What the
        // restarted directory holds must then come from the exported list.
        directory.RemoveAll();
        directory.EnableControlButtons = false;
    }
    const std::vector<uint8_t> container = ReadBytes(listPath);
    // Has to stop the test when it fails, because the next check reads byte 3 of the header.
    ASSERT_GE(container.size(), CZipCompressor::kHeaderSize);
    // The password was cleared before Finish, so the mode must be plain. The search above still
    // found no readable host password in the file.
    EXPECT_EQ(container[3], CZipCompressor::kModePlain);
    // Matches the list, which was exported without a password. It is set ahead of the constructor
    // because the list is loaded there.
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "");
    CConnectionEntryMngr restarted;
    ASSERT_EQ(restarted.GetHostCount(), 2);
    EXPECT_NE(restarted.GetHostEntryByName("Gate", 0), nullptr);
    EXPECT_EQ(restarted.GetHostEntryByName("Gate", 0)->Password, "hostsecret");
    ASSERT_EQ(restarted.GetGroupCount(), 1);
    EXPECT_EQ(restarted.GetGroupEntry(0)->Cells.size(), 1u);
    EXPECT_TRUE(restarted.EnableControlButtons);
    restarted.RemoveAll();
    restarted.EnableControlButtons = false;

    // The saved profile preselects the connections in a new export.
    CConnectionEntryMngr again(true);
    // The profile lists Gate, Lobby and Yard, while this directory has Lobby and Other. Just the
    // name found in both is preselected.
    again.AppendHostEntry(Host("Lobby", kConnectionTcpIp));
    again.AppendHostEntry(Host("Other", kConnectionTcpIp));
    CExportConSheet sheet(again);
    sheet.Create();
    sheet.Page1().SetDlgItemText(CExpConPage1::kPath, profilePath);
    ASSERT_TRUE(sheet.PressButton(ui::PSBTN_NEXT));
    ASSERT_EQ(sheet.Page2().Lists().chosen.size(), 1u);
    EXPECT_EQ(sheet.Page2().Lists().chosen[0].name, "Lobby");
    ASSERT_TRUE(sheet.PressButton(ui::PSBTN_NEXT));
    // The password typed before the profile was saved comes back, although the search found it
    // nowhere on disk in clear text.
    EXPECT_EQ(sheet.Page3().GetDlgItemText(CExpConPage3::kPassword), "profilepw");
}

// Serves a folder with one compressed list over FTP and puts an older list into the local data
// folder, so a test can see whether local files were touched.
class DownloadDialogTest : public DirectoryGuiTest {
protected:
    void SetUp() override {
        DirectoryGuiTest::SetUp();
        const std::string root = PathOf("ftp");
        std::filesystem::create_directories(root + "/lists");
        const std::string text =
            "[General]\nHostEntries=1\nGroupEntries=0\nEnableControlButtons=1\n[Host0]\nName=Fetched\n"
            "Phone=10.1.1.1\nLogin=op\nPassword=pw\nConnection=1\n";
        std::vector<uint8_t> container;
        // Compressed under the access code that the tests type into the dialog. Another code here
        // would make the fetched list unreadable to them.
        ASSERT_TRUE(CZipCompressor().CompressBytes(std::vector<uint8_t>(text.begin(), text.end()), "code7", container));
        WriteBytes(root + "/lists/guard7.qcl", container);
        Serve("");
        RegSetString(g_strSettingsKey, kSettingCLServerPassword, "serverpw");
        // Must survive a failed or cancelled download and be gone after a successful one.
        WriteText(ListDataFolder() + "/old.qcl", "old");
    }
    // Starts a server in the given mode in place of the running one. The address setting is
    // rewritten each time because the new server has its own port.
    void Serve(const std::string& mode) {
        server.reset();
        server = std::make_unique<plat::test::FtpTestServer>(PathOf("ftp"), "kxCLuser", "serverpw", mode);
        ASSERT_TRUE(server->Running());
        RegSetString(g_strSettingsKey, kSettingCLServer, "127.0.0.1:" + std::to_string(server->Port()));
    }
    void TearDown() override {
        server.reset();
        DirectoryGuiTest::TearDown();
    }
    std::unique_ptr<plat::test::FtpTestServer> server;
};

// Catches a download that blocks the window, lines out of order, a failure
// that touches the local lists or cannot be tried again, and a fetched list
// that does not reach the directory.
TEST_F(DownloadDialogTest, DownloadsIntoTheDataFolderAndReloads) {
    // Starts empty, so the single host found at the end must have come from the download.
    CConnectionEntryMngr directory(true);
    int refreshed = 0;
    CDownloadConnectionList dialog(directory, [&] { ++refreshed; });
    dialog.Create();
    Type(dialog, CDownloadConnectionList::kLocation, "nowhere");
    Type(dialog, CDownloadConnectionList::kUser, "guard7");
    Type(dialog, CDownloadConnectionList::kAccessCode, "code7");
    // The second pass repeats the failing download in the same dialog, which needs OK to be
    // enabled again after the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        dialog.ClickButton(ui::kIdOk);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.IsDownloading(); }, 20000));
        EXPECT_TRUE(dialog.IsDlgItemEnabled(ui::kIdOk));
    }
    const std::vector<std::string> failed = {download::kConnecting, download::kNotFound, download::kDisconnected};
    // Status lines are kept from one attempt to the next, so two failures give the same three
    // lines twice.
    std::vector<std::string> twice = failed;
    twice.insert(twice.end(), failed.begin(), failed.end());
    EXPECT_EQ(dialog.StatusLines(), twice);
    EXPECT_TRUE(std::filesystem::exists(ListDataFolder() + "/old.qcl"));
    EXPECT_EQ(RegGetString(g_strSettingsKey, kSettingCLLocation, ""), "nowhere");
    // The stored text must differ from the typed code, while the reading function still returns
    // the original.
    EXPECT_NE(RegGetString(g_strSettingsKey, kSettingCLAccessCode, ""), "code7") << "kept protected";
    EXPECT_EQ(ReadConnectionListAccessCode(), "code7");

    // Only the location changes, so user and access code from the failed attempts must still be in
    // place.
    Type(dialog, CDownloadConnectionList::kLocation, "lists");
    dialog.ClickButton(ui::kIdOk);
    // A success closes the dialog by itself, so the wait is for the window and not for the end of
    // the transfer.
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.isVisible(); }, 20000));
    EXPECT_EQ(dialog.result(), ui::kIdOk);
    EXPECT_EQ(messages, std::vector<std::string>{download::kDownloaded});
    EXPECT_EQ(refreshed, 1);
    // The fetched list replaces the old one and is named after the user, not after the location.
    EXPECT_FALSE(std::filesystem::exists(ListDataFolder() + "/old.qcl"));
    EXPECT_TRUE(std::filesystem::exists(ListDataFolder() + "/guard7.qcl"));
    ASSERT_EQ(directory.GetHostCount(), 1);
    EXPECT_EQ(directory.GetHostEntry(0)->Name, "Fetched");
}

// Catches Cancel (and the window's close) disabled while a download runs: a
// server trickling 2 bytes a second then holds the dialog for as long as it
// likes. Cancel closes the dialog at once and nothing of the download stays.
TEST_F(DownloadDialogTest, CancelEndsARunningDownloadAtOnce) {
    Serve("slow");
    {
        CConnectionEntryMngr directory(true);
        CDownloadConnectionList dialog(directory, {});
        dialog.Create();
        Type(dialog, CDownloadConnectionList::kLocation, "lists");
        Type(dialog, CDownloadConnectionList::kUser, "guard7");
        Type(dialog, CDownloadConnectionList::kAccessCode, "code7");
        dialog.ClickButton(ui::kIdOk);
        // Waits for the first status line, so that Cancel meets a download that has really begun.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !dialog.StatusLines().empty(); }, 20000));
        ASSERT_TRUE(dialog.IsDownloading());
        EXPECT_TRUE(dialog.IsDlgItemEnabled(ui::kIdCancel));
        dialog.ClickButton(ui::kIdCancel);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), ui::kIdCancel);
    }
    // Listed after the dialog is destroyed, so that a partial file left by the ended transfer
    // would show up here.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ListDataFolder())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"old.qcl"});
}

} // namespace
