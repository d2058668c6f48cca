#pragma once

// Value names and defaults of the settings the connection directory reads
// (all under g_strSettingsKey).

// The access code of downloaded connection lists; also the password with
// which a connection list found beside the program is unpacked (text).
inline constexpr const char* kSettingCLAccessCode = "CLAccessCode";

// Login and password that an imported host without its own gets; also the
// login of hosts read from the oldest registry list (texts).
inline constexpr const char* kSettingImportDefaultLogin = "ImportDefaultLogin";
inline constexpr const char* kSettingImportDefaultPassword = "ImportDefaultPassword";
inline constexpr const char* kDefaultImportLogin = "OVERSEERCHIEF";
inline constexpr const char* kDefaultImportPassword = "OVERSEERCHIEF";

// Written true when the directory is closed; kept for older versions.
inline constexpr const char* kSettingUpdatedToPort80 = "UpdatedToPort80";

// The shipped connection list (in the read-only program folder) that was
// imported and saved already: "name|size|modification time" (text).
inline constexpr const char* kSettingImportedConnectionList = "ImportedConnectionList";
