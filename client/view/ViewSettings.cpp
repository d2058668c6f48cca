/*
 * Moves the view's settings between the registry and one in-memory struct, driven by a table that
 * pairs each registry name with a struct member, a default and a use. Load walks the table into a
 * local copy, swaps that copy in under the lock, then commits the values to be written back. Save
 * walks a separate list of names, finds the row for each and writes the current values as one
 * batch. The same lock guards the values and the loaded flag, and Save refuses to run until a Load
 * has stored its values.
 */
#include "client/view/ViewSettings.h"

#include "client/audio/SoundDeviceTable.h"
#include "client/core/Settings.h"
#include "platform/registry/RegBatch.h"

#include <type_traits>

namespace {

using V = ViewSettingsValues;
using Use = ViewSettingUse;

// Server names are deployment settings: none is built in, and with none set
// the resolver and the update client contact nothing.
constexpr const char* kNoServer = "";

// The type of each default must match the type of its member, because std::get throws
// std::bad_variant_access on a mismatch. Retry is a uint32_t, so it needs 5u; a plain 5 would be
// held as an int and fail as soon as the defaults are applied. String members take a const char*
// default.
const ViewSettingDef kTable[] = {
    {"DefaultMonitor", &V::DefaultMonitor, 1, Use::Kept},
    {"AutoHideToolbar", &V::AutoHideToolbar, false, Use::Saved},
    {"AutoHideManagerBar", &V::AutoHideManagerBar, false, Use::Saved},
    {"AutoHideControlBar", &V::AutoHideControlBar, false, Use::Saved},
    {"MaintainRatioForFullScreen", &V::MaintainRatioForFullScreen, true, Use::Saved},
    {"RemoteName", &V::RemoteName, "", Use::Saved},
    {"Retry", &V::Retry, 5u, Use::Saved},
    {"AutoConnect", &V::AutoConnect, false, Use::Saved},
    {"AutoRearm", &V::AutoRearm, 0u, Use::Saved},
    {"RecNotifyEnable", &V::RecNotifyEnable, false, Use::Saved},
    {"AnchorEnable", &V::AnchorEnable, true, Use::Saved},
    {"BigFramesForFullScreen", &V::BigFramesForFullScreen, false, Use::Saved},
    {"CameraNotifyEnable", &V::CameraNotifyEnable, true, Use::Saved},
    {"DateTimeNotifyEnable", &V::DateTimeNotifyEnable, true, Use::Saved},
    {"DoubleClickToFullScreen", &V::DoubleClickToFullScreen, true, Use::Saved},
    {"AutoLogin", &V::AutoLogin, true, Use::Saved},
    {"Remember", &V::Remember, true, Use::Saved},
    {"CameraNotifyPos", &V::CameraNotifyPos, 2, Use::Saved},
    {"DateTimeNotifyPos", &V::DateTimeNotifyPos, 3, Use::Saved},
    {"ConnectScreenSize", &V::ConnectScreenSize, 0, Use::Saved},
    {"AutoConnectEntry", &V::AutoConnectEntry, "", Use::Saved},
    {"Modem Port", &V::ModemPort, "", Use::Saved},
    {"Password", &V::Password, "", Use::Kept},
    {"ReconnectTime", &V::ReconnectTime, 5u, Use::Saved},
    {"ReverseOnScreenPanDirection", &V::ReverseOnScreenPanDirection, false, Use::Kept},
    {"ReverseOnScreenTiltDirection", &V::ReverseOnScreenTiltDirection, false, Use::Kept},
    {"FullScreenOnRemotePlayback", &V::FullScreenOnRemotePlayback, true, Use::Kept},
    {"Audio Compression", &V::AudioCompression, 0, Use::Kept},
    {"UseDirectDraw", &V::UseDirectDraw, false, Use::Saved},
    {"LiveAudio", &V::LiveAudio, 0, Use::Kept},
    {"LiveAudioVolume", &V::LiveAudioVolume, 70, Use::Kept},
    {"MaintainAspectRatio", &V::MaintainAspectRatio, true, Use::Saved},
    {"HighQualityAudioForHost", &V::HighQualityAudioForHost, false, Use::Kept},
    {"TouchScreenMode", &V::TouchScreenMode, false, Use::Kept},
    {"PrimaryDbServer", &V::PrimaryDbServer, kNoServer, Use::WrittenBack},
    {"SecondaryDbServer", &V::SecondaryDbServer, kNoServer, Use::WrittenBack},
    {"ThirdDbServer", &V::ThirdDbServer, kNoServer, Use::WrittenBack},
    {"PrimaryUpdateServer", &V::PrimaryUpdateServer, kNoServer, Use::WrittenBack},
    {"SecondaryUpdateServer", &V::SecondaryUpdateServer, kNoServer, Use::WrittenBack},
    {"ThirdUpdateServer", &V::ThirdUpdateServer, kNoServer, Use::WrittenBack},
    {"Sound Device In", &V::SoundDeviceIn, "", Use::SoundDevice},
    {"Sound Device Out", &V::SoundDeviceOut, "", Use::SoundDevice},
    {"AppPath", &V::AppPath, "", Use::WrittenOnly},
    {"ActivateExportConList", &V::ActivateExportConList, false, Use::Kept},
};

// Other programs of the suite read these; the order is the one they were
// always written in.
const char* const kSaveOrder[] = {
    "AutoHideToolbar",
    "AutoHideManagerBar",
    "AutoHideControlBar",
    "RemoteName",
    "Modem Port",
    "Retry",
    "ReconnectTime",
    "AutoConnect",
    "AutoLogin",
    "Remember",
    "RecNotifyEnable",
    "AnchorEnable",
    "BigFramesForFullScreen",
    "CameraNotifyEnable",
    "DateTimeNotifyEnable",
    "DoubleClickToFullScreen",
    "MaintainRatioForFullScreen",
    "UseDirectDraw",
    "MaintainAspectRatio",
    "AutoRearm",
    "CameraNotifyPos",
    "DateTimeNotifyPos",
    "ConnectScreenSize",
    "AutoConnectEntry",
    "AppPath",
};

// Linear search by text, not by pointer. Save dereferences the result unchecked, so each name in
// kSaveOrder must match a row of kTable exactly, spaces included, as in "Modem Port".
const ViewSettingDef* FindDef(const char* name) {
    for (const ViewSettingDef& def : kTable) {
        if (std::string_view(def.name) == name) {
            return &def;
        }
    }
    return nullptr;
}

// The visit resolves the row's member pointer to its real type T, and the branch for T is chosen
// at compile time.
void ApplyDefault(const ViewSettingDef& def, V& values) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(values.*member)>;
            // The default variant holds strings as const char*, so std::get<std::string> would not
            // compile and strings need a branch of their own.
            if constexpr (std::is_same_v<T, std::string>) {
                values.*member = std::get<const char*>(def.defaultValue);
            } else {
                values.*member = std::get<T>(def.defaultValue);
            }
        },
        def.member);
}

