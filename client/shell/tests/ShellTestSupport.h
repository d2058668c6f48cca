#pragma once

#include "client/core/ProgramGlobals.h"
#include "client/shell/MainView.h"
#include "platform/registry/Registry.h"

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace apptest {

// A main view whose state the test sets and whose calls it records.
class FakeMainView : public QWidget, public IMainView {
public:
    // With a parent, Qt's ownership applies: the parent deletes this view if it is still alive
    // then.
    explicit FakeMainView(QWidget* parent = nullptr) : QWidget(parent) {}

    QWidget* Widget() override { return this; }
    void OnSessionEvent(plat::UINT message, plat::WPARAM, plat::LPARAM) override {
        // Both bounds are inclusive: 0x583 is recorded, 0x584 is dropped.
        if (message >= 0x500 && message <= 0x583) {
            sessionEvents.push_back(message);
        }
    }
    void OnCommand(int commandId) override { commands.push_back(commandId); }
    void HandleHotKey(int id) override { hotKeys.push_back(id); }
    void ShowLayoutMenu(int, int) override { menus.push_back("layout"); }
    void ShowAudioMenu(int, int) override { menus.push_back("audio"); }
    void ShowHostOptionsMenu(int, int) override { menus.push_back("host"); }
    void ShowConnectionMenu(int, int) override { menus.push_back("connection"); }
    bool IsAnyConnected() const override { return connectedSessions > 0; }
    bool IsLocked() const override { return locked; }
    bool IsClosing() const override { return closing; }
    // Only counts the request; closing stays as the test set it.
    void CloseApplication() override { ++closeCalls; }
    bool IsPlaybackMode() const override { return false; }
    bool ActivateExportConList() const override { return activateExport; }
    bool EnableControlButtons() const override { return true; }
    void OnRecordingStarted(bool started, plat::LPARAM) override { recordingStarted.push_back(started); }
    void OnRecordingStopped(plat::WPARAM, plat::LPARAM) override { ++recordingStopped; }

    int connectedSessions = 0;
    bool locked = false;
    bool closing = false;
    bool activateExport = false;
    int closeCalls = 0;
    int recordingStopped = 0;
    std::vector<plat::UINT> sessionEvents;
    std::vector<int> commands;
    std::vector<int> hotKeys;
    std::vector<std::string> menus;
    std::vector<bool> recordingStarted;
};

// Empties the settings of both roots and puts the program-wide texts back to
// their start values.
inline void ResetSettings() {
    // CTest runs each test in its own process, several at a time: each process
    // gets a registry folder of its own.
    static std::string folder;
    // The static initializer runs once per process, so later resets keep the same folder.
    static const bool isolated = [] {
        const char* base = std::getenv("KX_REGISTRY_DIR");
        // With the variable unset, process 4321 gets /tmp/kx-app-tests/app-4321.
        folder = std::string(base ? base : "/tmp/kx-app-tests") + "/app-" + std::to_string(getpid());
        setenv("KX_REGISTRY_DIR", folder.c_str(), 1);
        plat::RegistryResetForTests();
        // The handler captures nothing and reaches folder because it is static; folder is
        // constructed before this registration, so it is destroyed after the handler runs.
        std::atexit([] {
            // The error code overload keeps a failed removal from throwing during exit.
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
        return true;
    }();
    (void)isolated;
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegDeleteTree(root, "Software\\Halvent");
        plat::RegDeleteTree(root, "Software\\Tamblex Technologies");
    }
    // These globals outlive a single test, so clearing the registry alone would leave changed
    // values behind.
    g_strSettingsKey = kInitialSettingsKey;
    g_strProductName = kInitialProductName;
}

} // namespace apptest
