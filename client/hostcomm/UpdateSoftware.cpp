/*
 * Runs the client side of an update session: log in, fetch the version list, then download a file
 * block by block. OnReceiveCommand drives it, each handler sending the next request: an accepted
 * login asks for the list, RequestFile starts a download, the block count asks for block 1, and
 * each block asks for the next. Blocks go to a temporary file that takes its final name after the
 * last one. m_nCurrentBlock is the block awaited, 0 when none is. Progress and messages go to the
 * sink.
 */
#include "client/hostcomm/UpdateSoftware.h"

#include "client/core/DurationText.h"
#include "client/core/FileVersion.h"
#include "client/core/SpecialFolders.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"

#include <cerrno>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// u32 L, then L bytes, all inside the body.
bool LengthPrefixed(std::span<const uint8_t> body, std::span<const uint8_t>& bytes) {
    if (body.size() < 4) {
        return false;
    }
    const uint32_t length = plat::LoadU32(body.data());
    // Compared with size minus 4 rather than adding 4 to the length, which could wrap for a length
    // near the 32-bit limit.
    if (length > body.size() - 4) {
        return false;
    }
    bytes = body.subspan(4, length);
    return true;
}

} // namespace

UpdateFiles DefaultUpdateFiles() {
    UpdateFiles files;
    files.versionList = GetVersionListPath();
    files.downloadFolder = GetRootDriveFolder() + "Update";
    return files;
}

bool PreparePrivateFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    plat::CreateDirectories(plat::FolderOfAnySep(folder));
    // The last folder is made by itself, so that it has mode 0700 from the start. One that exists
    // already is accepted here and judged by the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. The folder must also
    // belong to this user and give group and others nothing: 0700 passes, 0750 leaves 050 and
    // fails.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

CUpdateSoftware::CUpdateSoftware(uint32_t transportKind, const char* modemPort, std::shared_ptr<IUpdateSink> sink,
                                 UpdateFiles files, uint32_t port)
    : CCommClient(transportKind, modemPort), m_sink(std::move(sink)), m_files(std::move(files)), m_nPort(port) {}

CUpdateSoftware::~CUpdateSoftware() {
    // From here on OnReceiveCommand drops whatever still arrives.
    m_bClosed = true;
    // The engine's worker runs this object's handlers; it ends first.
    DeleteProtocol();
}

bool CUpdateSoftware::Start(const std::string& address, int redialCount) {
    m_nStartTime = static_cast<int64_t>(std::time(nullptr));
    return Connect(address.c_str(), redialCount, m_nPort, false);
}

void CUpdateSoftware::SetRequestedFileName(std::string name) {
    std::lock_guard lock(m_lock);
    m_strFileName = std::move(name);
}

void CUpdateSoftware::RequestFile() {
    std::vector<uint8_t> body;
    {
        std::lock_guard lock(m_lock);
        // Command byte, 32-bit name length, then the name without a terminator: "a.exe" makes 1 +
        // 4 + 5 = 10 bytes.
        body.resize(1 + 4 + m_strFileName.size());
        body[0] = CMD_GETFILE;
        // Set before the request is sent, so that OnBlockCount finds it set however fast the
        // answer comes.
        m_bFileRequested = true;
        plat::StoreU32(body.data() + 1, static_cast<uint32_t>(m_strFileName.size()));
        std::copy(m_strFileName.begin(), m_strFileName.end(), body.begin() + 5);
    }
    SendCmd(PACKET_COMMAND, body.data(), static_cast<uint32_t>(body.size()));
}

void CUpdateSoftware::SendBlockRequest(uint32_t block) {
    uint8_t body[5] = {CMD_BLOCKNUMBER};
    plat::StoreU32(body + 1, block);
    SendCmd(PACKET_COMMAND, body, sizeof body);
}

void CUpdateSoftware::OnConnected() {
    SendInfoCmd(CInfoCmd(CMD_LOGIN));
}

void CUpdateSoftware::OnReceiveCommand(CCommProtocol* /*engine*/, const uint8_t* cmd, uint32_t length) {
    if (cmd == nullptr || length == 0 || m_bClosed.load()) {
        return;
    }
    // Held for the whole dispatch, so the handlers below and the sink calls they make run with
    // m_lock held.
    std::lock_guard lock(m_lock);
    const std::span<const uint8_t> body(cmd + 1, length - 1);
    switch (cmd[0]) {
    case CMD_LOGINACCEPTED:
        // A repeated acceptance is ignored, so the version list is asked for once per object.
        if (!m_bAccepted.exchange(true)) {
            m_sink->AddStatusLine("Connection accepted.");
            SendInfoCmd(CInfoCmd(CMD_GETREADME));
        }
        break;
    case CMD_LOGINREJECTED:
        m_sink->AddStatusLine("Connection rejected.");
        // Reason 1 gets only the line above; any other reason, or none at all, is reported as too
        // many users.
        if (body.empty() || body[0] != 1) {
            m_sink->AddStatusLine("Too many users. Try again.");
        }
        OnConnectionClosed();
        break;
    case CMD_GETREADME:
        OnVersionList(body);
        break;
    case CMD_BLOCKNUMBER:
        OnBlockCount(body);
        break;
    case CMD_GETFILE:
        OnBlock(body);
        break;
    case CMD_ERROR:
        CloseAfterError();
        break;
    default:
        break;
    }
}

