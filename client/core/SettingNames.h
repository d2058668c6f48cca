#pragma once

// Value names and defaults of the settings the application core owns (all
// under g_strSettingsKey).

// Replaces "Ambrelis " in the product title when not empty (text).
inline constexpr const char* kSettingOemName = "OEM Name";
// True: no start-up password dialog (bool, default true).
inline constexpr const char* kSettingRemember = "Remember";
// The start-up password in its stored form (text, default empty).
inline constexpr const char* kSettingPassword = "Password";
// 1: the main window covers the default monitor (int, default 0).
inline constexpr const char* kSettingTheme = "Theme";
// Monitor number counted from 1 (int, default 1).
inline constexpr const char* kSettingDefaultMonitor = "DefaultMonitor";
// The main window's last left and top position (int, defaults 40 and 0).
inline constexpr const char* kSettingMainFrameX = "MainFrame.X";
inline constexpr const char* kSettingMainFrameY = "MainFrame.Y";

// Address and port of the rendezvous server of peer-to-peer connections:
// four decimal address bytes, a colon and the port.
inline constexpr const char* kSettingRendezvousServer = "RendezvousServer";
inline constexpr const char* kDefaultRendezvousServer = "127.0.0.1:10380";

// The pass phrase of the string cipher. Hosts and stored credentials use the
// same one, so changing it makes earlier credentials unreadable.
inline constexpr const char* kSettingCipherPassPhrase = "CipherPassPhrase";
inline constexpr const char* kDefaultCipherPassPhrase = "GloamTidewaterKnots";

// Per-monitor sub-key format (settings key, monitor number) and its values.
inline constexpr const char* kMonitorKeyFormat = "%sMONITORS\\Monitor%ld";
inline constexpr const char* kSettingStartupView = "StartupView";
inline constexpr const char* kSettingEnable = "Enable";
inline constexpr const char* kSettingFriendlyName = "FriendlyName";
