#pragma once

#include "ui/Dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class CSerialLine;
class CViewSettings;

// Makes the serial-port object a dialog tests or lists ports with.
using SerialLineFactory = std::function<std::unique_ptr<CSerialLine>()>;

// "Test Modem Port": tests one port for a modem, 1.5 s after it opens, on a
// worker (the dialog stays live), and shows the result. In detection mode a
// port without a modem ends the dialog at once; one with a modem waits for
// OK. The dialog cannot be closed while the test runs.
class CTestPortDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 143;
    static constexpr int kPort = 1131;
    static constexpr int kResult = 1130;
    static constexpr ui::UINT kTimerStart = 8353;
    static constexpr uint32_t kStartDelayMs = 1500;

    CTestPortDlg(std::string port, bool autoDetect, SerialLineFactory lines, QWidget* parent = nullptr,
                 uint32_t startDelayMs = kStartDelayMs);
    ~CTestPortDlg() override;

    bool ModemFound() const { return m_modemFound; }
    // The text the test's result shows (string ids 345-350).
    static std::string ResultText(int result, const std::string& port);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;
    void OnTimer(ui::UINT timerId) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    std::string m_port;
    bool m_autoDetect;
    SerialLineFactory m_lines;
    uint32_t m_startDelayMs;
    bool m_testing = false;
    bool m_modemFound = false;
    std::thread m_worker;
};

// "Communication Settings": the modem's port, the redial count and pause,
// the name sent to hosts and the host audio quality. OK stores them through
// the view's settings in one batch.
class CRModemDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 201;
    static constexpr int kRemoteName = 1039;
    static constexpr int kPort = 1050;
    static constexpr int kFind = 1071;
    static constexpr int kTest = 1070;
    static constexpr int kRetry = 1053;
    static constexpr int kReconnect = 2053;
    static constexpr int kHighAudio = 5034;

    struct Services {
        CViewSettings& settings;
        std::string settingsKey;
        SerialLineFactory lines;
        // Runs the test dialog for a port (tests answer it themselves);
        // returns whether a modem answered.
        std::function<bool(QWidget* parent, const std::string& port, bool autoDetect)> testPort;
    };

    explicit CRModemDlg(Services services, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;

private:
    void OnFind();
    std::string SelectedPort() const;

    Services m_services;
};

// The test dialog as the program runs it, over lines the factory makes.
bool RunTestPortDialog(QWidget* parent, const std::string& port, bool autoDetect, SerialLineFactory lines);