void CUpdateSoftware::CloseAfterError() {
    m_sink->AddStatusLine("Communication error. Please try again.");
    m_download.Discard();
    // Block 0 means that none is awaited, so OnBlock ignores blocks that arrive after this.
    m_nBlockCount = m_nCurrentBlock = 0;
    OnConnectionClosed();
}

void CUpdateSoftware::OnVersionList(std::span<const uint8_t> body) {
    std::span<const uint8_t> text;
    if (!LengthPrefixed(body, text)) {
        CloseAfterError();
        return;
    }
    // The list is stored before the sink hears of it, so the sink can read the file at once. A
    // failed write is reported but, unlike a malformed answer, does not close the connection.
    if (!plat::AtomicWriteFile(m_files.versionList, text, 0600)) {
        m_sink->AddStatusLine("Error checking version. Try later");
        m_sink->AddStatusLine("If problem continues, contact vendor.");
        return;
    }
    m_sink->OnVersionList();
}

void CUpdateSoftware::OnBlockCount(std::span<const uint8_t> body) {
    // A server may not push a download nobody asked for.
    if (!m_bFileRequested || body.size() < 4 || plat::LoadU32(body.data()) > kMaxBlocks) {
        CloseAfterError();
        return;
    }
    // Used up by this answer: a second count needs another RequestFile, or it ends the session.
    m_bFileRequested = false;
    m_nBlockCount = plat::LoadU32(body.data());
    // The blocks asked for run from 1 to the count plus one. With a count of 3, blocks 1 to 4 are
    // fetched and the fourth completes the file; with 0, block 1 does.
    m_sink->SetProgressRange(m_nBlockCount + 1);
    m_sink->SetProgress(0);
    m_nCurrentBlock = 1;
    SendBlockRequest(1);
}

void CUpdateSoftware::OnBlock(std::span<const uint8_t> body) {
    if (m_nCurrentBlock == 0) {
        return; // no block was asked for
    }
    std::span<const uint8_t> bytes;
    if (!LengthPrefixed(body, bytes) || m_nFileBytes + bytes.size() > kMaxFileBytes) {
        CloseAfterError();
        return;
    }
    if (m_nCurrentBlock == 1) {
        // A new download: a partial one of before goes, and the file is made
        // new in the private folder, never opened by a name someone else chose.
        m_download.Discard();
        m_nFileBytes = 0;
        // The folder is checked before anything in it is deleted: through a
        // linked folder the delete would reach a file elsewhere.
        if (!PreparePrivateFolder(m_files.downloadFolder)) {
            Fail("Error downloding upgrade file.", "If problem continues, contact vendor.");
            return;
        }
        // Removes an earlier finished download, so that if this one fails no old file is left to
        // be taken for it.
        plat::DeleteFile(m_files.DownloadPath());
        if (!m_download.Create(m_files.downloadFolder, "Update.part.")) {
            Fail("Error downloding upgrade file.", "If problem continues, contact vendor.");
            return;
        }
    }
    m_sink->SetProgress(m_nCurrentBlock);
    try {
        m_download.GetFile().Write(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        Fail("Error downloding upgrade file.", "If problem continues, contact vendor.");
        return;
    }
    m_nFileBytes += bytes.size();
    // True only for the block numbered count plus one, the last; until then the data stays under
    // its temporary name.
    if (m_nCurrentBlock > m_nBlockCount) {
        try {
            // The mode is set before the rename, so the file does not appear under its final name
            // with other rights.
            m_download.SetMode(0600);
            m_download.CommitTo(m_files.DownloadPath());
        } catch (const std::exception&) {
            Fail("Error downloding upgrade file.", "If problem continues, contact vendor.");
            return;
        }
        m_nBlockCount = m_nCurrentBlock = 0;
        m_sink->AddStatusLine("Succesfully downloaded upgrade installation.");
        // Set before the close, so that whoever reacts to the close already sees the download as
        // complete.
        m_bDownloaded = true;
        OnConnectionClosed();
        return;
    }
    // One request is outstanding at a time: the next block is asked for only after this one has
    // been written.
    ++m_nCurrentBlock;
    SendBlockRequest(m_nCurrentBlock);
}

// Ends a download after a local file error: drops the partial file, stops awaiting blocks, reports
// up to two lines (second may be null) and closes the connection.
void CUpdateSoftware::Fail(const char* first, const char* second) {
    m_download.Discard();
    m_nBlockCount = m_nCurrentBlock = 0;
    m_sink->AddStatusLine(first);
    if (second != nullptr) {
        m_sink->AddStatusLine(second);
    }
    // Nothing more can come of this session.
    OnConnectionClosed();
}

void CUpdateSoftware::OnClosing(CCommProtocol* /*engine*/) {
    // Counts from the call to Start, so the time spent connecting is included: started at 100 and
    // closing at 165 gives 65 seconds.
    const int64_t seconds = static_cast<int64_t>(std::time(nullptr)) - m_nStartTime;
    m_sink->AddStatusLine(FormatDurationLong("Disconnected. Duration %ld", seconds));
}

void CUpdateSoftware::SetStatusText(const char* text) {
    if (text != nullptr) {
        m_sink->AddStatusLine(text);
    }
}

void CUpdateSoftware::OnConnectionClosed() {
    CCommClient::OnConnectionClosed();
}

void CUpdateSoftware::OnIndicatorA(uint8_t flag) {
    // Any nonzero flag counts as on.
    m_sink->SetIndicatorA(flag != 0);
}

void CUpdateSoftware::OnIndicatorB(uint8_t flag) {
    m_sink->SetIndicatorB(flag != 0);
}