// Picks the registry reader by the member's type and passes the table default as the fallback, so
// a row needs no reading code of its own.
void ReadValue(const std::string& keyPath, const ViewSettingDef& def, V& values) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(values.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                values.*member = RegGetBool(keyPath, def.name, std::get<bool>(def.defaultValue));
            } else if constexpr (std::is_same_v<T, int>) {
                values.*member = RegGetInt(keyPath, def.name, std::get<int>(def.defaultValue));
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                values.*member = RegGetDword(keyPath, def.name, std::get<uint32_t>(def.defaultValue));
            } else {
                // Reached by elimination for std::string. A further member type would land here
                // too unless it gets its own test above.
                values.*member = RegGetString(keyPath, def.name, std::get<const char*>(def.defaultValue));
            }
        },
        def.member);
}

// Adds one value to the caller's batch; the caller has to commit it. An int of -1, for example,
// goes in as 0xFFFFFFFF.
void WriteValue(plat::RegBatch& batch, const std::string& keyPath, const ViewSettingDef& def,
                const V& values) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(values.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                batch.SetString(keyPath, def.name, values.*member);
            } else {
                // Booleans are stored as 32-bit 0 or 1, ints as their 32 bits.
                batch.SetDword(keyPath, def.name, static_cast<uint32_t>(values.*member));
            }
        },
        def.member);
}

} // namespace

// The span refers to a constant array with static storage, so callers may keep it for as long as
// the program runs.
std::span<const ViewSettingDef> ViewSettingsTable() {
    return kTable;
}

std::span<const char* const> ViewSettingsSaveOrder() {
    return kSaveOrder;
}

// The two device ids have no row in the table and keep the -1 of their member initialisers.
ViewSettingsValues DefaultViewSettings() {
    ViewSettingsValues values;
    for (const ViewSettingDef& def : kTable) {
        ApplyDefault(def, values);
    }
    // Has to follow the loop, which would otherwise overwrite it with the row's own default.
    values.RemoteName = kDefaultRemoteName;
    return values;
}

// With devices "Line" and "USB", a stored "USB" gives the id of "USB", while a stored "Old" gives
// both the id and the name of "Line". The returned name therefore replaces a stale one whenever
// there is a device to fall back on.
ChosenSoundDevice ChooseSoundDevice(const CSoundDeviceTable& table, const std::string& storedName) {
    if (table.Count() < 1) {
        return {-1, storedName};
    }
    // The first match wins if two devices share a name.
    for (int i = 0; i < table.Count(); ++i) {
        if (table.Entry(i).strName == storedName) {
            return {table.Entry(i).nId, storedName};
        }
    }
    // Entry 0 exists here because an empty table has already returned.
    return {table.Entry(0).nId, table.Entry(0).strName};
}

