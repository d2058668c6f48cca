#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/directory/ConnectionListDownload.h"
#include "ui/Dialog.h"

class CConnectionEntryMngr;

// "Download Connection List": fetches the user's list from the connection
// list server on a worker and, once it is in place, reloads the directory.
// The worker reaches the dialog only by posting to its target id; the lines
// and the result travel in a shared mailbox. Cancel stays available during a
// download: it sets the worker's cancel flag and closes the dialog at once;
// whatever the worker still fetched is thrown away.
class CDownloadConnectionList : public ui::Dialog {
public:
    static constexpr int kLocation = 5023;
    static constexpr int kUser = 5024;
    static constexpr int kAccessCode = 1067;
    static constexpr int kStatus = 2070;

    // refresh: the connection list and control buttons after a reload.
    CDownloadConnectionList(CConnectionEntryMngr& directory, std::function<void()> refresh, QWidget* parent = nullptr);
    ~CDownloadConnectionList() override;

    bool IsDownloading() const { return m_worker.joinable() && m_running; }
    std::vector<std::string> StatusLines() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    struct Mailbox {
        std::mutex lock;
        std::vector<std::string> lines;
        bool finished = false;
        download::Result result;
    };
    void DrainMailbox();
    void OnFinished(const download::Result& result);
    void JoinWorker();

    CConnectionEntryMngr& m_directory;
    std::function<void()> m_refresh;
    std::shared_ptr<Mailbox> m_mailbox;
    std::thread m_worker;
    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
