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

// The connection-list server: "host" or "host:port" (empty: none configured,
// nothing is contacted), its login and its password (kept protected, text).
inline constexpr const char* kSettingCLServer = "CLServer";
inline constexpr const char* kSettingCLServerUser = "CLServerUser";
inline constexpr const char* kSettingCLServerPassword = "CLServerPassword";
inline constexpr const char* kDefaultCLServerUser = "kxCLuser";
// What the download dialog last used: the folder on the server and the user
// name (texts).
inline constexpr const char* kSettingCLLocation = "CLLocation";
inline constexpr const char* kSettingCLUserName = "CLUserName";

// Folders of the export dialogs (texts, empty: the data folder's own).
inline constexpr const char* kSettingExportProfileFolder = "ExportProfileFolder";
inline constexpr const char* kSettingExportEntryListFolder = "ExportEntryListFolder";
