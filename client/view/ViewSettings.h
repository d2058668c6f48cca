#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <variant>

class CSoundDeviceTable;

// The operator settings the main view keeps for the whole program. Other
// subsystems read them from the view, never from the settings store.
struct ViewSettingsValues {
    int DefaultMonitor = 0;
    bool AutoHideToolbar = false;
    bool AutoHideManagerBar = false;
    bool AutoHideControlBar = false;
    bool MaintainRatioForFullScreen = false;
    std::string RemoteName;
    uint32_t Retry = 0;
    bool AutoConnect = false;
    uint32_t AutoRearm = 0; // ms; 0: an alarm blinks until it is reset
    bool RecNotifyEnable = false;
    bool AnchorEnable = false;
    bool BigFramesForFullScreen = false;
    bool CameraNotifyEnable = false;
    bool DateTimeNotifyEnable = false;
    bool DoubleClickToFullScreen = false;
    bool AutoLogin = false;
    bool Remember = false;
    int CameraNotifyPos = 0; // corner: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    int DateTimeNotifyPos = 0;
    int ConnectScreenSize = 0;
    std::string AutoConnectEntry;
    std::string ModemPort;
    // The start-up password record as the application core stores it (a salted
    // digest); never saved from here.
    std::string Password;
    uint32_t ReconnectTime = 0; // seconds
    bool ReverseOnScreenPanDirection = false;
    bool ReverseOnScreenTiltDirection = false;
    bool FullScreenOnRemotePlayback = false;
    int AudioCompression = 0;
    bool UseDirectDraw = false;
    int LiveAudio = 0;
    int LiveAudioVolume = 0;
    bool MaintainAspectRatio = false;
    bool HighQualityAudioForHost = false;
    bool TouchScreenMode = false;
    std::string PrimaryDbServer;
    std::string SecondaryDbServer;
    std::string ThirdDbServer;
    std::string PrimaryUpdateServer;
    std::string SecondaryUpdateServer;
    std::string ThirdUpdateServer;
    std::string SoundDeviceIn;
    std::string SoundDeviceOut;
    // Written at every save for the suite's other programs; never read back.
    std::string AppPath;
    // The task menu offers the connection list export (administrators).
    bool ActivateExportConList = false;

    // Derived from the device names: -1 when there is no such device.
    int InputDeviceId = -1;
    int OutputDeviceId = -1;
};

// What happens to a value when the view loads and saves.
enum class ViewSettingUse {
    Kept,        // loaded; the view never writes it
    Saved,       // loaded and written by every save
    WrittenBack, // loaded and written back at once, so the user's hive holds it
    WrittenOnly, // only written by every save
    SoundDevice, // a device name: loaded with the sound manager's default
};

// One row of the settings table.
struct ViewSettingDef {
    const char* name;
    std::variant<bool ViewSettingsValues::*, int ViewSettingsValues::*, uint32_t ViewSettingsValues::*,
                 std::string ViewSettingsValues::*>
        member;
    std::variant<bool, int, uint32_t, const char*> defaultValue;
    ViewSettingUse use;
};

// The table in load order; every value lies under the settings key itself.
std::span<const ViewSettingDef> ViewSettingsTable();
// The names of the saved values in the order a save writes them.
std::span<const char* const> ViewSettingsSaveOrder();

inline constexpr const char* kDefaultRemoteName = "Ambrelis Vantage";

// The values with their table defaults (as before any load).
ViewSettingsValues DefaultViewSettings();

// The view's settings: loaded once, saved in one batch, readable from any
// thread. One lock guards the values; nothing is called while it is held.
class CViewSettings {
public:
    CViewSettings();

    // Reads every value from the user's hive, else the machine's, else the
    // table default, then writes the six server names back to the user's hive.
    // Device names are looked up in the sound manager's tables; a name that is
    // not there falls back to the table's first device.
    void Load(const std::string& keyPath, const CSoundDeviceTable& inputs, const CSoundDeviceTable& outputs);
    // Writes the saved values in their order, as one change of the user's hive.
    // Refused (false) before a load: defaults would overwrite what is stored.
    bool Save(const std::string& keyPath) const;
    bool IsLoaded() const;

    // A copy of every value.
    ViewSettingsValues Get() const;
    // One value.
    template <typename T> T Get(T ViewSettingsValues::*member) const {
        std::lock_guard lock(m_lock);
        return m_values.*member;
    }
    // Changes values in place (the settings dialogs), under the lock.
    template <typename F> void Modify(F&& change) {
        std::lock_guard lock(m_lock);
        change(m_values);
    }

    // The space the picture overlays take at a corner of a tile (0..3): 2, or
    // 16 with the camera name there, and 14 more with the date and time there.
    int GetOverlayMargin(int corner) const;

private:
    mutable std::mutex m_lock;
    ViewSettingsValues m_values;
    bool m_loaded = false;
};

// The id and name of the device of that name in the table, else of the
// table's first device; id -1 and the name unchanged when the table is empty.
struct ChosenSoundDevice {
    int id = -1;
    std::string name;
};
ChosenSoundDevice ChooseSoundDevice(const CSoundDeviceTable& table, const std::string& storedName);
