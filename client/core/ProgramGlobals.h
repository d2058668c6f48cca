#pragma once

#include <string>

// Program-wide texts that every subsystem reads. Both exist before any other
// global of the programs is constructed.

// The product title: window titles, message-box captions, log prefixes.
// "Ambrelis " until start-up completes it.
extern std::string g_strProductName;

// Registry key path of all settings, ending with a backslash; start-up may
// extend it by a settings profile.
extern std::string g_strSettingsKey;

// Initial values of the two globals.
inline constexpr const char* kInitialProductName = "Ambrelis ";
inline constexpr const char* kInitialSettingsKey = "Software\\Halvent\\Remote\\";

// Trace output of development builds; the texts are discarded.
void DebugTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
