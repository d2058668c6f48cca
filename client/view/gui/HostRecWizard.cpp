#include "client/view/gui/HostRecWizard.h"

#include "client/core/SpecialFolders.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/view/gui/RemoteViewHost.h"
#include "platform/file/FileSystem.h"
#include "platform/file/KnownFolders.h"
#include "platform/time/CalendarTime.h"
#include "ui/MessageBox.h"
#include "ui/PostTo.h"
#include "ui/StringTable.h"

#include <QPainter>

namespace {

// The wizard's header picture: a small archive box, drawn here.
QImage HeaderPicture() {
    QImage picture(49, 49, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 90), 2));
    painter.setBrush(QColor(200, 170, 110));
    painter.drawRect(8, 18, 33, 24);
    painter.setBrush(QColor(170, 140, 90));
    painter.drawRect(5, 10, 39, 9);
    painter.setBrush(QColor(0, 0, 160));
    const QPointF arrow[] = {{24.5, 38}, {17, 28}, {22, 28}, {22, 22}, {27, 22}, {27, 28}, {32, 28}};
    painter.drawPolygon(arrow, 7);
    return picture;
}

std::string ArchiveFolderDefault(const std::string& lastPath) {
    std::string folder = lastPath;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    if (folder.empty() || !plat::DirectoryExists(folder)) {
        folder = GetPersonalFolder();
    }
    if (!plat::DirectoryExists(folder)) {
        // No documents folder on this system: an archive there could never be written.
        folder = plat::HomeFolder();
    }
    return folder;
}

} // namespace

CHostRecWizard::CHostRecWizard(std::unique_ptr<IRemoteViewHost> host, QWidget* parent)
    : ui::PropertySheet(ui::LoadString(kCaptionId), parent),
      m_host(std::move(host)),
      m_page1(*this),
      m_page2(*this),
      m_page3(*this),
      m_page4(*this),
      m_page5(*this) {
    m_start = m_end = plat::CalendarTime::GetCurrentTime().GetTime();
    m_cameras.fill(1);
    m_archiveFolder = ArchiveFolderDefault(m_host->GetLastArchivePath());
    SetWizardMode();
    SetHeaderPicture(HeaderPicture());
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
    AddPage(&m_page4);
    AddPage(&m_page5);
}

CHostRecWizard::~CHostRecWizard() {
    // An unfinished transfer leaves no partial file.
    m_transfer.Abort();
}

std::shared_ptr<CKXCommRemote> CHostRecWizard::Session() const {
    return m_clientId.load() != 0 ? m_host->FindSession(m_clientId.load()) : nullptr;
}

bool CHostRecWizard::BeginSession() {
    const auto session = m_host->GetSingleSession();
    if (!session) {
        return false;
    }
    m_clientId = session->GetClientId();
    m_host->SetHostAudioHeldBack(true);
    return true;
}

bool CHostRecWizard::RunModal() {
    if (!BeginSession()) {
        return false;
    }
    const bool finished = DoModal() == ui::ID_WIZFINISH;
    m_host->SetHostAudioHeldBack(false);
    return finished;
}

void CHostRecWizard::OnHostLost(uint64_t clientId) {
    if (clientId != 0 && clientId == m_clientId.load()) {
        OnSessionClosed();
    }
}

void CHostRecWizard::OnSessionClosed() {
    // On page 4 the partial file goes; a finished archive (page 5) stays.
    m_transfer.Abort();
    hide();
    reject();
}

void CHostRecWizard::SendGenerateArchive() {
    if (const auto session = Session()) {
        uint32_t codec = 0;
        for (int i = 3; i >= 0; --i) {
            codec = (codec << 8) | static_cast<uint8_t>(kCodecTag[i]);
        }
        session->SendGenerateArchive(m_start, m_end, m_cameras, m_sound, codec);
    }
}

void CHostRecWizard::StartTransfer() {
    const auto session = Session();
    if (!session) {
        return;
    }
    m_transferStart = plat::CalendarTime::GetCurrentTime().GetTime();
    m_transfer.Begin(m_clientId.load(), m_archivePath, m_archiveSize.load());
    session->SendGetArcBlock(0);
}

// --- Session calls: copy, then post ---

void CHostRecWizard::SetGenerateProgress(int percent) {
    ui::PostTo(this, [this, percent] { m_page2.SetProgress(percent); });
}

void CHostRecWizard::SetGenerateStatus(const std::string& text) {
    ui::PostTo(this, [this, text] { m_page2.SetStatusText(text); });
}

void CHostRecWizard::SetArchiveSize(uint32_t size) {
    m_archiveSize = size;
}

void CHostRecWizard::OnArchiveError(int result) {
    ui::PostTo(this, [this, result] { ShowArchiveError(result); });
}

void CHostRecWizard::OnArchiveReady(uint32_t bytesPerSecond) {
    ui::PostTo(this, [this, bytesPerSecond] { ShowArchiveReady(bytesPerSecond); });
}

void CHostRecWizard::OnArchiveData(uint64_t clientId, uint32_t offset, std::span<const uint8_t> block,
                                   const std::function<void(uint32_t)>& askNext) {
    // The transfer takes only its own session's block at the asked offset,
    // and only while it runs. Item 305 carries 32 bits; the size the host
    // announced does too.
    const hostarc::CArchiveTransfer::Result result =
        m_transfer.Accept(clientId, offset, block, [&askNext](uint64_t next) { askNext(static_cast<uint32_t>(next)); });
    switch (result.outcome) {
    case hostarc::CArchiveTransfer::Outcome::Ignored:
    case hostarc::CArchiveTransfer::Outcome::Next: break;
    case hostarc::CArchiveTransfer::Outcome::Complete:
        ui::PostTo(this, [this] { ShowTransferComplete(); });
        break;
    case hostarc::CArchiveTransfer::Outcome::Failed:
        ui::PostTo(this, [this, message = result.error] { ShowTransferFailed(message); });
        break;
    }
}

// --- On the user-interface thread ---

void CHostRecWizard::ShowArchiveReady(uint32_t bytesPerSecond) {
    if (GetActivePage() != &m_page2) {
        return; // no archive was being built
    }
    m_page3.SetSpeed(bytesPerSecond);
    SetActivePage(2);
}

void CHostRecWizard::ShowArchiveError(int code) {
    if (GetActivePage() != &m_page2) {
        return;
    }
    const int answer = ui::MessageBox(this, ui::LoadString(hostarc::ErrorStringId(code)),
                                      ui::LoadString(hostarc::kErrorCaptionId), ui::MB_YESNOCANCEL | ui::MB_ICONSTOP);
    if (answer == ui::IDYES) {
        SetActivePage(0);
    } else {
        PressButton(ui::PSBTN_CANCEL);
    }
}

void CHostRecWizard::ShowTransferComplete() {
    if (isVisible() && GetActivePage() == &m_page4) {
        SetActivePage(4);
    }
}

void CHostRecWizard::ShowTransferFailed(const std::string& message) {
    // The transfer has stopped and removed its file already.
    if (!isVisible()) {
        return;
    }
    ui::MessageBox(this, message, ui::LoadString(hostarc::kErrorCaptionId), ui::MB_OK | ui::MB_ICONSTOP);
    PressButton(ui::PSBTN_CANCEL);
}

void CHostRecWizard::done(int result) {
    // Whatever ends the window ends a transfer still running, before anyone
    // waits for a worker: a block that comes later is not written, and the
    // partial file goes. A finished transfer is not running any more.
    m_transfer.Abort();
    ui::PropertySheet::done(result);
}