// Until the first Load, readers get the defaults, while the loaded flag stays false and blocks
// Save.
CViewSettings::CViewSettings() : m_values(DefaultViewSettings()) {}

// The registry is read into a local copy without the lock, so other threads see either the whole
// old set or the whole new one. The swap discards earlier in-memory changes made through Modify,
// except for AppPath.
void CViewSettings::Load(const std::string& keyPath, const CSoundDeviceTable& inputs,
                         const CSoundDeviceTable& outputs) {
    ViewSettingsValues values = DefaultViewSettings();
    plat::RegBatch writeBack(plat::RegRoot::CurrentUser);
    for (const ViewSettingDef& def : kTable) {
        switch (def.use) {
        case Use::WrittenOnly:
            break;
        case Use::SoundDevice: {
            // Tells the two device rows apart by their member pointer. A row marked SoundDevice
            // must be a string member, and one that is not SoundDeviceIn is handled as the output.
            const bool input = std::get<std::string V::*>(def.member) == &V::SoundDeviceIn;
            const CSoundDeviceTable& table = input ? inputs : outputs;
            // Offering the first device's name as the read default means that, with nothing
            // stored, the lookup finds entry 0 at once.
            const std::string defaultName = table.Count() > 0 ? table.Entry(0).strName : std::string();
            const ChosenSoundDevice chosen =
                ChooseSoundDevice(table, RegGetString(keyPath, def.name, defaultName.c_str()));
            (input ? values.SoundDeviceIn : values.SoundDeviceOut) = chosen.name;
            (input ? values.InputDeviceId : values.OutputDeviceId) = chosen.id;
            break;
        }
        // The read has to come first, since the write takes its value from the struct the read has
        // just filled.
        case Use::WrittenBack:
            ReadValue(keyPath, def, values);
            WriteValue(writeBack, keyPath, def, values);
            break;
        // Kept and Saved load alike. Save goes by kSaveOrder and not by the use, so a new Saved
        // row also needs its name in that list.
        default:
            ReadValue(keyPath, def, values);
            break;
        }
    }
    // ReadValue has replaced the name set by DefaultViewSettings, so an empty result is given the
    // default again.
    if (values.RemoteName.empty()) {
        values.RemoteName = kDefaultRemoteName;
    }
    // Tiles are never drawn through DirectDraw here, so the setting cannot stay on.
    values.UseDirectDraw = false;
    // The application path is the caller's to set before a save.
    {
        // The inner block ends the lock before the commit below, so readers do not wait for the
        // registry write.
        std::lock_guard lock(m_lock);
        // Must precede the move, or the path set by the caller would be replaced by the local
        // copy's default.
        values.AppPath = m_values.AppPath;
        m_values = std::move(values);
        // Set under the same lock as the values, so Save cannot see the flag without the loaded
        // settings.
        m_loaded = true;
    }
    writeBack.Commit();
}

// Returns true only when the batch commits with ERROR_SUCCESS.
bool CViewSettings::Save(const std::string& keyPath) const {
    plat::RegBatch batch(plat::RegRoot::CurrentUser);
    {
        // Held across the whole loop so that the batch is one consistent set even if another
        // thread calls Modify, and released before the commit.
        std::lock_guard lock(m_lock);
        if (!m_loaded) {
            return false;
        }
        for (const char* name : kSaveOrder) {
            WriteValue(batch, keyPath, *FindDef(name), m_values);
        }
    }
    return batch.Commit() == plat::ERROR_SUCCESS;
}

// Once true it stays true, as Load is the only code that writes the flag.
bool CViewSettings::IsLoaded() const {
    std::lock_guard lock(m_lock);
    return m_loaded;
}

ViewSettingsValues CViewSettings::Get() const {
    std::lock_guard lock(m_lock);
    return m_values;
}

// With the table defaults, the camera name sits at corner 2 and the date at corner 3: corner 2
// gives 16, corner 3 gives 2 + 14 = 16, and corners 0 and 1 give 2. With both at one corner the
// result is 16 + 14 = 30. One lock covers all four fields, so a change cannot fall between the two
// tests.
int CViewSettings::GetOverlayMargin(int corner) const {
    std::lock_guard lock(m_lock);
    int margin = 2;
    if (m_values.CameraNotifyEnable && m_values.CameraNotifyPos == corner) {
        // Replaces the base of 2, while the date and time below add to whatever is there.
        margin = 16;
    }
    if (m_values.DateTimeNotifyEnable && m_values.DateTimeNotifyPos == corner) {
        margin += 14;
    }
    return margin;
}
