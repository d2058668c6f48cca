#pragma once

#include "client/hostcomm/UpdateSoftware.h"
#include "client/shell/UpdateClientDlg.h"
#include "ui/Dialog.h"

#include <functional>
#include <memory>
#include <string>

class CViewSettings;

// "Auto Upgrade": connects to an update server over the Internet or a modem
// line, lists the versions newer than the running one, downloads the
// installer and, once the operator agrees and the file carries the configured
// publisher's signature, starts it and closes the program.
//
// The dialog owns its update client and is the only thread that destroys
// it: after the client's WTM_DISCONNECT, or, when the dialog closes first, by
// the client reaper once its worker ends. The client reports to the dialog
// through a sink that knows the dialog only by its message target.
class CKXUpdateDlg : public ui::Dialog, public IUpdateClientDlg {
public:
    static constexpr uint32_t kTemplate = 1200;
    static constexpr int kModem = 1207;
    static constexpr int kInternet = 1208;
    static constexpr int kAccess = 1209;
    static constexpr int kConnect = 1211;
    static constexpr int kDownload = 1213;
    static constexpr int kDisconnect = 1214;
    static constexpr int kVersions = 1206;
    static constexpr int kStatus = 1210;
    static constexpr int kProgress = 1217;
    static constexpr int kIndicatorA = 1215;
    static constexpr int kIndicatorB = 1216;
    // How long closing waits for the client's line to end.
    static constexpr uint32_t kCloseWaitMs = 5000;

    struct Services {
        CViewSettings& settings;
        std::string settingsKey;
        UpdateFiles files = DefaultUpdateFiles();
        uint32_t serverPort = CUpdateSoftware::kUpdatePort;
        // The running program's file name, asked for from the server.
        std::string programName;
        // The version the list is compared with.
        uint16_t major = 0, minor = 0, build = 0;
        // Called with the dialog while it exists and with null when it goes.
        std::function<void(IUpdateClientDlg*)> registerDialog;
        // Closes the program once the installer runs.
        std::function<void()> closeApplication;
        // Starts the verified installer; false when it could not be started.
        std::function<bool(std::span<const uint8_t> program)> startInstaller;
        // The running version's last number; a signed update must be newer
        // than all four.
        uint16_t revision = 0;
    };

    explicit CKXUpdateDlg(Services services, QWidget* parent = nullptr);
    ~CKXUpdateDlg() override;

    // --- IUpdateClientDlg ---
    bool IsClientRunning() const override { return m_client != nullptr; }
    void OnClientNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    void DestroyWindow() override;

    // What the client reports, on this dialog's thread.
    void AddStatusLine(const std::string& text);
    void OnVersionList();
    void SetIndicatorA(bool on);
    void SetIndicatorB(bool on);

    CUpdateSoftware* Client() const { return m_client.get(); }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnCancel() override;
    void OnOK() override {}
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    enum class Buttons { Start, Connecting, NewerVersion };
    void SetButtons(Buttons state);
    void OnConnect();
    void OnModeChanged(bool internet);
    void RunInstaller();
    // Closes the client and lets it go: destroyed here once its line ended
    // within the wait (serving this thread's loop meanwhile when asked), else
    // by the reaper.
    void ReleaseClient(bool serveLoop);

    Services m_services;
    std::unique_ptr<CUpdateSoftware> m_client;
    std::string m_phone;
    std::string m_address;
    bool m_internet = true;
};

// The dialog as the program runs it.
int RunUpdateDialog(QWidget* parent, CViewSettings& settings, const std::string& settingsKey,
                    std::function<void(IUpdateClientDlg*)> registerDialog, std::function<void()> closeApplication);
