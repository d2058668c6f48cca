/*
 * Runs a connection list download on a worker thread and shows its progress lines in the dialog.
 * OnOK copies the fields into a request and starts the worker, which appends lines to a mailbox
 * under its lock and posts a message for them. WindowProc answers that message by draining the
 * mailbox into the status list. The finished result goes to OnFinished, which joins the worker,
 * installs the list and reloads the directory. Each download gets its own mailbox and cancel flag,
 * so nothing carries over from an earlier run.
 */
#include "ui/Layout.h"
#include "ui/Static.h"
#include "client/directory/gui/DownloadConnectionList.h"

#include <QLineEdit>
#include <QPushButton>

#include "client/directory/ConnectionEntryMngr.h"
#include "platform/file/FileSystem.h"
#include "ui/Edit.h"
#include "ui/ListBox.h"
#include "ui/MessageBox.h"

namespace {

constexpr ui::UINT kMsgDownloadNews = 0x8401;

} // namespace

CDownloadConnectionList::CDownloadConnectionList(CConnectionEntryMngr& directory, std::function<void()> refresh,
                                                 QWidget* parent)
    : ui::Dialog(3029, parent), m_directory(directory), m_refresh(std::move(refresh)) {
    setWindowTitle(QStringLiteral("Download Connection List"));
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* form = new ui::FormLayout;
    form->AddRow("Server:", AddEdit(kLocation, 255));
    form->AddRow("User Name:", AddEdit(kUser, 64));
    ui::Edit* code = AddEdit(kAccessCode, 255);
    code->SetPasswordMode(true);
    form->AddRow("Password:", code);
    layout->AddLayout(form);
    layout->Add(new ui::Static("Status", this));
    layout->Add(AddListBox(kStatus), 1);
    auto* buttons = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    buttons->AddStretch(1);
    QPushButton* download = AddButton(ui::kIdOk, "Download");
    download->setDefault(true);
    buttons->Add(download);
    buttons->Add(AddButton(ui::kIdCancel, "Cancel"));
    layout->AddLayout(buttons);
    resize(420, 320);
}

CDownloadConnectionList::~CDownloadConnectionList() {
    // Hidden while whole: hiding moves the focus, and the focused edit then
    // reports to this dialog.
    hide();
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // here. After that no one else writes the mailbox, and it can be read without its lock.
    JoinWorker();
    // A list fetched while the dialog went away is not put in place.
    if (m_mailbox && m_mailbox->finished && !m_mailbox->result.tempPath.empty()) {
        // The finished flag is still set only if DrainMailbox has not taken the result; a result
        // it took is OnFinished's to install or delete.
        plat::DeleteFile(m_mailbox->result.tempPath);
    }
}

void CDownloadConnectionList::JoinWorker() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

bool CDownloadConnectionList::OnInitDialog() {
    const download::DialogFields fields = download::LoadDialogFields();
    SetDlgItemText(kLocation, fields.location);
    SetDlgItemText(kUser, fields.user);
    SetDlgItemText(kAccessCode, fields.accessCode);
    return true;
}

std::vector<std::string> CDownloadConnectionList::StatusLines() const {
    std::vector<std::string> lines;
    const auto* list = Control<ui::ListBox>(kStatus);
    for (int i = 0; list && i < list->GetCount(); ++i) {
        lines.push_back(list->GetText(i));
    }
    return lines;
}

void CDownloadConnectionList::OnOK() {
    if (m_running) {
        return;
    }
    // Assigning to m_worker while it is still joinable would end the program, so an earlier thread
    // is joined first.
    JoinWorker();
    download::DialogFields fields;
    fields.location = GetDlgItemText(kLocation);
    fields.user = GetDlgItemText(kUser);
    fields.accessCode = GetDlgItemText(kAccessCode);
    // Stays off until OnFinished turns it on again.
    EnableDlgItem(ui::kIdOk, false);
    download::StoreDialogFields(fields);
    download::Request request = download::RequestFromSettings(fields.location, fields.user);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    request.server.cancel = m_cancel;
    m_mailbox = std::make_shared<Mailbox>();
    m_running = true;
    const plat::TargetId target = GetTargetId();
    m_worker = std::thread([request, mailbox = m_mailbox, target] {
        const auto post = [&] { plat::PostMessage(target, kMsgDownloadNews); };
        download::Result result = download::Fetch(request, [&](const std::string& line) {
            {
                std::lock_guard lock(mailbox->lock);
                mailbox->lines.push_back(line);
            }
            post();
        });
        {
            // The flag and the result change under one lock and before the last post, so a drain
            // that sees finished also has the complete result.
            std::lock_guard lock(mailbox->lock);
            mailbox->finished = true;
            mailbox->result = std::move(result);
        }
        post();
    });
}

void CDownloadConnectionList::OnCancel() {
    if (m_running && m_cancel) {
        m_cancel->store(true);
    }
    EndDialog(ui::kIdCancel);
}

ui::LRESULT CDownloadConnectionList::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == kMsgDownloadNews) {
        DrainMailbox();
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

void CDownloadConnectionList::DrainMailbox() {
    if (!m_mailbox) {
        return;
    }
    std::vector<std::string> lines;
    bool finished = false;
    download::Result result;
    {
        std::lock_guard lock(m_mailbox->lock);
        // Takes all waiting lines at once and holds the lock only briefly. If three posts are
        // queued, the first drain may show all three lines and the other two then find nothing.
        lines.swap(m_mailbox->lines);
        finished = m_mailbox->finished;
        if (finished) {
            result = m_mailbox->result;
            // Cleared so that OnFinished runs once per download even if more messages are queued,
            // and so that the destructor knows the result was taken.
            m_mailbox->finished = false;
        }
    }
    auto* list = Control<ui::ListBox>(kStatus);
    for (const std::string& line : lines) {
        list->AddString(line);
        list->scrollToBottom();
    }
    if (finished) {
        OnFinished(result);
    }
}

void CDownloadConnectionList::OnFinished(const download::Result& result) {
    m_running = false;
    // The worker has at most its last post left to do, so this wait is short.
    JoinWorker();
    EnableDlgItem(ui::kIdOk, true);
    // A cancelled run drops its file and returns before the install; OnCancel has already ended
    // the dialog.
    if (m_cancel && m_cancel->load()) {
        if (!result.tempPath.empty()) {
            plat::DeleteFile(result.tempPath);
        }
        return;
    }
    // A failed fetch leaves the dialog open with the button on again, so the user can read the
    // status lines and retry.
    if (!result.fetched) {
        return;
    }
    if (!download::Install(m_directory, result)) {
        Control<ui::ListBox>(kStatus)->AddString(download::kDownloadFailed);
        return;
    }
    ui::MessageBox(this, download::kDownloaded, "Download", ui::MB_ICONINFORMATION);
    // The old entries go before the new ones load, and m_refresh runs last, so the views are
    // redrawn from the reloaded directory.
    m_directory.RemoveAll();
    m_directory.LoadEntries();
    if (m_refresh) {
        m_refresh();
    }
    if (const std::string notice = m_directory.TakeLoadNotice(); !notice.empty()) {
        ui::MessageBox(this, notice, "Download", ui::MB_ICONWARNING);
    }
    EndDialog(ui::kIdOk);
}
